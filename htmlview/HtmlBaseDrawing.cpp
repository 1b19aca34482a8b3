// Drawing primitives shared by the painting code: clipping, filled rectangles, the frames
// of form controls, images and rules, the CSS border drawer, the region of a bitmap's
// visible pixels, and printing of plain and masked bitmaps.
#include "htmlview/HtmlBase.h"

#include "htmlview/CssStyle.h"
#include "htmlview/HtmlPlatform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A colour as the drawing calls take it: system colours resolved, the palette flag kept.
COLORREF DrawColour(TColor c) {
  if (static_cast<uint32_t>(c) & 0x80000000u) return ColorToRGB(c);
  return static_cast<COLORREF>(c);
}

bool MonochromeDevice(HDC dc) {
  return GetDeviceCaps(dc, BITSPIXEL) == 1 && GetDeviceCaps(dc, PLANES) == 1;
}

// Corners in the order bottom-left, top-left, top-right, bottom-right.
using Corners = std::array<POINT, 4>;
Corners CornersOf(const RECT& r) {
  return {POINT{r.left, r.bottom}, POINT{r.left, r.top}, POINT{r.right, r.top},
          POINT{r.right, r.bottom}};
}

enum Side { sLeft = 0, sTop = 1, sRight = 2, sBottom = 3 };

bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The box of the points, right and bottom one past the last pixel a fill can touch.
RECT BoxOf(const Corners& q) {
  RECT box{q[0].x, q[0].y, q[0].x + 1, q[0].y + 1};
  for (const POINT& p : q) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max<LONG>(box.right, p.x + 1);
    box.bottom = std::max<LONG>(box.bottom, p.y + 1);
  }
  return box;
}

// Fills the quads in Colour as one path: the drawing is cut to the canvas's clip as it is
// made, so the cost follows the painted pixels, not the size of the shapes.
void FillQuads(HDC dc, const std::vector<Corners>& quads, COLORREF colour) {
  if (quads.empty()) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const int oldMode = SetPolyFillMode(dc, WINDING);
  BeginPath(dc);
  for (const Corners& q : quads)
    Polygon(dc, q.data(), 4);
  EndPath(dc);
  FillPath(dc);
  SetPolyFillMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

// Fills one side's quad; a quad one pixel thick is drawn as a line. Nothing when the quad
// lies wholly outside Clip.
void FillSide(HDC dc, const Corners& q, COLORREF colour, bool printing, int side,
              const RECT& clip) {
  if (!Overlaps(BoxOf(q), clip)) return;
  const int thickness =
      side == sLeft || side == sRight ? std::abs(q[1].x - q[2].x) : std::abs(q[1].y - q[2].y);
  if (thickness == 1) {
    POINT a{}, b{};
    switch (side) {
    case sLeft:
      a = {q[0].x, q[1].y};
      b = {q[0].x, q[3].y};
      break;
    case sTop:
      a = {q[0].x, q[1].y};
      b = {printing ? q[2].x : q[1].x, q[1].y};
      break;
    case sRight:
      a = {q[2].x, q[0].y};
      b = {q[2].x, printing ? q[3].y : q[1].y};
      break;
    default:
      a = {q[1].x, q[3].y};
      b = {q[3].x, q[3].y};
      break;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SelectObject(dc, old);
    DeleteObject(pen);
    return;
  }
  FillQuads(dc, {q}, colour);
}

// Strokes the middle line Points (a path of axis-parallel segments) Width pixels wide,
// dashed (dashes three widths long, two widths apart) or dotted (round dots one width
// across, one width apart), the pattern running on round the corners. Only the marks that
// reach into Clip are drawn: each dash as one rectangle per segment it lies on, all of
// them in one fill, and each dot as a round region of its part inside Clip.
void StrokeBorderPath(HDC dc, const std::vector<POINT>& points, int width, bool dotted,
                      COLORREF colour, const RECT& clip) {
  if (width <= 0 || points.size() < 2) return;
  // the pattern along the line: a mark begins where the phase is 0; the square or dot of
  // the pen's width drawn at each step of a dash covers width - 1 pixels beyond the step
  const int64_t period = dotted ? 2 * int64_t{width} : 5 * int64_t{width};
  const int64_t steps = dotted ? 1 : 3 * int64_t{width} - (width - 1);
  const bool round = dotted && width > 2;
  const int lo = width / 2;
  const int extent = round ? width + 1 : width; // the pixels a mark covers along each axis
  std::vector<Corners> dashes;
  HBRUSH brush = round ? CreateSolidBrush(colour) : nullptr;
  int64_t travelled = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const POINT a = points[i], b = points[i + 1];
    const int64_t length = std::abs(int64_t{b.x} - a.x) + std::abs(int64_t{b.y} - a.y);
    const int dx = (b.x > a.x) - (b.x < a.x), dy = (b.y > a.y) - (b.y < a.y);
    // The steps whose marks can reach into Clip: the mark of step s covers
    // [p - lo, p - lo + extent) around p = a + s * direction on each axis.
    int64_t first = 0, last = length - 1;
    auto limit = [&](int direction, LONG start, LONG low, LONG high) {
      if (direction == 0) {
        if (start - lo + extent <= low || start - lo >= high) last = -1;
        return;
      }
      const int64_t from = int64_t{low} - start + lo - extent + 1,
                    to = int64_t{high} - start + lo - 1;
      if (direction > 0) {
        first = std::max(first, from);
        last = std::min(last, to);
      } else {
        first = std::max(first, -to);
        last = std::min(last, -from);
      }
    };
    limit(dx, a.x, clip.left, clip.right);
    limit(dy, a.y, clip.top, clip.bottom);
    for (int64_t s = first; s <= last;) {
      const int64_t phase = (travelled + s) % period;
      if (phase >= steps) {
        s += period - phase;
        continue;
      }
      const int64_t end = std::min(last, s + (steps - phase) - 1);
      const LONG x1 = static_cast<LONG>(a.x + dx * s - lo),
                 y1 = static_cast<LONG>(a.y + dy * s - lo);
      if (round) {
        HRGN mark = CreateEllipticRgnInside(x1, y1, x1 + width + 1, y1 + width + 1, &clip);
        FillRgn(dc, mark, brush);
        DeleteObject(mark);
      } else {
        const LONG x2 = static_cast<LONG>(a.x + dx * end - lo),
                   y2 = static_cast<LONG>(a.y + dy * end - lo);
        const RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + width,
                     std::max(y1, y2) + width};
        dashes.push_back(CornersOf(r));
      }
      s = end + 1;
    }
    travelled += length;
  }
  if (brush) DeleteObject(brush);
  FillQuads(dc, dashes, colour);
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers

AllocRec* AllocateBuffer(int32_t size) {
  auto* rec = new AllocRec;
  rec->size = std::max(0, size);
  if (rec->size >= kLargeBufferSize) {
    rec->memory = new (std::nothrow) uint8_t[static_cast<size_t>(rec->size)];
    if (!rec->memory) {
      delete rec;
      throw EAbort("Operation aborted");
    }
  } else {
    rec->memory = new uint8_t[static_cast<size_t>(rec->size)];
  }
  return rec;
}

void FreeBuffer(AllocRec* rec) {
  if (!rec) return;
  delete[] rec->memory;
  delete rec;
}

// ---------------------------------------------------------------------------
// Clipping, rectangles and frames

void SetClipRect(TCanvas* canvas, const RECT& rect, bool printing, HRGN& oldRegion,
                 HRGN& newRegion) {
  HDC dc = canvas->GetHandle();
  oldRegion = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, oldRegion) != 1) {
    DeleteObject(oldRegion);
    oldRegion = nullptr;
  }
  POINT origin{};
  GetWindowOrgEx(dc, &origin);
  RECT r{rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
  if (printing) {
    SIZE viewport{1, 1}, window{1, 1};
    GetViewportExtEx(dc, &viewport);
    GetWindowExtEx(dc, &window);
    const double sx = window.cx ? static_cast<double>(viewport.cx) / window.cx : 1.0;
    const double sy = window.cy ? static_cast<double>(viewport.cy) / window.cy : 1.0;
    r = RECT{static_cast<LONG>(std::nearbyint(r.left * sx)),
             static_cast<LONG>(std::nearbyint(r.top * sy)),
             static_cast<LONG>(std::nearbyint(r.right * sx)),
             static_cast<LONG>(std::nearbyint(r.bottom * sy))};
  }
  newRegion = CreateRectRgnIndirect(&r);
  if (oldRegion) CombineRgn(newRegion, newRegion, oldRegion, RGN_AND);
  SelectClipRgn(dc, newRegion);
}

void FillRectangle(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   TColor colour) {
  TBrush* brush = canvas->GetBrush();
  const TColor oldColour = brush->GetColor();
  const TBrushStyle oldStyle = brush->GetStyle();
  brush->SetStyle(TBrushStyle::bsSolid);
  brush->SetColor(colour);
  canvas->FillRect(RECT{left, top, right, bottom});
  brush->SetColor(oldColour);
  brush->SetStyle(oldStyle);
}

void FormControlFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      bool raised, bool monoPrint, bool buttonFace, TColor colour) {
  const bool mono = monoPrint && MonochromeDevice(canvas->GetHandle());
  --right;
  --bottom;
  TPen* pen = canvas->GetPen();
  TBrush* brush = canvas->GetBrush();
  const TPenStyle oldStyle = pen->GetStyle();
  const int32_t oldWidth = pen->GetWidth();
  const TColor oldBrush = brush->GetColor();
  const TBrushStyle oldBrushStyle = brush->GetStyle();
  brush->SetStyle(TBrushStyle::bsSolid);
  brush->SetColor(buttonFace && !mono ? clBtnFace : colour);
  canvas->FillRect(RECT{left, top, right, bottom});
  pen->SetStyle(TPenStyle::psInsideFrame);
  TColor first, second;
  if (mono) {
    pen->SetWidth(1);
    first = second = clBlack;
  } else {
    pen->SetWidth(2);
    first = raised ? clSilver : clBtnShadow;
    second = raised ? clBtnShadow : clSilver;
  }
  pen->SetColor(first);
  canvas->MoveTo(left, bottom);
  canvas->LineTo(left, top);
  canvas->LineTo(right, top);
  pen->SetColor(second);
  canvas->LineTo(right, bottom);
  canvas->LineTo(left, bottom);
  pen->SetStyle(oldStyle);
  pen->SetWidth(oldWidth);
  brush->SetColor(oldBrush);
  brush->SetStyle(oldBrushStyle);
}

void ThinFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
               TColor colourA, TColor colourB, bool raised) {
  top = std::max(top, -200);
  bottom = std::min(bottom, 5000);
  TPen* pen = canvas->GetPen();
  pen->SetColor(raised ? colourA : colourB);
  canvas->MoveTo(left, bottom);
  canvas->LineTo(left, top);
  canvas->LineTo(right, top);
  pen->SetColor(raised ? colourB : colourA);
  canvas->LineTo(right, bottom);
  canvas->LineTo(left, bottom);
}

void Draw3DFrame(TCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 TColor light, TColor dark, bool raised, int32_t width) {
  if (width == 1) {
    ThinFrame(canvas, left, top, right, bottom, light, dark, raised);
    return;
  }
  const TColor a = raised ? light : dark, b = raised ? dark : light;
  DrawBorder(canvas, RECT{left - width + 1, top - width + 1, right + width, bottom + width},
             RECT{left + 1, top + 1, right, bottom}, MakeColours(a, a, b, b),
             PackStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, false);
}

void DrawFocusFrame(TCanvas* canvas, const RECT& frame) {
  TBrush* brush = canvas->GetBrush();
  TFont* font = canvas->GetFont();
  const TColor brushColour = brush->GetColor(), textColour = font->GetColor();
  const TBrushStyle brushStyle = brush->GetStyle();
  brush->SetColor(clWhite);
  font->SetColor(clBlack);
  canvas->DrawFocusRect(frame);
  brush->SetColor(brushColour);
  brush->SetStyle(brushStyle);
  font->SetColor(textColour);
}

// ---------------------------------------------------------------------------
// Borders

htColorArray MakeColours(TColor a, TColor b, TColor c, TColor d) {
  return {a, b, c, d};
}

uint32_t PackStyles(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) |
         (static_cast<uint32_t>(c) << 16) | (static_cast<uint32_t>(d) << 24);
}

TColor Darker(TColor colour) {
  COLORREF c = static_cast<uint32_t>(colour) & 0x80000000u ? ColorToRGB(colour)
                                                           : static_cast<COLORREF>(colour);
  auto scale = [](int v) { return static_cast<int>(std::nearbyint(v * 0.75)); };
  return static_cast<TColor>(RGB(scale(GetRValue(c)), scale(GetGValue(c)), scale(GetBValue(c))));
}

void DrawBorder(TCanvas* canvas, RECT outer, RECT inner, const htColorArray& colours,
                uint32_t styles, TColor background, bool printing) {
  HDC dc = canvas->GetHandle();
  // Only what reaches into the clip is drawn (nothing when the ring lies outside it).
  RECT clip{};
  if (GetClipBox(dc, &clip) == NULLREGION || !Overlaps(outer, clip)) return;
  std::array<uint8_t, 4> style{};
  for (int i = 0; i < 4; ++i)
    style[static_cast<size_t>(i)] = static_cast<uint8_t>(styles >> (8 * i));
  const std::array<int, 4> widths = {inner.left - outer.left, inner.top - outer.top,
                                     outer.right - inner.right, outer.bottom - inner.bottom};
  auto any = [&](std::initializer_list<uint8_t> set) {
    return std::any_of(style.begin(), style.end(), [&](uint8_t s) {
      return std::find(set.begin(), set.end(), s) != set.end();
    });
  };
  // Halved toward minus infinity, so that a box moved by a scroll or a band keeps its
  // middle line (and the dashes on it) in the same place relative to the box.
  auto half = [](LONG a, LONG b) { return static_cast<LONG>((int64_t{a} + b) >> 1); };
  auto middle = [&half](const RECT& a, const RECT& b) {
    return CornersOf(RECT{half(a.left, b.left), half(a.top, b.top), half(a.right, b.right),
                          half(a.bottom, b.bottom)});
  };
  // The line of dashes and dots runs on the whole box, so that their places do not
  // depend on what is painted.
  const Corners line = middle(outer, inner);
  // A side that lies wholly beyond the clip has both its edges moved to just beyond it,
  // its width further out, so that no coordinate grows past what the drawing holds; the
  // corners that show keep their diagonals, since only sides out of sight move.
  const auto pull = [](LONG& a, LONG& b, LONG to) { a = b = to; };
  if (outer.left < clip.left - 1 && inner.left < clip.left - 1)
    pull(outer.left, inner.left, clip.left - 1 - std::max(0, widths[sLeft]));
  if (outer.top < clip.top - 1 && inner.top < clip.top - 1)
    pull(outer.top, inner.top, clip.top - 1 - std::max(0, widths[sTop]));
  if (outer.right > clip.right + 1 && inner.right > clip.right + 1)
    pull(outer.right, inner.right, clip.right + 1 + std::max(0, widths[sRight]));
  if (outer.bottom > clip.bottom + 1 && inner.bottom > clip.bottom + 1)
    pull(outer.bottom, inner.bottom, clip.bottom + 1 + std::max(0, widths[sBottom]));
  const Corners o = CornersOf(outer), in = CornersOf(inner);
  Corners m{}, ot{}, it{};
  if (any({bssGroove, bssRidge})) m = middle(outer, inner);
  if (any({bssDouble})) {
    std::array<int, 4> t{};
    for (size_t i = 0; i < 4; ++i)
      t[i] = widths[i] / 3 + (widths[i] % 3 == 2 ? 1 : 0);
    ot = CornersOf(
        RECT{outer.left + t[0], outer.top + t[1], outer.right - t[2], outer.bottom - t[3]});
    it = CornersOf(
        RECT{inner.left - t[0], inner.top - t[1], inner.right + t[2], inner.bottom + t[3]});
  }
  const int32_t flag = PaletteFlag();
  if (background != clNone && any({bssDashed, bssDotted, bssDouble})) {
    HRGN ring = CreateRectRgnIndirect(&outer);
    HRGN hole = CreateRectRgnIndirect(&inner);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    HBRUSH brush = CreateSolidBrush(DrawColour(background | flag));
    FillRgn(dc, ring, brush);
    DeleteObject(brush);
    DeleteObject(hole);
    DeleteObject(ring);
  }
  auto quad = [](const Corners& a, const Corners& b, size_t i) {
    const size_t j = (i + 1) % 4;
    return Corners{a[i], a[j], b[j], b[i]};
  };
  std::vector<POINT> path;
  for (size_t i = 0; i < 4; ++i) {
    const TColor c = colours[i] | flag;
    const COLORREF plain = DrawColour(c), dark = DrawColour(Darker(c));
    const bool leftTop = i == sLeft || i == sTop;
    const int side = static_cast<int>(i);
    switch (style[i]) {
    case bssSolid:
      FillSide(dc, quad(o, in, i), plain, printing, side, clip);
      break;
    case bssInset:
      FillSide(dc, quad(o, in, i), leftTop ? dark : plain, printing, side, clip);
      break;
    case bssOutset:
      FillSide(dc, quad(o, in, i), leftTop ? plain : dark, printing, side, clip);
      break;
    case bssGroove:
    case bssRidge: {
      const bool groove = style[i] == bssGroove;
      FillSide(dc, quad(o, m, i), (leftTop == groove) ? dark : plain, printing, side, clip);
      FillSide(dc, quad(m, in, i), (leftTop != groove) ? dark : plain, printing, side, clip);
      break;
    }
    case bssDouble:
      FillSide(dc, quad(o, ot, i), plain, printing, side, clip);
      FillSide(dc, quad(it, in, i), plain, printing, side, clip);
      break;
    case bssDashed:
    case bssDotted: {
      if (path.empty()) path.push_back(line[i]);
      path.push_back(line[(i + 1) % 4]);
      const size_t next = i + 1;
      const bool continues = next < 4 && style[next] == style[i] && colours[next] == colours[i] &&
                             widths[next] == widths[i];
      if (!continues) {
        // a path begun on the left side and run round to the bottom ends where it began
        StrokeBorderPath(dc, path, widths[i], style[i] == bssDotted, plain, clip);
        path.clear();
      }
      break;
    }
    default:
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Bitmap regions and printing

HRGN RegionFromBitmap(TBitmap* bitmap, const XFORM& transform, TColor transparentColour) {
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  const std::vector<uint32_t> pixels = bitmap->ReadPixels();
  const COLORREF key = DrawColour(transparentColour);
  const uint32_t keyPixel = (static_cast<uint32_t>(GetRValue(key)) << 16) |
                            (static_cast<uint32_t>(GetGValue(key)) << 8) | GetBValue(key);
  constexpr size_t kBatch = 2000;
  std::vector<RECT> rects;
  rects.reserve(100);
  HRGN result = nullptr;
  auto flush = [&]() {
    if (rects.empty()) return;
    std::vector<uint8_t> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, w, h};
    std::copy(rects.begin(), rects.end(), reinterpret_cast<RECT*>(data->Buffer));
    HRGN part = ExtCreateRegion(&transform, static_cast<DWORD>(buffer.size()), data);
    if (!result) {
      result = part;
    } else if (part) {
      CombineRgn(result, result, part, RGN_OR);
      DeleteObject(part);
    }
    rects.clear();
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = &pixels[static_cast<size_t>(y) * static_cast<size_t>(w)];
    for (int32_t x = 0; x < w;) {
      if (row[x] == keyPixel) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < w && row[x] != keyPixel)
        ++x;
      rects.push_back(RECT{start, y, x, y + 1});
      if (rects.size() == kBatch) flush();
    }
  }
  flush();
  return result;
}

void PrintBitmap(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                 HBITMAP bitmap) {
  if (!bitmap) return;
  HDC dc = nullptr;
  HPALETTE oldPalette = nullptr;
  AllocRec* bits = nullptr;
  try {
    dc = canvas->GetHandle();
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bits = AllocateBuffer(bm.bmWidth * bm.bmHeight * 4);
    if (HPALETTE palette = ScreenPalette()) {
      oldPalette = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
    HDC memory = CreateCompatibleDC(dc);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits->memory, &info,
              DIB_RGB_COLORS);
    DeleteDC(memory);
    StretchDIBits(dc, x, y, width, height, 0, 0, bm.bmWidth, bm.bmHeight, bits->memory, &info,
                  DIB_RGB_COLORS, SRCCOPY);
  } catch (...) {
  }
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  FreeBuffer(bits);
}

void PrintMaskedBitmap(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                       TBitmap* image, TBitmap* mask, int32_t firstRow, int32_t rowCount) {
  if (!image || image->Empty() || !mask || rowCount <= 0 || image->GetWidth() <= 0) return;
  try {
    HDC dc = canvas->GetHandle();
    const int32_t w = image->GetWidth();
    TBitmap imageBand, maskBand;
    imageBand.Assign(image);
    maskBand.Assign(mask);
    if (rowCount != image->GetHeight()) {
      // the band's rows of both bitmaps
      auto cut = [&](TBitmap& band, TBitmap* whole) {
        std::vector<uint32_t> all = whole->ReadPixels();
        std::vector<uint32_t> rows(static_cast<size_t>(w) * static_cast<size_t>(rowCount),
                                   0x00FFFFFFu);
        for (int32_t r = 0; r < rowCount; ++r) {
          const int32_t from = firstRow + r;
          if (from < 0 || from >= whole->GetHeight() || whole->GetWidth() != w) continue;
          std::copy_n(&all[static_cast<size_t>(from) * static_cast<size_t>(w)], w,
                      &rows[static_cast<size_t>(r) * static_cast<size_t>(w)]);
        }
        band.SetPixels(w, rowCount, rows.data());
      };
      cut(imageBand, image);
      cut(maskBand, mask);
    }
    // the masked-out pixels of the band become white
    HDC bandDc = imageBand.GetCanvas()->GetHandle();
    SetBkColor(bandDc, RGB(255, 255, 255));
    SetTextColor(bandDc, RGB(0, 0, 0));
    BitBlt(bandDc, 0, 0, w, rowCount, maskBand.GetCanvas()->GetHandle(), 0, 0, SRCPAINT);

    SIZE viewport{1, 1}, window{1, 1};
    POINT origin{};
    GetViewportExtEx(dc, &viewport);
    GetWindowExtEx(dc, &window);
    GetWindowOrgEx(dc, &origin);
    const double sx = window.cx ? static_cast<double>(viewport.cx) / window.cx : 1.0;
    const double sy = window.cy ? static_cast<double>(viewport.cy) / window.cy : 1.0;
    XFORM transform{};
    transform.eM11 = static_cast<float>(static_cast<double>(width) / w * sx);
    transform.eM22 = static_cast<float>(static_cast<double>(height) / rowCount * sy);
    transform.eDx = static_cast<float>((x - origin.x) * sx);
    transform.eDy = static_cast<float>(y * sy);
    HRGN visible = RegionFromBitmap(&maskBand, transform, clWhite);
    if (!visible) return;
    HRGN old = CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = GetClipRgn(dc, old) == 1;
    if (hadClip) CombineRgn(visible, visible, old, RGN_AND);
    SelectClipRgn(dc, visible);
    PrintBitmap(canvas, x, y, width, height, imageBand.GetHandle());
    SelectClipRgn(dc, hadClip ? old : nullptr);
    DeleteObject(old);
    DeleteObject(visible);
  } catch (...) {
  }
}

void StretchDrawMasked(HDC dc, TBitmap* image, TBitmap* mask, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
  if (!image || image->Empty() || !mask || mask->Empty()) return;
  if (MonochromeDevice(dc)) return;
  TransparentStretchBlt(dc, x, y, width, height, image->GetCanvas()->GetHandle(), 0, 0,
                        image->GetWidth(), image->GetHeight(), mask->GetCanvas()->GetHandle(), 0,
                        0);
}
