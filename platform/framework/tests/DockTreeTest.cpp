// A dock site with a dock manager: clients docked beside each other split the site into
// zones under grabbers, with splitters between them that share the room anew when
// dragged; the close button hides a client and the others take its room; a grabber
// dragged out floats its client in a host window, which goes once the client is dragged
// back. A floating client docks when its window is moved by its title bar onto a dock site
// (the window manager's move, told to the window as WM_ENTERSIZEMOVE, WM_MOVING and
// WM_EXITSIZEMOVE). Then docking as a person does it on an X server (the SdlX11 tests,
// which CTest runs on the SDL2 backend under Xvfb, without and with a window manager; skipped
// elsewhere), with real input through the X server and pauses between the moves: the
// splitter between two docked zones moves their border, and a floating panel dragged by its
// title bar docks.
#include "platform/framework/tests/XFormFixture.h"

#include "platform/framework/DockTree.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kGrab = TDockTree::kGrabberSize;
constexpr int kSplit = TDockTree::kSplitterSize;

// The dock rectangle shown: the union of the dock frame's visible edges (empty when none
// shows).
RECT ShownDockFrame() {
  RECT shown{0, 0, 0, 0};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        char name[32] = {};
        GetClassNameA(w, name, sizeof name);
        RECT r;
        if (std::strcmp(name, "TDockFrame") == 0 && IsWindowVisible(w) && GetWindowRect(w, &r))
          UnionRect(reinterpret_cast<RECT*>(param), reinterpret_cast<RECT*>(param), &r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown));
  return shown;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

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
    HandleQueued(3);
  }
  static std::string Bounds(TControl* c) { return Text(c->GetBoundsRect()); }
  TDockTree* Tree() { return dynamic_cast<TDockTree*>(FForm->GetDockManager()); }
  // The first client docked above the second, and the splitter between them grabbed one
  // pixel below its top and dragged down by distance, the button still held: where the
  // mouse is.
  POINT DragSplitterOfTwo(int distance) {
    EXPECT_TRUE(panels[0]->ManualDock(FForm.get()));
    EXPECT_TRUE(panels[1]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
    HandleQueued(3);
    RECT splitter{};
    EXPECT_TRUE(Tree()->SplitterRect(panels[0], splitter));
    const int x = 150, y = splitter.top + 1;
    WinDriver::MouseMove(FForm->GetHandle(), x, y);
    WinDriver::MouseButton(FForm->GetHandle(), x, y, 0, true);
    HandleQueued(3);
    WinDriver::MouseMove(FForm->GetHandle(), x, y + distance);
    HandleQueued(3);
    return POINT{x, y + distance};
  }
  // The window manager's move of window by its title bar (the pointer pressed 10 pixels
  // above its client area) to screen point `to` in steps, each told to the window; back
  // where it began before the button is let go when putBack (the move given up). Gives the
  // dock rectangle shown at the last step.
  static RECT MoveByTitleBar(HWND window, POINT to, bool putBack) {
    RECT start;
    GetWindowRect(window, &start);
    const POINT from{start.left + 30, start.top - 10};
    SetCursorPos(from.x, from.y);
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    for (int step = 1; step <= 4; ++step) {
      const int dx = (to.x - from.x) * step / 4, dy = (to.y - from.y) * step / 4;
      SetCursorPos(from.x + dx, from.y + dy);
      SetWindowPos(window, nullptr, start.left + dx, start.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      RECT now;
      GetWindowRect(window, &now);
      SendMessageW(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&now));
      HandleQueued(3);
    }
    const RECT shown = ShownDockFrame();
    if (putBack)
      SetWindowPos(window, nullptr, start.left, start.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    HandleQueued(3);
    return shown;
  }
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
  HandleQueued(3);
  SavePictureToLookAt("dock-tree", FForm->GetHandle());

  // The close button hides the third; the second takes its room.
  RECT close{};
  ASSERT_TRUE(Tree()->CloseButtonRect(panels[2], close));
  WinDriver::Click(FForm->GetHandle(), (close.left + close.right) / 2,
                   (close.top + close.bottom) / 2);
  HandleQueued(3);
  EXPECT_FALSE(panels[2]->GetVisible());
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(98 + kSplit + kGrab) + ",300,200");

  // The first one's grabber dragged out floats it in a host window of its own.
  RECT grab{};
  ASSERT_TRUE(Tree()->GrabberRect(panels[0], grab));
  WinDriver::MouseMove(FForm->GetHandle(), 20, grab.top + 5);
  WinDriver::MouseButton(FForm->GetHandle(), 20, grab.top + 5, 0, true);
  HandleQueued(3);
  for (int x = 100; x <= 700; x += 200) {
    WinDriver::MouseMove(FForm->GetHandle(), x, 400);
    HandleQueued(3);
  }
  WinDriver::MouseButton(FForm->GetHandle(), 700, 400, 0, false);
  HandleQueued(3);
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
  HandleQueued(3);
  const POINT target = FForm->ScreenToClient(panels[1]->ClientToScreen(POINT{150, 2}));
  for (int step = 0; step < 3; ++step) {
    WinDriver::MouseMove(FForm->GetHandle(), target.x, target.y);
    HandleQueued(3);
  }
  WinDriver::MouseButton(FForm->GetHandle(), target.x, target.y, 0, false);
  HandleQueued(3);
  EXPECT_EQ(panels[0]->GetHostDockSite(), FForm.get());
  EXPECT_EQ(panels[0]->GetParent(), FForm.get());
  EXPECT_EQ(Screen->GetFormCount(), forms - 1);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,98");
}

// Drags of the splitters of a site split in three (the first client above, the second and
// the third side by side below it), each from the middle of its splitter by a distance
// along its axis; the zones on both sides share their room anew, the others stay. A zone
// keeps its least length (its grabber and a line of text above one another, its caption
// whole side by side); given less, it closes, the splitter snapping to its edge.
TEST_F(DockTree, ASplitterDraggedSharesTheRoomOfTheZonesBesideIt) {
  ASSERT_TRUE(panels[0]->ManualDock(FForm.get()));
  ASSERT_TRUE(panels[2]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
  const int tall = Tree()->MinZoneLength(panels[0], true);
  const int wide = Tree()->MinZoneLength(panels[2], false);
  // A line of text under the grabber; "third" and the close button beside one another.
  EXPECT_GE(tall, kGrab + 13);
  EXPECT_LT(tall, 2 * kGrab + 8);
  EXPECT_GT(wide, 40);
  EXPECT_LT(wide, 90);
  struct TCase {
    int Before;   // the client whose zone lies before the splitter
    int Distance; // along the splitter's axis
    RECT Zones[3];
  };
  const TCase cases[] = {
      {0, 40, {{0, 0, 300, 138}, {0, 142, 148, 200}, {152, 142, 300, 200}}},
      {0, -30, {{0, 0, 300, 68}, {0, 72, 148, 200}, {152, 72, 300, 200}}},
      {1, -60, {{0, 0, 300, 98}, {0, 102, 88, 200}, {92, 102, 300, 200}}},
      {1, 148 - wide, {{0, 0, 300, 98}, {0, 102, 296 - wide, 200}, {300 - wide, 102, 300, 200}}},
      // Down to the least length, and a pixel less.
      {0,
       tall - 98,
       {{0, 0, 300, tall}, {0, tall + kSplit, 148, 200}, {152, tall + kSplit, 300, 200}}},
      {0, tall - 99, {{0, 0, 300, 0}, {0, kSplit, 148, 200}, {152, kSplit, 300, 200}}},
      // To either end.
      {0, -500, {{0, 0, 300, 0}, {0, kSplit, 148, 200}, {152, kSplit, 300, 200}}},
      {0, 500, {{0, 0, 300, 200 - kSplit}, {0, 200, 148, 200}, {152, 200, 300, 200}}},
      {1, -500, {{0, 0, 300, 98}, {0, 102, 0, 200}, {kSplit, 102, 300, 200}}},
      {1, 500, {{0, 0, 300, 98}, {0, 102, 300 - kSplit, 200}, {300, 102, 300, 200}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Before) + " by " + std::to_string(c.Distance));
    for (TPanel* p : panels)
      p->ManualFloat(RECT{500, 500, 580, 560});
    ASSERT_TRUE(panels[0]->ManualDock(FForm.get()));
    ASSERT_TRUE(panels[1]->ManualDock(FForm.get(), panels[0], TAlign::alBottom));
    ASSERT_TRUE(panels[2]->ManualDock(FForm.get(), panels[1], TAlign::alRight));
    HandleQueued(3);
    RECT splitter{};
    ASSERT_TRUE(Tree()->SplitterRect(panels[c.Before], splitter));
    const bool across = c.Before == 0; // the splitter lies across the site, moving up and down
    POINT at{(splitter.left + splitter.right) / 2, (splitter.top + splitter.bottom) / 2};
    WinDriver::MouseMove(FForm->GetHandle(), at.x, at.y);
    HandleQueued(3);
    EXPECT_EQ(WinDriver::ShownCursor(), LoadCursorW(nullptr, across ? IDC_SIZENS : IDC_SIZEWE));
    WinDriver::MouseButton(FForm->GetHandle(), at.x, at.y, 0, true);
    HandleQueued(3);
    for (int step = 1; step <= 4; ++step) {
      const int d = c.Distance * step / 4;
      WinDriver::MouseMove(FForm->GetHandle(), at.x + (across ? 0 : d), at.y + (across ? d : 0));
      HandleQueued(3);
    }
    WinDriver::MouseButton(FForm->GetHandle(), at.x + (across ? 0 : c.Distance),
                           at.y + (across ? c.Distance : 0), 0, false);
    HandleQueued(3);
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
  const POINT at = DragSplitterOfTwo(49);
  WinDriver::MouseButton(FForm->GetHandle(), at.x, at.y, 0, false);
  HandleQueued(3);
  // 147 of the 196 pixels the splitter leaves: three quarters.
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,147");
  FForm->SetBounds(0, 0, 300, 404);
  HandleQueued(3);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,300");
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(304 + kGrab) + ",300,404");
  SavePictureToLookAt("dock-splitter", FForm->GetHandle());
}

// Esc while a splitter is dragged puts it back where it was grabbed; the release after it
// moves nothing.
TEST_F(DockTree, EscapePutsADraggedSplitterBack) {
  const POINT at = DragSplitterOfTwo(49);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,147");
  PressKey(VK_ESCAPE);
  HandleQueued(3);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,98");
  EXPECT_EQ(GetCapture(), nullptr);
  WinDriver::MouseMove(FForm->GetHandle(), at.x, at.y + 11);
  WinDriver::MouseButton(FForm->GetHandle(), at.x, at.y + 11, 0, false);
  HandleQueued(3);
  EXPECT_EQ(Bounds(panels[0]), "0," + std::to_string(kGrab) + ",300,98");
  EXPECT_EQ(Bounds(panels[1]), "0," + std::to_string(98 + kSplit + kGrab) + ",300,200");
}

// A floating client moved by its title bar (a panel in its floating host, or a form
// floating by itself) beside the site's one client. Where the move ends: over the upper or
// the lower part of that client's zone (the dock rectangle is that half of the zone, where
// the client docks), outside every site (it floats where the window was moved), or over
// the site but given up (it stays floating where it was).
TEST_F(DockTree, AFloatingClientMovedByItsTitleBarDocksWhereTheMoveEnds) {
  ASSERT_TRUE(panels[1]->ManualDock(FForm.get()));
  struct TCase {
    bool AsForm;
    POINT To;
    bool PutBack;
    bool Docks;
    const char* Frame; // the dock rectangle shown at the end of the move
  } const cases[] = {
      {false, {150, 40}, false, true, "0,0,300,100"},
      {true, {150, 40}, false, true, "0,0,300,100"},
      {false, {150, 170}, false, true, "0,100,300,200"},
      {false, {700, 500}, false, false, "0,0,0,0"},
      {true, {700, 500}, false, false, "0,0,0,0"},
      {false, {150, 40}, true, false, "0,0,300,100"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.AsForm ? "form" : "panel") + " to " + std::to_string(c.To.x) + "," +
                 std::to_string(c.To.y) + (c.PutBack ? " given up" : ""));
    // The panel floats (out of the way when the form is the one moved).
    const RECT panelAt = c.AsForm ? RECT{900, 700, 1060, 820} : RECT{400, 300, 560, 420};
    ASSERT_TRUE(panels[0]->ManualFloat(panelAt));
    std::unique_ptr<TForm> form;
    TControl* client = panels[0];
    HWND window = panels[0]->GetHostDockSite()->GetHandle();
    if (c.AsForm) {
      form = std::make_unique<TForm>(nullptr);
      form->SetBounds(400, 300, 160, 120);
      form->SetDragKind(TDragKind::dkDock);
      form->Show();
      client = form.get();
      window = form->GetHandle();
    }
    HandleQueued(3);
    RECT before;
    GetWindowRect(window, &before);
    EXPECT_EQ(Text(MoveByTitleBar(window, c.To, c.PutBack)), c.Frame);
    EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0") << "the frame stays after the move";
    if (c.Docks) {
      EXPECT_EQ(client->GetHostDockSite(), FForm.get());
      EXPECT_EQ(client->GetParent(), FForm.get());
      EXPECT_EQ(FForm->GetDockClientCount(), 2);
      RECT zone{};
      ASSERT_TRUE(Tree()->ZoneRect(client, zone));
      EXPECT_EQ(Text(zone), c.To.y < 100 ? "0,0,300,98" : "0,102,300,200");
    } else {
      EXPECT_TRUE(client->Floating());
      EXPECT_EQ(FForm->GetDockClientCount(), 1);
      RECT after;
      GetWindowRect(window, &after);
      if (!c.PutBack) OffsetRect(&before, c.To.x - (before.left + 30), c.To.y - (before.top - 10));
      EXPECT_EQ(Text(after), Text(before)) << "the window is not where the move left it";
    }
    // The next case begins with the site holding its one client.
    form.reset();
    HandleQueued(3);
  }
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
    HandleQueued(3);
    log.clear();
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
    HandleQueued(3);
    for (int step = 0; step < 2; ++step) {
      WinDriver::MouseMove(FForm->GetHandle(), 320, 150);
      HandleQueued(3);
    }
    WinDriver::MouseButton(FForm->GetHandle(), 320, 150, 0, false);
    HandleQueued(3);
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
    HandleQueued(3);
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

namespace {

class SdlX11Dock : public TXFormFixture {
protected:
  SdlX11Dock() : TXFormFixture("Dock site") {}
  // A panel that docks when dragged, docked into site (beside dropOn on side).
  TPanel* DockedPanel(TWinControl* site, const char* caption, TColor color,
                      TControl* dropOn = nullptr, TAlign side = TAlign::alNone) {
    auto* p = new TPanel(FForm.get());
    p->SetCaption(caption);
    p->SetColor(color);
    p->SetBounds(0, 0, 160, 100);
    p->SetDragKind(TDragKind::dkDock);
    p->SetDragMode(TDragMode::dmAutomatic);
    EXPECT_TRUE(p->ManualDock(site, dropOn, side));
    return p;
  }
  TPanel* FloatBesideASite(TPanel*& docked, POINT& title);
};

TEST_F(SdlX11Dock, TheSplitterBetweenTwoDockedZonesMovesTheirBorder) {
  FForm->SetDockSite(true);
  FForm->SetUseDockManager(true);
  TPanel* top = DockedPanel(FForm.get(), "Top", static_cast<TColor>(RGB(230, 210, 170)));
  TPanel* bottom = DockedPanel(FForm.get(), "Bottom", static_cast<TColor>(RGB(190, 210, 240)), top,
                               TAlign::alBottom);
  Show();
  auto* tree = dynamic_cast<TDockTree*>(FForm->GetDockManager());
  ASSERT_NE(tree, nullptr);
  RECT splitter{}, before{};
  ASSERT_TRUE(tree->SplitterRect(top, splitter));
  ASSERT_TRUE(tree->ZoneRect(top, before));
  const POINT grab = FForm->ClientToScreen(POINT{200, (splitter.top + splitter.bottom) / 2});
  FX->ButtonDown(grab.x, grab.y);
  FX->DragTo(grab.x, grab.y + 70);
  SavePictureToLookAt("dock-splitter-dragged", *FX);
  FX->ButtonUp(grab.x, grab.y + 70);
  TXScreen::Settle();
  RECT after{};
  ASSERT_TRUE(tree->ZoneRect(top, after));
  EXPECT_EQ(after.bottom, before.bottom + 70) << "the border between the zones did not move";
  EXPECT_EQ(bottom->GetTop(), after.bottom + TDockTree::kSplitterSize + TDockTree::kGrabberSize);
  EXPECT_EQ(bottom->GetTop() + bottom->GetHeight(), FForm->GetClientHeight());
  // Both are still docked: the press on the splitter dragged neither of them.
  EXPECT_EQ(top->GetHostDockSite(), FForm.get());
  EXPECT_EQ(bottom->GetHostDockSite(), FForm.get());
  SavePictureToLookAt("dock-splitter-released", *FX);
}

// The splitter dragged past the bottom end: the zone below closes, leaving no sliver of its
// panel; dragged up again from the edge, the zone opens whole, its caption shown.
TEST_F(SdlX11Dock, ASplitterDraggedToAnEndClosesTheZoneThereAndOpensItAgain) {
  FForm->SetDockSite(true);
  FForm->SetUseDockManager(true);
  TPanel* top = DockedPanel(FForm.get(), "Top", static_cast<TColor>(RGB(230, 210, 170)));
  TPanel* bottom = DockedPanel(FForm.get(), "Bottom", static_cast<TColor>(RGB(190, 210, 240)), top,
                               TAlign::alBottom);
  Show();
  auto* tree = dynamic_cast<TDockTree*>(FForm->GetDockManager());
  ASSERT_NE(tree, nullptr);
  RECT splitter{};
  ASSERT_TRUE(tree->SplitterRect(top, splitter));
  const int height = FForm->GetClientHeight();
  POINT grab = FForm->ClientToScreen(POINT{200, (splitter.top + splitter.bottom) / 2});
  const POINT below = FForm->ClientToScreen(POINT{200, height + 40});
  FX->ButtonDown(grab.x, grab.y);
  FX->DragTo(below.x, below.y);
  FX->ButtonUp(below.x, below.y);
  TXScreen::Settle();
  SavePictureToLookAt("dock-splitter-at-the-end", *FX);
  RECT zone{};
  ASSERT_TRUE(tree->ZoneRect(bottom, zone));
  EXPECT_EQ(zone.bottom - zone.top, 0) << "a sliver of the zone is left";
  ASSERT_TRUE(tree->ZoneRect(top, zone));
  EXPECT_EQ(zone.bottom, height - TDockTree::kSplitterSize);
  EXPECT_EQ(bottom->GetHeight(), 0);
  // Open again from the site's edge, by a little more than the zone's least length.
  ASSERT_TRUE(tree->SplitterRect(top, splitter));
  grab = FForm->ClientToScreen(POINT{200, (splitter.top + splitter.bottom) / 2});
  const int least = tree->MinZoneLength(bottom, true);
  FX->ButtonDown(grab.x, grab.y);
  FX->DragTo(grab.x, grab.y - least - 10);
  FX->ButtonUp(grab.x, grab.y - least - 10);
  TXScreen::Settle();
  SavePictureToLookAt("dock-splitter-opened-again", *FX);
  ASSERT_TRUE(tree->ZoneRect(bottom, zone));
  EXPECT_EQ(zone.bottom - zone.top, least + 10);
  EXPECT_EQ(bottom->GetHeight(), least + 10 - TDockTree::kGrabberSize);
}

// A site holding one docked panel, and a panel floating in its host at the right of it,
// whose title bar is grabbed at Title; nullptr (the test skipped) without a window manager.
TPanel* SdlX11Dock::FloatBesideASite(TPanel*& docked, POINT& title) {
  FForm->SetDockSite(true);
  FForm->SetUseDockManager(true);
  docked = DockedPanel(FForm.get(), "Docked", static_cast<TColor>(RGB(230, 210, 170)));
  Show();
  if (!FX->WindowManaged()) return nullptr;
  auto* floating = new TPanel(FForm.get());
  floating->SetCaption("Floating");
  floating->SetColor(static_cast<TColor>(RGB(190, 210, 240)));
  floating->SetDragKind(TDragKind::dkDock);
  EXPECT_TRUE(floating->ManualFloat(RECT{700, 200, 900, 340}));
  TXScreen::SettleFor(600);
  auto* host = dynamic_cast<TCustomDockForm*>(floating->GetHostDockSite());
  if (!host || !FX->TitleBarPoint(WinDriver::NativeWindow(host->GetHandle()), title)) {
    ADD_FAILURE() << "no floating host with a title bar";
    return nullptr;
  }
  return floating;
}

TEST_F(SdlX11Dock, AFloatingPanelDraggedByItsTitleBarOntoASiteDocksThere) {
  TPanel* docked = nullptr;
  POINT title{};
  TPanel* floating = FloatBesideASite(docked, title);
  if (!floating) GTEST_SKIP() << "the title bar comes with a window manager";
  // Onto the upper part of the docked panel's zone: the client is to dock above it.
  const POINT target = FForm->ClientToScreen(POINT{210, 40});
  FX->ButtonDown(title.x, title.y);
  FX->DragTo(target.x, target.y);
  TXScreen::Settle();
  const RECT frame = ShownDockFrame();
  SavePictureToLookAt("dock-title-bar-over-site", *FX);
  RECT upper = FForm->GetClientRect();
  upper.bottom /= 2;
  OffsetRect(&upper, FForm->ClientToScreen(POINT{0, 0}).x, FForm->ClientToScreen(POINT{0, 0}).y);
  EXPECT_EQ(Text(frame), Text(upper)) << "the dock rectangle over the site";
  FX->ButtonUp(target.x, target.y);
  TXScreen::SettleFor(600);
  EXPECT_EQ(floating->GetHostDockSite(), FForm.get()) << "it did not dock";
  EXPECT_EQ(floating->GetParent(), FForm.get());
  EXPECT_EQ(docked->GetHostDockSite(), FForm.get());
  EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0");
  EXPECT_LT(floating->GetTop(), docked->GetTop()) << "it docked above the docked panel";
  SavePictureToLookAt("dock-title-bar-docked", *FX);
}

// Escape during the move: the window manager puts the window back, and it docks nowhere.
TEST_F(SdlX11Dock, AMoveByTheTitleBarGivenUpWithEscapeDocksNothing) {
  TPanel* docked = nullptr;
  POINT title{};
  TPanel* floating = FloatBesideASite(docked, title);
  if (!floating) GTEST_SKIP() << "the title bar comes with a window manager";
  RECT before{};
  ASSERT_TRUE(FX->Rect(WinDriver::NativeWindow(floating->GetHostDockSite()->GetHandle()), before));
  const POINT target = FForm->ClientToScreen(POINT{210, 40});
  FX->ButtonDown(title.x, title.y);
  FX->DragTo(target.x, target.y);
  TXScreen::Settle();
  EXPECT_NE(Text(ShownDockFrame()), "0,0,0,0") << "no dock rectangle over the site";
  FX->PressKey(XK_Escape);
  TXScreen::SettleFor(600);
  // Given up, the move shows no dock rectangle any more, also while the pointer goes on
  // with the button still held.
  EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0") << "the dock rectangle outlived Escape";
  FX->DragTo(target.x + 40, target.y + 60);
  TXScreen::SettleFor(300);
  EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0") << "the dock rectangle follows the pointer";
  SavePictureToLookAt("dock-title-bar-escape-held", *FX);
  FX->ButtonUp(target.x + 40, target.y + 60);
  TXScreen::SettleFor(600);
  auto* host = dynamic_cast<TCustomDockForm*>(floating->GetHostDockSite());
  ASSERT_NE(host, nullptr) << "it docked";
  RECT after{};
  ASSERT_TRUE(FX->Rect(WinDriver::NativeWindow(host->GetHandle()), after));
  EXPECT_EQ(Text(after), Text(before)) << "the window is not back where it was";
  EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0");
  EXPECT_EQ(FForm->GetDockClientCount(), 1);
}

} // namespace
