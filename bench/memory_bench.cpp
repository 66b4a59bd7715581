// What the host keeps of large documents once they are shown: the frame's actions, the real
// runner and a stand-in CLI (this program, started as "tw"), on a surface that only counts what
// it is handed, with this thread as the main loop. Five diffs of 20 MB each are shown one after
// another; the resident set is printed before the first and after each. With --returning the
// allocator is set up as the application sets it up at start.
//
// With --flood, a clone prints 150,000 progress lines while the main loop is busy (it takes
// nothing from the queue until the clone's worker has ended): printed are the closures queued
// and the peak resident set beside the one before.
//
// With --main-loop, one diff (50 MB by default) is shown several times: printed are the longest
// time any one closure held the main loop while it was read and shown, beside the time that
// building the page's script for such a document takes (the work the completion once did on
// the main loop, now done on the worker).
//
// The frame rather than the application: the web view's own copies live in WebKit's processes,
// not in ours, and a display, a page and a web process would add their noise to a figure that is
// about this process's allocator alone. bench/documents_memory.py runs both settings in turns.
//
//   memory-bench [--returning] [--flood] [--main-loop] [--documents N] [--megabytes M]

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchKit.h"
#include "core/CliRunner.h"
#include "core/TextRules.h"
#include "gtk/AllocatorSettings.h"
#include "view/FrameActions.h"
#include "view/MainThreadQueue.h"
#include "view/PageChannel.h"
#include "view/PageScripts.h"
#include "view/WebSurface.h"

using namespace twdesktop;

namespace {

constexpr int kFloodLines = 150000;

// A field of /proc/self/status in KiB (VmRSS: now, VmHWM: the peak).
long StatusKiB(const std::string& AField) {
  std::ifstream Status("/proc/self/status");
  std::string Key;
  long Value = -1;
  while (Status >> Key) {
    if (Key == AField) {
      Status >> Value;
      break;
    }
    Status.ignore(1 << 20, '\n');
  }
  return Value;
}

double MiB(long AKiB) {
  return static_cast<double>(AKiB) / 1024.0;
}

// The stand-in CLI: a diff document of the size in TWD_BENCH_MEGABYTES, or a clone that
// floods progress, one line per write.
int ActAsCli(const std::string& AVerb) {
  if (AVerb == "clone") {
    for (int I = 1; I <= kFloodLines; ++I) {
      const std::string Line =
          "[" + std::to_string(I) + "/" + std::to_string(kFloodLines) + "] cloning lib\n";
      if (::write(1, Line.data(), Line.size()) < 0) return 1;
    }
    return 0;
  }
  if (AVerb != "diff") return 0;
  const char* Megabytes = std::getenv("TWD_BENCH_MEGABYTES");  // NOLINT(concurrency-mt-unsafe)
  const size_t Total = std::strtoull(Megabytes ? Megabytes : "20", nullptr, 10) * 1000 * 1000;
  std::string Block;
  while (Block.size() < 60000)
    Block += "+    const std::string Text = Read(Path); // a changed line\\n";
  const std::string Head = R"({"diff":")";
  if (::write(1, Head.data(), Head.size()) < 0) return 1;
  if (bench::Produce(Block, Total, 65536) != 0) return 1;
  const std::string Tail = "\"}\n";
  return ::write(1, Tail.data(), Tail.size()) < 0 ? 1 : 0;
}

class TCountingSurface final : public IWebSurface {
 public:
  void StartCreation(const std::string&, IWebSurfaceListener&) override {}
  void NavigateToHtml(const std::string&) override {}
  void ExecuteScript(const std::string& AScript) override { ScriptBytes += AScript.size(); }
  void PostWebMessage(const std::string&) override {}
  void SetStatusText(const std::string&) override {}

  size_t ScriptBytes = 0;
};

class TIgnoringListener final : public IWebSurfaceListener {
  void WebViewCreated(bool) override {}
  void WebMessageReceived(const std::optional<std::string>&) override {}
};

class TLoopQueue final : public IMainThreadQueue {
 public:
  void Post(std::function<void()> AClosure) override {
    {
      std::lock_guard Lock(FMutex);
      FPending.push_back(std::move(AClosure));
      ++Posted;
    }
    FChanged.notify_all();
  }

  // Runs queued closures until AIdle holds with nothing queued.
  void RunUntil(const std::function<bool()>& AIdle) {
    for (;;) {
      std::deque<std::function<void()>> Batch;
      {
        std::unique_lock Lock(FMutex);
        if (FPending.empty()) {
          if (AIdle()) return;
          FChanged.wait_for(Lock, std::chrono::milliseconds(20));
        }
        Batch.swap(FPending);
      }
      for (auto& Closure : Batch) {
        const double Seconds = bench::SecondsOf(Closure);
        if (Seconds > Longest) Longest = Seconds;
      }
    }
  }

  size_t Queued() {
    std::lock_guard Lock(FMutex);
    return FPending.size();
  }

  size_t Posted = 0;
  double Longest = 0;  // the longest one closure ran, in seconds

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FPending;
};

// The real runner, counting the reads that added to an output: each of them once queued an
// update of its own.
class TCountingRunner final : public ICliRunner {
 public:
  TCountingRunner() : FRunner(bench::SelfPath(), "") {}

  TCliOutcome Execute(const TCliRequest& ARequest) override {
    TCliRequest Counted = ARequest;
    if (ARequest.OnProgress) {
      Counted.OnProgress = [this, &ARequest](const std::string& AOutputSoFar) {
        ++Reads;
        ARequest.OnProgress(AOutputSoFar);
      };
    }
    return FRunner.Execute(Counted);
  }

  std::atomic<size_t> Reads{0};

 private:
  TCliRunner FRunner;
};

// Every worker holds the queue until it ends; AOwners is everyone else.
void WaitForWorkers(const std::shared_ptr<TLoopQueue>& AQueue, long AOwners) {
  while (AQueue.use_count() > AOwners) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "workspace") == 0) return ActAsCli(argv[2]);
  bool Returning = false, Flood = false, MainLoop = false;
  int Documents = 5;
  const char* Megabytes = "20";
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--returning") == 0) Returning = true;
    if (std::strcmp(argv[I], "--flood") == 0) Flood = true;
    if (std::strcmp(argv[I], "--main-loop") == 0) MainLoop = true;
    if (std::strcmp(argv[I], "--documents") == 0 && I + 1 < argc) Documents = std::atoi(argv[++I]);
    if (std::strcmp(argv[I], "--megabytes") == 0 && I + 1 < argc) Megabytes = argv[++I];
  }
  if (Returning) ReturnLargeBlocksToTheSystem();
  (void)::setenv("TWD_BENCH_MEGABYTES", Megabytes, 1);  // NOLINT(concurrency-mt-unsafe)

  auto Queue = std::make_shared<TLoopQueue>();
  auto Surface = std::make_unique<TCountingSurface>();
  TCountingSurface& Counted = *Surface;
  TIgnoringListener Listener;
  TPageChannel Page(std::move(Surface));
  Page.StartCreation("", Listener);
  Page.CreationEnded(true);
  TFrameActions Actions(Page, Queue);
  auto Runner = std::make_shared<TCountingRunner>();
  Actions.SetRunner(Runner);
  const long Owners = Queue.use_count();
  const auto Settle = [&] {
    Queue->RunUntil([&] { return Actions.Operations().Empty(); });
    WaitForWorkers(Queue, Owners);
  };

  std::printf("setting: %s\n", Returning ? "large blocks returned" : "allocator's own");
  std::printf("load: %s\n", bench::LoadAverage().c_str());
  if (Flood) {
    const long Before = StatusKiB("VmRSS:");
    Actions.CloneWorkspace("ws");
    WaitForWorkers(Queue, Owners);  // the busy main loop: nothing runs meanwhile
    const size_t Queued = Queue->Queued();
    const long Peak = StatusKiB("VmHWM:");
    Settle();
    std::printf(
        "flood of %d progress lines in %zu reads: %zu closures queued, resident %.1f MiB "
        "before, peak %.1f MiB\n",
        kFloodLines, Runner->Reads.load(), Queued, MiB(Before), MiB(Peak));
    return 0;
  }
  if (MainLoop) {
    std::vector<double> Held, Building;
    for (int Document = 1; Document <= Documents; ++Document) {
      Queue->Longest = 0;
      Actions.ShowDiff();
      Settle();
      Held.push_back(Queue->Longest * 1000);
      // The same document, as the completion once turned it into the page's script.
      const TCliOutcome Outcome =
          TCliRunner(bench::SelfPath(), "").Execute({{"workspace", "diff"}, {}, nullptr, nullptr});
      const std::string Json = ExtractJson(Outcome.Output);
      Building.push_back(bench::SecondsOf([&] { (void)LoadDiffScript(Json); }) * 1000);
    }
    std::printf("main loop held at most, per %s MB diff: median %.1f ms  (%s)\n", Megabytes,
                bench::Median(Held), bench::Join(Held).c_str());
    std::printf("building its script, now on the worker: median %.1f ms  (%s)\n",
                bench::Median(Building), bench::Join(Building).c_str());
    return 0;
  }
  const long Start = StatusKiB("VmRSS:");
  std::printf("resident before the first document: %.1f MiB\n", MiB(Start));
  for (int Document = 1; Document <= Documents; ++Document) {
    Actions.ShowDiff();
    Settle();
    std::printf("after document %d (%s MB): %.1f MiB\n", Document, Megabytes,
                MiB(StatusKiB("VmRSS:")));
  }
  const long End = StatusKiB("VmRSS:");
  std::printf(
      "resident after %d documents: %.1f MiB, %+.1f MiB from the start; peak %.1f MiB; "
      "%zu MB of scripts shown\n",
      Documents, MiB(End), MiB(End - Start), MiB(StatusKiB("VmHWM:")),
      Counted.ScriptBytes / 1000000);
  return 0;
}
