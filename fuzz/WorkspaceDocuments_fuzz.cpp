// Any document the CLI may print: the readers never crash, agree on what is JSON, and hand out
// valid UTF-8 only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/JsonText.h"
#include "core/WorkspaceDocuments.h"
#include "fuzz/FuzzChecks.h"

using namespace twdesktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string Text(reinterpret_cast<const char*>(AData), ASize);
  const bool Strict = IsStrictJsonText(Text);
  rapidjson::Document Document;
  // Both the plain parse and the numbers-as-text parse must succeed exactly when IsStrictJsonText
  // calls the text strict JSON.
  fuzz::Check(ParseJsonText(Text, Document) == Strict, "the check and the parse disagree");
  fuzz::Check(ParseJsonText(Text, Document, true) == Strict, "numbers as text change validity");

  // Any id from a text that is not strict JSON fails the run, so for such text WorkspaceIds must
  // return nothing.
  for (const std::string& Id : WorkspaceIds(Text)) {
    fuzz::Check(Strict, "an id from a text that is no JSON");
    fuzz::Check(fuzz::IsValidUtf8(Id), "an id is not UTF-8");
  }
  for (const auto& [Id, Path] : WorkspacePaths(Text)) {
    fuzz::Check(fuzz::IsValidUtf8(Id) && fuzz::IsValidUtf8(Path), "a path entry is not UTF-8");
  }
  // The status id is checked for every input, strict JSON or not.
  fuzz::Check(fuzz::IsValidUtf8(StatusWorkspaceId(Text)), "the status id is not UTF-8");
  if (IsResultsDocument(Text)) fuzz::Check(Strict, "a results document that is no JSON");
  // Besides the three names, only an empty state passes.
  const std::string State = WorkspaceState(Text);
  fuzz::Check(State.empty() || State == "clean" || State == "dirty" || State == "missing",
              "an unknown workspace state");
  return 0;
}
