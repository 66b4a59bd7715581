// host-scripts: prints the scripts the host would run in the page for each CLI document, so
// that the page tests can run exactly those in a real browser. Reads a JSON array of document
// texts on standard input; writes a JSON array with, per document, the object
// {"graph": ..., "workspaces": ..., "diff": ...} of the three loader calls.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <iostream>
#include <iterator>
#include <string>

#include "view/PageScripts.h"

int main() {
  const std::string Input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
  rapidjson::Document Documents;
  Documents.Parse(Input.c_str(), Input.size());
  if (Documents.HasParseError() || !Documents.IsArray()) {
    std::cerr << "host-scripts: standard input must be a JSON array of texts\n";
    return 2;
  }
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Buffer);
  Writer.StartArray();
  for (const rapidjson::Value& Document : Documents.GetArray()) {
    if (!Document.IsString()) {
      std::cerr << "host-scripts: every element must be a text\n";
      return 2;
    }
    const std::string_view Text(Document.GetString(), Document.GetStringLength());
    Writer.StartObject();
    Writer.Key("graph");
    Writer.String(twdesktop::LoadGraphScript(Text));
    Writer.Key("workspaces");
    Writer.String(twdesktop::LoadWorkspacesScript(Text));
    Writer.Key("diff");
    Writer.String(twdesktop::LoadDiffScript(Text));
    Writer.EndObject();
  }
  Writer.EndArray();
  std::cout << Buffer.GetString() << '\n';
  return 0;
}
