#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CliRunner.h"
#include "core/WindowsCommandLine.h"

namespace twdesktop {

namespace {

// Closes its handle on every way out.
class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE AHandle) : FHandle(AHandle == INVALID_HANDLE_VALUE ? nullptr : AHandle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }

  HANDLE Get() const { return FHandle; }
  HANDLE* Out() {
    Close();
    return &FHandle;
  }
  explicit operator bool() const { return FHandle != nullptr; }
  void Close() {
    if (FHandle != nullptr) ::CloseHandle(FHandle);
    FHandle = nullptr;
  }

 private:
  HANDLE FHandle = nullptr;
};

// The attribute list that limits what the child inherits to exactly the handles named here.
// Without it every inheritable handle of this process goes along, among them the pipe of a run
// that another thread is starting at the same moment: that run's output would then only end
// when our child ends.
class THandleList {
 public:
  explicit THandleList(std::vector<HANDLE> AHandles) : FHandles(std::move(AHandles)) {
    SIZE_T Size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &Size);
    FStorage.resize(Size);
    auto* List = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data());
    if (Size == 0 || !::InitializeProcThreadAttributeList(List, 1, 0, &Size)) return;
    FInitialised = true;
    FOk = ::UpdateProcThreadAttribute(List, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, FHandles.data(),
                                      FHandles.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  THandleList(const THandleList&) = delete;
  THandleList& operator=(const THandleList&) = delete;
  ~THandleList() {
    if (FInitialised) ::DeleteProcThreadAttributeList(Get());
  }

  bool Ok() const { return FOk; }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data());
  }

 private:
  std::vector<HANDLE> FHandles;
  std::vector<unsigned char> FStorage;
  bool FInitialised = false;
  bool FOk = false;
};

// Owns the started child and the job that holds it and everything it starts. On every way out
// of the call the read end is closed first (a child blocked on a full pipe then fails its
// write instead of waiting for good) and the child is waited for.
//
// The job kills its processes when its last handle closes, so a host that dies in the middle of
// a run takes the CLI along. A run that ended by itself lifts that first: whatever the CLI left
// running on purpose lives on, as it does on POSIX.
class TChildProcess {
 public:
  TChildProcess(HANDLE AProcess, HANDLE AJob, THandle& AReadEnd,
                std::shared_ptr<TRunStopper> AStopper)
      : FProcess(AProcess), FJob(AJob), FReadEnd(AReadEnd), FStopper(std::move(AStopper)) {
    if (FStopper) {
      FStopper->Attach([this] { End(); });
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess() {
    FReadEnd.Close();
    Wait();
    if (FJob && !(FStopper && FStopper->StopRequested())) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
      ::SetInformationJobObject(FJob.Get(), JobObjectExtendedLimitInformation, &Limits,
                                sizeof Limits);
    }
  }

  // Called under the stopper's lock, from whichever thread stops the run. Windows has no
  // request to end that a console program without a console window would hear, so a stop ends
  // the whole tree at once; the pipe closes with it and the read loop ends.
  void End() {
    if (FJob) {
      ::TerminateJobObject(FJob.Get(), kStoppedExitCode);
    } else {
      ::TerminateProcess(FProcess.Get(), kStoppedExitCode);
    }
  }

  // Waits for the child; its exit code, or nullopt when it cannot be read.
  std::optional<DWORD> Wait() {
    if (!FWaited) {
      if (FStopper) FStopper->Detach();
      // A stop asked for between the last read and the detach must still end the tree.
      if (FStopper && FStopper->StopRequested()) End();
      ::WaitForSingleObject(FProcess.Get(), INFINITE);
      FWaited = true;
    }
    DWORD Code = 0;
    if (!::GetExitCodeProcess(FProcess.Get(), &Code)) return std::nullopt;
    return Code;
  }

 private:
  static constexpr UINT kStoppedExitCode = 1;

  THandle FProcess;
  THandle FJob;
  THandle& FReadEnd;
  std::shared_ptr<TRunStopper> FStopper;
  bool FWaited = false;
};

bool IsFile(const std::wstring& APath) {
  const DWORD Attributes = ::GetFileAttributesW(APath.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program a bare name stands for: the first file the PATH's folders hold under that name,
// read at each run. Never the current folder (the workspace), never the folder of this program:
// CreateProcessW would look in both before the PATH if it were left to search.
std::optional<std::wstring> FindOnPath(const std::wstring& AName) {
  std::wstring PathVariable(1024, L'\0');
  for (;;) {
    const DWORD Needed = ::GetEnvironmentVariableW(L"PATH", PathVariable.data(),
                                                   static_cast<DWORD>(PathVariable.size()));
    if (Needed == 0) return std::nullopt;
    if (Needed < PathVariable.size()) {
      PathVariable.resize(Needed);
      break;
    }
    PathVariable.resize(Needed);
  }
  for (const std::wstring& Candidate : wincmd::ProgramCandidates(AName, PathVariable)) {
    if (IsFile(Candidate)) return Candidate;
  }
  return std::nullopt;
}

// A job that kills its processes when its last handle closes; null when the system offers none
// (the run then goes ahead, and a stop reaches the CLI alone).
HANDLE NewKillOnCloseJob() {
  HANDLE Job = ::CreateJobObjectW(nullptr, nullptr);
  if (Job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
  Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limits, sizeof Limits)) {
    ::CloseHandle(Job);
    return nullptr;
  }
  return Job;
}

}  // namespace

TCliOutcome TCliRunner::Execute(const TCliRequest& ARequest) {
  TCliOutcome Outcome;
  const std::string& WorkDir = ARequest.WorkDir.empty() ? FWorkDir : ARequest.WorkDir;

  // Everything is converted before anything starts: a path or an argument that is not UTF-8, or
  // that holds a NUL, cannot be handed over as it is, and a changed one would run another
  // command than the one asked for.
  std::optional<std::wstring> CommandLine = wincmd::CommandLine(FExePath, ARequest.Args);
  if (!CommandLine) return Outcome;
  std::optional<std::wstring> Folder;
  if (!WorkDir.empty()) {
    Folder = wincmd::Wide(WorkDir);
    if (!Folder) return Outcome;
  }
  if (ARequest.Stopper && ARequest.Stopper->StopRequested()) {
    Outcome.End = ECliEnd::Stopped;
    return Outcome;
  }
  // A bare name is taken from the PATH and handed over as the program to start, so that the
  // system does not search for it; the command line still names it as given. Not found on the
  // PATH: nothing starts.
  std::optional<std::wstring> Program;
  if (const std::optional<std::wstring> WideExePath = wincmd::Wide(FExePath);
      WideExePath && wincmd::IsBareProgramName(*WideExePath)) {
    Program = FindOnPath(*WideExePath);
    if (!Program) return Outcome;
  }

  // Neither end is inheritable at first; only the write end is made so, and only the child is
  // handed it (THandleList).
  THandle ReadEnd;
  THandle WriteEnd;
  if (!::CreatePipe(ReadEnd.Out(), WriteEnd.Out(), nullptr, 0)) return Outcome;
  if (!::SetHandleInformation(WriteEnd.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return Outcome;
  }
  // The child reads end-of-file at once rather than waiting on a standard input nobody feeds.
  SECURITY_ATTRIBUTES Inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  THandle NoInput(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &Inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!NoInput) return Outcome;

  THandleList Inherited({WriteEnd.Get(), NoInput.Get()});
  if (!Inherited.Ok()) return Outcome;

  STARTUPINFOEXW Startup{};
  Startup.StartupInfo.cb = sizeof Startup;
  Startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  Startup.StartupInfo.wShowWindow = SW_HIDE;
  Startup.StartupInfo.hStdInput = NoInput.Get();
  Startup.StartupInfo.hStdOutput = WriteEnd.Get();
  Startup.StartupInfo.hStdError = WriteEnd.Get();
  Startup.lpAttributeList = Inherited.Get();

  // Started suspended, so that it is in the job before it can start anything of its own. A path
  // goes as the command line's first word alone (the system takes it as it is); a bare name
  // goes as the program found above.
  PROCESS_INFORMATION Info{};
  if (!::CreateProcessW(Program ? Program->c_str() : nullptr, CommandLine->data(), nullptr, nullptr,
                        TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, Folder ? Folder->c_str() : nullptr, &Startup.StartupInfo, &Info)) {
    return Outcome;
  }
  THandle Thread(Info.hThread);
  HANDLE Job = NewKillOnCloseJob();
  if (Job != nullptr && !::AssignProcessToJobObject(Job, Info.hProcess)) {
    ::CloseHandle(Job);
    Job = nullptr;
  }
  TChildProcess Child(Info.hProcess, Job, ReadEnd, ARequest.Stopper);
  ::ResumeThread(Thread.Get());
  Thread.Close();

  // From now on the output ends when the child and everything it passed the pipe to have
  // closed it.
  WriteEnd.Close();
  NoInput.Close();

  TOutputCollector Collector(ARequest.OnProgress);
  std::vector<char> Buffer(TOutputCollector::kReadBlockSize);
  for (;;) {
    // The read fails once every holder of the write end has closed it. A read of 0 bytes that
    // succeeds is a child's empty write, not the end.
    DWORD N = 0;
    if (!::ReadFile(ReadEnd.Get(), Buffer.data(), static_cast<DWORD>(Buffer.size()), &N, nullptr)) {
      break;
    }
    if (N > 0) Collector.Add(std::string_view(Buffer.data(), N));
  }
  Collector.Finish();

  ReadEnd.Close();
  const std::optional<DWORD> Code = Child.Wait();
  Outcome.Output = Collector.TakeText();
  if (ARequest.Stopper && ARequest.Stopper->StopRequested()) {
    Outcome.End = ECliEnd::Stopped;
  } else {
    Outcome.End = ECliEnd::Exited;
    Outcome.ExitCode = Code ? static_cast<int>(*Code) : -1;
  }
  return Outcome;
}

}  // namespace twdesktop
