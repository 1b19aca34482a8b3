#include "platform/rtl/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  while (!done() && std::chrono::steady_clock::now() < end) CheckSynchronize(5);
}

}  // namespace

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
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the worker reach it
  int frozen = t.rounds;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(t.rounds, frozen);
  t.Resume();
  PumpUntil([&] { return t.rounds > frozen; });
  EXPECT_GT(t.rounds, frozen);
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
