// Lines and filled shapes with pens and brushes: solid, hatched and pattern brushes,
// cosmetic pens drawn pixel by pixel with Windows' end-point rules and styles, wide pens,
// binary raster operations, rectangles, ellipses, polygons, arcs, region fills, focus
// rectangles and 3-D edges.
#include "platform/win/GdiInternal.h"

#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vwin {
namespace {

using PathFn = std::function<void(cairo_t*)>;

uint32_t PixelOf(COLORREF c) {
  c = ResolveColor(c);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// The binary raster operation: code - 1 is the truth table over (pen, destination).
uint32_t Rop2(int code, uint32_t p, uint32_t d) {
  uint32_t t = static_cast<uint32_t>(code - 1), r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

// The pattern of a hatch style on an 8x8 tile.
bool HatchBit(int hatch, int x, int y) {
  switch (hatch) {
  case HS_HORIZONTAL:
    return y == 7;
  case HS_VERTICAL:
    return x == 7;
  case HS_FDIAGONAL:
    return x == y;
  case HS_BDIAGONAL:
    return x == 7 - y;
  case HS_CROSS:
    return x == 7 || y == 7;
  case HS_DIAGCROSS:
    return x == y || x == 7 - y;
  default:
    return false;
  }
}

// Sets the brush as the source of cr; false for a null brush.
bool SetBrushSource(cairo_t* cr, DCObj* dc, HBRUSH h, cairo_surface_t** temp) {
  *temp = nullptr;
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v > 0 && v <= 31) h = GetSysColorBrush(static_cast<int>(v) - 1);
  auto* b = GetAs<BrushObj>(h, ObjKind::Brush);
  if (!b || b->style == BS_NULL) return false;
  if (b->dcBrush) {
    SetSourceColor(cr, dc->s.dcBrush);
    return true;
  }
  if (b->style == BS_SOLID) {
    SetSourceColor(cr, b->color);
    return true;
  }
  cairo_surface_t* tile;
  if (b->style == BS_HATCHED) {
    tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    uint32_t fg = 0xFF000000 | PixelOf(b->color);
    uint32_t bg = dc->s.bkMode == OPAQUE ? 0xFF000000 | PixelOf(dc->s.bk) : 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        data[y * stride + x] = HatchBit(b->hatch, x, y) ? fg : bg;
    cairo_surface_mark_dirty(tile);
  } else if (b->monoPattern) {
    int w = cairo_image_surface_get_width(b->pattern),
        ht = cairo_image_surface_get_height(b->pattern);
    tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, ht);
    cairo_surface_flush(b->pattern);
    auto* src = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->pattern));
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int ss = cairo_image_surface_get_stride(b->pattern) / 4,
        ds = cairo_image_surface_get_stride(tile) / 4;
    uint32_t fg = PixelOf(dc->s.text), bg = PixelOf(dc->s.bk);
    for (int y = 0; y < ht; y++)
      for (int x = 0; x < w; x++)
        dst[y * ds + x] = (src[y * ss + x] & 0xFFFFFF) ? bg : fg;
    cairo_surface_mark_dirty(tile);
  } else {
    tile = cairo_surface_reference(b->pattern);
  }
  *temp = tile;
  // The tile starts at the brush origin in device space, whatever the logical mapping.
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
  cairo_matrix_t ctm, shift, m;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_init_translate(&shift, -(dc->origin.x + dc->s.brushOrg.x),
                              -(dc->origin.y + dc->s.brushOrg.y));
  cairo_matrix_multiply(&m, &ctm, &shift);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  return true;
}

// How FillPath strokes a path instead of filling it: width in logical units (0: fill),
// caps, joins and dashes (on and off lengths in logical units; empty: solid).
struct StrokeStyle {
  explicit StrokeStyle(double w = 0) : width(w) {}
  double width;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
  cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
  std::vector<double> dashes;
};

// The device box of the path filled or stroked in cr, cut to cr's clip; false when empty.
bool PathBox(cairo_t* cr, bool stroke, int& bx, int& by, int& w, int& h) {
  double x1, y1, x2, y2;
  if (stroke)
    cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
  else
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_user_to_device(cr, &x2, &y2);
  double cx1, cy1, cx2, cy2;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  cairo_restore(cr);
  bx = static_cast<int>(std::floor(std::max(std::min(x1, x2), cx1)));
  by = static_cast<int>(std::floor(std::max(std::min(y1, y2), cy1)));
  w = static_cast<int>(std::ceil(std::min(std::max(x1, x2), cx2))) - bx;
  h = static_cast<int>(std::ceil(std::min(std::max(y1, y2), cy2))) - by;
  return w > 0 && h > 0;
}

// A binary raster operation on a vector surface, whose pixels cannot be read: the path in
// cr is drawn with the result as a function of the destination d, (d AND keep) XOR set,
// as a multiplying layer of keep and a difference layer of set (a plain fill where keep is
// 0, nothing where it is white and set 0). A patterned source gives keep and set per pixel.
void RopPathOnVector(DCObj* dc, cairo_t* cr, bool stroke) {
  int code = dc->s.rop2;
  auto draw = [&] { stroke ? cairo_stroke_preserve(cr) : cairo_fill_preserve(cr); };
  double r, g, b, a;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) == CAIRO_STATUS_SUCCESS) {
    uint32_t p = (static_cast<uint32_t>(std::lround(r * 255)) << 16) |
                 (static_cast<uint32_t>(std::lround(g * 255)) << 8) |
                 static_cast<uint32_t>(std::lround(b * 255));
    uint32_t set = Rop2(code, p, 0), keep = set ^ Rop2(code, p, 0xFFFFFF);
    auto layer = [&](cairo_operator_t op, uint32_t c) {
      cairo_set_operator(cr, op);
      cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                           (c & 0xFF) / 255.0);
      draw();
    };
    if (keep == 0) {
      layer(CAIRO_OPERATOR_OVER, set);
    } else {
      if (keep != 0xFFFFFF) layer(CAIRO_OPERATOR_MULTIPLY, keep);
      if (set != 0) layer(CAIRO_OPERATOR_DIFFERENCE, set);
    }
    cairo_new_path(cr);
    return;
  }
  int bx, by, w, h;
  if (!PathBox(cr, stroke, bx, by, w, h)) {
    cairo_new_path(cr);
    return;
  }
  // The source's pixels over the box, then keep and set for each.
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_t* keepImg = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_t* setImg = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(src) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(keepImg) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(setImg) == CAIRO_STATUS_SUCCESS) {
    cairo_t* sc = cairo_create(src);
    cairo_translate(sc, -bx, -by);
    cairo_set_source(sc, cairo_get_source(cr));
    cairo_paint(sc);
    cairo_destroy(sc);
    cairo_surface_flush(src);
    auto row = [](cairo_surface_t* s, int y) {
      return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                         static_cast<size_t>(y) *
                                             cairo_image_surface_get_stride(s));
    };
    for (int y = 0; y < h; y++) {
      uint32_t *sp = row(src, y), *kp = row(keepImg, y), *tp = row(setImg, y);
      for (int x = 0; x < w; x++) {
        uint32_t set = Rop2(code, sp[x] & 0xFFFFFF, 0);
        tp[x] = set;
        kp[x] = set ^ Rop2(code, sp[x] & 0xFFFFFF, 0xFFFFFF);
      }
    }
    cairo_surface_mark_dirty(keepImg);
    cairo_surface_mark_dirty(setImg);
    // Each image sits at the box in device space, whatever cr's logical mapping.
    cairo_matrix_t ctm, shift, m;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_init_translate(&shift, -bx, -by);
    cairo_matrix_multiply(&m, &ctm, &shift);
    auto layer = [&](cairo_operator_t op, cairo_surface_t* img) {
      cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
      cairo_pattern_set_matrix(pat, &m);
      cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
      cairo_set_operator(cr, op);
      cairo_set_source(cr, pat);
      cairo_pattern_destroy(pat);
      draw();
    };
    layer(CAIRO_OPERATOR_MULTIPLY, keepImg);
    layer(CAIRO_OPERATOR_DIFFERENCE, setImg);
  }
  cairo_surface_destroy(src);
  cairo_surface_destroy(keepImg);
  cairo_surface_destroy(setImg);
  cairo_new_path(cr);
}

// Fills the path with a source; with a raster operation other than R2_COPYPEN the source
// and the path are rendered apart and combined with the destination pixel by pixel.
// A stroke style of width above 0 strokes the path instead of filling it.
void FillPath(DCObj* dc, const PathFn& path,
              const std::function<bool(cairo_t*, cairo_surface_t**)>& source, bool evenOdd,
              const StrokeStyle& stroke = StrokeStyle()) {
  cairo_t* cr = BeginDraw(dc);
  if (!cr) return;
  cairo_surface_t* temp = nullptr;
  if (!source(cr, &temp)) {
    cairo_destroy(cr);
    return;
  }
  bool stroked = stroke.width > 0;
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // The stroke in the user space of c, scale times the logical units.
  auto setStroke = [&](cairo_t* c, double scale) {
    cairo_set_line_width(c, stroke.width * scale);
    cairo_set_line_cap(c, stroke.cap);
    cairo_set_line_join(c, stroke.join);
    std::vector<double> dashes = stroke.dashes;
    for (double& d : dashes)
      d *= scale;
    cairo_set_dash(c, dashes.data(), static_cast<int>(dashes.size()), 0);
  };
  if (stroked) setStroke(cr, 1);
  path(cr);
  if (dc->s.rop2 == R2_COPYPEN || IsVectorDC(dc)) {
    if (dc->s.rop2 != R2_COPYPEN)
      RopPathOnVector(dc, cr, stroked);
    else if (stroked)
      cairo_stroke(cr);
    else
      cairo_fill(cr);
    EndDraw(dc, cr);
    if (temp) cairo_surface_destroy(temp);
    return;
  }
  // Render source and coverage over the clipped extents, then combine.
  int bx, by, w, h;
  if (PathBox(cr, stroked, bx, by, w, h)) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // The path in device space: the coverage surface is placed in device space, and a
    // window's DC maps its logical origin away from the surface's corner.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_path_t* p = cairo_copy_path(cr);
    cairo_restore(cr);
    cairo_pattern_t* pat = cairo_pattern_reference(cairo_get_source(cr));
    cairo_t* mc = cairo_create(mask);
    cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
    cairo_translate(mc, -bx, -by);
    // Only the clip of the DC: the coverage is intersected with it through the clip region.
    cairo_region_t* clip = EffectiveClip(dc);
    ClipToRegion(mc, clip);
    cairo_region_destroy(clip);
    cairo_set_fill_rule(mc, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_append_path(mc, p);
    if (stroked) {
      // The path is in device space now; the stroke follows the logical scale.
      setStroke(mc, std::fabs(ScaleX(dc)));
      cairo_stroke(mc);
    } else {
      cairo_fill(mc);
    }
    cairo_destroy(mc);
    cairo_t* sc = cairo_create(src);
    cairo_translate(sc, -bx, -by);
    cairo_set_source(sc, pat);
    cairo_paint(sc);
    cairo_destroy(sc);
    cairo_pattern_destroy(pat);
    cairo_path_destroy(p);
    cairo_surface_t* dst = cairo_get_target(cr);
    cairo_surface_flush(dst);
    cairo_surface_flush(mask);
    cairo_surface_flush(src);
    auto* dd = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dst));
    int ds = cairo_image_surface_get_stride(dst) / 4;
    int dw = cairo_image_surface_get_width(dst), dh = cairo_image_surface_get_height(dst);
    const unsigned char* md = cairo_image_surface_get_data(mask);
    int ms = cairo_image_surface_get_stride(mask);
    auto* sd = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(src));
    int ss = cairo_image_surface_get_stride(src) / 4;
    for (int y = 0; y < h; y++) {
      if (by + y < 0 || by + y >= dh) continue;
      for (int x = 0; x < w; x++) {
        if (!md[y * ms + x] || bx + x < 0 || bx + x >= dw) continue;
        uint32_t& d = dd[static_cast<size_t>(by + y) * ds + bx + x];
        d = Rop2(dc->s.rop2, sd[y * ss + x] & 0xFFFFFF, d & 0xFFFFFF);
      }
    }
    cairo_surface_mark_dirty(dst);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(src);
  }
  cairo_new_path(cr);
  EndDraw(dc, cr);
  if (temp) cairo_surface_destroy(temp);
}

void FillWithBrush(DCObj* dc, HBRUSH brush, const PathFn& path, bool evenOdd = false) {
  FillPath(
      dc, path,
      [&](cairo_t* cr, cairo_surface_t** temp) { return SetBrushSource(cr, dc, brush, temp); },
      evenOdd);
}

PenObj* CurrentPen(DCObj* dc) {
  return GetAs<PenObj>(dc->s.pen, ObjKind::Pen);
}

COLORREF PenColor(DCObj* dc, PenObj* p) {
  return p->dcPen ? dc->s.dcPen : p->color;
}

// Whether the pen is drawn pixel by pixel (one device pixel wide).
bool Cosmetic(DCObj* dc, PenObj* p) {
  return p->width <= 1 || std::lround(p->width * std::fabs(ScaleX(dc))) <= 1;
}

// The on/off lengths of the styled cosmetic pens, in pixels.
std::vector<int> DashPattern(UINT style) {
  switch (style) {
  case PS_DASH:
    return {18, 6};
  case PS_DOT:
    return {3, 3};
  case PS_DASHDOT:
    return {9, 6, 3, 6};
  case PS_DASHDOTDOT:
    return {9, 3, 3, 3, 3, 3};
  default:
    return {};
  }
}

// Pixels of the cosmetic line from a to b in device coordinates, end point excluded.
void LinePixels(POINT a, POINT b, std::vector<POINT>& out) {
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (x != b.x || y != b.y) {
    out.push_back(POINT{x, y});
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// A cosmetic polyline on a vector surface: a line one device pixel wide through the
// centres of the pixels the pixel-by-pixel line would set, from the edge of the first
// point's pixel to the edge of the last point's (which an open line leaves out); styled
// pens dash it with their pixel pattern, over the background colour when it is opaque.
void StrokeCosmeticOnVector(DCObj* dc, const std::vector<POINT>& pts, bool close, COLORREF color,
                            UINT style) {
  std::vector<std::pair<double, double>> at;
  for (const POINT& p : pts) {
    POINT d = ToDevice(dc, p);
    std::pair<double, double> c{d.x + 0.5, d.y + 0.5};
    if (at.empty() || at.back() != c) at.push_back(c);
  }
  if (at.size() < 2) return;
  if (!close) {
    // Both ends move half a pixel against the drawing direction: the first to the edge of
    // its pixel, the last off its pixel.
    auto shift = [](std::pair<double, double>& end, const std::pair<double, double>& other,
                    double by) {
      double dx = end.first - other.first, dy = end.second - other.second;
      double len = std::hypot(dx, dy);
      end.first += by * dx / len;
      end.second += by * dy / len;
    };
    shift(at.front(), at[1], 0.5);
    shift(at.back(), at[at.size() - 2], -0.5);
  }
  auto line = [&](COLORREF c, const std::vector<double>& dashes) {
    StrokeStyle st(1);
    st.cap = CAIRO_LINE_CAP_BUTT;
    st.join = CAIRO_LINE_JOIN_MITER;
    st.dashes = dashes;
    FillPath(
        dc,
        [&](cairo_t* cr) {
          cairo_move_to(cr, at[0].first, at[0].second);
          for (size_t i = 1; i < at.size(); i++)
            cairo_line_to(cr, at[i].first, at[i].second);
          if (close) cairo_close_path(cr);
        },
        [&](cairo_t* cr, cairo_surface_t**) {
          SetSourceColor(cr, c);
          return true;
        },
        false, st);
  };
  // Device pixels: draw with the device transform only.
  DCState saved = dc->s;
  dc->s.mapMode = MM_TEXT;
  dc->s.winOrg = dc->s.vpOrg = POINT{0, 0};
  std::vector<int> pattern = DashPattern(style);
  if (!pattern.empty() && dc->s.bkMode == OPAQUE) line(dc->s.bk, {});
  line(color, std::vector<double>(pattern.begin(), pattern.end()));
  dc->s.mapMode = saved.mapMode;
  dc->s.winOrg = saved.winOrg;
  dc->s.vpOrg = saved.vpOrg;
}

// The device rectangle that drawing on Dc can reach: the extents of its clip.
RECT DrawableBox(DCObj* dc) {
  cairo_region_t* r = EffectiveClip(dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r, &e);
  cairo_region_destroy(r);
  return RECT{e.x - dc->origin.x, e.y - dc->origin.y, e.x + e.width - dc->origin.x,
              e.y + e.height - dc->origin.y};
}

// LinePixels for a solid line, leaving out the pixels of a horizontal or vertical line
// that lie outside Box (those are the same consecutive pixels), so that a line far longer
// than the drawable area costs only what it shows.
void VisibleLinePixels(POINT a, POINT b, const RECT& box, std::vector<POINT>& out) {
  const bool horizontal = a.y == b.y && a.x != b.x, vertical = a.x == b.x && a.y != b.y;
  if (!horizontal && !vertical) {
    LinePixels(a, b, out);
    return;
  }
  // The pixels run from A up to B, B left out; the fixed coordinate must be inside Box.
  const int fixed = horizontal ? a.y : a.x;
  const int fixedLow = horizontal ? box.top : box.left,
            fixedHigh = horizontal ? box.bottom : box.right;
  if (fixed < fixedLow || fixed >= fixedHigh) return;
  const int start = horizontal ? a.x : a.y, end = horizontal ? b.x : b.y;
  const int last = start < end ? end - 1 : end + 1;
  const int low =
      std::max(std::min(start, last), static_cast<int>(horizontal ? box.left : box.top));
  const int high =
      std::min(std::max(start, last), static_cast<int>(horizontal ? box.right : box.bottom) - 1);
  for (int v = low; v <= high; ++v)
    out.push_back(horizontal ? POINT{v, fixed} : POINT{fixed, v});
}

// Draws a polyline (closed when close is set) with the current pen.
void StrokePolyline(DCObj* dc, const std::vector<POINT>& pts, bool close) {
  PenObj* pen = CurrentPen(dc);
  if (!pen || pen->style == PS_NULL || pts.size() < 2) return;
  COLORREF color = PenColor(dc, pen);
  if (Cosmetic(dc, pen) && IsVectorDC(dc)) {
    StrokeCosmeticOnVector(dc, pts, close, color, pen->style);
    return;
  }
  if (Cosmetic(dc, pen)) {
    const RECT box = DrawableBox(dc);
    auto dashes = DashPattern(pen->style);
    std::vector<POINT> px;
    size_t n = pts.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); i++) {
      const POINT a = ToDevice(dc, pts[i]), b = ToDevice(dc, pts[(i + 1) % n]);
      // A dashed line keeps every pixel, so that its pattern runs on from the start.
      if (dashes.empty())
        VisibleLinePixels(a, b, box, px);
      else
        LinePixels(a, b, px);
    }
    std::vector<POINT> on, off;
    if (dashes.empty()) {
      on = px;
    } else {
      size_t k = 0;
      int left = dashes[0];
      for (auto& p : px) {
        (k % 2 == 0 ? on : off).push_back(p);
        if (--left == 0) {
          k = (k + 1) % dashes.size();
          left = dashes[k];
        }
      }
    }
    auto paintPixels = [&](std::vector<POINT>& set, COLORREF c) {
      std::erase_if(set, [&](const POINT& p) {
        return p.x < box.left || p.x >= box.right || p.y < box.top || p.y >= box.bottom;
      });
      if (set.empty()) return;
      // Device pixels: draw with the device transform only.
      DCState saved = dc->s;
      dc->s.mapMode = MM_TEXT;
      dc->s.winOrg = dc->s.vpOrg = POINT{0, 0};
      FillPath(
          dc,
          [&](cairo_t* cr) {
            for (auto& p : set)
              cairo_rectangle(cr, p.x, p.y, 1, 1);
          },
          [&](cairo_t* cr, cairo_surface_t**) {
            SetSourceColor(cr, c);
            return true;
          },
          false);
      dc->s.mapMode = saved.mapMode;
      dc->s.winOrg = saved.winOrg;
      dc->s.vpOrg = saved.vpOrg;
    };
    paintPixels(on, color);
    if (dc->s.bkMode == OPAQUE) paintPixels(off, dc->s.bk);
    return;
  }
  // Wide pens: round joins and caps.
  std::vector<POINT> copy = pts;
  FillPath(
      dc,
      [&](cairo_t* c) {
        cairo_move_to(c, copy[0].x + 0.5, copy[0].y + 0.5);
        for (size_t i = 1; i < copy.size(); i++)
          cairo_line_to(c, copy[i].x + 0.5, copy[i].y + 0.5);
        if (close) cairo_close_path(c);
      },
      [&](cairo_t* c, cairo_surface_t**) {
        SetSourceColor(c, color);
        return true;
      },
      false, StrokeStyle(pen->width));
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
  double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  cairo_new_sub_path(cr);
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  cairo_close_path(cr);
}

// Strokes a closed curve with the current pen (any width) along the given path.
void StrokeCurve(DCObj* dc, const PathFn& path) {
  PenObj* pen = CurrentPen(dc);
  if (!pen || pen->style == PS_NULL) return;
  COLORREF color = PenColor(dc, pen);
  FillPath(
      dc, path,
      [&](cairo_t* cr, cairo_surface_t**) {
        SetSourceColor(cr, color);
        return true;
      },
      false, StrokeStyle(std::max(1, pen->width)));
}

} // namespace
} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Lines

namespace vwin {
namespace {

// Adds points to the path being recorded: a new figure starts at the current position
// unless the last figure goes on from it.
void RecordLine(DCObj* dc, const std::vector<POINT>& pts, bool fromCurrent, bool close) {
  auto& path = dc->s.path;
  bool goOn = fromCurrent && !path.empty() && !path.back().closed && !path.back().points.empty() &&
              path.back().points.back().x == dc->s.cur.x &&
              path.back().points.back().y == dc->s.cur.y;
  if (!goOn) {
    path.push_back(PathFigure{});
    if (fromCurrent) path.back().points.push_back(dc->s.cur);
  }
  path.back().points.insert(path.back().points.end(), pts.begin(), pts.end());
  path.back().closed = close;
}

void AddPath(DCObj* dc, cairo_t* cr) {
  for (const PathFigure& f : dc->s.path) {
    if (f.points.empty()) continue;
    cairo_move_to(cr, f.points[0].x, f.points[0].y);
    for (size_t i = 1; i < f.points.size(); i++)
      cairo_line_to(cr, f.points[i].x, f.points[i].y);
    if (f.closed) cairo_close_path(cr);
  }
}

// Strokes the recorded path with the pen: its width, caps, joins and dashes.
void StrokeRecorded(DCObj* dc) {
  PenObj* pen = CurrentPen(dc);
  if (!pen || pen->style == PS_NULL) return;
  cairo_t* cr = BeginDraw(dc);
  if (!cr) return;
  AddPath(dc, cr);
  SetSourceColor(cr, PenColor(dc, pen));
  // A one-pixel line covers the pixels its centre line passes through.
  int width = pen->geometric ? std::max(1, pen->width) : 1;
  if (width == 1) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_path_t* p = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_translate(cr, 0.5 / m.xx, 0.5 / m.yy);
    cairo_append_path(cr, p);
    cairo_path_destroy(p);
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, pen->cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                         : pen->cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, pen->join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                          : pen->join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_ROUND);
  if (!pen->dashes.empty())
    cairo_set_dash(cr, pen->dashes.data(), static_cast<int>(pen->dashes.size()), 0);
  cairo_stroke(cr);
  EndDraw(dc, cr);
}

void FillRecorded(DCObj* dc) {
  FillWithBrush(
      dc, dc->s.brush, [&](cairo_t* cr) { AddPath(dc, cr); }, dc->s.polyFill == ALTERNATE);
}

// The DC of a finished path, or nullptr with ERROR_INVALID_PARAMETER.
DCObj* DoneDC(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->s.pathDone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return dc;
}

void ForgetPath(DCObj* dc) {
  dc->s.path.clear();
  dc->s.pathDone = false;
}

} // namespace
} // namespace vwin

BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  if (old) *old = dc->s.cur;
  dc->s.cur = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  if (dc->s.pathOpen)
    RecordLine(dc, {POINT{x, y}}, true, false);
  else
    StrokePolyline(dc, {dc->s.cur, POINT{x, y}}, false);
  dc->s.cur = POINT{x, y};
  return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* points, DWORD count) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points || count == 0) return FALSE;
  std::vector<POINT> pts(points, points + count);
  if (dc->s.pathOpen) {
    RecordLine(dc, pts, true, false);
  } else {
    pts.insert(pts.begin(), dc->s.cur);
    StrokePolyline(dc, pts, false);
  }
  dc->s.cur = points[count - 1];
  return TRUE;
}

BOOL BeginPath(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  ForgetPath(dc);
  dc->s.pathOpen = true;
  return TRUE;
}

BOOL EndPath(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->s.pathOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->s.pathOpen = false;
  dc->s.pathDone = true;
  return TRUE;
}

BOOL AbortPath(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  dc->s.pathOpen = false;
  ForgetPath(dc);
  return TRUE;
}

BOOL CloseFigure(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->s.pathOpen || dc->s.path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->s.path.back().closed = true;
  return TRUE;
}

BOOL StrokePath(HDC h) {
  DCObj* dc = DoneDC(h);
  if (!dc) return FALSE;
  StrokeRecorded(dc);
  ForgetPath(dc);
  return TRUE;
}

BOOL FillPath(HDC h) {
  DCObj* dc = DoneDC(h);
  if (!dc) return FALSE;
  FillRecorded(dc);
  ForgetPath(dc);
  return TRUE;
}

BOOL StrokeAndFillPath(HDC h) {
  DCObj* dc = DoneDC(h);
  if (!dc) return FALSE;
  FillRecorded(dc);
  StrokeRecorded(dc);
  ForgetPath(dc);
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* pt) {
  DCObj* dc = GetDC_(h);
  if (!dc || !pt) return FALSE;
  *pt = dc->s.cur;
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* points, int count) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points || count < 2) return FALSE;
  if (dc->s.pathOpen) {
    RecordLine(dc, std::vector<POINT>(points, points + count), false, false);
    return TRUE;
  }
  StrokePolyline(dc, std::vector<POINT>(points, points + count), false);
  return TRUE;
}

BOOL Polygon(HDC h, const POINT* points, int count) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points || count < 2) return FALSE;
  if (dc->s.pathOpen) {
    RecordLine(dc, std::vector<POINT>(points, points + count), false, true);
    return TRUE;
  }
  FillWithBrush(
      dc, dc->s.brush,
      [&](cairo_t* cr) {
        cairo_move_to(cr, points[0].x, points[0].y);
        for (int i = 1; i < count; i++)
          cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
      },
      dc->s.polyFill == ALTERNATE);
  StrokePolyline(dc, std::vector<POINT>(points, points + count), true);
  return TRUE;
}

BOOL PolyPolygon(HDC h, const POINT* points, const int* counts, int polygons) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points || !counts) return FALSE;
  FillWithBrush(
      dc, dc->s.brush,
      [&](cairo_t* cr) {
        const POINT* p = points;
        for (int k = 0; k < polygons; p += counts[k], k++) {
          if (counts[k] < 2) continue;
          cairo_move_to(cr, p[0].x, p[0].y);
          for (int i = 1; i < counts[k]; i++)
            cairo_line_to(cr, p[i].x, p[i].y);
          cairo_close_path(cr);
        }
      },
      dc->s.polyFill == ALTERNATE);
  const POINT* p = points;
  for (int k = 0; k < polygons; p += counts[k], k++)
    StrokePolyline(dc, std::vector<POINT>(p, p + counts[k]), true);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Shapes

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  PenObj* pen = CurrentPen(dc);
  bool hasPen = pen && pen->style != PS_NULL;
  if (!hasPen) {
    FillWithBrush(dc, dc->s.brush, [&](cairo_t* cr) {
      cairo_rectangle(cr, left, top, right - left - 1, bottom - top - 1);
    });
    return TRUE;
  }
  int w = Cosmetic(dc, pen) ? 1 : pen->width;
  FillWithBrush(dc, dc->s.brush, [&](cairo_t* cr) {
    cairo_rectangle(cr, left + w, top + w, right - left - 2 * w, bottom - top - 2 * w);
  });
  if (w == 1) {
    StrokePolyline(dc,
                   {POINT{left, top}, POINT{right - 1, top}, POINT{right - 1, bottom - 1},
                    POINT{left, bottom - 1}},
                   true);
  } else {
    COLORREF c = PenColor(dc, pen);
    FillPath(
        dc,
        [&](cairo_t* cr) {
          cairo_rectangle(cr, left, top, right - left, bottom - top);
          cairo_rectangle(cr, left + w, top + w, right - left - 2 * w, bottom - top - 2 * w);
        },
        [&](cairo_t* cr, cairo_surface_t**) {
          SetSourceColor(cr, c);
          return true;
        },
        true);
  }
  return TRUE;
}

BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int width, int height) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  FillWithBrush(dc, dc->s.brush, [&](cairo_t* cr) {
    RoundRectPath(cr, left, top, right - 1, bottom - 1, width, height);
  });
  StrokeCurve(dc, [&](cairo_t* cr) {
    RoundRectPath(cr, left + 0.5, top + 0.5, right - 0.5, bottom - 0.5, width, height);
  });
  return TRUE;
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
  FillWithBrush(dc, dc->s.brush, [&](cairo_t* cr) { EllipsePath(cr, cx, cy, rx - 0.5, ry - 0.5); });
  StrokeCurve(dc, [&](cairo_t* cr) { EllipsePath(cr, cx, cy, rx - 0.5, ry - 0.5); });
  return TRUE;
}

namespace {

void ArcPath(cairo_t* cr, int l, int t, int r, int b, int xs, int ys, int xe, int ye, bool pie) {
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = std::abs(r - l) / 2.0 - 0.5,
         ry = std::abs(b - t) / 2.0 - 0.5;
  if (rx <= 0 || ry <= 0) return;
  double a0 = std::atan2((ys - cy) / ry, (xs - cx) / rx);
  double a1 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  if (pie) cairo_move_to(cr, 0, 0);
  // Windows draws arcs counter-clockwise on the screen.
  cairo_arc_negative(cr, 0, 0, 1, a0, a1);
  if (pie) cairo_close_path(cr);
  cairo_restore(cr);
}

} // namespace

BOOL Arc(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  PenObj* pen = CurrentPen(dc);
  if (!pen || pen->style == PS_NULL) return TRUE;
  cairo_t* cr = BeginDraw(dc);
  if (!cr) return FALSE;
  ArcPath(cr, left, top, right, bottom, xs, ys, xe, ye, false);
  cairo_set_line_width(cr, std::max(1, pen->width));
  SetSourceColor(cr, PenColor(dc, pen));
  cairo_stroke(cr);
  EndDraw(dc, cr);
  return TRUE;
}

BOOL Pie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  FillWithBrush(dc, dc->s.brush,
                [&](cairo_t* cr) { ArcPath(cr, left, top, right, bottom, xs, ys, xe, ye, true); });
  StrokeCurve(dc,
              [&](cairo_t* cr) { ArcPath(cr, left, top, right, bottom, xs, ys, xe, ye, true); });
  return TRUE;
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect) return 0;
  int saved = dc->s.rop2;
  dc->s.rop2 = R2_COPYPEN;
  FillWithBrush(dc, brush, [&](cairo_t* cr) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  });
  dc->s.rop2 = saved;
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect || IsRectEmpty(rect)) return 0;
  int saved = dc->s.rop2;
  dc->s.rop2 = R2_COPYPEN;
  FillWithBrush(
      dc, brush,
      [&](cairo_t* cr) {
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left,
                        rect->bottom - rect->top);
        cairo_rectangle(cr, rect->left + 1, rect->top + 1, rect->right - rect->left - 2,
                        rect->bottom - rect->top - 2);
      },
      true);
  dc->s.rop2 = saved;
  return 1;
}

BOOL InvertRect(HDC h, const RECT* rect) {
  if (!rect) return FALSE;
  return PatBlt(h, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                DSTINVERT);
}

BOOL DrawFocusRect(HDC h, const RECT* rect) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect || IsRectEmpty(rect)) return FALSE;
  // Every other pixel of the frame inverted, so that drawing twice restores it.
  std::vector<POINT> px;
  RECT r = *rect;
  LinePixels(POINT{r.left, r.top}, POINT{r.right - 1, r.top}, px);
  LinePixels(POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom - 1}, px);
  LinePixels(POINT{r.right - 1, r.bottom - 1}, POINT{r.left, r.bottom - 1}, px);
  LinePixels(POINT{r.left, r.bottom - 1}, POINT{r.left, r.top}, px);
  int saved = dc->s.rop2;
  dc->s.rop2 = R2_XORPEN;
  FillPath(
      dc,
      [&](cairo_t* cr) {
        for (auto& p : px)
          if (((p.x + p.y) & 1) == 0) cairo_rectangle(cr, p.x, p.y, 1, 1);
      },
      [&](cairo_t* cr, cairo_surface_t**) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        return true;
      },
      false);
  dc->s.rop2 = saved;
  return TRUE;
}

BOOL DrawEdge(HDC h, RECT* rect, UINT edge, UINT flags) {
  DCObj* dc = GetDC_(h);
  if (!dc || !rect) return FALSE;
  RECT r = *rect;
  auto side = [&](int color, UINT which) {
    HBRUSH b = GetSysColorBrush(color);
    RECT s;
    if (which == BF_LEFT && (flags & BF_LEFT))
      s = RECT{r.left, r.top, r.left + 1, r.bottom};
    else if (which == BF_TOP && (flags & BF_TOP))
      s = RECT{r.left, r.top, r.right, r.top + 1};
    else if (which == BF_RIGHT && (flags & BF_RIGHT))
      s = RECT{r.right - 1, r.top, r.right, r.bottom};
    else if (which == BF_BOTTOM && (flags & BF_BOTTOM))
      s = RECT{r.left, r.bottom - 1, r.right, r.bottom};
    else
      return;
    FillRect(h, &s, b);
  };
  auto ring = [&](int tl, int br) {
    side(tl, BF_LEFT);
    side(tl, BF_TOP);
    side(br, BF_RIGHT);
    side(br, BF_BOTTOM);
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_TOP) r.top++;
    if (flags & BF_RIGHT) r.right--;
    if (flags & BF_BOTTOM) r.bottom--;
  };
  if (edge & BDR_RAISEDOUTER)
    ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  else if (edge & BDR_SUNKENOUTER)
    ring(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  if (edge & BDR_RAISEDINNER)
    ring(COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  else if (edge & BDR_SUNKENINNER)
    ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Region painting (regions are in logical units here, as Windows takes them)

namespace {

void RegionPath(cairo_t* cr, HRGN rgn) {
  auto* r = GetAs<RegionObj>(rgn, ObjKind::Region);
  if (!r) return;
  int n = cairo_region_num_rectangles(r->rgn);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r->rgn, i, &c);
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
  }
}

} // namespace

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  DCObj* dc = GetDC_(h);
  if (!dc || !GetAs<RegionObj>(rgn, ObjKind::Region)) return FALSE;
  FillWithBrush(dc, brush, [&](cairo_t* cr) { RegionPath(cr, rgn); });
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN rgn) {
  DCObj* dc = GetDC_(h);
  return dc && FillRgn(h, rgn, dc->s.brush);
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int width, int height) {
  auto* r = GetAs<RegionObj>(rgn, ObjKind::Region);
  if (!r) return FALSE;
  // The frame: the region minus the region shrunk by the frame size.
  cairo_region_t* inner = cairo_region_copy(r->rgn);
  for (int dx : {-width, width}) {
    cairo_region_t* s = cairo_region_copy(r->rgn);
    cairo_region_translate(s, dx, 0);
    cairo_region_intersect(inner, s);
    cairo_region_destroy(s);
  }
  for (int dy : {-height, height}) {
    cairo_region_t* s = cairo_region_copy(r->rgn);
    cairo_region_translate(s, 0, dy);
    cairo_region_intersect(inner, s);
    cairo_region_destroy(s);
  }
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  auto* fr = GetAs<RegionObj>(frame, ObjKind::Region);
  cairo_region_destroy(fr->rgn);
  fr->rgn = cairo_region_copy(r->rgn);
  cairo_region_subtract(fr->rgn, inner);
  cairo_region_destroy(inner);
  BOOL ok = FillRgn(h, frame, brush);
  DeleteObject(frame);
  return ok;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
  auto* r = GetAs<RegionObj>(rgn, ObjKind::Region);
  if (!r) return FALSE;
  int n = cairo_region_num_rectangles(r->rgn);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r->rgn, i, &c);
    PatBlt(h, c.x, c.y, c.width, c.height, DSTINVERT);
  }
  return TRUE;
}
