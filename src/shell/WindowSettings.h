#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twdesktop {

// A window's place on the screen: its top-left corner and the size of its client area.
struct TWindowBounds {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;

  bool operator==(const TWindowBounds&) const = default;
};

// What a window manager draws around a window's client area, on each side: the title bar
// above, borders around.
struct TWindowDecoration {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  bool operator==(const TWindowDecoration&) const = default;
};

// Wider than any decoration a window manager draws: a larger value is a damaged file.
inline constexpr int kMaxDecoration = 256;

// What the program remembers between runs, kept in one small file of the user's config folder.
// Every member has a meaning on its own: a file that lacks one, or holds a value that does not
// read, keeps that member's default and the rest as written.
struct TWindowSettings {
  std::optional<TWindowBounds> Bounds;  // none: the default size, centred
  bool Maximized = false;
  bool AutoRefresh = true;
  // The decoration the window had when it was saved: at the next start it is placed before the
  // window manager decorates it, and the decoration must fit on the monitor too.
  std::optional<TWindowDecoration> Decoration;

  bool operator==(const TWindowSettings&) const = default;
};

// Reads the file's text. Never fails: what does not read is left at its default. A size that
// is not positive leaves the bounds out altogether, so a damaged file cannot shrink the window
// to nothing.
TWindowSettings ParseWindowSettings(std::string_view AText);

// The file's text: "key=value" lines under a "[window]" and a "[refresh]" heading.
std::string WindowSettingsText(const TWindowSettings& ASettings);

}  // namespace twdesktop
