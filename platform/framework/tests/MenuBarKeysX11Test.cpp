// The menu bar opened from the keyboard with real keys on an X server (CTest runs them on
// the SDL2 backend under Xvfb, without and with a window manager), while a text box of the
// form has the focus: F10 or Alt pressed alone opens the first menu, Alt with a letter the
// menu it is the accelerator of; Alt with a letter no menu has opens nothing, not even when
// Alt is let go. Skipped elsewhere.
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/XFormFixture.h"

#include "platform/win/WinDialogs.h"
#include "platform/win/tests/support/XScreen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct TCase {
  const char* Name;
  std::vector<unsigned long> Keys; // pressed together
  // Pressed once the menu shows; Enter then chooses the selected item.
  std::vector<unsigned long> InMenu;
  const char* Chosen; // nullptr: no menu opens
};

class SdlX11MenuBarKeys : public TXFormFixture, public ::testing::WithParamInterface<TCase> {
protected:
  SdlX11MenuBarKeys() : TXFormFixture("Menu bar keys") {}
  void TearDown() override {
    SetDialogHook({});
    TXFormFixture::TearDown();
  }
  // A menu of the bar with the items captions; choosing one puts its caption in FChosen.
  void AddMenu(TMainMenu* menu, const char* caption, std::initializer_list<const char*> items) {
    auto* top = new TMenuItem(FForm.get());
    top->SetCaption(caption);
    for (const char* c : items) {
      auto* item = new TMenuItem(FForm.get());
      item->SetCaption(c);
      item->OnClick = [this, c](TObject*) { FChosen = c; };
      top->Add(item);
    }
    menu->GetItems()->Add(top);
  }
  std::string FChosen;
};

TEST_P(SdlX11MenuBarKeys, OpenTheMenuFromATextBox) {
  const TCase& c = GetParam();
  auto* menu = new TMainMenu(FForm.get());
  AddMenu(menu, "&File", {"&Open", "&Save"});
  AddMenu(menu, "&Edit", {"&Undo"});
  FForm->SetMenu(menu);
  auto* edit = Add<TEdit>(20, 20, 160, 24);
  Show();
  edit->SetFocus();
  TXScreen::Settle();
  ASSERT_TRUE(edit->Focused());
  bool opened = false;
  // The menu's loop calls the hook whenever it is idle: the keys go once it shows.
  SetDialogHook([&](HWND) {
    if (opened) return;
    opened = true;
    SavePictureToLookAt(std::string("x11-menu-bar-by-") + c.Name, *FX);
    for (unsigned long key : c.InMenu)
      FX->SendChord({key});
    FX->SendChord({XK_Return});
  });
  if (c.Keys.size() == 1)
    FX->SendChord({c.Keys[0]});
  else
    FX->SendChord({c.Keys[0], c.Keys[1]});
  TXScreen::SettleFor(1000);
  SetDialogHook({});
  if (!c.Chosen) {
    EXPECT_FALSE(opened) << "a menu opened";
    return;
  }
  EXPECT_TRUE(opened) << "no menu opened";
  EXPECT_EQ(FChosen, c.Chosen);
}

INSTANTIATE_TEST_SUITE_P(SdlX11, SdlX11MenuBarKeys,
                         ::testing::Values(TCase{"f10-then-down", {XK_F10}, {XK_Down}, "&Save"},
                                           TCase{"alt-alone", {XK_Alt_L}, {}, "&Open"},
                                           TCase{"alt-e", {XK_Alt_L, XK_e}, {}, "&Undo"},
                                           TCase{"alt-z", {XK_Alt_L, XK_z}, {}, nullptr}),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           std::string name;
                           for (const char* p = info.param.Name; *p; ++p)
                             if (*p != '-') name += *p;
                           return name;
                         });

} // namespace
