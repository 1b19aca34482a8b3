// Internal records of the graphics interface: GDI objects behind their handles, device
// context state, and the services the drawing, text and raster sources share.
#pragma once

#include "platform/win/WinInternal.h"

#include <pango/pango.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vwin {

enum class ObjKind { Pen, Brush, Font, Bitmap, Region, Palette, DC };

struct GdiObject {
  explicit GdiObject(ObjKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  ObjKind kind;
  bool stock = false;
  void* handle = nullptr;
};

struct PenObj : GdiObject {
  PenObj() : GdiObject(ObjKind::Pen) {}
  UINT style = PS_SOLID;
  int width = 0;
  COLORREF color = 0;
  bool dcPen = false; // the stock DC_PEN: uses the DC's pen colour
  bool geometric = false;
  UINT cap = PS_ENDCAP_ROUND;
  UINT join = PS_JOIN_ROUND;
  std::vector<double> dashes; // on and off lengths in logical units; empty: solid
};

// A recorded path: figures of logical points; a figure may be closed.
struct PathFigure {
  std::vector<POINT> points;
  bool closed = false;
};

struct BrushObj : GdiObject {
  BrushObj() : GdiObject(ObjKind::Brush) {}
  ~BrushObj() override;
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  cairo_surface_t* pattern = nullptr; // BS_PATTERN: RGB24 copy of the bitmap
  bool monoPattern = false;           // pattern from a monochrome bitmap: text/background colours
  bool dcBrush = false;               // the stock DC_BRUSH
};

struct FontFace;

struct FontObj : GdiObject {
  FontObj() : GdiObject(ObjKind::Font) {}
  LOGFONTW lf{};
  std::shared_ptr<FontFace> face; // realised on first use
};

struct BitmapObj : GdiObject {
  BitmapObj() : GdiObject(ObjKind::Bitmap) {}
  ~BitmapObj() override;
  int width = 0;
  int height = 0;
  // Bits per pixel as callers see them: device bitmaps have 1 (monochrome, kept as black
  // and white pixels) or 32; DIB sections 1, 4, 8, 16, 24 or 32.
  int bpp = 32;
  cairo_surface_t* surface = nullptr; // the pixels as drawing sees them
  bool dib = false;
  bool bottomUp = false;
  std::vector<RGBQUAD> colors; // colour table of a DIB section of 8 bits or fewer
  // The caller's pixels of a DIB section laid out otherwise than the surface (bottom-up or
  // not 32 bits per pixel): brought into the surface before drawing, written back after.
  std::vector<uint8_t> bits;
  HDC selectedInto = nullptr;
};

// A bitmap that raster operations treat as monochrome: a device bitmap of 1 bit per pixel,
// or a DIB section of 1 bit per pixel whose colours are black and white.
bool IsMonoBitmap(const BitmapObj* b);
// Between a DIB section's own pixels and its surface; pixels of indexed DIB sections take
// the colour table entry nearest to them.
void DibToSurface(BitmapObj* b);
void SurfaceToDib(BitmapObj* b);

struct RegionObj : GdiObject {
  RegionObj() : GdiObject(ObjKind::Region), rgn(cairo_region_create()) {}
  ~RegionObj() override { cairo_region_destroy(rgn); }
  cairo_region_t* rgn;
};

struct PaletteObj : GdiObject {
  PaletteObj() : GdiObject(ObjKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct DCState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT align = 0;
  int breakExtra = 0;
  int breakCount = 0;
  int charExtra = 0;
  // SetTextContext's units around the text measured and drawn next (logical order), and
  // whether each side is in the text's font.
  std::u16string contextBefore;
  std::u16string contextAfter;
  bool contextSameFontBefore = true;
  bool contextSameFontAfter = true;
  int stretchMode = BLACKONWHITE;
  POINT brushOrg{};
  int mapMode = MM_TEXT;
  POINT winOrg{};
  POINT vpOrg{};
  SIZE winExt{1, 1};
  SIZE vpExt{1, 1};
  POINT cur{};
  cairo_region_t* clip = nullptr; // device coordinates; nullptr: none
  COLORREF dcBrush = 0xFFFFFF;
  COLORREF dcPen = 0;
  int polyFill = ALTERNATE;
  bool pathOpen = false; // between BeginPath and EndPath
  bool pathDone = false; // EndPath closed a path that is waiting to be drawn
  std::vector<PathFigure> path;
};

enum class DCType { Window, Memory, Printer };

struct DCObj : GdiObject {
  DCObj() : GdiObject(ObjKind::DC) {}
  ~DCObj() override;
  DCType type = DCType::Memory;
  HWND wnd = nullptr;
  bool client = true;
  cairo_region_t* limit = nullptr; // surface coordinates a window DC may touch
  POINT origin{};                  // device (0, 0) in surface coordinates
  HBITMAP bitmap = nullptr;        // memory DC
  DCState s;
  std::vector<DCState> saved;
  // Printer DC: the document's PDF surface, whose user space is the printer's pixels,
  // and whether a page is open on it (drawing outside a page does nothing).
  std::string pdfFile;
  cairo_surface_t* pdf = nullptr;
  bool pageOpen = false;
  int pageWidth = 0;
  int pageHeight = 0;
  int dpi = 96;
  bool dirty = false;
  RECT dirtyBox{};
};

// An icon or cursor made of an image: premultiplied ARGB pixels and, for cursors, the hot
// spot; a cursor registered from a standard one keeps that shape.
struct IconRec {
  ~IconRec();
  int width = 0;
  int height = 0;
  cairo_surface_t* image = nullptr;
  POINT hotspot{};
  bool cursor = false;
  bool shared = false; // standard or registered: DestroyIcon leaves it
  LPCWSTR standard = nullptr;
};
// The record behind an icon or cursor handle made of an image, or nullptr.
IconRec* FindIcon(HICON icon);

// Handle table
void* AddObject(std::unique_ptr<GdiObject> obj);
GdiObject* GetObj(void* handle);
template <typename T>
T* GetAs(void* handle, ObjKind kind) {
  GdiObject* o = GetObj(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline DCObj* GetDC_(HDC dc) {
  return GetAs<DCObj>(dc, ObjKind::DC);
}

// The surface a DC draws on (bottom-up DIBs are brought in first), or nullptr. A printer's
// is a vector surface: shapes and text stay shapes and text, and no pixel can be read back.
cairo_surface_t* DCSurface(DCObj* dc);
inline bool IsVectorDC(const DCObj* dc) {
  return dc->type == DCType::Printer;
}
// The surface rectangle the DC may draw in: a printer's page, the pixels of an image.
cairo_rectangle_int_t SurfaceBounds(DCObj* dc);
// Writes the result of a raster operation over the surface box (x, y, w, h) of a vector DC,
// inside clip (surface coordinates). Each bit of a destination pixel d becomes
// (d AND keep) XOR set, keep and set given per pixel (w x h, rows top down): keep 0 writes
// set, keep white and set 0 leaves the pixel, anything else blends with the page (multiply,
// then difference), which is exact for black and white and close for other colours.
void CombineOnVector(DCObj* dc, int x, int y, int w, int h, const std::vector<uint32_t>& set,
                     const std::vector<uint32_t>& keep, const cairo_region_t* clip);
// After drawing: writes back bottom-up DIB pixels and records the area for presenting.
void DCDrew(DCObj* dc, const cairo_rectangle_int_t& surfaceBox);
// The region of the surface drawing may touch (window limit and clip region), owned by
// the caller.
cairo_region_t* EffectiveClip(DCObj* dc);
// Adds the ellipse with centre (cx, cy) and radii rx, ry to cr's path (nothing when flat).
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
// Clips cr to the rectangles of the region (in cr's current user space).
void ClipToRegion(cairo_t* cr, const cairo_region_t* rgn);
// Combines r with other by a region mode (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF; RGN_COPY
// replaces r's content); false for an unknown mode.
bool CombineRegionInto(cairo_region_t* r, const cairo_region_t* other, int mode);
// The pixels of a bitmap for direct access (bottom-up DIB sections brought in first), and
// the notice that they changed.
cairo_surface_t* BitmapSurface(HBITMAP bitmap);
void BitmapChanged(HBITMAP bitmap);
// A Cairo context with the clip and the logical-to-device transform of the DC.
cairo_t* BeginDraw(DCObj* dc);
void EndDraw(DCObj* dc, cairo_t* cr);
// Logical to device (surface-relative when surface is true) coordinates.
POINT ToDevice(DCObj* dc, POINT p);
POINT ToLogical(DCObj* dc, POINT p);
double ScaleX(DCObj* dc);
double ScaleY(DCObj* dc);
void SetSourceColor(cairo_t* cr, COLORREF c);
COLORREF ResolveColor(COLORREF c);

// Text services
struct FontFace {
  PangoFontDescription* desc = nullptr;
  PangoFont* font = nullptr;
  PangoFontset* fontset = nullptr;
  TEXTMETRICW tm{};
  int underlinePos = 0; // below the baseline, pixels
  int underlineSize = 1;
  int strikePos = 0; // above the baseline
  int strikeSize = 1;
  std::mutex mutex;
  std::unordered_map<char32_t, int> advances;
  // The advances of the characters below QuickChars plus one, 0 while not yet measured:
  // read without the lock, as text is measured a few characters at a time.
  static constexpr char16_t QuickChars = 0x2800;
  std::array<std::atomic<int>, QuickChars> quick{};
  ~FontFace();
};
const std::shared_ptr<FontFace>& FaceOf(DCObj* dc);
// Fills tm for the DC's font.
void TextMetricsOf(DCObj* dc, TEXTMETRICW* tm);

} // namespace vwin
