// Tool bars driven with the mouse and the keyboard: buttons placed in rows that wrap, check
// buttons and groups, the drop-down menu opened below its button and chosen from with the
// keys, accelerators of the captions, hot images under the mouse, hints, the link to an
// action, and the picture of a wrapped bar and its open menu compared with stored ones.
#include "platform/framework/ToolBar.h"

#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinDialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a narrow form with a flat, captioned tool bar of six buttons, then works it with
// simulated mouse, keys and clock. Clicks and menu choices append their captions to FLog, so one
// string shows what fired and in which order; FButtons keeps the buttons in creation order, and
// the tests address them by index. ClickOn queues the input and handles it before returning. A
// drop-down menu opens and is answered within that call, so tests that open one install a dialog
// hook first, and TearDown removes it.
class ToolBars : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 180, 200);
    FImages = new TImageList(FForm.get());
    // Both lists hold the same five squares and differ only in the last colour, white or yellow,
    // so one image index serves the normal and the hot picture.
    AddSquareImages(FImages, 16, 2, {clRed, clGreen, clBlue, clOlive, clPurple}, clWhite);
    FHot = new TImageList(FForm.get());
    AddSquareImages(FHot, 16, 2, {clRed, clGreen, clBlue, clOlive, clPurple}, clYellow);
    FBar = new TToolBar(FForm.get());
    FBar->SetParent(FForm.get());
    FBar->SetImages(FImages);
    FBar->SetHotImages(FHot);
    FBar->SetShowCaptions(true);
    FBar->SetFlat(true);
    FBar->SetAutoSize(true);
    FMenu = new TPopupMenu(FForm.get());
    for (const char* caption : {"Recent", "Other..."}) {
      auto* item = new TMenuItem(FForm.get());
      item->SetCaption(caption);
      item->OnClick = [this, caption](TObject*) { FLog += std::string("menu:") + caption + ";"; };
      FMenu->GetItems()->Add(item);
    }
    struct Spec {
      const char* caption;
      TToolButtonStyle style;
      bool grouped;
    };
    const Spec specs[] = {{"&Open", TToolButtonStyle::tbsDropDown, false},
                          {"&Save", TToolButtonStyle::tbsButton, false},
                          {"", TToolButtonStyle::tbsDivider, false},
                          {"&Bold", TToolButtonStyle::tbsCheck, false},
                          {"&Left", TToolButtonStyle::tbsCheck, true},
                          {"&Right", TToolButtonStyle::tbsCheck, true}};
    int image = 0;
    for (const Spec& spec : specs) {
      auto* b = new TToolButton(FForm.get());
      b->SetParent(FBar);
      b->SetStyle(spec.style);
      b->SetCaption(spec.caption);
      b->SetGrouped(spec.grouped);
      // The divider takes no image and uses up no number, so the other five buttons get 0 to 4,
      // just as many as the lists hold.
      if (spec.style != TToolButtonStyle::tbsDivider) b->SetImageIndex(image++);
      const std::string caption = spec.caption;
      // The caption is logged as set, with its ampersand, which is why the expected logs read
      // "&Bold;" and not "Bold;".
      b->OnClick = [this, caption](TObject*) { FLog += caption + ";"; };
      FButtons.push_back(b);
    }
    FButtons[0]->SetDropdownMenu(FMenu);
    FButtons[1]->SetHint("Save the page");
    FButtons[1]->SetShowHint(true);
    FForm->Show();
    HandleQueued();
  }
  void TearDown() override {
    // Hooks set by the tests refer to local variables of the test body, which are gone by now, so
    // the hook is cleared before the base class takes the form down.
    SetDialogHook({});
    TFormFixture::TearDown();
  }
  // A click apart from the one before (not the second of a double click).
  void ClickOn(TToolButton* b, int dx = 5) {
    WinDriver::AdvanceClock(GetDoubleClickTime() + 1);
    // The click goes to the bar's window at the button's place in it. The default dx hits the
    // button's own part; its width less 4 hits the arrow of a drop-down button.
    WinDriver::Click(FBar->GetHandle(), b->GetLeft() + dx, b->GetTop() + 5);
    HandleQueued();
  }
  TImageList* FImages;
  TImageList* FHot;
  TToolBar* FBar;
  TPopupMenu* FMenu;
  std::vector<TToolButton*> FButtons;
  std::string FLog;
};

TEST_F(ToolBars, ButtonsWrapIntoRowsAndTheBarGrowsToHoldThem) {
  // Expected sizes are worked out from the bar's own button size, so the checks don't depend on
  // the measure of a font.
  const SIZE size = FBar->GetButtonSize();
  EXPECT_EQ(FBar->GetRowCount(), 2);
  EXPECT_EQ(FBar->GetClientHeight(), 2 * size.cy);
  // The drop-down button is wider by its arrow; the divider is narrow.
  EXPECT_EQ(FButtons[0]->GetWidth(), size.cx + TToolButton::DropDownArrowWidth);
  EXPECT_EQ(FButtons[2]->GetWidth(), TToolButton::SeparatorWidth);
  // Each row is filled from the left; what does not fit goes to the next row.
  for (TToolButton* b : FButtons)
    EXPECT_LE(b->GetLeft() + b->GetWidth(), FBar->GetClientWidth()) << b->GetText();
  EXPECT_EQ(FButtons[0]->GetTop(), 0);
  // Counts the buttons whose top is exactly one button height down. Which of them wrap is left
  // open, only that some do.
  int wrapped = 0;
  for (TToolButton* b : FButtons)
    wrapped += b->GetTop() == size.cy;
  EXPECT_GT(wrapped, 0);
  // Wide enough, one row.
  FForm->SetWidth(600);
  HandleQueued();
  EXPECT_EQ(FBar->GetRowCount(), 1);
  EXPECT_EQ(FBar->GetClientHeight(), size.cy);
  // A button with Wrap ends its row.
  FButtons[1]->SetWrap(true);
  // All the buttons fit in one row at this width, so the second row comes from Wrap alone and
  // starts with the divider, the button after "&Save".
  EXPECT_EQ(FBar->GetRowCount(), 2);
  EXPECT_EQ(FButtons[2]->GetTop(), size.cy);
  EXPECT_EQ(FButtons[2]->GetLeft(), 0);
}

TEST_F(ToolBars, CheckButtonsStayDownAndGroupedOnesReleaseEachOther) {
  // "&Bold" is a check button outside any group, so a second click lets it up again.
  ClickOn(FButtons[3]);
  EXPECT_TRUE(FButtons[3]->GetDown());
  ClickOn(FButtons[3]);
  EXPECT_FALSE(FButtons[3]->GetDown());
  ClickOn(FButtons[4]);
  EXPECT_TRUE(FButtons[4]->GetDown());
  ClickOn(FButtons[5]);
  EXPECT_FALSE(FButtons[4]->GetDown());
  EXPECT_TRUE(FButtons[5]->GetDown());
  // The down one of a group without AllowAllUp stays down.
  ClickOn(FButtons[5]);
  EXPECT_TRUE(FButtons[5]->GetDown());
  // A push button is pressed only while the mouse holds it.
  ClickOn(FButtons[1]);
  EXPECT_FALSE(FButtons[1]->GetDown());
  // Every click is logged, even the second one on "&Right", which changes nothing about its state.
  EXPECT_EQ(FLog, "&Bold;&Bold;&Left;&Right;&Right;&Save;");
}

TEST_F(ToolBars, TheArrowDropsTheMenuBelowTheButtonAndTheKeysChooseFromIt) {
  RECT shown{};
  int menus = 0;
  SetDialogHook([&](HWND menu) {
    // Only the first call records the place and sends keys; a further one would overwrite shown
    // and queue the keys again.
    if (menus++ > 0) return;
    GetWindowRect(menu, &shown);
    // The first Down selects "Recent", the second "Other...", and Return chooses it.
    WinDriver::Key(VK_DOWN, true);
    WinDriver::Key(VK_DOWN, false);
    WinDriver::Key(VK_DOWN, true);
    WinDriver::Key(VK_DOWN, false);
    WinDriver::Key(VK_RETURN, true);
    WinDriver::Key(VK_RETURN, false);
  });
  int dropped = 0;
  FButtons[0]->OnDropDown = [&](TObject*) { ++dropped; };
  ClickOn(FButtons[0], FButtons[0]->GetWidth() - 4);
  // Without a menu, shown would still be all zeros and the place checks would say nothing, so the
  // test stops here.
  ASSERT_GT(menus, 0);
  const POINT below = FButtons[0]->ClientToScreen(POINT{0, FButtons[0]->GetHeight()});
  EXPECT_EQ(shown.left, below.x);
  EXPECT_EQ(shown.top, below.y);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(FLog, "menu:Other...;") << "the arrow opens the menu; the button is not clicked";
  // The button's own part clicks it.
  FLog.clear();
  ClickOn(FButtons[0]);
  EXPECT_EQ(FLog, "&Open;");
}

TEST_F(ToolBars, AltAndACaptionsAcceleratorClickItsButton) {
  auto* edit = Add<TEdit>(10, 120, 100, 21);
  edit->SetFocus();
  HandleQueued();
  // Alt stays down while B is pressed and released, so B acts as the accelerator of "&Bold" and is
  // not typed into the focused edit.
  WinDriver::Key(VK_MENU, true);
  WinDriver::Key('B', true);
  WinDriver::Key('B', false);
  WinDriver::Key(VK_MENU, false);
  HandleQueued();
  EXPECT_TRUE(FButtons[3]->GetDown());
  EXPECT_EQ(FLog, "&Bold;");
  EXPECT_TRUE(edit->Focused()) << "tool buttons take no focus";
}

TEST_F(ToolBars, TheMouseMakesAButtonHotAndShowsItsHint) {
  TToolButton* save = FButtons[1];
  WinDriver::MouseMove(FBar->GetHandle(), save->GetLeft() + 6, save->GetTop() + 6);
  HandleQueued();
  EXPECT_TRUE(save->GetMouseInControl());
  EXPECT_EQ(Application->GetHintControl(), save);
  WinDriver::MouseMove(FForm->GetHandle(), 200, 180);
  // Leaving is noticed by a timed check of the pointer, so the clock is moved on by two intervals
  // before the queue is handled.
  WinDriver::AdvanceClock(THoverTracker::Interval * 2);
  HandleQueued();
  EXPECT_FALSE(save->GetMouseInControl());
}

TEST_F(ToolBars, AHintWaitingForAButtonThatIsFreedIsForgotten) {
  TToolButton* save = FButtons[1];
  WinDriver::MouseMove(FBar->GetHandle(), save->GetLeft() + 6, save->GetTop() + 6);
  HandleQueued();
  // The hint must really be pending on the button, or the check after the delete would pass
  // without testing anything.
  ASSERT_EQ(Application->GetHintControl(), save);
  delete save;
  // Drops the pointer to the freed button; the buttons after it move down by one index.
  FButtons.erase(FButtons.begin() + 1);
  EXPECT_EQ(Application->GetHintControl(), nullptr);
  // Goes past the moment when the waiting hint would have been due, so a reference left to the
  // freed button would be used here.
  WinDriver::AdvanceClock(static_cast<DWORD>(Application->HintPause) + 1);
  HandleQueued();
}

TEST_F(ToolBars, TheActionChecksAButtonAndGivesItsImage) {
  auto* action = new TAction(FForm.get());
  action->SetCaption("&Bold");
  action->SetImageIndex(4);
  action->SetChecked(true);
  // Linking takes over the action's present state at once: the image changes from 2 to 4 and the
  // button goes down. Later changes to the action follow without linking again.
  FButtons[3]->SetAction(action);
  EXPECT_TRUE(FButtons[3]->GetDown());
  EXPECT_EQ(FButtons[3]->GetImageIndex(), 4);
  action->SetChecked(false);
  action->SetImageIndex(1);
  EXPECT_FALSE(FButtons[3]->GetDown());
  EXPECT_EQ(FButtons[3]->GetImageIndex(), 1);
  action->SetEnabled(false);
  EXPECT_FALSE(FButtons[3]->GetEnabled());
}

TEST_F(ToolBars, AWrappedBarAndItsDropDownMenuLookAsStored) {
  ClickOn(FButtons[3]);
  ClickOn(FButtons[4]);
  FButtons[1]->SetEnabled(false);
  // Both pictures are compared inside the hook, the only time the menu is open. Escape then closes
  // it without a choice, so that ClickOn can return.
  SetDialogHook([&](HWND menu) {
    EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), FrameworkPicture("toolbar.png")));
    EXPECT_TRUE(MatchesStoredPicture(menu, FrameworkPicture("toolbar-menu.png")));
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
  });
  // The pointer rests on the arrow before the click, so the bar is pictured with the mouse over
  // its first button. The point is in the bar's coordinates, where that button starts at the top
  // left.
  WinDriver::MouseMove(FBar->GetHandle(), FButtons[0]->GetWidth() - 4, 5);
  ClickOn(FButtons[0], FButtons[0]->GetWidth() - 4);
}

} // namespace
