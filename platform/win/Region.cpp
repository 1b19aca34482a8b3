// Regions and clipping: region objects over Cairo's integer regions (rectangles,
// ellipses, polygons, combinations, region data), and the clip region of a device context,
// kept in device coordinates as Windows keeps it.
#include "platform/win/GdiInternal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace vwin;

namespace {

// Wraps Cairo integer regions as handles and keeps each device context's clip. A region handle
// resolves to an object that owns one cairo region: the creation functions build a region and pass
// it to NewRegion, and the editing functions change or replace it under the same handle. A
// context's own clip lies in s.clip, where null means that none is set, and is measured from the
// context's origin. EffectiveClip yields a region measured from the surface's corner instead, so
// the queries add or subtract the origin when they go between the two.
RegionObj* Rgn(HRGN h) {
  return GetAs<RegionObj>(h, ObjKind::Region);
}

// Emptiness is tested first: an empty region has 0 rectangles and would otherwise count as
// complex.
int RegionKind(cairo_region_t* r) {
  if (cairo_region_is_empty(r)) return NULLREGION;
  return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Takes over r, which the caller must not destroy afterwards. The region that the new object
// starts with is released before r takes its place.
HRGN NewRegion(cairo_region_t* r) {
  auto o = std::make_unique<RegionObj>();
  cairo_region_destroy(o->rgn);
  o->rgn = r;
  return static_cast<HRGN>(AddObject(std::move(o)));
}

// Scan-converts a filled path (built by the caller in integer coordinates) into a region;
// only the part inside Scan (when given) is scanned and kept, so that the cost follows
// that part rather than the whole shape.
cairo_region_t* RegionFromPath(const RECT& bounds, const std::function<void(cairo_t*)>& path,
                               bool evenOdd, const RECT* scan = nullptr) {
  RECT area = bounds;
  if (scan && !IntersectRect(&area, &bounds, scan)) return cairo_region_create();
  int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return cairo_region_create();
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(m) != CAIRO_STATUS_SUCCESS) {
    // Too large to scan: the shape's bounding box stands for it.
    cairo_surface_destroy(m);
    // The area has already been cut to scan, so even this fallback box stays within the limit.
    auto box = CairoRect(area);
    return cairo_region_create_rectangle(&box);
  }
  cairo_t* cr = cairo_create(m);
  // Without antialiasing a pixel is either covered or not. The scan below takes any nonzero byte
  // as inside, so partly covered edge pixels would otherwise widen the shape.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Puts the area's corner on mask pixel (0, 0). With area.left 10, a shape starting at x 12 fills
  // from column 2, and the run adds the 10 back.
  cairo_translate(cr, -area.left, -area.top);
  path(cr);
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(m);
  const unsigned char* data = cairo_image_surface_get_data(m);
  // Rows may be padded beyond w bytes, so they are stepped by the stride.
  int stride = cairo_image_surface_get_stride(m);
  // The runs of each row, made into a region at once (a union per run would cost the
  // region's size each time).
  std::vector<cairo_rectangle_int_t> runs;
  for (int y = 0; y < h; y++) {
    int x = 0;
    while (x < w) {
      while (x < w && !data[y * stride + x])
        x++;
      int start = x;
      while (x < w && data[y * stride + x])
        x++;
      // A row of 0, 255, 255, 0, 255 gives a run at 1 of length 2 and a run at 4 of length 1. When
      // blank pixels end the row, x equals start and nothing is added.
      if (x > start) runs.push_back({area.left + start, area.top + y, x - start, 1});
    }
  }
  cairo_surface_destroy(m);
  return cairo_region_create_rectangles(runs.data(), static_cast<int>(runs.size()));
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // The corners may come in any order: (10, 10, 0, 0) gives the same region as (0, 0, 10, 10).
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right),
         std::max(top, bottom)};
  auto cr = CairoRect(r);
  return NewRegion(cairo_region_create_rectangle(&cr));
}
HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return CreateEllipticRgnInside(left, top, right, bottom, nullptr);
}

// The centre and radii come from the whole box, and limit just cuts the result, so a limited
// ellipse keeps its shape. A null limit scans all of it.
HRGN CreateEllipticRgnInside(int left, int top, int right, int bottom, const RECT* limit) {
  RECT b{std::min(left, right), std::min(top, bottom), std::max(left, right),
         std::max(top, bottom)};
  return NewRegion(RegionFromPath(
      b,
      [&](cairo_t* cr) {
        EllipsePath(cr, (b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0,
                    (b.right - b.left) / 2.0, (b.bottom - b.top) / 2.0);
      },
      false, limit));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // Too few points still give a valid handle, to an empty region, rather than null.
  if (!points || count < 3) return NewRegion(cairo_region_create());
  // The largest x and y serve as exclusive edges: a triangle (0,0), (4,0), (0,4) needs a 4 by 4
  // mask, columns and rows 0 to 3.
  RECT b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; i++) {
    b.left = std::min(b.left, points[i].x);
    b.top = std::min(b.top, points[i].y);
    b.right = std::max(b.right, points[i].x);
    b.bottom = std::max(b.bottom, points[i].y);
  }
  return NewRegion(RegionFromPath(
      b,
      [&](cairo_t* cr) {
        cairo_move_to(cr, points[0].x, points[0].y);
        for (int i = 1; i < count; i++)
          cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
      },
      fillMode == ALTERNATE));
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD, const RGNDATA* data) {
  if (!data || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  cairo_region_t* r = cairo_region_create();
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; i++) {
    RECT rc = rects[i];
    if (xform) {
      // Scales, then shifts, and rounds halves away from zero: 3 at scale 1.5 with offset 2 is 6.5
      // and becomes 7.
      rc.left = static_cast<LONG>(std::lround(rc.left * xform->eM11 + xform->eDx));
      rc.right = static_cast<LONG>(std::lround(rc.right * xform->eM11 + xform->eDx));
      rc.top = static_cast<LONG>(std::lround(rc.top * xform->eM22 + xform->eDy));
      rc.bottom = static_cast<LONG>(std::lround(rc.bottom * xform->eM22 + xform->eDy));
    }
    auto cr = CairoRect(rc);
    // A union, so rectangles in the data may overlap or repeat.
    cairo_region_union_rectangle(r, &cr);
  }
  return NewRegion(r);
}

// The result is built in a copy, so dst may be the same handle as a or b, and a failed combination
// leaves dst as it was.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObj* d = Rgn(dst);
  RegionObj* ra = Rgn(a);
  RegionObj* rb = Rgn(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  cairo_region_t* r = cairo_region_copy(ra->rgn);
  // RGN_COPY needs no second region and b may be null, so the first region stands in for it.
  if (!CombineRegionInto(r, mode == RGN_COPY ? ra->rgn : rb->rgn, mode)) {
    cairo_region_destroy(r);
    return ERROR;
  }
  // Released after the combination, because d may be one of its operands.
  cairo_region_destroy(d->rgn);
  d->rgn = r;
  return RegionKind(r);
}

int OffsetRgn(HRGN h, int dx, int dy) {
  RegionObj* r = Rgn(h);
  if (!r) return ERROR;
  cairo_region_translate(r->rgn, dx, dy);
  return RegionKind(r->rgn);
}

BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
  RegionObj* r = Rgn(h);
  if (!r) return FALSE;
  cairo_region_destroy(r->rgn);
  RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
  auto cr = CairoRect(rc);
  r->rgn = cairo_region_create_rectangle(&cr);
  return TRUE;
}

int GetRgnBox(HRGN h, RECT* rect) {
  RegionObj* r = Rgn(h);
  if (!r || !rect) return ERROR;
  cairo_rectangle_int_t e;
  // Right and bottom are exclusive: x 5 with width 10 gives right 15.
  cairo_region_get_extents(r->rgn, &e);
  *rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  return RegionKind(r->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  RegionObj* r = Rgn(h);
  return r && cairo_region_contains_point(r->rgn, x, y);
}

BOOL RectInRegion(HRGN h, const RECT* rect) {
  RegionObj* r = Rgn(h);
  if (!r || !rect) return FALSE;
  auto cr = CairoRect(*rect);
  // A partial overlap is enough; the answer is FALSE when no part of the rectangle is inside.
  return cairo_region_contains_rectangle(r->rgn, &cr) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = Rgn(a);
  RegionObj* rb = Rgn(b);
  return ra && rb && cairo_region_equal(ra->rgn, rb->rgn);
}

// Called with null data it returns the size needed, so a caller can ask first and then pass a
// buffer. A count below that size returns 0 and writes nothing.
DWORD GetRegionData(HRGN h, DWORD count, RGNDATA* data) {
  RegionObj* r = Rgn(h);
  if (!r) return 0;
  int n = cairo_region_num_rectangles(r->rgn);
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + n * sizeof(RECT));
  if (!data) return need;
  if (count < need) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(n);
  data->rdh.nRgnSize = static_cast<DWORD>(n * sizeof(RECT));
  GetRgnBox(h, &data->rdh.rcBound);
  // The rectangles follow the header directly, matching the size computed above.
  auto* rects = reinterpret_cast<RECT*>(reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER));
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r->rgn, i, &c);
    rects[i] = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
  }
  return need;
}

// ---------------------------------------------------------------------------
// Clipping. Clip regions are kept in device coordinates, as Windows keeps them.

int SelectClipRgn(HDC h, HRGN rgn) {
  return ExtSelectClipRgn(h, rgn, RGN_COPY);
}

namespace {

// The kind returned by the clip functions describes the effective clip rather than s.clip alone.
// EffectiveClip hands over a region that must be destroyed here.
int ClipKind(DCObj* dc) {
  cairo_region_t* r = EffectiveClip(dc);
  int k = RegionKind(r);
  cairo_region_destroy(r);
  return k;
}

cairo_region_t* WholeDeviceRegion(DCObj* dc) {
  cairo_rectangle_int_t all = SurfaceBounds(dc);
  // The surface's corner lies at minus the origin in the clip's coordinates: with origin x 30, a
  // surface 200 wide spans -30 to 170.
  all.x = -dc->origin.x;
  all.y = -dc->origin.y;
  return cairo_region_create_rectangle(&all);
}

} // namespace

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  DCObj* dc = GetDC_(h);
  if (!dc) return ERROR;
  RegionObj* r = Rgn(rgn);
  if (!r) {
    // Without a region, RGN_COPY removes the clip; the other modes have nothing to combine with.
    if (mode != RGN_COPY) return ERROR;
    if (dc->s.clip) cairo_region_destroy(dc->s.clip);
    dc->s.clip = nullptr;
    return ClipKind(dc);
  }
  // With no clip set, the combination starts from the whole device, so RGN_DIFF leaves everything
  // except the given region.
  cairo_region_t* cur = dc->s.clip ? dc->s.clip : WholeDeviceRegion(dc);
  cairo_region_t* n = cairo_region_copy(cur);
  if (!CombineRegionInto(n, r->rgn, mode)) {
    cairo_region_destroy(n);
    return ERROR;
  }
  // Frees either the old clip or the temporary whole-device region, whichever cur was.
  cairo_region_destroy(cur);
  dc->s.clip = n;
  return ClipKind(dc);
}

namespace {

RECT DeviceRect(DCObj* dc, int left, int top, int right, int bottom) {
  POINT a = ToDevice(dc, POINT{left, top}), b = ToDevice(dc, POINT{right, bottom});
  // Ordered after mapping, since a mapping whose y axis points up swaps top and bottom.
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  DCObj* dc = GetDC_(h);
  if (!dc) return ERROR;
  auto cr = CairoRect(DeviceRect(dc, left, top, right, bottom));
  // A null clip has no region to cut, so the whole device is made explicit first.
  if (!dc->s.clip) dc->s.clip = WholeDeviceRegion(dc);
  cairo_region_intersect_rectangle(dc->s.clip, &cr);
  return ClipKind(dc);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  DCObj* dc = GetDC_(h);
  if (!dc) return ERROR;
  auto cr = CairoRect(DeviceRect(dc, left, top, right, bottom));
  if (!dc->s.clip) dc->s.clip = WholeDeviceRegion(dc);
  cairo_region_subtract_rectangle(dc->s.clip, &cr);
  return ClipKind(dc);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DCObj* dc = GetDC_(h);
  if (!dc) return ERROR;
  if (dc->s.clip) {
    // Mapping two points and subtracting cancels the origins and leaves the scale: at scale 2 and
    // offset 50, 0 and 10 map to 50 and 70, a move of 20.
    POINT a = ToDevice(dc, POINT{0, 0}), b = ToDevice(dc, POINT{dx, dy});
    cairo_region_translate(dc->s.clip, b.x - a.x, b.y - a.y);
  }
  return ClipKind(dc);
}

int GetClipBox(HDC h, RECT* rect) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect) return ERROR;
  cairo_region_t* r = EffectiveClip(dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r, &e);
  int kind = RegionKind(r);
  cairo_region_destroy(r);
  // The extents are surface coordinates, so the origin comes off before the mapping back to
  // logical units.
  POINT a = ToLogical(dc, POINT{e.x - dc->origin.x, e.y - dc->origin.y});
  POINT b = ToLogical(dc, POINT{e.x + e.width - dc->origin.x, e.y + e.height - dc->origin.y});
  *rect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return kind;
}

// Returns -1 for a bad handle, 0 when no clip is set (rgn is left unchanged), and 1 when rgn has
// received its own copy of the clip, in device coordinates.
int GetClipRgn(HDC h, HRGN rgn) {
  DCObj* dc = GetDC_(h);
  RegionObj* r = Rgn(rgn);
  if (!dc || !r) return -1;
  if (!dc->s.clip) return 0;
  cairo_region_destroy(r->rgn);
  r->rgn = cairo_region_copy(dc->s.clip);
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  POINT p = ToDevice(dc, POINT{x, y});
  cairo_region_t* r = EffectiveClip(dc);
  // Adding the origin moves the point to surface coordinates: device x 5 with origin 30 is tested
  // at 35.
  bool in = cairo_region_contains_point(r, p.x + dc->origin.x, p.y + dc->origin.y);
  cairo_region_destroy(r);
  return in;
}

BOOL RectVisible(HDC h, const RECT* rect) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect) return FALSE;
  RECT d = DeviceRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  // The same shift to surface coordinates as for a point, made before the overlap test.
  OffsetRect(&d, dc->origin.x, dc->origin.y);
  auto cr = CairoRect(d);
  cairo_region_t* r = EffectiveClip(dc);
  bool in = cairo_region_contains_rectangle(r, &cr) != CAIRO_REGION_OVERLAP_OUT;
  cairo_region_destroy(r);
  return in;
}
