// Tests of anchors: controls that keep their distances to the edges of their parent's client
// area as it grows and shrinks (a table of anchor sets against the sizes of the parent, for
// a windowed and a drawn control), the moments at which the distances are taken, the form's
// window resized as a window manager does it, and aligned controls whose free side follows
// their anchors.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using enum TAnchorKind;

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}
// Left, top, width and height, as the expectations below are written.
RECT Box(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

class ControlsAnchors : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(40, 40, 500, 400);
    FForm->SetCaption("Anchors");
    FForm->Show();
  }
  // A panel without bevels on the form whose client area is width x height.
  TPanel* AddParent(int width, int height) {
    auto* panel = Add<TPanel>(0, 0, width, height);
    panel->SetBevelOuter(TBevelCut::bvNone);
    EXPECT_EQ(panel->GetClientWidth(), width);
    return panel;
  }
};

// A control at (20, 10), 60 x 30, in a parent of 200 x 100: 120 pixels from the right edge,
// 60 from the bottom, its centre at a quarter of the width and of the height.
TEST_F(ControlsAnchors, ControlsKeepTheirAnchoredDistancesAndComeBackExactly) {
  struct Case {
    TAnchors Anchors;
    RECT Grown;  // the parent at 300 x 160
    RECT Shrunk; // at 150 x 80
    RECT Tiny;   // at 10 x 5, smaller than the control
  };
  const std::vector<Case> cases = {
      {{akLeft, akTop}, Box(20, 10, 60, 30), Box(20, 10, 60, 30), Box(20, 10, 60, 30)},
      {{akLeft, akTop, akRight}, Box(20, 10, 160, 30), Box(20, 10, 10, 30), Box(20, 10, 0, 30)},
      {{akTop, akRight}, Box(120, 10, 60, 30), Box(-30, 10, 60, 30), Box(-170, 10, 60, 30)},
      {{akLeft, akTop, akRight, akBottom},
       Box(20, 10, 160, 90),
       Box(20, 10, 10, 10),
       Box(20, 10, 0, 0)},
      {{akRight, akBottom}, Box(120, 70, 60, 30), Box(-30, -10, 60, 30), Box(-170, -85, 60, 30)},
      {{akLeft, akTop, akBottom}, Box(20, 10, 60, 90), Box(20, 10, 60, 10), Box(20, 10, 60, 0)},
      // Neither side: the centre stays at a quarter (50 of 200 is 75 of 300, 37.5 of 150
      // rounds to 38, 2.5 of 10 to 3).
      {{}, Box(45, 25, 60, 30), Box(8, 5, 60, 30), Box(-27, -14, 60, 30)},
      {{akLeft, akRight}, Box(20, 25, 160, 30), Box(20, 5, 10, 30), Box(20, -14, 0, 30)},
  };
  const std::vector<std::pair<std::string, std::function<TControl*(TComponent*)>>> kinds = {
      {"windowed", [](TComponent* owner) { return new TButton(owner); }},
      {"drawn", [](TComponent* owner) { return new TImage(owner); }},
  };
  for (const auto& [kind, make] : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind + " anchors " + std::to_string(static_cast<uint32_t>(c.Anchors)));
      TPanel* parent = AddParent(200, 100);
      TControl* control = make(FForm.get());
      control->SetBounds(20, 10, 60, 30);
      control->SetParent(parent);
      control->SetAnchors(c.Anchors);
      const RECT original = control->GetBoundsRect();
      const struct {
        int Width, Height;
        RECT Expected;
      } steps[] = {{300, 160, c.Grown}, {150, 80, c.Shrunk}, {10, 5, c.Tiny}};
      for (const auto& step : steps) {
        parent->SetBounds(0, 0, step.Width, step.Height);
        EXPECT_EQ(Show(control->GetBoundsRect()), Show(step.Expected))
            << "parent " << step.Width << " x " << step.Height;
      }
      // Shrunk to nothing and grown back: where it was.
      parent->SetBounds(0, 0, 0, 0);
      parent->SetBounds(0, 0, 200, 100);
      EXPECT_EQ(Show(control->GetBoundsRect()), Show(original));
      delete parent;
    }
  }
}

TEST_F(ControlsAnchors, DistancesAreTakenWhenTheControlIsPlacedNotWhenItsParentResizes) {
  TPanel* parent = AddParent(200, 100);
  auto* button = new TButton(FForm.get());
  button->SetBounds(120, 60, 60, 30); // 20 from the right, 10 from the bottom
  button->SetParent(parent);
  button->SetAnchors({akRight, akBottom});
  parent->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(220, 160, 60, 30)));

  // Moved by code: the new place's distances (50 from the right, 40 from the bottom).
  button->SetBounds(190, 130, 60, 30);
  parent->SetBounds(0, 0, 250, 150);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(140, 80, 60, 30)));

  // New anchors take the distances of the place the control has now.
  button->SetAnchors({akLeft, akTop, akRight});
  parent->SetBounds(0, 0, 350, 150);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(140, 80, 160, 30)));

  // A new parent: the distances to its edges (410 - 300 = 110 from its right edge).
  TPanel* other = AddParent(410, 200);
  button->SetBounds(20, 20, 280, 30);
  button->SetParent(other);
  other->SetBounds(0, 0, 510, 200);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(20, 20, 380, 30)));
}

TEST_F(ControlsAnchors, AControlPlacedInAParentWithoutSizeTakesItsDistancesWhenItGetsOne) {
  TPanel* parent = AddParent(0, 0);
  auto* button = new TButton(FForm.get());
  button->SetParent(parent);
  button->SetAnchors({akTop, akRight});
  button->SetBounds(100, 10, 80, 25);
  // The parent gets its size: the button stays where the code put it, 20 from the right.
  parent->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(100, 10, 80, 25)));
  parent->SetBounds(0, 0, 260, 100);
  EXPECT_EQ(Show(button->GetBoundsRect()), Show(Box(160, 10, 80, 25)));
}

TEST_F(ControlsAnchors, TheFormsWindowResizedFromOutsideMovesItsAnchoredControls) {
  const int width = FForm->GetClientWidth(), height = FForm->GetClientHeight();
  auto* ok = Add<TButton>(width - 90, height - 35, 80, 25);
  ok->SetAnchors({akRight, akBottom});
  auto* memo = Add<TMemo>(10, 10, width - 20, height - 55);
  memo->SetAnchors({akLeft, akTop, akRight, akBottom});
  // As a window manager resizes it: the window first, the form learns of it from WM_SIZE.
  SetWindowPos(FForm->GetHandle(), nullptr, 0, 0, 640, 300, SWP_NOMOVE | SWP_NOZORDER);
  Application->ProcessMessages();
  const int w = FForm->GetClientWidth(), h = FForm->GetClientHeight();
  ASSERT_NE(w, width);
  EXPECT_EQ(Show(ok->GetBoundsRect()), Show(Box(w - 90, h - 35, 80, 25)));
  EXPECT_EQ(Show(memo->GetBoundsRect()), Show(Box(10, 10, w - 20, h - 55)));
  RECT shown;
  GetWindowRect(ok->GetHandle(), &shown);
  POINT origin = FForm->ClientToScreen(POINT{w - 90, h - 35});
  EXPECT_EQ(shown.left, origin.x);
  EXPECT_EQ(shown.top, origin.y);
}

TEST_F(ControlsAnchors, AnAlignedControlsFreeSideFollowsItsAnchors) {
  TPanel* parent = AddParent(200, 100);
  auto* plain = new TPanel(FForm.get());
  plain->SetBounds(0, 0, 50, 20);
  plain->SetAlign(TAlign::alTop);
  plain->SetParent(parent);
  EXPECT_EQ(plain->GetAnchors(), (TAnchors{akLeft, akTop, akRight}));
  auto* tall = new TPanel(FForm.get());
  tall->SetBounds(0, 20, 50, 30); // 50 from the bottom
  tall->SetAlign(TAlign::alTop);
  tall->SetParent(parent);
  tall->SetAnchors({akLeft, akTop, akRight, akBottom});
  auto* side = new TPanel(FForm.get());
  side->SetBounds(150, 50, 50, 50); // 0 from the right, its width free
  side->SetAlign(TAlign::alRight);
  side->SetParent(parent);
  side->SetAnchors({akLeft, akTop, akRight, akBottom});
  ASSERT_EQ(Show(tall->GetBoundsRect()), Show(Box(0, 20, 200, 30)));

  parent->SetBounds(0, 0, 300, 160);
  // The alignment's edges: the top stack and the full width; the free height stretches.
  EXPECT_EQ(Show(plain->GetBoundsRect()), Show(Box(0, 0, 300, 20)));
  EXPECT_EQ(Show(tall->GetBoundsRect()), Show(Box(0, 20, 300, 90)));
  EXPECT_EQ(Show(side->GetBoundsRect()), Show(Box(150, 110, 150, 50)));

  parent->SetBounds(0, 0, 0, 0);
  parent->SetBounds(0, 0, 200, 100);
  EXPECT_EQ(Show(plain->GetBoundsRect()), Show(Box(0, 0, 200, 20)));
  EXPECT_EQ(Show(tall->GetBoundsRect()), Show(Box(0, 20, 200, 30)));
  EXPECT_EQ(Show(side->GetBoundsRect()), Show(Box(150, 50, 50, 50)));

  // Anchors that followed the alignment follow it back; others stay.
  plain->SetAlign(TAlign::alNone);
  EXPECT_EQ(plain->GetAnchors(), (TAnchors{akLeft, akTop}));
  tall->SetAlign(TAlign::alBottom);
  EXPECT_EQ(tall->GetAnchors(), (TAnchors{akLeft, akTop, akRight, akBottom}));
}

} // namespace
