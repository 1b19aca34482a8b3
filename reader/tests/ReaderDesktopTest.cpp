// The reader's window on a desktop: a real X server with a window manager (CTest runs these
// under openbox in Xvfb) and real X input. A pop-up menu ends when the person clicks the
// bare desktop, turns to another program or moves the window away; pop-up menus come and
// go hundreds of times, hints too, and the program lives on; Alt+Left and Alt+Right go through the
// history and leave the page where it is sideways; the welcome page chosen from the Options
// menu names no article in the title bar; the window's placement
// survives being closed the program's own way (Alt+F4, the message loop ending, the window
// destroyed), from a start without a settings file, after a move and when closed maximized.
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"
#include "reader/KyAppUtils.h"
#include "reader/ReaderDriver.h"
#include "reader/VellumorStart.h"
#include "widgets/UcSysUtils.h"
#include "wiki/tests/support/TestWikiFile.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where another program's window lies: below the reader's window.
constexpr RECT kOtherProgram{40, 900, 340, 1000};
// A point of the bare desktop: right of the reader's window and above the other program's.
constexpr POINT kDesktop{1150, 700};

class SdlX11ReaderDesktop : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
    if (!FScreen.WindowManaged()) GTEST_SKIP() << "needs a window manager";
  }
  TXScreen FScreen;
};

// The point of the screen at the middle of the control name of the reader's window.
POINT ScreenPointOf(TReaderDriver& reader, const RECT& shown, const std::string& name) {
  auto* control = dynamic_cast<TWinControl*>(reader.Driver().FindControl(name));
  POINT p{control->GetWidth() / 2, control->GetHeight() / 2};
  MapWindowPoints(control->GetHandle(), reader.Form().GetHandle(), &p, 1);
  return POINT{shown.left + p.x, shown.top + p.y};
}

TEST_F(SdlX11ReaderDesktop, APopUpMenuEndsWhenThePersonClicksTheDesktopTurnsAwayOrMovesTheWindow) {
  const TempFolder temp;
  const fs::path& folder = temp.Path();
  TReaderDriver reader({SystemNameToWide((folder / "Vellumor").string())});
  reader.Form().SetBounds(200, 120, 750, 550);
  TXScreen::SettleFor(600);
  const uintptr_t otherX = FScreen.OpenOtherProgram("Other program", kOtherProgram);
  ASSERT_NE(otherX, 0u);
  const uintptr_t formX = WinDriver::NativeWindow(reader.Form().GetHandle());
  ASSERT_NE(formX, 0u);
  enum class TMenu { Options, SearchBoxEdit };
  enum class TLeave { Desktop, OtherProgram, MoveTheWindow };
  // Each case opens its menu with a click: after a case that ends its menu with a click
  // on the desktop, that click shows the program takes the next click.
  struct TCase {
    const char* Name;
    TMenu Menu;
    TLeave Leave;
  } const cases[] = {
      {"options menu, desktop clicked", TMenu::Options, TLeave::Desktop},
      {"search box's edit menu, desktop clicked", TMenu::SearchBoxEdit, TLeave::Desktop},
      {"options menu, another program clicked", TMenu::Options, TLeave::OtherProgram},
      {"options menu, window moved", TMenu::Options, TLeave::MoveTheWindow},
      {"search box's edit menu, another program clicked", TMenu::SearchBoxEdit,
       TLeave::OtherProgram},
      {"search box's edit menu, window moved", TMenu::SearchBoxEdit, TLeave::MoveTheWindow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RECT shown{};
    ASSERT_TRUE(FScreen.Rect(formX, shown));
    POINT title{};
    ASSERT_TRUE(FScreen.TitleBarPoint(formX, title));
    enum { Opening, Left, Stuck } step = Opening;
    ULONGLONG leftAt = 0;
    uintptr_t menuX = 0;
    // The menu loop calls the dialog hook whenever it waits: the menu shows then. The input
    // is sent for the menu's own loop to handle, as a person's is.
    SetDialogHook([&](HWND menu) {
      if (step == Opening) {
        step = Left;
        leftAt = GetTickCount64();
        menuX = WinDriver::NativeWindow(menu);
        if (c.Leave == TLeave::Desktop)
          FScreen.SendClick(kDesktop.x, kDesktop.y);
        else if (c.Leave == TLeave::OtherProgram)
          FScreen.SendClick(kOtherProgram.left + 60, kOtherProgram.top + 40);
        else // the press that starts a move of the window by its title bar
          FScreen.SendClick(title.x, title.y);
      } else if (step == Left && GetTickCount64() - leftAt > 3000) {
        // The menu stayed: it is closed the test's own way.
        step = Stuck;
        WinDriver::Key(VK_ESCAPE, true);
        WinDriver::Key(VK_ESCAPE, false);
      }
    });
    if (c.Menu == TMenu::Options) {
      const POINT at = ScreenPointOf(reader, shown, "btnOptions");
      FScreen.Click(at.x, at.y);
    } else {
      const POINT at = ScreenPointOf(reader, shown, "edtSearch");
      FScreen.Click(at.x, at.y, 3);
    }
    TXScreen::SettleFor(400);
    SetDialogHook({});
    EXPECT_EQ(step, Left) << (step == Opening ? "the menu did not open" : "the menu stayed open");
    EXPECT_FALSE(FScreen.Shows(menuX)) << "the X server still shows the menu";
    // The click ended the menu and reached nothing else: the desktop did not take the
    // keyboard away from the program.
    if (c.Leave == TLeave::Desktop) {
      EXPECT_TRUE(FScreen.HasFocus(formX)) << "the click on the desktop reached it";
    }
  }
  FScreen.CloseOtherProgram(otherX);
}

// Handles the program's messages as its own loop does until done says so; false when it
// does not within ten seconds.
bool HandleUntil(const std::function<bool()>& done) {
  const ULONGLONG end = GetTickCount64() + 10000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether the application shows a hint now.
bool HintShows() {
  const THintWindow* hint = Application->GetHintWindow();
  return hint && hint->HandleAllocated() && hint->GetVisible();
}

TEST_F(SdlX11ReaderDesktop, PopUpMenusAndHintsComeAndGoHundredsOfTimes) {
  // Each pop-up's window goes when it ends, while X requests that name it may still be on
  // their way (SDL wakes its waiting event loop with a message to the window it made
  // last): none of them may end the program. Pop-ups are menus and hints.
  const TempFolder temp;
  TReaderDriver reader({SystemNameToWide((temp.Path() / "Vellumor").string())});
  reader.Form().SetBounds(200, 120, 750, 550);
  TXScreen::SettleFor(600);
  const uintptr_t formX = WinDriver::NativeWindow(reader.Form().GetHandle());
  ASSERT_NE(formX, 0u);
  RECT shown{};
  ASSERT_TRUE(FScreen.Rect(formX, shown));
  const POINT options = ScreenPointOf(reader, shown, "btnOptions");
  const POINT search = ScreenPointOf(reader, shown, "edtSearch");
  const POINT hinted[] = {ScreenPointOf(reader, shown, "btnGo"),
                          ScreenPointOf(reader, shown, "btnSearch")};
  const POINT page = ScreenPointOf(reader, shown, "HtmlControl");
  // A hint shows once the pointer rests on its control for the hint pause; a shorter one
  // than a person's keeps the rounds quick.
  struct TPause {
    int Kept = Application->HintPause;
    ~TPause() { Application->HintPause = Kept; }
  } pause;
  Application->HintPause = 100;
  constexpr int kRounds = 220;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // The Options menu opened with a click, or the search box's edit menu with a right
    // click, and ended with Escape as soon as it shows.
    bool opened = false;
    SetDialogHook([&](HWND) {
      if (opened) return;
      opened = true;
      // The first menu of each kind as the person sees it, where pictures are asked for.
      if (round < 2) SavePictureToLookAt("reader-menu-" + std::to_string(round), FScreen);
      FScreen.SendChord({XK_Escape});
    });
    if (round % 2)
      FScreen.SendClick(search.x, search.y, 3);
    else
      FScreen.SendClick(options.x, options.y);
    // The menu's own loop runs inside the handling of the click and ends with the key.
    const bool ended = HandleUntil([&] { return opened; });
    SetDialogHook({});
    ASSERT_TRUE(ended) << "the menu did not open";
    // The pointer rests on a button with a hint, which shows, and moves on to the page,
    // where the hint goes. The program's own loop handles the moves: its hints follow the
    // mouse messages that pass through it.
    const POINT& at = hinted[round % 2];
    FScreen.SendMove(at.x, at.y);
    ASSERT_TRUE(HandleUntil(HintShows)) << "no hint showed";
    if (round < 2) SavePictureToLookAt("reader-hint-" + std::to_string(round), FScreen);
    FScreen.SendMove(page.x, page.y);
    ASSERT_TRUE(HandleUntil([] { return !HintShows(); })) << "the hint stayed";
  }
  TXScreen::Settle();
  EXPECT_TRUE(IsWindowVisible(reader.Form().GetHandle()));
  EXPECT_TRUE(FScreen.Shows(formX));
}

// The rectangle of the screen where the control shows its client area.
RECT ScreenRectOf(TReaderDriver& reader, const RECT& shown, TWinControl& control) {
  RECT r{0, 0, control.GetClientWidth(), control.GetClientHeight()};
  MapWindowPoints(control.GetHandle(), reader.Form().GetHandle(), reinterpret_cast<POINT*>(&r), 2);
  OffsetRect(&r, shown.left, shown.top);
  return r;
}

// A colour of the window system (COLORREF, 0x00BBGGRR) as the screen's pixels give it
// (0xRRGGBB).
uint32_t ScreenColour(DWORD colorRef) {
  return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

TEST_F(SdlX11ReaderDesktop, AHintShowsItsOnePixelFrameOverThePage) {
  const TempFolder temp;
  TReaderDriver reader({SystemNameToWide((temp.Path() / "Vellumor").string())});
  reader.Form().SetBounds(200, 120, 750, 550);
  TXScreen::SettleFor(600);
  const uintptr_t formX = WinDriver::NativeWindow(reader.Form().GetHandle());
  ASSERT_NE(formX, 0u);
  RECT shown{};
  ASSERT_TRUE(FScreen.Rect(formX, shown));
  struct TRestore {
    int Kept = Application->HintPause;
    ~TRestore() {
      Application->HintPause = Kept;
      Application->OnShowHint = nullptr;
    }
  } restore;
  Application->HintPause = 100;
  const RECT page = ScreenRectOf(reader, shown, *reader.Form().HtmlControl);
  const uint32_t frame = ScreenColour(GetSysColor(COLOR_WINDOWFRAME));
  const uint32_t face = ScreenColour(GetSysColor(COLOR_INFOBK));
  const uint32_t white = 0xFFFFFF;
  // The pointer rests on the lower part of the Go button: its hint shows below it, on the
  // tab strip, and, where the application moves it down (as an OnShowHint handler may),
  // on the welcome page's white.
  POINT at = ScreenPointOf(reader, shown, "btnGo");
  at.y += reader.Form().btnGo->GetHeight() / 2 - 3;
  for (const int down : {0, 80}) {
    SCOPED_TRACE(down);
    Application->OnShowHint = [down](std::string&, bool&, THintInfo& info) {
      info.HintPos.y += down;
    };
    FScreen.SendMove(at.x, at.y);
    ASSERT_TRUE(HandleUntil(HintShows)) << "no hint showed";
    THintWindow* hint = Application->GetHintWindow();
    const uintptr_t hintX = WinDriver::NativeWindow(hint->GetHandle());
    ASSERT_NE(hintX, 0u);
    // Until the X server shows the hint as drawn; with a pixel around it to see what lies
    // under it.
    RECT r{}, around{};
    std::vector<uint32_t> pixels;
    HandleUntil([&] {
      if (!FScreen.Rect(hintX, r)) return false;
      around = r;
      InflateRect(&around, 1, 1);
      pixels = FScreen.Pixels(around);
      const int aw = around.right - around.left;
      return !pixels.empty() && pixels[static_cast<size_t>(aw + 1)] == frame &&
             pixels[static_cast<size_t>(2 * aw + 2)] == face;
    });
    SavePictureToLookAt(down ? "reader-hint-frame-over-page" : "reader-hint-frame", FScreen);
    const int aw = around.right - around.left, ah = around.bottom - around.top;
    ASSERT_GT(aw, 20);
    ASSERT_GT(ah, 10);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(aw * ah));
    const auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y * aw + x)]; };
    // Every outermost pixel of the hint is the frame's colour; inside it the hint's own
    // colour begins, and the rows next to the frame keep the text's room free of ink.
    int framed = 0, ring = 0, whiteAround = 0, outside = 0;
    for (int y = 0; y < ah; ++y)
      for (int x = 0; x < aw; ++x) {
        const bool out = x == 0 || y == 0 || x == aw - 1 || y == ah - 1;
        const bool edge = !out && (x == 1 || y == 1 || x == aw - 2 || y == ah - 2);
        if (out) {
          ++outside;
          if (pixel(x, y) == white) ++whiteAround;
        } else if (edge) {
          ++ring;
          if (pixel(x, y) == frame) ++framed;
        }
      }
    EXPECT_EQ(framed, ring) << "outermost pixels of the frame's colour";
    for (int x = 2; x < aw - 2; ++x) {
      EXPECT_EQ(pixel(x, 2), face) << "top row, x " << x;
      EXPECT_EQ(pixel(x, ah - 3), face) << "bottom row, x " << x;
    }
    if (down) {
      // Over the page: the hint lies on white (crossed by a heading's rule, perhaps), from
      // which its frame sets it apart.
      EXPECT_GE(r.top, page.top);
      EXPECT_GE(whiteAround, outside * 9 / 10) << "the page's white around the hint";
    }
    FScreen.SendMove(shown.left + 300, shown.top + 300);
    EXPECT_TRUE(HandleUntil([] { return !HintShows(); })) << "the hint stayed";
  }
}

// A database of two articles: "Alpha", a line of text, and "France", whose preformatted
// line is wider than the window, so that the page can move sideways.
std::u16string WriteArticles(const fs::path& folder) {
  std::string wide = " ";
  for (int i = 0; i < 40; ++i)
    wide += "Wide" + std::to_string(i) + " ";
  const std::string path = (folder / "articles.dorv").string();
  WriteTestWikiFile(
      path, TestWikiSite{},
      {{1, "Alpha", "Alpha is the first letter.", "2010-04-30T17:05:00Z"},
       {2, "France", "France is a country.\n\n" + wide + "\n\nThe end.", "2010-04-30T17:05:00Z"}});
  return SystemNameToWide(path);
}

TEST_F(SdlX11ReaderDesktop, AltLeftAndAltRightGoThroughTheHistoryAndLeaveThePageWhereItIs) {
  const TempFolder temp;
  const std::u16string database = WriteArticles(temp.Path());
  TReaderDriver reader({SystemNameToWide((temp.Path() / "Vellumor").string()), database, u"Alpha"});
  reader.Form().SetBounds(200, 120, 500, 450);
  reader.Form().Navigate("/wiki/France", -1, false);
  TXScreen::SettleFor(600);
  const uintptr_t formX = WinDriver::NativeWindow(reader.Form().GetHandle());
  ASSERT_NE(formX, 0u);
  RECT shown{};
  ASSERT_TRUE(FScreen.Rect(formX, shown));
  THtmlControl& viewer = *reader.Form().HtmlControl;
  const RECT page = ScreenRectOf(reader, shown, viewer);
  // The person clicks into the page, which takes the keys.
  FScreen.Click((page.left + page.right) / 2, page.bottom - 20);
  TXScreen::Settle();
  ASSERT_TRUE(viewer.Focused());
  const std::vector<uint32_t> seen = FScreen.Pixels(page);
  ASSERT_FALSE(seen.empty());
  const auto save = [&](const std::string& name) {
    SavePictureToLookAt("reader-history-keys-" + name, FScreen);
  };
  save("before");
  // The right arrow alone moves the page sideways, and the left one brings it back: the
  // picture shows a move.
  FScreen.PressKey(XK_Right);
  TXScreen::Settle();
  EXPECT_GT(viewer.GetHScrollPos(), 0);
  EXPECT_NE(FScreen.Pixels(page), seen) << "the page did not move sideways";
  FScreen.PressKey(XK_Left);
  TXScreen::Settle();
  ASSERT_EQ(viewer.GetHScrollPos(), 0);
  ASSERT_EQ(FScreen.Pixels(page), seen);
  // Back, forward, and forward again at the end of the history: each time France shows,
  // it shows as it did, the first letters of its lines whole.
  struct TStep {
    unsigned long Key;
    const char* Url;
  } const steps[] = {{XK_Left, "/wiki/Alpha"},
                     {XK_Right, "/wiki/France"},
                     {XK_Right, "/wiki/France"},
                     {XK_Right, "/wiki/France"}};
  int n = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(n);
    FScreen.PressKeys({XK_Alt_L, step.Key});
    TXScreen::Settle();
    EXPECT_EQ(reader.CurrentUrl(), step.Url);
    EXPECT_EQ(viewer.GetHScrollPos(), 0);
    if (reader.CurrentUrl() == "/wiki/France") {
      const bool same = FScreen.Pixels(page) == seen;
      EXPECT_TRUE(same) << "the page moved sideways";
      if (!same) save("moved-" + std::to_string(n));
    }
    ++n;
  }
}

// The window's name as the window manager reads it, once it is name; false when it is not
// within ten seconds.
bool NamedWithin(TXScreen& screen, uintptr_t window, const std::string& name, std::string& read) {
  std::string type;
  return HandleUntil([&] {
    read = screen.TextProperty(window, "_NET_WM_NAME", type);
    return read == name && type == "UTF8_STRING";
  });
}

TEST_F(SdlX11ReaderDesktop, TheWelcomePageFromTheOptionsMenuNamesNoArticleInTheTitleBar) {
  const TempFolder temp;
  const std::u16string database = WriteArticles(temp.Path());
  TReaderDriver reader(
      {SystemNameToWide((temp.Path() / "Vellumor").string()), database, u"France"});
  reader.Form().SetBounds(200, 120, 750, 550);
  TXScreen::SettleFor(600);
  const uintptr_t formX = WinDriver::NativeWindow(reader.Form().GetHandle());
  ASSERT_NE(formX, 0u);
  std::string read;
  EXPECT_TRUE(NamedWithin(FScreen, formX, "Vellumor 1.1.0 | articles.dorv | France", read)) << read;
  RECT shown{};
  ASSERT_TRUE(FScreen.Rect(formX, shown));
  // Options, then its first item, Help, chosen with the keys while the menu shows.
  bool chosen = false;
  SetDialogHook([&](HWND) {
    if (chosen) return;
    chosen = true;
    FScreen.SendChord({XK_Down});
    FScreen.SendChord({XK_Return});
  });
  const POINT options = ScreenPointOf(reader, shown, "btnOptions");
  FScreen.SendClick(options.x, options.y);
  const bool welcome = HandleUntil([&] { return reader.CurrentUrl() == "help://help"; });
  SetDialogHook({});
  ASSERT_TRUE(welcome) << "Help was not chosen";
  EXPECT_TRUE(NamedWithin(FScreen, formX, "Vellumor 1.1.0 | articles.dorv", read)) << read;
  // Back on the article, the title bar names it again.
  FScreen.PressKeys({XK_Alt_L, XK_Left});
  EXPECT_TRUE(NamedWithin(FScreen, formX, "Vellumor 1.1.0 | articles.dorv | France", read)) << read;
}

// One start of the reader, as the program runs: from its start routine, through its
// message loop, to its window's destruction, in a process of its own.
class SdlX11ReaderProgramDeathTest : public SdlX11ReaderDesktop {};

// What one start of the reader saw: where its window showed first and, after what the
// person did, when it was closed; whether it was maximized then.
struct TSeen {
  RECT Started{}, Closed{};
  bool StartedMaximized = false, ClosedMaximized = false;
};

enum class TDo { Nothing, Move, Maximize, Restore };

// Starts the reader with the program folder's settings, does what is asked through the
// window manager, closes it with Alt+F4 and runs the program's loop and end; what it saw
// is written to the file seen. Runs in the program's own process.
void RunReader(const fs::path& folder, TDo what, const fs::path& seen) {
  SetAppParams({SystemNameToWide((folder / "Vellumor").string())});
  Vellumor_Form_Main::TfrmMain* form = StartVellumor();
  form->Show();
  TXScreen screen;
  const HWND wnd = form->GetHandle();
  const uintptr_t x = WinDriver::NativeWindow(wnd);
  TXScreen::SettleFor(600);
  TSeen s;
  screen.Rect(x, s.Started);
  s.StartedMaximized = IsZoomed(wnd);
  POINT title{};
  screen.TitleBarPoint(x, title);
  if (what == TDo::Move) screen.Drag(title.x, title.y, title.x + 70, title.y + 50);
  // A double click on the title bar maximizes a window, and restores a maximized one.
  if (what == TDo::Maximize || what == TDo::Restore) screen.DoubleClick(title.x, title.y);
  TXScreen::SettleFor(600);
  screen.Rect(x, s.Closed);
  s.ClosedMaximized = IsZoomed(wnd);
  std::ofstream(seen) << s.Started.left << ' ' << s.Started.top << ' ' << s.Started.right << ' '
                      << s.Started.bottom << ' ' << s.StartedMaximized << ' ' << s.Closed.left
                      << ' ' << s.Closed.top << ' ' << s.Closed.right << ' ' << s.Closed.bottom
                      << ' ' << s.ClosedMaximized << '\n';
  screen.SendChord({XK_Alt_L, XK_F4});
  Application->Run();
  delete form;
}

TSeen ReadSeen(const fs::path& seen) {
  TSeen s;
  std::ifstream(seen) >> s.Started.left >> s.Started.top >> s.Started.right >> s.Started.bottom >>
      s.StartedMaximized >> s.Closed.left >> s.Closed.top >> s.Closed.right >> s.Closed.bottom >>
      s.ClosedMaximized;
  return s;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  std::ostringstream s;
  s << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
  return s.str();
}

TEST_F(SdlX11ReaderProgramDeathTest, ThePlacementSurvivesClosingTheWindow) {
  // Each start is a program of its own (its window system and its settings read afresh),
  // not a copy of the test program's process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each start runs this test again up to its step: the folder is made once, by the test
  // program, which hands its name on through the environment.
  const char* const kVariable = "VELLUMOR_PLACEMENT_TEST_FOLDER";
  const bool first = std::getenv(kVariable) == nullptr;
  std::optional<TempFolder> made;
  if (first) made.emplace();
  const fs::path folder = first ? made->Path() : fs::path(std::getenv(kVariable));
  struct TForget {
    bool Owner;
    const char* Variable;
    ~TForget() {
      if (Owner) unsetenv(Variable);
    }
  } forget{first, kVariable};
  if (first) setenv(kVariable, folder.c_str(), 1);
  const fs::path seen = folder / "seen", ini = folder / "Vellumor.ini";
  const TDo steps[] = {TDo::Nothing, TDo::Move, TDo::Maximize, TDo::Restore};
  std::vector<TSeen> starts;
  for (TDo step : steps) {
    EXPECT_EXIT(
        {
          RunReader(folder, step, seen);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (!first) continue;
    starts.push_back(ReadSeen(seen));
    // The first start had no settings file; every start writes one.
    EXPECT_TRUE(fs::exists(ini));
  }
  if (!first) return;
  ASSERT_EQ(starts.size(), 4u);
  // Closed as it was first placed, the window comes back exactly there.
  EXPECT_FALSE(starts[0].StartedMaximized);
  EXPECT_TRUE(SameRect(starts[1].Started, starts[0].Closed))
      << Show(starts[1].Started) << " after " << Show(starts[0].Closed);
  // Moved, it comes back where it was moved to.
  EXPECT_EQ(starts[1].Closed.left, starts[1].Started.left + 70);
  EXPECT_EQ(starts[1].Closed.top, starts[1].Started.top + 50);
  EXPECT_TRUE(SameRect(starts[2].Started, starts[1].Closed))
      << Show(starts[2].Started) << " after " << Show(starts[1].Closed);
  // Closed maximized, it comes back maximized, the whole window on the screen, and
  // restored it goes back to where it was before.
  EXPECT_TRUE(starts[2].ClosedMaximized);
  EXPECT_TRUE(starts[3].StartedMaximized);
  EXPECT_GE(starts[3].Started.left, 0);
  EXPECT_GT(starts[3].Started.top, 0);
  EXPECT_FALSE(starts[3].ClosedMaximized);
  EXPECT_TRUE(SameRect(starts[3].Closed, starts[1].Closed))
      << Show(starts[3].Closed) << " after " << Show(starts[1].Closed);
  TIniFile file(ini.string());
  EXPECT_EQ(file.ReadString("frmMain", "ShowCmd", ""), "1");
  EXPECT_EQ(file.ReadString("frmMain", "NormPos", ""), Show(starts[1].Closed));
}

} // namespace
