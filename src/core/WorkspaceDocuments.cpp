/*
 * Reads the JSON documents the CLI prints (the workspace list, a status, a results document) into
 * plain values. Each function parses the text with ParseJsonText and needs an object at the top.
 * It finds members through Member, where the first of duplicate names counts. Elements of the
 * wrong type are skipped rather than failing the whole read, so bad input gives an empty result
 * instead of an error. Strings are turned into text through JsonStringText.
 */
#include "core/WorkspaceDocuments.h"

#include <algorithm>

#include "core/JsonText.h"

namespace twdesktop {
namespace {

// The first member of that name, or nullptr. Duplicate names: the first one counts.
const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
  const auto It = AObject.FindMember(AName);
  return It == AObject.MemberEnd() ? nullptr : &It->value;
}

// IsTrue holds only for the JSON Boolean true, so the text "true" or the number 1 reads as false.
bool IsTrueMember(const rapidjson::Value& AObject, const char* AName) {
  const rapidjson::Value* Value = Member(AObject, AName);
  return Value && Value->IsTrue();
}

}  // namespace

// Only a JSON string is an id: a number or a Boolean is not what the CLI writes, and reading
// it by its text would send a made-up id to the CLI.
std::vector<std::string> WorkspaceIds(std::string_view AListJson) {
  std::vector<std::string> Ids;
  rapidjson::Document Document;
  if (!ParseJsonText(AListJson, Document) || !Document.IsObject()) return Ids;
  const rapidjson::Value* List = Member(Document, "workspaces");
  if (!List || !List->IsArray()) return Ids;
  for (const rapidjson::Value& Element : List->GetArray()) {
    if (!Element.IsObject()) continue;
    const rapidjson::Value* Id = Member(Element, "id");
    if (!Id || !Id->IsString()) continue;
    Ids.push_back(JsonStringText(*Id));
  }
  return Ids;
}

std::map<std::string, std::string> WorkspacePaths(std::string_view AListJson) {
  std::map<std::string, std::string> Paths;
  rapidjson::Document Document;
  if (!ParseJsonText(AListJson, Document) || !Document.IsObject()) return Paths;
  const rapidjson::Value* List = Member(Document, "workspaces");
  if (!List || !List->IsArray()) return Paths;
  for (const rapidjson::Value& Element : List->GetArray()) {
    if (!Element.IsObject()) continue;
    const rapidjson::Value* Id = Member(Element, "id");
    const rapidjson::Value* Path = Member(Element, "path");
    // An empty path is treated like a missing one, so that workspace is left out.
    if (!Id || !Id->IsString() || !Path || !Path->IsString() || Path->GetStringLength() == 0) {
      continue;
    }
    // emplace keeps an existing key. With two objects of id "a" and paths "/x" then "/y", the map
    // holds "/x".
    Paths.emplace(JsonStringText(*Id), JsonStringText(*Path));
  }
  return Paths;
}

std::string StatusWorkspaceId(std::string_view AStatusJson) {
  rapidjson::Document Document;
  if (!ParseJsonText(AStatusJson, Document) || !Document.IsObject()) return {};
  const rapidjson::Value* About = Member(Document, "workspace");
  if (!About || !About->IsObject()) return {};
  const rapidjson::Value* Id = Member(*About, "id");
  // A missing id and an empty id both come back as the empty string.
  return Id && Id->IsString() ? JsonStringText(*Id) : std::string();
}

TRepositorySet StatusRepositories(std::string_view AStatusJson) {
  TRepositorySet Set;
  rapidjson::Document Document;
  if (!ParseJsonText(AStatusJson, Document) || !Document.IsObject()) return Set;
  const rapidjson::Value* Nodes = Member(Document, "nodes");
  if (!Nodes || !Nodes->IsArray()) return Set;
  for (const rapidjson::Value& Node : Nodes->GetArray()) {
    if (!Node.IsObject()) continue;
    const rapidjson::Value* Id = Member(Node, "id");
    if (!Id || !Id->IsString()) continue;
    // Only the first node marked root becomes Root. A second node with "root":true goes into
    // Others like any other node.
    if (IsTrueMember(Node, "root") && Set.Root.empty()) {
      Set.Root = JsonStringText(*Id);
    } else {
      Set.Others.push_back(JsonStringText(*Id));
    }
  }
  // Sorting makes the order of nodes in the document irrelevant to operator==.
  std::sort(Set.Others.begin(), Set.Others.end());
  return Set;
}

bool IsResultsDocument(std::string_view AJson) {
  rapidjson::Document Document;
  if (!ParseJsonText(AJson, Document) || !Document.IsObject()) return false;
  const rapidjson::Value* Results = Member(Document, "results");
  return Results && Results->IsArray();
}

// Only the Boolean true marks a node missing or dirty; a text "true" or a number does not.
std::string WorkspaceState(std::string_view AStatusJson) {
  rapidjson::Document Document;
  if (!ParseJsonText(AStatusJson, Document) || !Document.IsObject()) return {};
  const rapidjson::Value* Nodes = Member(Document, "nodes");
  if (!Nodes || !Nodes->IsArray()) return {};
  bool AnyDirty = false;
  // AllMissing starts true and only a node that is not missing clears it. SeenNode keeps an array
  // without node objects from reading as "missing".
  bool AllMissing = true;
  bool SeenNode = false;
  for (const rapidjson::Value& Node : Nodes->GetArray()) {
    if (!Node.IsObject()) continue;
    SeenNode = true;
    // A missing node also counts as dirty, so one missing node among present ones gives "dirty".
    if (IsTrueMember(Node, "missing")) {
      AnyDirty = true;
    } else {
      AllMissing = false;
    }
    if (IsTrueMember(Node, "dirty")) AnyDirty = true;
  }
  if (!SeenNode) return {};
  // Missing is checked before dirty, so a node marked both missing and dirty still gives
  // "missing".
  if (AllMissing) return "missing";
  return AnyDirty ? "dirty" : "clean";
}

}  // namespace twdesktop
