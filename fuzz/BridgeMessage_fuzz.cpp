// Any text the page may post: the reader never crashes, and what it accepts is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/BridgeMessage.h"
#include "core/JsonText.h"
#include "fuzz/FuzzChecks.h"

using namespace twdesktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string Text(reinterpret_cast<const char*>(AData), ASize);
  const TBridgeReadResult Read = ReadBridgeMessage(Text);
  switch (Read.Kind) {
    case EBridgeRead::Accepted:
      fuzz::Check(fuzz::IsValidUtf8(Read.Message.Action), "accepted action is not UTF-8");
      fuzz::Check(fuzz::IsValidUtf8(Read.Message.Node), "accepted node is not UTF-8");
      fuzz::Check(Read.Error.empty(), "accepted with an error");
      fuzz::Check(IsStrictJsonText(Text), "accepted a text that is no JSON");
      break;
    case EBridgeRead::Rejected:
      fuzz::Check(!Read.Error.empty(), "rejected without saying why");
      fuzz::Check(IsStrictJsonText(Text), "rejected (not ignored) a text that is no JSON");
      break;
    case EBridgeRead::Ignored:
      fuzz::Check(Read.Error.empty(), "ignored with an error");
      break;
  }
  // Posted as something other than a string: always ignored.
  fuzz::Check(ReadBridgeMessage(std::nullopt).Kind == EBridgeRead::Ignored, "non-string read");
  return 0;
}
