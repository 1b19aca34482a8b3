// The importer program started as a user starts it, on the SDL2 backend in a real X server
// (CTest runs these under Xvfb, without and with a window manager), driven with real input
// through the X server: asked to stop by a signal during an import, it cancels the import
// cleanly (no work file left, the earlier database as it was) and ends; asked while idle
// or while its overwrite question is open, it closes as on a close request.
#include "importer/Vellumor_Importer_Main.h"

#include "importer/tests/support/ImportTestSupport.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* ProgramTitle = "Vellumor Importer 1.1.0";
// "Import Now!" in the window's client area (its place in the form file).
constexpr POINT ImportButton{409 + 75 / 2, 158 + 25 / 2};
// "Pause" beside it.
constexpr POINT PauseButton{328 + 75 / 2, 158 + 25 / 2};
// The longest any step of the program may take on a busy machine.
constexpr auto StepLimit = std::chrono::seconds(90);

// Waits until done() holds, at most StepLimit; whether it does.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + StepLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The program copied into a folder of its own with its settings file beside it (the
// settings file is the executable's name with ".ini"), started, and ended by the test.
class TImporterProgram {
public:
  explicit TImporterProgram(const std::string& Settings) {
    const std::filesystem::path program = FFolder.Path() / "Vellumor_Importer";
    std::error_code linked;
    std::filesystem::create_hard_link(VELLUMOR_IMPORTER_PROGRAM, program, linked);
    if (linked) std::filesystem::copy_file(VELLUMOR_IMPORTER_PROGRAM, program);
    std::ofstream(SettingsPath()) << Settings;
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    EXPECT_EQ(posix_spawn(&FPid, argv[0], nullptr, nullptr, argv, environ), 0);
  }
  ~TImporterProgram() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  TImporterProgram(const TImporterProgram&) = delete;
  TImporterProgram& operator=(const TImporterProgram&) = delete;

  std::string SettingsPath() const { return (FFolder.Path() / "Vellumor_Importer.ini").string(); }
  std::string Settings() const {
    std::ifstream in(SettingsPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Whether the program still runs.
  bool Running() {
    if (FPid <= 0) return false;
    if (waitpid(FPid, &FStatus, WNOHANG) != FPid) return true;
    FPid = -1;
    return false;
  }
  void Signal(int Number) const { kill(FPid, Number); }
  // Waits for the program's end (at most StepLimit); its exit status, 128 + the signal
  // that ended it, or -1 when it did not end.
  int WaitForEnd() {
    if (!WaitFor([this] { return !Running(); })) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
  }

private:
  TempFolder FFolder;
  pid_t FPid = -1;
  int FStatus = 0;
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

} // namespace
