#include "shell/WatchFolders.h"

#include <algorithm>
#include <set>

#include "core/JsonText.h"

namespace twdesktop {

namespace {

bool IsPlainName(std::string_view AName) {
  return !AName.empty() && AName != "." && AName != ".." &&
         AName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A relative path of plain names: "modules/core", never "../x", "/etc" or "a//b".
bool IsInsidePath(std::string_view APath) {
  if (APath.empty()) return false;
  while (true) {
    const size_t Slash = APath.find('/');
    if (!IsPlainName(APath.substr(0, Slash))) return false;
    if (Slash == std::string_view::npos) return true;
    APath.remove_prefix(Slash + 1);
  }
}

std::string Joined(const std::string& AFolder, std::string_view AName) {
  if (AFolder.empty()) return std::string(AName);
  if (AFolder.back() == '/') return AFolder + std::string(AName);
  return AFolder + "/" + std::string(AName);
}

const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
  const auto It = AObject.FindMember(AName);
  return It == AObject.MemberEnd() ? nullptr : &It->value;
}

}  // namespace

std::vector<std::string> WatchFolders(const std::string& AWorkspaceFolder,
                                      std::string_view AStatusJson) {
  std::vector<std::string> Folders;
  rapidjson::Document Document;
  if (!ParseJsonText(AStatusJson, Document) || !Document.IsObject()) return Folders;

  std::string Base = AWorkspaceFolder;
  if (const rapidjson::Value* About = Member(Document, "workspace");
      About != nullptr && About->IsObject()) {
    if (const rapidjson::Value* Folder = Member(*About, "folder");
        Folder != nullptr && Folder->IsString()) {
      std::string Text = JsonStringText(*Folder);
      if (!Text.empty() && Text.front() == '/' && Text.find('\0') == std::string::npos) {
        Base = std::move(Text);
      }
    }
  }
  if (Base.empty()) return Folders;

  const rapidjson::Value* Nodes = Member(Document, "nodes");
  if (Nodes == nullptr || !Nodes->IsArray()) return Folders;
  std::set<std::string> Seen;
  size_t Repositories = 0;
  for (const rapidjson::Value& Node : Nodes->GetArray()) {
    if (Repositories == kMaxWatchedRepositories) break;
    if (!Node.IsObject()) continue;
    std::string Relative;
    if (const rapidjson::Value* Folder = Member(Node, "folder");
        Folder != nullptr && Folder->IsString()) {
      Relative = JsonStringText(*Folder);
      if (!IsInsidePath(Relative)) continue;
    } else {
      const rapidjson::Value* Id = Member(Node, "id");
      if (Id == nullptr || !Id->IsString()) continue;
      const std::string Name = JsonStringText(*Id);
      if (!IsPlainName(Name)) continue;
      const rapidjson::Value* Root = Member(Node, "root");
      const bool IsRoot = Root != nullptr && Root->IsBool() && Root->GetBool();
      Relative = IsRoot ? Name : "modules/" + Name;
    }
    std::string Tree = Joined(Base, Relative);
    if (!Seen.insert(Tree).second) continue;
    ++Repositories;
    Folders.push_back(Tree);
    Folders.push_back(Joined(Tree, ".git"));
  }
  return Folders;
}

}  // namespace twdesktop
