// TThread, the queue of synchronised calls and the end of the program's threads.
#include "platform/rtl/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

const std::thread::id gMainThreadId = std::this_thread::get_id();

struct SyncCall {
  const std::function<void()>* method;
  std::exception_ptr error;
  bool done = false;
};

// What the program's threads share. Made once and never destroyed: a thread that is still
// ending while the program's static objects are destroyed finds it intact.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable queued; // the user-interface thread waits for calls
  std::condition_variable done;   // workers wait for their call to finish
  std::condition_variable ended;  // EndThreads waits for the threads to end
  std::condition_variable woken;  // SetWakeMainThread waits for wake calls to return
  std::deque<SyncCall*> queue;
  std::function<void()> wake;
  int waking = 0;                 // calls of wake in progress
  bool closed = false;            // no more synchronised calls: the program is ending
  bool atExit = false;            // EndThreadsAtExit is registered to run at exit
  std::vector<TThread*> running;  // started threads whose Run has not ended
  size_t live = 0;                // threads whose Run has not returned
  std::vector<std::thread> freed; // system threads of objects that freed themselves
};

ThreadState& State() {
  static ThreadState* state = new ThreadState;
  return *state;
}

// Joins the system threads of objects that freed themselves (taking them from the list
// under the lock, which their last step still needs); the calling thread's own is kept.
void JoinFreed(std::unique_lock<std::mutex>& lock) {
  ThreadState& s = State();
  std::vector<std::thread> freed;
  for (std::thread& thread : s.freed)
    if (thread.get_id() != std::this_thread::get_id()) freed.push_back(std::move(thread));
  std::erase_if(s.freed, [](const std::thread& thread) { return !thread.joinable(); });
  lock.unlock();
  for (std::thread& thread : freed)
    thread.join();
  lock.lock();
}

// Stops delivering synchronised calls (those queued fail) and asks every running thread
// to terminate, resuming suspended ones; called with the state's lock held.
void CloseThreads(ThreadState& s) {
  s.closed = true;
  for (SyncCall* call : s.queue) {
    call->error = std::make_exception_ptr(EThread(SThreadCallAfterEnd));
    call->done = true;
  }
  s.queue.clear();
  s.done.notify_all();
  for (TThread* thread : s.running) {
    thread->Terminate();
    thread->Resume(); // a suspended thread goes on to its end
  }
}

// The program exits with status. On the user-interface thread it ends its threads first.
// Anywhere else the exit is a thread's own (a library's fatal error handler calls exit on
// whichever thread met the error): the user-interface thread and the other threads go on
// running meanwhile and may wait for locks that the exiting thread holds, so nothing
// waits for them, and nothing the program's static objects own is torn down under them:
// the threads are told to end, buffered output is written and the process ends at once.
void EndThreadsAtExit(int status, void*) {
  if (IsMainThread()) {
    EndThreads();
    return;
  }
  ThreadState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    CloseThreads(s);
  }
  std::fflush(nullptr);
  std::_Exit(status);
}

} // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == gMainThreadId;
}

void SetWakeMainThread(std::function<void()> wake) {
  ThreadState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.woken.wait(lock, [&] { return s.waking == 0; });
  s.wake = std::move(wake);
}

void SynchronizeCall(const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return;
  }
  ThreadState& s = State();
  SyncCall call{&method, nullptr};
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.closed) throw EThread(SThreadCallAfterEnd);
  s.queue.push_back(&call);
  s.queued.notify_all();
  // The wake function is called outside the lock (it takes the window system's locks, which
  // are held while the queue is checked), counted so that it cannot be removed meanwhile.
  if (s.wake) {
    const std::function<void()> wake = s.wake;
    ++s.waking;
    lock.unlock();
    wake();
    lock.lock();
    if (--s.waking == 0) s.woken.notify_all();
  }
  s.done.wait(lock, [&] { return call.done; });
  if (call.error) std::rethrow_exception(call.error);
}

bool SynchronizePending() {
  ThreadState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return !s.queue.empty();
}

bool CheckSynchronize(int timeoutMs) {
  if (!IsMainThread()) return false;
  ThreadState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.queue.empty() && timeoutMs > 0)
    s.queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !s.queue.empty(); });
  bool ran = false;
  while (!s.queue.empty()) {
    SyncCall* call = s.queue.front();
    s.queue.pop_front();
    lock.unlock();
    try {
      (*call->method)();
    } catch (...) {
      call->error = std::current_exception();
    }
    lock.lock();
    call->done = true;
    ran = true;
    s.done.notify_all();
  }
  return ran;
}

void EndThreads() {
  ThreadState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  CloseThreads(s);
  // Only the user-interface thread waits: another thread that ends the program may hold
  // what the others need to finish (see EndThreadsAtExit).
  if (!IsMainThread()) return;
  s.ended.wait(lock, [&] { return s.live == 0; });
  JoinFreed(lock);
}

bool EndThreads(int LimitMs) {
  ThreadState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  CloseThreads(s);
  return s.ended.wait_for(lock, std::chrono::milliseconds(LimitMs), [&] { return s.live == 0; });
}

TThread::TThread(bool createSuspended) {
  if (!createSuspended) Resume();
}

TThread::~TThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();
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
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted) {
      FSuspended = false;
      FCond.notify_all();
      return;
    }
    FStarted = true;
  }
  ThreadState& s = State();
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // The system threads of objects that freed themselves are gone or about to be.
    JoinFreed(lock);
    s.running.push_back(this);
    ++s.live;
    if (!s.atExit) s.atExit = on_exit(EndThreadsAtExit, nullptr) == 0;
  }
  try {
    // The new thread waits for FMutex before it runs, so FThread is set before Run can
    // reach its end: a thread that frees itself moves FThread away and deletes this object
    // there, even when Execute has nothing to do.
    std::lock_guard<std::mutex> lock(FMutex);
    FThread = std::thread([this] {
      { std::lock_guard<std::mutex> started(FMutex); }
      Run();
    });
  } catch (...) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running.erase(std::find(s.running.begin(), s.running.end(), this));
    --s.live;
    s.ended.notify_all();
    throw;
  }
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

void TThread::SafePoint() {
  std::unique_lock<std::mutex> lock(FMutex);
  FCond.wait(lock, [this] { return !FSuspended; });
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

void TThread::Synchronize(const std::function<void()>& method) {
  SynchronizeCall(method);
}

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
      // an exception of the termination handler has nowhere to go, and a termination that
      // can no longer be delivered (the program is ending) is dropped
    }
  }
  ThreadState& s = State();
  const bool freeSelf = FFreeOnTerminate;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running.erase(std::find(s.running.begin(), s.running.end(), this));
    // A thread that frees itself leaves its system thread to be joined by whoever starts
    // the next thread or ends the program.
    if (freeSelf) s.freed.push_back(std::move(FThread));
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFinished = true;
  }
  if (freeSelf) delete this;
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.live;
  s.ended.notify_all();
}
