// The caret: one per process, shown in a window, blinking by a thread timer, hidden while
// its window paints.
#include "platform/win/WinInternal.h"

#include "platform/rtl/WinBase.h"

#include <algorithm>

namespace vwin {

namespace {

struct CaretState {
  HWND wnd = nullptr;
  int width = 0;
  int height = 0;
  POINT pos{};
  int hidden = 1; // a new caret is hidden until ShowCaret
  bool drawn = false;
  UINT_PTR timer = 0; // the thread timer that makes it blink
};
CaretState gCaret;
UINT gBlinkTime = 530;

void ToggleCaret() {
  HDC dc = GetDC(gCaret.wnd);
  if (!dc) return;
  PatBlt(dc, gCaret.pos.x, gCaret.pos.y, std::max(1, gCaret.width), gCaret.height, DSTINVERT);
  ReleaseDC(gCaret.wnd, dc);
  gCaret.drawn = !gCaret.drawn;
}

// Each blink time the shown caret appears or disappears.
void CaretTick(HWND, UINT, UINT_PTR, DWORD) {
  if (gCaret.wnd && gCaret.hidden == 0 && IsWindow(gCaret.wnd)) ToggleCaret();
}

void StartBlinking() {
  if (gCaret.timer) KillTimer(nullptr, gCaret.timer);
  gCaret.timer = gCaret.wnd ? SetTimer(nullptr, 0, gBlinkTime, CaretTick) : 0;
}

} // namespace

void CaretBeforePaint(HWND wnd) {
  if (gCaret.wnd == wnd && gCaret.drawn) ToggleCaret();
}
void CaretAfterPaint(HWND wnd) {
  if (gCaret.wnd == wnd && gCaret.hidden == 0 && !gCaret.drawn) ToggleCaret();
}

} // namespace vwin

using namespace vwin;

BOOL CreateCaret(HWND wnd, void*, int width, int height) {
  if (!IsWindow(wnd)) return FALSE;
  DestroyCaret();
  gCaret = CaretState{wnd, width ? width : GetSystemMetrics(SM_CXBORDER), height, {}, 1, false, 0};
  StartBlinking();
  return TRUE;
}
BOOL DestroyCaret() {
  if (!gCaret.wnd) return FALSE;
  if (gCaret.drawn && IsWindow(gCaret.wnd)) ToggleCaret();
  if (gCaret.timer) KillTimer(nullptr, gCaret.timer);
  gCaret = CaretState{};
  return TRUE;
}
BOOL SetCaretPos(int x, int y) {
  if (!gCaret.wnd) return FALSE;
  if (gCaret.drawn) ToggleCaret();
  gCaret.pos = POINT{x, y};
  // A moved caret shows at once and blinks from there.
  if (gCaret.hidden == 0) ToggleCaret();
  StartBlinking();
  return TRUE;
}
UINT GetCaretBlinkTime() {
  return gBlinkTime;
}
BOOL SetCaretBlinkTime(UINT milliseconds) {
  if (milliseconds == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gBlinkTime = milliseconds;
  StartBlinking();
  return TRUE;
}
BOOL GetCaretPos(POINT* pt) {
  if (!pt || !gCaret.wnd) return FALSE;
  *pt = gCaret.pos;
  return TRUE;
}
BOOL ShowCaret(HWND wnd) {
  if (!gCaret.wnd || (wnd && wnd != gCaret.wnd)) return FALSE;
  if (gCaret.hidden > 0 && --gCaret.hidden == 0 && !gCaret.drawn) ToggleCaret();
  return TRUE;
}
BOOL HideCaret(HWND wnd) {
  if (!gCaret.wnd || (wnd && wnd != gCaret.wnd)) return FALSE;
  if (gCaret.hidden++ == 0 && gCaret.drawn) ToggleCaret();
  return TRUE;
}
