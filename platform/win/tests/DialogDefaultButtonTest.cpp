// The default button of the window system's dialogs follows the focus: while a push button
// has the focus it carries the default frame and Enter presses it; with the focus on any
// other control the dialog's own default button does. Off-screen on a dialog of the test's
// own, and (SdlX11DialogKeys, which CTest runs on the SDL2 backend under Xvfb, without and
// with a window manager) in the open, save and font dialogs with real keys, with pictures.
#include "platform/win/CommDlg.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/ModalDialog.h"
#include "platform/win/tests/support/XScreen.h"

#include "platform/rtl/SysUtils.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Framed(HWND button) {
  return (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// ---------------------------------------------------------------------------
// Off-screen: a dialog with a text box, OK (its default), Cancel and an owner-drawn button

constexpr LPCWSTR kDialogClass = u"DefaultButtonTestDialog";
constexpr int kDrawnId = 3;
// Whether the dialog names its default button (DM_GETDEFID), and the commands it got.
bool gNamesDefault = true;
std::vector<int> gCommands;

LRESULT DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) gCommands.push_back(LOWORD(wp));
  if (msg == DM_GETDEFID && gNamesDefault) return MAKELRESULT(IDOK, DC_HASDEFID);
  return DefWindowProcW(wnd, msg, wp, lp);
}

class DialogDefaultButton : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardControls();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassW(&wc);
    gNamesDefault = true;
    gCommands.clear();
    FDialog = CreateWindowExW(0, kDialogClass, u"Dialog", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    // Children in z-order, the newest first: the tab order is the text box, OK, Cancel and
    // the owner-drawn button.
    FDrawn = Child(u"BUTTON", BS_OWNERDRAW, kDrawnId);
    FCancel = Child(u"BUTTON", BS_PUSHBUTTON, IDCANCEL);
    FOk = Child(u"BUTTON", BS_DEFPUSHBUTTON, IDOK);
    FEdit = Child(u"EDIT", ES_AUTOHSCROLL, 10);
    SetFocus(FEdit);
  }
  void TearDown() override { DestroyWindow(FDialog); }
  HWND Child(LPCWSTR cls, DWORD style, int id) {
    FTop += 30;
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, FTop, 60,
                           20, FDialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
  }
  // The key pressed, and what it caused handled through the dialog keys.
  void Press(WORD vk, std::initializer_list<WORD> modifiers = {}) {
    PressKey(vk, modifiers);
    Pump();
  }
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(FDialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
  }
  int FTop = 0;
  HWND FDialog = nullptr, FEdit = nullptr, FOk = nullptr, FCancel = nullptr, FDrawn = nullptr;
};

struct TFocusCase {
  int Tabs;      // from the text box
  bool OkFramed; // what shows the default frame then
  bool CancelFramed;
  int EnterPresses; // the command Enter gives
};

class DialogDefaultButtonFocus : public DialogDefaultButton,
                                 public ::testing::WithParamInterface<TFocusCase> {};

TEST_P(DialogDefaultButtonFocus, TheFocusedPushButtonIsFramedAndEnterPressesIt) {
  const TFocusCase& c = GetParam();
  for (int i = 0; i < c.Tabs; ++i)
    Press(VK_TAB);
  EXPECT_EQ(Framed(FOk), c.OkFramed);
  EXPECT_EQ(Framed(FCancel), c.CancelFramed);
  EXPECT_EQ(GetWindowLongPtrW(FDrawn, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << "left its kind";
  Press(VK_RETURN);
  EXPECT_EQ(gCommands, std::vector<int>{c.EnterPresses});
}

INSTANTIATE_TEST_SUITE_P(Tabs, DialogDefaultButtonFocus,
                         ::testing::Values(TFocusCase{0, true, false, IDOK},
                                           TFocusCase{1, true, false, IDOK},
                                           TFocusCase{2, false, true, IDCANCEL},
                                           TFocusCase{3, false, false, kDrawnId}));

TEST_F(DialogDefaultButton, TheDefaultFrameComesBackWhenTheFocusLeavesTheButtons) {
  Press(VK_TAB);
  Press(VK_TAB);
  ASSERT_TRUE(Framed(FCancel));
  // Back past OK to the text box.
  Press(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(Framed(FOk));
  EXPECT_FALSE(Framed(FCancel));
  Press(VK_TAB, {VK_SHIFT});
  ASSERT_EQ(GetFocus(), FEdit);
  EXPECT_TRUE(Framed(FOk));
  EXPECT_FALSE(Framed(FCancel));
  // A press of the mouse button on Cancel moves the focus, and the frame, to it.
  WinDriver::MouseButton(FCancel, 5, 5, 0, true);
  Pump();
  EXPECT_EQ(GetFocus(), FCancel);
  EXPECT_TRUE(Framed(FCancel));
  EXPECT_FALSE(Framed(FOk));
  WinDriver::MouseButton(FCancel, 5, 5, 0, false);
  Pump();
  EXPECT_EQ(gCommands, std::vector<int>{IDCANCEL});
}

// A window that names no default button (the framework's forms keep their own) keeps its
// frames; Enter on a focused push button still presses that one.
TEST_F(DialogDefaultButton, AWindowThatNamesNoDefaultKeepsItsFrames) {
  gNamesDefault = false;
  Press(VK_TAB);
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), FCancel);
  EXPECT_TRUE(Framed(FOk));
  EXPECT_FALSE(Framed(FCancel));
  Press(VK_RETURN);
  EXPECT_EQ(gCommands, std::vector<int>{IDCANCEL});
}

// ---------------------------------------------------------------------------
// On an X server with real keys

enum class TKeysTo { NameBox, Ok, Cancel };

struct TKeysCase {
  TModalDialog Kind;
  TKeysTo To;
};

std::string KeysCaseName(const ::testing::TestParamInfo<TKeysCase>& info) {
  static const char* kinds[] = {"Open", "Save", "Folder", "MessageBox", "Font"};
  static const char* tos[] = {"NameBox", "Ok", "Cancel"};
  return std::string("EnterOn") + tos[static_cast<int>(info.param.To)] + "Of" +
         kinds[static_cast<int>(info.param.Kind)];
}

class SdlX11DialogKeys : public ::testing::TestWithParam<TKeysCase> {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FX.IsOpen());
    FFolder = std::filesystem::temp_directory_path() /
              ("vellumor-dialog-keys-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(FFolder);
    std::ofstream(FFolder / "chosen.txt") << "x";
  }
  void TearDown() override {
    SetDialogHook({});
    std::error_code ec;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ec);
  }
  TXScreen FX;
  std::filesystem::path FFolder;
};

// The file dialogs start with the focus in the file name box, the font dialog in its list
// of families; Tab reaches the buttons in this many steps.
int TabsTo(TModalDialog kind, TKeysTo to) {
  const bool font = kind == TModalDialog::Font;
  switch (to) {
  case TKeysTo::NameBox:
    return 0;
  case TKeysTo::Ok:
    return font ? 3 : 1;
  case TKeysTo::Cancel:
    return font ? 4 : 3;
  }
  return 0;
}

TEST_P(SdlX11DialogKeys, EnterPressesTheFocusedButtonElseTheDefault) {
  const TKeysCase c = GetParam();
  using Clock = std::chrono::steady_clock;
  constexpr auto kWait = std::chrono::milliseconds(400);
  constexpr auto kGiveUp = std::chrono::seconds(5);
  enum { Start, Tabbing, Reached, Entered, Stuck } step = Start;
  HWND dialog = nullptr, target = nullptr;
  bool okFramed = false, cancelFramed = false, otherWindow = false;
  Clock::time_point at = Clock::now();
  // The dialog's loop calls the hook whenever it is idle: keys are sent as a person presses
  // them, each once the dialog has answered the one before.
  const bool chosen = RunModalDialog(c.Kind, nullptr, [&](HWND shown) {
    const auto now = Clock::now();
    if (dialog && shown != dialog) {
      otherWindow = true; // a message box of the dialog's
      PressKey(VK_ESCAPE);
      return;
    }
    switch (step) {
    case Start:
      if (now - at < kWait) return;
      dialog = shown;
      if (c.Kind != TModalDialog::Font) {
        const std::u16string name = UTF8Decode((FFolder / "chosen.txt").string());
        SetWindowTextW(GetFocus(), name.c_str());
      }
      target = c.To == TKeysTo::Ok       ? GetDlgItem(dialog, IDOK)
               : c.To == TKeysTo::Cancel ? GetDlgItem(dialog, IDCANCEL)
                                         : GetFocus();
      for (int i = 0; i < TabsTo(c.Kind, c.To); ++i)
        FX.SendChord({XK_Tab});
      step = Tabbing;
      at = now;
      return;
    case Tabbing:
      if (GetFocus() == target) {
        step = Reached;
        at = now;
      }
      break;
    case Reached:
      // Once it has painted the frame where it now is.
      if (now - at < kWait) return;
      okFramed = Framed(GetDlgItem(dialog, IDOK));
      cancelFramed = Framed(GetDlgItem(dialog, IDCANCEL));
      if (c.To == TKeysTo::Cancel && c.Kind != TModalDialog::Save)
        SavePictureToLookAt(std::string("x11-dialog-") +
                                (c.Kind == TModalDialog::Font ? "font" : "open") +
                                "-focus-on-cancel",
                            FX);
      FX.SendChord({XK_Return});
      step = Entered;
      at = now;
      return;
    default:
      break;
    }
    if (step != Stuck && now - at > kGiveUp) {
      step = Stuck;
      PressKey(VK_ESCAPE);
    }
  });
  ASSERT_EQ(step, Entered) << "the focus did not reach the button, or Enter ended nothing";
  EXPECT_FALSE(otherWindow);
  const bool onCancel = c.To == TKeysTo::Cancel;
  EXPECT_EQ(chosen, !onCancel) << (onCancel ? "Enter on Cancel chose" : "Enter did not choose");
  EXPECT_EQ(cancelFramed, onCancel) << "Cancel's default frame";
  EXPECT_EQ(okFramed, !onCancel) << "OK's default frame";
}

INSTANTIATE_TEST_SUITE_P(SdlX11, SdlX11DialogKeys,
                         ::testing::Values(TKeysCase{TModalDialog::Open, TKeysTo::NameBox},
                                           TKeysCase{TModalDialog::Open, TKeysTo::Ok},
                                           TKeysCase{TModalDialog::Open, TKeysTo::Cancel},
                                           TKeysCase{TModalDialog::Save, TKeysTo::NameBox},
                                           TKeysCase{TModalDialog::Save, TKeysTo::Ok},
                                           TKeysCase{TModalDialog::Save, TKeysTo::Cancel},
                                           TKeysCase{TModalDialog::Font, TKeysTo::Ok},
                                           TKeysCase{TModalDialog::Font, TKeysTo::Cancel}),
                         KeysCaseName);

} // namespace
