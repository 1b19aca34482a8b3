// The non-client area of a window: its borders and its standard scroll bars (state,
// drawing, hit testing and the mouse on them).
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"

#include <algorithm>

namespace vwin {

namespace {

// The layout of one scroll bar for a single moment. It is computed afresh from the window for each
// drawing or mouse event, so it must not be kept across a change of position or size.
struct BarGeometry {
  RECT bar;       // window coordinates
  int arrow;      // arrow button length
  int trackStart; // along the bar, relative to bar start
  int trackLen;
  int thumbStart; // relative to bar start
  int thumbLen;   // 0: no thumb
};

// Lays out arrows, track and thumb along the bar's length. Drawing and mouse handling both use
// this result, so what is clicked matches what is seen. Example: a bar 16 thick and 132 long has
// arrow 16 and trackLen 100. With range 0..999, page 200 and position 400, the thumb is 20 long
// and starts at 56.
BarGeometry Geometry(const Window* w, int bar) {
  BarGeometry g{};
  g.bar = ScrollBarRect(w, bar);
  const ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
  int len = bar == SB_VERT ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
  int thick = bar == SB_VERT ? g.bar.right - g.bar.left : g.bar.bottom - g.bar.top;
  // On a bar shorter than two square buttons the arrows shrink to half the length each, so they
  // never overlap.
  g.arrow = std::min(thick, len / 2);
  g.trackStart = g.arrow;
  g.trackLen = std::max(0, len - 2 * g.arrow);
  // The range counts both ends, and 64-bit arithmetic keeps max - min + 1 from overflowing for
  // extreme int limits.
  int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
  // Returning here leaves thumbLen 0: either the page covers the whole range or the track is too
  // short for the 8-pixel minimum thumb.
  if (range <= 0 || (s.page && static_cast<int64_t>(s.page) >= range) || g.trackLen < 8) return g;
  int minThumb = 8;
  g.thumbLen = s.page ? static_cast<int>(std::max<int64_t>(
                            minThumb, g.trackLen * static_cast<int64_t>(s.page) / range))
                      : std::min(thick, g.trackLen);
  g.thumbLen = std::min(g.thumbLen, g.trackLen);
  // The number of steps between the first and last reachable position. A page of 0 counts as 1,
  // matching ClampBar. With a one-value range and no page this is 0, hence the check before the
  // division below.
  int64_t span = range - std::max<int64_t>(s.page, 1);
  // During a thumb drag the thumb follows trackPos, because s.pos stays unchanged until the
  // window's owner sets it.
  int p = w->track.bar == bar && w->track.thumb ? s.trackPos : s.pos;
  int64_t off = span > 0 ? (static_cast<int64_t>(g.trackLen - g.thumbLen) * (p - s.min)) / span : 0;
  g.thumbStart =
      g.trackStart + static_cast<int>(std::clamp<int64_t>(off, 0, g.trackLen - g.thumbLen));
  return g;
}

void FillBox(HDC dc, RECT r, int color) {
  FillRect(dc, &r, GetSysColorBrush(color));
}

// A button face of a scroll bar: raised, or flat in a frame of the button shadow colour.
void DrawBarButton(HDC dc, RECT r, bool flat) {
  FillBox(dc, r, COLOR_BTNFACE);
  if (flat)
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  else
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

void DrawArrowButton(HDC dc, RECT r, int dir, bool flat) { // 0 up 1 down 2 left 3 right
  DrawBarButton(dc, r, flat);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The arrow is a triangle of n one-pixel strips, widths 1, 3, 5 and so on, starting at the tip.
  // A 16-pixel button gives n = 4; tiny buttons still get one strip.
  int n = std::max<int>(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  HBRUSH b = GetSysColorBrush(COLOR_BTNTEXT);
  for (int i = 0; i < n; i++) {
    RECT line;
    switch (dir) {
    case 0:
      line = RECT{cx - i, cy - n / 2 + i, cx + i + 1, cy - n / 2 + i + 1};
      break;
    case 1:
      line = RECT{cx - i, cy + n / 2 - i, cx + i + 1, cy + n / 2 - i + 1};
      break;
    case 2:
      line = RECT{cx - n / 2 + i, cy - i, cx - n / 2 + i + 1, cy + i + 1};
      break;
    default:
      line = RECT{cx + n / 2 - i, cy - i, cx + n / 2 - i + 1, cy + i + 1};
      break;
    }
    FillRect(dc, &line, b);
  }
}

void DrawScrollBar(HDC dc, Window* w, int bar) {
  BarGeometry g = Geometry(w, bar);
  // An empty rectangle means there is no bar to draw.
  if (IsRectEmpty(&g.bar)) return;
  bool vert = bar == SB_VERT;
  RECT a1 = g.bar, a2 = g.bar, track = g.bar;
  if (vert) {
    a1.bottom = a1.top + g.arrow;
    a2.top = a2.bottom - g.arrow;
    track.top = a1.bottom;
    track.bottom = a2.top;
  } else {
    a1.right = a1.left + g.arrow;
    a2.left = a2.right - g.arrow;
    track.left = a1.right;
    track.right = a2.left;
  }
  DrawArrowButton(dc, a1, vert ? 0 : 2, w->flatScrollBars);
  DrawArrowButton(dc, a2, vert ? 1 : 3, w->flatScrollBars);
  FillBox(dc, track, COLOR_SCROLLBAR);
  if (g.thumbLen) {
    // thumbStart is relative to the bar, so the bar's own origin is added to get window
    // coordinates.
    RECT t = g.bar;
    if (vert) {
      t.top = g.bar.top + g.thumbStart;
      t.bottom = t.top + g.thumbLen;
    } else {
      t.left = g.bar.left + g.thumbStart;
      t.right = t.left + g.thumbLen;
    }
    DrawBarButton(dc, t, w->flatScrollBars);
  }
}

} // namespace

void DrawNonClient(Window* w) {
  if (!IsVisibleDeep(w)) return;
  HDC dc = CreateWindowDC(w, false, nullptr);
  RECT box = WindowBox(w);
  if (w->parent && (w->exStyle & WS_EX_MDICHILD)) {
    DrawMdiChildFrame(dc, w);
  } else if (DrawsOwnBorders(w)) {
    RECT r = box;
    // BF_ADJUST shrinks r after each edge, so borders that occur together nest from the outside
    // in. The order of these tests is therefore the visible order.
    if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    if (w->style & WS_DLGFRAME) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (w->style & WS_BORDER) FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  DrawScrollBar(dc, w, SB_VERT);
  DrawScrollBar(dc, w, SB_HORZ);
  // With both bars shown, the square where the vertical bar's columns meet the horizontal bar's
  // rows belongs to neither, so it is filled here.
  if (w->vscroll.shown && w->hscroll.shown) {
    RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
    FillBox(dc, RECT{v.left, h.top, v.right, h.bottom}, COLOR_BTNFACE);
  }
  FreeWindowDC(dc);
}

// Takes screen coordinates and tests in window coordinates. The client area is tried first, then
// the bars; whatever remains inside the window, including the corner between two bars, counts as
// border.
LRESULT NonClientHitTest(Window* w, POINT screen) {
  RECT wr;
  GetWindowRect(w->handle, &wr);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};
  RECT in = NonClientInsets(w);
  RECT client{in.left, in.top, wr.right - wr.left - in.right, wr.bottom - wr.top - in.bottom};
  if (PtInRect(&client, p)) return HTCLIENT;
  RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
  if (PtInRect(&v, p)) return HTVSCROLL;
  if (PtInRect(&h, p)) return HTHSCROLL;
  return HTBORDER;
}

namespace {

// MAKEWPARAM keeps only the low 16 bits of pos, so 70000 arrives as 4464. A handler with a larger
// range has to read the full value through GetScrollInfo with SIF_TRACKPOS.
void SendScroll(Window* w, int bar, WORD code, int pos) {
  HWND h = w->handle;
  SendMessageInternal(h, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0, true);
}

} // namespace

// Runs one press from button down to button up and returns true when the message was used.
// w->track carries the state between calls: a bar of -1 or less means no press is active, and
// thumb tells a drag from a click on an arrow or the track.
bool HandleScrollBarMouse(Window* w, UINT msg, POINT screen) {
  RECT wr;
  GetWindowRect(w->handle, &wr);
  POINT p{screen.x - wr.left, screen.y - wr.top};
  if (msg == WM_NCLBUTTONDOWN) {
    int bar = -1;
    for (int b : {SB_VERT, SB_HORZ}) {
      RECT r = ScrollBarRect(w, b);
      if (PtInRect(&r, p)) bar = b;
    }
    if (bar < 0) return false;
    BarGeometry g = Geometry(w, bar);
    int along = bar == SB_VERT ? p.y - g.bar.top : p.x - g.bar.left;
    int len = bar == SB_VERT ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
    w->track = ScrollTrack{bar, false, 0};
    // The codes for up and down also serve the horizontal bar, since SB_LINELEFT and SB_PAGELEFT
    // have the same values. A press on a track without a thumb sends no scroll code but is still
    // tracked until release.
    if (along < g.arrow) {
      SendScroll(w, bar, SB_LINEUP, 0);
    } else if (along >= len - g.arrow) {
      SendScroll(w, bar, SB_LINEDOWN, 0);
    } else if (g.thumbLen && along < g.thumbStart) {
      SendScroll(w, bar, SB_PAGEUP, 0);
    } else if (g.thumbLen && along >= g.thumbStart + g.thumbLen) {
      SendScroll(w, bar, SB_PAGEDOWN, 0);
    } else if (g.thumbLen) {
      w->track.thumb = true;
      // Remembers where inside the thumb it was gripped, so the thumb does not jump to the pointer
      // on the first move.
      w->track.grabOffset = along - g.thumbStart;
      ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
      // Releasing without moving then reports the current position rather than one left from an
      // earlier drag.
      s.trackPos = s.pos;
    }
    // Capture keeps moves and the release coming to this window when the pointer leaves the bar.
    if (IsWindow(w->handle)) SetCapture(w->handle);
    return true;
  }
  if (w->track.bar < 0) return false;
  int bar = w->track.bar;
  ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
  if (msg == WM_MOUSEMOVE && w->track.thumb) {
    BarGeometry g = Geometry(w, bar);
    int along = bar == SB_VERT ? p.y - g.bar.top : p.x - g.bar.left;
    // The inverse of the thumb placement in Geometry. With range 0..999, page 200, trackStart 16,
    // trackLen 100 and thumbLen 20, a start of 56 gives 40 * 800 / 80 = 400. Clamping start keeps
    // the result within the reachable positions.
    int start = std::clamp(along - w->track.grabOffset, g.trackStart,
                           g.trackStart + g.trackLen - g.thumbLen);
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1 - std::max<int64_t>(s.page, 1);
    int room = g.trackLen - g.thumbLen;
    int pos = s.min + (room > 0 ? static_cast<int>((start - g.trackStart) * span / room) : 0);
    // Moves that round to the same position send nothing.
    if (pos != s.trackPos) {
      s.trackPos = pos;
      w->ncDirty = true;
      SendScroll(w, bar, SB_THUMBTRACK, pos);
    }
    return true;
  }
  if (msg == WM_LBUTTONUP) {
    // Sent while the track state is still set, so a handler asking for SIF_TRACKPOS gets the
    // dragged position.
    if (w->track.thumb) SendScroll(w, bar, SB_THUMBPOSITION, s.trackPos);
    if (!IsWindow(w->handle)) return true;
    // Cleared before SB_ENDSCROLL, so layout and SIF_TRACKPOS go back to s.pos. If the owner
    // ignored the thumb messages, the thumb returns to where it started.
    w->track = ScrollTrack{};
    w->ncDirty = true;
    SendScroll(w, bar, SB_ENDSCROLL, 0);
    if (GetCapture() == w->handle) ReleaseCapture();
    return true;
  }
  // Moves during a press on an arrow or the track are swallowed without effect.
  return msg == WM_MOUSEMOVE;
}

} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Scroll bars

namespace {

// Yields null for an unknown window and for any bar other than SB_HORZ or SB_VERT, such as SB_CTL.
// *win is written only on success.
ScrollBar* BarOf(HWND wnd, int bar, Window** win) {
  Window* w = FindWindowRec(wnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  *win = w;
  return bar == SB_VERT ? &w->vscroll : &w->hscroll;
}

void ClampBar(ScrollBar& s) {
  int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
  if (range < 1) range = 1;
  if (s.page > range) s.page = static_cast<UINT>(range);
  int64_t maxPos =
      static_cast<int64_t>(s.max) - std::max<int64_t>(static_cast<int64_t>(s.page) - 1, 0);
  int64_t p = std::clamp<int64_t>(s.pos, s.min, std::max<int64_t>(s.min, maxPos));
  s.pos = static_cast<int>(p);
}

void SetBarShown(Window* w, int bar, bool show) {
  ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
  // This early return also ends recursion: a WM_SIZE handler commonly sets the scroll range again,
  // which leads back here. For the same reason shown and the style bit are updated before the
  // message goes out.
  if (s.shown == show) return;
  s.shown = show;
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (show)
    w->style |= bit;
  else
    w->style &= ~bit;
  w->ncDirty = true;
  InvalidateRect(w->handle, nullptr, TRUE);
  // Read after the change, so WM_SIZE carries the client size that goes with the new bar state.
  RECT cr = ClientRectOf(w);
  SendMessageInternal(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom), true);
}

} // namespace

// The other setters go through here, so clamping and automatic showing apply to them too. Returns
// the position after clamping, which may differ from the one asked for.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  if (!s || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) s->page = info->nPage;
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  // Done once all requested fields are stored, so a new position is judged against the new range
  // and page, and an old position is pulled in when the range shrinks.
  ClampBar(*s);
  // Setting only the position never shows or hides the bar, and SIF_DISABLENOSCROLL leaves its
  // visibility as it is. Otherwise range 0..99 shows the bar for page 99 and hides it for page
  // 100.
  if ((info->fMask & (SIF_RANGE | SIF_PAGE)) && !(info->fMask & SIF_DISABLENOSCROLL)) {
    int64_t range = static_cast<int64_t>(s->max) - s->min + 1;
    bool needed = s->max > s->min && (s->page == 0 || static_cast<int64_t>(s->page) < range);
    SetBarShown(w, bar, needed);
  }
  w->ncDirty = true;
  // The bar is marked dirty in either case; redraw only decides whether the window's thread is
  // woken for it.
  if (redraw) WakeThread(w->thread);
  return s->pos;
}

// Fills only the fields named in fMask and leaves the rest of the caller's structure alone.
// Outside a thumb drag on this bar, the track position equals the position.
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  if (!s || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS)
    info->nTrackPos = w->track.bar == bar && w->track.thumb ? s->trackPos : s->pos;
  return TRUE;
}

// Returns the previous position, read before the update, unlike SetScrollInfo.
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  if (!s) return 0;
  int old = s->pos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

// A result of 0 can be a real position or a failed lookup.
int GetScrollPos(HWND wnd, int bar) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  Window* w;
  // Checked separately because the 0 that SetScrollInfo returns on failure is also a valid
  // position.
  if (!BarOf(wnd, bar, &w)) return FALSE;
  SetScrollInfo(wnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  if (!s) return FALSE;
  if (minPos) *minPos = s->min;
  if (maxPos) *maxPos = s->max;
  return TRUE;
}

// The choice lasts only until a later SetScrollInfo or SetScrollRange call decides visibility
// again from range and page.
BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (bar == SB_VERT || bar == SB_BOTH) SetBarShown(w, SB_VERT, show);
  if (bar == SB_HORZ || bar == SB_BOTH) SetBarShown(w, SB_HORZ, show);
  return TRUE;
}

BOOL EnableScrollBar(HWND wnd, UINT, UINT) {
  return IsWindow(wnd);
}
