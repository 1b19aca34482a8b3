// The importer's window driven off-screen as a user drives it: the settings file, the
// memory slider, when "Import Now!" is enabled, the overwrite question, real imports with
// their progress lines, pause and continue, cancel, a damaged dump, the close query, and
// the progress texts' arithmetic.
#include "importer/Vellumor_Importer_Main.h"

#include "database/KySQLite3Api.h"
#include "driver/ProgramDriver.h"
#include "importer/tests/support/ImportTestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"
#include "widgets/UcSysUtils.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int64_t MiB = 1048576;

std::string SettingsPath() {
  return OpenSettingsIni()->GetFileName();
}

// The program is about to end with its window open, as a program does that exits from
// anywhere: what the window holds (controls, surfaces) is never freed, and the leak checker
// of a sanitizer build is told so. What other threads leave behind is still checked.
void KeepTheWindowUntilTheEnd() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

// A dump of Count small pages, compressed.
std::string ManyPagesDump(int Count) {
  std::string pages;
  for (int i = 1; i <= Count; ++i)
    pages += PageXml(i, "Page " + std::to_string(i), "Text of page " + std::to_string(i) + ".");
  return Bzip2(DumpXml(pages));
}

// Every test runs the window with the test program's settings file, which parallel test
// processes share: the tests take turns through a lock on a file beside it, and each
// starts without settings.
class ImporterWindow : public ::testing::Test {
protected:
  void SetUp() override {
    FLock = open((SettingsPath() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(FLock, 0);
    ASSERT_EQ(flock(FLock, LOCK_EX), 0);
    std::filesystem::remove(SettingsPath());
  }
  void TearDown() override {
    Stop();
    std::filesystem::remove(SettingsPath());
    flock(FLock, LOCK_UN);
    close(FLock);
  }
  // Creates the window as the program start does and starts driving it.
  void Start() {
    FForm.reset(TProgramDriver::StartMainForm<TfrmMain>());
    FDriver = std::make_unique<TProgramDriver>(FForm.get());
  }
  // Closes the window, waiting first for an import to end, and frees it (which writes
  // the settings).
  void Stop() {
    if (!FForm) return;
    if (FForm->ImportThread) {
      FForm->btnExecuteClick(FForm.get());
      WaitUntil([this] { return FForm->ImportThread == nullptr; });
    }
    FDriver.reset();
    FForm.reset();
    Application->ProcessMessages();
  }
  // Pumps until done() holds (at most a minute).
  void WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      CheckSynchronize(20);
      Application->ProcessMessages();
    }
    ASSERT_TRUE(done());
  }
  void FillNames(const std::u16string& dump, const std::u16string& database) {
    FDriver->TypeText("edtXmlFile", dump);
    FDriver->TypeText("edtDatabaseFile", database);
  }
  TfrmMain& Form() { return *FForm; }
  TProgramDriver& Driver() { return *FDriver; }

  int FLock = -1;
  std::unique_ptr<TfrmMain> FForm;
  std::unique_ptr<TProgramDriver> FDriver;
};

const std::u16string SampleDump =
    SystemNameToWide(VELLUMOR_TESTDATA_DIR "/sample-pages-articles.xml.bz2");

TEST_F(ImporterWindow, SettingsAreReadAndWrittenBackAsUtf8) {
  // Names outside any ANSI code page: Greek, Cyrillic and a character beyond the BMP.
  const std::string dump = "/tmp/\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1-pages.xml.bz2";
  const std::string database = "/tmp/\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0-\xF0\x9F\x93\x9A.dorv";
  {
    std::ofstream ini(SettingsPath());
    ini << "[Options]\nXmlFile=" << dump << "\nDataBaseFile=" << database << "\n";
  }
  Start();
  EXPECT_EQ(Driver().Text("edtXmlFile"), Utf8ToWide(dump));
  EXPECT_EQ(Driver().Text("edtDatabaseFile"), Utf8ToWide(database));
  EXPECT_EQ(Driver().Text("frmMain"), u"Vellumor Importer 1.1.0");
  EXPECT_EQ(Driver().Text("lblProgress"), u"Ready to import.");
  EXPECT_EQ(Driver().Text("lblProgress2"), u"Select files and start.");
  EXPECT_FALSE(Driver().Enabled("btnPause"));

  const std::u16string typed = u"/tmp/\u65E5\u672C\u8A9E-\U0001F4D6.dorv";
  Driver().TypeText("edtDatabaseFile", typed);
  Stop();
  TIniFile ini(SettingsPath());
  EXPECT_EQ(ini.ReadString("Options", "XmlFile", ""), dump);
  EXPECT_EQ(ini.ReadString("Options", "DataBaseFile", ""), WideToUtf8(typed));
  // The memory limit is not stored.
  EXPECT_FALSE(ini.ValueExists("Options", "MemoryLimit"));
}

TEST_F(ImporterWindow, MemorySliderStepsSetTheLimitAndItsText) {
  Start();
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  TTrackBar* slider = Form().tbMemory;
  EXPECT_EQ(slider->GetMin(), 32);
  EXPECT_EQ(slider->GetPageSize(), 16);
  EXPECT_EQ(slider->Frequency, 32);
  // At start: half the available memory, in whole MiB, and the limit is the position.
  const int64_t half = static_cast<int64_t>(status.ullAvailPhys) / 2 / MiB;
  EXPECT_NEAR(slider->GetPosition(), half, half / 10 + 8);
  EXPECT_EQ(Form().MemoryLimit, int64_t{slider->GetPosition()} * MiB);

  struct Case {
    int32_t position;
    int64_t limitMiB;
  } cases[] = {{100, 100}, {32, 32}, {1, 32}, {33, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    slider->SetPosition(c.position);
    Driver().Pump();
    EXPECT_EQ(Form().MemoryLimit, c.limitMiB * MiB);
    const std::u16string text = Driver().Text("lblMemory");
    const std::u16string head =
        u"RAM for database: " + Utf8ToWide(std::to_string(c.limitMiB)) + u" MB  -  Free: ";
    EXPECT_EQ(text.substr(0, head.size()), head) << WideToUtf8(text);
    EXPECT_TRUE(text.find(u" MB  -  Total: " +
                          Utf8ToWide(std::to_string(status.ullTotalPhys / MiB)) + u" MB") !=
                std::u16string::npos)
        << WideToUtf8(text);
  }
  // The keyboard moves the slider a line (1 MiB) at a time.
  slider->SetFocus();
  Driver().PressKey(VK_RIGHT);
  EXPECT_EQ(Form().MemoryLimit, 34 * MiB);
}

TEST_F(ImporterWindow, ImportButtonNeedsAnExistingDumpAndDatabaseFolder) {
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(DumpXml("")));
  Start();
  const TempFolder folder;
  const std::u16string tmp = folder.Wide();
  struct Case {
    const char* name;
    std::u16string dump, database;
    bool enabled;
  } cases[] = {
      {"both", dump.WidePath(), tmp + u"out.dorv", true},
      {"no dump", u"", tmp + u"out.dorv", false},
      {"missing dump", tmp + u"no-such-dump.xml.bz2", tmp + u"out.dorv", false},
      {"no database", dump.WidePath(), u"", false},
      {"database without folder", dump.WidePath(), u"out.dorv", false},
      {"database in a missing folder", dump.WidePath(), tmp + u"no-such-folder/out.dorv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillNames(c.dump, c.database);
    EXPECT_EQ(Driver().Enabled("btnExecute"), c.enabled);
  }
}

TEST_F(ImporterWindow, BrowseButtonsPutTheChosenFilesIntoTheirBoxes) {
  // A folder named outside any ANSI code page, holding a dump.
  const TempFolder temp;
  const std::string name = "D\xD0\xB0\xD0\xBC\xD0\xBF \xE6\x97\xA5\xE6\x9C\xAC";
  std::filesystem::create_directories(temp.Path() / name);
  temp.Write(name + "/wiki-pages.xml.bz2", Bzip2(DumpXml("")));
  const std::u16string folder = temp.Wide() + Utf8ToWide(name) + u"/";
  Start();
  // Each dialog opens in the folder of the name in its box (whether that file exists or
  // not).
  FillNames(folder + u"old.xml.bz2", folder + u"old.dorv");
  EXPECT_FALSE(Driver().Enabled("btnExecute"));

  // The dump must exist: a missing name is refused with a message and the dialog stays
  // open for another name.
  Driver().AnswerDialog(u"Open", u"missing.xml.bz2");
  Driver().AnswerDialog(u"OK");
  Driver().AnswerDialog(u"Open", u"wiki-pages.xml.bz2");
  Driver().Click("btnBrowseDump");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Driver().Text("edtXmlFile"), folder + u"wiki-pages.xml.bz2");
  ASSERT_EQ(Driver().ShownDialogs().size(), 3u);
  EXPECT_EQ(Driver().ShownDialogs()[0].Caption, u"Open XML dump file to import");
  EXPECT_EQ(Driver().ShownDialogs()[1].Caption, u"Open XML dump file to import");
  EXPECT_NE(Driver().ShownDialogs()[1].Text.find(folder + u"missing.xml.bz2\nFile not found."),
            std::u16string::npos)
      << WideToUtf8(Driver().ShownDialogs()[1].Text);

  // Cancel leaves the box as it was.
  Driver().AnswerDialog(u"Cancel");
  Driver().Click("btnBrowseDump");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Driver().Text("edtXmlFile"), folder + u"wiki-pages.xml.bz2");
  Driver().AnswerDialog(u"Cancel");
  Driver().Click("btnBrowseDatabase");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Driver().Text("edtDatabaseFile"), folder + u"old.dorv");

  // The database's name gets the default extension.
  Driver().AnswerDialog(u"Save", u"neu");
  Driver().Click("btnBrowseDatabase");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Driver().Text("edtDatabaseFile"), folder + u"neu.dorv");
  EXPECT_EQ(Driver().ShownDialogs().back().Caption, u"Save Vellumor database to import into");
  // Both names chosen: the import can start.
  EXPECT_TRUE(Driver().Enabled("btnExecute"));
}

TEST_F(ImporterWindow, OverwriteQuestionAnsweredBothWays) {
  TTempFile database(".dorv");
  database.Write("the user's file");
  Start();
  FillNames(SampleDump, database.WidePath());

  // Cancel leaves everything as it was.
  Driver().AnswerDialog(u"Cancel");
  Driver().Click("btnExecute");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  EXPECT_EQ(Form().ImportThread, nullptr);
  EXPECT_EQ(Driver().Text("btnExecute"), u"Import Now!");
  EXPECT_EQ(Driver().Text("lblProgress"), u"Ready to import.");
  EXPECT_EQ(database.Read(), "the user's file");

  // OK replaces the file by the import.
  Driver().AnswerDialog(u"OK");
  Driver().Click("btnExecute");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
  Driver().WaitForText("lblProgress", u"Import finished successfully!", 60000);
  TReadConnection db(database.Path());
  EXPECT_EQ(db.Int("SELECT count(*) FROM t"), 46);
}

// Runs action once from the message loop that runs next (a modal dialog's), as soon as it
// waits.
void RunFromTheNextLoop(std::function<void()> action) {
  static std::function<void()> pending;
  pending = std::move(action);
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    std::function<void()> run = std::move(pending);
    run();
  });
}

TEST_F(ImporterWindow, NoSecondImportStartsWhileTheOverwriteQuestionIsOpen) {
  TTempFile database(".dorv");
  database.Write("the user's file");
  Start();
  FillNames(SampleDump, database.WidePath());
  // While the question is open, "Import Now!" is clicked again, with the mouse and by the
  // program; a second question would be answered OK as the first one is.
  RunFromTheNextLoop([this] {
    Driver().AnswerDialog(u"OK");
    Driver().AnswerDialog(u"OK");
    WinDriver::Click(Form().btnExecute->GetHandle(), 5, 5);
    Driver().Pump();
    Form().btnExecuteClick(Form().btnExecute);
  });
  Driver().Click("btnExecute");
  EXPECT_EQ(Driver().ShownDialogs().size(), 1u);
  EXPECT_EQ(Driver().PendingAnswers(), 1u);
  ASSERT_NE(Form().ImportThread, nullptr);
  Driver().WaitForText("lblProgress", u"Import finished successfully!", 60000);
  TReadConnection db(database.Path());
  EXPECT_EQ(db.Int("SELECT count(*) FROM t"), 46);
}

// The same on the SDL2 backend in a real X server, with real clicks (CTest runs this
// without and with a window manager): the question stays above the window, which takes no
// click while it is open.
class SdlX11ImporterWindow : public ImporterWindow {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ImporterWindow::SetUp();
    ASSERT_TRUE(FScreen.IsOpen());
  }
  // The window started on the sample dump and a database file the user already has: the
  // import asks first.
  void StartOverTheUsersFile() {
    FDatabase.Write("the user's file");
    Start();
    FillNames(SampleDump, FDatabase.WidePath());
  }
  // The import ends and the file holds the sample's pages.
  void ExpectTheSampleImported() {
    Driver().WaitForText("lblProgress", u"Import finished successfully!", 60000);
    TReadConnection db(FDatabase.Path());
    EXPECT_EQ(db.Int("SELECT count(*) FROM t"), 46);
  }
  TTempFile FDatabase{".dorv"};
  TXScreen FScreen;
};

// The shown windows of the program titled title.
int ShownWindowsTitled(const std::u16string& title) {
  struct TCount {
    std::u16string Title;
    int Count = 0;
  } count{title};
  EnumWindows(
      [](HWND wnd, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<TCount*>(p);
        char16_t text[64];
        const int n = GetWindowTextW(wnd, text, 64);
        if (IsWindowVisible(wnd) &&
            std::u16string(text, static_cast<size_t>(std::max(n, 0))) == c->Title)
          ++c->Count;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.Count;
}

TEST_F(SdlX11ImporterWindow, TheOverwriteQuestionStaysAboveAndTheWindowTakesNoClick) {
  StartOverTheUsersFile();
  TXScreen& screen = FScreen;
  const uintptr_t mainX = WinDriver::NativeWindow(Form().GetHandle());
  RunFromTheNextLoop([&] {
    for (int i = 0; i < 5; ++i)
      TXScreen::Settle();
    const HWND question = GetActiveWindow();
    ASSERT_NE(question, Form().GetHandle());
    const uintptr_t questionX = WinDriver::NativeWindow(question);
    EXPECT_EQ(screen.TransientFor(questionX), mainX);
    EXPECT_EQ(screen.WindowType(questionX), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(screen.IsAbove(questionX, mainX));
    // A real click on "Import Now!" (outside the question, which covers the middle).
    RECT button;
    GetWindowRect(Form().btnExecute->GetHandle(), &button);
    RECT questionRect;
    GetWindowRect(question, &questionRect);
    POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    EXPECT_FALSE(PtInRect(&questionRect, at));
    screen.Click(at.x, at.y);
    for (int i = 0; i < 5; ++i)
      TXScreen::Settle();
    EXPECT_EQ(ShownWindowsTitled(u"Confirm"), 1);
    EXPECT_EQ(GetActiveWindow(), question);
    EXPECT_TRUE(screen.IsAbove(questionX, mainX));
    Driver().AnswerDialog(u"OK");
  });
  Driver().Click("btnExecute");
  EXPECT_EQ(Driver().ShownDialogs().size(), 1u);
  ExpectTheSampleImported();
}

TEST_F(SdlX11ImporterWindow, TheDefaultFrameOfTheOverwriteQuestionFollowsTheKeysFocus) {
  StartOverTheUsersFile();
  TXScreen& screen = FScreen;
  // Which of the question's buttons show the default frame (the dark line around the
  // button) on the X server's screen, after each key the person presses.
  std::vector<std::string> framed;
  RunFromTheNextLoop([&] {
    for (int i = 0; i < 5; ++i)
      TXScreen::Settle();
    auto* question = dynamic_cast<TCustomForm*>(FindControl(GetActiveWindow()));
    ASSERT_NE(question, nullptr);
    ASSERT_NE(question, &Form());
    const auto framedNow = [&] {
      std::string names;
      for (const char* name : {"OK", "Cancel"}) {
        auto* button = dynamic_cast<TWinControl*>(question->FindComponent(name));
        if (!button) return std::string("no ") + name;
        RECT r;
        GetWindowRect(button->GetHandle(), &r);
        // The middle of the button's top line, as the screen shows it.
        const int x = (r.left + r.right) / 2;
        const std::vector<uint32_t> top = screen.Pixels(RECT{x, r.top, x + 1, r.top + 1});
        const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
        if (top.size() == 1 &&
            top[0] == static_cast<uint32_t>(GetRValue(frame) << 16 | GetGValue(frame) << 8 |
                                            GetBValue(frame)))
          names += names.empty() ? name : std::string(" ") + name;
      }
      return names;
    };
    framed.push_back(framedNow());
    for (unsigned long key : {XK_Left, XK_Right, XK_Left}) {
      // The key goes through the program's own handling (the form's arrows move the focus
      // between its buttons); then the question is painted again.
      const HWND before = GetFocus();
      screen.SendChord({key});
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (GetFocus() == before && std::chrono::steady_clock::now() < end)
        Driver().PumpFor(20);
      Driver().PumpFor(200);
      framed.push_back(framedNow());
    }
    SavePictureToLookAt("importer-question-ok-framed", screen);
    // Return, for the question's own loop: the framed button answers.
    screen.SendChord({XK_Return});
  });
  Driver().Click("btnExecute");
  EXPECT_EQ(framed, (std::vector<std::string>{"Cancel", "OK", "Cancel", "OK"}));
  ASSERT_NE(Form().ImportThread, nullptr) << "Return did not answer OK";
  ExpectTheSampleImported();
}

TEST_F(ImporterWindow, TheDumpItselfAndAFolderAreRefusedAsDatabase) {
  TTempFile dump(".xml.bz2");
  const std::string bytes = Bzip2(DumpXml(PageXml(1, "A", "a")));
  dump.Write(bytes);
  const TempFolder temp;
  const std::u16string folder = SystemNameToWide(temp.Path().string());
  struct Case {
    std::u16string database;
    std::u16string error;
  } cases[] = {
      {dump.WidePath(), u"Error: The database file must not be the dump file: " + dump.WidePath()},
      {folder, u"Error: The database file " + folder + u" is a folder"},
  };
  Start();
  // Refused before the overwrite question and before any work: the answer stays unused.
  Driver().AnswerDialog(u"OK");
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.database));
    FillNames(dump.WidePath(), c.database);
    Driver().Click("btnExecute");
    EXPECT_EQ(Driver().PendingAnswers(), 1u);
    EXPECT_EQ(Driver().Text("lblProgress"), c.error);
    EXPECT_EQ(Form().ImportThread, nullptr);
    EXPECT_EQ(dump.Read(), bytes);
  }
}

TEST_F(ImporterWindow, ImportShowsProgressLinesAndTheCompletion) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(ManyPagesDump(1100));
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  Driver().Click("btnExecute");
  EXPECT_EQ(Driver().Text("btnExecute"), u"Cancel");
  EXPECT_FALSE(Form().tbMemory->GetEnabled());
  // Reports are read as they arrive (the worker waits while one is shown); those that
  // follow each other closely are shown one after the other within one pump.
  std::set<std::u16string> stages;
  std::vector<std::u16string> speeds, memories;
  while (Form().ImportThread) {
    if (CheckSynchronize(20)) {
      stages.insert(Driver().Text("lblProgress"));
      speeds.push_back(Driver().Text("lblProgress2"));
      memories.push_back(Driver().Text("lblProgress3"));
    }
    Application->ProcessMessages();
  }
  EXPECT_TRUE(stages.count(u"Inserting page: Page 512"));
  ASSERT_FALSE(speeds.empty());
  EXPECT_TRUE(speeds.front().starts_with(u"Current speed: ")) << WideToUtf8(speeds.front());
  EXPECT_TRUE(speeds.front().ends_with(u" remaining")) << WideToUtf8(speeds.front());
  EXPECT_TRUE(memories.back().starts_with(u"Database RAM in use: ")) << WideToUtf8(memories.back());
  EXPECT_EQ(Driver().Text("lblProgress"), u"Import finished successfully!");
  const std::u16string completion = Driver().Text("lblProgress2");
  EXPECT_TRUE(completion.starts_with(u"1100 pages imported in ")) << WideToUtf8(completion);
  EXPECT_TRUE(completion.ends_with(u" s ")) << WideToUtf8(completion);
  EXPECT_EQ(Driver().Text("btnExecute"), u"Import Now!");
  EXPECT_FALSE(Driver().Enabled("btnPause"));
  EXPECT_TRUE(Form().tbMemory->GetEnabled());
  EXPECT_EQ(Form().ProgressBar->GetPosition(), 0);
}

TEST_F(ImporterWindow, IndexAndCommitReportsMoveTheBarRound) {
  Start();
  TProgressDetails details{1, "", 46, 100, 3 * MiB, 4 * MiB};
  Form().ProgressBar->SetPosition(99);
  Form().lblProgress2->SetCaption(u"Current speed: 1 pages per second, 1 s  remaining");
  struct Step {
    uint8_t stage;
    const char16_t* text;
    int32_t position;
  } steps[] = {{1, u"Creating indexes ...", 100},
               {1, u"Creating indexes ...", 0},
               {2, u"Committing memory to disk ...", 1}};
  for (const Step& step : steps) {
    details.Stage = step.stage;
    Form().ThreadProgress(details);
    EXPECT_EQ(Driver().Text("lblProgress"), step.text);
    EXPECT_EQ(Driver().Text("lblProgress2"), u"");
    EXPECT_EQ(Driver().Text("lblProgress3"), u"Database RAM in use: 3.00, max: 4.00");
    EXPECT_EQ(Form().ProgressBar->GetPosition(), step.position);
  }
}

TEST_F(ImporterWindow, TheProgramsFontShowsInItsMessageBoxes) {
  // The program's start makes "Tahoma" -16 the default font: the default handler's message
  // box shows its text in it (here for a failure on the window's thread).
  const TFontData saved = DefFontData();
  struct TRestore {
    const TFontData& Saved;
    ~TRestore() { DefFontData() = Saved; }
  } restore{saved};
  StartUnicodeApplication(u"Vellumor Importer 1.1.0");
  Start();
  const TempFolder folder;
  const std::string picture = (folder.Path() / "importer-message-box.png").string();
  Driver().AnswerDialog(u"OK");
  Driver().SaveNextDialog(picture);
  try {
    throw EFCreateError("Cannot create file /settings.ini");
  } catch (...) {
    Application->HandleException(&Form());
  }
  ASSERT_EQ(Driver().ShownDialogs().size(), 1u);
  const TProgramDriver::TShownDialog& box = Driver().ShownDialogs()[0];
  EXPECT_EQ(box.Caption, u"Vellumor Importer 1.1.0");
  EXPECT_EQ(box.Text, u"Cannot create file /settings.ini.");
  EXPECT_EQ(std::u16string(box.Font.lfFaceName), u"Tahoma");
  EXPECT_EQ(box.Font.lfHeight, -16);
  // One line of text as high as the font's cell.
  EXPECT_EQ(box.TextHeight, 19);
  EXPECT_TRUE(std::filesystem::exists(picture));
}

TEST_F(ImporterWindow, EscPausesAndTheWindowRefusesToCloseUntilTheImportEnds) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(ManyPagesDump(20000));
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  Driver().Click("btnExecute");
  WaitUntil([this] { return Driver().Text("lblProgress").starts_with(u"Inserting page: "); });
  // Esc clicks the pause button (the window's cancel button).
  Driver().PressKey(VK_ESCAPE);
  EXPECT_EQ(Driver().Text("btnPause"), u"Continue");
  ASSERT_NE(Form().ImportThread, nullptr);
  EXPECT_TRUE(Form().ImportThread->GetSuspended());
  Driver().PumpFor(100);
  const std::u16string paused = Driver().Text("lblProgress");
  Driver().PumpFor(300);
  EXPECT_EQ(Driver().Text("lblProgress"), paused);
  // Closing is refused while the import runs, paused or not.
  EXPECT_FALSE(Form().CloseQuery());
  Form().Close();
  Driver().Pump();
  EXPECT_TRUE(Form().GetVisible());

  Driver().Click("btnPause");
  EXPECT_EQ(Driver().Text("btnPause"), u"Pause");
  EXPECT_FALSE(Form().CloseQuery());
  Driver().WaitForText("lblProgress", u"Import finished successfully!", 120000);
  EXPECT_TRUE(Driver().Text("lblProgress2").starts_with(u"20000 pages imported in "));
  EXPECT_TRUE(Form().CloseQuery());
}

TEST_F(ImporterWindow, CancelEndsTheImportRunningOrPaused) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(ManyPagesDump(20000));
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    Driver().AnswerDialog(u"OK");
    Driver().Click("btnExecute");
    WaitUntil([this] { return Driver().Text("lblProgress").starts_with(u"Inserting page: "); });
    if (paused) Driver().Click("btnPause");
    // Enter clicks the start button, which cancels now.
    Form().btnExecute->SetFocus();
    Driver().PressKey(VK_RETURN);
    Driver().WaitForText("btnExecute", u"Import Now!", 60000);
    EXPECT_EQ(Driver().Text("lblProgress"), u"Error: Terminated by user");
    EXPECT_EQ(Form().lblProgress->GetHint(), u"Error: Terminated by user");
    EXPECT_EQ(Driver().Text("lblProgress2"), u"");
    EXPECT_EQ(Driver().Text("btnPause"), u"Pause");
    EXPECT_FALSE(Driver().Enabled("btnPause"));
  }
}

TEST_F(ImporterWindow, DamagedDumpEndsInItsError) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  std::string xml = DumpXml(PageXml(1, "A", "a") + PageXml(2, "B", "b"));
  xml.resize(xml.size() / 2);
  dump.Write(Bzip2(xml + "<page><title>broken</page>"));
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  Driver().Click("btnExecute");
  Driver().WaitForText("btnExecute", u"Import Now!", 60000);
  const std::u16string text = Driver().Text("lblProgress");
  EXPECT_TRUE(text.starts_with(u"Error: ") && text.size() > 7) << WideToUtf8(text);
  EXPECT_EQ(Form().lblProgress->GetHint(), text);
  EXPECT_EQ(Driver().Text("lblProgress2"), u"");
}

TEST_F(ImporterWindow, FreeingTheWindowDuringAnImportCancelsIt) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(ManyPagesDump(20000));
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  Driver().Click("btnExecute");
  WaitUntil([this] { return Driver().Text("lblProgress").starts_with(u"Inserting page: "); });
  Driver().Click("btnPause");
  FDriver.reset();
  FForm.reset();
  // The worker ended before the window went: the cancelled import's file is closed and
  // deleted, and nothing took the database's name.
  EXPECT_EQ(FilesBeside(database.Path()), std::vector<std::string>{});
}

// The program asked to stop (the message its stop signals post): a running or paused import
// is cancelled as the cancel button does, and the window closes once the end has been
// shown; without an import it closes at once. The test keeps the window (the close is only
// counted), as the end of the test program's application would end every later test too.
TEST_F(ImporterWindow, AStopRequestCancelsTheImportAndThenClosesTheWindow) {
  TTempFile dump(".xml.bz2"), database(".dorv");
  dump.Write(ManyPagesDump(20000));
  database.Write("an earlier database");
  Start();
  FillNames(dump.WidePath(), database.WidePath());
  int closes = 0;
  Form().OnClose = [&closes](TObject*, TCloseAction& Action) {
    ++closes;
    Action = TCloseAction::caNone;
  };
  EXPECT_EQ(Form().GetExitCode(), 0);
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    closes = 0;
    Driver().AnswerDialog(u"OK");
    Driver().Click("btnExecute");
    WaitUntil([this] { return Driver().Text("lblProgress").starts_with(u"Inserting page: "); });
    if (paused) Driver().Click("btnPause");
    PostMessageW(Form().GetHandle(), WM_IMPORTER_STOP, 0, 0);
    Driver().Pump();
    EXPECT_EQ(closes, 0);
    WaitUntil([this] { return Form().ImportThread == nullptr; });
    EXPECT_EQ(Driver().Text("lblProgress"), u"Error: Terminated by user");
    EXPECT_EQ(closes, 1);
    // The program that ends now tells that its import was cancelled.
    EXPECT_EQ(Form().GetExitCode(), 1);
    EXPECT_EQ(database.Read(), "an earlier database");
  }
  // An import that ends after the refused close does not close the window again.
  closes = 0;
  TTempFile small(".xml.bz2");
  small.Write(ManyPagesDump(30));
  FillNames(small.WidePath(), database.WidePath());
  Driver().AnswerDialog(u"OK");
  Driver().Click("btnExecute");
  Driver().WaitForText("lblProgress", u"Import finished successfully!", 60000);
  EXPECT_EQ(closes, 0);
  // Idle, the request is a close request.
  PostMessageW(Form().GetHandle(), WM_IMPORTER_STOP, 0, 0);
  Driver().Pump();
  EXPECT_EQ(closes, 1);
}

// The program ends (std::exit, leaving main) at each moment of an import, the window left
// as it is: while the import runs, while it is paused, as a cancel is clicked, right after
// its end, its failure or its cancel was shown (the worker still finishing). The program
// must end cleanly each time: its threads end before the window system and the libraries
// are torn down. Off-screen here; the same test runs on the SDL2 backend in a real X server
// (importer_exit_xvfb).
TEST(ImporterWindowDeathTest, TheProgramEndsCleanlyAtAnyMomentOfAnImport) {
  // Each program starts afresh (its window system and its threads its own), not as a copy
  // of the test program's process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each program started for a case runs this test again up to its case: the files are made
  // once, by the test program, which hands their names on through the environment.
  std::vector<std::unique_ptr<TTempFile>> files;
  std::vector<std::string> variables;
  struct TForget {
    std::vector<std::string>& Variables;
    ~TForget() {
      for (const std::string& variable : Variables)
        unsetenv(variable.c_str());
    }
  } forget{variables};
  const auto shared = [&](const char* Variable, const char* Suffix,
                          const std::function<std::string()>& Content) {
    if (const char* path = std::getenv(Variable)) return SystemNameToWide(path);
    files.push_back(std::make_unique<TTempFile>(Suffix));
    if (Content) files.back()->Write(Content());
    setenv(Variable, files.back()->Path().c_str(), 1);
    variables.push_back(Variable);
    return files.back()->WidePath();
  };
  const std::u16string big =
      shared("VELLUMOR_EXIT_TEST_BIG", ".xml.bz2", [] { return ManyPagesDump(20000); });
  const std::u16string small =
      shared("VELLUMOR_EXIT_TEST_SMALL", ".xml.bz2", [] { return ManyPagesDump(30); });
  const std::u16string damaged = shared("VELLUMOR_EXIT_TEST_DAMAGED", ".xml.bz2", [] {
    std::string xml = DumpXml(PageXml(1, "A", "a") + PageXml(2, "B", "b"));
    xml.resize(xml.size() / 2);
    return Bzip2(xml + "<page><title>broken</page>");
  });
  const std::u16string database = shared("VELLUMOR_EXIT_TEST_DATABASE", ".dorv", nullptr);
  enum TMoment { mRunning, mPaused, mCancelling, mFinished, mFailed, mCancelled };
  struct Case {
    const char* name;
    const std::u16string& dump;
    TMoment moment;
  } cases[] = {{"running", big, mRunning},           {"paused", big, mPaused},
               {"cancel clicked", big, mCancelling}, {"just finished", small, mFinished},
               {"just failed", damaged, mFailed},    {"just cancelled", big, mCancelled}};
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Each case starts without a database file (no question whether to overwrite it).
      std::filesystem::remove(WideNameToSystem(database));
      EXPECT_EXIT(
          {
            KeepTheWindowUntilTheEnd();
            TfrmMain* form = TProgramDriver::StartMainForm<TfrmMain>();
            TProgramDriver driver(form);
            driver.TypeText("edtXmlFile", c.dump);
            driver.TypeText("edtDatabaseFile", database);
            driver.Click("btnExecute");
            if (c.moment != mFinished && c.moment != mFailed) {
              while (!driver.Text("lblProgress").starts_with(u"Inserting page: ")) {
                CheckSynchronize(20);
                driver.Pump();
              }
              if (c.moment == mPaused) driver.Click("btnPause");
              if (c.moment == mCancelling || c.moment == mCancelled) driver.Click("btnExecute");
            }
            if (c.moment == mFinished || c.moment == mFailed || c.moment == mCancelled) {
              while (form->ImportThread) {
                CheckSynchronize(20);
                driver.Pump();
              }
            }
            std::exit(0);
          },
          ::testing::ExitedWithCode(0), "");
    }
}

TEST(ImportProgressText, DurationsSpeedsAndRemainingTimes) {
  struct Duration {
    uint32_t ms;
    std::u16string text;
  } durations[] = {
      {0, u"0 s "},
      {999, u"0 s "},
      {1000, u"1 s "},
      {59999, u"59 s "},
      {60000, u"1 m "},
      {3605000, u"1 h 5 s "},
      {3661000, u"1 h 1 m 1 s "},
      {0xFFFFFFFEu, u"1193 h 2 m 47 s "},
      {0xFFFFFFFFu, u"days"},
  };
  for (const Duration& d : durations)
    EXPECT_EQ(FormatDuration(d.ms), d.text) << d.ms;

  // Pages per second, halves to even; no time passed counts as 1 ms.
  EXPECT_EQ(ImportSpeed(512, 1000), 512u);
  EXPECT_EQ(ImportSpeed(512, 0), 512000u);
  EXPECT_EQ(ImportSpeed(1, 2000), 0u);
  EXPECT_EQ(ImportSpeed(3, 2000), 2u);
  // Remaining time: unknown without a percentage, clamped below the unknown mark.
  EXPECT_EQ(RemainingTime(1000, 0), 0xFFFFFFFFu);
  EXPECT_EQ(RemainingTime(1000, 50), 1000u);
  EXPECT_EQ(RemainingTime(1000, 25), 3000u);
  EXPECT_EQ(RemainingTime(0xFFFFFFFFu, 0.0001), 0xFFFFFFFEu);
  EXPECT_EQ(RemainingTime(5000, 100), 0u);

  // Memory figures beyond 32 bits, with two decimals.
  EXPECT_EQ(ProgressMemoryText(5 * MiB + MiB / 2, int64_t{6} << 30),
            u"Database RAM in use: 5.50, max: 6144.00");
  EXPECT_EQ(ProgressSpeedText(12, 65000),
            u"Current speed: 12 pages per second, 1 m 5 s  remaining");
  EXPECT_EQ(CompletionText(46, 10), u"46 pages imported in 0 s ");
  TProgressDetails details{0, "\xC3\x84pfel", 512, 10, 0, 0};
  EXPECT_EQ(ProgressStageText(details), u"Inserting page: \u00C4pfel");
}

} // namespace
