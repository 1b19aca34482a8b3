// The SCROLLBAR control: a horizontal or vertical bar with two arrows, a page area and a
// thumb sized by the page, reporting to its parent with WM_HSCROLL/WM_VSCROLL (the bar's
// window in LParam); held arrows and page areas repeat on a timer.
#include "platform/win/CtrlInternal.h"

#include <algorithm>

namespace {

// Runs a scroll bar as a window procedure over one ScrollState per window. Mouse, timer and key
// input become scroll codes sent to the parent, and the bar leaves its own position alone: the
// thumb moves for good only when an SBM_ message sets a new one. Measure turns range, page and
// position into pixels, and painting, hit testing and dragging share it, so what is drawn is what
// the mouse meets. A press lasts from button down until button up or loss of capture.
constexpr LPCWSTR kProp = u"VellumorScrollBar";
constexpr UINT_PTR kRepeatTimer = 1;
// Milliseconds: the first repeat waits 400, later ones follow every 50.
constexpr UINT kRepeatDelay = 400, kRepeatRate = 50;

// Named for a vertical bar; on a horizontal one Up means left and Down means right.
enum class Hit { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

struct ScrollState {
  // Both lo and hi belong to the range. A page of 0 gives a thumb of fixed size. trackPos counts
  // only while the thumb is held; pos keeps its old value during the drag.
  int lo = 0, hi = 100, page = 0, pos = 0, trackPos = 0;
  Hit pressed = Hit::None;
  int grab = 0; // mouse offset into the thumb while dragging
  bool focused = false;
};

bool Vert(HWND wnd) {
  return GetWindowLongPtrW(wnd, GWL_STYLE) & SBS_VERT;
}

// Lengths along the bar: total, arrow size, thumb start and size.
struct Geometry {
  int length, arrow, thumbStart, thumbSize;
};

// The last position at which a full page still fits: range 0 to 100 with page 10 gives 91. A page
// larger than the range gives lo, which the callers take as nothing to scroll.
int MaxPos(const ScrollState& s) {
  return std::max(s.lo, s.hi - std::max(0, s.page - 1));
}

// For a bar 200 by 17 with range 0 to 100 and page 10, the arrows take 17 each, the track is 166
// and the thumb 16. At position 91 the thumb starts at 17 + 150 = 167 and ends at 183, where the
// arrow begins.
Geometry Measure(HWND wnd, const ScrollState& s, int pos) {
  RECT r;
  GetClientRect(wnd, &r);
  Geometry g{};
  g.length = Vert(wnd) ? r.bottom : r.right;
  int across = Vert(wnd) ? r.right : r.bottom;
  // On a very short bar the two arrows share the length and leave no track.
  g.arrow = std::min(across, g.length / 2);
  int track = std::max(0, g.length - 2 * g.arrow);
  int range = s.hi - s.lo + 1;
  g.thumbSize = s.page > 0 ? MulDiv(track, s.page, std::max(1, range)) : std::min(track, across);
  // Keeps a thumb of at least 8 pixels to grab; the inner min holds the lower bound within a
  // shorter track, as std::clamp requires.
  g.thumbSize = std::clamp(g.thumbSize, std::min(track, 8), track);
  int span = MaxPos(s) - s.lo;
  g.thumbStart = g.arrow + (span > 0 ? MulDiv(track - g.thumbSize, pos - s.lo, span) : 0);
  return g;
}

// Looks only at the coordinate along the bar, so a point beside it still hits, and one beyond
// either end counts as that end's arrow.
Hit HitAt(HWND wnd, const ScrollState& s, int v) {
  Geometry g = Measure(wnd, s, s.pos);
  if (v < g.arrow) return Hit::ArrowUp;
  if (v >= g.length - g.arrow) return Hit::ArrowDown;
  if (v < g.thumbStart) return Hit::PageUp;
  if (v < g.thumbStart + g.thumbSize) return Hit::Thumb;
  return Hit::PageDown;
}

// Only the low 16 bits of the position fit beside the code. The call returns after the parent has
// handled it, so the bar's state may have changed by then.
void Send(HWND wnd, WORD code, int pos) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  SendMessageW(parent, Vert(wnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos & 0xFFFF),
               reinterpret_cast<LPARAM>(wnd));
}

void Action(HWND wnd, Hit h) {
  switch (h) {
  case Hit::ArrowUp:
    Send(wnd, SB_LINEUP, 0);
    break;
  case Hit::ArrowDown:
    Send(wnd, SB_LINEDOWN, 0);
    break;
  case Hit::PageUp:
    Send(wnd, SB_PAGEUP, 0);
    break;
  case Hit::PageDown:
    Send(wnd, SB_PAGEDOWN, 0);
    break;
  default:
    break;
  }
}

void Paint(HWND wnd, ScrollState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  bool vert = Vert(wnd);
  // During a drag the thumb follows the mouse, although pos has not changed yet.
  Geometry g = Measure(wnd, s, s.pressed == Hit::Thumb ? s.trackPos : s.pos);
  auto along = [&](int a, int b) {
    return vert ? RECT{0, a, r.right, b} : RECT{a, 0, b, r.bottom};
  };
  RECT up = along(0, g.arrow), down = along(g.length - g.arrow, g.length);
  RECT thumb = along(g.thumbStart, g.thumbStart + g.thumbSize);
  bool enabled = IsWindowEnabled(wnd) && MaxPos(s) > s.lo;
  for (RECT* b : {&up, &down, &thumb}) {
    if (b == &thumb && !enabled) continue;
    FillRect(dc, b, GetSysColorBrush(COLOR_BTNFACE));
    bool pressed =
        (b == &up && s.pressed == Hit::ArrowUp) || (b == &down && s.pressed == Hit::ArrowDown);
    DrawEdge(dc, b, pressed ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
  }
  // Arrow glyphs.
  HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  for (int k = 0; k < 2; ++k) {
    RECT b = k == 0 ? up : down;
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // The sign turns the triangle: -1 points up or left, 1 points down or right.
    int d = k == 0 ? -1 : 1;
    POINT tri[3];
    if (vert) {
      tri[0] = {cx - 4, cy - 2 * d};
      tri[1] = {cx + 4, cy - 2 * d};
      tri[2] = {cx, cy + 2 * d};
    } else {
      tri[0] = {cx - 2 * d, cy - 4};
      tri[1] = {cx - 2 * d, cy + 4};
      tri[2] = {cx + 2 * d, cy};
    }
    Polygon(dc, tri, 3);
  }
  SelectObject(dc, op);
  SelectObject(dc, ob);
  if (s.focused && enabled) {
    RECT f = thumb;
    InflateRect(&f, -2, -2);
    DrawFocusRect(dc, &f);
  }
  EndPaint(wnd, &ps);
}

// Every change of position, range or page ends here, so pos stays between lo and MaxPos. The
// parent is not told.
void SetPos(HWND wnd, ScrollState& s, int pos, bool redraw) {
  s.pos = std::clamp(pos, s.lo, MaxPos(s));
  if (redraw) InvalidateRect(wnd, nullptr, TRUE);
}

LRESULT ScrollProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ScrollState* s = vctl::AttachState<ScrollState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  auto along = [&](LPARAM p) { return Vert(wnd) ? GET_Y_LPARAM(p) : GET_X_LPARAM(p); };
  switch (msg) {
  case WM_PAINT:
    Paint(wnd, *s);
    return 0;
  case WM_ERASEBKGND:
    // Paint fills the whole client area, so erasing first would only add flicker.
    return 1;
  case WM_ENABLE:
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    s->focused = msg == WM_SETFOCUS;
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // Keeps a dialog from using the arrow keys to move the focus.
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN:
  // With CS_DBLCLKS the second of two quick clicks arrives as a double click; without this case it
  // would not scroll.
  case WM_LBUTTONDBLCLK: {
    if (MaxPos(*s) <= s->lo) return 0;
    if ((GetWindowLongPtrW(wnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != wnd) SetFocus(wnd);
    int v = along(lp);
    s->pressed = HitAt(wnd, *s, v);
    SetCapture(wnd);
    if (s->pressed == Hit::Thumb) {
      s->grab = v - Measure(wnd, *s, s->pos).thumbStart;
      s->trackPos = s->pos;
    } else {
      Action(wnd, s->pressed);
      SetTimer(wnd, kRepeatTimer, kRepeatDelay, nullptr);
    }
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  }
  case WM_TIMER:
    if (wp == kRepeatTimer && s->pressed != Hit::None && s->pressed != Hit::Thumb) {
      // Setting the same timer id again replaces the long first delay with the short one.
      SetTimer(wnd, kRepeatTimer, kRepeatRate, nullptr);
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(wnd, &p);
      Hit now = HitAt(wnd, *s, Vert(wnd) ? p.y : p.x);
      // A page area repeats only while the mouse stays on it (the thumb comes closer).
      if (now == s->pressed) Action(wnd, s->pressed);
    }
    return 0;
  case WM_MOUSEMOVE:
    if (s->pressed == Hit::Thumb) {
      Geometry g = Measure(wnd, *s, s->pos);
      int track = g.length - 2 * g.arrow - g.thumbSize;
      int off = along(lp) - s->grab - g.arrow;
      // The inverse of Measure: with 150 pixels of free travel and a largest position of 91, an
      // offset of 75 gives 46 after rounding.
      int pos =
          s->lo + (track > 0 ? MulDiv(std::clamp(off, 0, track), MaxPos(*s) - s->lo, track) : 0);
      if (pos != s->trackPos) {
        s->trackPos = pos;
        InvalidateRect(wnd, nullptr, TRUE);
        Send(wnd, SB_THUMBTRACK, pos);
      }
    }
    return 0;
  case WM_LBUTTONUP:
  case WM_CAPTURECHANGED:
    if (s->pressed != Hit::None) {
      Hit was = s->pressed;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this procedure;
      // otherwise the parent would get the closing codes twice.
      s->pressed = Hit::None;
      KillTimer(wnd, kRepeatTimer);
      if (msg == WM_LBUTTONUP) ReleaseCapture();
      // Losing the capture also reports the last tracked position; it does not cancel the drag.
      if (was == Hit::Thumb) Send(wnd, SB_THUMBPOSITION, s->trackPos);
      Send(wnd, SB_ENDSCROLL, 0);
      InvalidateRect(wnd, nullptr, TRUE);
    }
    return 0;
  case WM_KEYDOWN: {
    WORD code;
    switch (wp) {
    case VK_UP:
    case VK_LEFT:
      code = SB_LINEUP;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      return 0;
    }
    // Each key message is a complete scroll, closed by its own SB_ENDSCROLL.
    Send(wnd, code, 0);
    Send(wnd, SB_ENDSCROLL, 0);
    return 0;
  }
  case SBM_SETPOS: {
    int old = s->pos;
    SetPos(wnd, *s, static_cast<int>(wp), lp != 0);
    return old;
  }
  case SBM_GETPOS:
    return s->pos;
  case SBM_SETRANGE:
  case SBM_SETRANGEREDRAW: {
    s->lo = static_cast<int>(wp);
    s->hi = static_cast<int>(lp);
    // Reversed limits are swapped here, whereas SBM_SETSCROLLINFO collapses them to nMin.
    if (s->hi < s->lo) std::swap(s->lo, s->hi);
    int old = s->pos;
    SetPos(wnd, *s, s->pos, msg == SBM_SETRANGEREDRAW);
    return old;
  }
  case SBM_GETRANGE:
    if (wp) *reinterpret_cast<int*>(wp) = s->lo;
    if (lp) *reinterpret_cast<int*>(lp) = s->hi;
    return 0;
  case SBM_SETSCROLLINFO: {
    auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
    if (!si) return s->pos;
    if (si->fMask & SIF_RANGE) {
      s->lo = si->nMin;
      s->hi = std::max(si->nMin, si->nMax);
    }
    // nPage is unsigned; the cap keeps it from turning negative as an int.
    if (si->fMask & SIF_PAGE) s->page = static_cast<int>(std::min<UINT>(si->nPage, 0x7FFFFFFF));
    if (si->fMask & SIF_POS) s->pos = si->nPos;
    // Runs even without SIF_POS, since a new range or page can push the old position out: 95
    // becomes 91 when a page of 10 is set on 0 to 100.
    SetPos(wnd, *s, s->pos, wp != 0);
    return s->pos;
  }
  case SBM_GETSCROLLINFO: {
    auto* si = reinterpret_cast<SCROLLINFO*>(lp);
    if (!si) return FALSE;
    if (si->fMask & SIF_RANGE) {
      si->nMin = s->lo;
      si->nMax = s->hi;
    }
    if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(s->page);
    if (si->fMask & SIF_POS) si->nPos = s->pos;
    // The full tracked position, for ranges too large for the 16 bits in the scroll message.
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->pressed == Hit::Thumb ? s->trackPos : s->pos;
    return TRUE;
  }
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterScrollBarClass() {
  // The redraw styles repaint the whole bar on a resize, because arrows, track and thumb all
  // depend on its size.
  vctl::RegisterCommonClass(u"SCROLLBAR", ScrollProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}
