// TThread and the queue of synchronised calls.
#include "platform/rtl/Thread.h"

#include <deque>

namespace {

const std::thread::id gMainThreadId = std::this_thread::get_id();

struct SyncCall {
  const std::function<void()>* method;
  std::exception_ptr error;
  bool done = false;
};

std::mutex gSyncMutex;
std::condition_variable gSyncQueued;  // the user-interface thread waits for calls
std::condition_variable gSyncDone;    // workers wait for their call to finish
std::deque<SyncCall*> gSyncQueue;
std::function<void()> gWakeMainThread;

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThreadId; }

void SetWakeMainThread(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(gSyncMutex);
  gWakeMainThread = std::move(wake);
}

void SynchronizeCall(const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return;
  }
  SyncCall call{&method, nullptr};
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(gSyncMutex);
    gSyncQueue.push_back(&call);
    wake = gWakeMainThread;
  }
  gSyncQueued.notify_all();
  if (wake) wake();
  std::unique_lock<std::mutex> lock(gSyncMutex);
  gSyncDone.wait(lock, [&] { return call.done; });
  if (call.error) std::rethrow_exception(call.error);
}

bool SynchronizePending() {
  std::lock_guard<std::mutex> lock(gSyncMutex);
  return !gSyncQueue.empty();
}

bool CheckSynchronize(int timeoutMs) {
  if (!IsMainThread()) return false;
  std::unique_lock<std::mutex> lock(gSyncMutex);
  if (gSyncQueue.empty() && timeoutMs > 0)
    gSyncQueued.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [] { return !gSyncQueue.empty(); });
  bool ran = false;
  while (!gSyncQueue.empty()) {
    SyncCall* call = gSyncQueue.front();
    gSyncQueue.pop_front();
    lock.unlock();
    try {
      (*call->method)();
    } catch (...) {
      call->error = std::current_exception();
    }
    lock.lock();
    call->done = true;
    ran = true;
    gSyncDone.notify_all();
  }
  return ran;
}

TThread::TThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();  // a thread that frees itself
    } else {
      Terminate();
      Resume();
      // The termination is delivered through a synchronised call: keep running pending
      // calls while waiting, or a destructor on the user-interface thread would deadlock.
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(FMutex);
          if (FFinished) break;
        }
        CheckSynchronize(10);
        if (!IsMainThread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      FThread.join();
    }
  }
}

void TThread::Resume() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FStarted) {
    FStarted = true;
    FThread = std::thread([this] { Run(); });
    return;
  }
  FSuspended = false;
  FCond.notify_all();
}

void TThread::Suspend() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FStarted && !FFinished) FSuspended = true;
}

void TThread::Terminate() {
  std::lock_guard<std::mutex> lock(FMutex);
  FTerminated = true;
  FCond.notify_all();
}

bool TThread::GetSuspended() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return !FStarted || FSuspended;
}

bool TThread::GetFinished() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FFinished;
}

bool TThread::Terminated() {
  std::unique_lock<std::mutex> lock(FMutex);
  // the safe point: a suspended worker waits here until resumed
  FCond.wait(lock, [this] { return !FSuspended; });
  return FTerminated;
}

int TThread::WaitFor() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FFinished || !FStarted) break;
    }
    if (!CheckSynchronize(10) && !IsMainThread())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}

void TThread::Synchronize(const std::function<void()>& method) { SynchronizeCall(method); }

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  if (OnTerminate) {
    try {
      Synchronize([this] { OnTerminate(this); });
    } catch (...) {
      // an exception of the termination handler has nowhere to go
    }
  }
  bool freeSelf = FFreeOnTerminate;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFinished = true;
  }
  if (freeSelf) delete this;
}
