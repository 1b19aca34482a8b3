// Top-level windows as a desktop shows them. Off-screen: a disabled window and its
// children take no input, and a press there brings its modal window forward. On the SDL2
// backend in a real X server (CTest runs these without and with a window manager,
// openbox): pop-ups (menus, hints, drop-down lists) are undecorated, above their owner,
// leave it active and get their clicks; dialogs are transient for their owner, which takes
// no input meanwhile, and their title bars offer what their styles have; a window shows
// where it was placed; a drag that leaves a window still reaches it, release included.
// Input there is real X input.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/ModalDialog.h"
#include "platform/win/tests/support/XScreen.h"

#include "platform/rtl/WinBase.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct TSeen {
  HWND Wnd;
  UINT Msg;
  LPARAM LParam;
};
std::vector<TSeen> gSeen;

LRESULT RecordInputProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN || msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_MOUSEWHEEL)
    gSeen.push_back(TSeen{wnd, msg, lp});
  return DefWindowProcW(wnd, msg, wp, lp);
}

// A pop-up as menus and drop-down lists are: a click does not activate it.
LRESULT PopUpProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return RecordInputProc(wnd, msg, wp, lp);
}

void RegisterRecorder() {
  RegisterStandardControls();
  WNDCLASSW c{};
  c.lpfnWndProc = RecordInputProc;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = u"DesktopRecorder";
  RegisterClassW(&c);
  c.lpfnWndProc = PopUpProc;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_INFOBK + 1));
  c.lpszClassName = u"DesktopPopUp";
  RegisterClassW(&c);
}

size_t SeenBy(HWND wnd, UINT msg) {
  size_t n = 0;
  for (const TSeen& s : gSeen)
    if (s.Wnd == wnd && s.Msg == msg) ++n;
  return n;
}

TEST(DisabledWindow, ItAndItsChildrenTakeNoInputAndAPressBringsItsModalWindowForward) {
  if (std::string(WinDriver::BackendName()) != "offscreen") GTEST_SKIP() << "off-screen input";
  RegisterRecorder();
  HWND top = CreateWindowExW(0, u"DesktopRecorder", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                             100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"DesktopRecorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 30,
                               top, nullptr, nullptr, nullptr);
  HWND modal = CreateWindowExW(WS_EX_DLGMODALFRAME, u"DesktopRecorder", u"Modal",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 600, 500, 200, 100, top, nullptr,
                               nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"DesktopRecorder", u"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               900, 100, 200, 200, nullptr, nullptr, nullptr, nullptr);
  EnableWindow(top, FALSE);
  ShowWindow(modal, SW_SHOW);
  SetActiveWindow(other);
  WinDriver::ProcessMessages();
  gSeen.clear();

  // A press on the enabled child of the disabled window: nothing reaches either, and the
  // modal window comes forward.
  WinDriver::Click(child, 20, 10);
  WinDriver::ProcessMessages();
  EXPECT_EQ(SeenBy(child, WM_LBUTTONDOWN) + SeenBy(top, WM_LBUTTONDOWN), 0u);
  EXPECT_EQ(GetActiveWindow(), modal);
  // Keys for a focus inside the disabled window go nowhere.
  SetFocus(child);
  WinDriver::Key('A', true);
  WinDriver::Key('A', false);
  WinDriver::Text(u"a");
  WinDriver::ProcessMessages();
  EXPECT_EQ(SeenBy(child, WM_KEYDOWN) + SeenBy(child, WM_CHAR), 0u);
  // Nor does the wheel turned over it.
  WinDriver::MouseWheel(child, 20, 10, -120);
  WinDriver::ProcessMessages();
  EXPECT_EQ(SeenBy(child, WM_MOUSEWHEEL) + SeenBy(top, WM_MOUSEWHEEL), 0u);

  // Enabled again, the window takes both.
  EnableWindow(top, TRUE);
  SetFocus(child);
  WinDriver::Click(child, 20, 10);
  WinDriver::Text(u"a");
  WinDriver::ProcessMessages();
  EXPECT_EQ(SeenBy(child, WM_LBUTTONDOWN), 1u);
  EXPECT_EQ(SeenBy(child, WM_CHAR), 1u);
  WinDriver::MouseWheel(child, 20, 10, -120);
  WinDriver::ProcessMessages();
  EXPECT_EQ(SeenBy(child, WM_MOUSEWHEEL), 1u);
  DestroyWindow(other);
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

// Handles the program's messages for ms milliseconds, long enough for the X server and
// the window manager to answer.
void SettleFor(int ms) {
  for (int t = 0; t < ms; t += 100)
    TXScreen::Settle();
}

// Where the window's client area lies on the X screen, once it shows there.
RECT XRectOf(TXScreen& screen, HWND wnd) {
  RECT r{};
  for (int i = 0; i < 50 && !screen.Rect(WinDriver::NativeWindow(wnd), r); ++i)
    TXScreen::Settle();
  return r;
}

// Where another program's window lies: away from the program's own windows.
constexpr RECT kOtherProgram{900, 620, 1200, 820};

class SdlX11Desktop : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
    RegisterRecorder();
    gSeen.clear();
  }
  HWND NewOwner(const char16_t* title) {
    HWND w = CreateWindowExW(0, u"DesktopRecorder", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                             100, 700, 500, nullptr, nullptr, nullptr, nullptr);
    SettleFor(500);
    return w;
  }
  // A child window of owner with the focus.
  HWND FocusedChild(HWND owner) {
    HWND child = CreateWindowExW(0, u"DesktopRecorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 30,
                                 owner, nullptr, nullptr, nullptr);
    SetFocus(child);
    SettleFor(300);
    return child;
  }
  // The shown dialog's X window (0 when none), checked to be a dialog transient for ownerX.
  uintptr_t ShownDialogOf(HWND dialog, uintptr_t ownerX) {
    SettleFor(500);
    const uintptr_t dialogX = WinDriver::NativeWindow(dialog);
    if (!dialogX) return 0;
    EXPECT_EQ(FScreen.TransientFor(dialogX), ownerX);
    EXPECT_EQ(FScreen.WindowType(dialogX), "_NET_WM_WINDOW_TYPE_DIALOG");
    return dialogX;
  }
  // Opens another program's window where kOtherProgram says; its X window id (0 when it
  // could not be opened) and where it shows.
  uintptr_t OpenOtherProgram(RECT& shown) {
    const uintptr_t x = FScreen.OpenOtherProgram("Other program", kOtherProgram);
    return x && FScreen.Rect(x, shown) ? x : 0;
  }
  TXScreen FScreen;
};

TEST_F(SdlX11Desktop, PopUpsShowUndecoratedAboveTheirOwnerWhichStaysActive) {
  HWND top = NewOwner(u"Pop-up owner");
  const uintptr_t topX = WinDriver::NativeWindow(top);
  ASSERT_NE(topX, 0u);
  ASSERT_EQ(GetActiveWindow(), top);
  RECT tr;
  GetWindowRect(top, &tr);
  // A menu (owned, topmost, shown without activation) and a hint (of no owner), both a
  // pop-up with a border.
  struct TCase {
    const char* Name;
    HWND Owner;
  } const cases[] = {{"menu", top}, {"hint", nullptr}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    gSeen.clear();
    HWND pop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"DesktopPopUp", u"",
                               WS_POPUP | WS_BORDER, tr.left + 50, tr.top + 60, 160, 90, c.Owner,
                               nullptr, nullptr, nullptr);
    SetWindowPos(pop, HWND_TOPMOST, tr.left + 50, tr.top + 60, 160, 90,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SettleFor(500);
    const uintptr_t popX = WinDriver::NativeWindow(pop);
    ASSERT_NE(popX, 0u);
    EXPECT_TRUE(FScreen.OverrideRedirect(popX));
    EXPECT_EQ(FScreen.WindowType(popX), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    RECT shown = XRectOf(FScreen, pop), placed;
    GetWindowRect(pop, &placed);
    EXPECT_EQ(shown.left, placed.left);
    EXPECT_EQ(shown.top, placed.top);
    EXPECT_EQ(shown.right - shown.left, 160);
    EXPECT_EQ(shown.bottom - shown.top, 90);
    EXPECT_TRUE(FScreen.IsAbove(popX, topX));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_TRUE(FScreen.HasFocus(topX));

    // A real click on the pop-up reaches it, where it was made (its client area begins
    // inside its one-pixel border); the owner stays active.
    FScreen.Click(shown.left + 30, shown.top + 40);
    EXPECT_EQ(SeenBy(pop, WM_LBUTTONDOWN), 1u);
    for (const TSeen& s : gSeen)
      if (s.Wnd == pop && s.Msg == WM_LBUTTONDOWN) {
        EXPECT_EQ(GET_X_LPARAM(s.LParam), 30 - 1);
        EXPECT_EQ(GET_Y_LPARAM(s.LParam), 40 - 1);
      }
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_TRUE(FScreen.HasFocus(topX));
    // Keys still go to the owner's focus, which the pop-up serves.
    FScreen.PressKey(XK_Down);
    EXPECT_EQ(SeenBy(top, WM_KEYDOWN), 1u);
    DestroyWindow(pop);
  }
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

TEST_F(SdlX11Desktop, TitlesReachTheWindowManagerInUtf8WithLineBreaksAsSpaces) {
  struct TCase {
    const char16_t* Text;
    const char* Shown; // UTF-8
  } const cases[] = {
      {u"Alanine\u2014oxo-acid transaminase \u2013 en dash", "Alanine\xE2\x80\x94oxo-acid "
                                                             "transaminase \xE2\x80\x93 en dash"},
      {u"Plain Latin-1: caf\u00E9", "Plain Latin-1: caf\xC3\xA9"},
      {u"\u65E5\u672C\u8A9E\r\nform\rtwo\nlines",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E form two lines"},
  };
  HWND top = NewOwner(u"First");
  const uintptr_t topX = WinDriver::NativeWindow(top);
  ASSERT_NE(topX, 0u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    // Set on the shown window, and given to a window as it is made.
    SetWindowTextW(top, c.Text);
    HWND made = CreateWindowExW(0, u"DesktopRecorder", c.Text, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                300, 300, 300, 200, nullptr, nullptr, nullptr, nullptr);
    SettleFor(300);
    SavePictureToLookAt("titles-" + std::to_string(&c - cases), FScreen);
    for (const uintptr_t x : {topX, WinDriver::NativeWindow(made)}) {
      for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        std::string type;
        EXPECT_EQ(FScreen.TextProperty(x, property, type), c.Shown) << property;
        EXPECT_EQ(type, "UTF8_STRING") << property;
      }
    }
    DestroyWindow(made);
  }
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

class SdlX11DesktopDeathTest : public SdlX11Desktop {};

TEST_F(SdlX11DesktopDeathTest, RequestsThatMeetAWindowJustGoneEndNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HWND top = NewOwner(u"Owner of a pop-up that goes");
        // A pop-up as menus and hints are, destroyed while requests to it are on their way:
        // each fails, and the program goes on.
        HWND pop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"DesktopPopUp", u"",
                                   WS_POPUP | WS_BORDER, 150, 160, 160, 90, top, nullptr, nullptr,
                                   nullptr);
        SetWindowPos(pop, HWND_TOPMOST, 150, 160, 160, 90, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        SettleFor(300);
        const uintptr_t popX = WinDriver::NativeWindow(pop);
        if (!popX) std::exit(2);
        DestroyWindow(pop);
        WinDriver::ProcessMessages();
        FScreen.SendRequestsTo(popX);
        SettleFor(200);
        DestroyWindow(top);
        WinDriver::ProcessMessages();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

class SdlX11Dialog : public SdlX11Desktop, public ::testing::WithParamInterface<TModalDialog> {};

// Runs the dialog of the kind owned by owner; check runs once, while it shows, with its
// window; then the dialog is cancelled.
void RunDialog(TModalDialog kind, HWND owner, const std::function<void(HWND)>& check) {
  bool checked = false;
  RunModalDialog(kind, owner, [&](HWND dialog) {
    if (checked) return;
    checked = true;
    check(dialog);
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
  });
  EXPECT_TRUE(checked) << "the dialog did not show";
}

TEST_P(SdlX11Dialog, IsTransientForItsOwnerWhichTakesNoInputMeanwhile) {
  HWND owner = NewOwner(u"Dialog owner");
  HWND child = FocusedChild(owner);
  const uintptr_t ownerX = WinDriver::NativeWindow(owner);
  ASSERT_NE(ownerX, 0u);
  RunDialog(GetParam(), owner, [&](HWND dialog) {
    const uintptr_t dialogX = ShownDialogOf(dialog, ownerX);
    ASSERT_NE(dialogX, 0u);
    EXPECT_TRUE(FScreen.IsAbove(dialogX, ownerX));
    // Its title bar offers closing, not maximizing; its owner's offers both.
    if (FScreen.WindowManaged()) {
      EXPECT_TRUE(FScreen.Allows(dialogX, "_NET_WM_ACTION_CLOSE"));
      EXPECT_FALSE(FScreen.Allows(dialogX, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
      EXPECT_TRUE(FScreen.Allows(ownerX, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    }
    // A real click on the owner's child (outside the dialog) and typing: the owner takes
    // neither, and the dialog stays active and above it.
    gSeen.clear();
    RECT cr = XRectOf(FScreen, owner);
    FScreen.Click(cr.left + 30, cr.top + 20);
    SettleFor(300);
    FScreen.PressKey(XK_x);
    EXPECT_EQ(SeenBy(child, WM_LBUTTONDOWN) + SeenBy(owner, WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(SeenBy(child, WM_KEYDOWN) + SeenBy(child, WM_CHAR), 0u);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_TRUE(FScreen.IsAbove(dialogX, ownerX));
  });
  DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

TEST_P(SdlX11Dialog, StaysTheActiveWindowWhenThePersonClicksItsOwner) {
  // Without a window manager a click activates no window.
  if (!FScreen.WindowManaged()) GTEST_SKIP() << "needs a window manager";
  HWND owner = NewOwner(u"Dialog owner");
  const uintptr_t ownerX = WinDriver::NativeWindow(owner);
  ASSERT_NE(ownerX, 0u);
  const RECT ownerShown = XRectOf(FScreen, owner);
  POINT title{};
  ASSERT_TRUE(FScreen.TitleBarPoint(ownerX, title));
  RunDialog(GetParam(), owner, [&](HWND dialog) {
    const uintptr_t dialogX = ShownDialogOf(dialog, ownerX);
    ASSERT_NE(dialogX, 0u);
    // A click into the owner, then one on its title bar: the window manager shows the
    // dialog active each time (its title bar drawn so), and the keys go to it.
    const POINT clicks[] = {{ownerShown.left + 40, ownerShown.top + 40}, title};
    for (const POINT& p : clicks) {
      SCOPED_TRACE(&p == clicks ? "into the owner" : "on the owner's title bar");
      FScreen.Click(p.x, p.y);
      SettleFor(500);
      EXPECT_EQ(FScreen.ActiveWindow(), dialogX) << "the window manager shows the owner active";
      EXPECT_TRUE(FScreen.HasFocus(dialogX));
      EXPECT_EQ(GetActiveWindow(), dialog);
      EXPECT_TRUE(FScreen.IsAbove(dialogX, ownerX));
    }
    SavePictureToLookAt(
        "dialog-active-after-owner-click-" + std::to_string(static_cast<int>(GetParam())), FScreen);
  });
  DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

TEST_P(SdlX11Dialog, OfTheHiddenApplicationWindowBelongsToTheWindowInUse) {
  // The application's window: hidden, of no size; a program's dialogs opened without a
  // form belong to it. The program's form is in use, disabled while the dialog shows.
  HWND application = CreateWindowExW(WS_EX_TOOLWINDOW, u"DesktopRecorder", u"Application", WS_POPUP,
                                     0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND form = NewOwner(u"Form in use");
  HWND child = FocusedChild(form);
  const uintptr_t formX = WinDriver::NativeWindow(form);
  ASSERT_NE(formX, 0u);
  const RECT formShown = XRectOf(FScreen, form);
  EnableWindow(form, FALSE);
  RunDialog(GetParam(), application, [&](HWND dialog) {
    const uintptr_t dialogX = ShownDialogOf(dialog, formX);
    ASSERT_NE(dialogX, 0u);
    const RECT shown = XRectOf(FScreen, dialog);
    EXPECT_NEAR((shown.left + shown.right) / 2, (formShown.left + formShown.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (formShown.top + formShown.bottom) / 2, 1);
    // A real click on the form: the dialog stays above it and active.
    FScreen.Click(formShown.left + 30, formShown.top + 20);
    SettleFor(300);
    EXPECT_EQ(SeenBy(child, WM_LBUTTONDOWN) + SeenBy(form, WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_TRUE(FScreen.IsAbove(dialogX, formX));
  });
  EnableWindow(form, TRUE);
  DestroyWindow(form);
  DestroyWindow(application);
  WinDriver::ProcessMessages();
}

TEST_P(SdlX11Dialog, KeepsItsFocusedControlWhenThePersonComesBack) {
  // Without a window manager a click gives no other window the focus.
  if (!FScreen.WindowManaged()) GTEST_SKIP() << "needs a window manager";
  HWND owner = NewOwner(u"Dialog owner");
  RECT other{};
  const uintptr_t otherX = OpenOtherProgram(other);
  ASSERT_NE(otherX, 0u);
  const RECT ownerShown = XRectOf(FScreen, owner);
  RunDialog(GetParam(), owner, [&](HWND dialog) {
    SettleFor(300);
    const HWND focused = GetFocus();
    ASSERT_TRUE(IsChild(dialog, focused));
    // The person turns to another program and comes back by clicking the window behind
    // the dialog: the keys go where they went before.
    FScreen.Click(other.left + 50, other.top + 50);
    SettleFor(300);
    EXPECT_EQ(GetFocus(), nullptr);
    FScreen.Click(ownerShown.left + 40, ownerShown.top + 40);
    SettleFor(300);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetFocus(), focused);
  });
  FScreen.CloseOtherProgram(otherX);
  DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

std::string DialogKindName(const ::testing::TestParamInfo<TModalDialog>& info) {
  static const char* names[] = {"Open", "Save", "Folder", "MessageBox", "Font"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(SdlX11, SdlX11Dialog,
                         ::testing::Values(TModalDialog::MessageBox, TModalDialog::Open,
                                           TModalDialog::Folder, TModalDialog::Font),
                         DialogKindName);

// Whether the window is of the class (a standard control's).
bool IsOfClass(HWND wnd, const std::u16string& name) {
  char16_t buffer[64] = {};
  const int n = GetClassNameW(wnd, buffer, 64);
  return n > 0 && std::u16string(buffer, static_cast<size_t>(n)) == name;
}

TEST_F(SdlX11Desktop, TabbingOntoTheFileListOfAFileDialogShowsItsFocus) {
  HWND owner = NewOwner(u"File dialog owner");
  bool reached = false;
  size_t marked = 0, width = 0;
  int tabs = 0;
  bool checked = false;
  ULONGLONG last = 0;
  // The dialog's own loop handles the keys: the test waits between its steps, which run
  // whenever that loop is idle.
  RunModalDialog(TModalDialog::Open, owner, [&](HWND dialog) {
    if (checked) return;
    const ULONGLONG now = GetTickCount64();
    if (last == 0) last = now;
    if (now - last < 400) return;
    last = now;
    // Tab through the dialog's controls until the file list has the keys (within a round
    // of them).
    HWND focus = GetFocus();
    const bool onList = IsChild(dialog, focus) && IsOfClass(focus, u"LISTBOX");
    if (!onList && tabs < 12) {
      ++tabs;
      FScreen.SendChord({XK_Tab});
      return;
    }
    // Reached, the list is given a step's time to show what it draws now.
    if (onList && !reached) {
      reached = true;
      return;
    }
    checked = true;
    SavePictureToLookAt("file-list-focused", FScreen);
    if (reached) {
      // The first row's top line, as the X server shows it: the dotted focus rectangle
      // marks every other pixel of it; without it the row's top is the list's white.
      RECT r;
      GetClientRect(focus, &r);
      POINT origin{0, 0};
      ClientToScreen(focus, &origin);
      const std::vector<uint32_t> line =
          FScreen.Pixels(RECT{origin.x, origin.y, origin.x + r.right, origin.y + 1});
      width = line.size();
      const uint32_t white = 0xFFFFFF;
      for (uint32_t pixel : line)
        if (pixel != white) ++marked;
    }
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
  });
  ASSERT_TRUE(checked) << "the dialog did not show";
  ASSERT_TRUE(reached) << "Tab never reached the file list";
  ASSERT_GT(width, 20u);
  EXPECT_GE(marked, width / 3) << "the file list shows no focus";
  DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

TEST_F(SdlX11Desktop, TheClickThatActivatesAWindowAlsoReachesIt) {
  HWND top = NewOwner(u"Clicked window");
  HWND child = CreateWindowExW(0, u"DesktopRecorder", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 40,
                               top, nullptr, nullptr, nullptr);
  const uintptr_t otherX = FScreen.OpenOtherProgram("Other program", kOtherProgram);
  ASSERT_NE(otherX, 0u);
  const RECT shown = XRectOf(FScreen, top);
  RECT other{};
  ASSERT_TRUE(FScreen.Rect(otherX, other));
  // Three times: the other program is used, then a click into the window.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    FScreen.Click(other.left + 50, other.top + 50);
    SettleFor(300);
    gSeen.clear();
    FScreen.Click(shown.left + 40, shown.top + 25);
    SettleFor(300);
    EXPECT_EQ(SeenBy(child, WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(GetActiveWindow(), top);
  }
  FScreen.CloseOtherProgram(otherX);
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

TEST_F(SdlX11Desktop, TextSelectedPastTheWindowsEdgeEndsWhereTheButtonIsReleasedOutside) {
  HWND top = NewOwner(u"Selecting window");
  const std::u16string text = u"Selected past the edge";
  HWND edit = CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10,
                              300, 24, top, nullptr, nullptr, nullptr);
  const uintptr_t otherX = FScreen.OpenOtherProgram("Other program", kOtherProgram);
  ASSERT_NE(otherX, 0u);
  const RECT shown = XRectOf(FScreen, top);
  // The drag starts in a window that has the keyboard, and in one that lost it to another
  // program (whose window is not where the drag goes).
  for (const bool otherHasKeyboard : {false, true}) {
    SCOPED_TRACE(otherHasKeyboard ? "after another program" : "in the window in use");
    SendMessageW(edit, EM_SETSEL, 0, 0);
    if (otherHasKeyboard) FScreen.FocusOtherProgram(otherX);
    SettleFor(300);
    const int y = shown.top + 22;
    FScreen.ButtonDown(shown.left + 14, y);
    FScreen.DragTo(shown.right + 60, y);
    FScreen.ButtonUp(shown.right + 60, y);
    SettleFor(300);
    // The motion outside reached the edit control, and so did the release, which ended
    // the selection.
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, text.size());
    EXPECT_EQ(GetCapture(), nullptr);
  }
  FScreen.CloseOtherProgram(otherX);
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

TEST_F(SdlX11Desktop, AModalDialogTakesKeysAgainWhenThePersonComesBack) {
  HWND owner = NewOwner(u"Font dialog owner");
  RECT other{};
  const uintptr_t otherX = OpenOtherProgram(other);
  ASSERT_NE(otherX, 0u);
  const RECT ownerShown = XRectOf(FScreen, owner);
  enum { Shown, EscapeSent, Stuck } step = Shown;
  ULONGLONG sent = 0;
  RunModalDialog(TModalDialog::Font, owner, [&](HWND dialog) {
    if (step == Shown) {
      SettleFor(300);
      // The person turns to another program, comes back by clicking the window behind
      // the dialog and presses Escape.
      FScreen.Click(other.left + 50, other.top + 50);
      SettleFor(300);
      FScreen.Click(ownerShown.left + 40, ownerShown.top + 40);
      SettleFor(300);
      EXPECT_EQ(GetActiveWindow(), dialog);
      EXPECT_TRUE(GetFocus() == dialog || IsChild(dialog, GetFocus()));
      FScreen.SendChord({XK_Escape});
      step = EscapeSent;
      sent = GetTickCount64();
    } else if (step == EscapeSent && GetTickCount64() - sent > 3000) {
      // The key never reached the dialog: it is closed the test's own way.
      step = Stuck;
      WinDriver::Key(VK_ESCAPE, true);
      WinDriver::Key(VK_ESCAPE, false);
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(step, EscapeSent) << "Escape did not reach the dialog";
  FScreen.CloseOtherProgram(otherX);
  DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

TEST_F(SdlX11Desktop, AWindowShowsWhereItWasPlacedAndReopensThere) {
  HWND first = CreateWindowExW(0, u"DesktopRecorder", u"Placed", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(first, &wp);
  wp.rcNormalPosition = RECT{230, 170, 630, 470};
  wp.showCmd = SW_SHOWNORMAL;
  SetWindowPlacement(first, &wp);
  SettleFor(500);
  RECT shown = XRectOf(FScreen, first), placed;
  GetWindowRect(first, &placed);
  EXPECT_EQ(shown.left, 230);
  EXPECT_EQ(shown.top, 170);
  EXPECT_EQ(placed.left, 230);
  EXPECT_EQ(placed.top, 170);
  // Moved while shown, closed, and opened again with the placement it had.
  SetWindowPos(first, nullptr, 260, 190, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SettleFor(500);
  shown = XRectOf(FScreen, first);
  EXPECT_EQ(shown.left, 260);
  EXPECT_EQ(shown.top, 190);
  GetWindowPlacement(first, &wp);
  DestroyWindow(first);
  SettleFor(300);
  HWND again = CreateWindowExW(0, u"DesktopRecorder", u"Placed again", WS_OVERLAPPEDWINDOW, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  SetWindowPlacement(again, &wp);
  SettleFor(500);
  RECT reopened = XRectOf(FScreen, again);
  EXPECT_EQ(reopened.left, shown.left);
  EXPECT_EQ(reopened.top, shown.top);
  EXPECT_EQ(reopened.right - reopened.left, 400);
  GetWindowRect(again, &placed);
  EXPECT_EQ(placed.left, shown.left);
  EXPECT_EQ(placed.top, shown.top);
  DestroyWindow(again);
  WinDriver::ProcessMessages();
}

} // namespace
