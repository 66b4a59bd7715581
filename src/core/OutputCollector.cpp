/*
 * Add and Finish decode into FText; Report then hands the whole text to the callback only when
 * that call made it grow.
 */
#include "core/OutputCollector.h"

namespace twdesktop {

void TOutputCollector::Add(std::string_view ABytes) {
  const size_t Before = FText.size();
  FDecoder.Decode(ABytes, FText);
  Report(Before);
}

void TOutputCollector::Finish() {
  const size_t Before = FText.size();
  FDecoder.Finish(FText);
  Report(Before);
}

void TOutputCollector::Report(size_t ABefore) {
  if (FOnProgress && FText.size() > ABefore) FOnProgress(FText);
}

}  // namespace twdesktop
