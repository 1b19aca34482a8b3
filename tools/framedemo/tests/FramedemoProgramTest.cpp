// The framework's demo started as a person starts it: on an X server of the test's own whose
// connection to the program breaks while the program writes to it, the program ends at once
// with the status of a lost display and its line; without a display it ends at once, saying
// why, rather than running where nobody can see it.
#include "platform/win/tests/support/ProgramBehindARelay.h"
#include "platform/win/tests/support/ProgramOnDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LostDisplayFramedemoProgram, AWriteToABrokenConnectionEndsItAsALostDisplay) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TProgramBehindARelay run;
  ASSERT_TRUE(run.Start(FRAMEDEMO_PROGRAM, "", {"--mdi"}, "Vellumor documents"));
  run.CutWritesAndMakeTheProgramWrite();
  run.ExpectEndedAsALostDisplay("framedemo");
}

TEST(NoDisplayFramedemoProgram, EndsAtOnceSayingWhy) {
  ExpectEndsForWantOfADisplay(FRAMEDEMO_PROGRAM, "framedemo", {"--mdi"});
}

} // namespace
