// A dock site with a dock manager: clients docked beside each other split the site into
// zones under grabbers, with splitters between them that share the room anew when
// dragged; the close button hides a client and the others take its room; a grabber
// dragged out floats its client in a host window, which goes once the client is dragged
// back.
#include "platform/framework/tests/FormFixture.h"

#include "platform/framework/DockTree.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/win/WinDriver.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kGrab = TDockTree::kGrabberSize;
constexpr int kSplit = TDockTree::kSplitterSize;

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
  // The splitters take their room out of the middle of each split.
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,98");
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(98 + kSplit + kGrab) + ",148,200");
  EXPECT_EQ(Bounds(panels[2]),
            std::to_string(148 + kSplit) + "," + std::to_string(98 + kSplit + kGrab) + ",300,200");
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
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(98 + kSplit + kGrab) + ",300,200");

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
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,98");
}

// Drags of the splitters of a site split in three (the first client above, the second and
// the third side by side below it), each from the middle of its splitter by a distance
// along its axis; the zones on both sides share their room anew, the others stay, and a
// zone keeps its least size however far the splitter goes.
TEST_F(DockTree, ASplitterDraggedSharesTheRoomOfTheZonesBesideIt) {
  constexpr int kMin = TDockTree::kMinZoneSize;
  struct TCase {
    int Before;   // the client whose zone lies before the splitter
    int Distance; // along the splitter's axis
    RECT Zones[3];
  };
  const TCase cases[] = {
      {0, 40, {{0, 0, 300, 138}, {0, 142, 148, 200}, {152, 142, 300, 200}}},
      {0, -30, {{0, 0, 300, 68}, {0, 72, 148, 200}, {152, 72, 300, 200}}},
      {1, -60, {{0, 0, 300, 98}, {0, 102, 88, 200}, {92, 102, 300, 200}}},
      {1, 100, {{0, 0, 300, 98}, {0, 102, 248, 200}, {252, 102, 300, 200}}},
      {0, -500, {{0, 0, 300, kMin}, {0, kMin + kSplit, 148, 200}, {152, kMin + kSplit, 300, 200}}},
      {0,
       500,
       {{0, 0, 300, 200 - kSplit - kMin}, {0, 200 - kMin, 148, 200}, {152, 200 - kMin, 300, 200}}},
      {1, -500, {{0, 0, 300, 98}, {0, 102, kMin, 200}, {kMin + kSplit, 102, 300, 200}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Before) + " by " + std::to_string(c.Distance));
    for (TPanel* p : panels)
      p->ManualFloat(RECT{500, 500, 580, 560});
    ASSERT_TRUE(panels[0]->ManualDock(FForm.get()));
    ASSERT_TRUE(panels[1]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
    ASSERT_TRUE(panels[2]->ManualDock(FForm.get(), panels[1], TAlign::alRight));
    Pump();
    RECT splitter{};
    ASSERT_TRUE(Tree()->SplitterRect(panels[c.Before], splitter));
    const bool across = c.Before == 0; // the splitter lies across the site, moving up and down
    POINT at{(splitter.left + splitter.right) / 2, (splitter.top + splitter.bottom) / 2};
    WinDriver::MouseMove(FForm->GetHandle(), at.x, at.y);
    Pump();
    EXPECT_EQ(WinDriver::ShownCursor(), LoadCursorW(nullptr, across ? IDC_SIZENS : IDC_SIZEWE));
    WinDriver::MouseButton(FForm->GetHandle(), at.x, at.y, 0, true);
    Pump();
    for (int step = 1; step <= 4; ++step) {
      const int d = c.Distance * step / 4;
      WinDriver::MouseMove(FForm->GetHandle(), at.x + (across ? 0 : d), at.y + (across ? d : 0));
      Pump();
    }
    WinDriver::MouseButton(FForm->GetHandle(), at.x + (across ? 0 : c.Distance),
                           at.y + (across ? c.Distance : 0), 0, false);
    Pump();
    for (int i = 0; i < 3; ++i) {
      RECT zone{};
      ASSERT_TRUE(Tree()->ZoneRect(panels[i], zone));
      EXPECT_TRUE(EqualRect(&zone, &c.Zones[i]))
          << i << ": " << zone.left << "," << zone.top << "," << zone.right << "," << zone.bottom;
    }
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// The shares a splitter set are kept: the site resized, the zones keep their proportions.
TEST_F(DockTree, TheSharesASplitterSetStayWhenTheSiteIsResized) {
  ASSERT_TRUE(panels[0]->ManualDock(FForm.get()));
  ASSERT_TRUE(panels[1]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
  Pump();
  RECT splitter{};
  ASSERT_TRUE(Tree()->SplitterRect(panels[0], splitter));
  const int x = 150, y = splitter.top + 1;
  WinDriver::MouseMove(FForm->GetHandle(), x, y);
  WinDriver::MouseButton(FForm->GetHandle(), x, y, 0, true);
  Pump();
  WinDriver::MouseMove(FForm->GetHandle(), x, y + 49);
  Pump();
  WinDriver::MouseButton(FForm->GetHandle(), x, y + 49, 0, false);
  Pump();
  // 147 of the 196 pixels the splitter leaves: three quarters.
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,147");
  FForm->SetBounds(0, 0, 300, 404);
  Pump();
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,300");
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(304 + kGrab) + ",300,404");
  if (const char* dir = std::getenv("VELLUMOR_PICTURE_DIR"))
    WinDriver::SaveWindowPng(FForm->GetHandle(), std::string(dir) + "/dock-splitter.png");
}

} // namespace

namespace {

// The events of a dock drag, in order, from the dragged control and the sites it meets.
class DockEvents : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 400, 300);
    left = Add<TPanel>(0, 0, 150, 300);
    right = Add<TPanel>(250, 0, 150, 300);
    left->SetName("left");
    right->SetName("right");
    client = Add<TPanel>(0, 0, 80, 60);
    client->SetName("client");
    for (TPanel* site : {left, right}) {
      site->SetDockSite(true);
      site->OnGetSiteInfo = [this](TObject* s, TControl* c, RECT&, POINT, bool& canDock) {
        log.push_back("info " + Name(s) + " " + Name(c));
        canDock = !refuseInfo;
      };
      site->OnDockOver = [this](TObject* s, TDragDockObject* src, int, int, TDragState state,
                                bool& accept) {
        static const char* const states[] = {"enter", "leave", "move"};
        log.push_back(std::string("over ") + Name(s) + " " + Name(src->GetControl()) + " " +
                      states[static_cast<int>(state)]);
        accept = !refuseOver;
      };
      site->OnDockDrop = [this](TObject* s, TDragDockObject* src, int, int) {
        log.push_back("drop " + Name(s) + " " + Name(src->GetControl()));
      };
      site->OnUnDock = [this](TObject* s, TControl* c, TWinControl* to, bool& allow) {
        log.push_back("undock " + Name(s) + " " + Name(c) + " to " + Name(to));
        allow = !refuseUnDock;
      };
    }
    client->SetDragKind(TDragKind::dkDock);
    client->SetDragMode(TDragMode::dmAutomatic);
    client->OnStartDock = [this](TObject* s, TDragDockObject*& object) {
      log.push_back("start " + Name(s) + (object ? " given" : ""));
    };
    client->OnEndDock = [this](TObject* s, TObject* target, int, int) {
      log.push_back("end " + Name(s) + " " + Name(target));
    };
    FForm->Show();
    ASSERT_TRUE(client->ManualDock(left));
    Pump();
    log.clear();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i)
      Application->ProcessMessages();
  }
  static std::string Name(TObject* o) {
    auto* c = dynamic_cast<TComponent*>(o);
    return c ? c->GetName() : "none";
  }
  // A drag of the client from its middle to the middle of the right site.
  void DragToRight() {
    const POINT from = FForm->ScreenToClient(client->ClientToScreen(POINT{40, 30}));
    WinDriver::MouseMove(FForm->GetHandle(), from.x, from.y);
    WinDriver::MouseButton(FForm->GetHandle(), from.x, from.y, 0, true);
    Pump();
    for (int step = 0; step < 2; ++step) {
      WinDriver::MouseMove(FForm->GetHandle(), 320, 150);
      Pump();
    }
    WinDriver::MouseButton(FForm->GetHandle(), 320, 150, 0, false);
    Pump();
  }
  TPanel* left = nullptr;
  TPanel* right = nullptr;
  TPanel* client = nullptr;
  bool refuseInfo = false, refuseOver = false, refuseUnDock = false;
  std::vector<std::string> log;
};

TEST_F(DockEvents, ADropOnASiteThatTakesTheClientMovesItThere) {
  DragToRight();
  // Each move over the site asks it again (info, then over); the drop follows.
  ASSERT_GE(log.size(), 6u);
  const std::vector<std::string> begin(log.begin(), log.begin() + 3), end(log.end() - 3, log.end());
  EXPECT_EQ(begin, (std::vector<std::string>{"start client", "info right client",
                                             "over right client enter"}));
  for (size_t i = 3; i + 3 < log.size(); ++i)
    EXPECT_EQ(log[i], i % 2 ? "info right client" : "over right client move");
  EXPECT_EQ(end, (std::vector<std::string>{"undock left client to right", "drop right client",
                                           "end client right"}));
  EXPECT_EQ(client->GetHostDockSite(), right);
  EXPECT_EQ(client->GetParent(), right);
  EXPECT_EQ(left->GetDockClientCount(), 0);
  EXPECT_EQ(right->GetDockClientCount(), 1);
}

TEST_F(DockEvents, ASiteThatRefusesLetsTheClientFloat) {
  // Refused by the site information or by the drag over: the client floats where dropped.
  for (bool info : {true, false}) {
    refuseInfo = info;
    refuseOver = !info;
    log.clear();
    DragToRight();
    EXPECT_EQ(log.back(), "end client none");
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(right->GetDockClientCount(), 0);
    ASSERT_TRUE(client->ManualDock(left));
    Pump();
  }
}

TEST_F(DockEvents, ASiteThatWillNotLetTheClientGoKeepsIt) {
  refuseUnDock = true;
  DragToRight();
  EXPECT_EQ(client->GetHostDockSite(), left);
  EXPECT_EQ(client->GetParent(), left);
  EXPECT_EQ(right->GetDockClientCount(), 0);
  EXPECT_FALSE(client->ManualFloat(RECT{500, 500, 580, 560}));
  EXPECT_EQ(client->GetHostDockSite(), left);
}

} // namespace
