#include "platform/rtl/Thread.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

// Counts loop rounds at its safe point and reports through Synchronize.
class CountingThread : public TThread {
public:
  CountingThread() : TThread(true) {}
  ~CountingThread() override {
    Terminate();
    Resume();
    WaitFor();
  }
  std::atomic<int> rounds{0};
  std::thread::id syncThread;
  bool failInSync = false;
  std::string caught;

protected:
  void Execute() override {
    try {
      Synchronize([this] {
        syncThread = std::this_thread::get_id();
        if (failInSync) throw EAbort("stop here");
      });
    } catch (const Exception& e) {
      caught = e.GetMessage();
    }
    while (!Terminated()) {
      ++rounds;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SetReturnValue(7);
  }
};

void PumpUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end)
    CheckSynchronize(5);
}

} // namespace

TEST(Thread, SynchronizeRunsOnTheMainThreadAndRethrows) {
  CountingThread t;
  t.failInSync = true;
  EXPECT_TRUE(t.GetSuspended());
  t.Resume();
  PumpUntil([&] { return t.rounds > 0; });
  EXPECT_EQ(t.syncThread, std::this_thread::get_id());
  EXPECT_EQ(t.caught, "stop here");
  t.Terminate();
  EXPECT_EQ(t.WaitFor(), 7);
}

TEST(Thread, SuspendPausesAtTheSafePoint) {
  CountingThread t;
  t.Resume();
  PumpUntil([&] { return t.rounds > 0; });
  t.Suspend();
  // The worker may finish the round it is in, then waits at its safe point: however long
  // it is watched (and however busy the machine), it counts at most one more round.
  const int atSuspend = t.rounds;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int frozen = t.rounds;
  EXPECT_LE(frozen, atSuspend + 1);
  t.Resume();
  PumpUntil([&] { return t.rounds > frozen + 1; });
  EXPECT_GT(t.rounds, frozen + 1);
}

TEST(Thread, FreeOnTerminateDeliversTerminationOnTheMainThread) {
  struct Quick : TThread {
    Quick() : TThread(true) {}
    void Execute() override { SetReturnValue(3); }
  };
  auto* t = new Quick;
  t->SetFreeOnTerminate(true);
  std::thread::id where;
  int result = -1;
  bool done = false;
  t->OnTerminate = [&](TThread* sender) {
    where = std::this_thread::get_id();
    result = sender->GetReturnValue();
    done = true;
  };
  t->Resume();
  PumpUntil([&] { return done; });
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_EQ(result, 3);
}

namespace {

// A file of the test program's own temporary folder, removed before and after. The child
// process of a death test finds the parent's name in the environment.
struct MarkerFile {
  std::string path;
  explicit MarkerFile(const char* name) {
    const std::string variable = std::string("VELLUMOR_MARKER_") + name;
    if (!std::getenv(variable.c_str())) {
      static const TempFolder folder;
      setenv(variable.c_str(), (folder.Path() / name).string().c_str(), 1);
    }
    path = std::getenv(variable.c_str());
    std::remove(path.c_str());
  }
  ~MarkerFile() { std::remove(path.c_str()); }
  std::string Read() const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

void Append(const std::string& path, const char* text) {
  std::ofstream(path, std::ios::app) << text;
}

// Runs until told to terminate, then notes its end; its termination event and its
// destruction note themselves too.
class EndingThread : public TThread {
public:
  EndingThread(std::string path, bool loop) : TThread(true), FPath(std::move(path)), FLoop(loop) {
    SetFreeOnTerminate(true);
    OnTerminate = [this](TThread*) { Append(FPath, "delivered;"); };
  }
  ~EndingThread() override { Append(FPath, "freed;"); }

protected:
  void Execute() override {
    while (FLoop && !Terminated())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Append(FPath, "ended;");
  }

private:
  std::string FPath;
  bool FLoop;
};

} // namespace

TEST(ThreadDeathTest, TheProgramEndsOnlyAfterItsThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool loop;       // the thread runs until it is told to terminate
    bool waitQueued; // the program ends while the thread's termination waits to be run
  } cases[] = {{"running", true, false}, {"termination queued", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerFile marker("thread_end");
    EXPECT_EXIT(
        {
          auto* thread = new EndingThread(marker.path, c.loop);
          thread->Resume();
          if (c.waitQueued)
            while (!SynchronizePending())
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The thread was told to end and ended before the program did; its termination event,
    // which nobody could run any more, was dropped, and it freed itself.
    EXPECT_EQ(marker.Read(), "ended;freed;");
  }
}

namespace {

// Runs its work and ends, whatever the terminate flag says.
class WorkThread : public TThread {
public:
  explicit WorkThread(std::function<void()> work) : TThread(true), FWork(std::move(work)) {}

protected:
  void Execute() override { FWork(); }

private:
  std::function<void()> FWork;
};

} // namespace

TEST(ThreadDeathTest, AProgramThatExitsOnAnotherThreadEndsThoughItsThreadsCannot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MarkerFile marker("exit_elsewhere");
  EXPECT_EXIT(
      {
        // A hang is a death by this signal, not a test that never ends.
        alarm(60);
        // The exiting thread holds what the user-interface thread and another thread
        // wait for: neither can ever finish.
        std::mutex held;
        std::atomic<bool> holding{false};
        WorkThread waiting([&] { std::lock_guard<std::mutex> lock(held); });
        WorkThread exiting([&] {
          held.lock();
          holding = true;
          waiting.Resume();
          // Output still in its buffer at the exit is written all the same.
          std::fputs("written", std::fopen(marker.path.c_str(), "w"));
          std::exit(3);
        });
        exiting.Resume();
        while (!holding)
          std::this_thread::yield();
        std::lock_guard<std::mutex> lock(held);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(marker.Read(), "written");
}

namespace {

// Runs until it is told to terminate, then tells that it has ended.
class PollingThread : public TThread {
public:
  explicit PollingThread(std::atomic<bool>& Ended) : TThread(true), FEnded(Ended) {}

protected:
  void Execute() override {
    while (!Terminated())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FEnded = true;
  }

private:
  std::atomic<bool>& FEnded;
};

} // namespace

TEST(ThreadDeathTest, EndingThreadsWithinALimitGivesUpOnAThreadThatCannotEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit status tells whether every thread ended in time (1) and whether the thread
  // that polls its terminate flag ended (2).
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "one thread cannot end" : "every thread can end");
    EXPECT_EXIT(
        {
          alarm(60);
          std::mutex held;
          std::atomic<bool> pollerEnded{false};
          auto* poller = new PollingThread(pollerEnded);
          poller->SetFreeOnTerminate(true);
          // Waits for the lock the user-interface thread holds (in the stuck case, for
          // ever), as a thread stuck in a library may.
          std::unique_lock<std::mutex> lock(held);
          auto* waiting = new WorkThread([&] { std::lock_guard<std::mutex> wait(held); });
          waiting->SetFreeOnTerminate(true);
          poller->Resume();
          waiting->Resume();
          if (!stuck) lock.unlock();
          const bool ended = EndThreads(stuck ? 500 : 30000);
          // Not exit: its own end of the threads would wait for ever for the stuck one.
          _exit((ended ? 1 : 0) + (pollerEnded ? 2 : 0));
        },
        ::testing::ExitedWithCode(stuck ? 2 : 3), "");
  }
}

TEST(Thread, RemovingTheWakeUpWaitsForOneInProgress) {
  std::atomic<bool> inWake{false}, release{false}, removed{false};
  SetWakeMainThread([&] {
    inWake = true;
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::thread worker([] { SynchronizeCall([] {}); });
  while (!inWake)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread remover([&] {
    SetWakeMainThread({});
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The window system tearing itself down must not go on while its wake-up still runs.
  EXPECT_FALSE(removed);
  release = true;
  remover.join();
  EXPECT_TRUE(removed);
  while (!CheckSynchronize(10)) {
  }
  worker.join();
}

// Threads that free themselves and have nothing to do end while the thread that started
// them may still be inside Resume: each must have its system thread handed over before it
// moves it away and frees itself. Run under the sanitizers, which see a handle written
// into a freed object.
TEST(Thread, SelfFreeingThreadsThatEndAtOnceAreStartedSafely) {
  static std::atomic<int> freed{0};
  struct Instant : TThread {
    Instant() : TThread(true) { SetFreeOnTerminate(true); }
    ~Instant() override { ++freed; }
    void Execute() override {}
  };
  freed = 0;
  constexpr int Count = 500;
  for (int i = 0; i < Count; ++i)
    (new Instant)->Resume();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (freed < Count && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(freed, Count);
}
