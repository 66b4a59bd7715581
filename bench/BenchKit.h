#pragma once

// What the C++ benchmarks share: the machine's load, medians, a clock, and a producer of output
// that the program under measurement reads through a pipe.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace twdesktop::bench {

// The three load averages as /proc/loadavg has them, for the record beside every figure.
inline std::string LoadAverage() {
  std::ifstream File("/proc/loadavg");
  std::string One, Five, Fifteen;
  File >> One >> Five >> Fifteen;
  return One + " " + Five + " " + Fifteen;
}

inline double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  const size_t N = AValues.size();
  if (N == 0) return 0;
  return N % 2 == 1 ? AValues[N / 2] : (AValues[N / 2 - 1] + AValues[N / 2]) / 2;
}

inline std::string Join(const std::vector<double>& AValues) {
  std::string Text;
  char Piece[32];
  for (const double Value : AValues) {
    (void)std::snprintf(Piece, sizeof Piece, "%s%.3f", Text.empty() ? "" : " ", Value);
    Text += Piece;
  }
  return Text;
}

template <typename TBody>
double SecondsOf(TBody ABody) {
  const auto Start = std::chrono::steady_clock::now();
  ABody();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// This program's own path, so that it can start itself as the producer.
inline std::string SelfPath() {
  std::string Path(4096, '\0');
  const ssize_t N = ::readlink("/proc/self/exe", Path.data(), Path.size());
  Path.resize(N > 0 ? static_cast<size_t>(N) : 0);
  return Path;
}

// Writes ABlock to stdout until ATotal bytes are out, AWrite bytes per write.
inline int Produce(const std::string& ABlock, size_t ATotal, size_t AWrite) {
  std::string Stream;
  while (Stream.size() < AWrite + ABlock.size()) Stream += ABlock;
  size_t Offset = 0;
  for (size_t Done = 0; Done < ATotal;) {
    const size_t N = std::min(AWrite, ATotal - Done);
    const ssize_t W = ::write(1, Stream.data() + Offset, N);
    if (W <= 0) return 1;
    Done += static_cast<size_t>(W);
    Offset = (Offset + static_cast<size_t>(W)) % ABlock.size();
  }
  return 0;
}

// The yardstick: the producer started the same way, its output read in blocks of ABlockSize and
// kept, nothing else. Returns the number of bytes kept.
inline size_t RawCapture(const std::vector<std::string>& AArgs, size_t ABlockSize) {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Ends[1], 1);
  std::vector<char*> Argv;
  for (const std::string& Arg : AArgs) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  const int Spawned = ::posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Ends[1]);
  std::string Kept;
  if (Spawned == 0) {
    std::vector<char> Buffer(ABlockSize);
    for (;;) {
      const ssize_t N = ::read(Ends[0], Buffer.data(), Buffer.size());
      if (N <= 0) break;
      Kept.append(Buffer.data(), static_cast<size_t>(N));
    }
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
  }
  ::close(Ends[0]);
  return Kept.size();
}

}  // namespace twdesktop::bench
