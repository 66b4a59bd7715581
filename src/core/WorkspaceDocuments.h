#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace twdesktop {

// The "id" text of every object in the list document's "workspaces" array, in document order,
// repeats and empty ids included; empty when the text does not parse or has no such array.
// Only a JSON string is an id: an element whose "id" is a number, a Boolean or anything else is
// skipped.
std::vector<std::string> WorkspaceIds(std::string_view AListJson);

// The folder where each workspace of the list document is cloned on this machine, from the
// optional "path" text of its object; workspaces without one (not cloned here, or a CLI that
// does not say) are left out. The first object of an id counts.
std::map<std::string, std::string> WorkspacePaths(std::string_view AListJson);

// The workspace a status document describes, from its optional "workspace" object's "id" text;
// empty when the document does not say.
std::string StatusWorkspaceId(std::string_view AStatusJson);

// Which repositories a status document shows: its root's id and the ids of the other nodes,
// sorted. Two documents with equal sets describe the same workspace, whatever their states;
// empty when the document has no node with an id or does not parse.
struct TRepositorySet {
  std::string Root;
  std::vector<std::string> Others;

  bool Empty() const { return Root.empty() && Others.empty(); }
  bool operator==(const TRepositorySet&) const = default;
};
TRepositorySet StatusRepositories(std::string_view AStatusJson);

// Whether a document is a results document: an object with a "results" array.
bool IsResultsDocument(std::string_view AJson);

// One workspace's state from its status document: "missing" when every node object is marked
// missing, "dirty" when any node is dirty or missing, "clean" otherwise, and empty when the
// document has no node objects or does not parse. Only the JSON Boolean true marks a node
// missing or dirty.
std::string WorkspaceState(std::string_view AStatusJson);

}  // namespace twdesktop
