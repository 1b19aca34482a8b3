// A program of the system started by a test as a user starts it, on an X server of the
// test's own that the test can end (as a desktop session ends, a remote display drops or
// the server crashes: the program's connection breaks). TPrivateXServer is the X server
// (Xvfb, 1280x1024, 24 bits), on a display number it picks itself, optionally with a window
// manager (openbox), and it leaves nothing behind in the X socket folder once ended;
// TProgramCopy is the program, copied into a folder of its own where its settings file
// (its name with ".ini") is the test's, with its standard error kept.
#pragma once

#include "platform/rtl/tests/TempFolder.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// The longest any step of a started program (a window showing, a file appearing) may take
// on a busy machine.
constexpr auto ProgramStepLimit = std::chrono::seconds(90);
// How long a program may take to end after its display went away, on a busy machine.
constexpr auto LostDisplayLimit = std::chrono::seconds(30);

// How long a program may take to end when it finds no display, on a busy machine (it should
// take a moment: this only ends one that hangs).
constexpr auto NoDisplayLimit = std::chrono::seconds(30);

// A display name ":N" on which no X server answers (no socket of that number).
std::string UnansweredDisplay();

// A way in which a program a person starts finds no display (see TProgramCopy's
// Environment), and the line it then writes on standard error: whole, or up to the reason
// the system gives.
struct TMissingDisplay {
  std::string Name;
  std::vector<std::string> Environment;
  std::string Line;
};
// Without DISPLAY and WAYLAND_DISPLAY, and with a DISPLAY where no server answers; in both
// no backend is asked for (VELLUMOR_BACKEND and SDL_VIDEODRIVER unset). ProgramName begins
// the program's line.
std::vector<TMissingDisplay> MissingDisplays(const std::string& ProgramName);

// Starts Program (whose name on standard error is ProgramName) with Arguments, as a person
// starts it, in each way of MissingDisplays, and checks that it ends at once with exit status
// 1, its one line naming the display and the reason, and its settings file untouched.
void ExpectEndsForWantOfADisplay(const std::string& Program, const std::string& ProgramName,
                                 const std::vector<std::string>& Arguments = {});

// Waits until Done holds, at most ProgramStepLimit; whether it does.
bool WaitFor(const std::function<bool()>& Done);

class TPrivateXServer {
public:
  // Whether the X server (and, with WindowManager, openbox) is installed.
  static bool Available(bool WindowManager);
  // Starts the X server and, with WindowManager, openbox on it, waiting until it manages
  // the screen; see IsRunning.
  explicit TPrivateXServer(bool WindowManager);
  // Ends whatever still runs.
  ~TPrivateXServer();
  TPrivateXServer(const TPrivateXServer&) = delete;
  TPrivateXServer& operator=(const TPrivateXServer&) = delete;

  // The server started (and the window manager with it).
  bool IsRunning() const { return !FDisplay.empty(); }
  // Its display name, ":N".
  const std::string& Display() const { return FDisplay; }
  // Ends the server at once and waits until it is gone: every client's connection breaks
  // as when it crashes, and the server removes its socket (/tmp/.X11-unix/XN) itself. One
  // that does not end so in time is killed, and the socket it leaves is removed.
  void Kill();
  // Whether the ended server left its socket or a lock file (/tmp/.XN-lock) behind; those
  // of another server that took its display number since do not count.
  bool LeftFilesBehind() const;

private:
  pid_t FServer = -1;
  pid_t FWindowManager = -1;
  std::string FDisplay;
  // The server's socket, and what tells it from a socket another server makes there later.
  std::string FSocket;
  struct stat FSocketStat {};
  // The server's lock file (Xvfb makes none for a display it picks), which names its
  // process.
  std::string FLockFile;
  pid_t FServerId = -1;
  TempFolder FFolder;
};

class TProgramCopy {
public:
  // Copies Program into a fresh folder, writes Settings as its settings file and starts it
  // with Arguments on Display (empty: the test's own DISPLAY), with the entries of
  // Environment ("NAME=value") put in its environment in place of any of that name; an
  // entry "NAME" removes that variable.
  TProgramCopy(const std::string& Program, const std::string& Settings,
               const std::vector<std::string>& Arguments = {}, const std::string& Display = "",
               const std::vector<std::string>& Environment = {});
  // Kills the program when it still runs.
  ~TProgramCopy();
  TProgramCopy(const TProgramCopy&) = delete;
  TProgramCopy& operator=(const TProgramCopy&) = delete;

  std::string SettingsPath() const;
  std::string Settings() const;
  // What the program wrote on its standard error so far.
  std::string ErrorOutput() const;
  // Whether the program still runs.
  bool Running();
  void Signal(int Number) const;
  // Waits for the program's end, at most Limit; its exit status, 128 + the signal that
  // ended it, or -1 when it did not end.
  int WaitForEnd(std::chrono::seconds Limit);
  // Whether it ended by a signal and whether that wrote a core file (as an abort does
  // where core files are on).
  bool EndedBySignal() const { return FSignalled; }
  bool DumpedCore() const { return FCore; }

private:
  TempFolder FFolder;
  std::string FName;
  pid_t FPid = -1;
  int FStatus = 0;
  bool FSignalled = false;
  bool FCore = false;
};

// Checks that Program ended by itself within LostDisplayLimit as one that lost its display:
// exit status 1, no signal and no core, and its one line on standard error, which begins
// with ProgramName and names Display.
void ExpectEndedAsALostDisplay(TProgramCopy& Program, const std::string& ProgramName,
                               const std::string& Display);
