// A relay between a program and an X server, on a display of its own: each connection a
// program makes to the relay's display is passed on to the server's, both ways, by a thread
// of the relay. A test points the program's DISPLAY at it to break the connection in a way
// the server itself cannot: CutProgramWrites makes the program's next write to the server
// fail (EPIPE) while its reads still wait, as when the server goes away while the program
// writes to it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TXConnectionRelay {
public:
  // Listens on a free display ":N" (the abstract socket "@/tmp/.X11-unix/XN", where no
  // server's socket file lies either) and relays to the server on ServerDisplay (":M", its
  // socket file); see IsRunning.
  explicit TXConnectionRelay(const std::string& ServerDisplay);
  // Ends the relay thread and closes every connection.
  ~TXConnectionRelay();
  TXConnectionRelay(const TXConnectionRelay&) = delete;
  TXConnectionRelay& operator=(const TXConnectionRelay&) = delete;

  bool IsRunning() const { return !FDisplay.empty(); }
  // The relay's display name, ":N".
  const std::string& Display() const { return FDisplay; }
  // How many connections programs have made to the relay so far.
  int Connections() const { return FConnections.load(); }
  // Shuts down the reading side of the relay's end of every program connection open now
  // (shutdown with SHUT_RD): the program's writes fail from now on, a write it is in the
  // middle of included, while what it sent before and what the server sends still pass.
  // Later connections are relayed as before.
  void CutProgramWrites();

private:
  // A connection: both sides are non-blocking, and what one side sent waits here until the
  // other takes it, so that the relay reads from both at all times, as a server does (a
  // relay that waited for one side to read could keep a program that writes a large request
  // from ever reading its events, and so both for good).
  struct TPair {
    int Program = -1;
    int Server = -1;
    bool ProgramWritesCut = false;
    std::string ToServer;
    std::string ToProgram;
  };
  void Relay();
  // One pass over the connections after a poll whose results for them begin at Polled.
  void Pass(const struct pollfd* Polled);
  void Accept();
  void Wake();

  std::string FDisplay;
  std::string FServerSocket;
  int FListener = -1;
  int FWake[2] = {-1, -1};
  std::atomic<bool> FEnding{false};
  std::atomic<int> FConnections{0};
  // The connections; used by the relay thread and by CutProgramWrites under the lock, which
  // neither holds while it waits.
  std::mutex FMutex;
  std::vector<TPair> FPairs;
  std::thread FThread;
};
