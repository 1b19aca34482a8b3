// The importer program started as a user starts it, on the SDL2 backend in a real X server
// (CTest runs these under Xvfb, without and with a window manager), driven with real input
// through the X server: asked to stop by a signal during an import, it cancels the import
// cleanly (no work file left, the earlier database as it was) and ends; asked while idle
// or while its overwrite question is open, it closes as on a close request. When its X server
// goes away (the tests start one of their own for it and end it), or its connection breaks
// as it writes to the server, it ends at once, as cancelled by a signal, and keeps its
// settings. Started without a display, it ends at once saying why.
#include "importer/Vellumor_Importer_Main.h"

#include "importer/tests/support/ImportTestSupport.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/support/ProgramBehindARelay.h"
#include "platform/win/tests/support/ProgramOnDisplay.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr const char* ProgramTitle = "Vellumor Importer 1.1.0";
// "Import Now!" in the window's client area (its place in the form file).
constexpr POINT ImportButton{409 + 75 / 2, 158 + 25 / 2};
// "Browse..." of the dump file.
constexpr POINT BrowseDumpButton{408 + 76 / 2, 23 + 25 / 2};
// "Pause" beside it.
constexpr POINT PauseButton{328 + 75 / 2, 158 + 25 / 2};

// The program copied into a folder of its own with its settings file beside it, started
// (on the test's display, or on the one given), and ended by the test.
class TImporterProgram : public TProgramCopy {
public:
  explicit TImporterProgram(const std::string& Settings, const std::string& Display = "",
                            const std::vector<std::string>& Environment = {})
      : TProgramCopy(VELLUMOR_IMPORTER_PROGRAM, Settings, {}, Display, Environment) {}
  using TProgramCopy::WaitForEnd;
  // Waits for the program's end (at most ProgramStepLimit).
  int WaitForEnd() { return WaitForEnd(ProgramStepLimit); }
};

// The settings file naming the dump and the database.
std::string SettingsOf(const std::string& Dump, const std::string& Database) {
  return "[Options]\r\nXmlFile=" + Dump + "\r\nDataBaseFile=" + Database + "\r\n";
}

class SdlX11ImporterProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
  }
  // The shown window titled Title, waited for as long as a busy machine may need.
  bool ShownRect(const std::string& Title, RECT& r) {
    return WaitFor([&] { return FScreen.WindowRect(Title, r); });
  }
  // Clicks "Import Now!" of the program's window and confirms the overwrite question.
  void StartTheImport() {
    ClickImport();
    RECT question;
    ASSERT_TRUE(ShownRect("Confirm", question)) << "no overwrite question";
    // Cancel has the focus; the key to the left moves it to OK, which Enter clicks.
    FScreen.PressKey(XK_Left);
    FScreen.PressKey(XK_Return);
  }
  void ClickImport() {
    RECT window;
    ASSERT_TRUE(ShownRect(ProgramTitle, window)) << "the program's window did not show";
    FScreen.Click(window.left + ImportButton.x, window.top + ImportButton.y);
  }

  TXScreen FScreen;
};

TEST_F(SdlX11ImporterProgram, AStopSignalDuringAnImportCancelsItAndEndsTheProgram) {
  // Running or paused: the import is cancelled and the program ends with a non-zero
  // status, so that whoever stopped it can tell that the import did not finish.
  TTempFile dump(".xml.bz2");
  // Large enough that no import can end between the moment its work file shows and the stop
  // (with 40,000 pages one sometimes did, on an idle machine).
  dump.Write(Bzip2(RandomTextDumpXml(200000)));
  for (const bool paused : {false, true})
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (paused ? ", paused" : ""));
      TTempFile database(".dorv");
      database.Write("an earlier database");
      TImporterProgram program(SettingsOf(dump.Path(), database.Path()));
      StartTheImport();
      // The import runs once its work file lies beside the database.
      ASSERT_TRUE(WaitFor([&] { return FilesBeside(database.Path()).size() == 2; }))
          << "the import did not start";
      if (paused) {
        RECT window;
        ASSERT_TRUE(ShownRect(ProgramTitle, window));
        FScreen.Click(window.left + PauseButton.x, window.top + PauseButton.y);
      }
      program.Signal(signal);
      EXPECT_EQ(program.WaitForEnd(), 1);
      EXPECT_EQ(database.Read(), "an earlier database");
      EXPECT_EQ(FilesBeside(database.Path()),
                std::vector<std::string>{std::filesystem::path(database.Path()).filename()});
      // The window wrote its settings as it closed.
      EXPECT_EQ(program.Settings(), SettingsOf(dump.Path(), database.Path()));
    }
}

TEST_F(SdlX11ImporterProgram, AStopSignalWhileIdleClosesTheProgramAsAClose) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  // Only the dump named: the window writes both names as it closes.
  TImporterProgram program("[Options]\r\nXmlFile=" + dump.Path() + "\r\n");
  RECT window;
  ASSERT_TRUE(ShownRect(ProgramTitle, window));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForEnd(), 0);
  EXPECT_EQ(program.Settings(), SettingsOf(dump.Path(), ""));
}

TEST_F(SdlX11ImporterProgram, AStopSignalWhileTheOverwriteQuestionIsOpenClosesWithoutImporting) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(20)));
  database.Write("an earlier database");
  TImporterProgram program(SettingsOf(dump.Path(), database.Path()));
  ClickImport();
  RECT question;
  ASSERT_TRUE(ShownRect("Confirm", question)) << "no overwrite question";
  program.Signal(SIGHUP);
  EXPECT_EQ(program.WaitForEnd(), 0);
  EXPECT_EQ(database.Read(), "an earlier database");
  EXPECT_EQ(FilesBeside(database.Path()),
            std::vector<std::string>{std::filesystem::path(database.Path()).filename()});
}

// What the program is doing when its display goes away.
enum class TLostMoment { Idle, BrowseDialog, Import, PausedImport };

const char* NameOf(TLostMoment Moment) {
  switch (Moment) {
  case TLostMoment::Idle:
    return "idle";
  case TLostMoment::BrowseDialog:
    return "with the Browse dialog open";
  case TLostMoment::Import:
    return "during an import";
  case TLostMoment::PausedImport:
    return "during a paused import";
  }
  return "";
}

// Starts an import in the program's window on the screen as a person does: Import Now!,
// then Yes to the question whether to replace the earlier database; returns once the
// import's work file lies beside it.
void StartImportByTheButton(TXScreen& screen, const RECT& window, const std::string& database) {
  RECT dialog;
  screen.Click(window.left + ImportButton.x, window.top + ImportButton.y);
  ASSERT_TRUE(WaitFor([&] { return screen.WindowRect("Confirm", dialog); }))
      << "no overwrite question";
  screen.PressKey(XK_Left);
  screen.PressKey(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return FilesBeside(database).size() == 2; }))
      << "the import did not start";
}

// Checks that an import under way was cancelled (the earlier database as it was, no work
// file beside it) and the program's settings written.
void ExpectImportCancelledAndSettingsWritten(const TProgramCopy& Program, const TTempFile& Dump,
                                             const TTempFile& Database) {
  EXPECT_EQ(Database.Read(), "an earlier database");
  EXPECT_EQ(FilesBeside(Database.Path()),
            std::vector<std::string>{std::filesystem::path(Database.Path()).filename()});
  EXPECT_EQ(Program.Settings(), SettingsOf(Dump.Path(), Database.Path()));
}

TEST(LostDisplayImporterProgram, EndsAtOnceCancellingAnImportAndKeepingItsSettings) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TTempFile dump(".xml.bz2");
  // Large enough that the import still runs when its display goes (see the stop signal's
  // test above).
  dump.Write(Bzip2(RandomTextDumpXml(200000)));
  for (const bool windowManager : {false, true}) {
    if (windowManager && !TPrivateXServer::Available(true)) continue;
    for (const TLostMoment moment : {TLostMoment::Idle, TLostMoment::BrowseDialog,
                                     TLostMoment::Import, TLostMoment::PausedImport}) {
      SCOPED_TRACE(std::string(NameOf(moment)) + (windowManager ? ", under openbox" : ""));
      TTempFile database(".dorv");
      database.Write("an earlier database");
      TPrivateXServer server(windowManager);
      ASSERT_TRUE(server.IsRunning()) << "the X server did not start";
      // Written by the test with bare line feeds: the window writes it anew with CR LF.
      TImporterProgram program("[Options]\nXmlFile=" + dump.Path() +
                                   "\nDataBaseFile=" + database.Path() + "\n",
                               server.Display());
      {
        TXScreen screen(server.Display());
        ASSERT_TRUE(screen.IsOpen());
        RECT window, dialog;
        ASSERT_TRUE(WaitFor([&] { return screen.WindowRect(ProgramTitle, window); }))
            << "the program's window did not show";
        if (moment == TLostMoment::BrowseDialog) {
          screen.Click(window.left + BrowseDumpButton.x, window.top + BrowseDumpButton.y);
          ASSERT_TRUE(WaitFor([&] {
            return screen.WindowRect("Open XML dump file to import", dialog);
          })) << "the Browse dialog did not show";
          SavePictureToLookAt(std::string("importer-lost-display-browse") +
                                  (windowManager ? "-openbox" : ""),
                              screen);
        }
        if (moment == TLostMoment::Import || moment == TLostMoment::PausedImport) {
          ASSERT_NO_FATAL_FAILURE(StartImportByTheButton(screen, window, database.Path()));
          if (moment == TLostMoment::PausedImport)
            screen.Click(window.left + PauseButton.x, window.top + PauseButton.y);
        }
      }
      server.Kill();
      EXPECT_FALSE(server.LeftFilesBehind()) << "the ended X server's socket is left";
      ExpectEndedAsALostDisplay(program, "Vellumor_Importer", server.Display());
      ExpectImportCancelledAndSettingsWritten(program, dump, database);
    }
  }
}

// The X server closes the program's connection while the program writes to it (a relay
// between them cuts the program's writes, and uncovering its window makes it paint), idle and
// during an import over an earlier database: the write fails, and the program ends as when it reads
// of the loss, rather than being killed by the write with its work file left.
TEST(LostDisplayImporterProgram, AWriteToABrokenConnectionEndsItCancellingAnImport) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(200000)));
  for (const TLostMoment moment : {TLostMoment::Idle, TLostMoment::Import}) {
    SCOPED_TRACE(NameOf(moment));
    TTempFile database(".dorv");
    database.Write("an earlier database");
    TProgramBehindARelay run;
    ASSERT_TRUE(
        run.Start(VELLUMOR_IMPORTER_PROGRAM,
                  "[Options]\nXmlFile=" + dump.Path() + "\nDataBaseFile=" + database.Path() + "\n",
                  {}, ProgramTitle));
    if (moment == TLostMoment::Import) {
      ASSERT_NO_FATAL_FAILURE(StartImportByTheButton(run.Screen(), run.Window(), database.Path()));
    }
    run.CutWritesAndMakeTheProgramWrite();
    run.ExpectEndedAsALostDisplay("Vellumor_Importer");
    ExpectImportCancelledAndSettingsWritten(run.Program(), dump, database);
  }
}

TEST(NoDisplayImporterProgram, EndsAtOnceSayingWhy) {
  ExpectEndsForWantOfADisplay(VELLUMOR_IMPORTER_PROGRAM, "Vellumor_Importer");
}

// The import's own thread meets the loss (when it next reports its progress) while the
// user-interface thread cannot take the end over, as when that thread waits for a lock the
// import's thread holds: here it is held back for good after meeting the loss. The import's
// thread then ends the program itself after its wait for that thread, and still leaves no
// work file, the earlier database as it was, and the settings written.
TEST(LostDisplayImporterProgram, EndedByTheImportThreadLeavesNoWorkFileAndKeepsItsSettings) {
  if (!TPrivateXServer::Available(false)) GTEST_SKIP() << "Xvfb is not installed";
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(200000)));
  for (const bool windowManager : {false, true}) {
    if (windowManager && !TPrivateXServer::Available(true)) continue;
    SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
    TTempFile database(".dorv");
    database.Write("an earlier database");
    TPrivateXServer server(windowManager);
    ASSERT_TRUE(server.IsRunning()) << "the X server did not start";
    TImporterProgram program("[Options]\nXmlFile=" + dump.Path() +
                                 "\nDataBaseFile=" + database.Path() + "\n",
                             server.Display(), {"VELLUMOR_LOST_DISPLAY_HOLD_MS=600000"});
    {
      TXScreen screen(server.Display());
      ASSERT_TRUE(screen.IsOpen());
      RECT window;
      ASSERT_TRUE(WaitFor([&] { return screen.WindowRect(ProgramTitle, window); }))
          << "the program's window did not show";
      ASSERT_NO_FATAL_FAILURE(StartImportByTheButton(screen, window, database.Path()));
    }
    server.Kill();
    EXPECT_FALSE(server.LeftFilesBehind()) << "the ended X server's socket is left";
    // Only another thread than the held one can end the program in this time.
    ExpectEndedAsALostDisplay(program, "Vellumor_Importer", server.Display());
    ExpectImportCancelledAndSettingsWritten(program, dump, database);
  }
}

} // namespace
