// Where the window system's dialogs and message boxes land: centred on their owner when
// the owner is a shown window, else on the screen, and always fully inside the screen's
// work area. Each case runs off-screen (the window system's placement) and, in the run
// CTest makes under Xvfb on the SDL2 backend, where the X server shows the window.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/ModalDialog.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

enum class TKind { Open, Save, Folder, MessageBox, MustExistBox, Font };
enum class TOwner { None, HiddenNoSize, Visible, VisibleAtCorner };

struct TCase {
  TKind Kind;
  TOwner Owner;
};

std::string NameOf(const ::testing::TestParamInfo<TCase>& info) {
  static const char* kinds[] = {"Open", "Save", "Folder", "MessageBox", "MustExistBox", "Font"};
  static const char* owners[] = {"NoOwner", "HiddenOwnerOfNoSize", "VisibleOwner",
                                 "VisibleOwnerAtTheCorner"};
  return std::string(kinds[static_cast<int>(info.param.Kind)]) + "With" +
         owners[static_cast<int>(info.param.Owner)];
}

// Opens the dialog of the kind with the owner; returns it as shown when it first showed
// (the must-exist case: the message box the chooser shows for a missing file, and the
// chooser in chooserShown), then cancels it.
bool ShowAndMeasure(TKind kind, HWND owner, RECT& shown, RECT& chooserShown) {
  bool measured = false;
  HWND chooser = nullptr;
  static const TModalDialog dialogs[] = {TModalDialog::Open,   TModalDialog::Save,
                                         TModalDialog::Folder, TModalDialog::MessageBox,
                                         TModalDialog::Open,   TModalDialog::Font};
  RunModalDialog(dialogs[static_cast<int>(kind)], owner, [&](HWND dialog) {
    if (kind == TKind::MustExistBox && !chooser) {
      chooser = dialog;
      if (!ShownWindowRect(dialog, chooserShown)) chooserShown = RECT{};
      SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
      WinDriver::Text(u"no-such-file.txt");
      PressKey(VK_RETURN);
      return;
    }
    if (!measured && dialog != chooser) {
      measured = ShownWindowRect(dialog, shown);
      if (!measured) shown = RECT{};
      measured = true;
    }
    PressKey(VK_ESCAPE);
  });
  return measured && shown.right > shown.left;
}

class DialogPlacement : public ::testing::TestWithParam<TCase> {};

TEST_P(DialogPlacement, CentresOnAShownOwnerElseOnTheScreenAndStaysInsideTheWorkArea) {
  if (std::string(WinDriver::BackendName()) == "sdl" && !OnXServer())
    GTEST_SKIP() << "positions are read off-screen or from an X server";
  RegisterStandardControls();
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = u"PlacementOwner";
  RegisterClassW(&c);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  HWND owner = nullptr;
  switch (GetParam().Owner) {
  case TOwner::None:
    break;
  case TOwner::HiddenNoSize: // as the application's window is
    owner = CreateWindowExW(WS_EX_TOOLWINDOW, u"PlacementOwner", u"Hidden owner", WS_POPUP, 0, 0, 0,
                            0, nullptr, nullptr, nullptr, nullptr);
    break;
  case TOwner::Visible:
    owner = CreateWindowExW(0, u"PlacementOwner", u"Owner form", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            100, 80, 700, 560, nullptr, nullptr, nullptr, nullptr);
    break;
  case TOwner::VisibleAtCorner:
    owner = CreateWindowExW(0, u"PlacementOwner", u"Owner form", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            sw - 100, sh - 60, 300, 200, nullptr, nullptr, nullptr, nullptr);
    break;
  }
  if (GetParam().Owner != TOwner::None) {
    ASSERT_NE(owner, nullptr);
  }
  WinDriver::ProcessMessages();
  RECT ownerShown{};
  if (owner && IsWindowVisible(owner)) {
    ASSERT_TRUE(ShownWindowRect(owner, ownerShown));
  }
  // Read once the owner shows: a window manager's frames, once known, keep windows further in.
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));

  RECT r{}, chooser{};
  ASSERT_TRUE(ShowAndMeasure(GetParam().Kind, owner, r, chooser)) << "the dialog did not show";
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Always all of it on the screen.
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  if (GetParam().Kind == TKind::MustExistBox) {
    // The chooser, a shown window, owns its message box.
    EXPECT_NEAR(cx, (chooser.left + chooser.right) / 2, 1);
    EXPECT_NEAR(cy, (chooser.top + chooser.bottom) / 2, 1);
  } else {
    switch (GetParam().Owner) {
    case TOwner::None:
    case TOwner::HiddenNoSize:
      EXPECT_NEAR(cx, (work.left + work.right) / 2, 1);
      EXPECT_NEAR(cy, (work.top + work.bottom) / 2, 1);
      break;
    case TOwner::Visible:
      EXPECT_NEAR(cx, (ownerShown.left + ownerShown.right) / 2, 1);
      EXPECT_NEAR(cy, (ownerShown.top + ownerShown.bottom) / 2, 1);
      break;
    case TOwner::VisibleAtCorner:
      // Centred on the owner it would stick out at the right and at the bottom.
      EXPECT_EQ(r.right, work.right);
      EXPECT_EQ(r.bottom, work.bottom);
      break;
    }
  }
  if (owner) DestroyWindow(owner);
  WinDriver::ProcessMessages();
}

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  for (TKind k : {TKind::Open, TKind::Save, TKind::Folder, TKind::MessageBox, TKind::MustExistBox,
                  TKind::Font})
    for (TOwner o : {TOwner::None, TOwner::HiddenNoSize, TOwner::Visible, TOwner::VisibleAtCorner})
      cases.push_back(TCase{k, o});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SdlX11, DialogPlacement, ::testing::ValuesIn(AllCases()), NameOf);

} // namespace
