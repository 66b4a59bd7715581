/*
 * Decides which addresses the web view may show itself and which may be handed to the browser,
 * matching ASCII text only.
 */
#include "shell/NavigationRules.h"

namespace twdesktop {

namespace {

bool StartsWithIgnoringAsciiCase(std::string_view AText, std::string_view APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (std::size_t i = 0; i < APrefix.size(); ++i) {
    char c = AText[i];
    // Only AText is lowered, so APrefix must already be lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != APrefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsOwnPageUri(std::string_view AUri) {
  return AUri == "about:blank";
}

bool MayOpenInBrowser(std::string_view AUri) {
  for (std::string_view prefix : {"https://", "http://"}) {
    if (StartsWithIgnoringAsciiCase(AUri, prefix) && AUri.size() > prefix.size()) return true;
  }
  return false;
}

}  // namespace twdesktop
