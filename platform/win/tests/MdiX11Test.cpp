// Multiple-document windows moved, sized and clicked with real input on an X server (CTest
// runs them on the SDL2 backend under Xvfb, without and with a window manager): a hand
// drags at its own pace, so the program's loops find their queue empty between the moves,
// while the button is still held. Skipped elsewhere.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMdi.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kFirstChild = 0xFF00;
// The pause a hand leaves after each step of a drag.
constexpr int kHandPauseMs = 40;

HWND gClient = nullptr;

LRESULT FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefFrameProcW(wnd, gClient, msg, wp, lp);
}

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW frame{};
  frame.lpfnWndProc = FrameProc;
  frame.lpszClassName = u"MdiX11Frame";
  RegisterClassW(&frame);
  WNDCLASSW child{};
  child.lpfnWndProc = DefMDIChildProcW;
  child.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  child.lpszClassName = u"MdiX11Child";
  RegisterClassW(&child);
}

// Where a window lies in its parent's client area.
RECT RectInParent(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(wnd), &p);
  return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
}

// The points of a straight path from a to b in steps moves.
std::vector<POINT> Path(POINT a, POINT b, int steps) {
  std::vector<POINT> path{a};
  for (int i = 1; i <= steps; ++i)
    path.push_back(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
  return path;
}

class SdlX11Mdi : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
    RegisterStandardControls();
    RegisterClasses();
    FFrame = CreateWindowExW(0, u"MdiX11Frame", u"Documents", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80,
                             80, 700, 520, nullptr, nullptr, nullptr, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, kFirstChild};
    RECT cr;
    GetClientRect(FFrame, &cr);
    gClient = CreateWindowExW(0, u"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                              0, cr.right, cr.bottom, FFrame, nullptr, nullptr, &ccs);
    ASSERT_NE(gClient, nullptr);
    FChildren.push_back(
        CreateMDIWindowW(u"MdiX11Child", u"First", 0, 20, 20, 300, 200, gClient, nullptr, 0));
    FChildren.push_back(
        CreateMDIWindowW(u"MdiX11Child", u"Second", 0, 200, 150, 300, 200, gClient, nullptr, 0));
    RECT shown;
    ASSERT_TRUE(FScreen.WindowRect("Documents", shown));
    TXScreen::SettleFor(300);
  }
  void TearDown() override {
    if (FFrame) DestroyWindow(FFrame);
    WinDriver::ProcessMessages();
  }
  // A screen point at (x, y) of a child's window rectangle.
  static POINT At(HWND child, int x, int y) {
    RECT r;
    GetWindowRect(child, &r);
    return POINT{r.left + x, r.top + y};
  }
  // A hand drags along path while the program handles what it causes.
  static void HandDrag(const std::vector<POINT>& path) {
    std::atomic<bool> done{false};
    std::thread hand([&] {
      TXScreen::HandDrag(path, kHandPauseMs);
      done = true;
    });
    while (!done) {
      WinDriver::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hand.join();
    TXScreen::Settle();
  }
  HWND Active() { return reinterpret_cast<HWND>(SendMessageW(gClient, WM_MDIGETACTIVE, 0, 0)); }
  TXScreen FScreen;
  HWND FFrame = nullptr;
  std::vector<HWND> FChildren;
};

// Where the press lands on the document, and how its rectangle follows a move of (40, 30).
struct DragCase {
  const char* name;
  bool active;       // the document pressed on is the active one
  int x, y;          // the press, from the document's top left corner (-1: its far edge)
  RECT expectChange; // added to the document's rectangle
};

TEST_F(SdlX11Mdi, APersonsDragMovesAndSizesADocument) {
  const int f = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  const DragCase cases[] = {
      {"caption of the active one", true, 60, f + caption / 2, {40, 30, 40, 30}},
      {"caption of an inactive one", false, 60, f + caption / 2, {40, 30, 40, 30}},
      {"right edge", true, -1, 100, {0, 0, 40, 0}},
      {"bottom right corner", true, -1, -1, {0, 0, 40, 30}},
      {"left edge of an inactive one", false, 1, 100, {40, 0, 0, 0}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND child = c.active ? Active() : (Active() == FChildren[0] ? FChildren[1] : FChildren[0]);
    const RECT before = RectInParent(child);
    const int w = before.right - before.left, h = before.bottom - before.top;
    const POINT press = At(child, c.x < 0 ? w - 2 : c.x, c.y < 0 ? h - 2 : c.y);
    for (const int steps : {5, 20}) {
      SCOPED_TRACE(std::to_string(steps) + " steps");
      const RECT from = RectInParent(child);
      HandDrag(Path(press, POINT{press.x + 40, press.y + 30}, steps));
      const RECT after = RectInParent(child);
      EXPECT_EQ(Active(), child);
      EXPECT_EQ(after.left, from.left + c.expectChange.left);
      EXPECT_EQ(after.top, from.top + c.expectChange.top);
      EXPECT_EQ(after.right, from.right + c.expectChange.right);
      EXPECT_EQ(after.bottom, from.bottom + c.expectChange.bottom);
      EXPECT_EQ(GetCapture(), nullptr);
      // Back where it was, for the next number of steps.
      SetWindowPos(child, nullptr, from.left, from.top, from.right - from.left,
                   from.bottom - from.top, SWP_NOZORDER | SWP_NOACTIVATE);
      TXScreen::Settle();
    }
  }
}

TEST_F(SdlX11Mdi, ACaptionButtonActsOnlyWhenReleasedOverIt) {
  HWND child = Active();
  const int f = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  RECT r;
  GetWindowRect(child, &r);
  const POINT max = At(child, r.right - r.left - f - 8 - caption, f + caption / 2);
  ASSERT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(max.x, max.y)), HTMAXBUTTON);
  // Pressed on the button, moved off it and let go: nothing happens.
  HandDrag(Path(max, POINT{max.x - 80, max.y + 60}, 5));
  EXPECT_FALSE(IsZoomed(child)) << "the press alone maximized it";
  EXPECT_EQ(GetCapture(), nullptr);
  // Pressed, held a while and let go over it: the button acts.
  HandDrag(Path(max, max, 3));
  EXPECT_TRUE(IsZoomed(child));
  EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
