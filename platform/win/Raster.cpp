// Bitmaps and raster operations: device-dependent bitmaps (32-bit colour and monochrome),
// DIB sections of 1, 4, 8, 16, 24 and 32 bits per pixel with their colour tables, DIB transfers in
// 1, 4, 8, 24 and 32 bits per pixel, and the ternary raster operations of BitBlt, StretchBlt,
// PatBlt and MaskBlt as pixel loops on 32-bit buffers, with Windows' colour/monochrome conversions.
#include "platform/win/GdiInternal.h"

#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace vwin {
namespace {

// A COLORREF holds red in its low byte, a pixel holds blue there. RGB(255, 128, 0) is 0x000080FF
// as a COLORREF and 0xFF8000 as a pixel.
uint32_t PixelOf(COLORREF c) {
  c = ResolveColor(c);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// The ternary raster operation with truth-table byte b on pattern, source and destination.
inline uint32_t Rop3(uint32_t b, uint32_t p, uint32_t s, uint32_t d) {
  // The cases are shortcuts for common codes and give the same as the general loop below. The
  // complements also set the unused top byte, so callers mask the result with 0xFFFFFF.
  switch (b) {
  case 0x00:
    return 0;
  case 0xFF:
    return 0xFFFFFF;
  case 0xCC:
    return s;
  case 0x88:
    return s & d;
  case 0xEE:
    return s | d;
  case 0x66:
    return s ^ d;
  case 0x44:
    return s & ~d;
  case 0x33:
    return ~s;
  case 0x11:
    return ~(s | d);
  case 0xC0:
    return p & s;
  case 0xBB:
    return ~s | d;
  case 0xF0:
    return p;
  case 0x5A:
    return p ^ d;
  case 0x55:
    return ~d;
  case 0xAA:
    return d;
  case 0x22:
    return ~s & d;
  case 0xB8:
    return (p & ~s) | (s & d);
  case 0xE2:
    return (d & ~s) | (p & s);
  default:
    break;
  }
  uint32_t r = 0;
  // Bit i of the code is the result for pattern = bit 2 of i, source = bit 1 and destination = bit
  // 0. Code 0x88 has bits 3 and 7 set, where source and destination are both 1 whatever the
  // pattern, which makes s & d.
  for (int i = 0; i < 8; i++)
    if (b & (1u << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// The source matters if some table entry changes when the source bit flips, that is, if bits i and
// i + 2 differ. For 0xCC, (0x33 ^ 0xCC) & 0x33 is 0x33, so it does; for 0xF0, (0x3C ^ 0xF0) & 0x33
// is 0, so it does not.
bool UsesSource(BYTE b) {
  return ((b >> 2) ^ b) & 0x33;
}
// The same test for bits i and i + 4, the entries that differ in the pattern bit alone: 0xF0 gives
// 0x0F and uses the pattern, 0xCC gives 0 and does not.
bool UsesPattern(BYTE b) {
  return ((b >> 4) ^ b) & 0x0F;
}

// Direct access to a surface's pixels. The stride counts pixels, not bytes, and nothing here is
// owned. Null data means there are no pixels to reach, which callers test before going on.
struct View {
  uint32_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  bool mono = false;
  cairo_surface_t* surface = nullptr;
};

// Only a memory DC can be monochrome; its selected bitmap decides.
bool IsMonoDC(DCObj* dc) {
  if (dc->type != DCType::Memory) return false;
  return IsMonoBitmap(GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap));
}

// The pixels of the DC's surface; none for a vector surface.
View ViewOf(DCObj* dc) {
  View v;
  if (IsVectorDC(dc)) return v;
  v.surface = DCSurface(dc);
  if (!v.surface) return v;
  // Cairo requires a flush before its pixels are touched directly, and whoever writes through the
  // view must call cairo_surface_mark_dirty afterwards.
  cairo_surface_flush(v.surface);
  v.data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(v.surface));
  v.stride = cairo_image_surface_get_stride(v.surface) / 4;
  v.width = cairo_image_surface_get_width(v.surface);
  v.height = cairo_image_surface_get_height(v.surface);
  v.mono = IsMonoDC(dc);
  return v;
}

// A device rectangle from logical coordinates (width and height may be negative).
RECT DeviceBox(DCObj* dc, int x, int y, int w, int h) {
  // Both corners are transformed, not the size, so scaling and mirrored axes come out right. The
  // box may therefore have right below left or bottom below top, and Order sorts it.
  POINT a = ToDevice(dc, POINT{x, y}), b = ToDevice(dc, POINT{x + w, y + h});
  return RECT{a.x, a.y, b.x, b.y};
}

// Brush pattern pixels for device-surface coordinates.
struct PatternSource {
  // An empty tile means one solid colour everywhere; otherwise the tile of tw by th pixels repeats
  // from the point (ox, oy).
  uint32_t solid = 0;
  std::vector<uint32_t> tile;
  int tw = 0;
  int th = 0;
  int ox = 0;
  int oy = 0;
  uint32_t At(int x, int y) const {
    if (tile.empty()) return solid;
    // The second remainder keeps the index positive left of and above the origin: with tw = 8 and
    // x - ox = -3, -3 % 8 is -3, plus 8 is 5, which is the right column.
    int tx = ((x - ox) % tw + tw) % tw, ty = ((y - oy) % th + th) % th;
    return tile[static_cast<size_t>(ty) * tw + tx];
  }
};

// Turns the DC's selected brush into pixels ready for lookup by surface coordinates. A missing or
// null brush gives black as the pattern value.
PatternSource PatternOf(DCObj* dc, bool monoDst) {
  PatternSource ps;
  HBRUSH h = dc->s.brush;
  auto* b = GetAs<BrushObj>(h, ObjKind::Brush);
  auto toMono = [](uint32_t p) {
    // The weights add up to 100, so the sum runs from 0 to 25500 and the limit is its half. Grey
    // 128 gives 12800 and turns white, grey 127 gives 12700 and turns black.
    int lum = ((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11;
    return lum >= 12750 ? 0xFFFFFFu : 0u;
  };
  if (!b || b->style == BS_NULL) {
    ps.solid = 0;
  } else if (b->dcBrush) {
    ps.solid = PixelOf(dc->s.dcBrush);
  } else if (b->style == BS_SOLID) {
    ps.solid = PixelOf(b->color);
  } else if (b->style == BS_HATCHED) {
    // A hatch is drawn once as an 8 by 8 tile whose lines lie in row 7, column 7 or on the
    // diagonals, so neighbouring tiles join without a seam. The gaps take the DC's background
    // colour.
    ps.tw = ps.th = 8;
    uint32_t fg = PixelOf(b->color), bg = PixelOf(dc->s.bk);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        bool on = false;
        switch (b->hatch) {
        case HS_HORIZONTAL:
          on = y == 7;
          break;
        case HS_VERTICAL:
          on = x == 7;
          break;
        case HS_FDIAGONAL:
          on = x == y;
          break;
        case HS_BDIAGONAL:
          on = x == 7 - y;
          break;
        case HS_CROSS:
          on = x == 7 || y == 7;
          break;
        default:
          on = x == y || x == 7 - y;
          break;
        }
        ps.tile.push_back(on ? fg : bg);
      }
  } else {
    cairo_surface_flush(b->pattern);
    ps.tw = cairo_image_surface_get_width(b->pattern);
    ps.th = cairo_image_surface_get_height(b->pattern);
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->pattern));
    int st = cairo_image_surface_get_stride(b->pattern) / 4;
    uint32_t fg = PixelOf(dc->s.text), bg = PixelOf(dc->s.bk);
    for (int y = 0; y < ps.th; y++)
      for (int x = 0; x < ps.tw; x++) {
        uint32_t p = d[y * st + x] & 0xFFFFFF;
        // In a monochrome pattern the 0 pixels take the text colour and the others the background
        // colour of the DC at the time of drawing, so the tile must not be kept across colour
        // changes.
        ps.tile.push_back(b->monoPattern ? (p ? bg : fg) : p);
      }
  }
  // The tile is anchored to the DC's origin on the surface plus the brush origin, because At is
  // called with surface coordinates.
  ps.ox = dc->origin.x + dc->s.brushOrg.x;
  ps.oy = dc->origin.y + dc->s.brushOrg.y;
  if (monoDst) {
    ps.solid = toMono(ps.solid);
    for (auto& t : ps.tile)
      t = toMono(t);
  }
  return ps;
}

// RunRop on a vector surface: for every pixel the result as a function of the unknown
// destination, written through CombineOnVector.
void RunRopOnVector(DCObj* dst, const RECT& box, const std::vector<uint32_t>& src,
                    const std::vector<uint8_t>& valid, DWORD rop, const std::vector<uint8_t>* mask,
                    BYTE backCode) {
  // The destination of a vector surface is not read back, so every pixel becomes a pair that
  // describes its result for any destination d: (d & keep) ^ set. CombineOnVector then draws the
  // pairs.
  if (!DCSurface(dst)) return;
  BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
  bool usesP = UsesPattern(code) || (mask && UsesPattern(backCode));
  PatternSource pat;
  if (usesP) pat = PatternOf(dst, false);
  int bw = box.right - box.left, bh = box.bottom - box.top;
  if (bw <= 0 || bh <= 0) return;
  // The start values 0 and 0xFFFFFF leave the destination as it is, and pixels without a valid
  // source keep them.
  std::vector<uint32_t> set(static_cast<size_t>(bw) * bh, 0), keep(set.size(), 0xFFFFFF);
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      size_t k = static_cast<size_t>(y) * bw + x;
      if (!valid.empty() && !valid[k]) continue;
      uint32_t sp = src.empty() ? 0 : src[k];
      uint32_t p = usesP ? pat.At(box.left + x, box.top + y) : 0;
      BYTE c = mask ? ((*mask)[k] ? code : backCode) : code;
      // Trying the operation with a destination of all zeros and all ones tells how each bit
      // depends on it. For s ^ d the two results are s and ~s, so set = s and keep = 0xFFFFFF; for
      // a plain copy both are s, so keep = 0.
      uint32_t low = Rop3(c, p, sp, 0) & 0xFFFFFF;
      set[k] = low;
      keep[k] = low ^ (Rop3(c, p, sp, 0xFFFFFF) & 0xFFFFFF);
    }
  cairo_region_t* clip = EffectiveClip(dst);
  CombineOnVector(dst, box.left, box.top, bw, bh, set, keep, clip);
  cairo_region_destroy(clip);
}

// Runs the raster operation over the destination rectangle (surface coordinates, ordered).
// src holds the source pixels already converted for the destination, one per pixel of the
// rectangle (may be empty when the operation uses no source); valid marks which of them
// exist. mask, when given, selects per pixel between the foreground and background codes.
void RunRop(DCObj* dst, const RECT& box, const std::vector<uint32_t>& src,
            const std::vector<uint8_t>& valid, DWORD rop,
            const std::vector<uint8_t>* mask = nullptr, BYTE backCode = 0) {
  if (IsVectorDC(dst)) {
    RunRopOnVector(dst, box, src, valid, rop, mask, backCode);
    return;
  }
  View v = ViewOf(dst);
  if (!v.data) return;
  BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
  bool usesP = UsesPattern(code) || (mask && UsesPattern(backCode));
  PatternSource pat;
  if (usesP) pat = PatternOf(dst, v.mono);
  cairo_region_t* clip = EffectiveClip(dst);
  auto bc = cairo_rectangle_int_t{box.left, box.top, box.right - box.left, box.bottom - box.top};
  // Cutting the clip to the box keeps the indices into src, valid and mask in range; cutting it to
  // the surface below keeps the writes inside its memory.
  cairo_region_intersect_rectangle(clip, &bc);
  cairo_rectangle_int_t all{0, 0, v.width, v.height};
  cairo_region_intersect_rectangle(clip, &all);
  int bw = box.right - box.left;
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; y++) {
      uint32_t* row = v.data + static_cast<size_t>(y) * v.stride;
      size_t base = static_cast<size_t>(y - box.top) * bw;
      // Whole rows can be copied only when no pixel needs a decision of its own, which is why
      // callers clear valid when all its entries are set. The source is filled whenever the code
      // is 0xCC, as that code uses it.
      if (code == 0xCC && !mask && valid.empty()) {
        std::memcpy(row + r.x, &src[base + (r.x - box.left)], static_cast<size_t>(r.width) * 4);
        continue;
      }
      for (int x = r.x; x < r.x + r.width; x++) {
        size_t k = base + (x - box.left);
        // A pixel that has no source keeps its old value.
        if (!valid.empty() && !valid[k]) continue;
        uint32_t s = src.empty() ? 0 : src[k];
        uint32_t p = usesP ? pat.At(x, y) : 0;
        BYTE c = mask ? ((*mask)[k] ? code : backCode) : code;
        row[x] = Rop3(c, p, s, row[x] & 0xFFFFFF) & 0xFFFFFF;
      }
    }
  }
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  cairo_region_destroy(clip);
  cairo_surface_mark_dirty(v.surface);
  // The extents of what was really drawn are reported, after clipping, so an operation wholly
  // outside the clip reports an empty rectangle.
  DCDrew(dst, e);
}

// The source pixels for a destination box: sampled from the source DC's device rectangle
// (stretched by nearest pixel, or smoothly in HALFTONE mode), converted between colour
// and monochrome as Windows does.
void SampleSource(DCObj* dst, const RECT& dbox, const RECT& vis, bool flipX, bool flipY, DCObj* src,
                  RECT sbox, std::vector<uint32_t>& out, std::vector<uint8_t>& valid) {
  View s = ViewOf(src);
  int bw = dbox.right - dbox.left, bh = dbox.bottom - dbox.top;
  int vw = vis.right - vis.left, vh = vis.bottom - vis.top;
  // The sampling below is worked out from the whole box and merely started at this offset. A
  // partial repaint thus picks the same source pixels as a full one would.
  int ox = vis.left - dbox.left, oy = vis.top - dbox.top; // vis inside the whole box
  out.assign(static_cast<size_t>(vw) * vh, 0);
  // All pixels start as not valid, so any early return below makes the caller's operation leave
  // the destination untouched.
  valid.assign(static_cast<size_t>(vw) * vh, 0);
  if (!s.data) return;
  int sw = sbox.right - sbox.left, sh = sbox.bottom - sbox.top;
  if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0 || vw <= 0 || vh <= 0) return;
  bool dstMono = IsMonoDC(dst);
  uint32_t srcBk = PixelOf(src->s.bk);
  uint32_t fg = PixelOf(dst->s.text), bg = PixelOf(dst->s.bk);
  bool inside = sbox.left >= 0 && sbox.top >= 0 && sbox.right <= s.width && sbox.bottom <= s.height;
  // The row copy has no test per pixel, so the whole source rectangle must lie inside the surface,
  // and with both sides of one kind no colours need converting.
  if (sw == bw && sh == bh && !flipX && !flipY && s.mono == dstMono && inside) {
    // A plain copy: whole rows at a time.
    for (int y = 0; y < vh; y++)
      std::memcpy(&out[static_cast<size_t>(y) * vw],
                  s.data + static_cast<size_t>(sbox.top + oy + y) * s.stride + sbox.left + ox,
                  static_cast<size_t>(vw) * 4);
    std::fill(valid.begin(), valid.end(), 1);
    return;
  }
  bool smooth = dst->s.stretchMode == HALFTONE && (sw != bw || sh != bh);
  std::vector<uint32_t> scaled;
  if (smooth) {
    // The visible part of the smoothly scaled (and mirrored) source.
    cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_RGB24, vw, vh);
    if (cairo_surface_status(t) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(t);
      return;
    }
    cairo_t* cr = cairo_create(t);
    // Cairo applies these steps to the image in reverse order: it is scaled to the full box, then
    // mirrored within the box, and last shifted so that the visible part lands at (0, 0).
    cairo_translate(cr, -ox, -oy);
    if (flipX) {
      cairo_translate(cr, bw, 0);
      cairo_scale(cr, -1, 1);
    }
    if (flipY) {
      cairo_translate(cr, 0, bh);
      cairo_scale(cr, 1, -1);
    }
    cairo_scale(cr, static_cast<double>(bw) / sw, static_cast<double>(bh) / sh);
    cairo_set_source_surface(cr, s.surface, -sbox.left, -sbox.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels. Without it the filter would mix in the empty area outside
    // the source surface at its borders.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(t);
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(t));
    int st = cairo_image_surface_get_stride(t) / 4;
    scaled.resize(static_cast<size_t>(vw) * vh);
    for (int y = 0; y < vh; y++)
      std::memcpy(&scaled[static_cast<size_t>(y) * vw], d + static_cast<size_t>(y) * st,
                  static_cast<size_t>(vw) * 4);
    cairo_surface_destroy(t);
  }
  for (int y = 0; y < vh; y++) {
    int yy = flipY ? bh - 1 - (oy + y) : oy + y;
    // The product is formed in 64 bits because large boxes would overflow an int. With bh = 10 and
    // sh = 5, row 7 reads source row 35 / 10 = 3; mirrored, row 2 becomes 10 - 1 - 2 = 7 first.
    int sy = sbox.top + static_cast<int>((static_cast<int64_t>(yy) * sh) / bh);
    for (int x = 0; x < vw; x++) {
      int xx = flipX ? bw - 1 - (ox + x) : ox + x;
      int sx = sbox.left + static_cast<int>((static_cast<int64_t>(xx) * sw) / bw);
      size_t k = static_cast<size_t>(y) * vw + x;
      uint32_t p;
      if (smooth) {
        p = scaled[k];
      } else {
        // Places outside the source surface stay not valid. This path checks every pixel, unlike
        // the plain copy above, so the source rectangle may reach over the edge here.
        if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
        p = s.data[static_cast<size_t>(sy) * s.stride + sx];
      }
      p &= 0xFFFFFF;
      // From monochrome to colour, 0 becomes the destination's text colour and 1 its background
      // colour. The other way, pixels equal to the source's background colour become white and all
      // others black.
      if (s.mono && !dstMono)
        p = p ? bg : fg;
      else if (!s.mono && dstMono)
        p = p == srcBk ? 0xFFFFFF : 0;
      out[k] = p;
      valid[k] = 1;
    }
  }
}

// The part of a destination box (surface coordinates) inside the DC's clip: only it can
// change. False when nothing is left.
bool VisibleBox(DCObj* dc, const RECT& box, RECT& vis) {
  // Only the extents of the clip are used, so the result may still contain pixels outside a clip
  // of several rectangles; RunRop and CopyPlain cut to the exact region.
  cairo_region_t* clip = EffectiveClip(dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  cairo_region_destroy(clip);
  RECT extents{e.x, e.y, e.x + e.width, e.y + e.height};
  return IntersectRect(&vis, &box, &extents);
}

// Normalises a device box given as corners into an ordered box and mirror flags.
RECT Order(RECT r, bool& flipX, bool& flipY) {
  // A negative extent covers the pixels from the origin back: x, x - 1, ..., x + w + 1.
  flipX = r.right < r.left;
  flipY = r.bottom < r.top;
  // With x = 10 and w = -3 the corners are 10 and 7, and the box becomes 8 to 11, the pixels 8, 9
  // and 10. The flag records that they run backwards.
  if (flipX) r = RECT{r.right + 1, r.top, r.left + 1, r.bottom};
  if (flipY) r = RECT{r.left, r.bottom + 1, r.right, r.top + 1};
  return r;
}

// A plain copy of a colour source onto a vector surface: the source's pixels go into the
// file as an image at their own resolution, scaled (and mirrored) onto the destination box.
void PaintImageOnVector(DCObj* dst, const RECT& dbox, bool flipX, bool flipY, DCObj* src,
                        const RECT& sbox) {
  // Draws the image through a transformation instead of sampling it, so its resolution does not
  // depend on the size of the box.
  cairo_surface_t* target = DCSurface(dst);
  cairo_surface_t* image = DCSurface(src);
  int bw = dbox.right - dbox.left, bh = dbox.bottom - dbox.top;
  int sw = sbox.right - sbox.left, sh = sbox.bottom - sbox.top;
  if (!target || !image || bw <= 0 || bh <= 0 || sw <= 0 || sh <= 0) return;
  cairo_surface_flush(image);
  cairo_t* cr = cairo_create(target);
  cairo_region_t* clip = EffectiveClip(dst);
  ClipToRegion(cr, clip);
  cairo_region_destroy(clip);
  // The box is added to the clip because cairo_paint covers all that the clip allows, and a
  // smoothing filter reaches past the image's edge.
  cairo_rectangle(cr, dbox.left, dbox.top, bw, bh);
  cairo_clip(cr);
  cairo_translate(cr, dbox.left, dbox.top);
  if (flipX) {
    cairo_translate(cr, bw, 0);
    cairo_scale(cr, -1, 1);
  }
  if (flipY) {
    cairo_translate(cr, 0, bh);
    cairo_scale(cr, 1, -1);
  }
  cairo_scale(cr, static_cast<double>(bw) / sw, static_cast<double>(bh) / sh);
  cairo_set_source_surface(cr, image, -sbox.left, -sbox.top);
  bool smooth = dst->s.stretchMode == HALFTONE && (sw != bw || sh != bh);
  // At equal size, or outside HALFTONE mode, the nearest filter keeps the pixels sharp.
  cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  DCDrew(dst, cairo_rectangle_int_t{dbox.left, dbox.top, bw, bh});
}

// A plain copy (SRCCOPY, same size, no mirroring, both of colour or both monochrome, the
// source rectangle inside the source, two different surfaces) straight from the source
// rows into the destination's visible part, without the intermediate pixel buffers: the
// double-buffered paint of a window copies a whole window's pixels each time. False,
// with nothing done, when the copy is not plain.
bool CopyPlain(DCObj* dst, const RECT& dbox, const RECT& vis, DCObj* src, const RECT& sbox) {
  if (IsVectorDC(dst) || IsVectorDC(src)) return false;
  if (sbox.right - sbox.left != dbox.right - dbox.left ||
      sbox.bottom - sbox.top != dbox.bottom - dbox.top)
    return false;
  View s = ViewOf(src);
  View v = ViewOf(dst);
  // Copying within one surface is refused because the rows could overlap, and a copy by rows might
  // read pixels it has already overwritten. SampleSource handles that case, since it takes the
  // source into a buffer first.
  if (!s.data || !v.data || s.surface == v.surface || s.mono != v.mono) return false;
  if (sbox.left < 0 || sbox.top < 0 || sbox.right > s.width || sbox.bottom > s.height) return false;
  cairo_region_t* clip = EffectiveClip(dst);
  auto bc = cairo_rectangle_int_t{vis.left, vis.top, vis.right - vis.left, vis.bottom - vis.top};
  // The clip is cut to vis and to the surface, so with the source checked above every row copied
  // lies inside both images.
  cairo_region_intersect_rectangle(clip, &bc);
  cairo_rectangle_int_t all{0, 0, v.width, v.height};
  cairo_region_intersect_rectangle(clip, &all);
  const int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; y++)
      std::memcpy(v.data + static_cast<size_t>(y) * v.stride + r.x,
                  s.data + static_cast<size_t>(sbox.top + y - dbox.top) * s.stride + sbox.left +
                      (r.x - dbox.left),
                  static_cast<size_t>(r.width) * 4);
  }
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  cairo_region_destroy(clip);
  cairo_surface_mark_dirty(v.surface);
  DCDrew(dst, e);
  return true;
}

// The common path of the block transfers. It places both boxes on their surfaces, tries the two
// direct copies, and otherwise samples the source into a buffer and runs the operation over the
// visible part. A box that is empty or wholly clipped counts as success.
BOOL StretchCommon(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
                   DWORD rop, HBITMAP maskBmp, int mx, int my) {
  DCObj* dst = GetDC_(hdst);
  if (!dst) return FALSE;
  // Bits 16 to 23 hold the operation where the mask is 1, bits 24 to 31 the one where it is 0. In
  // 0xAACC0020, 0xCC copies the source under the mask and 0xAA leaves the rest alone.
  BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
  BYTE back = static_cast<BYTE>((rop >> 24) & 0xFF);
  bool dfx, dfy;
  RECT dbox = Order(DeviceBox(dst, x, y, w, h), dfx, dfy);
  OffsetRect(&dbox, dst->origin.x, dst->origin.y);
  if (IsRectEmpty(&dbox)) return TRUE;
  RECT vis;
  if (!VisibleBox(dst, dbox, vis)) return TRUE;
  std::vector<uint32_t> src;
  std::vector<uint8_t> valid;
  // A source DC is demanded only when an operation in use reads it, so PatBlt can pass none.
  if (UsesSource(code) || (maskBmp && UsesSource(back))) {
    DCObj* s = GetDC_(hsrc);
    if (!s) return FALSE;
    bool sfx, sfy;
    RECT sbox = Order(DeviceBox(s, sx, sy, sw, sh), sfx, sfy);
    OffsetRect(&sbox, s->origin.x, s->origin.y);
    // Monochrome sources are left out here, because they need the conversion to the text and
    // background colours that SampleSource does.
    if (code == 0xCC && !maskBmp && IsVectorDC(dst) && !IsVectorDC(s) && !IsMonoDC(s)) {
      // Mirroring on both sides cancels out, so the image is flipped only when the two flags
      // differ.
      PaintImageOnVector(dst, dbox, dfx != sfx, dfy != sfy, s, sbox);
      return TRUE;
    }
    if (code == 0xCC && !maskBmp && dfx == sfx && dfy == sfy && CopyPlain(dst, dbox, vis, s, sbox))
      return TRUE;
    SampleSource(dst, dbox, vis, dfx != sfx, dfy != sfy, s, sbox, src, valid);
  }
  if (!maskBmp) {
    // An empty vector passes this test as well. Clearing the marks opens the fast row copy in
    // RunRop.
    bool allValid = std::all_of(valid.begin(), valid.end(), [](uint8_t v) { return v; });
    if (allValid) valid.clear();
    RunRop(dst, vis, src, valid, rop);
    return TRUE;
  }
  auto* m = GetAs<BitmapObj>(maskBmp, ObjKind::Bitmap);
  if (!IsMonoBitmap(m)) return FALSE;
  cairo_surface_t* msurf = BitmapSurface(maskBmp);
  auto* md = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(msurf));
  int ms = cairo_image_surface_get_stride(msurf) / 4;
  int vw = vis.right - vis.left, vh = vis.bottom - vis.top;
  std::vector<uint8_t> mask(static_cast<size_t>(vw) * vh, 0);
  for (int yy = 0; yy < vh; yy++)
    for (int xx = 0; xx < vw; xx++) {
      // The mask starts at (mx, my) for the corner of the whole box, so the clipped-off part must
      // be added. With the box at 10, vis at 15 and mx = 0, the first column read is 5. Pixels
      // beyond the mask count as 0 and take the background operation.
      int px = mx + (vis.left - dbox.left) + xx, py = my + (vis.top - dbox.top) + yy;
      if (px >= 0 && py >= 0 && px < m->width && py < m->height)
        mask[static_cast<size_t>(yy) * vw + xx] =
            (md[static_cast<size_t>(py) * ms + px] & 0xFFFFFF) ? 1 : 0;
    }
  if (std::all_of(valid.begin(), valid.end(), [](uint8_t v) { return v; })) valid.clear();
  RunRop(dst, vis, src, valid, rop, &mask, back);
  return TRUE;
}

// A new bitmap, black as Windows makes them; nullptr (last error set) when its memory
// cannot be had or the size is beyond what an image can hold.
std::unique_ptr<BitmapObj> NewBitmap(int width, int height, int bpp) {
  // Monochrome and colour bitmaps use the same 32-bit surface and differ only in bpp, where any
  // depth other than 1 becomes 32. Sizes below 1 are raised to 1.
  auto b = std::make_unique<BitmapObj>();
  b->width = std::max(1, width);
  b->height = std::max(1, height);
  b->bpp = bpp == 1 ? 1 : 32;
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
  if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return b;
}

// DIB rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits: (72 + 31) /
// 32 = 3, times 4 gives 12 bytes rather than 9.
int DibStride(int width, int bits) {
  return ((width * bits + 31) / 32) * 4;
}

// Reads pixel x of a DIB row into 0x00RRGGBB.
uint32_t DibPixel(const BYTE* row, int x, int bits, const RGBQUAD* colors, int ncolors) {
  auto pal = [&](int i) -> uint32_t {
    // An index beyond the table reads as black, so a short colour table does not lead to a read
    // past its end.
    if (i >= ncolors) return 0;
    return (static_cast<uint32_t>(colors[i].rgbRed) << 16) | (colors[i].rgbGreen << 8) |
           colors[i].rgbBlue;
  };
  switch (bits) {
  case 1:
    // The leftmost pixel sits in the highest bit. Pixel 10 is in byte 1, at shift 7 - 2 = 5.
    return pal((row[x / 8] >> (7 - x % 8)) & 1);
  case 4:
    // Even pixels are in the high half of the byte, odd ones in the low half.
    return pal((row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF);
  case 8:
    return pal(row[x]);
  case 16: {
    uint16_t v = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // Five bits are stretched to eight so that 31 becomes 255 and not 248; 16 becomes 16 * 255 /
    // 31 = 131.
    return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
  }
  case 24:
    return (static_cast<uint32_t>(row[3 * x + 2]) << 16) | (row[3 * x + 1] << 8) | row[3 * x];
  case 32: {
    uint32_t v;
    // The copy by bytes avoids any demand on the alignment of the row, and the top byte is dropped
    // afterwards.
    std::memcpy(&v, row + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  default:
    return 0;
  }
}

int ColorCount(const BITMAPINFOHEADER& h) {
  // A biClrUsed of 0 means a full table: 2, 16 or 256 entries for 1, 4 or 8 bits. Deeper formats
  // have no table here.
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount;
}

// Decodes a DIB into top-down 0x00RRGGBB pixels; false for formats it does not read.
bool DecodeDib(const void* bits, const BITMAPINFO* info, UINT startScan, UINT lines,
               std::vector<uint32_t>& out, int& width, int& height) {
  const auto& h = info->bmiHeader;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32))
    return false;
  int bitsPP = h.biBitCount;
  if (bitsPP != 1 && bitsPP != 4 && bitsPP != 8 && bitsPP != 16 && bitsPP != 24 && bitsPP != 32)
    return false;
  width = h.biWidth;
  // A negative height marks a top-down DIB; the image height is its absolute value.
  height = std::abs(h.biHeight);
  if (width <= 0 || height <= 0) return false;
  bool bottomUp = h.biHeight > 0;
  int stride = DibStride(width, bitsPP);
  const RGBQUAD* colors = info->bmiColors;
  int ncolors = ColorCount(h);
  // The output covers the whole image even when only some scan lines are given; rows that are not
  // supplied stay black.
  out.assign(static_cast<size_t>(width) * height, 0);
  const auto* base = static_cast<const BYTE*>(bits);
  for (UINT i = 0; i < lines; i++) {
    int scan = static_cast<int>(startScan + i); // scan lines count from the bottom when bottom-up
    if (scan >= height) break;
    // bits begins with row startScan, not with row 0. In a bottom-up image 10 high with startScan
    // = 2, the first row given lands at y = 10 - 1 - 2 = 7.
    int y = bottomUp ? height - 1 - scan : scan;
    const BYTE* row = base + static_cast<size_t>(i) * stride;
    for (int x = 0; x < width; x++)
      out[static_cast<size_t>(y) * width + x] = DibPixel(row, x, bitsPP, colors, ncolors);
  }
  return true;
}

uint32_t QuadPixel(const RGBQUAD& q) {
  return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) |
         q.rgbBlue;
}

// Finds the colour table entry nearest to 0x00RRGGBB pixels (the sum of the component
// differences; the first of equals wins), remembering the answers of the colours it met.
class NearestIndex {
public:
  // The table is held by reference and answers are remembered, so it must outlive this object and
  // must not change while it is in use.
  explicit NearestIndex(const std::vector<RGBQUAD>& colors) : colors_(colors) {}
  unsigned operator()(uint32_t p) {
    auto it = cache_.find(p);
    if (it != cache_.end()) return it->second;
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    unsigned best = 0;
    // The largest possible distance is 3 * 255 = 765, so the first entry always beats this start
    // value. An empty table gives index 0.
    int bestDist = 1 << 30;
    for (size_t i = 0; i < colors_.size(); i++) {
      const RGBQUAD& q = colors_[i];
      int d = std::abs(q.rgbRed - r) + std::abs(q.rgbGreen - g) + std::abs(q.rgbBlue - b);
      if (d < bestDist) {
        bestDist = d;
        best = static_cast<unsigned>(i);
        if (d == 0) break;
      }
    }
    cache_.emplace(p, best);
    return best;
  }

private:
  const std::vector<RGBQUAD>& colors_;
  std::unordered_map<uint32_t, unsigned> cache_;
};

// Writes pixel x of a DIB row from 0x00RRGGBB (indexed formats through nearest).
void PutDibPixel(BYTE* row, int x, int bits, uint32_t p, NearestIndex& nearest) {
  switch (bits) {
  case 1: {
    BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    // Only the pixel's own bit is changed and its seven neighbours are kept; an index other than 0
    // sets it.
    row[x / 8] = static_cast<BYTE>(nearest(p) ? row[x / 8] | bit : row[x / 8] & ~bit);
    break;
  }
  case 4: {
    unsigned i = nearest(p) & 0xF;
    // The other half of the byte holds the neighbouring pixel and is kept.
    row[x / 2] =
        static_cast<BYTE>((x % 2) ? (row[x / 2] & 0xF0) | i : (row[x / 2] & 0x0F) | (i << 4));
    break;
  }
  case 8:
    row[x] = static_cast<BYTE>(nearest(p));
    break;
  case 16: {
    // The three low bits of each component are dropped. A value that DibPixel widened comes back
    // unchanged: 16 was read as 131, and 131 >> 3 is 16 again.
    auto v =
        static_cast<uint16_t>((((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31));
    row[2 * x] = static_cast<BYTE>(v);
    row[2 * x + 1] = static_cast<BYTE>(v >> 8);
    break;
  }
  case 24:
    row[3 * x] = static_cast<BYTE>(p);
    row[3 * x + 1] = static_cast<BYTE>(p >> 8);
    row[3 * x + 2] = static_cast<BYTE>(p >> 16);
    break;
  default:
    std::memcpy(row + 4 * x, &p, 4);
    break;
  }
}

// The colour table GetDIBits gives a device bitmap read at 8 bits or fewer: black and white
// for 1 bit; otherwise the selected palette, or without one the 20 static colours (the
// 16 standard ones for 4 bits) with black between them.
std::vector<RGBQUAD> DefaultColorTable(DCObj* dc, int bits) {
  int n = 1 << bits;
  std::vector<RGBQUAD> t(static_cast<size_t>(n), RGBQUAD{0, 0, 0, 0});
  if (bits == 1) {
    t[1] = RGBQUAD{255, 255, 255, 0};
    return t;
  }
  HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
  auto* pal = GetAs<PaletteObj>(dc ? dc->s.palette : nullptr, ObjKind::Palette);
  auto quad = [](const PALETTEENTRY& e) { return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0}; };
  // The stock palette counts as none selected. A real palette shorter than the table leaves the
  // remaining entries black, and a longer one is cut off.
  if (pal && pal->handle != stock) {
    for (size_t i = 0; i < pal->entries.size() && i < t.size(); i++)
      t[i] = quad(pal->entries[i]);
    return t;
  }
  const auto& e = GetAs<PaletteObj>(stock, ObjKind::Palette)->entries;
  // For 8 bits, entries 0 to 9 of the stock palette go to 0 to 9 and 10 to 19 to 246 to 255. For 4
  // bits, 0 to 7 go to 0 to 7 and 12 to 19 to 8 to 15, which skips the four in the middle.
  int half = bits == 4 ? 8 : 10, skip = bits == 4 ? 2 : 0;
  for (int i = 0; i < half; i++) {
    t[static_cast<size_t>(i)] = quad(e[static_cast<size_t>(i)]);
    t[static_cast<size_t>(n - half + i)] = quad(e[static_cast<size_t>(10 + skip + i)]);
  }
  return t;
}

// One layer of CombineOnVector: the pixels (w x h; premultiplied with ARGB32) painted at
// (x, y) with the operator; a layer of one opaque colour is a filled rectangle.
void PaintLayer(cairo_t* cr, int x, int y, int w, int h, const std::vector<uint32_t>& px,
                cairo_format_t format, cairo_operator_t op) {
  cairo_set_operator(cr, op);
  // A uniform layer becomes a plain rectangle and needs no image in the output. The test is
  // limited to RGB24 because the colour set below carries no alpha.
  if (format == CAIRO_FORMAT_RGB24 &&
      std::all_of(px.begin(), px.end(), [&](uint32_t p) { return p == px[0]; })) {
    cairo_set_source_rgb(cr, ((px[0] >> 16) & 0xFF) / 255.0, ((px[0] >> 8) & 0xFF) / 255.0,
                         (px[0] & 0xFF) / 255.0);
  } else {
    cairo_surface_t* img = cairo_image_surface_create(format, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return;
    }
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
    int st = cairo_image_surface_get_stride(img) / 4;
    for (int row = 0; row < h; row++)
      std::memcpy(d + static_cast<size_t>(row) * st, &px[static_cast<size_t>(row) * w],
                  static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(img);
    cairo_set_source_surface(cr, img, x, y);
    // The nearest filter keeps the layer's pixels from blurring when the output is scaled.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // The image can be released at once, as the drawing context holds its own reference through
    // the source pattern.
    cairo_surface_destroy(img);
  }
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

} // namespace

// A 1-bit DIB section counts as monochrome only if its table is black then white. With other
// colours, or the two swapped, it is treated as a colour bitmap, so its real colours are copied
// rather than the text and background colours.
bool IsMonoBitmap(const BitmapObj* b) {
  if (!b || b->bpp != 1) return false;
  if (!b->dib) return true;
  return b->colors.size() == 2 && QuadPixel(b->colors[0]) == 0 &&
         QuadPixel(b->colors[1]) == 0xFFFFFF;
}

// Renders the bitmap's own DIB bytes onto its surface, turning rows over for a bottom-up DIB and
// looking indices up in the colour table. It expects bits to be filled for the whole image.
void DibToSurface(BitmapObj* b) {
  cairo_surface_flush(b->surface);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface));
  int st = cairo_image_surface_get_stride(b->surface) / 4;
  int stride = DibStride(b->width, b->bpp);
  for (int y = 0; y < b->height; y++) {
    const BYTE* row =
        b->bits.data() + static_cast<size_t>(b->bottomUp ? b->height - 1 - y : y) * stride;
    uint32_t* out = d + static_cast<size_t>(y) * st;
    if (b->bpp == 32) {
      std::memcpy(out, row, static_cast<size_t>(b->width) * 4);
      continue;
    }
    for (int x = 0; x < b->width; x++)
      out[x] = DibPixel(row, x, b->bpp, b->colors.data(), static_cast<int>(b->colors.size()));
  }
  cairo_surface_mark_dirty(b->surface);
}

// The way back from the surface to the DIB bytes. Indexed pixels are matched to the nearest table
// entry, so where a table holds a colour twice, the first of the two is written whatever index was
// there before.
void SurfaceToDib(BitmapObj* b) {
  cairo_surface_flush(b->surface);
  const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->surface));
  int st = cairo_image_surface_get_stride(b->surface) / 4;
  int stride = DibStride(b->width, b->bpp);
  NearestIndex nearest(b->colors);
  for (int y = 0; y < b->height; y++) {
    BYTE* row = b->bits.data() + static_cast<size_t>(b->bottomUp ? b->height - 1 - y : y) * stride;
    const uint32_t* in = d + static_cast<size_t>(y) * st;
    if (b->bpp == 32) {
      std::memcpy(row, in, static_cast<size_t>(b->width) * 4);
      continue;
    }
    for (int x = 0; x < b->width; x++)
      PutDibPixel(row, x, b->bpp, in[x] & 0xFFFFFF, nearest);
  }
}

// Applies (d & keep) ^ set to a surface whose pixels cannot be read, using the simplest drawing
// that serves: an opaque layer, a layer with holes, or two blending passes.
void CombineOnVector(DCObj* dc, int x, int y, int w, int h, const std::vector<uint32_t>& set,
                     const std::vector<uint32_t>& keep, const cairo_region_t* clip) {
  cairo_surface_t* target = DCSurface(dc);
  if (!target || w <= 0 || h <= 0) return;
  bool paint = false, blend = false, allPaint = true;
  for (size_t k = 0; k < keep.size(); k++) {
    // A keep of 0 replaces the pixel. A keep of 0xFFFFFF with a set of 0 leaves it alone and
    // counts as neither kind; anything else depends on the destination and calls for blending.
    if (keep[k] == 0)
      paint = true;
    else if (keep[k] != 0xFFFFFF || set[k] != 0)
      blend = true;
    allPaint = allPaint && keep[k] == 0;
  }
  if (!paint && !blend) return;
  cairo_t* cr = cairo_create(target);
  ClipToRegion(cr, clip);
  if (allPaint) {
    PaintLayer(cr, x, y, w, h, set, CAIRO_FORMAT_RGB24, CAIRO_OPERATOR_OVER);
  } else if (!blend) {
    // Written pixels opaque, the others transparent.
    std::vector<uint32_t> layer(set.size());
    for (size_t k = 0; k < layer.size(); k++)
      layer[k] = keep[k] == 0 ? 0xFF000000u | set[k] : 0;
    PaintLayer(cr, x, y, w, h, layer, CAIRO_FORMAT_ARGB32, CAIRO_OPERATOR_OVER);
  } else {
    // Multiplying by keep stands for the AND and the difference with set for the XOR, so the order
    // matters. For a channel of 255 in both, d becomes d and then 255 - d, which is the inversion.
    // A pass that would change nothing is left out.
    if (std::any_of(keep.begin(), keep.end(), [](uint32_t k) { return k != 0xFFFFFF; }))
      PaintLayer(cr, x, y, w, h, keep, CAIRO_FORMAT_RGB24, CAIRO_OPERATOR_MULTIPLY);
    if (std::any_of(set.begin(), set.end(), [](uint32_t v) { return v != 0; }))
      PaintLayer(cr, x, y, w, h, set, CAIRO_FORMAT_RGB24, CAIRO_OPERATOR_DIFFERENCE);
  }
  cairo_destroy(cr);
  DCDrew(dc, cairo_rectangle_int_t{x, y, w, h});
}

} // namespace vwin

using namespace vwin;

// ---------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0) return nullptr;
  auto b = NewBitmap(width, height, bitsPerPixel == 1 ? 1 : 32);
  if (!b) return nullptr;
  if (bits) {
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface));
    int st = cairo_image_surface_get_stride(b->surface) / 4;
    const auto* src = static_cast<const BYTE*>(bits);
    if (b->bpp == 1) {
      // Rows for CreateBitmap are padded to 2 bytes, not to 4 as in a DIB: 17 monochrome pixels
      // take (32 / 16) * 2 = 4 bytes, 16 pixels take 2.
      int rowBytes = ((width + 15) / 16) * 2;
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          d[y * st + x] = ((src[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0;
    } else if (bitsPerPixel == 32) {
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
          uint32_t v;
          std::memcpy(&v, src + (static_cast<size_t>(y) * width + x) * 4, 4);
          d[y * st + x] = v & 0xFFFFFF;
        }
    }
    cairo_surface_mark_dirty(b->surface);
  }
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  DCObj* dc = GetDC_(h);
  if (!dc || width < 0 || height < 0) return nullptr;
  // Windows gives a monochrome bitmap of one pixel for an empty size, not a failure.
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  bool mono = false;
  // A memory DC takes its kind from the selected bitmap, so a DC that still holds a monochrome
  // bitmap yields monochrome ones. Callers wanting colour pass a window or screen DC.
  if (dc->type == DCType::Memory) {
    auto* b = GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap);
    mono = IsMonoBitmap(b);
  }
  return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (!info) return nullptr;
  const auto& h = info->bmiHeader;
  int bpp = h.biBitCount;
  bool known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  // INT32_MIN is refused because it has no positive counterpart for std::abs. A table with more
  // entries than the depth can index is refused too.
  if (!known || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bpp == 32)) ||
      (bpp <= 8 && ColorCount(h) > (1 << bpp))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The surface is made as for 32 bits and the true depth is entered afterwards, since NewBitmap
  // knows only 1 and 32.
  auto b = NewBitmap(h.biWidth, std::abs(h.biHeight), 32);
  if (!b) return nullptr;
  b->dib = true;
  b->bpp = bpp;
  b->bottomUp = h.biHeight > 0;
  if (bpp <= 8) {
    b->colors.assign(info->bmiColors, info->bmiColors + ColorCount(h));
    for (auto& q : b->colors)
      q.rgbReserved = 0;
  }
  // A top-down 32-bit DIB has the same layout as the surface, so the two share memory and bits
  // stays empty. All other forms get a buffer of their own, and the two copies are kept in step by
  // DibToSurface and SurfaceToDib.
  if (b->bottomUp || bpp != 32) {
    b->bits.assign(static_cast<size_t>(DibStride(b->width, bpp)) * b->height, 0);
    // Zeroed indices mean entry 0 of the colour table, which need not be black, so the surface is
    // rendered once from the start.
    DibToSurface(b.get());
  }
  // The caller holds this pointer from now on, so the buffer must not be resized or replaced while
  // the bitmap lives.
  if (bits)
    *bits = !b->bits.empty() ? static_cast<void*>(b->bits.data())
                             : static_cast<void*>(cairo_image_surface_get_data(b->surface));
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* colors) {
  DCObj* dc = GetDC_(h);
  auto* b = dc ? GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap) : nullptr;
  // Bitmaps without a table have an empty colors and give 0; this test also keeps the subtraction
  // below from wrapping.
  if (!b || !colors || start >= b->colors.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(b->colors.size()) - start);
  std::copy_n(b->colors.begin() + start, n, colors);
  return n;
}

UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* colors) {
  DCObj* dc = GetDC_(h);
  auto* b = dc ? GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap) : nullptr;
  if (!b || !b->dib || b->bpp > 8 || !colors || start >= (1u << b->bpp)) return 0;
  UINT n = std::min<UINT>(count, (1u << b->bpp) - start);
  // The table may have been created with fewer entries than the depth allows. It grows to reach
  // the last one written, and any gap is black.
  if (b->colors.size() < start + n) b->colors.resize(start + n, RGBQUAD{0, 0, 0, 0});
  for (UINT i = 0; i < n; i++) {
    b->colors[start + i] = colors[i];
    b->colors[start + i].rgbReserved = 0;
  }
  return n;
}

// The bitmap is made with 32 bits whatever depth the header names. Pixels are filled in only with
// CBM_INIT and both bits and info present; otherwise it stays black.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return nullptr;
  HBITMAP bmp = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1, 32, nullptr);
  if (bmp && (init & CBM_INIT) && bits && info)
    SetDIBits(dc, bmp, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage);
  return bmp;
}

// Decodes the given scan lines and writes them to the bitmap's surface, cut to the smaller of the
// two sizes. The y of each line comes from the height in info, not from that of the bitmap.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
  auto* b = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!b || !bits || !info) return 0;
  std::vector<uint32_t> px;
  int w, h;
  if (!DecodeDib(bits, info, start, lines, px, w, h)) return 0;
  cairo_surface_t* s = BitmapSurface(bitmap);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  bool bottomUp = info->bmiHeader.biHeight > 0;
  for (UINT i = 0; i < lines; i++) {
    int scan = static_cast<int>(start + i);
    if (scan >= h) break;
    int y = bottomUp ? h - 1 - scan : scan;
    // The loop goes on instead of stopping here: in a bottom-up image y falls with each line, so
    // later lines may still lie inside the bitmap.
    if (y >= b->height) continue;
    for (int x = 0; x < std::min(w, b->width); x++) {
      uint32_t p = px[static_cast<size_t>(y) * w + x];
      // In a monochrome device bitmap only pure white sets a pixel; every other colour becomes
      // black.
      d[y * st + x] = (b->bpp == 1 && !b->dib) ? (p == 0xFFFFFF ? 0xFFFFFF : 0) : p;
    }
  }
  // Comes after the last write, so that the change is announced with the surface complete.
  BitmapChanged(bitmap);
  return static_cast<int>(lines);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  auto* b = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!b || !info) return 0;
  auto& h = info->bmiHeader;
  auto writeTable = [&](const std::vector<RGBQUAD>& table) {
    std::copy(table.begin(), table.end(), info->bmiColors);
  };
  // Without a buffer the call is a query: it fills in the header and, up to 8 bits, the colour
  // table, and copies no pixels.
  if (!bits) {
    // Fill in the format of the bitmap.
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->width, b->bpp) * b->height);
    h.biClrUsed = 0;
    if (b->bpp <= 8) {
      std::vector<RGBQUAD> table = b->dib ? b->colors : DefaultColorTable(GetDC_(hdc), b->bpp);
      // The table is brought to its full 2, 16 or 256 entries before it is written, so the
      // caller's info needs room for that many.
      table.resize(static_cast<size_t>(1) << b->bpp, RGBQUAD{0, 0, 0, 0});
      writeTable(table);
    }
    return 1;
  }
  int outBits = h.biBitCount;
  if (outBits != 1 && outBits != 4 && outBits != 8 && outBits != 16 && outBits != 24 &&
      outBits != 32)
    return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
  // Indexed output: a DIB section of the same depth gives its own table, anything else the
  // selected palette's colours or the default ones.
  std::vector<RGBQUAD> table;
  if (outBits <= 8) {
    table = (b->dib && b->bpp == outBits) ? b->colors : DefaultColorTable(GetDC_(hdc), outBits);
    table.resize(static_cast<size_t>(1) << outBits, RGBQUAD{0, 0, 0, 0});
    writeTable(table);
    h.biClrUsed = 0;
  }
  NearestIndex nearest(table);
  cairo_surface_t* s = BitmapSurface(bitmap);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  int width = h.biWidth, height = std::abs(h.biHeight);
  bool bottomUp = h.biHeight > 0;
  int stride = DibStride(width, outBits);
  auto* out = static_cast<BYTE*>(bits);
  UINT done = 0;
  for (UINT i = 0; i < lines; i++) {
    int scan = static_cast<int>(start + i);
    if (scan >= height) break;
    int y = bottomUp ? height - 1 - scan : scan;
    BYTE* row = out + static_cast<size_t>(i) * stride;
    // The row is cleared first because PutDibPixel changes single bits or halves of bytes, and the
    // padding at its end would otherwise keep old contents.
    std::memset(row, 0, static_cast<size_t>(stride));
    // Equal width and depth mean an equal stride, so whole rows can be taken from the DIB's own
    // buffer. Going through colours instead could change an index where the table holds one colour
    // twice.
    bool sameDib =
        b->dib && b->bpp == outBits && !b->bits.empty() && width == b->width && y < b->height;
    if (sameDib) {
      // The caller's own pixels, indices unchanged.
      int own = b->bottomUp ? b->height - 1 - y : y;
      std::memcpy(row, b->bits.data() + static_cast<size_t>(own) * stride,
                  static_cast<size_t>(stride));
    } else {
      for (int x = 0; x < width; x++) {
        // The requested image may be larger than the bitmap; pixels outside it are given as black.
        uint32_t p = (x < b->width && y < b->height) ? d[y * st + x] & 0xFFFFFF : 0;
        PutDibPixel(row, x, outBits, p, nearest);
      }
    }
    done++;
  }
  return static_cast<int>(done);
}

// Decodes the DIB into a temporary bitmap and lets StretchBlt do the rest, clipping and raster
// operation included. For a bottom-up DIB of 100 rows, ySrc = 10 and srcHeight = 20 select the
// rows from 100 - 10 - 20 = 70 from the top.
int StretchDIBits(HDC h, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD rop) {
  if (!bits || !info) return 0;
  std::vector<uint32_t> px;
  int w, ht;
  if (!DecodeDib(bits, info, 0, static_cast<UINT>(std::abs(info->bmiHeader.biHeight)), px, w, ht))
    return 0;
  // Source coordinates of a bottom-up DIB count from its bottom row.
  if (info->bmiHeader.biHeight > 0) ySrc = ht - ySrc - srcHeight;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(w, ht, 1, 32, px.data());
  HGDIOBJ old = SelectObject(mem, bmp);
  BOOL ok =
      StretchBlt(h, xDest, yDest, destWidth, destHeight, mem, xSrc, ySrc, srcWidth, srcHeight, rop);
  // The former bitmap is selected back before the deletion, because GDI does not delete a bitmap
  // while a DC holds it.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return ok ? srcHeight : 0;
}

// The same size is given for source and destination, so this is StretchDIBits with a plain copy.
int SetDIBitsToDevice(HDC h, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT, UINT, const void* bits, const BITMAPINFO* info, UINT usage) {
  return StretchDIBits(h, xDest, yDest, static_cast<int>(width), static_cast<int>(height), xSrc,
                       ySrc, static_cast<int>(width), static_cast<int>(height), bits, info, usage,
                       SRCCOPY);
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  if (!GetAs<BitmapObj>(bitmap, ObjKind::Bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
  auto* b = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!b || b->bpp != 32 || !bits) return 0;
  cairo_surface_t* s = BitmapSurface(bitmap);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  // Bytes left over after whole pixels are ignored, and the count never exceeds the bitmap. Pixels
  // follow one another without row padding: at a width of 10, pixel 23 is row 2, column 3.
  LONG n = std::min<LONG>(count / 4, b->width * b->height);
  auto* out = static_cast<uint32_t*>(bits);
  for (LONG i = 0; i < n; i++)
    out[i] = d[(i / b->width) * st + i % b->width] & 0xFFFFFF;
  // The result counts bytes, so a request for 10 bytes returns at most 8.
  return n * 4;
}

// The counterpart of GetBitmapBits, with the same packing and limits. A short buffer fills the
// first pixels and leaves the others as they were.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
  auto* b = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!b || b->bpp != 32 || !bits) return 0;
  cairo_surface_t* s = BitmapSurface(bitmap);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  LONG n = std::min<LONG>(static_cast<LONG>(count / 4), b->width * b->height);
  const auto* in = static_cast<const uint32_t*>(bits);
  for (LONG i = 0; i < n; i++)
    d[(i / b->width) * st + i % b->width] = in[i] & 0xFFFFFF;
  BitmapChanged(bitmap);
  return n * 4;
}

// ---------------------------------------------------------------------------
// Raster operations

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  DCObj* d = GetDC_(dst);
  DCObj* s = GetDC_(src);
  if (!d) return FALSE;
  // The source rectangle covers the same device size as the destination.
  int sw = width, sh = height;
  if (s) {
    // Sizes are logical, and the two DCs may be scaled differently. If the destination draws at 2
    // and the source at 1, a width of 50 covers 100 device pixels, so 100 source units are taken
    // and nothing is stretched.
    double fx = ScaleX(d) / ScaleX(s), fy = ScaleY(d) / ScaleY(s);
    sw = static_cast<int>(std::lround(width * fx));
    sh = static_cast<int>(std::lround(height * fy));
  }
  return StretchCommon(dst, x, y, width, height, src, xSrc, ySrc, sw, sh, rop, nullptr, 0, 0);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  return StretchCommon(dst, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, nullptr,
                       0, 0);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
  // No source DC is passed on, so operations that need one are refused at the start.
  if (UsesSource(code)) return FALSE;
  return StretchCommon(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, nullptr, 0, 0);
}

BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
             HBITMAP mask, int xMask, int yMask, DWORD rop) {
  // The top byte holds the background operation, which has no meaning without a mask, and is
  // cleared.
  if (!mask) return BitBlt(dst, x, y, width, height, src, xSrc, ySrc, rop & 0x00FFFFFF);
  return StretchCommon(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop, mask, xMask,
                       yMask);
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, UINT transparent) {
  DCObj* d = GetDC_(dst);
  DCObj* s = GetDC_(src);
  if (!d || !s || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
  bool fx, fy;
  RECT dbox = Order(DeviceBox(d, x, y, width, height), fx, fy);
  OffsetRect(&dbox, d->origin.x, d->origin.y);
  bool sfx, sfy;
  RECT sbox = Order(DeviceBox(s, xSrc, ySrc, srcWidth, srcHeight), sfx, sfy);
  OffsetRect(&sbox, s->origin.x, s->origin.y);
  RECT vis;
  if (!VisibleBox(d, dbox, vis)) return TRUE;
  // Sample without conversion, then leave out the transparent colour.
  int savedMode = d->s.stretchMode;
  // Smoothing would blend the transparent colour with its neighbours and leave a fringe of pixels
  // that no longer match it. The nearest-pixel mode is set for the sampling alone, and the DC's
  // own mode is put back right after.
  d->s.stretchMode = COLORONCOLOR;
  std::vector<uint32_t> px;
  std::vector<uint8_t> valid;
  SampleSource(d, dbox, vis, false, false, s, sbox, px, valid);
  d->s.stretchMode = savedMode;
  // The sampled pixels are 0x00RRGGBB, so the key is converted from its COLORREF before the
  // comparison.
  uint32_t key = PixelOf(transparent);
  for (size_t i = 0; i < px.size(); i++)
    if (px[i] == key) valid[i] = 0;
  // The cleared marks make RunRop pass over the transparent pixels, and with marks present it
  // works pixel by pixel instead of copying rows.
  RunRop(d, vis, px, valid, SRCCOPY);
  return TRUE;
}
