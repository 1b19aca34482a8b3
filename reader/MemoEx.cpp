// A memo that only shows its text.
#include "reader/MemoEx.h"

#include "platform/win/WinUser.h"

void TMemoEx::WndProc(TMessage& message) {
  switch (message.Msg) {
  case WM_CUT:
  case WM_COPY:
  case WM_PASTE:
  case WM_CONTEXTMENU:
  case WM_LBUTTONDBLCLK:
  case WM_MOUSEMOVE:
    return;
  case WM_KEYDOWN:
  case WM_KEYUP:
    // Page Up, Page Down, End, Home and the arrows (codes 33 to 40) with Shift select.
    if (message.WParam >= VK_PRIOR && message.WParam <= VK_DOWN && GetKeyState(VK_SHIFT) < 0)
      return;
    break;
  case WM_LBUTTONDOWN:
    if (message.WParam & MK_SHIFT) return;
    break;
  case WM_SETFOCUS:
    TUcMemo::WndProc(message);
    HideCaret(GetHandle());
    return;
  default:
    break;
  }
  TUcMemo::WndProc(message);
}
