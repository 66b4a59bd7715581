/*
 * Runs the tw command line: RunCommand dispatches on the first word to login, logout, portal init,
 * or Workspace, which checks the rest of the command line before asking RequireSignIn for the
 * session and, for most verbs, WorkspaceHere for the workspace around the working folder. The bulk
 * verbs then walk the workspace's repositories, read each one's state with ReadRepoState and run
 * git through TGit. Every output line goes through Say or SayDocument, so one output holds at most
 * one JSON document and readable lines never carry braces. Each path returns one of the kExit
 * codes, which main presumably passes on as the process status.
 */
#include "Commands.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "CliState.h"
#include "DemoPortal.h"
#include "Files.h"
#include "Git.h"
#include "Portal.h"
#include "RepoState.h"
#include "WorkspaceFolder.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The application shows its sign-in card for an output without braces that holds "login" or
// "token", and "No workspace cloned here" for one that holds neither; the two texts below are
// written for that rule.
const char* const kSignedOutText = "Not signed in: run tw login --token <your token> first.";
// It holds neither "login" nor "token", so the application shows its no-workspace state; a new
// wording must keep both words and any brace out of it.
const char* const kNoWorkspaceText =
    "No workspace here: this folder is not inside a cloned workspace (clone one with tw "
    "workspace clone ID).";

// Diffs larger than this are cut in the document: the page draws every line.
constexpr size_t kDiffLimit = 4u << 20;
// Each untracked file costs a git run; past this many (a build folder nobody ignored, say)
// the rest are only named.
constexpr size_t kUntrackedShown = 200;

// Output goes out at once: the application shows a clone's progress while it runs. A reader
// that has gone away is not our failure to report (SIGPIPE is ignored; see main).
void Print(const std::string& AText) {
  (void)std::fwrite(AText.data(), 1, AText.size(), stdout);
  (void)std::fflush(stdout);
}

// A readable line. The application takes a document from an output's first "{" to its last
// "}", so a brace in a readable line (git's own words, a folder's name) would join the line to
// the document and spoil it: readable lines show braces as parentheses.
void Say(const std::string& ALine) {
  // The copy leaves the caller's text as it was; only this line's copy has its braces swapped, so
  // "folder {draft}" is printed as "folder (draft)".
  std::string Line = ALine;
  for (char& C : Line) {
    if (C == '{') C = '(';
    if (C == '}') C = ')';
  }
  // Print flushes at once, so every readable line reaches the application as soon as it is said.
  Print(Line + "\n");
}

// A JSON document, on its own line.
void SayDocument(const rapidjson::Document& ADocument) {
  // The document and its newline go out in one Print, so it ends up alone on its line.
  Print(ToJson(ADocument) + "\n");
}

// RunCommand prints this with Print rather than Say; it holds no braces, so it can never be taken
// for a document.
const char* const kUsage =
    "usage: tw <command>\n"
    "\n"
    "  login --token TOKEN             sign in to the portal\n"
    "  logout                          forget the sign-in\n"
    "  workspace list [--json]         the portal's workspaces (with where each is cloned)\n"
    "  workspace status [ID] [--json]  every repository of the workspace here (or of ID)\n"
    "         [--repo REPO]            ... or only that repository\n"
    "  workspace update                git pull --ff-only in every clean repository\n"
    "  workspace commit -m MESSAGE     add and commit in every repository with changes\n"
    "  workspace diff [--json]         uncommitted changes against HEAD, untracked files too\n"
    "  workspace push [--repo REPO]    push every repository that is ahead of its remote\n"
    "  workspace clone ID              clone a workspace (here, or beside the one here)\n"
    "  portal init DIR --demo          create a demo portal in a new folder\n"
    "\n"
    "Environment: TW_PORTAL (the portal folder), TW_HOME (the sign-in and clone records).\n";

// Every command-line problem goes out as one readable line, and callers return the usage exit code
// straight from here.
int Usage(const std::string& AProblem) {
  Say("tw: " + AProblem + " (tw help lists the commands)");
  return kExitUsage;
}

// The count is written in digits before the noun: Plural(1, "file", "files") gives "1 file" and
// Plural(0, "file", "files") gives "0 files".
std::string Plural(size_t ACount, const char* AOne, const char* AMany) {
  return std::to_string(ACount) + " " + (ACount == 1 ? AOne : AMany);
}

// An id from the command line, echoed only when it is a plain name: a caller may read any
// brace in our output as the start of a document.
std::string Quoted(const std::string& AId) {
  // Anything that is not a plain id is replaced by words, so the message reads "No workspace with
  // that id on the portal." instead of echoing the text.
  return IsPlainId(AId) ? "\"" + AId + "\"" : "with that id";
}

// The separator goes only between names: {"a", "b"} with "; " gives "a; b", and an empty list
// gives an empty text.
std::string JoinNames(const std::vector<std::string>& ANames, const char* ASeparator = ", ") {
  std::string text;
  for (const std::string& name : ANames) text += (text.empty() ? "" : ASeparator) + name;
  return text;
}

// The signed-in user on the portal in use, or a printed reason and an exit code.
struct TSignedIn {
  TPortal Portal;
  TPortalUser User;
};

// AExit is set to the signed-out code first, so each early return that means "sign in again"
// carries it without setting it again. Only a portal that cannot be opened changes it to
// kExitFailed, and only full success sets kExitOk. The checks run in order: a stored session
// exists, it was made for the portal folder now in use, that portal opens, and it still maps the
// stored token to a user.
std::optional<TSignedIn> RequireSignIn(int& AExit) {
  AExit = kExitSignedOut;
  const std::optional<TSession> session = LoadSession();
  const std::string portalDir = PortalFolder();
  if (!session) {
    Say(kSignedOutText);
    return std::nullopt;
  }
  // A session stored for one portal folder counts as signed out once TW_PORTAL points somewhere
  // else, and this message holds "login" and "token", so the application shows its sign-in card.
  if (session->Portal != portalDir) {
    Say("Not signed in to the portal at " + portalDir + ": run tw login --token <your token>.");
    return std::nullopt;
  }
  std::string error;
  std::optional<TPortal> portal = TPortal::Load(portalDir, error);
  if (!portal) {
    // An unreadable portal is a failure, not a sign-in problem, so it gets its own exit code.
    AExit = kExitFailed;
    Say("Cannot open the portal: " + error + ".");
    return std::nullopt;
  }
  std::optional<TPortalUser> user = portal->UserForToken(session->Token);
  if (!user) {
    // This covers a token that has been removed from the portal since login; the stored session
    // stays on disk.
    Say("The portal no longer accepts your sign-in: run tw login --token <your token> again.");
    return std::nullopt;
  }
  AExit = kExitOk;
  return TSignedIn{std::move(*portal), std::move(*user)};
}

// The workspace that holds the working folder, checked against the portal.
struct TOpenWorkspace {
  // It points into the workspace list of the TPortal that found it, so that portal has to outlive
  // this value.
  const TPortalWorkspace* Entry = nullptr;
  std::string Folder;  // empty: not cloned anywhere we know of
};

std::optional<TOpenWorkspace> WorkspaceHere(const TPortal& APortal, const std::string& AWorkDir,
                                            int& AExit) {
  // As in RequireSignIn, the failure code is set first and becomes kExitOk only once the workspace
  // has been found on the portal.
  AExit = kExitNoWorkspace;
  const std::optional<TWorkspaceHere> here = FindWorkspace(AWorkDir);
  if (!here) {
    Say(kNoWorkspaceText);
    return std::nullopt;
  }
  // No paths in these lines: the application sorts a line without braces by the words in it,
  // and a folder may well be called "tokens" or "{draft}".
  if (here->Portal != APortal.Dir()) {
    Say("This folder's workspace comes from another portal than the one in use (TW_PORTAL).");
    return std::nullopt;
  }
  // The clone's marker supplies the id; the portal's current entry, not the marker, is what gives
  // the list of repositories.
  const TPortalWorkspace* entry = APortal.FindWorkspace(here->Id);
  if (!entry) {
    Say("This folder's workspace (" + here->Id + ") is no longer on the portal.");
    return std::nullopt;
  }
  // The folder is the clone's top folder as FindWorkspace reports it, which may lie above the
  // working folder.
  AExit = kExitOk;
  return TOpenWorkspace{entry, here->Folder};
}

// Where workspace AId lives: the working folder's workspace when it is that one, else the
// newest remembered clone that still holds it.
std::string FolderOf(const TPortal& APortal, const std::string& AId, const std::string& AWorkDir) {
  // The working folder wins when it belongs to the same workspace on the same portal. Each
  // remembered folder is checked again with WorkspaceAt, because it may have been removed or
  // reused since it was recorded. An empty result makes List leave out "path" and Status report
  // "not cloned on this computer".
  if (const std::optional<TWorkspaceHere> here = FindWorkspace(AWorkDir))
    if (here->Id == AId && here->Portal == APortal.Dir()) return here->Folder;
  for (const std::string& folder : CloneLocations(APortal.Dir(), AId)) {
    const std::optional<TWorkspaceHere> there = WorkspaceAt(folder);
    if (there && there->Id == AId && there->Portal == APortal.Dir()) return there->Folder;
  }
  return {};
}

// The path is only meaningful when the workspace has a folder; ReadNodes checks for an empty
// Folder before calling this.
std::string RepoFolder(const TOpenWorkspace& AWorkspace, const TPortalRepo& ARepo) {
  return (fs::path(AWorkspace.Folder) / ARepo.Folder).string();
}

// Every copy of the flag is taken out, so "--json --json" counts as one flag and leaves nothing
// behind for the later argument checks.
bool HasFlag(std::vector<std::string>& AArgs, const std::string& AFlag) {
  bool found = false;
  for (auto it = AArgs.begin(); it != AArgs.end();)
    if (*it == AFlag) {
      found = true;
      it = AArgs.erase(it);
    } else {
      ++it;
    }
  return found;
}

// Takes "AOption VALUE" or "AOption=VALUE" out of AArgs. False when the option is there without
// a value or more than once.
bool TakeOption(std::vector<std::string>& AArgs, const std::string& AOption,
                std::optional<std::string>& AValue) {
  // The iterator is advanced only for arguments that are not the option, because erase already
  // returns the next one. Example: "--repo a --repo b" stores "a", then finds AValue already set
  // and returns false. "--repo" as the last argument also returns false, while "--repo=" gives an
  // empty value. The caller must pass AValue empty, or the first match is treated as a second one.
  for (auto it = AArgs.begin(); it != AArgs.end();) {
    std::optional<std::string> value;
    if (*it == AOption) {
      if (it + 1 == AArgs.end()) return false;
      value = *(it + 1);
      it = AArgs.erase(it, it + 2);
    } else if (it->rfind(AOption + "=", 0) == 0) {
      // The value starts after the option and its "=": for "--repo=x" that is substr(7), giving
      // "x".
      value = it->substr(AOption.size() + 1);
      it = AArgs.erase(it);
    } else {
      ++it;
      continue;
    }
    if (AValue) return false;
    AValue = std::move(value);
  }
  return true;
}

// What a bulk change did to each repository, as one line of JSON the application can mark the
// cards from: {"results":[{"id":..,"ok":..,"message":..}]}. It comes after the readable lines
// and before the Summary line; the readable lines hold no braces (Say sees to it), so the
// application finds it as the output's one document.
class TResults {
 public:
  // The message goes through ValidUtf8 when it is stored, because git's own words end up in the
  // JSON document.
  void Add(const TPortalRepo& ARepo, bool AOk, const std::string& AMessage) {
    FItems.push_back({ARepo.Id, AOk, ValidUtf8(AMessage)});
  }
  // Items come out in the order they were added, which is the order the command walked the
  // repositories.
  void Print() const {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& alloc = document.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (const TItem& item : FItems) {
      rapidjson::Value entry(rapidjson::kObjectType);
      // A rapidjson Value built from a string and an allocator copies the text into the document,
      // so the item's strings need not outlive it.
      entry.AddMember("id", rapidjson::Value(item.Id.c_str(), alloc), alloc);
      entry.AddMember("ok", item.Ok, alloc);
      entry.AddMember("message", rapidjson::Value(item.Message.c_str(), alloc), alloc);
      list.PushBack(entry, alloc);
    }
    document.AddMember("results", list, alloc);
    SayDocument(document);
  }

 private:
  struct TItem {
    std::string Id;
    bool Ok;
    std::string Message;
  };
  std::vector<TItem> FItems;
};

// The repositories a command acts on: all of the workspace's, or the one --repo names.
std::optional<std::vector<const TPortalRepo*>> SelectRepos(
    const TPortalWorkspace& AWorkspace, const std::optional<std::string>& ARepo) {
  // The workspace's order is kept. With --repo, every repository whose id matches is kept; an id
  // that matches none is reported here, and callers turn the empty optional into kExitFailed.
  std::vector<const TPortalRepo*> repos;
  for (const TPortalRepo& repo : AWorkspace.Repos)
    if (!ARepo || repo.Id == *ARepo) repos.push_back(&repo);
  if (ARepo && repos.empty()) {
    Say("No repository " + Quoted(*ARepo) + " in the workspace " + Quoted(AWorkspace.Id) + ".");
    return std::nullopt;
  }
  return repos;
}

// ---- login / logout ------------------------------------------------------------------------

int Login(std::vector<std::string> AArgs) {
  // A later --token replaces an earlier one. "--token" as the last argument fails the size check,
  // falls through to the final branch and is reported as a usage error.
  std::optional<std::string> token;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    if (AArgs[i] == "--token" && i + 1 < AArgs.size())
      token = AArgs[++i];
    else if (AArgs[i].rfind("--token=", 0) == 0)
      token = AArgs[i].substr(8);
    else
      return Usage("login takes --token TOKEN");
  }
  if (!token) return Usage("login takes --token TOKEN");
  // Never "successful" in a refusal, not even as part of "unsuccessful": the application looks
  // for that word anywhere in the output.
  if (token->empty()) {
    // This is reached by "--token=" or an empty argument after "--token".
    Say("Sign-in failed: no token given.");
    return kExitFailed;
  }
  std::string error;
  const std::string portalDir = PortalFolder();
  const std::optional<TPortal> portal = TPortal::Load(portalDir, error);
  if (!portal) {
    Say("Sign-in failed: " + error + ".");
    return kExitFailed;
  }
  const std::optional<TPortalUser> user = portal->UserForToken(*token);
  if (!user) {
    Say("Sign-in failed: the portal refused that token.");
    return kExitFailed;
  }
  // The session records the portal's own Dir(); RequireSignIn later compares it with the portal
  // folder then in use.
  if (!SaveSession({portal->Dir(), *token, user->Name, user->Email})) {
    Say("Sign-in failed: cannot store the sign-in in " + StateFolder() + ".");
    return kExitFailed;
  }
  // Only this line holds "successful", the word the application looks for; without a portal name
  // the folder is shown on its own.
  Say("Login successful: signed in as " + user->Name + " <" + user->Email + "> on " +
      (portal->Name().empty() ? portal->Dir() : portal->Name() + " (" + portal->Dir() + ")") + ".");
  return kExitOk;
}

int Logout() {
  // Nothing is written unless the stored sign-in is actually removed.
  if (!ForgetSession()) {
    Say("Cannot remove the stored sign-in in " + StateFolder() + ".");
    return kExitFailed;
  }
  Say("Signed out.");
  return kExitOk;
}

// ---- list / status ------------------------------------------------------------------------

int List(const TPortal& APortal, bool AJson, const std::string& AWorkDir) {
  // The JSON form gives, for each workspace, its id, name, number of repositories and, when a
  // clone is known, its path; the readable form below gives no paths.
  if (AJson) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& alloc = document.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (const TPortalWorkspace& entry : APortal.Workspaces()) {
      rapidjson::Value item(rapidjson::kObjectType);
      item.AddMember("id", rapidjson::Value(entry.Id.c_str(), alloc), alloc);
      item.AddMember("name", rapidjson::Value(entry.Name.c_str(), alloc), alloc);
      // rapidjson takes an unsigned here; the size_t count is narrowed to fit.
      item.AddMember("repositories", static_cast<unsigned>(entry.Repos.size()), alloc);
      // Where the workspace is cloned on this computer, so the application can act on a
      // workspace other than the one it was started in.
      const std::string folder = FolderOf(APortal, entry.Id, AWorkDir);
      if (!folder.empty())
        item.AddMember("path", rapidjson::Value(ValidUtf8(folder).c_str(), alloc), alloc);
      list.PushBack(item, alloc);
    }
    document.AddMember("workspaces", list, alloc);
    SayDocument(document);
    return kExitOk;
  }
  Say(Plural(APortal.Workspaces().size(), "workspace", "workspaces") + " on the portal:");
  for (const TPortalWorkspace& entry : APortal.Workspaces())
    Say("  " + entry.Id + "  " + entry.Name + " (" +
        Plural(entry.Repos.size(), "repository", "repositories") + ")");
  return kExitOk;
}

// One repository of the workspace together with the state read from its clone; Repo points into
// the portal's workspace entry.
struct TNode {
  const TPortalRepo* Repo;
  TRepoState State;
};

// When the workspace has no known folder, each repository gets a default TRepoState and no git
// command is run.
std::vector<TNode> ReadNodes(const TOpenWorkspace& AWorkspace,
                             const std::vector<const TPortalRepo*>& ARepos) {
  std::vector<TNode> nodes;
  nodes.reserve(ARepos.size());
  for (const TPortalRepo* repo : ARepos)
    nodes.push_back({repo, AWorkspace.Folder.empty()
                               ? TRepoState{}
                               : ReadRepoState(RepoFolder(AWorkspace, *repo))});
  return nodes;
}

// Flags and options are taken out first, so whatever is left must be the optional workspace id.
// Without an id the workspace around the working folder is used and fails as WorkspaceHere does;
// with one, the portal entry is used and its folder may be empty.
int Status(const TPortal& APortal, std::vector<std::string> AArgs, const std::string& AWorkDir) {
  const bool json = HasFlag(AArgs, "--json");
  std::optional<std::string> repoId;
  if (!TakeOption(AArgs, "--repo", repoId)) return Usage("--repo takes one repository id");
  // Example: "status ws1 --json" leaves {"ws1"} after the flag is removed, while "status a b"
  // leaves two ids and is refused.
  if (AArgs.size() > 1) return Usage("workspace status takes at most one workspace id");
  TOpenWorkspace workspace;
  if (AArgs.empty()) {
    int exit = kExitOk;
    std::optional<TOpenWorkspace> here = WorkspaceHere(APortal, AWorkDir, exit);
    if (!here) return exit;
    workspace = *here;
  } else {
    workspace.Entry = APortal.FindWorkspace(AArgs[0]);
    if (!workspace.Entry) {
      Say("No workspace " + Quoted(AArgs[0]) + " on the portal.");
      return kExitFailed;
    }
    // FolderOf may return nothing; the status is then shown from the portal alone.
    workspace.Folder = FolderOf(APortal, AArgs[0], AWorkDir);
  }
  const std::optional<std::vector<const TPortalRepo*>> repos =
      SelectRepos(*workspace.Entry, repoId);
  if (!repos) return kExitFailed;
  // The repositories are read once here and shared by both output forms.
  const std::vector<TNode> nodes = ReadNodes(workspace, *repos);

  if (json) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& alloc = document.GetAllocator();
    rapidjson::Value about(rapidjson::kObjectType);
    about.AddMember("id", rapidjson::Value(workspace.Entry->Id.c_str(), alloc), alloc);
    about.AddMember("name", rapidjson::Value(workspace.Entry->Name.c_str(), alloc), alloc);
    // An empty "folder" means no clone of this workspace was found.
    about.AddMember("folder", rapidjson::Value(workspace.Folder.c_str(), alloc), alloc);
    document.AddMember("workspace", about, alloc);
    rapidjson::Value list(rapidjson::kArrayType);
    for (const TNode& node : nodes) {
      rapidjson::Value item(rapidjson::kObjectType);
      item.AddMember("id", rapidjson::Value(node.Repo->Id.c_str(), alloc), alloc);
      item.AddMember("name", rapidjson::Value(node.Repo->Name.c_str(), alloc), alloc);
      // "root" is written only when it is true; readers have to treat a missing key as false.
      if (node.Repo->Root) item.AddMember("root", true, alloc);
      // Ref and Branch come from git, so both go through ValidUtf8 before they are added.
      item.AddMember("ref", rapidjson::Value(ValidUtf8(node.State.Ref()).c_str(), alloc), alloc);
      item.AddMember("branch", rapidjson::Value(ValidUtf8(node.State.Branch).c_str(), alloc),
                     alloc);
      item.AddMember("dirty", node.State.Dirty, alloc);
      item.AddMember("ahead", node.State.Ahead, alloc);
      item.AddMember("behind", node.State.Behind, alloc);
      item.AddMember("missing", node.State.Missing, alloc);
      item.AddMember("folder", rapidjson::Value(node.Repo->Folder.c_str(), alloc), alloc);
      list.PushBack(item, alloc);
    }
    document.AddMember("nodes", list, alloc);
    SayDocument(document);
    return kExitOk;
  }

  // Missing and Dirty are added as 0 or 1, and ahead and behind count repositories, not commits.
  // Example: two repositories ahead by 3 and by 1 give ahead = 2.
  size_t dirty = 0, missing = 0, ahead = 0, behind = 0;
  for (const TNode& node : nodes) {
    missing += node.State.Missing;
    dirty += node.State.Dirty;
    ahead += node.State.Ahead > 0;
    behind += node.State.Behind > 0;
  }
  std::string headline = workspace.Entry->Name + " (" + workspace.Entry->Id + "): ";
  // Without a clone the states are defaults, so only the number of repositories is given.
  if (workspace.Folder.empty()) {
    headline += "not cloned on this computer, " +
                Plural(nodes.size(), "repository", "repositories") + " on the portal";
  } else {
    headline += Plural(nodes.size(), "repository", "repositories") + ", " + std::to_string(dirty) +
                " with changes, " + std::to_string(ahead) + " ahead, " + std::to_string(behind) +
                " behind, " + std::to_string(missing) + " missing";
    // The path is in a readable line, so any brace in it becomes a parenthesis through Say.
    headline += " in " + workspace.Folder;
  }
  Say(headline);
  for (const TNode& node : nodes) {
    std::string line = "  " + node.Repo->Folder + "  ";
    // A missing clone shows only "missing", because its ref and counts mean nothing.
    if (node.State.Missing) {
      line += "missing";
    } else {
      line += node.State.Ref();
      // The branch is added in parentheses only when it is set and differs from what Ref() already
      // printed.
      if (!node.State.Branch.empty() && node.State.Branch != node.State.Ref())
        line += " (" + node.State.Branch + ")";
      line += node.State.Dirty ? "  dirty" : "  clean";
      if (node.State.Ahead) line += "  ahead " + std::to_string(node.State.Ahead);
      if (node.State.Behind) line += "  behind " + std::to_string(node.State.Behind);
    }
    Say(line);
  }
  return kExitOk;
}

// ---- update -------------------------------------------------------------------------------

int Update(const TOpenWorkspace& AWorkspace) {
  // Each repository ends up in exactly one of the four lists, and the lists are used only for the
  // summary. Only clean, attached clones with an upstream are pulled; a failed pull does not stop
  // the repositories after it.
  std::vector<std::string> updated, current, skipped, failed;
  TResults results;
  for (const TPortalRepo& repo : AWorkspace.Entry->Repos) {
    const std::string folder = RepoFolder(AWorkspace, repo);
    const TRepoState state = ReadRepoState(folder);
    // A skipped repository is recorded as ok, so it does not make the command fail.
    auto skip = [&](const std::string& AWhy) {
      Say("  " + repo.Folder + ": " + AWhy + ", skipped");
      skipped.push_back(repo.Folder + " (" + AWhy + ")");
      results.Add(repo, true, "skipped: " + AWhy);
    };
    // The else-if order decides which reason is given when several hold: a missing clone before
    // changes, before a detached HEAD, before a missing upstream.
    if (state.Missing)
      skip("not cloned");
    else if (state.Dirty)
      skip("uncommitted changes");
    else if (state.Detached)
      skip("detached HEAD");
    else if (state.Upstream.empty())
      skip("no upstream branch");
    // The same four conditions leave the loop, so a skipped repository never reaches git.
    if (state.Missing || state.Dirty || state.Detached || state.Upstream.empty()) continue;

    const TGit git(folder);
    // HEAD is read before and after the pull, and comparing the two tells "up to date" from
    // "fast-forwarded".
    const std::string before = git.Line({"rev-parse", "HEAD"});
    // Explicitly no rebase: a user's pull.rebase setting must not turn this into a rewrite.
    const TProcessResult pull = git.Run({"pull", "--ff-only", "--no-rebase", "-q"});
    // Only the first error line is kept, so the message stays on one line.
    if (!pull.Ok()) {
      const std::string why = FirstErrorLine(pull);
      Say("  " + repo.Folder + ": pull failed: " + why);
      failed.push_back(repo.Folder + " (" + why + ")");
      results.Add(repo, false, "pull failed: " + why);
      continue;
    }
    const std::string after = git.Line({"rev-parse", "HEAD"});
    if (after == before) {
      Say("  " + repo.Folder + ": up to date");
      current.push_back(repo.Folder);
      results.Add(repo, true, "up to date");
      continue;
    }
    // When HEAD could not be read before the pull, no commit count is asked for and the message
    // gives only the new hash.
    const std::string count =
        before.empty() ? "" : git.Line({"rev-list", "--count", before + ".." + after});
    const std::string done =
        "fast-forwarded to " + after.substr(0, 7) +
        (count.empty() ? "" : " (" + count + (count == "1" ? " commit)" : " commits)"));
    Say("  " + repo.Folder + ": " + done);
    updated.push_back(repo.Folder);
    results.Add(repo, true, done);
  }
  std::string summary = "Summary: " + std::to_string(updated.size()) + " updated, " +
                        std::to_string(current.size()) + " up to date, " +
                        std::to_string(skipped.size()) + " skipped, " +
                        std::to_string(failed.size()) + " failed";
  // Failed and skipped repositories are listed with their reasons, joined by semicolons, since a
  // reason may itself hold a comma.
  if (!failed.empty()) summary += "; failed: " + JoinNames(failed, "; ");
  if (!skipped.empty()) summary += "; skipped: " + JoinNames(skipped, "; ");
  results.Print();
  Say(summary);
  // Skips do not count against the exit code; only a failed pull does.
  return failed.empty() ? kExitOk : kExitFailed;
}

// ---- commit -------------------------------------------------------------------------------

bool HasGitSetting(const TGit& AGit, const char* AKey) {
  // An empty output is taken as "not set", whether git found nothing or could not run.
  return !AGit.Line({"config", "--get", AKey}).empty();
}

bool HasEnv(const char* AName) {
  // A variable that is set but empty counts as absent.
  const char* value = std::getenv(AName);
  return value && *value;
}

// git's identity, falling back to the signed-in portal user for whatever git lacks; without
// it a fresh machine's first commit would fail with git's own identity complaint.
std::vector<std::string> IdentityArgs(const TGit& AGit, const TPortalUser& AUser) {
  // A name counts as present only when both the author and the committer variables are set, while
  // an email may also come from EMAIL. Example: with no user.name in git's settings and only
  // GIT_AUTHOR_NAME set, "-c user.name=<portal name>" is added. Nothing is added for a portal
  // field that is empty.
  std::vector<std::string> args;
  const bool hasName = HasGitSetting(AGit, "user.name") ||
                       (HasEnv("GIT_AUTHOR_NAME") && HasEnv("GIT_COMMITTER_NAME"));
  const bool hasEmail = HasGitSetting(AGit, "user.email") || HasEnv("EMAIL") ||
                        (HasEnv("GIT_AUTHOR_EMAIL") && HasEnv("GIT_COMMITTER_EMAIL"));
  // These "-c" arguments are put before "commit", since git reads such settings only before the
  // subcommand.
  if (!hasName && !AUser.Name.empty()) args.insert(args.end(), {"-c", "user.name=" + AUser.Name});
  if (!hasEmail && !AUser.Email.empty())
    args.insert(args.end(), {"-c", "user.email=" + AUser.Email});
  return args;
}

std::string Trimmed(const std::string& AText) {
  // A text made only of spaces, tabs and line breaks gives an empty text.
  const size_t first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

int Commit(const TOpenWorkspace& AWorkspace, const TPortalUser& AUser,
           const std::string& AMessage) {
  // A blank message is refused before any repository is touched.
  if (Trimmed(AMessage).empty()) {
    Say("Summary: nothing committed: the commit message is empty.");
    return kExitUsage;
  }
  std::vector<std::string> committed, failed;
  TResults results;
  // Counts every cloned repository, clean or not, for the "committed in 2 of 5 repositories"
  // summary.
  size_t present = 0;
  for (const TPortalRepo& repo : AWorkspace.Entry->Repos) {
    const std::string folder = RepoFolder(AWorkspace, repo);
    const TRepoState state = ReadRepoState(folder);
    if (state.Missing) {
      Say("  " + repo.Folder + ": not cloned, skipped");
      continue;
    }
    ++present;
    // Clean repositories are passed over silently and get no entry in the results.
    if (!state.Dirty) continue;
    const TGit git(folder);
    auto fail = [&](const TProcessResult& AResult) {
      const std::string why = FirstErrorLine(AResult);
      Say("  " + repo.Folder + ": commit failed: " + why);
      failed.push_back(repo.Folder + " (" + why + ")");
      results.Add(repo, false, "commit failed: " + why);
    };
    // "add -A" stages new, changed and deleted files, so the commit holds everything ReadRepoState
    // saw as dirty.
    const TProcessResult add = git.Run({"add", "-A"});
    if (!add.Ok()) {
      fail(add);
      continue;
    }
    // The identity arguments are worked out again for each repository, because each repository may
    // have its own git settings.
    std::vector<std::string> args = IdentityArgs(git, AUser);
    // "whitespace", not git's default "strip": a message line that begins with "#" (an issue
    // number, say) is part of the message, not a comment to drop.
    args.insert(args.end(), {"commit", "-q", "--cleanup=whitespace", "-m", AMessage});
    const TProcessResult commit = git.Run(args);
    if (!commit.Ok()) {
      fail(commit);
      continue;
    }
    // The names of the files in the new HEAD commit, one per line.
    const std::string files =
        git.Line({"diff-tree", "--no-commit-id", "--name-only", "-r", "HEAD"});
    // One more than the number of newlines: "a\nb" gives 2, and an empty output gives 0.
    const size_t count = files.empty() ? 0 : 1 + std::count(files.begin(), files.end(), '\n');
    const std::string done = "committed " + git.Line({"rev-parse", "--short", "HEAD"}) + " (" +
                             Plural(count, "file", "files") + ")";
    Say("  " + repo.Folder + ": " + done);
    committed.push_back(repo.Folder);
    results.Add(repo, true, done);
  }
  std::string summary;
  // With nothing committed and nothing failed, every cloned repository was clean.
  if (committed.empty() && failed.empty())
    summary = "Summary: nothing to commit, every repository is clean";
  else
    summary = "Summary: committed in " + std::to_string(committed.size()) + " of " +
              Plural(present, "repository", "repositories") +
              (committed.empty() ? "" : " (" + JoinNames(committed) + ")");
  if (!failed.empty()) summary += "; failed: " + JoinNames(failed, "; ");
  results.Print();
  Say(summary);
  return failed.empty() ? kExitOk : kExitFailed;
}

// ---- diff ---------------------------------------------------------------------------------

// Uncommitted changes against HEAD: tracked files (staged or not) as git shows them, then each
// untracked file as a new file, as "git add" would show it.
std::string RepoDiff(const std::string& AFolder, const TRepoState& AState) {
  // The diff is built in three parts: tracked changes against HEAD, each untracked file as a new
  // file, and a list of untracked files that were not shown. The whole text is then cut to
  // kDiffLimit bytes.
  const TGit git(AFolder);
  std::string base = "HEAD";
  // A repository without commits has no HEAD, so its diff runs against the empty tree, whose hash
  // "hash-object -t tree /dev/null" works out.
  if (AState.Unborn) base = git.Line({"hash-object", "-t", "tree", "/dev/null"});
  // Only standard output is kept; a failed diff adds nothing here.
  std::string diff = git.Run({"diff", "--no-color", "--no-ext-diff", base}).Out;

  // "-z" separates names with NUL bytes, so a name holding a newline stays whole.
  const TProcessResult untracked = git.Run({"ls-files", "--others", "--exclude-standard", "-z"});
  std::istringstream names(untracked.Out);
  std::string name;
  std::vector<std::string> notShown;
  size_t shown = 0;
  while (std::getline(names, name, '\0')) {
    if (name.empty()) continue;
    // Once 200 files are shown or the diff is over the limit, the remaining files are only named;
    // those checks come before the git run, so they also save the runs.
    if (shown >= kUntrackedShown || diff.size() > kDiffLimit) {
      notShown.push_back(name);
      continue;
    }
    ++shown;
    // "--no-index" compares /dev/null with the file, so the file shows as newly added; "--" keeps
    // a name that begins with "-" from being read as an option.
    const TProcessResult added =
        git.Run({"diff", "--no-color", "--no-ext-diff", "--no-index", "--", "/dev/null", name});
    if (!added.Out.empty())
      diff += added.Out;
    else if (added.ExitCode <= 1)  // an empty file: git prints nothing for it
      diff += "diff --git a/" + name + " b/" + name + "\nnew file mode 100644\n";
    else
      diff += "diff --git a/" + name + " b/" + name +
              "\n# cannot be read: " + FirstErrorLine(added) + "\n";
  }
  // The lines not shown begin with "#", so they stay apart from the diff's own lines.
  if (!notShown.empty()) {
    diff += "# " + Plural(notShown.size(), "more untracked file", "more untracked files") +
            ", not shown:\n";
    for (const std::string& file : notShown) diff += "#   " + file + "\n";
  }
  // The cut falls after the last newline within the first kDiffLimit bytes, so no line is split;
  // with no newline there, exactly kDiffLimit bytes are kept. The note gives the number of bytes
  // dropped.
  if (diff.size() > kDiffLimit) {
    const size_t cut = diff.rfind('\n', kDiffLimit);
    const size_t keep = cut == std::string::npos ? kDiffLimit : cut + 1;
    diff = diff.substr(0, keep) + "# ... diff cut here: " + std::to_string(diff.size() - keep) +
           " more bytes\n";
  }
  // ValidUtf8 runs after the cut, so the text it gets is the one that is sent.
  return ValidUtf8(diff);
}

// Only cloned repositories with changes are shown. In JSON mode one document holds all of them,
// and it is printed even when the list is empty.
int Diff(const TOpenWorkspace& AWorkspace, bool AJson) {
  rapidjson::Document document(rapidjson::kObjectType);
  auto& alloc = document.GetAllocator();
  rapidjson::Value repos(rapidjson::kArrayType);
  size_t changed = 0;
  for (const TPortalRepo& repo : AWorkspace.Entry->Repos) {
    const std::string folder = RepoFolder(AWorkspace, repo);
    const TRepoState state = ReadRepoState(folder);
    // A missing or clean repository gets no diff and no entry.
    if (state.Missing || !state.Dirty) continue;
    ++changed;
    const std::string diff = RepoDiff(folder, state);
    if (!AJson) {
      Say("=== " + repo.Folder + " ===");
      // The diff goes out through Print, not Say, so its braces are kept as they are.
      Print(diff);
      continue;
    }
    rapidjson::Value item(rapidjson::kObjectType);
    item.AddMember("id", rapidjson::Value(repo.Id.c_str(), alloc), alloc);
    item.AddMember("name", rapidjson::Value(repo.Name.c_str(), alloc), alloc);
    item.AddMember("folder", rapidjson::Value(repo.Folder.c_str(), alloc), alloc);
    // The length is passed along, so the whole text is copied even if it holds a NUL byte.
    item.AddMember("diff", rapidjson::Value(diff.c_str(), diff.size(), alloc), alloc);
    repos.PushBack(item, alloc);
  }
  if (AJson) {
    document.AddMember("repos", repos, alloc);
    SayDocument(document);
  } else if (changed == 0) {
    // The readable form says so when nothing changed; the JSON form gives an empty "repos" array
    // instead.
    Say("No uncommitted changes in any repository.");
  }
  // The diff command itself reports success even when some git runs inside RepoDiff failed.
  return kExitOk;
}

// ---- clone --------------------------------------------------------------------------------

int Clone(const TPortal& APortal, const std::string& AId, const std::string& AWorkDir) {
  // An unknown id ends in a Summary line, the same form the application reads from a clone that
  // ran.
  const TPortalWorkspace* entry = APortal.FindWorkspace(AId);
  if (!entry) {
    Say("Summary: clone failed: no workspace " + Quoted(AId) + " on the portal.");
    return kExitFailed;
  }
  // CloneTarget picks the folder, and the text before the loop states it.
  const std::string target = CloneTarget(AWorkDir, *entry, APortal.Dir());
  const size_t total = entry->Repos.size();
  Say("Cloning " + entry->Name + " (" + entry->Id + "), " +
      Plural(total, "repository", "repositories") + ", into " + target);
  // The folder is marked as this workspace before any repository is fetched; if that cannot be
  // written, nothing else is tried.
  if (!MarkWorkspace(target, *entry, APortal.Dir())) {
    Say("Summary: clone failed: cannot write to " + target + ".");
    return kExitFailed;
  }
  // Remembered before the repositories arrive, so a half-finished clone is still found and
  // shows its missing repositories.
  if (!RememberClone(APortal.Dir(), entry->Id, target))
    Say("  note: cannot record this clone in " + StateFolder() + "; \"tw workspace status " +
        entry->Id + "\" will only find it from inside " + target);

  std::vector<std::string> failed;
  TResults results;
  size_t cloned = 0, kept = 0;
  // Progress lines like "[2/5] cloning x ..." go out through Print as each repository starts,
  // while the clone runs.
  for (size_t i = 0; i < total; ++i) {
    const TPortalRepo& repo = entry->Repos[i];
    Say("[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] cloning " + repo.Folder +
        " ...");
    const fs::path dest = fs::path(target) / repo.Folder;
    std::error_code error;
    // A clone that already exists is kept as it is and counts as success, so a clone can be run
    // again to finish one that stopped halfway.
    if (fs::exists(dest / ".git", error)) {
      Say("  " + repo.Folder + ": already cloned, left as it is");
      ++kept;
      results.Add(repo, true, "already cloned, left as it is");
      continue;
    }
    // An empty folder may be cloned into, but one holding other files is refused. The error_code
    // forms do not throw, and on an error "exists" returns false.
    if (fs::exists(dest, error) && !fs::is_empty(dest, error)) {
      Say("  " + repo.Folder + ": clone failed: the folder is in use");
      failed.push_back(repo.Folder + " (the folder is in use)");
      results.Add(repo, false, "clone failed: the folder is in use");
      continue;
    }
    // Repository folders may be nested, so the parent folders are made first.
    MakeFolders(dest.parent_path().string());
    const TProcessResult result =
        TGit(target).Run({"clone", "-q", "--", repo.Remote, dest.string()});
    if (!result.Ok()) {
      const std::string why = FirstErrorLine(result);
      Say("  " + repo.Folder + ": clone failed: " + why);
      failed.push_back(repo.Folder + " (" + why + ")");
      results.Add(repo, false, "clone failed: " + why);
      continue;
    }
    ++cloned;
    results.Add(repo, true, "cloned");
  }
  std::string summary;
  // There are three summaries: everything freshly cloned, complete with some repositories already
  // there, or some failed.
  if (failed.empty() && kept == 0)
    summary = "Summary: cloned " + entry->Name + " (" +
              Plural(total, "repository", "repositories") + ") into " + target;
  else if (failed.empty())
    summary = "Summary: " + entry->Name + " is complete in " + target + " (" +
              std::to_string(cloned) + " cloned, " + std::to_string(kept) + " already there)";
  else
    summary = "Summary: cloned " + std::to_string(cloned) + " of " +
              Plural(total, "repository", "repositories") + " of " + entry->Name + " into " +
              target + "; failed: " + JoinNames(failed, "; ");
  results.Print();
  Say(summary);
  return failed.empty() ? kExitOk : kExitFailed;
}

// ---- push ---------------------------------------------------------------------------------

int Push(const TOpenWorkspace& AWorkspace, const std::vector<const TPortalRepo*>& ARepos) {
  // The detail lines are collected rather than said, because the headline has to be the first line
  // of the output.
  std::vector<std::string> details, pushed, failed;
  TResults results;
  size_t present = 0;
  for (const TPortalRepo* repoEntry : ARepos) {
    const TPortalRepo& repo = *repoEntry;
    const std::string folder = RepoFolder(AWorkspace, repo);
    const TRepoState state = ReadRepoState(folder);
    auto note = [&](bool AOk, const std::string& AWhat) {
      details.push_back("  " + repo.Folder + ": " + AWhat);
      results.Add(repo, AOk, AWhat);
    };
    // A missing or detached repository is recorded as ok; only a failed push makes the command
    // fail.
    if (state.Missing) {
      note(true, "not cloned, skipped");
      continue;
    }
    ++present;
    if (state.Detached) {
      note(true, "detached HEAD, skipped");
      continue;
    }
    // A repository with no commits has nothing to push, and neither does one that has an upstream
    // and is not ahead. A branch without an upstream is always pushed, even when Ahead is 0.
    if (state.Unborn || (!state.Upstream.empty() && state.Ahead == 0)) {
      note(true, "nothing to push");
      continue;
    }
    const TGit git(folder);
    // With no upstream the branch is pushed to origin with "-u", which creates it there and
    // records it as the upstream.
    const TProcessResult result = state.Upstream.empty()
                                      ? git.Run({"push", "-q", "-u", "origin", state.Branch})
                                      : git.Run({"push", "-q"});
    if (!result.Ok()) {
      const std::string why = FirstErrorLine(result);
      note(false, "push failed: " + why);
      failed.push_back(repo.Folder + " (" + why + ")");
      continue;
    }
    // A new branch gives no commit count, since there was no remote to count against.
    note(true,
         "pushed " + state.Branch +
             (state.Upstream.empty() ? " (new on the portal)"
                                     : " (" + Plural(state.Ahead, "commit", "commits") + ")"));
    pushed.push_back(repo.Folder);
  }
  // The application shows only the first line, so it carries the whole outcome.
  std::string headline;
  if (pushed.empty() && failed.empty())
    headline = "Nothing to push: every repository matches its remote.";
  else
    headline = "Pushed " + std::to_string(pushed.size()) + " of " +
               Plural(present, "repository", "repositories") +
               (pushed.empty() ? "" : " (" + JoinNames(pushed) + ")") +
               (failed.empty() ? "." : "; failed: " + JoinNames(failed, "; ") + ".");
  // Unlike update, commit and clone, push ends with the document and has no Summary line.
  Say(headline);
  for (const std::string& line : details) Say(line);
  results.Print();
  return failed.empty() ? kExitOk : kExitFailed;
}

// ---- dispatch -----------------------------------------------------------------------------

int Workspace(std::vector<std::string> AArgs, const std::string& AWorkDir) {
  // The command line is checked for each verb before anything else, then the sign-in. list, status
  // and clone come next, since they do not need the working folder to be in a workspace. update,
  // commit, diff and push need it.
  if (AArgs.empty()) return Usage("workspace needs a command");
  // The verb is copied, because the erase below shifts the strings in AArgs.
  const std::string verb = AArgs[0];
  AArgs.erase(AArgs.begin());
  const bool known = verb == "list" || verb == "status" || verb == "update" || verb == "commit" ||
                     verb == "diff" || verb == "clone" || verb == "push";
  if (!known) return Usage("unknown command \"workspace " + verb + "\"");

  // The command line is checked before the sign-in, so a typo is reported as a typo.
  std::optional<std::string> message;
  std::optional<std::string> repoId;
  bool json = false;
  // A later -m replaces an earlier one, and any other argument, such as a second message word that
  // was not quoted, is refused.
  if (verb == "commit") {
    for (size_t i = 0; i < AArgs.size(); ++i) {
      if ((AArgs[i] == "-m" || AArgs[i] == "--message") && i + 1 < AArgs.size())
        message = AArgs[++i];
      else if (AArgs[i].rfind("--message=", 0) == 0)
        message = AArgs[i].substr(10);
      else
        return Usage("workspace commit takes -m MESSAGE (one argument)");
    }
    if (!message) return Usage("workspace commit takes -m MESSAGE");
  } else if (verb == "list" || verb == "diff") {
    // After the flag is removed, any argument that is left is refused.
    json = HasFlag(AArgs, "--json");
    if (!AArgs.empty()) return Usage("workspace " + verb + " takes only --json");
  } else if (verb == "clone") {
    if (AArgs.size() != 1) return Usage("workspace clone takes one workspace id");
  } else if (verb == "push") {
    // push allows only --repo; its id is checked against the workspace after the sign-in.
    if (!TakeOption(AArgs, "--repo", repoId) || !AArgs.empty())
      return Usage("workspace push takes only --repo REPO");
  } else if (verb != "status" && !AArgs.empty()) {
    // update falls here; status is left alone, since its id and options are checked inside Status.
    return Usage("workspace " + verb + " takes no arguments");
  }

  int exit = kExitOk;
  std::optional<TSignedIn> session = RequireSignIn(exit);
  if (!session) return exit;
  const TPortal& portal = session->Portal;
  if (verb == "list") return List(portal, json, AWorkDir);
  if (verb == "status") return Status(portal, AArgs, AWorkDir);
  if (verb == "clone") return Clone(portal, AArgs[0], AWorkDir);

  // The remaining verbs act on the workspace around the working folder, so it has to be found, and
  // be on the portal, first.
  std::optional<TOpenWorkspace> workspace = WorkspaceHere(portal, AWorkDir, exit);
  if (!workspace) return exit;
  if (verb == "update") return Update(*workspace);
  if (verb == "commit") return Commit(*workspace, session->User, *message);
  if (verb == "diff") return Diff(*workspace, json);
  // Only push is left at this point, and only push is limited by --repo.
  const std::optional<std::vector<const TPortalRepo*>> repos =
      SelectRepos(*workspace->Entry, repoId);
  if (!repos) return kExitFailed;
  return Push(*workspace, *repos);
}

int Portal(const std::vector<std::string>& AArgs) {
  // Exactly three arguments are taken: "init", the folder, and "--demo".
  if (AArgs.size() != 3 || AArgs[0] != "init" || AArgs[2] != "--demo")
    return Usage("portal init DIR --demo");
  std::string error;
  if (!CreateDemoPortal(AArgs[1], error)) {
    Say("Cannot create the portal: " + error + ".");
    return kExitFailed;
  }
  Say("Created a demo portal in " + AbsolutePath(AArgs[1]) + " with 3 workspaces.");
  // The full path lets the printed line be used from any folder.
  Say("Sign in with: TW_PORTAL=" + AbsolutePath(AArgs[1]) + " tw login --token " + kDemoToken);
  return kExitOk;
}

}  // namespace

// With no arguments the usage is printed and the usage code returned; an explicit help request
// gets the same text with kExitOk.
int RunCommand(const std::vector<std::string>& AArgs, const std::string& AWorkDir) {
  if (AArgs.empty()) {
    Print(kUsage);
    return kExitUsage;
  }
  const std::string& command = AArgs[0];
  // The command word is dropped, and each command gets only its own arguments.
  const std::vector<std::string> rest(AArgs.begin() + 1, AArgs.end());
  if (command == "help" || command == "--help" || command == "-h") {
    Print(kUsage);
    return kExitOk;
  }
  if (command == "login") return Login(rest);
  // logout refuses arguments here, before the stored sign-in is touched.
  if (command == "logout") return rest.empty() ? Logout() : Usage("logout takes no arguments");
  if (command == "workspace") return Workspace(rest, AWorkDir);
  if (command == "portal") return Portal(rest);
  return Usage("unknown command \"" + command + "\"");
}

}  // namespace tw
