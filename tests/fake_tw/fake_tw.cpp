// fake-tw: a scripted stand-in for the companion CLI. It answers each command line from a JSON
// scenario and logs every command line it receives; README.md beside this file has the formats.
//
// Everything is written with write(2) (WriteFile on Windows) and nothing is buffered, so each
// piece reaches the reader the moment the scenario says, and stdout and stderr keep their
// relative order in a shared pipe.
//
// On Windows it takes its arguments as UTF-8 from the system's own split of the command line.
// What has no Windows counterpart is left out there: signals, and the reports on standard input
// and on signal masks.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#ifdef _WIN32
#include <windows.h>
// The argument splitter needs the types of windows.h.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

#ifdef _WIN32
std::string Utf8(std::wstring_view AText) {
  if (AText.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring Wide(std::string_view AText) {
  if (AText.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), out.data(), n);
  return out;
}

void WriteAll(int AFd, std::string_view AText) {
  const HANDLE out = ::GetStdHandle(AFd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (!AText.empty()) {
    DWORD n = 0;
    if (!::WriteFile(out, AText.data(), static_cast<DWORD>(AText.size()), &n, nullptr)) return;
    AText.remove_prefix(n);
  }
}

void SleepMs(int64_t AMs) {
  if (AMs > 0) ::Sleep(static_cast<DWORD>(AMs));
}

std::string CurrentFolder() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return {};
    if (n < buf.size()) return Utf8(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
}

std::optional<std::string> Environment(const char* AName) {
  const std::wstring name = Wide(AName);
  const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name.c_str(), value.data(), n);
  value.resize(got);
  return Utf8(value);
}

int64_t ProcessId() {
  return ::GetCurrentProcessId();
}

// Opening for append is not one step everywhere (wine seeks to the end, then writes), so runs
// side by side could write over each other's lines: the seek and the write happen under a lock
// of the whole file.
void AppendLine(const std::string& APath, const std::string& ALine) {
  const HANDLE file =
      ::CreateFileW(Wide(APath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  const bool locked =
      ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != FALSE;
  LARGE_INTEGER none{};
  DWORD n = 0;
  if (::SetFilePointerEx(file, none, nullptr, FILE_END)) {
    (void)::WriteFile(file, ALine.data(), static_cast<DWORD>(ALine.size()), &n, nullptr);
  }
  if (locked) (void)::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(file);
}
#else
// Writes all of AText, riding out partial writes and signals. A reader that has gone away
// ends the run through SIGPIPE, which is what a real CLI would see too.
void WriteAll(int AFd, std::string_view AText) {
  while (!AText.empty()) {
    const ssize_t n = ::write(AFd, AText.data(), AText.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    AText.remove_prefix(static_cast<size_t>(n));
  }
}

void SleepMs(int64_t AMs) {
  if (AMs <= 0) return;
  timespec left{static_cast<time_t>(AMs / 1000), static_cast<long>((AMs % 1000) * 1000000)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::optional<std::string> Environment(const char* AName) {
  const char* value = std::getenv(AName);  // NOLINT(concurrency-mt-unsafe): one thread
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int64_t ProcessId() {
  return ::getpid();
}

void AppendLine(const std::string& APath, const std::string& ALine) {
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n;
  do {
    n = ::write(fd, ALine.data(), ALine.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
}
#endif

// One JSON line per run, appended in a single write so that runs started side by side never
// interleave inside a line.
void AppendLog(const std::string& APath, const std::vector<std::string>& AArgs) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("args");
  w.StartArray();
  for (const auto& a : AArgs) w.String(a.data(), static_cast<rapidjson::SizeType>(a.size()));
  w.EndArray();
  const std::string cwd = CurrentFolder();
  w.Key("cwd");
  w.String(cwd.data(), static_cast<rapidjson::SizeType>(cwd.size()));
  w.Key("pid");
  w.Int64(ProcessId());
  w.EndObject();
  std::string line(out.GetString(), out.GetSize());
  line += '\n';
  AppendLine(APath, line);
}

std::optional<std::string> ReadWholeFile(const std::string& APath) {
#ifdef _WIN32
  std::ifstream in(std::filesystem::path(Wide(APath)), std::ios::binary);
#else
  std::ifstream in(APath, std::ios::binary);
#endif
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string Member(const rapidjson::Value& AObj, const char* AName) {
  const auto it = AObj.FindMember(AName);
  if (it == AObj.MemberEnd() || !it->value.IsString()) return {};
  return {it->value.GetString(), it->value.GetStringLength()};
}

bool HasString(const rapidjson::Value& AObj, const char* AName) {
  const auto it = AObj.FindMember(AName);
  return it != AObj.MemberEnd() && it->value.IsString();
}

int64_t IntMember(const rapidjson::Value& AObj, const char* AName, int64_t ADefault) {
  const auto it = AObj.FindMember(AName);
  if (it == AObj.MemberEnd() || !it->value.IsNumber()) return ADefault;
  return it->value.IsInt64() ? it->value.GetInt64() : static_cast<int64_t>(it->value.GetDouble());
}

bool BoolMember(const rapidjson::Value& AObj, const char* AName) {
  const auto it = AObj.FindMember(AName);
  return it != AObj.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "e282ac" -> the three raw bytes; blanks between byte pairs are allowed for readability.
std::string FromHex(std::string_view AHex) {
  std::string bytes;
  int high = -1;
  for (char c : AHex) {
    const int d = HexDigit(c);
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      bytes += static_cast<char>(high * 16 + d);
      high = -1;
    }
  }
  return bytes;
}

bool Matches(const rapidjson::Value& ARule, const std::string& ALine) {
  if (!ARule.IsObject()) return false;
  const bool hasArgs = HasString(ARule, "args");
  const bool hasPrefix = HasString(ARule, "prefix");
  if (hasArgs && Member(ARule, "args") == ALine) return true;
  if (hasPrefix && ALine.starts_with(Member(ARule, "prefix"))) return true;
  return !hasArgs && !hasPrefix;
}

#ifdef _WIN32
// The stand-in started again with only a sleep to do, as a child that outlives this run.
// Attached, it inherits stdout and stderr (the pipe), as git under a real CLI does; detached,
// it inherits nothing. Its standard handles are named either way: left unnamed, wine hands a
// child its parent's (the pipe) even without inheritance, and the run would last as long.
void StartSleeper(int64_t AMs, bool AAttached) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return;
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  std::wstring line = L"\"" + self + L"\" --fake-tw-sleep " + std::to_wstring(AMs);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  if (AAttached) {
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, AAttached ? TRUE : FALSE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
}

void StartDetachedSleeper(int64_t AMs) {
  StartSleeper(AMs, false);
}

void StartAttachedSleeper(int64_t AMs) {
  StartSleeper(AMs, true);
}

// What the child got as its standard input, read without ever waiting on it.
void ReportStdin() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string state;
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    state = "closed";
  } else if (::GetFileType(in) != FILE_TYPE_CHAR && ::GetFileType(in) != FILE_TYPE_DISK) {
    state = "waiting";  // a pipe or a console could block
  } else {
    char c;
    DWORD n = 0;
    state = !::ReadFile(in, &c, 1, &n, nullptr) ? "error" : n == 0 ? "eof" : "data";
  }
  WriteAll(1, "stdin: " + state + "\n");
}
#else
// Lets a test see what the child got as its standard input without ever blocking on it:
// the state (eof, data, waiting, closed) and what fd 0 refers to.
void ReportStdin() {
  std::string state;
  pollfd p{0, POLLIN, 0};
  if (::fcntl(0, F_GETFD) < 0) {
    state = "closed";
  } else if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) {
    state = "waiting";
  } else {
    char c;
    ssize_t n;
    do {
      n = ::read(0, &c, 1);
    } while (n < 0 && errno == EINTR);
    state = n == 0 ? "eof" : n > 0 ? "data" : "error";
  }
  char target[4096];
  const ssize_t len = ::readlink("/proc/self/fd/0", target, sizeof target - 1);
  const std::string path = len > 0 ? std::string(target, static_cast<size_t>(len)) : "?";
  WriteAll(1, "stdin: " + state + " " + path + "\n");
}

// The child's blocked and ignored signal sets, as the kernel reports them.
void ReportSignals() {
  const auto status = ReadWholeFile("/proc/self/status");
  if (!status) return;
  std::istringstream lines(*status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) WriteAll(1, line + "\n");
  }
}

// A grandchild that outlives this run and keeps every descriptor it inherited (apart from
// stdout and stderr), the way a background helper of a real CLI might.
void StartDetachedSleeper(int64_t AMs) {
  const pid_t pid = ::fork();
  if (pid != 0) return;
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) {
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    if (devNull > 2) ::close(devNull);
  }
  SleepMs(AMs);
  ::_exit(0);
}

// A child that keeps stdout and stderr, the way git does under a real CLI: the output stays
// open until it ends.
void StartAttachedSleeper(int64_t AMs) {
  const pid_t pid = ::fork();
  if (pid != 0) return;
  SleepMs(AMs);
  ::_exit(0);
}

#endif

int Answer(const rapidjson::Value& ARule, const std::vector<std::string>& AArgs) {
#ifndef _WIN32
  // Inherited by the children below, so that only a kill ends any of them.
  if (BoolMember(ARule, "ignore_term")) (void)::signal(SIGTERM, SIG_IGN);
#endif
  const int64_t detachMs = IntMember(ARule, "detach_sleep_ms", 0);
  if (detachMs > 0) StartDetachedSleeper(detachMs);
  const int64_t childMs = IntMember(ARule, "child_sleep_ms", 0);
  if (childMs > 0) StartAttachedSleeper(childMs);

  SleepMs(IntMember(ARule, "delay_ms", 0));
  if (HasString(ARule, "output")) WriteAll(1, Member(ARule, "output"));

  const auto chunks = ARule.FindMember("chunks");
  if (chunks != ARule.MemberEnd() && chunks->value.IsArray()) {
    for (const auto& chunk : chunks->value.GetArray()) {
      if (!chunk.IsObject()) continue;
      SleepMs(IntMember(chunk, "delay_ms", 0));
      const std::string piece =
          HasString(chunk, "hex") ? FromHex(Member(chunk, "hex")) : Member(chunk, "text");
      const int64_t repeat = IntMember(chunk, "repeat", 1);
      std::string text;
      if (repeat > 0) text.reserve(piece.size() * static_cast<size_t>(repeat));
      for (int64_t i = 0; i < repeat; ++i) text += piece;
      WriteAll(Member(chunk, "stream") == "stderr" ? 2 : 1, text);
    }
  }

  if (BoolMember(ARule, "stdin_report")) ReportStdin();
#ifndef _WIN32
  if (BoolMember(ARule, "signal_report")) ReportSignals();
#endif

  if (BoolMember(ARule, "echo_args")) {
    for (const auto& a : AArgs) WriteAll(1, "<" + a + ">\n");
  }
#ifndef _WIN32
  const int64_t raised = IntMember(ARule, "raise_signal", 0);
  if (raised > 0) {
    (void)::signal(static_cast<int>(raised), SIG_DFL);
    (void)::raise(static_cast<int>(raised));
  }
#endif
  return static_cast<int>(IntMember(ARule, "exit", 0));
}

#ifdef _WIN32
std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(Utf8(argv[i]));
  if (argv != nullptr) ::LocalFree(static_cast<HLOCAL>(argv));
  return args;
}
#else
std::vector<std::string> Arguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = Arguments(argc, argv);
#ifdef _WIN32
  // The sleeping child of StartSleeper.
  if (args.size() == 2 && args[0] == "--fake-tw-sleep") {
    SleepMs(std::stoll(args[1]));
    return 0;
  }
#endif

  if (const auto log = Environment("FAKE_TW_LOG"); log && !log->empty()) AppendLog(*log, args);

  const auto scenarioPath = Environment("FAKE_TW_SCENARIO");
  const auto scenarioText = scenarioPath ? ReadWholeFile(*scenarioPath) : std::nullopt;
  rapidjson::Document scenario;
  if (!scenarioText || scenario.Parse(scenarioText->data(), scenarioText->size()).HasParseError() ||
      !scenario.IsObject()) {
    WriteAll(1, "fake-tw: no scenario\n");
    return 3;
  }

  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i];
  }

  const auto rules = scenario.FindMember("rules");
  if (rules != scenario.MemberEnd() && rules->value.IsArray()) {
    for (const auto& rule : rules->value.GetArray()) {
      if (Matches(rule, line)) return Answer(rule, args);
    }
  }
  const auto fallback = scenario.FindMember("default");
  if (fallback != scenario.MemberEnd() && fallback->value.IsObject()) {
    return Answer(fallback->value, args);
  }
  WriteAll(1, "fake-tw: no rule for: " + line + "\n");
  return 2;
}
