// The framework's demo started as a person starts it: on an X server of the test's own whose
// connection to the program breaks while the program writes to it, the program ends at once
// with the status of a lost display and its line; without a display it ends at once, saying
// why, rather than running where nobody can see it.
#include "platform/win/tests/support/ProgramOnDisplay.h"
#include "platform/win/tests/support/WriteCut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LostDisplayFramedemoProgram, AWriteToABrokenConnectionEndsItAsALostDisplay) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TPrivateXServer server(false);
  ASSERT_TRUE(server.IsRunning()) << "the X server did not start";
  TXConnectionRelay relay(server.Display());
  ASSERT_TRUE(relay.IsRunning()) << "the relay did not start";
  TProgramCopy program(FRAMEDEMO_PROGRAM, "", {"--mdi"}, relay.Display());
  TXScreen screen(server.Display());
  ASSERT_TRUE(screen.IsOpen());
  RECT window;
  ASSERT_TRUE(WaitFor([&] { return screen.WindowRect("Vellumor documents", window); }))
      << "the program's window did not show";
  CutWritesAndMakeTheProgramWrite(relay, screen, window);
  EXPECT_EQ(program.WaitForEnd(LostDisplayLimit), 1);
  EXPECT_FALSE(program.EndedBySignal());
  EXPECT_EQ(program.ErrorOutput(),
            "framedemo: lost the connection to the X display " + relay.Display() + "\n");
}

TEST(NoDisplayFramedemoProgram, EndsAtOnceSayingWhy) {
  ExpectEndsForWantOfADisplay(FRAMEDEMO_PROGRAM, "framedemo", {"--mdi"});
}

} // namespace
