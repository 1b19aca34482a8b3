// Multiple-document windows driven off-screen: the MDICLIENT messages, the frame's and the
// children's default procedures, the window list, the children's keys and their
// non-client area (hit tests, the caption dragged, the buttons), the client's scroll bars,
// with pictures; and on an X server, documents moved, sized and clicked by a person's
// hand.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinMdi.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr UINT kFirstChild = 0xFF00;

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
  frame.lpszClassName = u"MdiTestFrame";
  RegisterClassW(&frame);
  WNDCLASSW child{};
  child.lpfnWndProc = DefMDIChildProcW;
  child.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  child.lpszClassName = u"MdiTestChild";
  RegisterClassW(&child);
}

// Writes what the window shows, once it has painted, as a picture.
void SavePicture(HWND wnd, const std::string& name) {
  WinDriver::ProcessMessages();
  SavePictureToLookAt(name, wnd);
}

std::u16string TextOf(HWND wnd) {
  char16_t buffer[256];
  return std::u16string(buffer, static_cast<size_t>(GetWindowTextW(wnd, buffer, 256)));
}

std::u16string EntryText(HMENU menu, int position) {
  char16_t buffer[256];
  const int n = GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Where a window lies in its parent's client area.
RECT RectInParent(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(wnd), &p);
  return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
}

// A screen point at (x, y) of a child's window rectangle.
POINT At(HWND child, int x, int y) {
  RECT r;
  GetWindowRect(child, &r);
  return POINT{r.left + x, r.top + y};
}

class Mdi : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardControls();
    RegisterClasses();
    FWindowMenu = CreatePopupMenu();
    AppendMenuW(FWindowMenu, MF_STRING, 1, u"&Cascade");
    FFrame = CreateWindowExW(0, u"MdiTestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                             640, 480, nullptr, nullptr, nullptr, nullptr);
    CLIENTCREATESTRUCT ccs{FWindowMenu, kFirstChild};
    gClient = CreateWindowExW(WS_EX_CLIENTEDGE, u"MDICLIENT", nullptr,
                              WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                              0, 640, 480, FFrame, nullptr, nullptr, &ccs);
    ASSERT_NE(gClient, nullptr);
    for (const char16_t* title : {u"\u05DE\u05E1\u05DE\u05DA", u"\u4E2D\u6587", u"Latinum"})
      FChildren.push_back(CreateMDIWindowW(u"MdiTestChild", title, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                           300, 200, gClient, nullptr, 0));
    WinDriver::ProcessMessages();
  }
  void TearDown() override {
    DestroyWindow(FFrame);
    DestroyMenu(FWindowMenu);
    WinDriver::ProcessMessages();
  }
  HWND Active(BOOL* maximized = nullptr) {
    return reinterpret_cast<HWND>(
        SendMessageW(gClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  }
  // Mouse input at a screen point, given to the frame's window.
  void Mouse(POINT screen, int button, bool down) {
    POINT c = screen;
    ScreenToClient(FFrame, &c);
    WinDriver::MouseButton(FFrame, c.x, c.y, button, down);
  }
  void MoveTo(POINT screen) {
    POINT c = screen;
    ScreenToClient(FFrame, &c);
    WinDriver::MouseMove(FFrame, c.x, c.y);
  }
  // A screen point of the client area.
  static POINT OfClient(int x, int y) {
    POINT p{x, y};
    ClientToScreen(gClient, &p);
    return p;
  }
  HWND FFrame = nullptr;
  HMENU FWindowMenu = nullptr;
  std::vector<HWND> FChildren;
};

TEST_F(Mdi, ChildrenAreCreatedThroughTheClientAndTheLastIsActive) {
  ASSERT_EQ(FChildren.size(), 3u);
  for (size_t i = 0; i < FChildren.size(); ++i) {
    ASSERT_NE(FChildren[i], nullptr);
    EXPECT_EQ(GetParent(FChildren[i]), gClient);
    EXPECT_TRUE(GetWindowLongPtrW(FChildren[i], GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(GetDlgCtrlID(FChildren[i]), static_cast<int>(kFirstChild + i));
    EXPECT_TRUE(IsWindowVisible(FChildren[i]));
  }
  EXPECT_EQ(Active(), FChildren[2]);
  // The default places cascade down and to the right.
  EXPECT_LT(RectInParent(FChildren[0]).left, RectInParent(FChildren[1]).left);
  EXPECT_LT(RectInParent(FChildren[0]).top, RectInParent(FChildren[1]).top);
}

TEST_F(Mdi, TheWindowMenuListsTheChildrenAndChoosingOneActivatesIt) {
  ASSERT_EQ(GetMenuItemCount(FWindowMenu), 5); // Cascade, separator, three children
  EXPECT_EQ(EntryText(FWindowMenu, 2), u"&1 \u05DE\u05E1\u05DE\u05DA");
  EXPECT_EQ(EntryText(FWindowMenu, 3), u"&2 \u4E2D\u6587");
  EXPECT_EQ(EntryText(FWindowMenu, 4), u"&3 Latinum");
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(FWindowMenu, kFirstChild + 2, FALSE, &info);
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  SendMessageW(FFrame, WM_COMMAND, kFirstChild + 1, 0);
  EXPECT_EQ(Active(), FChildren[1]);
  GetMenuItemInfoW(FWindowMenu, kFirstChild + 1, FALSE, &info);
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  // A child that goes leaves the list, the others close up.
  SendMessageW(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(FChildren[0]), 0);
  EXPECT_FALSE(IsWindow(FChildren[0]));
  ASSERT_EQ(GetMenuItemCount(FWindowMenu), 4);
  EXPECT_EQ(EntryText(FWindowMenu, 2), u"&1 \u4E2D\u6587");
  EXPECT_EQ(GetDlgCtrlID(FChildren[1]), static_cast<int>(kFirstChild));
}

TEST_F(Mdi, AMaximizedChildFillsTheClientAndJoinsItsTitleToTheFrames) {
  SendMessageW(gClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(FChildren[1]), 0);
  BOOL maximized = FALSE;
  EXPECT_EQ(Active(&maximized), FChildren[1]);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(TextOf(FFrame), u"Frame - [\u4E2D\u6587]");
  RECT client, inner;
  GetClientRect(gClient, &client);
  GetClientRect(FChildren[1], &inner);
  EXPECT_EQ(inner.right, client.right);
  EXPECT_EQ(inner.bottom, client.bottom);
  WinDriver::ProcessMessages();
  SavePicture(FFrame, "mdi-maximized");
  // The frame's own title changes under the child's.
  SetWindowTextW(FFrame, u"Other");
  EXPECT_EQ(TextOf(FFrame), u"Other - [\u4E2D\u6587]");
  // Activation carries the maximized state to the next child in z-order.
  SendMessageW(gClient, WM_MDINEXT, 0, 0);
  EXPECT_EQ(Active(&maximized), FChildren[2]);
  EXPECT_TRUE(maximized && IsZoomed(FChildren[2]) && !IsZoomed(FChildren[1]));
  SendMessageW(gClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(FChildren[2]), 0);
  EXPECT_FALSE(IsZoomed(FChildren[2]));
  EXPECT_EQ(TextOf(FFrame), u"Other");
}

TEST_F(Mdi, MinimizedChildrenBecomeIconsAlongTheBottomAndComeBack) {
  const RECT before = RectInParent(FChildren[2]);
  SendMessageW(FChildren[2], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(FChildren[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(FChildren[2]) && IsIconic(FChildren[0]));
  RECT client;
  GetClientRect(gClient, &client);
  const RECT icon0 = RectInParent(FChildren[0]), icon2 = RectInParent(FChildren[2]);
  EXPECT_EQ(icon0.bottom, client.bottom);
  EXPECT_EQ(icon2.bottom, client.bottom);
  // The first minimized takes the first place, the next the one beside it.
  EXPECT_EQ(icon2.left, 0);
  EXPECT_EQ(icon0.left, icon2.right);
  // An icon has no client area, only its caption.
  RECT inner;
  GetClientRect(FChildren[0], &inner);
  EXPECT_EQ(inner.bottom, 0);
  EXPECT_EQ(Active(), FChildren[1]);
  WinDriver::ProcessMessages();
  SavePicture(FFrame, "mdi-icons");
  SendMessageW(FChildren[2], WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(FChildren[2]));
  const RECT after = RectInParent(FChildren[2]);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(Active(), FChildren[2]);
}

TEST_F(Mdi, APlacementWithAMinimizedPositionPutsTheIconThere) {
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  GetWindowPlacement(FChildren[1], &p);
  const RECT normal = p.rcNormalPosition;
  p.flags = WPF_SETMINPOSITION;
  p.showCmd = SW_SHOWMINIMIZED;
  p.ptMinPosition = POINT{200, 120};
  ASSERT_TRUE(SetWindowPlacement(FChildren[1], &p));
  EXPECT_TRUE(IsIconic(FChildren[1]));
  const RECT icon = RectInParent(FChildren[1]);
  EXPECT_EQ(icon.left, 200);
  EXPECT_EQ(icon.top, 120);
  WINDOWPLACEMENT after{};
  after.length = sizeof after;
  GetWindowPlacement(FChildren[1], &after);
  EXPECT_EQ(after.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(after.ptMinPosition.x, 200);
  EXPECT_EQ(after.ptMinPosition.y, 120);
  // Shown normally again, it is back where it was, through the client.
  after.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(SetWindowPlacement(FChildren[1], &after));
  EXPECT_FALSE(IsIconic(FChildren[1]));
  const RECT back = RectInParent(FChildren[1]);
  EXPECT_TRUE(EqualRect(&back, &normal));
  EXPECT_EQ(Active(), FChildren[1]);
}

TEST_F(Mdi, CtrlF6CyclesAndCtrlF4ClosesTheActiveChild) {
  auto keys = [&](std::initializer_list<WORD> held, WORD key) {
    PressKey(key, held);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!TranslateMDISysAccel(gClient, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
  };
  SetFocus(FChildren[2]);
  keys({VK_CONTROL}, VK_F1 + 5);
  EXPECT_EQ(Active(), FChildren[1]);
  keys({VK_CONTROL}, VK_F1 + 5);
  EXPECT_EQ(Active(), FChildren[0]);
  keys({VK_CONTROL}, VK_F1 + 5);
  EXPECT_EQ(Active(), FChildren[2]);
  keys({VK_CONTROL, VK_SHIFT}, VK_F1 + 5);
  EXPECT_EQ(Active(), FChildren[0]);
  keys({VK_CONTROL}, VK_F4);
  EXPECT_FALSE(IsWindow(FChildren[0]));
  EXPECT_NE(Active(), nullptr);
}

TEST_F(Mdi, TheNonClientAreaAnswersItsHitTestCodes) {
  HWND child = FChildren[2];
  const int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  RECT r;
  GetWindowRect(child, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  struct TCase {
    int x, y;
    LRESULT hit;
  };
  const TCase cases[] = {
      {w / 2, frame + caption / 2, HTCAPTION},
      {frame + 6, frame + caption / 2, HTSYSMENU},
      {w - frame - 8, frame + caption / 2, HTCLOSE},
      {w / 2, h / 2, HTCLIENT},
      {1, h / 2, HTLEFT},
      {w - 2, h / 2, HTRIGHT},
      {w / 2, 1, HTTOP},
      {w / 2, h - 2, HTBOTTOM},
      {1, 1, HTTOPLEFT},
      {w - 2, h - 2, HTBOTTOMRIGHT},
  };
  for (const TCase& c : cases) {
    const POINT p = At(child, c.x, c.y);
    EXPECT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.hit)
        << c.x << "," << c.y;
  }
  // The maximize button lies left of the close button, the minimize button left of it.
  const POINT close = At(child, w - frame - 8, frame + caption / 2);
  const int buttonWidth = caption - 2;
  const POINT max{close.x - buttonWidth - 2, close.y}, min{close.x - 2 * buttonWidth - 2, close.y};
  EXPECT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(max.x, max.y)), HTMAXBUTTON);
  EXPECT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(min.x, min.y)), HTMINBUTTON);
  SavePicture(FFrame, "mdi-cascaded");
}

// The hand of a drag that goes on once the loop of the drag runs: a message hook that, the
// first time the loop takes a message, moves the mouse on to a point of the frame's client
// area, reads where the pointer is then and lets go of the button there.
struct LoopHand {
  static inline HWND frame = nullptr;
  static inline POINT to{}, seen{};
  static inline bool moved = false;
  static inline HHOOK hook = nullptr;
  static LRESULT Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && wParam == PM_REMOVE && !moved && GetCapture() &&
        GetAncestor(GetCapture(), GA_ROOT) == frame) {
      moved = true;
      WinDriver::MouseMove(frame, to.x, to.y);
      GetCursorPos(&seen);
      WinDriver::MouseButton(frame, to.x, to.y, 0, false);
    }
    return CallNextHookEx(hook, code, wParam, lParam);
  }
  // Presses at the screen point from, moves a little, and once the drag's loop runs moves
  // on to the screen point far; the screen point where the pointer stayed.
  static POINT Drag(HWND frameWnd, POINT from, POINT far) {
    frame = frameWnd;
    moved = false;
    ScreenToClient(frame, &from);
    ScreenToClient(frame, &far);
    to = far;
    hook = SetWindowsHookExW(WH_GETMESSAGE, Hook, nullptr, GetCurrentThreadId());
    WinDriver::MouseButton(frame, from.x, from.y, 0, true);
    WinDriver::MouseMove(frame, from.x + 1, from.y + 1);
    WinDriver::ProcessMessages();
    UnhookWindowsHookEx(hook);
    return moved ? seen : POINT{-1, -1};
  }
};

// The child follows the pointer, which stays inside the client area: the child may go
// partly outside.
TEST_F(Mdi, TheCaptionDraggedMovesTheChildAfterThePointerKeptInsideTheClient) {
  HWND child = FChildren[2];
  const RECT before = RectInParent(child);
  const POINT offset{60, GetSystemMetrics(SM_CYFRAME) + 8};
  const POINT grab = At(child, offset.x, offset.y);
  Mouse(grab, 0, true);
  MoveTo(POINT{grab.x + 40, grab.y + 30});
  Mouse(POINT{grab.x + 40, grab.y + 30}, 0, false);
  WinDriver::ProcessMessages();
  RECT after = RectInParent(child);
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 30);
  RECT client;
  GetClientRect(gClient, &client);
  // Dragged far beyond an edge or a corner of the client, the pointer stops at its last
  // pixel and the child follows it there, most of it outside.
  struct Far {
    const char* name;
    POINT to;   // where the mouse is moved, from the client's top left corner
    POINT kept; // where the pointer stays
  } const cases[] = {
      {"bottom right",
       {client.right + 400, client.bottom + 300},
       {client.right - 1, client.bottom - 1}},
      {"top left", {-400, -300}, {0, 0}},
      {"right", {client.right + 50, 100}, {client.right - 1, 100}},
  };
  for (const Far& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(child, nullptr, before.left, before.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WinDriver::AdvanceClock(GetDoubleClickTime() + 1); // a press of its own, not a double click
    const POINT stayed =
        LoopHand::Drag(FFrame, At(child, offset.x, offset.y), OfClient(c.to.x, c.to.y));
    const POINT kept = OfClient(c.kept.x, c.kept.y);
    EXPECT_EQ(stayed.x, kept.x);
    EXPECT_EQ(stayed.y, kept.y);
    after = RectInParent(child);
    EXPECT_EQ(after.left, c.kept.x - offset.x);
    EXPECT_EQ(after.top, c.kept.y - offset.y);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(GetCapture(), nullptr);
  }
  // Once the drag is over the pointer goes anywhere again.
  MoveTo(OfClient(client.right + 20, 10));
  POINT free;
  GetCursorPos(&free);
  EXPECT_EQ(free.x, OfClient(client.right + 20, 10).x);
}

// Moved with the keys (SC_MOVE from the system menu), the middle of the caption stops at
// the client's edge as the pointer does.
TEST_F(Mdi, AKeyboardMoveStopsTheCaptionAtTheClientsEdge) {
  HWND child = FChildren[2];
  SetFocus(child);
  RECT client;
  GetClientRect(gClient, &client);
  const RECT before = RectInParent(child);
  const int middle = (before.left + before.right) / 2;
  const int steps = (client.right - middle) / 8 + 20;
  for (int i = 0; i < steps; ++i)
    PressKey(VK_RIGHT);
  PressKey(VK_LEFT);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  SendMessageW(child, WM_SYSCOMMAND, SC_MOVE, 0);
  WinDriver::ProcessMessages();
  const RECT after = RectInParent(child);
  EXPECT_EQ((after.left + after.right) / 2, client.right - 1 - 8);
  EXPECT_EQ(after.top, before.top + 8);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_GT(after.right, client.right);
}

// What a scroll bar of a window shows: whether it shows, its range and its page.
struct Bar {
  bool shown;
  int min, max;
  UINT page;
};

Bar BarOf(HWND wnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(wnd, bar, &si);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  const bool shown = style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL);
  return shown ? Bar{true, si.nMin, si.nMax, si.nPage} : Bar{false, 0, 0, 0};
}

// Whether a scroll bar of the window shows as wanted, with the range and page wanted, at
// position 0.
::testing::AssertionResult BarIs(HWND wnd, int bar, const Bar& want) {
  const Bar got = BarOf(wnd, bar);
  const int pos = got.shown ? GetScrollPos(wnd, bar) : 0;
  if (got.shown == want.shown && got.min == want.min && got.max == want.max &&
      got.page == want.page && pos == 0)
    return ::testing::AssertionSuccess();
  auto text = [](const Bar& b) {
    return b.shown ? "shown " + std::to_string(b.min) + ".." + std::to_string(b.max) + " page " +
                         std::to_string(b.page)
                   : std::string("hidden");
  };
  return ::testing::AssertionFailure() << (bar == SB_HORZ ? "horizontal" : "vertical") << " bar "
                                       << text(got) << " at " << pos << ", wanted " << text(want);
}

// The client's scroll bars show when a child reaches beyond it, their ranges covering the
// client area and every child (when the client was created with them).
TEST_F(Mdi, TheScrollRangeCoversTheClientAreaAndEveryChild) {
  RECT client;
  GetClientRect(gClient, &client);
  const int w = client.right, h = client.bottom;
  const int bw = GetSystemMetrics(SM_CXVSCROLL), bh = GetSystemMetrics(SM_CYHSCROLL);
  const Bar none{false, 0, 0, 0};
  struct Case {
    const char* name;
    RECT first;  // the rectangle given to the front child
    RECT second; // and to the one behind (empty: where it was)
    Bar horz, vert;
  } const cases[] = {
      {"all inside", {w - 300, h - 200, w, h}, {}, none, none},
      {"beyond the right edge", {w - 100, 10, w + 60, 210}, {}, {true, 0, w + 59, UINT(w)}, none},
      {"beyond the bottom edge", {10, h - 50, 310, h + 70}, {}, none, {true, 0, h + 69, UINT(h)}},
      {"beyond the top left corner",
       {-50, -30, 250, 170},
       {},
       {true, -50, w - bw - 1, UINT(w - bw)},
       {true, -30, h - bh - 1, UINT(h - bh)}},
      {"below, and at the right edge that the vertical bar covers",
       {10, h - 50, 310, h + 70},
       {w - 200, 10, w, 200},
       {true, 0, w - 1, UINT(w - bw)},
       {true, 0, h + 69, UINT(h - bh)}},
      {"two beyond opposite edges",
       {-40, 20, 260, 220},
       {w - 100, 30, w + 90, 230},
       {true, -40, w + 89, UINT(w)},
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(gClient, WM_MDICASCADE, 0, 0);
    EXPECT_TRUE(BarIs(gClient, SB_HORZ, none));
    EXPECT_TRUE(BarIs(gClient, SB_VERT, none));
    auto place = [](HWND child, const RECT& r) {
      SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(FChildren[2], c.first);
    if (!IsRectEmpty(&c.second)) place(FChildren[1], c.second);
    EXPECT_TRUE(BarIs(gClient, SB_HORZ, c.horz));
    EXPECT_TRUE(BarIs(gClient, SB_VERT, c.vert));
    GetClientRect(gClient, &client);
    EXPECT_EQ(client.right, w - (c.vert.shown ? bw : 0));
    EXPECT_EQ(client.bottom, h - (c.horz.shown ? bh : 0));
  }
  SavePicture(FFrame, "mdi-scroll-bars");
  // None while a child is maximized; back when it is restored.
  SendMessageW(gClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(FChildren[0]), 0);
  EXPECT_TRUE(BarIs(gClient, SB_HORZ, none));
  EXPECT_TRUE(BarIs(gClient, SB_VERT, none));
  GetClientRect(FChildren[0], &client);
  EXPECT_EQ(client.right, w);
  EXPECT_EQ(client.bottom, h);
  SendMessageW(gClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(FChildren[0]), 0);
  EXPECT_TRUE(BarIs(gClient, SB_HORZ, {true, -40, w + 89, UINT(w)}));
  // None either for a child closed, and none after tiling.
  DestroyWindow(FChildren[1]);
  EXPECT_TRUE(BarIs(gClient, SB_HORZ, {true, -40, w - 1, UINT(w)}));
  SendMessageW(gClient, WM_MDITILE, MDITILE_VERTICAL, 0);
  EXPECT_TRUE(BarIs(gClient, SB_HORZ, none));
  EXPECT_TRUE(BarIs(gClient, SB_VERT, none));
  GetClientRect(gClient, &client);
  EXPECT_EQ(RectInParent(FChildren[2]).bottom, h);
  // A client created without WS_HSCROLL and WS_VSCROLL shows none, wherever its children go.
  CLIENTCREATESTRUCT ccs{nullptr, kFirstChild};
  HWND plain = CreateWindowExW(0, u"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 400, 300,
                               FFrame, nullptr, nullptr, &ccs);
  ASSERT_NE(CreateMDIWindowW(u"MdiTestChild", u"Out", 0, 300, 200, 300, 200, plain, nullptr, 0),
            nullptr);
  EXPECT_TRUE(BarIs(plain, SB_HORZ, none));
  EXPECT_TRUE(BarIs(plain, SB_VERT, none));
  DestroyWindow(plain);
}

// Using a bar scrolls every child; let go, the range is taken again from where they are.
TEST_F(Mdi, TheScrollBarsMoveEveryChildAndBringAnOutlyingOneIntoView) {
  RECT client;
  GetClientRect(gClient, &client);
  const int w = client.right, h = client.bottom;
  HWND out = FChildren[2];
  SetWindowPos(out, nullptr, w - 100, h - 80, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(BarOf(gClient, SB_HORZ).shown && BarOf(gClient, SB_VERT).shown);
  GetClientRect(gClient, &client);
  const RECT first = RectInParent(FChildren[0]);
  SendMessageW(gClient, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(GetScrollPos(gClient, SB_HORZ), 16);
  EXPECT_EQ(RectInParent(FChildren[0]).left, first.left - 16);
  EXPECT_EQ(RectInParent(out).left, w - 100 - 16);
  // A page on, at the end: the child's right edge at the client's.
  SendMessageW(gClient, WM_HSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(RectInParent(out).right, client.right);
  SendMessageW(gClient, WM_HSCROLL, SB_ENDSCROLL, 0);
  const int shift = first.left - RectInParent(FChildren[0]).left;
  EXPECT_TRUE(BarIs(gClient, SB_HORZ, {true, -shift, client.right - 1, UINT(client.right)}));
  // The thumb dragged to the bottom, as far as the bar goes.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(gClient, SB_VERT, &si);
  SendMessageW(gClient, WM_VSCROLL, SB_BOTTOM, 0);
  SendMessageW(gClient, WM_VSCROLL, SB_ENDSCROLL, 0);
  RECT in = RectInParent(out);
  EXPECT_EQ(in.bottom, client.bottom);
  EXPECT_GE(in.left, 0);
  EXPECT_GE(in.top, 0);
  EXPECT_EQ(first.top - RectInParent(FChildren[0]).top, si.nMax - si.nMin + 1 - int(si.nPage));
  SavePicture(FFrame, "mdi-scrolled-into-view");
  // Back to the top left: every child where it was.
  SendMessageW(gClient, WM_HSCROLL, SB_TOP, 0);
  SendMessageW(gClient, WM_VSCROLL, SB_TOP, 0);
  SendMessageW(gClient, WM_HSCROLL, SB_ENDSCROLL, 0);
  const RECT back = RectInParent(FChildren[0]);
  EXPECT_TRUE(EqualRect(&back, &first));
  in = RectInParent(out);
  EXPECT_EQ(in.left, w - 100);
  EXPECT_EQ(in.top, h - 80);
}

TEST_F(Mdi, TheCaptionButtonsMaximizeRestoreAndClose) {
  HWND child = FChildren[2];
  const int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  RECT r;
  GetWindowRect(child, &r);
  const int w = r.right - r.left;
  const POINT max = At(child, w - frame - 8 - caption, frame + caption / 2);
  ASSERT_EQ(SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(max.x, max.y)), HTMAXBUTTON);
  Mouse(max, 0, true);
  Mouse(max, 0, false);
  WinDriver::ProcessMessages();
  EXPECT_TRUE(IsZoomed(child));
  SendMessageW(gClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
  const POINT close = At(child, w - frame - 8, frame + caption / 2);
  Mouse(close, 0, true);
  Mouse(close, 0, false);
  WinDriver::ProcessMessages();
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(Mdi, CascadeAndTileArrangeTheShownChildren) {
  EXPECT_EQ(SendMessageW(gClient, WM_MDITILE, MDITILE_VERTICAL, 0), 3);
  RECT client;
  GetClientRect(gClient, &client);
  std::vector<RECT> rects;
  for (HWND h : FChildren)
    rects.push_back(RectInParent(h));
  std::sort(rects.begin(), rects.end(),
            [](const RECT& a, const RECT& b) { return a.left < b.left; });
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].right, rects[1].left);
  EXPECT_EQ(rects[2].right, client.right);
  for (const RECT& r : rects)
    EXPECT_EQ(r.bottom - r.top, client.bottom);
  EXPECT_EQ(SendMessageW(gClient, WM_MDICASCADE, 0, 0), 3);
  // The active child ends in front, furthest down and right.
  const RECT top = RectInParent(Active());
  for (HWND h : FChildren)
    EXPECT_LE(RectInParent(h).left, top.left);
}

// Cascading, as tiling, fills the part of the client above the minimized children's icons.
TEST_F(Mdi, CascadeAndTileLeaveTheIconsFree) {
  SendMessageW(FChildren[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(FChildren[0]));
  const RECT icon = RectInParent(FChildren[0]);
  for (const UINT msg : {WM_MDICASCADE, WM_MDITILE}) {
    SCOPED_TRACE(msg == WM_MDICASCADE ? "cascade" : "tile");
    EXPECT_EQ(SendMessageW(gClient, msg, 0, 0), 2);
    for (HWND h : {FChildren[1], FChildren[2]})
      EXPECT_LE(RectInParent(h).bottom, icon.top) << "a document covers the icons";
    EXPECT_TRUE(IsIconic(FChildren[0]));
    SavePicture(FFrame,
                msg == WM_MDICASCADE ? "mdi-cascaded-above-icons" : "mdi-tiled-above-icons");
  }
}

// ---------------------------------------------------------------------------
// The same windows moved, sized and clicked with real input on an X server (CTest runs them
// on the SDL2 backend under Xvfb, without and with a window manager): a hand drags at its
// own pace, so the program's loops find their queue empty between the moves while the
// button is still held. Skipped elsewhere.

// The pause a hand leaves after each step of a drag.
constexpr int kHandPauseMs = 40;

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
    FFrame = CreateWindowExW(0, u"MdiTestFrame", u"Documents", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80,
                             80, 700, 520, nullptr, nullptr, nullptr, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, kFirstChild};
    RECT cr;
    GetClientRect(FFrame, &cr);
    gClient = CreateWindowExW(0, u"MDICLIENT", nullptr,
                              WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                              0, cr.right, cr.bottom, FFrame, nullptr, nullptr, &ccs);
    ASSERT_NE(gClient, nullptr);
    FChildren.push_back(
        CreateMDIWindowW(u"MdiTestChild", u"First", 0, 20, 20, 300, 200, gClient, nullptr, 0));
    FChildren.push_back(
        CreateMDIWindowW(u"MdiTestChild", u"Second", 0, 200, 150, 300, 200, gClient, nullptr, 0));
    RECT shown;
    ASSERT_TRUE(FScreen.WindowRect("Documents", shown));
    TXScreen::SettleFor(300);
  }
  void TearDown() override {
    if (FFrame) DestroyWindow(FFrame);
    WinDriver::ProcessMessages();
  }
  // A hand drags along path while the program handles what it causes.
  static void HandDrag(const std::vector<POINT>& path) {
    TXScreen::HandDragHandled(path, kHandPauseMs);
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

// Dragged far past the client's bottom right corner, the X pointer stays at the client's
// last pixel (the X server confines it there) and the document follows it, most of it
// outside; the client's scroll bars show then.
TEST_F(SdlX11Mdi, APersonsDragPastTheClientsCornerKeepsThePointerInside) {
  HWND child = Active();
  RECT client;
  GetClientRect(gClient, &client);
  POINT corner{client.right - 1, client.bottom - 1};
  ClientToScreen(gClient, &corner);
  const POINT offset{60, GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  const RECT before = RectInParent(child);
  const POINT press = At(child, offset.x, offset.y);
  HandDrag(Path(press, POINT{corner.x + 300, corner.y + 240}, 20));
  const POINT pointer = FScreen.PointerAt();
  EXPECT_EQ(pointer.x, corner.x);
  EXPECT_EQ(pointer.y, corner.y);
  const RECT after = RectInParent(child);
  EXPECT_EQ(after.left, client.right - 1 - offset.x);
  EXPECT_EQ(after.top, client.bottom - 1 - offset.y);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(GetCapture(), nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(gClient, GWL_STYLE));
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL);
  SavePictureToLookAt("x11-mdi-dragged-past-the-corner", FScreen);
  // Let go, the pointer moves anywhere again.
  FScreen.MovePointer(corner.x + 100, corner.y + 50);
  EXPECT_EQ(FScreen.PointerAt().x, corner.x + 100);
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
