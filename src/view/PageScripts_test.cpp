/*
 * Checks that each script and message the frame builds for the page keeps every text as one
 * literal whose value is the text passed in, even for texts that would end a call, a script block
 * or a line. It also checks that CLI documents arrive as a single string literal while documents
 * the frame wrote arrive as code. Values are read back with the test kit's readers or with
 * rapidjson.
 */
#include "view/PageScripts.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view/FrameTestKit.h"

namespace twdesktop {
namespace {

using testkit::HasRawBreakout;
using testkit::ReadDotScript;
using testkit::ReadShowError;

// Texts that would end a call, a script block or a line if they went in unescaped.
const std::vector<std::string> kHostile = {
    "plain",
    "",
    "a\"b",
    "back\\slash\\",
    "\\\"",
    "\");alert(1);(\"",
    "</script><script>alert(1)</script>",
    "line\u2028sep\u2029para",
    "two words",
    "line1\nline2\r\n",
    "tab\tnul\x01",
    "${alert(1)}`",
    "\xFF\xFE not utf-8",
};

// Prints the text with its unprintable bytes escaped, so a failure message shows which entry of
// kHostile failed.
std::string Readable(const std::string& AText) {
  return testing::PrintToString(AText);
}

TEST(PageScriptsTest, DotCallsCarryIdAndStateAsLiterals) {
  for (const std::string& Value : kHostile) {
    // The value goes once as the id and once as the state, and the two calls are joined as the
    // sweep joins them, so a call that ended early would spoil the reading of the other one.
    const std::string Script = WorkspaceDotCall(Value, "dirty") + WorkspaceDotCall("b", Value);
    EXPECT_FALSE(HasRawBreakout(Script)) << Readable(Value);
    const auto Calls = ReadDotScript(Script);
    ASSERT_TRUE(Calls) << Script;
    ASSERT_EQ(Calls->size(), 2u);
    // Invalid UTF-8 cannot travel unchanged; it must still arrive as one well-formed literal.
    if (Value.find('\xFF') == std::string::npos) {
      EXPECT_EQ((*Calls)[0].first, Value);
      EXPECT_EQ((*Calls)[1].second, Value);
    }
    EXPECT_EQ((*Calls)[0].second, "dirty");
    EXPECT_EQ((*Calls)[1].first, "b");
  }
}

TEST(PageScriptsTest, ErrorCardTextsAreLiteralsAndTheFlagIsABareWord) {
  // Backticks stay as they are inside a double-quoted literal, and the flag is written as the bare
  // word true or false.
  EXPECT_EQ(ShowErrorScript("T", "H `code`", true), "window.showError(\"T\",\"H `code`\",true)");
  EXPECT_EQ(ShowErrorScript("T", "H", false), "window.showError(\"T\",\"H\",false)");
  EXPECT_EQ(HideErrorScript(), "window.hideError()");
  for (const std::string& Value : kHostile) {
    if (Value.find('\xFF') != std::string::npos) continue;
    const std::string Script = ShowErrorScript(Value, Value, true);
    EXPECT_FALSE(HasRawBreakout(Script)) << Readable(Value);
    EXPECT_EQ(ReadShowError(Script), (testkit::TErrorCard{Value, Value, true})) << Script;
  }
}

TEST(PageScriptsTest, ResultMessageIsOneJsonObjectWithTheValuesAsSent) {
  EXPECT_EQ(ResultMessage("root", "status"),
            "{\"type\":\"result\",\"node\":\"root\",\"action\":\"status\",\"ok\":true}");
  for (const std::string& Value : kHostile) {
    if (Value.find('\xFF') != std::string::npos) continue;
    // The action differs from the node by a trailing "!", so swapping the two fields would fail
    // the comparisons below.
    const std::string Message = ResultMessage(Value, Value + "!");
    rapidjson::Document Doc;
    Doc.Parse(Message.c_str(), Message.size());
    ASSERT_FALSE(Doc.HasParseError()) << Message;
    ASSERT_TRUE(Doc.IsObject());
    // Exactly four members: a value that ended its string early would add members or break them.
    EXPECT_EQ(Doc.MemberCount(), 4u);
    const auto Text = [&Doc](const char* AName) -> std::optional<std::string> {
      const auto It = Doc.FindMember(AName);
      if (It == Doc.MemberEnd() || !It->value.IsString()) return std::nullopt;
      return std::string(It->value.GetString(), It->value.GetStringLength());
    };
    EXPECT_EQ(Text("type"), "result");
    EXPECT_EQ(Text("node"), Value);
    EXPECT_EQ(Text("action"), Value + "!");
    const auto Ok = Doc.FindMember("ok");
    EXPECT_TRUE(Ok != Doc.MemberEnd() && Ok->value.IsTrue());
  }
}

// Whatever the CLI printed reaches the loader as one string literal holding that text, so the
// page parses it itself: valid or not, and whatever member names it uses.
TEST(PageScriptsTest, CliDocumentsGoInAsOneStringLiteralOfTheirText) {
  // These are documents with one or two "__proto__" members, one that tries to close the call, one
  // that is no JSON, and two whose texts would end a script block or a line. Each must come back
  // byte for byte.
  const std::vector<std::string> Documents = {
      "{\"nodes\":[]}",
      "{ \"a\" : [1, 2] }",
      "{\"__proto__\":{\"nodes\":[]}}",
      "{\"__proto__\":1,\"__proto__\":2}",
      "{\"nodes\":[{\"id\":\"a\",\"__proto__\":{\"dirty\":true}}]}",
      "{\"a\":1}); alert(1); ({",
      "{not json}",
      "{\"a\":\"</script>\"}",
      "{\"a\":\"\u2028\"}",
  };
  struct TLoader {
    std::function<std::string(std::string_view)> Build;
    std::string Name;
    std::string Tail;  // what follows the document: the workspace a results document is for
  };
  const std::vector<TLoader> Loaders = {
      {LoadGraphScript, "loadGraph", ")"},
      {LoadWorkspacesScript, "loadWorkspaces", ")"},
      {LoadDiffScript, "loadDiff", ")"},
      {[](std::string_view ADocument) { return LoadResultsScript(ADocument, "beacon \"b\""); },
       "loadResults", R"(,"beacon \"b\""))"},
  };
  for (const std::string& Document : Documents) {
    for (const TLoader& Loader : Loaders) {
      const std::string Script = Loader.Build(Document);
      SCOPED_TRACE(Script);
      EXPECT_FALSE(HasRawBreakout(Script));
      const std::string Head = "window." + Loader.Name + "(";
      ASSERT_EQ(Script.substr(0, Head.size()), Head);
      // Without this, the subtraction below could wrap round and make substr throw.
      ASSERT_GE(Script.size(), Head.size() + Loader.Tail.size());
      ASSERT_EQ(Script.substr(Script.size() - Loader.Tail.size()), Loader.Tail);
      const std::string Argument =
          Script.substr(Head.size(), Script.size() - Head.size() - Loader.Tail.size());
      rapidjson::Document Doc;
      Doc.Parse(Argument.c_str(), Argument.size());
      ASSERT_FALSE(Doc.HasParseError());
      ASSERT_TRUE(Doc.IsString());
      // Even "{not json}" parses here, as a string: the frame passes the text on and leaves
      // judging it to the page's loader.
      EXPECT_EQ(std::string(Doc.GetString(), Doc.GetStringLength()), Document);
    }
  }
}

// What the frame writes itself has member names of its own choosing and goes in as code.
TEST(PageScriptsTest, FrameDocumentsGoInAsCode) {
  // These go in verbatim, with no quotes around them, so the page receives the array or object
  // itself.
  EXPECT_EQ(SetRunningScript("[{\"kind\":\"pull\"}]"), "window.setRunning([{\"kind\":\"pull\"}])");
  EXPECT_EQ(LoadDetailsScript("{\"actions\":[]}"), "window.loadDetails({\"actions\":[]})");
}

}  // namespace
}  // namespace twdesktop
