// A dock site with a dock manager: clients docked beside each other split the site into
// zones under grabbers; the close button hides a client and the others take its room; a
// grabber dragged out floats its client in a host window, which goes once the client is
// dragged back.
#include "platform/framework/tests/FormFixture.h"

#include "platform/framework/DockTree.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/win/WinDriver.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kGrab = TDockTree::kGrabberSize;

class DockTree : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 300, 200);
    FForm->SetDockSite(true);
    FForm->SetUseDockManager(true);
    FForm->Show();
    for (auto*& p : panels) {
      p = new TPanel(FForm.get());
      p->SetBounds(0, 0, 80, 60);
      p->SetDragKind(TDragKind::dkDock);
      p->SetDragMode(TDragMode::dmAutomatic);
    }
    panels[0]->SetCaption("first");
    panels[1]->SetCaption("second");
    panels[2]->SetCaption("third");
    Pump();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i)
      Application->ProcessMessages();
  }
  static std::string Bounds(TControl* c) {
    const RECT r = c->GetBoundsRect();
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  }
  TDockTree* Tree() { return dynamic_cast<TDockTree*>(FForm->GetDockManager()); }
  TPanel* panels[3]{};
};

TEST_F(DockTree, ClientsSplitTheSiteIntoZonesUnderGrabbers) {
  ASSERT_NE(Tree(), nullptr);
  ASSERT_TRUE(panels[0]->ManualDock(FForm.get()));
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,200");
  ASSERT_TRUE(panels[1]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
  ASSERT_TRUE(panels[2]->ManualDock(FForm.get(), panels[1], TAlign::alRight));
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,100");
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(100 + kGrab) + ",150,200");
  EXPECT_EQ(Bounds(panels[2]), "150," + std::to_string(100 + kGrab) + ",300,200");
  EXPECT_EQ(FForm->GetDockClientCount(), 3);
  for (TPanel* p : panels)
    EXPECT_EQ(p->GetHostDockSite(), FForm.get());
  Pump();
  if (const char* dir = std::getenv("VELLUMOR_PICTURE_DIR"))
    WinDriver::SaveWindowPng(FForm->GetHandle(), std::string(dir) + "/dock-tree.png");

  // The close button hides the third; the second takes its room.
  RECT close{};
  ASSERT_TRUE(Tree()->CloseButtonRect(panels[2], close));
  WinDriver::Click(FForm->GetHandle(), (close.left + close.right) / 2,
                   (close.top + close.bottom) / 2);
  Pump();
  EXPECT_FALSE(panels[2]->GetVisible());
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(100 + kGrab) + ",300,200");

  // The first one's grabber dragged out floats it in a host window of its own.
  RECT grab{};
  ASSERT_TRUE(Tree()->GrabberRect(panels[0], grab));
  WinDriver::MouseMove(FForm->GetHandle(), 20, grab.top + 5);
  WinDriver::MouseButton(FForm->GetHandle(), 20, grab.top + 5, 0, true);
  Pump();
  for (int x = 100; x <= 700; x += 200) {
    WinDriver::MouseMove(FForm->GetHandle(), x, 400);
    Pump();
  }
  WinDriver::MouseButton(FForm->GetHandle(), 700, 400, 0, false);
  Pump();
  auto* host = dynamic_cast<TCustomDockForm*>(panels[0]->GetHostDockSite());
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(panels[0]->Floating());
  EXPECT_EQ(host->GetText(), "first");
  EXPECT_TRUE(IsWindowVisible(host->GetHandle()));
  // Grabbed above it, on the grabber: its corner lands at the drop point.
  EXPECT_EQ(host->ClientToScreen(POINT{0, 0}).x, 700);
  EXPECT_EQ(host->ClientToScreen(POINT{0, 0}).y, 400);
  EXPECT_EQ(FForm->GetDockClientCount(), 2);
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(kGrab) + ",300,200");

  // Dragged back by itself onto the site, it docks beside the second; its host goes.
  const int forms = Screen->GetFormCount();
  WinDriver::MouseMove(host->GetHandle(), 10, 10);
  WinDriver::MouseButton(host->GetHandle(), 10, 10, 0, true);
  Pump();
  const POINT target = FForm->ScreenToClient(panels[1]->ClientToScreen(POINT{150, 2}));
  for (int step = 0; step < 3; ++step) {
    WinDriver::MouseMove(FForm->GetHandle(), target.x, target.y);
    Pump();
  }
  WinDriver::MouseButton(FForm->GetHandle(), target.x, target.y, 0, false);
  Pump();
  EXPECT_EQ(panels[0]->GetHostDockSite(), FForm.get());
  EXPECT_EQ(panels[0]->GetParent(), FForm.get());
  EXPECT_EQ(Screen->GetFormCount(), forms - 1);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,100");
}

} // namespace
