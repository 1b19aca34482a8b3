// Docking with the mouse where the window manager has a part in it: a floating client
// docks when its window is moved by its title bar onto a dock site (the window manager's
// move, told to the window as WM_ENTERSIZEMOVE, WM_MOVING and WM_EXITSIZEMOVE). Then
// docking as a person does it on an X server (the SdlX11 tests, which CTest runs on the
// SDL2 backend under Xvfb, without and with a window manager), with real input through the
// X server and pauses between the moves: the splitter between two docked zones moves their
// border, and a floating panel dragged by its title bar docks. Skipped elsewhere.
#include "platform/framework/DockTree.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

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

void Pump() {
  for (int i = 0; i < 3; ++i)
    Application->ProcessMessages();
}

// A dock site (a form whose dock manager holds one panel) and a client that floats: a
// panel in a floating host, or a form floating by itself. Its window is moved as the
// window manager moves it by its title bar.
class TitleBarDock : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 300, 200);
    FForm->SetDockSite(true);
    FForm->SetUseDockManager(true);
    FForm->Show();
    docked = new TPanel(FForm.get());
    docked->SetCaption("docked");
    ASSERT_TRUE(docked->ManualDock(FForm.get()));
    Pump();
  }
  void TearDown() override {
    delete floatingForm;
    TFormFixture::TearDown();
  }
  // The client that floats (in a host of its own, or as a form) at 400, 300; the window
  // the window manager moves.
  TControl* Floating(bool asForm, HWND& window) {
    if (asForm) {
      floatingForm = new TForm(nullptr);
      floatingForm->SetCaption("form");
      floatingForm->SetBounds(400, 300, 160, 120);
      floatingForm->SetDragKind(TDragKind::dkDock);
      floatingForm->Show();
      Pump();
      window = floatingForm->GetHandle();
      return floatingForm;
    }
    auto* panel = new TPanel(FForm.get());
    panel->SetCaption("panel");
    panel->SetDragKind(TDragKind::dkDock);
    EXPECT_TRUE(panel->ManualFloat(RECT{400, 300, 560, 420}));
    Pump();
    window = panel->GetHostDockSite() ? panel->GetHostDockSite()->GetHandle() : nullptr;
    return panel;
  }
  // The window manager's move of window by its title bar (the pointer pressed 10 pixels
  // above its client area) to screen point `to` in steps, each told to the window; back
  // where it began before the button is let go when putBack (the move given up). The dock
  // rectangle shown at the last step is kept in shown.
  void MoveByTitleBar(HWND window, POINT to, bool putBack) {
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
      Pump();
    }
    shown = ShownDockFrame();
    if (putBack)
      SetWindowPos(window, nullptr, start.left, start.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    Pump();
  }
  TPanel* docked = nullptr;
  TForm* floatingForm = nullptr;
  RECT shown{0, 0, 0, 0};
};

// Where the move ends: over the upper part of the docked panel's zone (the dock rectangle
// is the zone's upper half, where the client docks), outside every site (it floats where
// the window was moved), or over the site but given up (it stays floating where it was).
TEST_F(TitleBarDock, AFloatingClientMovedByItsTitleBarDocksWhereTheMoveEnds) {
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
    HWND window = nullptr;
    TControl* client = Floating(c.AsForm, window);
    ASSERT_NE(window, nullptr);
    RECT before;
    GetWindowRect(window, &before);
    MoveByTitleBar(window, c.To, c.PutBack);
    EXPECT_EQ(Text(shown), c.Frame);
    EXPECT_EQ(Text(ShownDockFrame()), "0,0,0,0") << "the frame stays after the move";
    if (c.Docks) {
      EXPECT_EQ(client->GetHostDockSite(), FForm.get());
      EXPECT_EQ(client->GetParent(), FForm.get());
      EXPECT_EQ(FForm->GetDockClientCount(), 2);
      RECT zone{};
      ASSERT_TRUE(dynamic_cast<TDockTree*>(FForm->GetDockManager())->ZoneRect(client, zone));
      EXPECT_EQ(Text(zone), c.To.y < 100 ? "0,0,300,98" : "0,102,300,200");
    } else {
      EXPECT_TRUE(client->Floating());
      EXPECT_EQ(FForm->GetDockClientCount(), 1);
      RECT after;
      GetWindowRect(window, &after);
      if (!c.PutBack) OffsetRect(&before, c.To.x - (before.left + 30), c.To.y - (before.top - 10));
      EXPECT_EQ(Text(after), Text(before)) << "the window is not where the move left it";
    }
    // The next case begins with the site holding its one panel.
    if (c.AsForm) {
      delete floatingForm;
      floatingForm = nullptr;
    } else {
      delete client;
    }
    Pump();
    ASSERT_EQ(FForm->GetDockClientCount(), 1);
  }
}

class SdlX11Dock : public TFormFixture {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    FX = std::make_unique<TXScreen>();
    if (!FX->IsOpen()) GTEST_SKIP() << "the X server has no XFIXES";
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetCaption("Dock site");
    FForm->SetBounds(100, 100, 420, 300);
  }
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
  void Show() {
    FForm->Show();
    FForm->Update();
    TXScreen::Settle();
  }
  TPanel* FloatBesideASite(TPanel*& docked, POINT& title);
  static void Picture(const std::string& name, TXScreen& x) {
    if (const char* dir = std::getenv("VELLUMOR_PICTURE_DIR"))
      x.SaveScreenPng(std::string(dir) + "/" + name);
  }
  std::unique_ptr<TXScreen> FX;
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
  Picture("dock-splitter-dragged.png", *FX);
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
  Picture("dock-splitter-released.png", *FX);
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
  Picture("dock-title-bar-over-site.png", *FX);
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
  Picture("dock-title-bar-docked.png", *FX);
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
  FX->ButtonUp(target.x, target.y);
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
