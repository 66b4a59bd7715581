#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Utf8Decoder.h"

namespace twdesktop {

// Receives the whole output read so far (never only the new piece, never an empty text).
// Called on the thread that runs the command, between two reads.
using TProgressCallback = std::function<void(const std::string& AOutputSoFar)>;

// What every runner port does with the bytes it reads from the child, whatever the platform:
// decode them as UTF-8 across read boundaries (invalid bytes become U+FFFD, a NUL byte is
// dropped on its own), append them to the text, and report the text so far after every read
// that added to it.
class TOutputCollector {
 public:
  // How much a port reads at a time: large enough that a fast CLI costs few system calls.
  static constexpr size_t kReadBlockSize = size_t{64} * 1024;

  explicit TOutputCollector(const TProgressCallback& AOnProgress) : FOnProgress(AOnProgress) {}

  void Add(std::string_view ABytes);
  // The end of the output: a character still incomplete becomes U+FFFD.
  void Finish();

  const std::string& Text() const { return FText; }
  std::string TakeText() { return std::move(FText); }

 private:
  void Report(size_t ABefore);

  const TProgressCallback& FOnProgress;
  TUtf8Decoder FDecoder;
  std::string FText;
};

}  // namespace twdesktop
