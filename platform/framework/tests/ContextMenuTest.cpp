// Context menus: releasing the right button, Shift+F10 and the menu key ask the window for
// its context menu (WM_CONTEXTMENU, passed on to the parents while nobody takes it), and a
// control with a PopupMenu opens it: at the mouse, or from the keyboard at the control. A
// control without a menu of its own (a button; an edit has the system's) passes the
// request on to its parents.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class TAsk { RightClick, ShiftF10, MenuKey };
enum class TTarget { Edit, Label, ButtonInPanel };

struct TCase {
  TAsk Ask;
  TTarget Target;
};

std::string NameOf(const ::testing::TestParamInfo<TCase>& info) {
  static const char* asks[] = {"RightClick", "ShiftF10", "MenuKey"};
  static const char* targets[] = {"OnAnEdit", "OnALabel", "OnAButtonWithoutMenuInAPanelWithOne"};
  return std::string(asks[static_cast<int>(info.param.Ask)]) +
         targets[static_cast<int>(info.param.Target)];
}

class ContextMenu : public TFormFixture, public ::testing::WithParamInterface<TCase> {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 400, 300);
    FPanel = Add<TPanel>(10, 10, 300, 200);
    FEdit = new TEdit(FForm.get());
    FEdit->SetBounds(20, 20, 150, 24);
    FEdit->SetParent(FPanel);
    FButton = new TButton(FForm.get());
    FButton->SetBounds(20, 60, 150, 24);
    FButton->SetParent(FPanel);
    FLabel = new TLabel(FForm.get());
    FLabel->SetCaption("Label with a menu");
    FLabel->SetBounds(20, 100, 150, 20);
    FLabel->SetParent(FPanel);
    FMenu = new TPopupMenu(FForm.get());
    auto* item = new TMenuItem(FForm.get());
    item->SetCaption("Item");
    FMenu->GetItems()->Add(item);
    FMenu->OnPopup = [this](TObject*) { FPoppedFor = FMenu->PopupComponent; };
    FForm->Show();
    Application->ProcessMessages();
  }

  TPanel* FPanel;
  TEdit* FEdit;
  TButton* FButton;
  TLabel* FLabel;
  TPopupMenu* FMenu;
  TComponent* FPoppedFor = nullptr;
};

TEST_P(ContextMenu, OpensThePopupMenuOfTheControlOrOfTheNearestParentWithOne) {
  TControl* owner = nullptr;
  switch (GetParam().Target) {
  case TTarget::Edit:
    FEdit->SetPopupMenu(FMenu);
    owner = FEdit;
    break;
  case TTarget::Label:
    FLabel->SetPopupMenu(FMenu);
    owner = FLabel;
    break;
  case TTarget::ButtonInPanel:
    FPanel->SetPopupMenu(FMenu);
    owner = FPanel;
    break;
  }
  // The keys ask the focused control: the edit with the menu, else the button.
  TWinControl* focused =
      GetParam().Target == TTarget::Edit ? static_cast<TWinControl*>(FEdit) : FButton;
  focused->SetFocus();
  Application->ProcessMessages();
  // The menu's loop shows its window to the dialog hook: where it opened, then Escape.
  RECT shown{};
  int menus = 0;
  SetDialogHook([&](HWND menu) {
    if (menus++ == 0) GetWindowRect(menu, &shown);
    PressKey(VK_ESCAPE);
  });
  POINT expected{};
  switch (GetParam().Ask) {
  case TAsk::RightClick: {
    TControl* at = GetParam().Target == TTarget::Label  ? static_cast<TControl*>(FLabel)
                   : GetParam().Target == TTarget::Edit ? static_cast<TControl*>(FEdit)
                                                        : FButton;
    const POINT p{at->GetLeft() + 30, at->GetTop() + 8};
    WinDriver::MouseButton(FPanel->GetHandle(), p.x, p.y, 1, true);
    Application->ProcessMessages();
    EXPECT_EQ(menus, 0) << "the menu opens when the button is released";
    WinDriver::MouseButton(FPanel->GetHandle(), p.x, p.y, 1, false);
    expected = FPanel->ClientToScreen(p);
    break;
  }
  case TAsk::ShiftF10:
    PressKey(VK_F10, {VK_SHIFT});
    expected = owner->ClientToScreen(POINT{0, 0});
    break;
  case TAsk::MenuKey:
    WinDriver::Key(VK_APPS, true);
    Application->ProcessMessages();
    EXPECT_EQ(menus, 0) << "the menu opens when the key is released";
    WinDriver::Key(VK_APPS, false);
    expected = owner->ClientToScreen(POINT{0, 0});
    break;
  }
  Application->ProcessMessages();
  SetDialogHook({});
  if (GetParam().Target == TTarget::Label && GetParam().Ask != TAsk::RightClick) {
    // A label takes no focus: the keys ask the focused button, which has no menu.
    EXPECT_EQ(menus, 0);
    return;
  }
  ASSERT_EQ(menus > 0, true) << "no popup menu opened";
  EXPECT_EQ(FPoppedFor, owner);
  EXPECT_EQ(shown.left, expected.x);
  EXPECT_EQ(shown.top, expected.y);
}

TEST_F(TFormFixture, MenuKeysWithoutAnyPopupMenuOpenNothingAndLeaveTheButtonAsItWas) {
  FForm = std::make_unique<TForm>(nullptr);
  FForm->SetBounds(100, 100, 300, 200);
  auto* button = Add<TButton>(10, 10, 150, 24);
  button->SetCaption("text");
  FForm->Show();
  button->SetFocus();
  Application->ProcessMessages();
  int menus = 0;
  SetDialogHook([&](HWND) {
    ++menus;
    WinDriver::Key(VK_ESCAPE, true);
  });
  PressKey(VK_APPS);
  WinDriver::MouseButton(button->GetHandle(), 5, 5, 1, true);
  WinDriver::MouseButton(button->GetHandle(), 5, 5, 1, false);
  Application->ProcessMessages();
  SetDialogHook({});
  EXPECT_EQ(menus, 0);
  EXPECT_EQ(button->GetCaption(), "text");
}

// The menu holds the pointer: a press of either button at a point outside every window of
// the program (the desktop, another program) ends it without a choice and reaches nothing,
// and the next click counts; in both of the menu's loops, the framework's pop-up menu and
// the edit's own menu of handles.
TEST_F(TFormFixture, APressOutsideEveryWindowOfTheProgramEndsAPopUpMenu) {
  FForm = std::make_unique<TForm>(nullptr);
  FForm->SetBounds(100, 100, 300, 200);
  auto* button = Add<TButton>(10, 10, 150, 24);
  auto* edit = Add<TEdit>(10, 50, 150, 24);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  bool chosen = false;
  TPopupMenu* menu = AddOneItemMenu(chosen);
  FForm->Show();
  Application->ProcessMessages();
  // A point of the screen far from the form, in its client coordinates.
  const POINT outside = FForm->ScreenToClient(POINT{1000, 800});
  for (const bool editMenu : {false, true}) {
    for (const int pressed : {0, 1}) {
      SCOPED_TRACE(std::string(editMenu ? "edit's menu" : "pop-up menu") +
                   (pressed ? ", right button" : ", left button"));
      int idle = 0;
      SetDialogHook([&](HWND window) {
        if (++idle == 1) {
          WinDriver::MouseButton(FForm->GetHandle(), outside.x, outside.y, pressed, true);
          WinDriver::MouseButton(FForm->GetHandle(), outside.x, outside.y, pressed, false);
          // The loop comes back here if the press went nowhere.
          PostMessageA(window, WM_NULL, 0, 0);
        } else {
          // The menu stayed: it is closed the test's own way.
          PressKey(VK_ESCAPE);
        }
      });
      if (editMenu) {
        WinDriver::MouseButton(edit->GetHandle(), 5, 5, 1, true);
        WinDriver::MouseButton(edit->GetHandle(), 5, 5, 1, false);
        Application->ProcessMessages();
      } else {
        const POINT at = FForm->ClientToScreen(POINT{40, 100});
        menu->Popup(at.x, at.y);
      }
      SetDialogHook({});
      EXPECT_EQ(idle, 1) << "the menu stayed open";
      EXPECT_FALSE(chosen);
      clicks = 0;
      WinDriver::Click(button->GetHandle(), 5, 5);
      Application->ProcessMessages();
      EXPECT_EQ(clicks, 1) << "the next click did not count";
    }
  }
}

TEST_F(TFormFixture, APopUpMenuHasTheClassicRaisedFrameAndItsItemsInside) {
  FForm = std::make_unique<TForm>(nullptr);
  FForm->SetBounds(100, 100, 300, 200);
  bool chosen = false;
  TPopupMenu* menu = AddOneItemMenu(chosen);
  FForm->Show();
  Application->ProcessMessages();
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  SetDialogHook([&](HWND window) {
    if (pixels.empty()) {
      pixels = WinDriver::Capture(window, width, height);
      SavePictureToLookAt("popup-menu", window);
    }
    PressKey(VK_ESCAPE);
  });
  menu->Popup(150, 150);
  SetDialogHook({});
  ASSERT_GT(width, 8);
  ASSERT_GT(height, 8);
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  const auto color = [](int index) {
    const COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  };
  // The outer edge light above and left, darkest below and right; the inner one white and
  // shadowed; then the menu's colour.
  const int mx = width / 2, my = height / 2, r = width - 1, b = height - 1;
  EXPECT_EQ(at(mx, 0), color(COLOR_3DLIGHT));
  EXPECT_EQ(at(0, my), color(COLOR_3DLIGHT));
  EXPECT_EQ(at(mx, b), color(COLOR_3DDKSHADOW));
  EXPECT_EQ(at(r, my), color(COLOR_3DDKSHADOW));
  EXPECT_EQ(at(mx, 1), color(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(1, my), color(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(mx, b - 1), color(COLOR_BTNSHADOW));
  EXPECT_EQ(at(r - 1, my), color(COLOR_BTNSHADOW));
  EXPECT_EQ(at(2, 2), color(COLOR_MENU));
  EXPECT_EQ(at(r - 2, b - 2), color(COLOR_MENU));
}

INSTANTIATE_TEST_SUITE_P(Asks, ContextMenu,
                         ::testing::Values(TCase{TAsk::RightClick, TTarget::Edit},
                                           TCase{TAsk::RightClick, TTarget::Label},
                                           TCase{TAsk::RightClick, TTarget::ButtonInPanel},
                                           TCase{TAsk::ShiftF10, TTarget::Edit},
                                           TCase{TAsk::ShiftF10, TTarget::Label},
                                           TCase{TAsk::ShiftF10, TTarget::ButtonInPanel},
                                           TCase{TAsk::MenuKey, TTarget::Edit},
                                           TCase{TAsk::MenuKey, TTarget::Label},
                                           TCase{TAsk::MenuKey, TTarget::ButtonInPanel}),
                         NameOf);

} // namespace
