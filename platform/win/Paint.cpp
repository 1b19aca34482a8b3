// Painting: the index of child windows by the area they cover, visible regions, update
// regions and invalidation, BeginPaint and EndPaint, window device contexts, and scrolling
// of window contents.
#include "platform/win/WinInternal.h"

#include <algorithm>
#include <cstring>

namespace vwin {
namespace {

// Children are listed by the cells of 64 by 64 pixels they cover; one covering more than
// kMaxCells cells is listed apart and looked at by every search.
constexpr int kCellShift = 6;
// An aligned child of 512 by 512 pixels covers 8 * 8 = 64 cells and is still listed by cell; one
// pixel wider it covers 9 * 8 = 72 and goes to largeChildren.
constexpr int64_t kMaxCells = 64;

// The cells a rectangle covers (an empty one: the cell of its corner).
struct Cells {
  int left, top, right, bottom; // inclusive
  // The right and bottom edges of a RECT are exclusive, hence the - 1: an extent from 0 to 64
  // covers cell 0 alone, one from 0 to 65 cells 0 and 1. The shift rounds down below zero as well,
  // so pixel -1 lies in cell -1 and not in cell 0.
  explicit Cells(const RECT& r)
      : left(r.left >> kCellShift), top(r.top >> kCellShift),
        right((std::max(r.right, r.left + 1) - 1) >> kCellShift),
        bottom((std::max(r.bottom, r.top + 1) - 1) >> kCellShift) {}
  // The widening to 64 bits comes before the arithmetic, so that even a rectangle over the whole
  // int range gives a count that does not overflow.
  int64_t Count() const {
    return (static_cast<int64_t>(right) - left + 1) * (static_cast<int64_t>(bottom) - top + 1);
  }
};

// x goes in as an unsigned 32-bit value because a negative one would otherwise spread its sign
// over the half that holds y. Cell (-1, 2) gives 0x00000002FFFFFFFF.
int64_t CellKey(int x, int y) {
  return (static_cast<int64_t>(y) << 32) | static_cast<uint32_t>(x);
}

} // namespace

// Enters a visible child in its parent's index, either in largeChildren or in the set of every
// cell it covers. A second call before UnindexChild does nothing, so a child that has moved must
// be taken out first and then entered again.
void IndexChild(Window* w) {
  Window* p = w->parent;
  if (!p || w->indexed || !(w->style & WS_VISIBLE)) return;
  // The rectangle is kept because w->rect may have changed by the time of removal; UnindexChild
  // works out the cells from this copy.
  w->indexedRect = w->rect;
  w->indexed = true;
  const Cells c(w->rect);
  if (c.Count() > kMaxCells) {
    p->largeChildren.insert(w);
    return;
  }
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x)
      p->childCells[CellKey(x, y)].insert(w);
}

// Takes the child out of the index of its present parent, so it has to run before w->parent is
// changed. The style is not looked at, since WS_VISIBLE may already be cleared at this point.
void UnindexChild(Window* w) {
  Window* p = w->parent;
  if (!p || !w->indexed) return;
  w->indexed = false;
  // The same rectangle and the same limit as in IndexChild lead to the same choice between
  // largeChildren and the cells.
  const Cells c(w->indexedRect);
  if (c.Count() > kMaxCells) {
    p->largeChildren.erase(w);
    return;
  }
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) {
      // The lookup is used without a test for end(): indexedRect names just the cells that
      // IndexChild filled. Cells left empty are erased, so the map does not grow as children move
      // about.
      auto it = p->childCells.find(CellKey(x, y));
      it->second.erase(w);
      if (it->second.empty()) p->childCells.erase(it);
    }
}

// Calls f once for each child whose rectangle meets the area, given in the parent's client
// coordinates. The order is not the z-order. f runs while the parent's lists are being walked, so
// it must not add, remove or re-index children of this parent.
void ForChildrenMeeting(Window* parent, const RECT& area, const std::function<void(Window*)>& f) {
  if (IsRectEmpty(&area)) return;
  RECT i;
  const Cells q(area);
  // An area of more cells than there are children is searched child by child.
  if (q.Count() >= static_cast<int64_t>(parent->children.size())) {
    // This walk also meets hidden children, which the index leaves out. Callers therefore test
    // WS_VISIBLE themselves.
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
        // With a child in columns 1 to 3 and a search over columns 2 to 5, the child is reported
        // at column max(1, 2) = 2 and passed over at column 3. Rows work alike. The cells come
        // from indexedRect, while the final test uses the present rectangle.
        if (std::max(cc.left, q.left) == x && std::max(cc.top, q.top) == y &&
            IntersectRect(&i, &c->rect, &area))
          f(c);
      }
    }
  for (Window* c : parent->largeChildren)
    if (IntersectRect(&i, &c->rect, &area)) f(c);
}

// Returns the surface of a top window, made anew when its size differs from the window's. Nothing
// is copied over, so the old pixels are lost on a change of size, and pointers to the former
// surface must not be kept. A window without extent still gets one pixel.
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

// The visible part of the client area or of the whole window, in the coordinates of the top
// window. It starts with the full box, cuts it to the client area of every ancestor, and takes
// away what covers it at each level. The caller destroys the region; a hidden window gives an
// empty one.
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
    // The style tested is that of the window at this level of the climb, so siblings covering an
    // ancestor are cut out only if that ancestor has WS_CLIPSIBLINGS.
    if (a->style & WS_CLIPSIBLINGS) {
      cairo_rectangle_int_t e;
      cairo_region_get_extents(rgn, &e);
      // Only siblings over the region's extents take anything away, and most windows have
      // none: the z-order is walked only when the index finds one.
      const RECT extents{e.x - po.x, e.y - po.y, e.x - po.x + e.width, e.y - po.y + e.height};
      bool overlapped = false;
      ForChildrenMeeting(p, extents, [&](Window* s) {
        // Siblings below the window count here too. That costs no more than a walk of the list,
        // which stops at the window itself.
        overlapped = overlapped || (s != a && (s->style & WS_VISIBLE));
      });
      // Siblings listed before a lie above it and are subtracted; those after it lie below and
      // hide nothing, so the walk ends at a.
      for (Window* s : p->children) {
        if (!overlapped || s == a) break;
        if (!(s->style & WS_VISIBLE)) continue;
        RECT sr;
        if (!IntersectRect(&sr, &s->rect, &extents)) continue;
        OffsetRect(&sr, po.x, po.y);
        auto sc = CairoRect(sr);
        cairo_region_subtract_rectangle(rgn, &sc);
      }
      // Higher levels can only take more away, so an empty region is final.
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

// Adds a region in w's client coordinates to its update region and passes it down to the children
// it touches, each time moved into the child's own client coordinates. The region passed in stays
// the caller's.
void InvalidateDeep(Window* w, const cairo_region_t* clientRgn, bool erase) {
  cairo_region_t* r = cairo_region_copy(clientRgn);
  auto cr = CairoRect(ClientRectOf(w));
  cairo_region_intersect_rectangle(r, &cr);
  if (!cairo_region_is_empty(r)) {
    // A null update means nothing is pending. The region is created at the first invalidation, and
    // the erase flag stays set until a paint or a full validation clears it.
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
      // The extents are only a bounding box: for an L-shaped region a child may lie in the empty
      // corner, and this test drops it.
      if (cairo_region_contains_rectangle(r, &ce) == CAIRO_REGION_OVERLAP_OUT) return;
      RECT in = NonClientInsets(c);
      cairo_region_t* cr2 = cairo_region_copy(r);
      // The child's client area starts at its rectangle's corner plus its insets. For a child at
      // (100, 50) with insets 2 and 20, the parent's point (110, 80) becomes (8, 10).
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
    // The result needs no test, since ForChildrenMeeting has just found that the two rectangles
    // meet.
    IntersectRect(&i, &s->rect, &shown);
    RECT in = NonClientInsets(s);
    OffsetRect(&i, -(s->rect.left + in.left), -(s->rect.top + in.top));
    auto ic = CairoRect(i);
    cairo_region_t* sr = cairo_region_create_rectangle(&ic);
    // The area may lie on the sibling's frame, which InvalidateDeep cuts away as outside the
    // client area; this flag has the frame painted as well.
    s->ncDirty = true;
    InvalidateDeep(s, sr, true);
    cairo_region_destroy(sr);
  });
}

} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Invalidation and painting

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
  // Without a window, every top window of the calling thread is invalidated as a whole, and the
  // rectangle is ignored.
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
  // Validating a part may leave a region that is empty but not null, which is why the readers of
  // update also test cairo_region_is_empty. The erase flag stays as it is.
  cairo_region_subtract_rectangle(w->update, &cr);
  return TRUE;
}

// Gives the bounding box of the pending region in client coordinates and leaves the region
// pending.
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
    // The flag is cleared before the message, so that a frame marked dirty again by the handler
    // stays marked. The update region is taken afterwards, so what the handler invalidates still
    // belongs to this paint.
    w->ncDirty = false;
    SendMessageInternal(wnd, WM_NCPAINT, 1, 0, true);
  }
  // The region is detached from the window before any painting: an invalidation made while
  // painting starts a new region and is not lost. With nothing pending, an empty region stands in,
  // and both the DC's limit and rcPaint come out empty.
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

// Frees the DC that BeginPaint made and ends the caret handling begun there, so every successful
// BeginPaint needs its EndPaint.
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

// Paints at once by sending the messages rather than waiting. A hidden window gets none and keeps
// its dirty frame and update region for later.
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

// The flags are handled in a fixed order: invalidate, mark the frame, ask for an internal paint,
// validate, and paint last, so that an immediate paint sees the outcome of all the others.
// RDW_ERASENOW brings a full UpdateWindow, like RDW_UPDATENOW.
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
      // The handle is copied first because the handlers run by UpdateWindow may destroy the
      // window; x is used again only after IsWindow has said that it still exists. The child list
      // is copied as well, since handlers may change it during the walk.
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

// Scrolls in four steps: move the visible pixels on the surface, move the pending update region,
// work out what the moved pixels failed to fill, and move the children if asked. Returns the kind
// of the region left to paint.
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
    // Cut once before and once after the shift: a pixel counts only if it was visible where it
    // came from and is visible where it goes. Pixels covered by another window are thereby never
    // dragged along.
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
    // The old place is subtracted before the shifted part is added; the other way round, the
    // subtraction would remove the shifted part again where both overlap.
    cairo_region_subtract_rectangle(w->update, &ac);
    cairo_region_translate(inside, dx, dy);
    auto cc = CairoRect(clip);
    cairo_region_intersect_rectangle(inside, &cc);
    cairo_region_union(w->update, inside);
    cairo_region_destroy(inside);
  }
  auto ac = CairoRect(src);
  cairo_region_t* invalid = cairo_region_create_rectangle(&ac);
  // With a client area 100 high and dy = -10, the moved pixels fill rows 0 to 90 and rows 90 to
  // 100 remain. Places whose source was covered remain too.
  cairo_region_subtract(invalid, moved);
  cairo_region_destroy(moved);
  if (flags & SW_SCROLLCHILDREN) {
    for (Window* c : w->children) {
      RECT r = c->rect;
      if (scrollRect) {
        RECT i;
        if (!IntersectRect(&i, &r, &area)) continue;
      }
      // SWP_NOREDRAW leaves the repainting to the RedrawWindow below. Without a scroll rectangle
      // every child moves, even one outside the client area.
      SetWindowPos(c->handle, nullptr, r.left + dx, r.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      // The moved pixels leave the children out: each paints again at its new place, with
      // every window inside it.
      RedrawWindow(c->handle, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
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
  // Children move with the contents only when the whole client area is scrolled.
  UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(wnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) != ERROR;
}
