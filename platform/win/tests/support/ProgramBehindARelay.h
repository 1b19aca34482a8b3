// A program started by a test as a person starts it, on an X server of the test's own
// reached through a TXConnectionRelay, so that the test can break the program's connection
// while the program writes to it: the way a connection breaks when the server goes away in
// the middle of a write, which ending the server itself does not bring about at will.
#pragma once

#include "platform/win/tests/support/ProgramOnDisplay.h"
#include "platform/win/tests/support/XConnectionRelay.h"
#include "platform/win/tests/support/XScreen.h"

#include <optional>
#include <string>
#include <vector>

class TProgramBehindARelay {
public:
  // Starts the X server (without a window manager) and the relay to it.
  TProgramBehindARelay();
  TProgramBehindARelay(const TProgramBehindARelay&) = delete;
  TProgramBehindARelay& operator=(const TProgramBehindARelay&) = delete;

  // Starts Program as TProgramCopy does, on the relay's display, and waits for its window
  // titled Title; false (with the test's failure saying what did not come) when the server,
  // the relay or the window did not.
  bool Start(const std::string& Program, const std::string& Settings,
             const std::vector<std::string>& Arguments, const std::string& Title);
  // Cuts the program's writes, then covers its window with another program's window and
  // takes that away: the server asks the program to paint what was uncovered, so that it
  // writes to its server without any input that would make it do something else, and that
  // write fails. Repeated a few times while the program runs on.
  void CutWritesAndMakeTheProgramWrite();
  // Checks that the program ended by itself within LostDisplayLimit as one that lost its
  // display: exit status 1, no signal, and its one line, which begins with ProgramName and
  // names the relay's display.
  void ExpectEndedAsALostDisplay(const std::string& ProgramName);

  TProgramCopy& Program() { return *FProgram; }
  // The test's own connection to the server, and the program's window on its screen.
  TXScreen& Screen() { return *FScreen; }
  const RECT& Window() const { return FWindow; }

private:
  TPrivateXServer FServer;
  TXConnectionRelay FRelay;
  std::optional<TProgramCopy> FProgram;
  std::optional<TXScreen> FScreen;
  RECT FWindow{};
};
