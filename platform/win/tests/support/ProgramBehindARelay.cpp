// A program on an X server reached through a relay (see ProgramBehindARelay.h).
#include "platform/win/tests/support/ProgramBehindARelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// How often the program's window is uncovered at most, and how long the program is given
// to end after each time.
constexpr int UncoverRounds = 10;
constexpr auto UncoverWait = std::chrono::seconds(2);

} // namespace

TProgramBehindARelay::TProgramBehindARelay() : FServer(false), FRelay(FServer.Display()) {}

bool TProgramBehindARelay::Start(const std::string& Program, const std::string& Settings,
                                 const std::vector<std::string>& Arguments,
                                 const std::string& Title) {
  if (!FServer.IsRunning()) {
    ADD_FAILURE() << "the X server did not start";
    return false;
  }
  if (!FRelay.IsRunning()) {
    ADD_FAILURE() << "the relay did not start";
    return false;
  }
  FProgram.emplace(Program, Settings, Arguments, FRelay.Display());
  FScreen.emplace(FServer.Display());
  if (!FScreen->IsOpen()) {
    ADD_FAILURE() << "the X server cannot be reached";
    return false;
  }
  if (!WaitFor([&] { return FScreen->WindowRect(Title, FWindow); })) {
    ADD_FAILURE() << "the program's window did not show";
    return false;
  }
  return true;
}

void TProgramBehindARelay::CutWritesAndMakeTheProgramWrite() {
  FRelay.CutProgramWrites();
  // Again while the program runs on, a few times at most: on a busy machine an uncovering
  // may pass before the program handles it, with nothing to paint.
  for (int round = 0; round < UncoverRounds && FProgram->Running(); ++round) {
    const uintptr_t other = FScreen->OpenOtherProgram("A window over the program's", FWindow);
    FScreen->CloseOtherProgram(other);
    const auto end = std::chrono::steady_clock::now() + UncoverWait;
    while (FProgram->Running() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void TProgramBehindARelay::ExpectEndedAsALostDisplay(const std::string& ProgramName) {
  ::ExpectEndedAsALostDisplay(*FProgram, ProgramName, FRelay.Display());
}
