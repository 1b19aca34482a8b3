// The signals that ask a program to stop: SIGINT (Ctrl+C in its terminal), SIGTERM (a
// request to end, as at shutdown or from kill) and SIGHUP (its terminal or session went
// away). Both importer programs treat each as the user's cancel: a running import stops
// cleanly (its work file removed, an earlier database kept) before the program ends, rather
// than being killed halfway. The handler does nothing but write the signal's number to a
// pipe; a thread of this object reads the pipe and hands each signal to the program, which
// acts on it in its own loop.
#pragma once

#include <functional>
#include <iterator>
#include <thread>

#include <signal.h>

class TStopSignals {
public:
  // Catches the stop signals from now on: OnStop runs with the signal's number for each
  // that arrives, on a thread of this object (never inside the signal handler). It must
  // not raise; a program hands the signal to its own loop there (posts a message, sets a
  // flag). One object at a time.
  explicit TStopSignals(std::function<void(int Signal)> OnStop);
  // The signals get their former handling back; a running OnStop is waited for.
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The signals caught.
  static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

private:
  void Watch();

  std::function<void(int)> FOnStop;
  int FRead = -1;
  int FWrite = -1;
  struct sigaction FFormer[std::size(Signals)]{};
  std::thread FWatcher;
};
