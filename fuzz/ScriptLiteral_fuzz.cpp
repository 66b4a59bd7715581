// Any text: its string literal reads back as the text (made valid UTF-8) and cannot end the
// script around it; a document handed over as code keeps its value. With
// TWD_FUZZ_LITERAL_CASES set to a file, each literal is also written there with the text it must
// evaluate to, for fuzz/check_literals.js to run through a script engine.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/JsonText.h"
#include "core/ScriptLiteral.h"
#include "core/TextRules.h"
#include "fuzz/FuzzChecks.h"

using namespace twdesktop;

namespace {

bool HasBreakout(std::string_view AScript) {
  return AScript.find_first_of("\r\n") != std::string_view::npos ||
         AScript.find("\xE2\x80\xA8") != std::string_view::npos ||
         AScript.find("\xE2\x80\xA9") != std::string_view::npos ||
         AScript.find("</") != std::string_view::npos ||
         AScript.find("<!--") != std::string_view::npos;
}

std::string Written(const rapidjson::Value& AValue) {
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Buffer);
  AValue.Accept(Writer);
  return {Buffer.GetString(), Buffer.GetSize()};
}

std::string Hex(std::string_view AText) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string Out;
  for (const char C : AText) {
    Out += kDigits[static_cast<unsigned char>(C) >> 4];
    Out += kDigits[static_cast<unsigned char>(C) & 0xF];
  }
  return Out;
}

void WriteCase(std::string_view AExpected, std::string_view ALiteral) {
  static FILE* Cases = [] {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): libFuzzer calls the target on one thread
    const char* Path = std::getenv("TWD_FUZZ_LITERAL_CASES");
    return Path != nullptr ? std::fopen(Path, "a") : nullptr;
  }();
  if (Cases == nullptr) return;
  const std::string Line = Hex(AExpected) + "\t" + std::string(ALiteral) + "\n";
  const bool Saved =
      std::fwrite(Line.data(), 1, Line.size(), Cases) == Line.size() && std::fflush(Cases) == 0;
  fuzz::Check(Saved, "the literal cases cannot be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);
  const std::string Expected = ValidUtf8(Text);

  const std::string Literal = JsonStringLiteral(Text);
  fuzz::Check(!HasBreakout(Literal), "the literal can end its script");
  rapidjson::Document Read;
  fuzz::Check(ParseJsonText(Literal, Read) && Read.IsString(), "the literal is no JSON string");
  fuzz::Check(std::string_view(Read.GetString(), Read.GetStringLength()) == Expected,
              "the literal reads back as another text");
  WriteCase(Expected, Literal);

  const std::string Argument = JsonDocumentArgument(Text);
  fuzz::Check(!HasBreakout(Argument), "the document argument can end its script");
  rapidjson::Document Value;
  fuzz::Check(ParseJsonText(Argument, Value, true), "the document argument is no JSON");
  if (IsStrictJsonText(Text)) {
    rapidjson::Document Original;
    fuzz::Check(ParseJsonText(Text, Original, true), "a strict text does not parse");
    fuzz::Check(Written(Value) == Written(Original), "the document as code has another value");
  } else {
    fuzz::Check(Value.IsString() &&
                    std::string_view(Value.GetString(), Value.GetStringLength()) == Expected,
                "a text that is no JSON is not handed over as itself");
  }
  return 0;
}
