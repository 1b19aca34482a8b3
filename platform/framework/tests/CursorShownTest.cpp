// The cursor the user sees follows the control under the mouse at once: a control that
// changes its Cursor while handling the mouse's move (as a link area does) shows the new
// cursor at that move, not at the next one, and edit boxes show the I-beam. Off-screen the
// cursor is the one the backend shows; in the run CTest makes under Xvfb on the SDL2
// backend it is the cursor the X server shows, with the X pointer moved for real.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class CursorShown : public TFormFixture {
protected:
  void SetUp() override {
    if (std::string(WinDriver::BackendName()) == "sdl" && !OnXServer())
      GTEST_SKIP() << "the cursor is read off-screen or from an X server";
    if (OnXServer()) {
      FX = std::make_unique<TXScreen>();
      if (!FX->IsOpen()) GTEST_SKIP() << "the X server has no XFIXES";
    }
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 420, 300);
    // The link area: its left part is a link, shown with the hand while the mouse is on it.
    FLinks = Add<TPanel>(10, 10, 250, 150);
    FLinks->OnMouseMove = [this](TObject*, TShiftState, int x, int) {
      FLinks->SetCursor(x < 100 ? crHandPoint : crArrow);
    };
    FEdit = Add<TEdit>(10, 180, 200, 24);
    FForm->Show();
    FForm->Update();
    TXScreen::Settle();
  }

  // Moves the mouse to (x, y) of the control's client area.
  void MoveTo(TWinControl* control, int x, int y) {
    if (FX) {
      const POINT p = control->ClientToScreen(POINT{x, y});
      FX->MovePointer(p.x, p.y);
    } else {
      WinDriver::MouseMove(control->GetHandle(), x, y);
      Application->ProcessMessages();
    }
  }

  std::string Shown() {
    if (FX) return FX->ShownCursor();
    const HCURSOR c = WinDriver::ShownCursor();
    if (c == LoadCursorW(nullptr, IDC_ARROW)) return "arrow";
    if (c == LoadCursorW(nullptr, IDC_IBEAM)) return "ibeam";
    if (c == LoadCursorW(nullptr, IDC_HAND)) return "hand";
    return "other";
  }

  std::unique_ptr<TXScreen> FX;
  TPanel* FLinks = nullptr;
  TEdit* FEdit = nullptr;
};

TEST_F(CursorShown, ACursorChangedAtAMoveShowsAtThatMove) {
  MoveTo(FLinks, 200, 50);
  EXPECT_EQ(Shown(), "arrow");
  MoveTo(FLinks, 50, 50); // onto the link
  EXPECT_EQ(Shown(), "hand");
  MoveTo(FLinks, 60, 60); // along it
  EXPECT_EQ(Shown(), "hand");
  MoveTo(FLinks, 200, 60); // off it
  EXPECT_EQ(Shown(), "arrow");
  MoveTo(FLinks, 40, 20); // back onto it
  EXPECT_EQ(Shown(), "hand");
}

TEST_F(CursorShown, EditBoxesShowTheIBeam) {
  MoveTo(FLinks, 50, 50);
  EXPECT_EQ(Shown(), "hand");
  MoveTo(FEdit, 20, 10);
  EXPECT_EQ(Shown(), "ibeam");
  MoveTo(FLinks, 200, 50);
  EXPECT_EQ(Shown(), "arrow");
}

TEST_F(CursorShown, SettingTheCursorOfTheControlUnderTheMouseShowsItWithoutAMove) {
  FLinks->OnMouseMove = nullptr;
  MoveTo(FLinks, 200, 50);
  EXPECT_EQ(Shown(), "arrow");
  FLinks->SetCursor(crIBeam);
  TXScreen::Settle();
  EXPECT_EQ(Shown(), "ibeam");
  // A control the mouse is not over changes nothing that shows.
  FEdit->SetCursor(crHandPoint);
  TXScreen::Settle();
  EXPECT_EQ(Shown(), "ibeam");
  FLinks->SetCursor(crDefault);
  TXScreen::Settle();
  EXPECT_EQ(Shown(), "arrow");
}

} // namespace
