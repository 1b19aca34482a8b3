// Speed buttons driven with the mouse: a group in which one button stays down, springing
// buttons, AllowAllUp, double clicks only on a down button, the flat look under the mouse,
// no focus taken from the keyboard's control, the link to an action, and a picture of a
// group with one button down compared with the stored one.
#include "platform/framework/Buttons.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include "platform/framework/tests/FormFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 16 x 16 glyph: a square of colour on a fuchsia (transparent) ground.
void MakeGlyph(TBitmap* bitmap, TColor colour) {
  TBitmap drawn;
  drawn.SetSize(16, 16);
  TCanvas* c = drawn.GetCanvas();
  c->GetBrush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 16, 16});
  c->GetBrush()->SetColor(colour);
  c->FillRect(RECT{3, 3, 13, 13});
  bitmap->Assign(&drawn);
}

class SpeedButtons : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 320, 120);
    FEdit = Add<TEdit>(10, 60, 100, 21);
    for (int i = 0; i < 3; ++i) {
      FGroup[i] = Add<TSpeedButton>(10 + i * 60, 10, 60, 25);
      FGroup[i]->SetGroupIndex(1);
      FGroup[i]->SetCaption(std::string("Mode ") + static_cast<char>('A' + i));
      FGroup[i]->OnClick = [this, i](TObject*) {
        FClicks += std::string(1, static_cast<char>('A' + i));
      };
    }
    MakeGlyph(FGroup[0]->GetGlyph(), clBlue);
    FPlain = Add<TSpeedButton>(200, 10, 50, 25);
    FPlain->SetCaption("Go");
    FPlain->OnClick = [this](TObject*) { FClicks += "G"; };
    FForm->Show();
    FEdit->SetFocus();
    HandleQueued();
  }
  // A click apart from the one before (not the second of a double click).
  void ClickOn(TControl* c) {
    WinDriver::AdvanceClock(GetDoubleClickTime() + 1);
    WinDriver::Click(FForm->GetHandle(), c->GetLeft() + 5, c->GetTop() + 5);
    HandleQueued();
  }
  TEdit* FEdit;
  TSpeedButton* FGroup[3];
  TSpeedButton* FPlain;
  std::string FClicks;
};

TEST_F(SpeedButtons, AGroupKeepsOneButtonDownAndTheKeyboardsControlKeepsTheFocus) {
  ClickOn(FGroup[1]);
  EXPECT_TRUE(FGroup[1]->GetDown());
  ClickOn(FGroup[2]);
  EXPECT_FALSE(FGroup[1]->GetDown());
  EXPECT_TRUE(FGroup[2]->GetDown());
  EXPECT_EQ(FGroup[2]->GetState(), TButtonState::bsExclusive);
  // Without AllowAllUp the down button stays down.
  ClickOn(FGroup[2]);
  EXPECT_TRUE(FGroup[2]->GetDown());
  EXPECT_EQ(FClicks, "BCC");
  // Speed buttons take no focus.
  EXPECT_TRUE(FEdit->Focused());
  // AllowAllUp reaches the whole group; then the down button comes up.
  FGroup[0]->SetAllowAllUp(true);
  EXPECT_TRUE(FGroup[2]->GetAllowAllUp());
  ClickOn(FGroup[2]);
  EXPECT_FALSE(FGroup[2]->GetDown());
}

TEST_F(SpeedButtons, AButtonWithoutAGroupSpringsBackAndIsNeverDown) {
  const int x = FPlain->GetLeft() + 5, y = FPlain->GetTop() + 5;
  WinDriver::MouseButton(FForm->GetHandle(), x, y, 0, true);
  HandleQueued();
  EXPECT_EQ(FPlain->GetState(), TButtonState::bsDown);
  // Dragged off, the button comes up; back on, it is pressed again.
  WinDriver::MouseMove(FForm->GetHandle(), x + 100, y + 50);
  HandleQueued();
  EXPECT_EQ(FPlain->GetState(), TButtonState::bsUp);
  WinDriver::MouseMove(FForm->GetHandle(), x, y);
  HandleQueued();
  EXPECT_EQ(FPlain->GetState(), TButtonState::bsDown);
  WinDriver::MouseButton(FForm->GetHandle(), x, y, 0, false);
  HandleQueued();
  EXPECT_EQ(FPlain->GetState(), TButtonState::bsUp);
  EXPECT_EQ(FClicks, "G");
  FPlain->SetDown(true);
  EXPECT_FALSE(FPlain->GetDown());
  // Released off the button: no click.
  WinDriver::MouseButton(FForm->GetHandle(), x, y, 0, true);
  WinDriver::MouseMove(FForm->GetHandle(), x + 100, y);
  WinDriver::MouseButton(FForm->GetHandle(), x + 100, y, 0, false);
  HandleQueued();
  EXPECT_EQ(FClicks, "G");
}

TEST_F(SpeedButtons, ADoubleClickFiresOnlyOnADownButton) {
  int doubles = 0;
  for (TSpeedButton* b : {FGroup[0], FPlain})
    b->OnDblClick = [&](TObject*) { ++doubles; };
  for (TSpeedButton* b : {FGroup[0], FPlain}) {
    const int x = b->GetLeft() + 5, y = b->GetTop() + 5;
    WinDriver::Click(FForm->GetHandle(), x, y);
    WinDriver::Click(FForm->GetHandle(), x, y);
    HandleQueued();
  }
  EXPECT_EQ(doubles, 1);
  EXPECT_TRUE(FGroup[0]->GetDown());
}

TEST_F(SpeedButtons, AFlatButtonIsRaisedWhileTheMouseIsOverIt) {
  FPlain->SetFlat(true);
  int enters = 0, leaves = 0;
  TWndMethod inner = FPlain->WindowProc;
  FPlain->WindowProc = [&, inner](TMessage& m) {
    enters += m.Msg == CM_MOUSEENTER;
    leaves += m.Msg == CM_MOUSELEAVE;
    inner(m);
  };
  WinDriver::MouseMove(FForm->GetHandle(), FPlain->GetLeft() + 4, FPlain->GetTop() + 4);
  HandleQueued();
  EXPECT_TRUE(FPlain->GetMouseInControl());
  int w = 0, h = 0;
  auto lit = [&] {
    std::vector<uint32_t> px = WinDriver::Capture(FForm->GetHandle(), w, h);
    return px[static_cast<size_t>((FPlain->GetTop() + 1 + 8) * w + FPlain->GetLeft())] & 0xFFFFFF;
  };
  const uint32_t raised = lit();
  WinDriver::MouseMove(FForm->GetHandle(), 300, 100);
  WinDriver::AdvanceClock(THoverTracker::Interval * 2);
  HandleQueued();
  EXPECT_FALSE(FPlain->GetMouseInControl());
  EXPECT_NE(lit(), raised) << "the frame goes with the mouse";
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
}

TEST_F(SpeedButtons, TheActionChecksTheButtonAndGivesItsGroupAndImage) {
  auto* images = new TImageList(FForm.get());
  TBitmap red;
  MakeGlyph(&red, clRed);
  images->AddMasked(&red, clFuchsia);
  auto* list = new TActionList(FForm.get());
  list->SetImages(images);
  auto* action = new TAction(FForm.get());
  action->SetActionList(list);
  action->GroupIndex = 2;
  action->SetCaption("Linked");
  action->SetChecked(true);
  action->SetImageIndex(0);
  FPlain->SetAction(action);
  FPlain->SetAllowAllUp(true);
  EXPECT_EQ(FPlain->GetGroupIndex(), 2);
  EXPECT_TRUE(FPlain->GetDown());
  EXPECT_EQ(FPlain->GetCaption(), "Linked");
  EXPECT_FALSE(FPlain->GetGlyph()->Empty()) << "the framework's link gives the action's image";
  action->SetChecked(false);
  EXPECT_FALSE(FPlain->GetDown());
}

TEST_F(SpeedButtons, AGroupWithOneButtonDownLooksAsStored) {
  ClickOn(FGroup[1]);
  FGroup[2]->SetEnabled(false);
  FPlain->SetFlat(true);
  WinDriver::MouseMove(FForm->GetHandle(), FPlain->GetLeft() + 4, FPlain->GetTop() + 4);
  HandleQueued();
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), FrameworkPicture("speedbuttons.png")));
}

} // namespace
