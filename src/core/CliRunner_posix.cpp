#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CliRunner.h"
#include "core/FileDescriptor.h"

extern char** environ;

namespace twdesktop {

namespace {

// How often a run that waits for output looks whether it was stopped.
constexpr int kStopCheckMs = 100;

class TSpawnFileActions {
 public:
  TSpawnFileActions() { FOk = ::posix_spawn_file_actions_init(&FActions) == 0; }
  TSpawnFileActions(const TSpawnFileActions&) = delete;
  TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;
  ~TSpawnFileActions() {
    if (FOk) ::posix_spawn_file_actions_destroy(&FActions);
  }

  bool Ok() const { return FOk; }
  posix_spawn_file_actions_t* Get() { return &FActions; }

 private:
  posix_spawn_file_actions_t FActions;
  bool FOk = false;
};

class TSpawnAttributes {
 public:
  TSpawnAttributes() { FOk = ::posix_spawnattr_init(&FAttr) == 0; }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  ~TSpawnAttributes() {
    if (FOk) ::posix_spawnattr_destroy(&FAttr);
  }

  bool Ok() const { return FOk; }
  posix_spawnattr_t* Get() { return &FAttr; }

 private:
  posix_spawnattr_t FAttr;
  bool FOk = false;
};

// Owns the started child: waits for it on every way out of the call, so that no run leaves a
// zombie behind, also when the progress callback throws. The read end is closed first: a child
// blocked on a full pipe would otherwise never exit. The child leads its own process group, so
// that a stop reaches the CLI and whatever it started (git, ssh) alike.
class TChildProcess {
 public:
  TChildProcess(pid_t APid, TFileDescriptor& AReadEnd, std::shared_ptr<TRunStopper> AStopper)
      : FPid(APid), FReadEnd(AReadEnd), FStopper(std::move(AStopper)) {
    if (FStopper) {
      FStopper->Attach([this] { BeginStop(); });
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess() {
    FReadEnd.Close();
    if (FStopper) {
      FStopper->Detach();
      if (FStopper->StopRequested()) KillGroup();
    }
    Wait();
  }

  // Called under the stopper's lock, from whichever thread stops the run.
  void BeginStop() {
    FStopAt.store(Clock::now().time_since_epoch().count());
    ::kill(-FPid, SIGTERM);
  }

  bool Stopping() const { return FStopAt.load() != 0; }

  // Once the grace period is over, the whole group is killed.
  void KillGroupWhenGraceIsOver() {
    const auto StopAt = Clock::time_point(Clock::duration(FStopAt.load()));
    if (Clock::now() - StopAt >= std::chrono::milliseconds(TCliRunner::kStopGraceMs)) KillGroup();
  }

  void KillGroup() {
    if (FPid > 0) ::kill(-FPid, SIGKILL);
  }

  // Waits for the child; its raw wait status, or -1 when it was waited for already.
  int Wait() {
    if (FPid <= 0) return -1;
    if (FStopper) {
      FStopper->Detach();
      // A stopped child that ignores SIGTERM and closed its output is killed after the grace.
      while (FStopper->StopRequested()) {
        int Status = 0;
        const pid_t Done = ::waitpid(FPid, &Status, WNOHANG);
        if (Done == FPid) return Reaped(Status);
        if (Done < 0 && errno != EINTR) return Reaped(-1);
        KillGroupWhenGraceIsOver();
        ::usleep(20 * 1000);
      }
    }
    int Status = 0;
    while (::waitpid(FPid, &Status, 0) < 0) {
      if (errno != EINTR) return Reaped(-1);
    }
    return Reaped(Status);
  }

 private:
  using Clock = std::chrono::steady_clock;

  int Reaped(int AStatus) {
    FPid = -1;
    return AStatus;
  }

  pid_t FPid;
  TFileDescriptor& FReadEnd;
  std::shared_ptr<TRunStopper> FStopper;
  std::atomic<Clock::rep> FStopAt{0};
};

// The child runs in another folder than ours, and a relative path would be resolved there
// after the change of folder. A caller that names "./bin/tw" means it from our own folder.
std::string ProgramPathFromHere(const std::string& APath) {
  if (APath.find('/') == std::string::npos || APath.front() == '/') return APath;
  std::string here(4096, '\0');
  while (::getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return APath;
    here.resize(here.size() * 2);
  }
  here.resize(std::char_traits<char>::length(here.c_str()));
  return here + "/" + APath;
}

// A bare name is looked up on the PATH, in its absolute folders only. An empty or relative
// entry ("", ".") would find the program in the working folder: a workspace cloned from a
// repository, where anyone could have committed a "tw". Nothing when no folder has it.
std::optional<std::string> ProgramOnPath(const std::string& AName) {
  const char* Path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): read, never set here
  std::string Folders;
  if (Path != nullptr) {
    Folders = Path;
  } else {
    // No PATH at all: the system's own default, as the C library would use.
    Folders.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!Folders.empty()) {
      (void)::confstr(_CS_PATH, Folders.data(), Folders.size());
      Folders.resize(Folders.size() - 1);
    }
  }
  size_t Start = 0;
  while (Start <= Folders.size()) {
    size_t End = Folders.find(':', Start);
    if (End == std::string::npos) End = Folders.size();
    std::string Candidate = Folders.substr(Start, End - Start);
    Start = End + 1;
    if (Candidate.empty() || Candidate.front() != '/') continue;
    if (Candidate.back() != '/') Candidate += '/';
    Candidate += AName;
    struct stat Info {};
    if (::stat(Candidate.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
        ::access(Candidate.c_str(), X_OK) == 0) {
      return Candidate;
    }
  }
  return std::nullopt;
}

bool HasNul(std::string_view AText) {
  return AText.find('\0') != std::string_view::npos;
}

}  // namespace

TCliOutcome TCliRunner::Execute(const TCliRequest& ARequest) {
  TCliOutcome Outcome;
  const std::string& WorkDir = ARequest.WorkDir.empty() ? FWorkDir : ARequest.WorkDir;

  // An argument with a NUL byte cannot be handed over whole; cutting it short would run a
  // different command than the one asked for, so nothing runs.
  if (FExePath.empty() || HasNul(FExePath) || HasNul(WorkDir)) return Outcome;
  for (const auto& Arg : ARequest.Args) {
    if (HasNul(Arg)) return Outcome;
  }
  if (ARequest.Stopper && ARequest.Stopper->StopRequested()) {
    Outcome.End = ECliEnd::Stopped;
    return Outcome;
  }

  const std::optional<std::string> Program = FExePath.find('/') == std::string::npos
                                                 ? ProgramOnPath(FExePath)
                                                 : ProgramPathFromHere(FExePath);
  if (!Program) return Outcome;
  std::vector<char*> Argv;
  Argv.reserve(ARequest.Args.size() + 2);
  Argv.push_back(const_cast<char*>(FExePath.c_str()));
  for (const auto& Arg : ARequest.Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);

  // Close-on-exec from the start: a child that another thread starts while this call is
  // under way must not inherit our write end, or our read loop would wait for that child.
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) return Outcome;
  TFileDescriptor ReadEnd(Ends[0]);
  TFileDescriptor WriteEnd(Ends[1]);

  TSpawnFileActions Actions;
  if (!Actions.Ok()) return Outcome;
  // dup2 onto 1 and 2 clears close-on-exec on those two copies only.
  if (::posix_spawn_file_actions_addopen(Actions.Get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_adddup2(Actions.Get(), WriteEnd.Get(), 1) != 0 ||
      ::posix_spawn_file_actions_adddup2(Actions.Get(), WriteEnd.Get(), 2) != 0) {
    return Outcome;
  }
  // An empty working folder means "stay where we are".
  if (!WorkDir.empty() &&
      ::posix_spawn_file_actions_addchdir_np(Actions.Get(), WorkDir.c_str()) != 0) {
    return Outcome;
  }

  // The child starts with no blocked signals and default handlers, whatever this thread and
  // process have set up (a GUI toolkit may ignore SIGPIPE, which the CLI's own pipes rely on),
  // in a process group of its own, so that a stop can reach everything it starts.
  TSpawnAttributes Attributes;
  if (!Attributes.Ok()) return Outcome;
  sigset_t NoSignals;
  sigset_t AllSignals;
  sigemptyset(&NoSignals);
  sigfillset(&AllSignals);
  if (::posix_spawnattr_setsigmask(Attributes.Get(), &NoSignals) != 0 ||
      ::posix_spawnattr_setsigdefault(Attributes.Get(), &AllSignals) != 0 ||
      ::posix_spawnattr_setpgroup(Attributes.Get(), 0) != 0 ||
      ::posix_spawnattr_setflags(Attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                       POSIX_SPAWN_SETPGROUP) != 0) {
    return Outcome;
  }

  // The result also covers the child's side: a missing working folder or a program that
  // cannot be executed is reported here, not as output.
  pid_t Pid = -1;
  if (::posix_spawn(&Pid, Program->c_str(), Actions.Get(), Attributes.Get(), Argv.data(),
                    environ) != 0) {
    return Outcome;
  }
  TChildProcess Child(Pid, ReadEnd, ARequest.Stopper);

  // From now on the output ends when the child and everything it passed the pipe to have
  // closed it.
  WriteEnd.Close();

  TOutputCollector Collector(ARequest.OnProgress);
  std::vector<char> Buffer(TOutputCollector::kReadBlockSize);
  for (;;) {
    // A stopped child, or a grandchild that keeps the pipe open, must not hold the read
    // forever: the loop wakes up now and then to kill the group once the grace is over. A stop
    // may come at any moment, so the read never blocks without a limit.
    // The grace is checked on every turn, not only when the pipe is quiet: a stopped CLI that
    // ignores SIGTERM and keeps printing would otherwise never be killed.
    if (Child.Stopping()) Child.KillGroupWhenGraceIsOver();
    pollfd Poll{ReadEnd.Get(), POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, kStopCheckMs);
    if (Ready == 0 || (Ready < 0 && errno == EINTR)) continue;
    const ssize_t N = ::read(ReadEnd.Get(), Buffer.data(), Buffer.size());
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Collector.Add(std::string_view(Buffer.data(), static_cast<size_t>(N)));
  }
  Collector.Finish();

  ReadEnd.Close();
  const int Status = Child.Wait();
  Outcome.Output = Collector.TakeText();
  if (ARequest.Stopper && ARequest.Stopper->StopRequested()) {
    Outcome.End = ECliEnd::Stopped;
  } else if (Status != -1 && WIFSIGNALED(Status)) {
    Outcome.End = ECliEnd::Signalled;
    Outcome.Signal = WTERMSIG(Status);
  } else {
    Outcome.End = ECliEnd::Exited;
    Outcome.ExitCode = (Status != -1 && WIFEXITED(Status)) ? WEXITSTATUS(Status) : -1;
  }
  return Outcome;
}

}  // namespace twdesktop
