// Painting and the default window procedure: update regions and invalidation, BeginPaint
// and EndPaint, window device contexts, scrolling of window contents, the standard scroll
// bars of a window (state, drawing, mouse), borders, the caret, cursors, system colours
// and metrics, the clipboard.
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vwin {
namespace {

cairo_rectangle_int_t CairoRect(const RECT& r) {
  return cairo_rectangle_int_t{r.left, r.top, std::max<int>(0, r.right - r.left),
                               std::max<int>(0, r.bottom - r.top)};
}

RECT ClientRectOf(Window* w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

// The window rectangle in its own window coordinates.
RECT WindowBox(const Window* w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Children are listed by the cells of 64 by 64 pixels they cover; one covering more than
// kMaxCells cells is listed apart and looked at by every search.
constexpr int kCellShift = 6;
constexpr int64_t kMaxCells = 64;

// The cells a rectangle covers (an empty one: the cell of its corner).
struct Cells {
  int left, top, right, bottom; // inclusive
  explicit Cells(const RECT& r)
      : left(r.left >> kCellShift), top(r.top >> kCellShift),
        right((std::max(r.right, r.left + 1) - 1) >> kCellShift),
        bottom((std::max(r.bottom, r.top + 1) - 1) >> kCellShift) {}
  int64_t Count() const {
    return (static_cast<int64_t>(right) - left + 1) * (static_cast<int64_t>(bottom) - top + 1);
  }
};

int64_t CellKey(int x, int y) {
  return (static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x);
}

} // namespace

void IndexChild(Window* w) {
  Window* p = w->parent;
  if (!p || w->indexed || !(w->style & WS_VISIBLE)) return;
  w->indexedRect = w->rect;
  w->indexed = true;
  const Cells c(w->rect);
  if (c.Count() > kMaxCells) {
    p->largeChildren.insert(w);
    return;
  }
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) p->childCells[CellKey(x, y)].insert(w);
}

void UnindexChild(Window* w) {
  Window* p = w->parent;
  if (!p || !w->indexed) return;
  w->indexed = false;
  const Cells c(w->indexedRect);
  if (c.Count() > kMaxCells) {
    p->largeChildren.erase(w);
    return;
  }
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) {
      auto it = p->childCells.find(CellKey(x, y));
      it->second.erase(w);
      if (it->second.empty()) p->childCells.erase(it);
    }
}

void ForChildrenMeeting(Window* parent, const RECT& area, const std::function<void(Window*)>& f) {
  if (IsRectEmpty(&area)) return;
  RECT i;
  const Cells q(area);
  // An area of more cells than there are children is searched child by child.
  if (q.Count() >= static_cast<int64_t>(parent->children.size())) {
    for (Window* c : parent->children)
      if (IntersectRect(&i, &c->rect, &area)) f(c);
    return;
  }
  for (int y = q.top; y <= q.bottom; ++y)
    for (int x = q.left; x <= q.right; ++x) {
      auto it = parent->childCells.find(CellKey(x, y));
      if (it == parent->childCells.end()) continue;
      for (Window* c : it->second) {
        // A child covering several cells is reported at the first cell the search meets.
        const Cells cc(c->indexedRect);
        if (std::max(cc.left, q.left) == x && std::max(cc.top, q.top) == y &&
            IntersectRect(&i, &c->rect, &area))
          f(c);
      }
    }
  for (Window* c : parent->largeChildren)
    if (IntersectRect(&i, &c->rect, &area)) f(c);
}

cairo_surface_t* EnsureSurface(Window* top) {
  int wd = std::max<int>(1, top->rect.right - top->rect.left);
  int ht = std::max<int>(1, top->rect.bottom - top->rect.top);
  if (top->surface && cairo_image_surface_get_width(top->surface) == wd &&
      cairo_image_surface_get_height(top->surface) == ht)
    return top->surface;
  if (top->surface) cairo_surface_destroy(top->surface);
  top->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wd, ht);
  return top->surface;
}

cairo_region_t* VisibleRegion(Window* w, bool client) {
  POINT o = client ? ClientOriginInTop(w) : WindowOriginInTop(w);
  RECT box = client ? ClientRectOf(w) : WindowBox(w);
  OffsetRect(&box, o.x, o.y);
  auto cr = CairoRect(box);
  cairo_region_t* rgn = cairo_region_create_rectangle(&cr);
  if (!IsVisibleDeep(w)) {
    cairo_region_destroy(rgn);
    return cairo_region_create();
  }
  for (Window* a = w; a->parent; a = a->parent) {
    Window* p = a->parent;
    POINT po = ClientOriginInTop(p);
    RECT pc = ClientRectOf(p);
    OffsetRect(&pc, po.x, po.y);
    auto pr = CairoRect(pc);
    cairo_region_intersect_rectangle(rgn, &pr);
    if (a->style & WS_CLIPSIBLINGS) {
      cairo_rectangle_int_t e;
      cairo_region_get_extents(rgn, &e);
      // Only siblings over the region's extents take anything away, and most windows have
      // none: the z-order is walked only when the index finds one.
      const RECT extents{e.x - po.x, e.y - po.y, e.x - po.x + e.width, e.y - po.y + e.height};
      bool overlapped = false;
      ForChildrenMeeting(p, extents, [&](Window* s) {
        overlapped = overlapped || (s != a && (s->style & WS_VISIBLE));
      });
      for (Window* s : p->children) {
        if (!overlapped || s == a) break;
        if (!(s->style & WS_VISIBLE)) continue;
        RECT sr;
        if (!IntersectRect(&sr, &s->rect, &extents)) continue;
        OffsetRect(&sr, po.x, po.y);
        auto sc = CairoRect(sr);
        cairo_region_subtract_rectangle(rgn, &sc);
      }
      if (cairo_region_is_empty(rgn)) return rgn;
    }
  }
  if (client && (w->style & WS_CLIPCHILDREN)) {
    // Only the children over the region take anything away.
    POINT co = ClientOriginInTop(w);
    cairo_rectangle_int_t e;
    cairo_region_get_extents(rgn, &e);
    const RECT extents{e.x - co.x, e.y - co.y, e.x - co.x + e.width, e.y - co.y + e.height};
    ForChildrenMeeting(w, extents, [&](Window* c) {
      if (!(c->style & WS_VISIBLE)) return;
      RECT r = c->rect;
      OffsetRect(&r, co.x, co.y);
      auto cc = CairoRect(r);
      cairo_region_subtract_rectangle(rgn, &cc);
    });
  }
  return rgn;
}

void InvalidateDeep(Window* w, const cairo_region_t* clientRgn, bool erase) {
  cairo_region_t* r = cairo_region_copy(clientRgn);
  auto cr = CairoRect(ClientRectOf(w));
  cairo_region_intersect_rectangle(r, &cr);
  if (!cairo_region_is_empty(r)) {
    if (!w->update) w->update = cairo_region_create();
    cairo_region_union(w->update, r);
    w->erase = w->erase || erase;
    WakeThread(w->thread);
  }
  // The children's areas: none when the window clips its children; only the children over
  // the region's extents are looked at, so that a window with many children costs little.
  if (!(w->style & WS_CLIPCHILDREN)) {
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    const RECT extents{e.x, e.y, e.x + e.width, e.y + e.height};
    ForChildrenMeeting(w, extents, [&](Window* c) {
      if (!(c->style & WS_VISIBLE)) return;
      auto ce = CairoRect(c->rect);
      if (cairo_region_contains_rectangle(r, &ce) == CAIRO_REGION_OVERLAP_OUT) return;
      RECT in = NonClientInsets(c);
      cairo_region_t* cr2 = cairo_region_copy(r);
      cairo_region_translate(cr2, -(c->rect.left + in.left), -(c->rect.top + in.top));
      c->ncDirty = true;
      InvalidateDeep(c, cr2, erase);
      cairo_region_destroy(cr2);
    });
  }
  cairo_region_destroy(r);
}

void InvalidateParentArea(Window* w, RECT rectInParent) {
  Window* p = w->parent;
  if (!p) return;
  auto cr = CairoRect(rectInParent);
  cairo_region_t* r = cairo_region_create_rectangle(&cr);
  InvalidateDeep(p, r, true);
  cairo_region_destroy(r);
  // Siblings under the area show again even when the parent clips its children; only the
  // part inside the parent's client area is ever shown (windows parked outside it, such
  // as many controls waiting off the page, do not repaint one another).
  RECT client = ClientRectOf(p), shown;
  if (!IntersectRect(&shown, &rectInParent, &client)) return;
  ForChildrenMeeting(p, shown, [&](Window* s) {
    if (s == w || !(s->style & WS_VISIBLE)) return;
    RECT i;
    IntersectRect(&i, &s->rect, &shown);
    RECT in = NonClientInsets(s);
    OffsetRect(&i, -(s->rect.left + in.left), -(s->rect.top + in.top));
    auto ic = CairoRect(i);
    cairo_region_t* sr = cairo_region_create_rectangle(&ic);
    s->ncDirty = true;
    InvalidateDeep(s, sr, true);
    cairo_region_destroy(sr);
  });
}

// ---------------------------------------------------------------------------
// Non-client area: borders and scroll bars

namespace {

struct BarGeometry {
  RECT bar;       // window coordinates
  int arrow;      // arrow button length
  int trackStart; // along the bar, relative to bar start
  int trackLen;
  int thumbStart; // relative to bar start
  int thumbLen;   // 0: no thumb
};

BarGeometry Geometry(const Window* w, int bar) {
  BarGeometry g{};
  g.bar = ScrollBarRect(w, bar);
  const ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
  int len = bar == SB_VERT ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
  int thick = bar == SB_VERT ? g.bar.right - g.bar.left : g.bar.bottom - g.bar.top;
  g.arrow = std::min(thick, len / 2);
  g.trackStart = g.arrow;
  g.trackLen = std::max(0, len - 2 * g.arrow);
  int64_t range = static_cast<int64_t>(s.max) - s.min + 1;
  if (range <= 0 || (s.page && static_cast<int64_t>(s.page) >= range) || g.trackLen < 8) return g;
  int minThumb = 8;
  g.thumbLen = s.page ? static_cast<int>(std::max<int64_t>(
                            minThumb, g.trackLen * static_cast<int64_t>(s.page) / range))
                      : std::min(thick, g.trackLen);
  g.thumbLen = std::min(g.thumbLen, g.trackLen);
  int64_t span = range - std::max<int64_t>(s.page, 1);
  int p = w->track.bar == bar && w->track.thumb ? s.trackPos : s.pos;
  int64_t off = span > 0 ? (static_cast<int64_t>(g.trackLen - g.thumbLen) * (p - s.min)) / span : 0;
  g.thumbStart =
      g.trackStart + static_cast<int>(std::clamp<int64_t>(off, 0, g.trackLen - g.thumbLen));
  return g;
}

void FillBox(HDC dc, RECT r, int color) {
  FillRect(dc, &r, GetSysColorBrush(color));
}

void DrawArrowButton(HDC dc, RECT r, int dir) { // 0 up 1 down 2 left 3 right
  FillBox(dc, r, COLOR_BTNFACE);
  RECT e = r;
  DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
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
  DrawArrowButton(dc, a1, vert ? 0 : 2);
  DrawArrowButton(dc, a2, vert ? 1 : 3);
  FillBox(dc, track, COLOR_SCROLLBAR);
  if (g.thumbLen) {
    RECT t = g.bar;
    if (vert) {
      t.top = g.bar.top + g.thumbStart;
      t.bottom = t.top + g.thumbLen;
    } else {
      t.left = g.bar.left + g.thumbStart;
      t.right = t.left + g.thumbLen;
    }
    FillBox(dc, t, COLOR_BTNFACE);
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
  }
}

} // namespace

void DrawNonClient(Window* w) {
  if (!IsVisibleDeep(w)) return;
  HDC dc = CreateWindowDC(w, false, nullptr);
  RECT box = WindowBox(w);
  if (w->parent && (w->exStyle & WS_EX_MDICHILD)) {
    DrawMdiChildFrame(dc, w);
  } else if (w->parent) {
    RECT r = box;
    if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    if (w->style & WS_DLGFRAME) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (w->style & WS_BORDER) FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  DrawScrollBar(dc, w, SB_VERT);
  DrawScrollBar(dc, w, SB_HORZ);
  if (w->vscroll.shown && w->hscroll.shown) {
    RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
    FillBox(dc, RECT{v.left, h.top, v.right, h.bottom}, COLOR_BTNFACE);
  }
  FreeWindowDC(dc);
}

namespace {

LRESULT HitTest(Window* w, POINT screen) {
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

void SendScroll(Window* w, int bar, WORD code, int pos) {
  HWND h = w->handle;
  SendMessageInternal(h, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0, true);
}

} // namespace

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
      w->track.grabOffset = along - g.thumbStart;
      ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
      s.trackPos = s.pos;
    }
    if (IsWindow(w->handle)) SetCapture(w->handle);
    return true;
  }
  if (w->track.bar < 0) return false;
  int bar = w->track.bar;
  ScrollBar& s = bar == SB_VERT ? w->vscroll : w->hscroll;
  if (msg == WM_MOUSEMOVE && w->track.thumb) {
    BarGeometry g = Geometry(w, bar);
    int along = bar == SB_VERT ? p.y - g.bar.top : p.x - g.bar.left;
    int start = std::clamp(along - w->track.grabOffset, g.trackStart,
                           g.trackStart + g.trackLen - g.thumbLen);
    int64_t span = static_cast<int64_t>(s.max) - s.min + 1 - std::max<int64_t>(s.page, 1);
    int room = g.trackLen - g.thumbLen;
    int pos = s.min + (room > 0 ? static_cast<int>((start - g.trackStart) * span / room) : 0);
    if (pos != s.trackPos) {
      s.trackPos = pos;
      w->ncDirty = true;
      SendScroll(w, bar, SB_THUMBTRACK, pos);
    }
    return true;
  }
  if (msg == WM_LBUTTONUP) {
    if (w->track.thumb) SendScroll(w, bar, SB_THUMBPOSITION, s.trackPos);
    if (!IsWindow(w->handle)) return true;
    w->track = ScrollTrack{};
    w->ncDirty = true;
    SendScroll(w, bar, SB_ENDSCROLL, 0);
    if (GetCapture() == w->handle) ReleaseCapture();
    return true;
  }
  return msg == WM_MOUSEMOVE;
}

// ---------------------------------------------------------------------------
// Caret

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

// ---------------------------------------------------------------------------
// Invalidation and painting

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
  if (!wnd) {
    for (Window* w : TopWindowsOfThread(GetCurrentThreadId()))
      InvalidateRect(w->handle, nullptr, erase);
    return TRUE;
  }
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  auto cr = CairoRect(rect ? *rect : ClientRectOf(w));
  cairo_region_t* r = cairo_region_create_rectangle(&cr);
  InvalidateDeep(w, r, erase != 0);
  cairo_region_destroy(r);
  return TRUE;
}

BOOL ValidateRect(HWND wnd, const RECT* rect) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (!w->update) return TRUE;
  if (!rect) {
    cairo_region_destroy(w->update);
    w->update = nullptr;
    w->erase = false;
    w->internalPaint = false;
    return TRUE;
  }
  auto cr = CairoRect(*rect);
  cairo_region_subtract_rectangle(w->update, &cr);
  return TRUE;
}

BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (!w->update || cairo_region_is_empty(w->update)) {
    if (rect) SetRectEmpty(rect);
    return FALSE;
  }
  cairo_rectangle_int_t e;
  cairo_region_get_extents(w->update, &e);
  if (rect) *rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  return TRUE;
}

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
  Window* w = FindWindowRec(wnd);
  if (!w || !ps) return nullptr;
  CaretBeforePaint(wnd);
  if (w->ncDirty) {
    w->ncDirty = false;
    SendMessageInternal(wnd, WM_NCPAINT, 1, 0, true);
  }
  cairo_region_t* rgn = w->update ? w->update : cairo_region_create();
  w->update = nullptr;
  bool erase = w->erase;
  w->erase = false;
  w->internalPaint = false;
  POINT o = ClientOriginInTop(w);
  cairo_region_t* limit = cairo_region_copy(rgn);
  cairo_region_translate(limit, o.x, o.y);
  std::memset(ps, 0, sizeof *ps);
  ps->hdc = CreateWindowDC(w, true, limit);
  cairo_region_destroy(limit);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(rgn, &e);
  ps->rcPaint = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  cairo_region_destroy(rgn);
  ps->fErase = TRUE;
  if (erase)
    ps->fErase =
        SendMessageInternal(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0, true) == 0;
  return ps->hdc;
}

BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  FreeWindowDC(ps->hdc);
  CaretAfterPaint(wnd);
  return TRUE;
}

HDC GetDC(HWND wnd) {
  if (!wnd) return CreateScreenDC();
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  return CreateWindowDC(w, true, nullptr);
}

HDC GetWindowDC(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  return CreateWindowDC(w, false, nullptr);
}

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  if (WindowOfDC(dc))
    FreeWindowDC(dc);
  else
    DeleteDC(dc);
  return 1;
}

BOOL UpdateWindow(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (w->ncDirty && IsVisibleDeep(w)) {
    w->ncDirty = false;
    SendMessageInternal(wnd, WM_NCPAINT, 1, 0, true);
  }
  if (IsVisibleDeep(w) && ((w->update && !cairo_region_is_empty(w->update)) || w->internalPaint))
    SendMessageInternal(wnd, WM_PAINT, 0, 0, true);
  return TRUE;
}

BOOL RedrawWindow(HWND wnd, const RECT* update, void*, UINT flags) {
  Window* w = FindWindowRec(wnd);
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) {
    InvalidateRect(wnd, update, (flags & RDW_ERASE) != 0);
    // Invalidation reaches children only where the parent does not clip them; with
    // RDW_ALLCHILDREN every visible child at any depth is invalidated.
    if (flags & RDW_ALLCHILDREN)
      for (Window* c : w->children)
        if (c->style & WS_VISIBLE)
          RedrawWindow(c->handle, nullptr, nullptr,
                       RDW_INVALIDATE | (flags & (RDW_ERASE | RDW_FRAME)) | RDW_ALLCHILDREN);
  }
  if (flags & RDW_FRAME) w->ncDirty = true;
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_VALIDATE) ValidateRect(wnd, update);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    std::function<void(Window*)> paint = [&](Window* x) {
      HWND h = x->handle;
      UpdateWindow(h);
      if (!IsWindow(h) || !(flags & RDW_ALLCHILDREN)) return;
      auto kids = x->children;
      for (Window* c : kids)
        if (IsWindow(c->handle)) paint(c);
    };
    paint(w);
  }
  return TRUE;
}

BOOL LockWindowUpdate(HWND) {
  return TRUE;
}

int ScrollWindowEx(HWND wnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, void*,
                   RECT* updateRect, UINT flags) {
  Window* w = FindWindowRec(wnd);
  if (!w) return ERROR;
  RECT client = ClientRectOf(w);
  RECT area = scrollRect ? *scrollRect : client;
  RECT clip = clipRect ? *clipRect : client;
  IntersectRect(&area, &area, &client);
  IntersectRect(&clip, &clip, &client);
  RECT src;
  IntersectRect(&src, &area, &clip);
  CaretBeforePaint(wnd);
  POINT o = ClientOriginInTop(w);
  cairo_region_t* vis = VisibleRegion(w, true);
  cairo_region_t* moved = cairo_region_create();
  if (!IsRectEmpty(&src) && IsVisibleDeep(w)) {
    Window* top = TopLevelOf(w);
    // Pixels that are visible at the source and stay inside the clip after moving.
    auto sc = CairoRect(src);
    cairo_region_t* s = cairo_region_create_rectangle(&sc);
    cairo_region_translate(s, o.x, o.y);
    cairo_region_intersect(s, vis);
    cairo_region_translate(s, dx, dy);
    cairo_region_intersect(s, vis);
    auto cc = CairoRect(clip);
    cairo_region_t* c = cairo_region_create_rectangle(&cc);
    cairo_region_translate(c, o.x, o.y);
    cairo_region_intersect(s, c);
    cairo_region_destroy(c);
    if (top->surface) {
      RECT srcTop = src;
      OffsetRect(&srcTop, o.x, o.y);
      MoveSurfacePixels(top->surface, srcTop, dx, dy, s);
      cairo_rectangle_int_t e;
      cairo_region_get_extents(s, &e);
      CurrentBackend().Present(top, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
    }
    cairo_region_translate(s, -o.x, -o.y);
    cairo_region_union(moved, s);
    cairo_region_destroy(s);
  }
  cairo_region_destroy(vis);
  // The pending update region moves with the contents.
  if (w->update) {
    auto ac = CairoRect(src);
    cairo_region_t* inside = cairo_region_copy(w->update);
    cairo_region_intersect_rectangle(inside, &ac);
    cairo_region_subtract_rectangle(w->update, &ac);
    cairo_region_translate(inside, dx, dy);
    auto cc = CairoRect(clip);
    cairo_region_intersect_rectangle(inside, &cc);
    cairo_region_union(w->update, inside);
    cairo_region_destroy(inside);
  }
  auto ac = CairoRect(src);
  cairo_region_t* invalid = cairo_region_create_rectangle(&ac);
  cairo_region_subtract(invalid, moved);
  cairo_region_destroy(moved);
  if (flags & SW_SCROLLCHILDREN) {
    for (Window* c : w->children) {
      RECT r = c->rect;
      if (scrollRect) {
        RECT i;
        if (!IntersectRect(&i, &r, &area)) continue;
      }
      SetWindowPos(c->handle, nullptr, r.left + dx, r.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      c->ncDirty = true;
      InvalidateRect(c->handle, nullptr, TRUE);
    }
  }
  if (updateRect) {
    cairo_rectangle_int_t e;
    cairo_region_get_extents(invalid, &e);
    *updateRect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  }
  int kind = cairo_region_is_empty(invalid)              ? NULLREGION
             : cairo_region_num_rectangles(invalid) == 1 ? SIMPLEREGION
                                                         : COMPLEXREGION;
  if (flags & SW_INVALIDATE) InvalidateDeep(w, invalid, (flags & SW_ERASE) != 0);
  cairo_region_destroy(invalid);
  CaretAfterPaint(wnd);
  return kind;
}

BOOL ScrollWindow(HWND wnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
  UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(wnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) != ERROR;
}

// ---------------------------------------------------------------------------
// Scroll bars

namespace {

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
  if (s.shown == show) return;
  s.shown = show;
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (show)
    w->style |= bit;
  else
    w->style &= ~bit;
  w->ncDirty = true;
  InvalidateRect(w->handle, nullptr, TRUE);
  RECT cr = ClientRectOf(w);
  SendMessageInternal(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom), true);
}

} // namespace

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
  ClampBar(*s);
  if ((info->fMask & (SIF_RANGE | SIF_PAGE)) && !(info->fMask & SIF_DISABLENOSCROLL)) {
    int64_t range = static_cast<int64_t>(s->max) - s->min + 1;
    bool needed = s->max > s->min && (s->page == 0 || static_cast<int64_t>(s->page) < range);
    SetBarShown(w, bar, needed);
  }
  w->ncDirty = true;
  if (redraw) WakeThread(w->thread);
  return s->pos;
}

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

int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  if (!s) return 0;
  int old = s->pos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND wnd, int bar) {
  Window* w;
  ScrollBar* s = BarOf(wnd, bar, &w);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  Window* w;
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

// ---------------------------------------------------------------------------
// Default window procedure

namespace {

LRESULT DefWindowProcCommon(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  Window* w = FindWindowRec(wnd);
  if (!w) return 0;
  switch (msg) {
  case WM_NCCREATE: {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName)
      w->text = unicode ? std::u16string(cs->lpszName)
                        : AnsiToWide(reinterpret_cast<LPCSTR>(cs->lpszName));
    return TRUE;
  }
  case WM_SETTEXT:
    w->text = !lParam   ? std::u16string()
              : unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                        : AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
    if (!w->parent) CurrentBackend().TopTitle(w);
    return TRUE;
  case WM_GETTEXT: {
    if (wParam == 0 || !lParam) return 0;
    if (unicode) {
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(reinterpret_cast<char16_t*>(lParam), w->text.data(), n * sizeof(char16_t));
      reinterpret_cast<char16_t*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    auto a = WideToAnsi(w->text);
    size_t n = std::min(a.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(reinterpret_cast<char*>(lParam), a.data(), n);
    reinterpret_cast<char*>(lParam)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(unicode ? w->text.size() : WideToAnsi(w->text).size());
  case WM_CLOSE:
    DestroyWindow(wnd);
    return 0;
  case WM_SYSCOMMAND:
    if ((wParam & 0xFFF0) == 0xF060) SendMessageInternal(wnd, WM_CLOSE, 0, 0, true);
    return 0;
  case WM_SYSKEYDOWN:
    if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT) && !w->parent)
      SendMessageInternal(wnd, WM_SYSCOMMAND, 0xF060, 0, true);
    // Shift+F10 asks for the context menu of the focused window, at no mouse position.
    else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && !(lParam & KF_ALTDOWN_BIT))
      SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1),
                          true);
    return 0;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    // The menu key asks for the context menu when it is released.
    if (wParam == VK_APPS)
      SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(-1, -1),
                          true);
    return 0;
  case WM_RBUTTONUP: {
    // Releasing the right button asks for the context menu at the mouse's screen point.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(wnd, &p);
    SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(p.x, p.y),
                        true);
    return 0;
  }
  case WM_NCRBUTTONUP:
    SendMessageInternal(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), lParam, true);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
    return 0;
  }
  case WM_ERASEBKGND: {
    HBRUSH b = w->cls->background;
    if (!b) return 0;
    auto v = reinterpret_cast<uintptr_t>(b);
    if (v > 0 && v <= 31) b = GetSysColorBrush(static_cast<int>(v) - 1);
    RECT r = ClientRectOf(w);
    FillRect(reinterpret_cast<HDC>(wParam), &r, b);
    return 1;
  }
  case WM_NCPAINT:
    DrawNonClient(w);
    return 0;
  case WM_NCHITTEST:
    return HitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  case WM_NCLBUTTONDOWN:
    HandleScrollBarMouse(w, msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_NCMOUSEMOVE:
  case WM_NCLBUTTONUP:
    // Input that was routed before the scroll bar took the capture.
    if (w->track.bar >= 0)
      HandleScrollBarMouse(w, msg == WM_NCLBUTTONUP ? WM_LBUTTONUP : WM_MOUSEMOVE,
                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
    if (w->track.bar >= 0) {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(wnd, &p);
      HandleScrollBarMouse(w, msg, p);
    }
    return 0;
  case WM_SETCURSOR: {
    if (w->parent && SendMessageInternal(w->parent->handle, WM_SETCURSOR, wParam, lParam, true))
      return TRUE;
    if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
      if (w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return FALSE;
  }
  case WM_MOUSEACTIVATE:
    if (w->parent) {
      LRESULT r = SendMessageInternal(w->parent->handle, msg, wParam, lParam, true);
      if (r) return r;
    }
    return MA_ACTIVATE;
  case WM_PRINT: {
    // Only what is shown can be copied.
    if (!IsVisibleDeep(w)) return 0;
    auto dc = reinterpret_cast<HDC>(wParam);
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!IsWindow(wnd)) return 0;
    if (lParam & PRF_NONCLIENT) {
      HDC from = GetWindowDC(wnd);
      BitBlt(dc, 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, from, 0, 0,
             SRCCOPY);
      ReleaseDC(wnd, from);
    }
    if (lParam & PRF_CLIENT) {
      // The client area at its place in the window.
      RECT in = NonClientInsets(w);
      POINT old;
      OffsetViewportOrgEx(dc, in.left, in.top, &old);
      SendMessageInternal(wnd, WM_PRINTCLIENT, wParam, lParam, true);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    return 0;
  }
  case WM_PRINTCLIENT: {
    if (!IsVisibleDeep(w)) return 0;
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!IsWindow(wnd)) return 0;
    RECT cr = ClientRectOf(w);
    HDC from = GetDC(wnd);
    BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, cr.right, cr.bottom, from, 0, 0, SRCCOPY);
    ReleaseDC(wnd, from);
    return 0;
  }
  case WM_MOUSEWHEEL:
  case WM_CONTEXTMENU:
    if (w->parent) return SendMessageInternal(w->parent->handle, msg, wParam, lParam, true);
    return 0;
  case WM_WINDOWPOSCHANGED: {
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!(wp->flags & SWP_NOMOVE)) {
      RECT in = NonClientInsets(w);
      SendMessageInternal(wnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top),
                          true);
    }
    if (!(wp->flags & SWP_NOSIZE)) {
      RECT cr = ClientRectOf(w);
      WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                    : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
      SendMessageInternal(wnd, WM_SIZE, kind, MAKELPARAM(cr.right, cr.bottom), true);
    }
    return 0;
  }
  case WM_SETREDRAW:
    if (wParam)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    UnindexChild(w);
    IndexChild(w);
    return 0;
  case WM_ACTIVATE:
    if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(wnd);
    return 0;
  case WM_CANCELMODE:
    if (GetCapture() == wnd) ReleaseCapture();
    return 0;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORSTATIC: {
    auto dc = reinterpret_cast<HDC>(wParam);
    bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  case WM_NOTIFYFORMAT:
    if (lParam == NF_QUERY)
      return IsWindowUnicode(reinterpret_cast<HWND>(wParam)) ? NFR_UNICODE : NFR_ANSI;
    return 0;
  default:
    return 0;
  }
}

} // namespace

LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(wnd, msg, wParam, lParam, false);
}
LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcCommon(wnd, msg, wParam, lParam, true);
}

// ---------------------------------------------------------------------------
// Cursors

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  auto id = reinterpret_cast<uintptr_t>(name);
  if (!IS_INTRESOURCE(name) || id < 32512 || id > 32651) return LoadIconW(instance, name);
  return reinterpret_cast<HCURSOR>(id);
}
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return LoadIconA(instance, name);
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

namespace {
HCURSOR gCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512));
int gCursorShowCount = 0;
} // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = gCursor;
  if (cursor != old) {
    gCursor = cursor;
    CurrentBackend().SetCursorShape(reinterpret_cast<LPCWSTR>(cursor));
  }
  return old;
}
HCURSOR GetCursor() {
  return gCursor;
}
int ShowCursor(BOOL show) {
  return show ? ++gCursorShowCount : --gCursorShowCount;
}

// ---------------------------------------------------------------------------
// System colours and metrics

DWORD GetSysColor(int index) {
  static const COLORREF table[31] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
      RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
      RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
      RGB(192, 192, 192), RGB(10, 36, 106),   RGB(212, 208, 200)};
  if (index < 0 || index > 30) return 0;
  return table[index];
}

int GetSystemMetrics(int index) {
  switch (index) {
  case SM_CXSCREEN:
  case SM_CXFULLSCREEN:
  case SM_CXVIRTUALSCREEN:
  case SM_CXMAXIMIZED:
    return CurrentBackend().ScreenSize().cx;
  case SM_CYSCREEN:
  case SM_CYFULLSCREEN:
  case SM_CYVIRTUALSCREEN:
  case SM_CYMAXIMIZED:
    return CurrentBackend().ScreenSize().cy;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
  case SM_CYVSCROLL:
  case SM_CXHSCROLL:
  case SM_CYVTHUMB:
  case SM_CXHTHUMB:
    return 17;
  case SM_CYCAPTION:
    return 22;
  case SM_CXBORDER:
  case SM_CYBORDER:
    return 1;
  case SM_CXDLGFRAME:
  case SM_CYDLGFRAME:
    return 3;
  case SM_CXFRAME:
  case SM_CYFRAME:
    return 4;
  case SM_CXEDGE:
  case SM_CYEDGE:
    return 2;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return 32;
  case SM_CXSMICON:
  case SM_CYSMICON:
  case SM_CXMENUCHECK:
  case SM_CYMENUCHECK:
    return 16;
  case SM_CYMENU:
    return 20;
  case SM_CXMIN:
    return 112;
  case SM_CYMIN:
    return 27;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
  case SM_CXDRAG:
  case SM_CYDRAG:
    return 4;
  case SM_CMOUSEBUTTONS:
    return 3;
  case SM_MOUSEWHEELPRESENT:
  case SM_CMONITORS:
    return 1;
  default:
    return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* value, UINT) {
  if (!value) return FALSE;
  if (action == SPI_GETWORKAREA) {
    *static_cast<RECT*>(value) = CurrentBackend().WorkArea();
    return TRUE;
  }
  if (action == SPI_GETWHEELSCROLLLINES) {
    *static_cast<UINT*>(value) = 3;
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS) {
    auto* m = static_cast<NONCLIENTMETRICSW*>(value);
    UINT size = m->cbSize;
    if (size != sizeof(NONCLIENTMETRICSW) && size != offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::memset(m, 0, size);
    m->cbSize = size;
    // The frames and bars this window system draws, and its Tahoma 8-point fonts.
    auto font = [](LOGFONTW& lf, LONG weight) {
      lf.lfHeight = -11;
      lf.lfWeight = weight;
      lf.lfCharSet = DEFAULT_CHARSET;
      const char16_t face[] = u"Tahoma";
      std::memcpy(lf.lfFaceName, face, sizeof face);
    };
    m->iBorderWidth = 1;
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
    m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
    m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
    font(m->lfCaptionFont, FW_BOLD);
    font(m->lfSmCaptionFont, FW_BOLD);
    font(m->lfMenuFont, FW_NORMAL);
    font(m->lfStatusFont, FW_NORMAL);
    font(m->lfMessageFont, FW_NORMAL);
    return TRUE;
  }
  return FALSE;
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni) {
  if (action != SPI_GETNONCLIENTMETRICS || !value)
    return SystemParametersInfoW(action, param, value, winIni);
  auto* a = static_cast<NONCLIENTMETRICSA*>(value);
  bool padded = a->cbSize == sizeof(NONCLIENTMETRICSA);
  if (!padded && a->cbSize != offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NONCLIENTMETRICSW w{};
  w.cbSize = sizeof w;
  SystemParametersInfoW(action, param, &w, winIni);
  auto narrow = [](LOGFONTA& out, const LOGFONTW& in) {
    std::memcpy(&out, &in, offsetof(LOGFONTA, lfFaceName));
    std::string face = WideToAnsi(in.lfFaceName);
    std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
    std::memcpy(out.lfFaceName, face.data(), std::min(face.size(), sizeof out.lfFaceName - 1));
  };
  UINT size = a->cbSize;
  a->iBorderWidth = w.iBorderWidth;
  a->iScrollWidth = w.iScrollWidth;
  a->iScrollHeight = w.iScrollHeight;
  a->iCaptionWidth = w.iCaptionWidth;
  a->iCaptionHeight = w.iCaptionHeight;
  narrow(a->lfCaptionFont, w.lfCaptionFont);
  a->iSmCaptionWidth = w.iSmCaptionWidth;
  a->iSmCaptionHeight = w.iSmCaptionHeight;
  narrow(a->lfSmCaptionFont, w.lfSmCaptionFont);
  a->iMenuWidth = w.iMenuWidth;
  a->iMenuHeight = w.iMenuHeight;
  narrow(a->lfMenuFont, w.lfMenuFont);
  narrow(a->lfStatusFont, w.lfStatusFont);
  narrow(a->lfMessageFont, w.lfMessageFont);
  if (padded) a->iPaddedBorderWidth = 0;
  a->cbSize = size;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Global memory and the clipboard

namespace {

struct GlobalBlock {
  std::vector<char> bytes;
};

std::mutex gClipMutex;
bool gClipOpen = false;
std::vector<HGLOBAL> gClipHandedOut;

std::u16string BlockText(HGLOBAL mem, bool unicode) {
  auto* b = static_cast<GlobalBlock*>(mem);
  if (!b) return {};
  if (unicode) {
    std::u16string s(b->bytes.size() / 2, u'\0');
    std::memcpy(s.data(), b->bytes.data(), s.size() * 2);
    return s.substr(0, s.find(u'\0'));
  }
  std::string s(b->bytes.data(), b->bytes.size());
  return AnsiToWide(s.substr(0, s.find('\0')));
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  auto* b = new GlobalBlock;
  b->bytes.assign(bytes, 0);
  return b;
}
void* GlobalLock(HGLOBAL mem) {
  return mem ? static_cast<GlobalBlock*>(mem)->bytes.data() : nullptr;
}
BOOL GlobalUnlock(HGLOBAL mem) {
  return mem != nullptr;
}
size_t GlobalSize(HGLOBAL mem) {
  return mem ? static_cast<GlobalBlock*>(mem)->bytes.size() : 0;
}
HGLOBAL GlobalFree(HGLOBAL mem) {
  delete static_cast<GlobalBlock*>(mem);
  return nullptr;
}

BOOL OpenClipboard(HWND) {
  std::lock_guard lock(gClipMutex);
  if (gClipOpen) return FALSE;
  gClipOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard lock(gClipMutex);
  if (!gClipOpen) return FALSE;
  gClipOpen = false;
  for (HGLOBAL h : gClipHandedOut)
    GlobalFree(h);
  gClipHandedOut.clear();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!gClipOpen) return FALSE;
  CurrentBackend().SetClipboardText(u"");
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!gClipOpen || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  CurrentBackend().SetClipboardText(BlockText(data, format == CF_UNICODETEXT));
  GlobalFree(data);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!gClipOpen || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  std::u16string text;
  if (!CurrentBackend().GetClipboardText(text)) return nullptr;
  HGLOBAL h;
  if (format == CF_UNICODETEXT) {
    h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
  } else {
    auto a = WideToAnsi(text);
    h = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
    std::memcpy(GlobalLock(h), a.c_str(), a.size() + 1);
  }
  gClipHandedOut.push_back(h);
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT && format != CF_UNICODETEXT) return FALSE;
  std::u16string text;
  return CurrentBackend().GetClipboardText(text) && !text.empty();
}
