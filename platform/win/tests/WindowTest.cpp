// Windows and messages driven off-screen: ANSI/Unicode text at the boundary, subclassing
// and hooks, timers on the virtual clock, painting and invalidation, input routing, scroll
// bars and messages between threads.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/tests/support/Keyboard.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> gLog;
std::vector<MSG> gMsgs;

LRESULT LoggingProcW(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_USER || msg == WM_CHAR || msg == WM_TIMER || msg == WM_PAINT ||
      (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_VSCROLL || msg == WM_KEYDOWN ||
      msg == WM_COMMAND)
    gMsgs.push_back(MSG{wnd, msg, wp, lp, 0, {}});
  if (msg == WM_USER + 1) gLog.push_back("orig");
  return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT LoggingProcA(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) gMsgs.push_back(MSG{wnd, msg, wp, lp, 0, {}});
  return DefWindowProcA(wnd, msg, wp, lp);
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW w{};
  w.style = CS_DBLCLKS;
  w.lpfnWndProc = LoggingProcW;
  w.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  w.lpszClassName = u"TestW";
  ASSERT_NE(RegisterClassW(&w), 0);
  WNDCLASSA a{};
  a.lpfnWndProc = LoggingProcA;
  a.lpszClassName = "TestA";
  ASSERT_NE(RegisterClassA(&a), 0);
}

// Registers a window class that paints its background in one colour.
void RegisterColourClass(const char16_t* name, COLORREF color) {
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.hbrBackground = CreateSolidBrush(color);
  c.lpszClassName = name;
  RegisterClassW(&c);
}

// The pixel at (x, y) of the window once its pending paints are done.
uint32_t PixelAt(HWND wnd, int x, int y) {
  WinDriver::ProcessMessages();
  int w = 0, h = 0;
  std::vector<uint32_t> px = WinDriver::Capture(wnd, w, h);
  return px[static_cast<size_t>(y) * w + x];
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterOnce();
    gLog.clear();
    gMsgs.clear();
  }
  void TearDown() override {
    for (HWND h : FCreated)
      if (IsWindow(h)) DestroyWindow(h);
    WinDriver::ProcessMessages();
    SetACPForTesting(CP_UTF8);
  }
  HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND r = CreateWindowExW(0, cls, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(r, nullptr);
    FCreated.push_back(r);
    return r;
  }
  std::vector<MSG> Taken(UINT msg) {
    std::vector<MSG> r;
    for (auto& m : gMsgs)
      if (m.message == msg) r.push_back(m);
    return r;
  }
  std::vector<HWND> FCreated;
};

TEST_F(WindowTest, TextCrossesTheAnsiUnicodeBoundaryInTheWindowsCharacterSet) {
  SetACPForTesting(1252);
  HWND wide = Make(u"TestW", WS_OVERLAPPED, 0, 0, 100, 100);
  HWND ansi = Make(u"TestA", WS_OVERLAPPED, 0, 0, 100, 100);
  EXPECT_TRUE(IsWindowUnicode(wide));
  EXPECT_FALSE(IsWindowUnicode(ansi));
  struct Case {
    HWND wnd;
    std::u16string set;
    std::u16string wide; // read back with GetWindowTextW
    std::string ansi;    // read back with GetWindowTextA (code page 1252)
  } cases[] = {
      {wide, u"caf\u00E9 \u03A9\u20AC", u"caf\u00E9 \u03A9\u20AC", "caf\xE9 ?\x80"},
      {ansi, u"caf\u00E9 \u03A9\u20AC", u"caf\u00E9 ?\u20AC", "caf\xE9 ?\x80"},
      {wide, u"\U0001F600", u"\U0001F600", "??"},
      {ansi, u"", u"", ""},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(SetWindowTextW(c.wnd, c.set.c_str()));
    char16_t wbuf[64];
    int n = GetWindowTextW(c.wnd, wbuf, 64);
    EXPECT_EQ(std::u16string(wbuf, static_cast<size_t>(n)), c.wide);
    EXPECT_EQ(GetWindowTextLengthW(c.wnd), static_cast<int>(c.wide.size()));
    char abuf[64];
    n = GetWindowTextA(c.wnd, abuf, 64);
    EXPECT_EQ(std::string(abuf, static_cast<size_t>(n)), c.ansi);
    EXPECT_EQ(GetWindowTextLengthA(c.wnd), static_cast<int>(c.ansi.size()));
  }
  // A short buffer truncates and terminates.
  SetWindowTextW(wide, u"abcdef");
  char16_t small[4];
  EXPECT_EQ(GetWindowTextW(wide, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(WindowTest, TypedCharactersReachAnsiAndUnicodeProceduresAsTheirOwnUnits) {
  SetACPForTesting(1252);
  HWND wide = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(wide);
  WinDriver::Text(u"\u00E9\u03A9");
  WinDriver::ProcessMessages();
  auto w = Taken(WM_CHAR);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].wParam, 0xE9u);
  EXPECT_EQ(w[1].wParam, 0x3A9u);
  gMsgs.clear();
  HWND ansi = Make(u"TestA", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(ansi);
  WinDriver::Text(u"\u00E9\u03A9\u20AC");
  WinDriver::ProcessMessages();
  w = Taken(WM_CHAR);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].wParam, 0xE9u);
  EXPECT_EQ(w[1].wParam, static_cast<WPARAM>('?')); // lost in the ANSI window
  EXPECT_EQ(w[2].wParam, 0x80u);
  // In UTF-8 a character travels to an ANSI procedure as its bytes, one WM_CHAR each.
  SetACPForTesting(CP_UTF8);
  gMsgs.clear();
  WinDriver::Text(u"\u03A9");
  WinDriver::ProcessMessages();
  w = Taken(WM_CHAR);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].wParam, 0xCEu);
  EXPECT_EQ(w[1].wParam, 0xA9u);
}

TEST_F(WindowTest, APairSplitOverTwoMessagesReachesAnsiCodeAsOneCharacter) {
  HWND ansi = Make(u"TestA", WS_OVERLAPPED, 0, 0, 100, 100);
  struct Case {
    UINT acp;
    std::u16string units;      // one WM_CHAR each
    std::vector<WPARAM> bytes; // one WM_CHAR each for ANSI code
  } cases[] = {
      {CP_UTF8, {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
      {CP_UTF8, {0xD83D, 0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}}, // the later high counts
      {CP_UTF8, {0xDE00, 0xE9}, {0xEF, 0xBF, 0xBD, 0xC3, 0xA9}},     // a lone low surrogate
      {1252, {0xD834, 0xDD1E, 0xE9}, {'?', '?', 0xE9}}, // a "?" for each unit, as in text
  };
  for (const auto& c : cases) {
    SetACPForTesting(c.acp);
    // Sent to an ANSI procedure.
    gMsgs.clear();
    for (char16_t u : c.units)
      SendMessageW(ansi, WM_CHAR, u, 0);
    std::vector<WPARAM> got;
    for (const MSG& m : Taken(WM_CHAR))
      got.push_back(m.wParam);
    EXPECT_EQ(got, c.bytes) << c.acp << " sent";
    // Posted and read by an ANSI reader.
    for (char16_t u : c.units)
      PostMessageW(ansi, WM_CHAR, u, 0);
    got.clear();
    MSG m;
    while (PeekMessageA(&m, ansi, WM_CHAR, WM_CHAR, PM_REMOVE))
      got.push_back(m.wParam);
    EXPECT_EQ(got, c.bytes) << c.acp << " posted";
  }
}

LRESULT SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
WNDPROC gOldProc = nullptr;
LRESULT SubclassProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) gLog.push_back("sub");
  return CallWindowProcW(gOldProc, wnd, msg, wp, lp);
}

HHOOK gHookOld = nullptr;
HHOOK gHookNew = nullptr;
LRESULT HookOld(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (m->message == WM_USER + 1) gLog.push_back("hook-old");
  return CallNextHookEx(gHookOld, code, wp, lp);
}
LRESULT HookNew(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  if (m->message == WM_USER + 1) {
    gLog.push_back("hook-new");
    m->wParam = 42; // a hook may change the message before it is dispatched
  }
  return CallNextHookEx(gHookNew, code, wp, lp);
}

TEST_F(WindowTest, HooksSeeMessagesBeforeSubclassesBeforeTheOriginalProcedure) {
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  gOldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(gOldProc, LoggingProcW);
  gHookOld = SetWindowsHookExW(WH_GETMESSAGE, HookOld, nullptr, GetCurrentThreadId());
  gHookNew = SetWindowsHookExW(WH_GETMESSAGE, HookNew, nullptr, GetCurrentThreadId());
  PostMessageW(h, WM_USER + 1, 7, 0);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  DispatchMessageW(&m);
  EXPECT_EQ(gLog, (std::vector<std::string>{"hook-new", "hook-old", "sub", "orig"}));
  EXPECT_EQ(m.wParam, 42u);
  UnhookWindowsHookEx(gHookNew);
  UnhookWindowsHookEx(gHookOld);
  gLog.clear();
  SendMessageW(h, WM_USER + 1, 0, 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"sub", "orig"}));
  // Unsubclassing restores the original procedure.
  SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gOldProc));
  gLog.clear();
  SendMessageW(h, WM_USER + 1, 0, 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"orig"});
}

TEST_F(WindowTest, AnsiViewOfAUnicodeProcedureConvertsThroughCallWindowProc) {
  SetACPForTesting(1252);
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  auto asAnsi = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWL_WNDPROC));
  EXPECT_NE(asAnsi, LoggingProcW); // a handle, since the procedure is Unicode
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWL_WNDPROC)), LoggingProcW);
  CallWindowProcA(asAnsi, h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("gr\xFC\xDF"));
  char16_t buf[16];
  GetWindowTextW(h, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"gr\u00FC\u00DF");
  // Putting the handle back keeps the window Unicode.
  SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(asAnsi));
  EXPECT_TRUE(IsWindowUnicode(h));
  // Subclassing with an ANSI procedure makes it an ANSI window.
  SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(LoggingProcA));
  EXPECT_FALSE(IsWindowUnicode(h));
}

TEST_F(WindowTest, PropsAtomsAndRegisteredMessages) {
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  ATOM a = GlobalAddAtomA("ControlOfs0040000000000001");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomA("controlofs0040000000000001"), a); // case-insensitive, counted
  int v1 = 1, v2 = 2;
  EXPECT_TRUE(SetPropA(h, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(a)), &v1));
  EXPECT_EQ(GetPropA(h, "ControlOfs0040000000000001"), &v1);
  EXPECT_TRUE(SetPropW(h, u"Other", &v2));
  EXPECT_EQ(GetPropA(h, "OTHER"), &v2);
  EXPECT_EQ(RemovePropA(h, "Other"), &v2);
  EXPECT_EQ(GetPropW(h, u"Other"), nullptr);
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("ControlOfs0040000000000001"), a); // one count left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("ControlOfs0040000000000001"), 0);
  UINT m1 = RegisterWindowMessageA("UcWidgets.DestroyWindow");
  EXPECT_GE(m1, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"ucwidgets.destroywindow"), m1);
  EXPECT_NE(RegisterWindowMessageA("commdlg_help"), m1);
}

void CALLBACK_Count(HWND, UINT, UINT_PTR, DWORD) {
  gLog.push_back("proc");
}

TEST_F(WindowTest, TimersFireOnTheVirtualClock) {
  ASSERT_STREQ(WinDriver::BackendName(), "offscreen");
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  DWORD start = GetTickCount();
  ASSERT_EQ(SetTimer(h, 7, 100, nullptr), 7u);
  UINT_PTR free = SetTimer(nullptr, 0, 250, CALLBACK_Count);
  ASSERT_NE(free, 0u);
  WinDriver::AdvanceClock(99);
  EXPECT_TRUE(Taken(WM_TIMER).empty());
  WinDriver::AdvanceClock(901);
  EXPECT_EQ(GetTickCount() - start, 1000u);
  auto t = Taken(WM_TIMER);
  EXPECT_EQ(t.size(), 10u);
  for (auto& m : t)
    EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(gLog.size(), 4u);
  // Resetting a timer restarts its period; killing it stops it.
  gMsgs.clear();
  SetTimer(h, 7, 300, nullptr);
  WinDriver::AdvanceClock(600);
  EXPECT_EQ(Taken(WM_TIMER).size(), 2u);
  EXPECT_TRUE(KillTimer(h, 7));
  EXPECT_FALSE(KillTimer(h, 7));
  EXPECT_TRUE(KillTimer(nullptr, free));
  gMsgs.clear();
  WinDriver::AdvanceClock(1000);
  EXPECT_TRUE(Taken(WM_TIMER).empty());
  // A destroyed window's timers go with it.
  SetTimer(h, 1, 50, nullptr);
  DestroyWindow(h);
  WinDriver::AdvanceClock(200);
  EXPECT_TRUE(Taken(WM_TIMER).empty());
}

std::vector<RECT> gPaints;
LRESULT PaintProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    gPaints.push_back(ps.rcPaint);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

TEST_F(WindowTest, InvalidatedAreasArePaintedOnceAndOnlyThere) {
  WNDCLASSW c{};
  c.lpfnWndProc = PaintProc;
  c.lpszClassName = u"PaintW";
  static bool reg = RegisterClassW(&c) != 0;
  ASSERT_TRUE(reg);
  gPaints.clear();
  HWND top = Make(u"PaintW", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 200, 100);
  WinDriver::ProcessMessages();
  EXPECT_TRUE(gPaints.empty()); // hidden windows do not paint
  ShowWindow(top, SW_SHOW);
  WinDriver::ProcessMessages();
  ASSERT_EQ(gPaints.size(), 1u);
  RECT whole{0, 0, 200, 100};
  EXPECT_TRUE(EqualRect(&gPaints[0], &whole));
  gPaints.clear();
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(top, &a, TRUE);
  InvalidateRect(top, &b, FALSE);
  WinDriver::ProcessMessages();
  ASSERT_EQ(gPaints.size(), 1u); // both areas in one WM_PAINT
  EXPECT_EQ(gPaints[0].left, 10);
  EXPECT_EQ(gPaints[0].top, 5);
  EXPECT_EQ(gPaints[0].right, 40);
  EXPECT_EQ(gPaints[0].bottom, 20);
  gPaints.clear();
  InvalidateRect(top, &a, TRUE);
  ValidateRect(top, nullptr);
  WinDriver::ProcessMessages();
  EXPECT_TRUE(gPaints.empty());
  // UpdateWindow paints at once, without the queue; outside the client nothing is invalid.
  RECT outside{500, 500, 600, 600};
  InvalidateRect(top, &outside, TRUE);
  UpdateWindow(top);
  EXPECT_TRUE(gPaints.empty());
  InvalidateRect(top, &a, TRUE);
  UpdateWindow(top);
  EXPECT_EQ(gPaints.size(), 1u);
  // Moving a child repaints the uncovered part of the parent and the child.
  HWND child = Make(u"PaintW", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, top);
  WinDriver::ProcessMessages();
  gPaints.clear();
  MoveWindow(child, 100, 10, 30, 30, TRUE);
  WinDriver::ProcessMessages();
  ASSERT_EQ(gPaints.size(), 2u);
  EXPECT_EQ(gPaints[0].left, 10); // the parent, first
  EXPECT_EQ(gPaints[0].right, 130);
  EXPECT_EQ(gPaints[1].right, 30); // the child, all of it
}

TEST_F(WindowTest, AWindowShownAgainRepaintsItsClippedChildren) {
  // Two pages in one place, each with a child of its own colour; every page clips its
  // children, as tab pages and panels do.
  static bool once = (RegisterColourClass(u"PageW", RGB(200, 200, 200)),
                      RegisterColourClass(u"RedW", RGB(255, 0, 0)),
                      RegisterColourClass(u"BlueW", RGB(0, 0, 255)), true);
  ASSERT_TRUE(once);
  HWND top = Make(u"PageW", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 100, 60);
  HWND one = Make(u"PageW", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 60, top);
  Make(u"RedW", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, one);
  HWND two = Make(u"PageW", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 100, 60, top);
  Make(u"BlueW", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, two);
  ShowWindow(top, SW_SHOW);
  auto at = [&](int x, int y) { return PixelAt(top, x, y); };
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  ShowWindow(one, SW_HIDE);
  ShowWindow(two, SW_SHOW);
  EXPECT_EQ(at(15, 15), 0x0000FFu);
  ShowWindow(two, SW_HIDE);
  ShowWindow(one, SW_SHOWNA);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
  EXPECT_EQ(at(50, 50), 0xC8C8C8u);
  // The same through SetWindowPos.
  SetWindowPos(one, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(two, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(at(15, 15), 0x0000FFu);
  SetWindowPos(two, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(one, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(at(15, 15), 0xFF0000u);
}

TEST_F(WindowTest, AMovedWindowPaintsAgainWithEveryWindowInsideIt) {
  // A green panel on a grey page holds a red control, which holds a blue part; every window
  // clips its children, as panels and their controls do. Each way of moving the panel
  // leaves the control and its part drawn at their new place, the page where it was.
  static bool once = (RegisterColourClass(u"MovePageW", RGB(200, 200, 200)),
                      RegisterColourClass(u"MovePanelW", RGB(0, 160, 0)),
                      RegisterColourClass(u"MoveRedW", RGB(255, 0, 0)),
                      RegisterColourClass(u"MoveBlueW", RGB(0, 0, 255)), true);
  ASSERT_TRUE(once);
  const uint32_t kGrey = 0xC8C8C8, kGreen = 0x00A000, kRed = 0xFF0000, kBlue = 0x0000FF;
  struct TCase {
    const char* Name;
    std::function<void(HWND top, HWND panel)> Move; // moves the panel 100 right, 60 down
    // Whether the page shows where the panel was (a scroll brings other content there).
    bool LeavesThePage;
  } const cases[] = {
      {"MoveWindow", [](HWND, HWND panel) { MoveWindow(panel, 110, 70, 80, 40, TRUE); }, true},
      {"SetWindowPos, also sized",
       [](HWND, HWND panel) {
         SetWindowPos(panel, nullptr, 110, 70, 90, 40, SWP_NOZORDER | SWP_NOACTIVATE);
       },
       true},
      {"ScrollWindow of the page",
       [](HWND top, HWND) { ScrollWindow(top, 100, 60, nullptr, nullptr); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    HWND top = Make(u"MovePageW", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 300, 200);
    HWND panel = Make(u"MovePanelW", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 10,
                      10, 80, 40, top);
    HWND control =
        Make(u"MoveRedW", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 40, 20, panel);
    Make(u"MoveBlueW", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, control);
    ShowWindow(top, SW_SHOW);
    auto at = [&](int x, int y) { return PixelAt(top, x, y); };
    ASSERT_EQ(at(15, 15), kGreen);
    ASSERT_EQ(at(22, 22), kRed);
    ASSERT_EQ(at(27, 27), kBlue);
    c.Move(top, panel);
    EXPECT_EQ(at(115, 75), kGreen);
    EXPECT_EQ(at(122, 82), kRed) << "the control at its new place";
    EXPECT_EQ(at(127, 87), kBlue) << "the control's part at its new place";
    EXPECT_EQ(at(162, 102), kGreen);
    if (c.LeavesThePage) {
      EXPECT_EQ(at(22, 22), kGrey) << "the place it left";
    }
    if (&c == &cases[0]) SavePictureToLookAt("window-moved-panel", top);
    DestroyWindow(top);
  }
}

TEST_F(WindowTest, ThousandsOfSiblingsStillClipAndRepaintEachOther) {
  // A page of 3,000 small blue children (half of them below the visible part) under a tall
  // red one on top that reaches far above and below, all clipping their siblings.
  static bool once = (RegisterColourClass(u"ManyPageW", RGB(200, 200, 200)),
                      RegisterColourClass(u"ManyRedW", RGB(255, 0, 0)),
                      RegisterColourClass(u"ManyBlueW", RGB(0, 0, 255)), true);
  ASSERT_TRUE(once);
  HWND top = Make(u"ManyPageW", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 400, 300);
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  std::vector<HWND> blue;
  for (int i = 0; i < 3000; ++i)
    blue.push_back(Make(u"ManyBlueW", child, (i % 40) * 10, (i / 40) * 8, 8, 6, top));
  HWND red = Make(u"ManyRedW", child, 200, -10000, 10, 20000, top);
  ShowWindow(top, SW_SHOW);
  auto at = [&](int x, int y) { return PixelAt(top, x, y); };
  const uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGrey = 0xC8C8C8;
  EXPECT_EQ(at(3, 3), kBlue);
  EXPECT_EQ(at(205, 3), kRed); // the red child is above the blue ones
  EXPECT_EQ(at(3, 7), kGrey);  // between rows
  EXPECT_EQ(at(395, 290), kBlue);
  // A blue child moved half under the red one shows only beside it; the place it left is
  // painted by the parent again.
  MoveWindow(blue[0], 196, 100, 8, 6, TRUE);
  EXPECT_EQ(at(197, 101), kBlue);
  EXPECT_EQ(at(202, 101), kRed);
  EXPECT_EQ(at(3, 3), kGrey);
  // The red child moved away uncovers the blue children under it, wherever it reached.
  MoveWindow(red, 405, -10000, 10, 20000, TRUE);
  EXPECT_EQ(at(202, 101), kBlue);
  EXPECT_EQ(at(203, 3), kBlue);
  EXPECT_EQ(at(203, 291), kBlue);
  // A child brought back from below the page shows again over the parent.
  MoveWindow(blue[2999], 0, 0, 8, 6, TRUE);
  EXPECT_EQ(at(3, 3), kBlue);
  DestroyWindow(blue[1]);
  EXPECT_EQ(at(13, 3), kGrey);
}

TEST_F(WindowTest, PlacementKeepsTheNormalRectangleThroughMaximizeAndMinimize) {
  HWND w = Make(u"TestW", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
  WINDOWPLACEMENT p{};
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.length, sizeof p);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  RECT normal{10, 20, 310, 220};
  EXPECT_TRUE(EqualRect(&p.rcNormalPosition, &normal));
  EXPECT_EQ(p.ptMinPosition.x, -1);
  // Maximized, minimized and restored twice: back to maximized, then to the normal size.
  ShowWindow(w, SW_MAXIMIZE);
  GetWindowPlacement(w, &p);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_TRUE(EqualRect(&p.rcNormalPosition, &normal));
  ShowWindow(w, SW_MINIMIZE);
  GetWindowPlacement(w, &p);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(p.flags, WPF_RESTORETOMAXIMIZED);
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_RESTORE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));

  // A stored placement applied to a hidden window: the rectangle, no showing.
  HWND other = Make(u"TestW", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50);
  WINDOWPLACEMENT stored{};
  stored.length = sizeof stored;
  stored.flags = WPF_SETMINPOSITION;
  stored.showCmd = SW_HIDE;
  stored.ptMinPosition = POINT{3, 4};
  stored.ptMaxPosition = POINT{-1, -1};
  stored.rcNormalPosition = RECT{100, 110, 500, 410};
  ASSERT_TRUE(SetWindowPlacement(other, &stored));
  EXPECT_FALSE(IsWindowVisible(other));
  GetWindowRect(other, &r);
  EXPECT_TRUE(EqualRect(&r, &stored.rcNormalPosition));
  GetWindowPlacement(other, &p);
  EXPECT_EQ(p.ptMinPosition.y, 4);
  // Maximized by the placement, the window keeps the stored normal rectangle for later.
  stored.showCmd = SW_SHOWMAXIMIZED;
  stored.rcNormalPosition = RECT{20, 30, 220, 130};
  ASSERT_TRUE(SetWindowPlacement(other, &stored));
  EXPECT_TRUE(IsWindowVisible(other));
  EXPECT_TRUE(IsZoomed(other));
  ShowWindow(other, SW_SHOWNORMAL);
  GetWindowRect(other, &r);
  EXPECT_TRUE(EqualRect(&r, &stored.rcNormalPosition));
  stored.length = 0;
  EXPECT_FALSE(SetWindowPlacement(other, &stored));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowTest, MessageBoxesShowTheIconOfTheirType) {
  struct Case {
    UINT type;
    COLORREF color; // of the icon's left side
  };
  const Case cases[] = {{MB_ICONERROR, RGB(217, 26, 26)},
                        {MB_ICONQUESTION, RGB(38, 89, 204)},
                        {MB_ICONINFORMATION, RGB(38, 115, 217)},
                        {0, GetSysColor(COLOR_BTNFACE)}};
  for (const Case& c : cases) {
    COLORREF seen = CLR_INVALID;
    SetDialogHook([&](HWND box) {
      RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      HDC dc = GetDC(box);
      seen = GetPixel(dc, 12 + 6, 12 + 16); // the margin, then into the disc
      ReleaseDC(box, dc);
      SavePictureToLookAt("box" + std::to_string(c.type), box);
      PostMessageW(box, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Something happened.", u"Box", MB_OK | c.type), IDOK);
    SetDialogHook({});
    EXPECT_LE(std::abs(GetRValue(seen) - GetRValue(c.color)), 8) << c.type;
    EXPECT_LE(std::abs(GetBValue(seen) - GetBValue(c.color)), 8) << c.type;
  }
}

TEST_F(WindowTest, TheCaretBlinksAtTheBlinkTimeOnTheVirtualClock) {
  HWND w = Make(u"TestW", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  WinDriver::ProcessMessages();
  auto at = [&] {
    WinDriver::ProcessMessages();
    HDC dc = GetDC(w);
    COLORREF p = GetPixel(dc, 5, 5);
    ReleaseDC(w, dc);
    return p == RGB(0, 0, 0);
  };
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 12));
  SetCaretPos(4, 2);
  ShowCaret(w);
  EXPECT_TRUE(at());
  UINT blink = GetCaretBlinkTime();
  EXPECT_EQ(blink, 530u);
  WinDriver::AdvanceClock(blink);
  EXPECT_FALSE(at());
  WinDriver::AdvanceClock(blink);
  EXPECT_TRUE(at());
  // Moved, it shows at once; a shorter blink time applies from then on.
  WinDriver::AdvanceClock(blink);
  EXPECT_FALSE(at());
  SetCaretPos(4, 3);
  EXPECT_TRUE(at());
  ASSERT_TRUE(SetCaretBlinkTime(100));
  WinDriver::AdvanceClock(100);
  EXPECT_FALSE(at());
  // Hidden, it stays away.
  WinDriver::AdvanceClock(100);
  HideCaret(w);
  WinDriver::AdvanceClock(300);
  EXPECT_FALSE(at());
  EXPECT_FALSE(SetCaretBlinkTime(0));
  SetCaretBlinkTime(530);
  DestroyCaret();
}

TEST_F(WindowTest, MouseAndKeysGoWhereWindowsSendsThem) {
  HWND top = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make(u"TestW", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 40, 100, 80, top);
  WinDriver::ProcessMessages();
  gMsgs.clear();
  // A point in the child's client area (inside its one-pixel border).
  WinDriver::Click(top, 60, 50);
  WinDriver::ProcessMessages();
  auto downs = Taken(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 9);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 9);
  // A second click within the double-click time on a CS_DBLCLKS class.
  WinDriver::Click(top, 61, 50);
  WinDriver::ProcessMessages();
  EXPECT_EQ(Taken(WM_LBUTTONDBLCLK).size(), 1u);
  WinDriver::AdvanceClock(600);
  gMsgs.clear();
  WinDriver::Click(top, 61, 50);
  WinDriver::ProcessMessages();
  EXPECT_TRUE(Taken(WM_LBUTTONDBLCLK).empty());
  // With the capture, moves outside still reach the capturing window, in its coordinates.
  SetCapture(child);
  gMsgs.clear();
  WinDriver::MouseMove(top, 5, 5);
  WinDriver::ProcessMessages();
  auto moves = Taken(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), -46);
  ReleaseCapture();
  // Keys go to the focus window; TranslateMessage makes control characters.
  SetFocus(child);
  gMsgs.clear();
  PressKey('C', {VK_CONTROL});
  PressKey(VK_RETURN);
  WinDriver::Text(u"\U0001D11E");
  WinDriver::ProcessMessages();
  auto keys = Taken(WM_KEYDOWN);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0].hwnd, child);
  EXPECT_EQ(keys[0].wParam, VK_CONTROL);
  EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('C'));
  auto chars = Taken(WM_CHAR);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].wParam, 3u);      // Ctrl+C
  EXPECT_EQ(chars[1].wParam, 13u);     // Enter
  EXPECT_EQ(chars[2].wParam, 0xD834u); // a surrogate pair, unit by unit
  EXPECT_EQ(chars[3].wParam, 0xDD1Eu);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  // A disabled window gets no mouse input.
  EnableWindow(child, FALSE);
  gMsgs.clear();
  WinDriver::Click(top, 60, 50);
  WinDriver::ProcessMessages();
  for (auto& m : Taken(WM_LBUTTONDOWN))
    EXPECT_NE(m.hwnd, child);
}

TEST_F(WindowTest, ScrollBarsKeep32BitPositionsAndAnswerTheMouse) {
  HWND top = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 300);
  HWND h = Make(u"TestW", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, top);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000000, 100000, 2000000, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_VERT, &got);
  EXPECT_EQ(got.nPos, 900001); // clamped to max - page + 1
  RECT cr;
  GetClientRect(h, &cr);
  EXPECT_EQ(cr.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  gMsgs.clear();
  WinDriver::ProcessMessages();
  // The bottom arrow: SB_LINEDOWN, then SB_ENDSCROLL on release.
  POINT arrow{200 - 8, 200 - 8};
  ScreenToClient(h, &arrow);
  WinDriver::Click(h, arrow.x, arrow.y);
  WinDriver::ProcessMessages();
  auto v = Taken(WM_VSCROLL);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(LOWORD(v[0].wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(v[1].wParam), SB_ENDSCROLL);
  // Dragging the thumb to the top tracks to position 0.
  SetScrollPos(h, SB_VERT, 500000, TRUE);
  gMsgs.clear();
  POINT thumb{200 - 8, 100};
  ScreenToClient(h, &thumb);
  WinDriver::MouseButton(h, thumb.x, thumb.y, 0, true);
  WinDriver::ProcessMessages();
  WinDriver::MouseMove(h, thumb.x, thumb.y - 60);
  WinDriver::ProcessMessages();
  SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_VERT, &track);
  EXPECT_LT(track.nTrackPos, 500000);
  WinDriver::MouseMove(h, thumb.x, thumb.y - 300);
  WinDriver::MouseButton(h, thumb.x, thumb.y - 300, 0, false);
  WinDriver::ProcessMessages();
  v = Taken(WM_VSCROLL);
  ASSERT_GE(v.size(), 3u);
  EXPECT_EQ(LOWORD(v[v.size() - 2].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(v[v.size() - 2].wParam), 0);
  EXPECT_EQ(LOWORD(v.back().wParam), SB_ENDSCROLL);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, OtherThreadsPostAndSendIntoTheQueue) {
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  DWORD ui = GetCurrentThreadId();
  LRESULT sent = -1;
  std::thread worker([&] {
    EXPECT_NE(GetCurrentThreadId(), ui);
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), ui);
    sent = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0); // handled on the window's thread
    PostMessageW(h, WM_USER + 5, 1, 2);
  });
  SetWindowTextW(h, u"four");
  MSG m;
  // GetMessage answers the sent message while waiting, then returns the posted one.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  worker.join();
  EXPECT_EQ(m.message, WM_USER + 5);
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(sent, 4);
  PostQuitMessage(3);
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowTest, DestructionNotifiesParentsFirstAndFreesChildren) {
  HWND top = Make(u"TestW", WS_OVERLAPPED, 0, 0, 100, 100);
  HWND a = Make(u"TestW", WS_CHILD, 0, 0, 10, 10, top);
  HWND b = Make(u"TestW", WS_CHILD, 0, 0, 10, 10, a);
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_EQ(GetParent(b), a);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  SetFocus(b);
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(IsWindow(top));
  EXPECT_NE(GetFocus(), b);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  EXPECT_EQ(SendMessageW(b, WM_GETTEXTLENGTH, 0, 0), 0);
}

} // namespace

namespace {

TEST_F(WindowTest, ThunksTurnFunctionObjectsIntoWindowProcedures) {
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  int seen = 0;
  WNDPROC old = nullptr;
  WNDPROC thunk = CreateWndProcThunk([&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_USER + 2) return ++seen * 10;
    return CallWindowProcW(old, w, msg, wp, lp);
  });
  ASSERT_NE(thunk, nullptr);
  old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(thunk)));
  EXPECT_EQ(SendMessageW(h, WM_USER + 2, 0, 0), 10);
  EXPECT_EQ(thunk(h, WM_USER + 2, 0, 0), 20); // a real function
  SetWindowTextW(h, u"through");
  EXPECT_EQ(GetWindowTextLengthW(h), 7);
  SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeWndProcThunk(thunk);
  WNDPROC again = CreateWndProcThunk([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
  EXPECT_EQ(again, thunk); // the slot is used again
  EXPECT_EQ(again(nullptr, 0, 0, 0), 5);
  FreeWndProcThunk(again);
}

LRESULT ColumnsProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

TEST_F(WindowTest, ThunksAreMadeAsLongAsTheyAreNeeded) {
  // Far more than one block holds, each calling its own function object.
  constexpr int kCount = 20000;
  std::vector<WNDPROC> thunks;
  for (int i = 0; i < kCount; ++i) {
    WNDPROC t = CreateWndProcThunk([i](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
      return i * 10 + static_cast<LRESULT>(msg) + static_cast<LRESULT>(wp);
    });
    ASSERT_NE(t, nullptr) << i;
    thunks.push_back(t);
  }
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(thunks[i](nullptr, 3, 4, 0), i * 10 + 7) << i;
  // As window procedures of windows.
  HWND h = Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  WNDPROC old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(thunks[kCount - 1])));
  EXPECT_EQ(SendMessageW(h, WM_USER, 1, 0), (kCount - 1) * 10 + WM_USER + 1);
  SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  for (WNDPROC t : thunks)
    FreeWndProcThunk(t);
  // Freed ones are used again, and something that is no thunk is left alone.
  FreeWndProcThunk(reinterpret_cast<WNDPROC>(&ColumnsProc));
  WNDPROC again = CreateWndProcThunk([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  EXPECT_EQ(again, thunks.back());
  FreeWndProcThunk(again);
}

LRESULT ColumnsProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    // Each row y of the content shows the colour of its content row y + scroll offset.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    int offset = static_cast<int>(GetWindowLongPtrW(wnd, GWL_USERDATA));
    for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; y++) {
      int row = y + offset;
      HBRUSH b = CreateSolidBrush(RGB(row % 256, (row * 7) % 256, 100));
      RECT r{ps.rcPaint.left, y, ps.rcPaint.right, y + 1};
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    EndPaint(wnd, &ps);
    gPaints.push_back(ps.rcPaint);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

TEST_F(WindowTest, ScrollWindowMovesPixelsAndRepaintsOnlyTheUncoveredStrip) {
  WNDCLASSW c{};
  c.lpfnWndProc = ColumnsProc;
  c.lpszClassName = u"ColumnsW";
  static bool reg = RegisterClassW(&c) != 0;
  ASSERT_TRUE(reg);
  HWND h = Make(u"ColumnsW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 100);
  WinDriver::ProcessMessages();
  int w0, h0;
  auto before = WinDriver::Capture(h, w0, h0);
  gPaints.clear();
  SetWindowLongPtrW(h, GWL_USERDATA, 30);
  ScrollWindow(h, 0, -30, nullptr, nullptr);
  WinDriver::ProcessMessages();
  ASSERT_EQ(gPaints.size(), 1u);
  EXPECT_EQ(gPaints[0].top, 70);
  EXPECT_EQ(gPaints[0].bottom, 100);
  int w1, h1;
  auto after = WinDriver::Capture(h, w1, h1);
  // The result equals a full repaint at the new offset.
  InvalidateRect(h, nullptr, TRUE);
  WinDriver::ProcessMessages();
  auto full = WinDriver::Capture(h, w1, h1);
  EXPECT_EQ(after, full);
  EXPECT_NE(before, after);
}

TEST_F(WindowTest, ModalLoopsRunInsideAMessageHandler) {
  // A handler that runs its own message loop until a timer ends it, as modal dialogs do.
  HWND h = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10);
  HWND owner = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10);
  int inner = 0;
  WNDPROC old = nullptr;
  WNDPROC thunk = CreateWndProcThunk([&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_USER + 3) {
      EnableWindow(owner, FALSE);
      SetTimer(w, 9, 500, nullptr);
      MSG m;
      bool done = false;
      while (!done && GetMessageW(&m, nullptr, 0, 0)) {
        if (m.message == WM_TIMER && m.wParam == 9) done = true;
        if (m.message == WM_USER + 4) inner++;
        DispatchMessageW(&m);
      }
      KillTimer(w, 9);
      EnableWindow(owner, TRUE);
      return 1;
    }
    return CallWindowProcW(old, w, msg, wp, lp);
  });
  old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(thunk)));
  PostMessageW(h, WM_USER + 4, 0, 0);
  DWORD start = GetTickCount();
  // The virtual clock moves to the timer while the loop has nothing else to do.
  EXPECT_EQ(SendMessageW(h, WM_USER + 3, 0, 0), 1);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(GetTickCount() - start, 500u);
  EXPECT_TRUE(IsWindowEnabled(owner));
  SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeWndProcThunk(thunk);
}

} // namespace

namespace {

TEST_F(WindowTest, DialogKeysMoveTheFocusAndPressButtons) {
  HWND dlg = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200);
  const int idOk = 1; // IDOK
  HWND a = CreateWindowExW(0, u"TestW", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, dlg,
                           reinterpret_cast<HMENU>(idOk), nullptr, nullptr);
  HWND skip = CreateWindowExW(0, u"TestW", u"", WS_CHILD | WS_VISIBLE, 0, 20, 10, 10, dlg, nullptr,
                              nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"TestW", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 40, 10, 10, dlg,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && skip && b);
  // Children are in z-order, the newest on top: b, skip, a.
  EXPECT_EQ(GetNextDlgTabItem(dlg, b, FALSE), a);
  EXPECT_EQ(GetNextDlgTabItem(dlg, a, FALSE), b);
  EXPECT_EQ(GetNextDlgTabItem(dlg, a, TRUE), b);
  SetFocus(a);
  auto pump = [&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
  };
  PressKey(VK_TAB);
  pump();
  EXPECT_EQ(GetFocus(), b);
  gMsgs.clear();
  PressKey(VK_RETURN);
  pump();
  EXPECT_TRUE(Taken(WM_CHAR).empty()); // the dialog took the key
  auto cmds = Taken(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u); // Enter presses the default button
  EXPECT_EQ(cmds[0].hwnd, dlg);
  EXPECT_EQ(LOWORD(cmds[0].wParam), idOk);
  EXPECT_EQ(cmds[0].lParam, reinterpret_cast<LPARAM>(a));
  // Typed text still reaches the focus control.
  WinDriver::Text(u"x");
  pump();
  auto chars = Taken(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].hwnd, b);
}

} // namespace

namespace {

TEST_F(WindowTest, DialogArrowsMoveWithinAGroupAndEscapeCancels) {
  RegisterStandardControls();
  HWND dlg = Make(u"TestW", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200);
  auto child = [&](LPCWSTR cls, DWORD style, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, dlg,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  };
  // Children are in z-order, the newest on top: the window order is first, radio, other.
  HWND other = child(u"TestW", WS_GROUP | WS_TABSTOP, 5);
  HWND radio = child(u"BUTTON", BS_AUTORADIOBUTTON, 4);
  HWND first = child(u"TestW", WS_GROUP | WS_TABSTOP, 3);
  ASSERT_TRUE(other && radio && first);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, first, FALSE), radio);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, radio, FALSE), first); // round within the group
  EXPECT_EQ(GetNextDlgGroupItem(dlg, first, TRUE), radio);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, other, FALSE), other); // alone in its group
  auto press = [&](WORD vk) {
    PressKey(vk);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
  };
  SetFocus(first);
  press(VK_DOWN);
  EXPECT_EQ(GetFocus(), radio);
  EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), BST_CHECKED); // reached: checked
  press(VK_RIGHT);
  EXPECT_EQ(GetFocus(), first);
  press(VK_UP);
  EXPECT_EQ(GetFocus(), radio);
  gMsgs.clear();
  press(VK_ESCAPE);
  auto cmds = Taken(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u); // Escape presses the Cancel button
  EXPECT_EQ(LOWORD(cmds[0].wParam), 2);
  EXPECT_TRUE(Taken(WM_CHAR).empty());
}

} // namespace

namespace {

TEST_F(WindowTest, SynchronizedCallsRunInsideTheMessageLoop) {
  ASSERT_TRUE(IsMainThread());
  Make(u"TestW", WS_OVERLAPPED, 0, 0, 10, 10);
  std::thread worker([] {
    SynchronizeCall([] { PostQuitMessage(7); }); // runs on the user-interface thread
  });
  MSG m;
  // The loop waits with nothing queued until the worker's call arrives and runs.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 7u);
  worker.join();
}

} // namespace
