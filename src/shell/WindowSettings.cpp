/*
 * Reads and writes the program's settings file as sectioned key=value text. Entries flattens the
 * text into a map from "section.key" to trimmed values. ParseWindowSettings looks keys up in that
 * map, converts them with ReadInt or ReadBool, and keeps a default for anything missing or
 * unreadable. WindowSettingsText writes the same keys under the same headings.
 */
#include "shell/WindowSettings.h"

#include <charconv>
#include <map>

namespace twdesktop {

namespace {

// Only blank, tab, CR and LF count, so a file with CRLF line endings gives the same keys and
// values.
std::string_view Trimmed(std::string_view AText) {
  const auto IsBlank = [](char AChar) {
    return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n';
  };
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

// Empty text, trailing characters ("10px") and values beyond int ("99999999999") all give nullopt.
// A leading minus is accepted, a leading plus is not.
std::optional<int> ReadInt(std::string_view AText) {
  int Value = 0;
  const char* End = AText.data() + AText.size();
  const auto [Ptr, Error] = std::from_chars(AText.data(), End, Value);
  if (Error != std::errc() || Ptr != End || AText.empty()) return std::nullopt;
  return Value;
}

// Only these exact lowercase words count: "yes", "0" or "True" give nothing.
std::optional<bool> ReadBool(std::string_view AText) {
  if (AText == "true") return true;
  if (AText == "false") return false;
  return std::nullopt;
}

// "section.key" to its value; the last line of a key wins, as a person editing the file
// expects when they add a line below an old one.
std::map<std::string, std::string, std::less<>> Entries(std::string_view AText) {
  std::map<std::string, std::string, std::less<>> Found;
  std::string Section;
  while (!AText.empty()) {
    const size_t End = AText.find('\n');
    std::string_view Line = Trimmed(AText.substr(0, End));
    // A last line without a newline has End == npos: substr already took the rest, and the whole
    // remainder is consumed here.
    AText.remove_prefix(End == std::string_view::npos ? AText.size() : End + 1);
    if (Line.empty() || Line.front() == '#' || Line.front() == ';') continue;
    if (Line.front() == '[') {
      // A heading without its closing bracket, such as "[window", clears the section, so the keys
      // below it are dropped until the next well-formed heading.
      Section = Line.back() == ']' ? std::string(Trimmed(Line.substr(1, Line.size() - 2))) : "";
      continue;
    }
    const size_t Equals = Line.find('=');
    // Lines without '=' and keys before any heading are skipped. Splitting at the first '=' lets a
    // value itself hold '='.
    if (Equals == std::string_view::npos || Section.empty()) continue;
    Found[Section + "." + std::string(Trimmed(Line.substr(0, Equals)))] =
        std::string(Trimmed(Line.substr(Equals + 1)));
  }
  return Found;
}

}  // namespace

TWindowSettings ParseWindowSettings(std::string_view AText) {
  const auto Found = Entries(AText);
  const auto Int = [&](std::string_view AKey) -> std::optional<int> {
    const auto It = Found.find(AKey);
    return It == Found.end() ? std::nullopt : ReadInt(It->second);
  };
  const auto Bool = [&](std::string_view AKey) -> std::optional<bool> {
    const auto It = Found.find(AKey);
    return It == Found.end() ? std::nullopt : ReadBool(It->second);
  };

  TWindowSettings Settings;
  const auto X = Int("window.x");
  const auto Y = Int("window.y");
  const auto Width = Int("window.width");
  const auto Height = Int("window.height");
  // All four or none: x=10, y=20, width=0, height=700 leaves Bounds empty rather than zero-sized.
  if (X && Y && Width && Height && *Width > 0 && *Height > 0) {
    Settings.Bounds = TWindowBounds{*X, *Y, *Width, *Height};
  }
  const auto Side = [&](std::string_view AKey) -> std::optional<int> {
    const auto Value = Int(AKey);
    // Each side must lie in 0..kMaxDecoration inclusive; one bad or missing side drops the whole
    // decoration.
    if (!Value || *Value < 0 || *Value > kMaxDecoration) return std::nullopt;
    return Value;
  };
  const auto Left = Side("window.decoration-left");
  const auto Top = Side("window.decoration-top");
  const auto Right = Side("window.decoration-right");
  const auto Bottom = Side("window.decoration-bottom");
  if (Left && Top && Right && Bottom) {
    Settings.Decoration = TWindowDecoration{*Left, *Top, *Right, *Bottom};
  }
  Settings.Maximized = Bool("window.maximized").value_or(false);
  Settings.AutoRefresh = Bool("refresh.auto").value_or(true);
  return Settings;
}

// Bounds and decoration lines appear only when present, so absent ones stay absent on the next
// read. Both flags are always written.
std::string WindowSettingsText(const TWindowSettings& ASettings) {
  std::string Text = "[window]\n";
  if (ASettings.Bounds) {
    const TWindowBounds& B = *ASettings.Bounds;
    Text += "x=" + std::to_string(B.X) + "\n";
    Text += "y=" + std::to_string(B.Y) + "\n";
    Text += "width=" + std::to_string(B.Width) + "\n";
    Text += "height=" + std::to_string(B.Height) + "\n";
  }
  if (ASettings.Decoration) {
    const TWindowDecoration& D = *ASettings.Decoration;
    Text += "decoration-left=" + std::to_string(D.Left) + "\n";
    Text += "decoration-top=" + std::to_string(D.Top) + "\n";
    Text += "decoration-right=" + std::to_string(D.Right) + "\n";
    Text += "decoration-bottom=" + std::to_string(D.Bottom) + "\n";
  }
  Text += std::string("maximized=") + (ASettings.Maximized ? "true" : "false") + "\n";
  Text += "\n[refresh]\n";
  Text += std::string("auto=") + (ASettings.AutoRefresh ? "true" : "false") + "\n";
  return Text;
}

}  // namespace twdesktop
