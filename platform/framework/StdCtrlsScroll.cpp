// The scroll bar control (TScrollBar) over the window system's SCROLLBAR class.
#include "platform/framework/StdCtrls.h"

#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Keeps range, page size and position in fields and has the system's scroll bar show them.
// UpdateWindow sends the fields to the window after its creation and after a change. Scrolling by
// the user arrives in WndProc, which works out a new position, offers it to OnScroll and stores it
// through SetPosition. That ends in SetParams, where OnChange is fired.
TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = GetSystemMetrics(SM_CYHSCROLL);
  SetTabStop(true);
}

void TScrollBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "SCROLLBAR");
  p.Style |= FKind == TScrollBarKind::sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindow();
}

void TScrollBar::UpdateWindow() {
  // Without a window the fields just keep the values; CreateWnd sends them later.
  if (!FHandle) return;
  SCROLLINFO si{sizeof(SCROLLINFO),           SIF_ALL,   FMin, FMax,
                static_cast<UINT>(FPageSize), FPosition, 0};
  SendMessageA(FHandle, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (value == FKind) return;
  FKind = value;
  // Width and height change places, so a bar of 121 by 17 becomes 17 by 121. The direction is a
  // window style, hence the new window.
  SetBounds(FLeft, FTop, FHeight, FWidth);
  RecreateWnd();
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  // A position out of range is moved to the nearest end, while a reversed range throws: 120 in 0
  // to 100 is stored as 100.
  position = std::clamp(position, min, max);
  bool changed = position != FPosition;
  FMin = min;
  FMax = max;
  FPosition = position;
  UpdateWindow();
  // Fields and window are up to date before the handler runs.
  if (changed && OnChange) OnChange(this);
}

void TScrollBar::SetPosition(int32_t value) {
  SetParams(value, FMin, FMax);
}

void TScrollBar::SetPageSize(int32_t value) {
  if (value < 0 || value > FMax - FMin + 1)
    throw EInvalidOperation("Scroll bar property out of range");
  FPageSize = value;
  UpdateWindow();
}

void TScrollBar::WndProc(TMessage& m) {
  if (m.Msg != CN_HSCROLL && m.Msg != CN_VSCROLL) {
    TWinControl::WndProc(m);
    return;
  }
  // Codes above 8, the system's SB_ENDSCROLL, are taken as 8 before the cast.
  auto code = static_cast<TScrollCode>(std::min<WORD>(LOWORD(m.WParam), 8));
  int32_t pos = FPosition;
  // The highest position that scrolling reaches leaves room for the page: with 0 to 100 and a page
  // of 10 it is 91. A page of 0 or 1 allows 100.
  int32_t top = std::max(FMin, FMax - std::max(0, FPageSize - 1));
  switch (code) {
  case TScrollCode::scLineUp:
    pos -= SmallChange;
    break;
  case TScrollCode::scLineDown:
    pos += SmallChange;
    break;
  case TScrollCode::scPageUp:
    pos -= LargeChange;
    break;
  case TScrollCode::scPageDown:
    pos += LargeChange;
    break;
  case TScrollCode::scPosition:
  case TScrollCode::scTrack: {
    // The message carries only 16 bits of the position, so the full value is asked from the bar.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    SendMessageA(FHandle, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    pos = si.nTrackPos;
    break;
  }
  case TScrollCode::scTop:
    pos = FMin;
    break;
  case TScrollCode::scBottom:
    pos = top;
    break;
  default:
    break;
  }
  pos = std::clamp(pos, FMin, top);
  // During OnScroll the control still has its old position.
  if (OnScroll) OnScroll(this, code, pos);
  SetPosition(pos);
}
