// The run-time's thread class with a synchronised call into the user-interface thread.
//
// A TThread runs its Execute on a thread of its own. Synchronize hands a call to the
// user-interface thread (the thread that started the program) and waits until that thread
// has run it: the user-interface thread runs pending calls whenever it calls
// CheckSynchronize, which the window system's message loop does and which a window-less
// program calls in a loop of its own. Suspend and Resume pause the worker at its own safe
// points: every read of Terminated() is one, so a loop that polls the terminate flag
// pauses there while the thread is suspended; helper threads that work for a TThread pause
// with it at the safe points they mark with SafePoint.
//
// The program's end: a program never leaves main while one of its threads can still run.
// EndThreads, which runs when the program exits (and which the window system and the
// libraries' clean-up call before they tear themselves down), stops delivering synchronised
// calls, asks every running thread to terminate and waits until each has ended; a thread
// whose call can no longer be delivered gets EThread from Synchronize, and its termination
// event is dropped, so it ends without touching the window system. A program that exits
// from any other thread than the user-interface thread ends at once: its threads are told
// to end, but nothing waits for them, since they may wait for what the exiting thread
// holds.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinTypes.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Raised by Synchronize once the user-interface thread runs no more synchronised calls.
VELLUMOR_DECLARE_EXCEPTION(EThread, Exception);
inline constexpr const char* SThreadCallAfterEnd =
    "The program is ending: the thread's call to the user-interface thread was not run";

class TThread {
public:
  // CreateSuspended: the thread does not run until Resume (or Start) is called.
  explicit TThread(bool createSuspended);
  // Sets the terminate flag, resumes a suspended thread and waits for it to end. A
  // thread that frees itself on terminate must not be deleted by anyone else.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Resume(); // starts a thread created suspended, or continues a suspended one
  void Start() { Resume(); }
  void Suspend();   // the worker stops at its next safe point until Resume
  void Terminate(); // sets the terminate flag; the worker decides when to stop
  // Waits for Execute to return and the termination to be delivered; returns ReturnValue.
  // Must not be called on a thread that frees itself.
  int WaitFor();

  // A safe point of a helper thread working for this one: while this thread is suspended,
  // the caller waits here until it is resumed. Callable from any thread.
  void SafePoint();

  bool GetSuspended() const;
  bool GetFinished() const;
  bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
  int GetReturnValue() const { return FReturnValue; }
  // The exception that ended Execute, if any (rethrow with std::rethrow_exception).
  std::exception_ptr GetFatalException() const { return FFatalException; }

  // Runs after Execute through Synchronize, on the user-interface thread.
  std::function<void(TThread* sender)> OnTerminate;

protected:
  virtual void Execute() = 0;
  // The terminate flag; also the worker's safe point for Suspend.
  bool Terminated();
  void SetReturnValue(int value) { FReturnValue = value; }
  // Runs method on the user-interface thread and waits for it; an exception it raises
  // is raised again here, on the calling thread. Called on the user-interface thread
  // itself, it runs the method directly.
  void Synchronize(const std::function<void()>& method);

private:
  void Run();

  mutable std::mutex FMutex;
  std::condition_variable FCond;
  std::thread FThread;
  bool FStarted = false;
  bool FSuspended = false;
  bool FTerminated = false;
  bool FFinished = false;
  bool FFreeOnTerminate = false;
  int FReturnValue = 0;
  std::exception_ptr FFatalException;
};

// Queues method for the user-interface thread and waits for it to run there; exceptions
// come back to the caller. Used by TThread::Synchronize, callable from any thread.
void SynchronizeCall(const std::function<void()>& method);

// Runs every call queued by SynchronizeCall; on the user-interface thread only. When none
// is pending, waits up to timeoutMs milliseconds for one to arrive. Returns whether any
// call ran.
bool CheckSynchronize(int timeoutMs = 0);

// Whether a synchronised call is queued and not yet run. A message loop about to block
// checks it under its own lock, so that a call queued just before the wait is not missed.
bool SynchronizePending();

// Called (from the queuing thread) whenever a synchronised call is queued, so that a
// message loop blocked in its own wait can wake up and call CheckSynchronize. The window
// system installs one; window-less programs rely on CheckSynchronize's own wait. Replacing
// or removing it waits until every call of the former function has returned, so that the
// window system can remove it before it tears down what the function reaches.
void SetWakeMainThread(std::function<void()> wake);

// The user-interface thread: the thread that initialised the run-time.
bool IsMainThread();

// Ends the program's threads before the program ends: from now on synchronised calls are
// refused (calls already queued and not yet run fail with EThread, later ones too), every
// running TThread is asked to terminate and resumed when suspended, and the caller, when
// it is the user-interface thread, waits until every one has ended and its system thread is
// gone (any other caller waits for nothing). Runs by itself when the program exits on the
// user-interface thread once a thread has been started; calling it again does nothing more.
void EndThreads();
// The same for a program that must end at once, whatever its threads do (its display has
// gone): the wait is bounded by LimitMs milliseconds and happens on any calling thread, so
// that a thread that cannot end (one stuck in a library that met the same failure) never
// keeps the program from ending. Whether every thread ended in time.
bool EndThreads(int LimitMs);
