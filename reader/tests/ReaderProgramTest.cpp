// The reader program started as a user starts it, on an X server of the test's own (Xvfb,
// without and with a window manager), driven with real input through that server: when the
// server goes away, idle or with a modal dialog open, the program ends at once with the
// status of a cancelled program, one line naming the display, and its settings written as
// on a close; so it does when its connection breaks as it writes to the server. Started
// without a display, it ends at once saying why.
#include "platform/win/tests/support/ProgramBehindARelay.h"
#include "platform/win/tests/support/ProgramOnDisplay.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr const char* ProgramTitle = "Vellumor 1.1.0";

// "Options" in the window's client area of width Width: the second button from the right
// of the top panel (after the 25-pixel web button, 2 pixels apart and from the edge).
POINT OptionsButton(int Width) {
  return POINT{Width - 2 - 25 - 2 - 70 / 2, 2 + 25 / 2};
}

// The settings file the tests start the program with.
constexpr const char* ReaderSettings = "[Options]\nSearch=lost display\n";

// Checks that Settings were written anew as on a close (with CR LF): the options and the
// window's placement.
void ExpectSettingsWrittenAsOnAClose(const std::string& Settings) {
  EXPECT_NE(Settings.find("Search=lost display\r\n"), std::string::npos) << Settings;
  EXPECT_NE(Settings.find("PropFontName=Arial\r\n"), std::string::npos) << Settings;
  EXPECT_NE(Settings.find("[frmMain]\r\n"), std::string::npos) << Settings;
  EXPECT_NE(Settings.find("\r\nNormPos="), std::string::npos) << Settings;
}

TEST(LostDisplayReaderProgram, EndsAtOnceKeepingItsSettings) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  for (const bool windowManager : {false, true}) {
    if (windowManager && !TPrivateXServer::Available(true)) continue;
    for (const bool dialogOpen : {false, true}) {
      SCOPED_TRACE(std::string(dialogOpen ? "with the font dialog open" : "idle") +
                   (windowManager ? ", under openbox" : ""));
      TPrivateXServer server(windowManager);
      ASSERT_TRUE(server.IsRunning()) << "the X server did not start";
      // Without a database: the welcome page.
      TProgramCopy program(VELLUMOR_READER_PROGRAM, ReaderSettings, {}, server.Display());
      {
        TXScreen screen(server.Display());
        ASSERT_TRUE(screen.IsOpen());
        RECT window, dialog;
        ASSERT_TRUE(WaitFor([&] { return screen.WindowRect(ProgramTitle, window); }))
            << "the program's window did not show";
        if (dialogOpen) {
          // Options, then "Proportional Font ..." of its menu (the third item; the
          // separators are passed over).
          const POINT options = OptionsButton(window.right - window.left);
          screen.Click(window.left + options.x, window.top + options.y);
          for (int i = 0; i < 3; ++i)
            screen.PressKey(XK_Down);
          screen.PressKey(XK_Return);
          ASSERT_TRUE(WaitFor([&] { return screen.WindowRect("Font", dialog); }))
              << "the font dialog did not show";
          SavePictureToLookAt(std::string("reader-lost-display-font-dialog") +
                                  (windowManager ? "-openbox" : ""),
                              screen);
        }
      }
      server.Kill();
      EXPECT_FALSE(server.LeftFilesBehind()) << "the ended X server's socket is left";
      ExpectEndedAsALostDisplay(program, "Vellumor", server.Display());
      ExpectSettingsWrittenAsOnAClose(program.Settings());
    }
  }
}

// The X server closes the program's connection while the program writes to it (a relay
// between them cuts the program's writes, and uncovering its window makes it paint): the write
// fails, and the program ends as when it reads of the loss, rather than being killed by the write.
TEST(LostDisplayReaderProgram, AWriteToABrokenConnectionEndsItKeepingItsSettings) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TProgramBehindARelay run;
  ASSERT_TRUE(run.Start(VELLUMOR_READER_PROGRAM, ReaderSettings, {}, ProgramTitle));
  run.CutWritesAndMakeTheProgramWrite();
  run.ExpectEndedAsALostDisplay("Vellumor");
  ExpectSettingsWrittenAsOnAClose(run.Program().Settings());
}

TEST(NoDisplayReaderProgram, EndsAtOnceSayingWhy) {
  ExpectEndsForWantOfADisplay(VELLUMOR_READER_PROGRAM, "Vellumor");
}

} // namespace
