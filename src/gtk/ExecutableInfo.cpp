#include "gtk/ExecutableInfo.h"

#include <unistd.h>

#include <vector>

namespace twdesktop {

std::string OwnExecutablePath() {
  // readlink does not say whether it truncated, so grow the buffer until the answer fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return ExecutablePathFromLink(std::string(buffer.data(), static_cast<std::size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutablePathFromLink(std::string ALink) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (ALink.ends_with(kDeleted)) ALink.resize(ALink.size() - kDeleted.size());
  return ALink;
}

}  // namespace twdesktop
