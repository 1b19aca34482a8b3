// Device contexts and GDI objects over Cairo: the handle table and stock objects, window,
// memory and printer page contexts, attributes, coordinate mapping, lines and shapes with
// pens and brushes (binary raster operations included), palettes and pixels.
#include "platform/win/GdiInternal.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vwin {
namespace {

// Guards the table and the handle counter, not the fields of the objects, which the functions
// below read and write without it. It is recursive, so a thread that holds it may enter the table
// functions again.
std::recursive_mutex gObjMutex;
// The table owns the objects. A pointer taken from it is borrowed and lasts only until
// RemoveObject erases the entry, which destroys the object at once.
std::unordered_map<void*, std::unique_ptr<GdiObject>> gObjects;
uintptr_t gNextObj = 0x30010;
// Bumped whenever an object leaves the table. Handles are never reused, so a thread's
// last look-up stays right until the count changes; drawing asks for the same DC again
// and again, and the cache spares it the table lock.
std::atomic<uint64_t> gObjRemovals{0};

// One remembered look-up per thread. It counts as a hit only while removals equals gObjRemovals,
// so a single removal anywhere invalidates the entry of each thread without touching it.
struct LastLookup {
  void* handle = nullptr;
  GdiObject* obj = nullptr;
  uint64_t removals = 0;
};
thread_local LastLookup tLast;

// Takes an object out of the table (the caller holds the lock).
void RemoveObject(void* h) {
  // The count moves only when an entry was really erased, so an unknown handle does not cost the
  // threads their cached look-ups.
  if (gObjects.erase(h)) gObjRemovals.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

// Takes ownership and gives out the next handle: the first object gets 0x30010, the second
// 0x30018. The object learns its own handle before it enters the table, so code holding only the
// object can still name it, as NewDC's callers do.
void* AddObject(std::unique_ptr<GdiObject> obj) {
  std::lock_guard lock(gObjMutex);
  void* h = reinterpret_cast<void*>(gNextObj);
  gNextObj += 8;
  obj->handle = h;
  gObjects[h] = std::move(obj);
  return h;
}

// Finds an object by handle, or nullptr for a handle that is unknown or already removed. The kind
// is not checked here; callers compare it themselves or go through GetAs.
GdiObject* GetObj(void* handle) {
  // The count is read before the table is searched. If another thread removes something in
  // between, the cache entry carries the older count and misses next time; reading it afterwards
  // could mark a dead pointer as current.
  const uint64_t removals = gObjRemovals.load(std::memory_order_acquire);
  if (handle && tLast.handle == handle && tLast.removals == removals) return tLast.obj;
  std::lock_guard lock(gObjMutex);
  auto it = gObjects.find(handle);
  if (it == gObjects.end()) return nullptr;
  tLast = {handle, it->second.get(), removals};
  return it->second.get();
}

BrushObj::~BrushObj() {
  if (pattern) cairo_surface_destroy(pattern);
}

BitmapObj::~BitmapObj() {
  if (surface) cairo_surface_destroy(surface);
}

// Frees the regions the context owns: its limit, its current clip and the clip copy in each saved
// state. This is why SaveDC must copy the clip and RestoreDC must hand it over rather than share
// it. A document still open is closed here too.
DCObj::~DCObj() {
  if (limit) cairo_region_destroy(limit);
  if (s.clip) cairo_region_destroy(s.clip);
  for (auto& st : saved)
    if (st.clip) cairo_region_destroy(st.clip);
  if (pdf) cairo_surface_destroy(pdf);
}

// Reduces a COLORREF to plain 0x00BBGGRR by its top byte. With 2 there, 0x02FF0000 becomes
// 0xFF0000, pure blue; with 1 the low bits are an index rather than a colour.
COLORREF ResolveColor(COLORREF c) {
  // Palette-relative colours name their RGB value; palette indexes have no palette here.
  if ((c >> 24) == 2) return c & 0xFFFFFF;
  // An index cannot be looked up, so it becomes black: 0x01000005 gives 0.
  if ((c >> 24) == 1) return 0;
  return c & 0xFFFFFF;
}

void SetSourceColor(cairo_t* cr, COLORREF c) {
  c = ResolveColor(c);
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

namespace {

// Swaps the byte order between the two colour layouts: a COLORREF keeps red in the low byte, a
// Cairo RGB24 pixel keeps blue there. RGB(255, 128, 0) is 0x0080FF as a COLORREF and 0xFF8000 as a
// pixel. FromPixel is the reverse.
uint32_t ToPixel(COLORREF c) {
  c = ResolveColor(c);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
COLORREF FromPixel(uint32_t p) {
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Indexed directly by the stock object constants. An index that MakeStock does not fill, such as
// 9, stays null and GetStockObject returns it so.
HGDIOBJ gStock[20];
HBRUSH gSysBrushes[31];
std::once_flag gStockOnce;
// The screen's bits per pixel as the display's device contexts report them when a test has
// set them (else 0: the backend's screen tells), and the static colours a palette-based
// screen reserves.
std::atomic<int> gScreenBits{0};
constexpr int NumStaticColours = 20;

// Runs once, under gStockOnce. Nothing called from here may reach EnsureStock again, for example
// by making a DC, since re-entering call_once on the same flag from inside it deadlocks.
void MakeStock() {
  // The stock mark is what keeps these shared objects alive: DeleteObject answers TRUE for them
  // but leaves them in the table.
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_unique<BrushObj>();
    b->style = style;
    b->color = c;
    b->stock = true;
    return AddObject(std::move(b));
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_unique<PenObj>();
    p->style = style;
    p->color = c;
    p->stock = true;
    return AddObject(std::move(p));
  };
  // A negative height asks for the character height without internal leading, in the usual LOGFONT
  // sense. The face name is copied without its terminator, so this relies on the rest of
  // lfFaceName being zero and on the names being shorter than LF_FACESIZE.
  auto font = [](const char16_t* face, int height, bool fixed) {
    auto f = std::make_unique<FontObj>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = FW_NORMAL;
    f->lf.lfPitchAndFamily = fixed ? FIXED_PITCH : VARIABLE_PITCH;
    std::u16string n(face);
    std::copy(n.begin(), n.end(), f->lf.lfFaceName);
    f->stock = true;
    return AddObject(std::move(f));
  };
  gStock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
  gStock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
  gStock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
  gStock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
  gStock[BLACK_BRUSH] = brush(BS_SOLID, 0);
  gStock[NULL_BRUSH] = brush(BS_NULL, 0);
  gStock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
  gStock[BLACK_PEN] = pen(PS_SOLID, 0);
  gStock[NULL_PEN] = pen(PS_NULL, 0);
  gStock[OEM_FIXED_FONT] = font(u"Courier New", -13, true);
  gStock[ANSI_FIXED_FONT] = font(u"Courier New", -13, true);
  gStock[ANSI_VAR_FONT] = font(u"Tahoma", -11, false);
  gStock[SYSTEM_FONT] = font(u"Tahoma", -11, false);
  gStock[DEVICE_DEFAULT_FONT] = font(u"Tahoma", -11, false);
  gStock[SYSTEM_FIXED_FONT] = font(u"Courier New", -13, true);
  gStock[DEFAULT_GUI_FONT] = font(u"Tahoma", -11, false);
  auto pal = std::make_unique<PaletteObj>();
  pal->stock = true;
  for (int i = 0; i < NumStaticColours; i++) {
    // The 20 static colours: the first and last ten of the system palette.
    static const BYTE rgb[NumStaticColours][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    pal->entries.push_back(PALETTEENTRY{rgb[i][0], rgb[i][1], rgb[i][2], 0});
  }
  gStock[DEFAULT_PALETTE] = AddObject(std::move(pal));
  // These two hold no colour of their own. The flags refer drawing to the colours kept in the DC's
  // state, which SetDCBrushColor and SetDCPenColor change, so one shared object can look different
  // in each DC.
  auto dcb = std::make_unique<BrushObj>();
  dcb->dcBrush = true;
  dcb->stock = true;
  gStock[DC_BRUSH] = AddObject(std::move(dcb));
  auto dcp = std::make_unique<PenObj>();
  dcp->dcPen = true;
  dcp->stock = true;
  gStock[DC_PEN] = AddObject(std::move(dcp));
  // The system colours are read at this moment; the brushes keep these values if GetSysColor later
  // answers differently.
  for (int i = 0; i < 31; i++)
    gSysBrushes[i] = static_cast<HBRUSH>(brush(BS_SOLID, GetSysColor(i)));
}

void EnsureStock() {
  std::call_once(gStockOnce, MakeStock);
}

// Makes a DC with the stock pen, brush, font and palette selected, so drawing code finds an object
// for each. The table owns the DC; the raw pointer returned is for filling in the rest, and the
// handle to give out is in its handle field.
DCObj* NewDC(DCType type) {
  EnsureStock();
  auto dc = std::make_unique<DCObj>();
  dc->type = type;
  dc->s.pen = static_cast<HPEN>(gStock[BLACK_PEN]);
  dc->s.brush = static_cast<HBRUSH>(gStock[WHITE_BRUSH]);
  dc->s.font = static_cast<HFONT>(gStock[SYSTEM_FONT]);
  dc->s.palette = static_cast<HPALETTE>(gStock[DEFAULT_PALETTE]);
  DCObj* raw = dc.get();
  AddObject(std::move(dc));
  return raw;
}

// A 1x1 bitmap that memory DCs hold until another is selected.
HBITMAP gDefaultBitmap = nullptr;

HBITMAP gScreenBitmap = nullptr;

// Made on first use. Marked as stock, it can sit in many memory DCs at once, because SelectObject
// does not record an owner for stock bitmaps, and DeleteObject leaves it alone.
HBITMAP DefaultBitmap() {
  if (!gDefaultBitmap) {
    gDefaultBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    GetObj(gDefaultBitmap)->stock = true;
  }
  return gDefaultBitmap;
}

} // namespace

// A rectangle whose right or bottom lies before its left or top gets size 0 instead of a negative
// one: left 10, right 4 gives width 0.
cairo_rectangle_int_t CairoRect(const RECT& r) {
  return cairo_rectangle_int_t{r.left, r.top, std::max<int>(0, r.right - r.left),
                               std::max<int>(0, r.bottom - r.top)};
}

// A memory DC standing for the screen. It holds a 1x1 bitmap of 32 bits instead of the one-bit
// default, so that code asking for the selected bitmap's format sees a colour one. The caller
// deletes the DC, while the bitmap is shared and stays.
HDC CreateScreenDC() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!gScreenBitmap) {
    gScreenBitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    GetObj(gScreenBitmap)->stock = true;
  }
  SelectObject(dc, gScreenBitmap);
  return dc;
}

HBRUSH ResolveSysBrush(int index) {
  EnsureStock();
  return index >= 0 && index < 31 ? gSysBrushes[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Surfaces of DCs

namespace {

// A surface that could not be made (too large, no memory) counts as none.
cairo_surface_t* Usable(cairo_surface_t* s) {
  return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? s : nullptr;
}

} // namespace

// The surface a DC draws on, borrowed from its window, page or bitmap, or nullptr when there is
// none at present: the window is gone, no page is open, or no bitmap is selected. A window DC
// draws on the surface of its top-level window, which is why its coordinates need dc->origin
// added.
cairo_surface_t* DCSurface(DCObj* dc) {
  switch (dc->type) {
  case DCType::Window: {
    Window* w = FindWindowRec(dc->wnd);
    return w ? Usable(EnsureSurface(TopLevelOf(w))) : nullptr;
  }
  case DCType::Printer:
    return dc->pageOpen ? Usable(dc->pdf) : nullptr;
  case DCType::Memory: {
    // A bitmap with its own bits keeps its pixels there and uses the surface as a working copy: it
    // is filled from the bits here and written back by DCDrew. Drawing without DCDrew afterwards
    // would be lost at the next call, which fills the surface from the bits again.
    auto* b = GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap);
    if (!b) return nullptr;
    if (!b->bits.empty())
      DibToSurface(b);
    else if (b->dib)
      cairo_surface_mark_dirty(b->surface); // the caller may have written its pixels
    return b->surface;
  }
  }
  return nullptr;
}

// Must follow each change to a DC's surface, with the changed box in surface coordinates. For a
// bitmap with its own bits it copies the surface back; for other DCs it only gathers a bounding
// box, which PresentWindowDC later shows in one go.
void DCDrew(DCObj* dc, const cairo_rectangle_int_t& box) {
  if (box.width <= 0 || box.height <= 0) return;
  if (dc->type == DCType::Memory) {
    auto* b = GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap);
    if (b && !b->bits.empty()) SurfaceToDib(b);
    return;
  }
  RECT r{box.x, box.y, box.x + box.width, box.y + box.height};
  if (dc->dirty) {
    // The box is a single rectangle around everything: changes at (0,0)-(10,10) and
    // (90,90)-(100,100) leave (0,0)-(100,100) to present.
    UnionRect(&dc->dirtyBox, &dc->dirtyBox, &r);
  } else {
    dc->dirty = true;
    dc->dirtyBox = r;
  }
}

// A page is measured by its own size because a PDF surface is not an image surface, for which
// Cairo would report a width and height of 0. A DC without a surface gets an empty box, so nothing
// passes its clip.
cairo_rectangle_int_t SurfaceBounds(DCObj* dc) {
  if (IsVectorDC(dc)) return cairo_rectangle_int_t{0, 0, dc->pageWidth, dc->pageHeight};
  cairo_surface_t* s = DCSurface(dc);
  return cairo_rectangle_int_t{0, 0, s ? cairo_image_surface_get_width(s) : 0,
                               s ? cairo_image_surface_get_height(s) : 0};
}

// Returns a new region in surface coordinates that the caller must destroy. It starts from the
// limit, or from the whole surface when there is none, and is cut by the program's clip.
cairo_region_t* EffectiveClip(DCObj* dc) {
  cairo_region_t* r;
  if (dc->limit) {
    r = cairo_region_copy(dc->limit);
  } else {
    cairo_rectangle_int_t all = SurfaceBounds(dc);
    r = cairo_region_create_rectangle(&all);
  }
  // The program's clip is kept relative to the DC's origin, the limit relative to the surface.
  // With origin (10,20), a clip at (0,0) covers the surface from (10,20). The shift is done on a
  // copy, so the stored clip stays as set.
  if (dc->s.clip) {
    cairo_region_t* c = cairo_region_copy(dc->s.clip);
    cairo_region_translate(c, dc->origin.x, dc->origin.y);
    cairo_region_intersect(r, c);
    cairo_region_destroy(c);
  }
  return r;
}

// Device pixels per logical unit; negative when the axis runs the other way. In MM_LOMETRIC on a
// 96 dpi screen it is 96 / 254, about 0.378. A zero window extent counts as scale 1 rather than
// dividing by zero.
double ScaleX(DCObj* dc) {
  if (dc->s.mapMode == MM_TEXT || dc->s.winExt.cx == 0) return 1.0;
  return static_cast<double>(dc->s.vpExt.cx) / dc->s.winExt.cx;
}
double ScaleY(DCObj* dc) {
  if (dc->s.mapMode == MM_TEXT || dc->s.winExt.cy == 0) return 1.0;
  return static_cast<double>(dc->s.vpExt.cy) / dc->s.winExt.cy;
}

// The result is relative to the DC's origin, not to the surface; PixelAt adds the origin to reach
// the pixel. With window origin 10, scale 2 and viewport origin 5, logical x 30 becomes (30 - 10)
// * 2 + 5 = 45.
POINT ToDevice(DCObj* dc, POINT p) {
  double x = (p.x - dc->s.winOrg.x) * ScaleX(dc) + dc->s.vpOrg.x;
  double y = (p.y - dc->s.winOrg.y) * ScaleY(dc) + dc->s.vpOrg.y;
  return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// Undoes ToDevice step by step in reverse. Both round to whole units, so at scales other than 1 a
// round trip can land beside the starting point.
POINT ToLogical(DCObj* dc, POINT p) {
  double x = (p.x - dc->s.vpOrg.x) / ScaleX(dc) + dc->s.winOrg.x;
  double y = (p.y - dc->s.vpOrg.y) / ScaleY(dc) + dc->s.winOrg.y;
  return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// Adds an ellipse to the current path by scaling a unit circle. Cairo keeps the path across save
// and restore but not the scaling, so a later stroke has an even line width. A current point left
// in the path would be joined to the arc's start by a line. Nothing is added when a radius is not
// positive.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

// The rectangles are in surface pixels, so this must run before the context gets its mapping
// transform. An empty region adds no rectangle, and clipping to the empty path then shuts out all
// drawing, as wanted for a fully hidden window.
void ClipToRegion(cairo_t* cr, const cairo_region_t* rgn) {
  int n = cairo_region_num_rectangles(rgn);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(rgn, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
}

// Changes r in place and returns false, leaving r alone, for a mode that is none of the five.
bool CombineRegionInto(cairo_region_t* r, const cairo_region_t* other, int mode) {
  switch (mode) {
  case RGN_AND:
    cairo_region_intersect(r, other);
    return true;
  case RGN_OR:
    cairo_region_union(r, other);
    return true;
  case RGN_XOR:
    cairo_region_xor(r, other);
    return true;
  case RGN_DIFF:
    cairo_region_subtract(r, other);
    return true;
  case RGN_COPY:
    // Subtracting the region from itself empties it, so the union that follows amounts to a copy
    // into the existing object.
    cairo_region_subtract(r, r);
    cairo_region_union(r, other);
    return true;
  default:
    return false;
  }
}

// Borrows a temporary memory DC on the stack to reuse DCSurface, so a bitmap with its own bits is
// brought up to date first. The flush lets the caller read the pixels directly. The surface still
// belongs to the bitmap, and the result is nullptr for a handle that is no bitmap.
cairo_surface_t* BitmapSurface(HBITMAP bitmap) {
  DCObj tmp;
  tmp.type = DCType::Memory;
  tmp.bitmap = bitmap;
  cairo_surface_t* s = DCSurface(&tmp);
  tmp.bitmap = nullptr;
  if (s) cairo_surface_flush(s);
  return s;
}

// Call after writing a bitmap's surface directly. It goes straight to DCDrew rather than through
// BitmapSurface, because DCSurface would first copy the old bits over the pixels just written.
void BitmapChanged(HBITMAP bitmap) {
  auto* b = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!b) return;
  cairo_surface_mark_dirty(b->surface);
  DCObj tmp;
  tmp.type = DCType::Memory;
  tmp.bitmap = bitmap;
  DCDrew(&tmp, cairo_rectangle_int_t{0, 0, b->width, b->height});
  tmp.bitmap = nullptr;
}

// Opens a Cairo context set up with the DC's clip and mapping, so callers draw in logical
// coordinates. A context must go back through EndDraw, which frees it and records the change; on
// nullptr there is nothing to draw on and nothing to end.
cairo_t* BeginDraw(DCObj* dc) {
  cairo_surface_t* s = DCSurface(dc);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_region_t* clip = EffectiveClip(dc);
  // Clipping comes before the transforms, as the region counts surface pixels. Cairo applies the
  // transforms below in reverse order to a point: subtract the window origin, scale, then add the
  // viewport origin and the DC's origin, the same sum as ToDevice.
  ClipToRegion(cr, clip);
  cairo_region_destroy(clip);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, dc->origin.x + dc->s.vpOrg.x, dc->origin.y + dc->s.vpOrg.y);
  cairo_scale(cr, ScaleX(dc), ScaleY(dc));
  cairo_translate(cr, -dc->s.winOrg.x, -dc->s.winOrg.y);
  return cr;
}

// Reports the whole clip as changed, not the shape drawn, so no drawing call has to work out its
// own bounds; a narrow clip is what keeps the box small.
void EndDraw(DCObj* dc, cairo_t* cr) {
  double x1, y1, x2, y2;
  // Resetting the transform makes the clip extents come back in surface pixels instead of logical
  // units. They must be read before the context is destroyed. An empty clip gives a box of size 0,
  // which DCDrew drops.
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_destroy(cr);
  cairo_rectangle_int_t box{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                            static_cast<int>(std::ceil(x2 - std::floor(x1))),
                            static_cast<int>(std::ceil(y2 - std::floor(y1)))};
  DCDrew(dc, box);
}

// ---------------------------------------------------------------------------
// Window DCs

HDC CreateWindowDC(Window* w, bool client, const cairo_region_t* limit) {
  // The origin and visible region are taken now and not followed afterwards, so a DC kept while
  // its window moves or is covered goes on using the old ones.
  DCObj* dc = NewDC(DCType::Window);
  dc->wnd = w->handle;
  dc->client = client;
  dc->origin = client ? ClientOriginInTop(w) : WindowOriginInTop(w);
  // The DC owns this region and frees it at its end. The caller's limit is only intersected into
  // it and remains the caller's.
  dc->limit = VisibleRegion(w, client);
  if (limit) cairo_region_intersect(dc->limit, limit);
  return static_cast<HDC>(dc->handle);
}

// Shows what has been drawn since the last call, then starts a new dirty box. A DC with nothing
// new costs no backend call, and when the window has gone meanwhile the pending box is simply
// dropped.
void PresentWindowDC(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || dc->type != DCType::Window || !dc->dirty) return;
  Window* w = FindWindowRec(dc->wnd);
  if (w) CurrentBackend().Present(TopLevelOf(w), dc->dirtyBox);
  dc->dirty = false;
}

void FreeWindowDC(HDC h) {
  // Presenting comes first because the dirty box lives in the DC and would vanish with it.
  PresentWindowDC(h);
  DeleteDC(h);
}

HWND WindowOfDC(HDC h) {
  DCObj* dc = GetDC_(h);
  return dc && dc->type == DCType::Window ? dc->wnd : nullptr;
}

// Shifts the pixels of src by (dx, dy), writing only inside clip; all three are in surface
// coordinates. Target pixels whose source lies outside src or the surface keep their old value, so
// the strip a scroll uncovers is left for the caller to paint.
void MoveSurfacePixels(cairo_surface_t* surface, const RECT& src, int dx, int dy,
                       const cairo_region_t* clip) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // Pixels are 4 bytes wide, so the stride in bytes is turned into one in pixels.
  int stride = cairo_image_surface_get_stride(surface) / 4;
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  RECT s = src;
  RECT all{0, 0, w, h};
  IntersectRect(&s, &s, &all);
  if (IsRectEmpty(&s)) return;
  int sw = s.right - s.left, sh = s.bottom - s.top;
  // The source is copied out first because source and target usually overlap; copying in place
  // would read pixels that were already overwritten.
  std::vector<uint32_t> copy(static_cast<size_t>(sw) * sh);
  for (int y = 0; y < sh; y++)
    std::memcpy(&copy[static_cast<size_t>(y) * sw],
                data + static_cast<size_t>(s.top + y) * stride + s.left,
                static_cast<size_t>(sw) * 4);
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; i++) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    for (int y = r.y; y < r.y + r.height; y++) {
      // Looks back from the target row to the copied row. Scrolling up by 10 (dy = -10) with s.top
      // = 0 fills row 5 from row 15; a result outside 0 to sh - 1 has no source and is skipped.
      int sy = y - dy - s.top;
      if (y < 0 || y >= h || sy < 0 || sy >= sh) continue;
      for (int x = r.x; x < r.x + r.width; x++) {
        int sx = x - dx - s.left;
        if (x < 0 || x >= w || sx < 0 || sx >= sw) continue;
        data[static_cast<size_t>(y) * stride + x] = copy[static_cast<size_t>(sy) * sw + sx];
      }
    }
  }
  cairo_surface_mark_dirty(surface);
}

} // namespace vwin

using namespace vwin;

HBRUSH GetSysColorBrush(int index) {
  return ResolveSysBrush(index);
}

// ---------------------------------------------------------------------------
// DCs

HDC CreateCompatibleDC(HDC) {
  // The DC passed in is ignored: a memory DC starts on the shared one-bit 1x1 bitmap whatever it
  // is meant to match. Drawing is cut to that single pixel until a larger bitmap is selected.
  DCObj* dc = NewDC(DCType::Memory);
  dc->bitmap = DefaultBitmap();
  return static_cast<HDC>(dc->handle);
}

BOOL DeleteDC(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  // Releases the bitmap, so that it can be deleted or selected into another DC. The bitmap itself
  // stays in the table; deleting it is its owner's task.
  if (auto* b = GetAs<BitmapObj>(dc->bitmap, ObjKind::Bitmap))
    if (b->selectedInto == h) b->selectedInto = nullptr;
  std::lock_guard lock(gObjMutex);
  RemoveObject(h);
  return TRUE;
}

int SaveDC(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc) return 0;
  DCState st = dc->s;
  // The saved state needs its own region, since the current one is destroyed or changed as soon as
  // the clip is set again.
  if (st.clip) st.clip = cairo_region_copy(st.clip);
  dc->saved.push_back(st);
  // The level is the stack depth after the push, so the first call returns 1 and 0 is free to mean
  // failure.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative number counts back from the latest: with 3 saved states, -1 means level 3 and -3
  // level 1. Level 0, or one beyond the stack, is refused without changing anything.
  int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  DCState st = dc->saved[static_cast<size_t>(level - 1)];
  // The states above the restored one are dropped, and their clips must be freed here because a
  // DCState does not free its own. The restored state's clip is not freed: it passes to dc->s
  // below, so its entry goes in the resize without a destroy.
  for (int i = level; i < n; i++)
    if (dc->saved[static_cast<size_t>(i)].clip)
      cairo_region_destroy(dc->saved[static_cast<size_t>(i)].clip);
  dc->saved.resize(static_cast<size_t>(level - 1));
  if (dc->s.clip) cairo_region_destroy(dc->s.clip);
  dc->s = st;
  SelectObject(h, st.pen);
  SelectObject(h, st.brush);
  SelectObject(h, st.font);
  return TRUE;
}

// Answers for the screen unless the handle is a printer DC, so a null or unknown handle gets
// screen values as well. The screen counts as 96 dpi.
int GetDeviceCaps(HDC h, int index) {
  DCObj* dc = GetDC_(h);
  bool printer = dc && dc->type == DCType::Printer;
  int dpi = printer ? dc->dpi : 96;
  SIZE scr = CurrentBackend().ScreenSize();
  int wd = printer ? dc->pageWidth : scr.cx, ht = printer ? dc->pageHeight : scr.cy;
  const int setBits = gScreenBits.load();
  const int bits = setBits ? setBits : CurrentBackend().ScreenBitsPerPixel();
  // A screen of 8 bits or fewer reports itself as palette-based; the palette size, colour count
  // and raster flags below all follow from this one test.
  const bool paletted = !printer && bits <= 8;
  switch (index) {
  case DRIVERVERSION:
    return 0x4000;
  case TECHNOLOGY:
    return printer ? DT_RASPRINTER : DT_RASDISPLAY;
  case HORZSIZE:
    // Size in millimetres, from 25.4 mm to the inch: 1920 pixels at 96 dpi give 1920 * 254 / 960 =
    // 508.
    return MulDiv(wd, 254, dpi * 10);
  case VERTSIZE:
    return MulDiv(ht, 254, dpi * 10);
  case HORZRES:
  case PHYSICALWIDTH:
    return wd;
  case VERTRES:
  case PHYSICALHEIGHT:
    return ht;
  case BITSPIXEL:
    return printer ? 32 : bits;
  case PLANES:
    return 1;
  case NUMCOLORS:
    return paletted ? NumStaticColours : -1;
  case RASTERCAPS:
    return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB | (paletted ? RC_PALETTE : 0);
  case LOGPIXELSX:
  case LOGPIXELSY:
    return dpi;
  case SIZEPALETTE:
    return paletted ? 1 << bits : 0;
  case NUMRESERVED:
    return paletted ? NumStaticColours : 0;
  case COLORRES:
    return paletted ? 18 : 24;
  // The page has no unprintable margin, in line with the physical size above being equal to the
  // drawable one.
  case PHYSICALOFFSETX:
  case PHYSICALOFFSETY:
    return 0;
  default:
    return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DCObj* dc = GetDC_(h);
  if (!dc) return nullptr;
  switch (type) {
  case OBJ_PEN:
    return dc->s.pen;
  case OBJ_BRUSH:
    return dc->s.brush;
  case OBJ_FONT:
    return dc->s.font;
  case OBJ_BITMAP:
    return dc->bitmap;
  case OBJ_PAL:
    return dc->s.palette;
  default:
    return nullptr;
  }
}

HWND WindowFromDC(HDC h) {
  return WindowOfDC(h);
}
BOOL GdiFlush() {
  return TRUE;
}

// Only notes the file and page size, given in pixels at dpi; the file is created by StartDocW. The
// order is StartDocW, then StartPage and EndPage for each page, then EndDoc or AbortDoc.
HDC CreatePdfPrinterDC(LPCWSTR fileName, int pageWidth, int pageHeight, int dpi) {
  if (!fileName || pageWidth <= 0 || pageHeight <= 0 || dpi <= 0) return nullptr;
  DCObj* dc = NewDC(DCType::Printer);
  dc->pdfFile = WideNameToSystem(fileName);
  dc->pageWidth = pageWidth;
  dc->pageHeight = pageHeight;
  dc->dpi = dpi;
  return static_cast<HDC>(dc->handle);
}

int StartDocW(HDC h, const DOCINFOW*) {
  DCObj* dc = GetDC_(h);
  // One document at a time: a second start before EndDoc or AbortDoc is refused, so the open
  // surface is not lost.
  if (!dc || dc->type != DCType::Printer || dc->pdf) return 0;
  // The paper in points; the surface's user space counts the printer's pixels, so shapes,
  // text and images are placed as on any other DC and stay vectors and text in the file.
  double pw = dc->pageWidth * 72.0 / dc->dpi, ph = dc->pageHeight * 72.0 / dc->dpi;
  dc->pdf = cairo_pdf_surface_create(dc->pdfFile.c_str(), pw, ph);
  if (cairo_surface_status(dc->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(dc->pdf);
    dc->pdf = nullptr;
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // One unit of user space is now a printer pixel: at 600 dpi the factor is 0.12, and a page 4960
  // pixels wide covers 595.2 points. Parts Cairo must turn into an image use the printer's
  // resolution.
  cairo_surface_set_device_scale(dc->pdf, 72.0 / dc->dpi, 72.0 / dc->dpi);
  cairo_surface_set_fallback_resolution(dc->pdf, dc->dpi, dc->dpi);
  dc->pageOpen = false;
  return 1;
}

int StartPage(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->pdf) return 0;
  // Opens the page for drawing. Until this is set DCSurface returns nullptr, so drawing calls
  // between pages have no effect.
  dc->pageOpen = true;
  // White paper under everything: raster operations that blend with the page (inverting,
  // multiplying) find white where nothing was drawn, as on a printer's page.
  cairo_t* cr = cairo_create(dc->pdf);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return 1;
}

int EndPage(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->pdf || !dc->pageOpen) return 0;
  cairo_surface_show_page(dc->pdf);
  dc->pageOpen = false;
  // A write error stays in the surface's status, so a failure on an earlier page shows up here as
  // well.
  return cairo_surface_status(dc->pdf) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

int EndDoc(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->pdf) return 0;
  if (dc->pageOpen) EndPage(h);
  // Finishing writes out the rest of the file, so the status must be read after it and before the
  // surface is destroyed. An error here means the file is incomplete.
  cairo_surface_finish(dc->pdf);
  bool ok = cairo_surface_status(dc->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(dc->pdf);
  dc->pdf = nullptr;
  return ok ? 1 : 0;
}

int AbortDoc(HDC h) {
  DCObj* dc = GetDC_(h);
  if (!dc || !dc->pdf) return 0;
  // Destroying the surface closes the file and still writes to it, so the deletion has to come
  // after.
  cairo_surface_destroy(dc->pdf);
  dc->pdf = nullptr;
  dc->pageOpen = false;
  DeleteFile(dc->pdfFile);
  return 1;
}

// ---------------------------------------------------------------------------
// Objects

HGDIOBJ GetStockObject(int index) {
  EnsureStock();
  if (index < 0 || index >= 20) return nullptr;
  return gStock[index];
}

// Selects by the object's own kind and returns what was selected before, which callers keep to put
// back later. The DC does not own what is selected. Palettes are refused here; they go through
// SelectPalette.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DCObj* dc = GetDC_(h);
  GdiObject* o = GetObj(obj);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
  case ObjKind::Pen:
    old = dc->s.pen;
    dc->s.pen = static_cast<HPEN>(obj);
    break;
  case ObjKind::Brush:
    old = dc->s.brush;
    dc->s.brush = static_cast<HBRUSH>(obj);
    break;
  case ObjKind::Font:
    old = dc->s.font;
    dc->s.font = static_cast<HFONT>(obj);
    break;
  case ObjKind::Region: {
    // A region is copied into the clip rather than selected, so the answer is the region's
    // complexity code dressed up as a handle, not a previous object.
    int r = SelectClipRgn(h, static_cast<HRGN>(obj));
    return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
  }
  case ObjKind::Bitmap: {
    if (dc->type != DCType::Memory) return nullptr;
    auto* b = static_cast<BitmapObj*>(o);
    // A bitmap can be in only one living DC at a time; stock bitmaps are exempt because many DCs
    // hold them by default.
    if (b->selectedInto && b->selectedInto != h && GetDC_(b->selectedInto) && !b->stock)
      return nullptr;
    old = dc->bitmap;
    // The old bitmap is released before the new one is marked. In the other order, selecting the
    // bitmap that is already selected would wipe its own mark.
    if (auto* ob = GetAs<BitmapObj>(old, ObjKind::Bitmap))
      if (ob->selectedInto == h) ob->selectedInto = nullptr;
    dc->bitmap = static_cast<HBITMAP>(obj);
    if (!b->stock) b->selectedInto = h;
    // The clip was set for the previous bitmap, so the new one starts without it and can be drawn
    // on over its full size.
    if (dc->s.clip) {
      cairo_region_destroy(dc->s.clip);
      dc->s.clip = nullptr;
    }
    break;
  }
  default:
    return nullptr;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = GetObj(obj);
  // DCs are refused here because DeleteDC must also release their bitmap.
  if (!o || o->kind == ObjKind::DC) return FALSE;
  if (o->stock) return TRUE;
  // A bitmap still selected into a living DC is not deleted, as the DC would lose its surface. The
  // caller must select another bitmap first.
  if (o->kind == ObjKind::Bitmap && static_cast<BitmapObj*>(o)->selectedInto &&
      GetDC_(static_cast<BitmapObj*>(o)->selectedInto))
    return FALSE;
  std::lock_guard lock(gObjMutex);
  RemoveObject(obj);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  GdiObject* o = GetObj(obj);
  if (!o) return 0;
  switch (o->kind) {
  case ObjKind::Pen:
    return OBJ_PEN;
  case ObjKind::Brush:
    return OBJ_BRUSH;
  case ObjKind::Font:
    return OBJ_FONT;
  case ObjKind::Bitmap:
    return OBJ_BITMAP;
  case ObjKind::Region:
    return OBJ_REGION;
  case ObjKind::Palette:
    return OBJ_PAL;
  case ObjKind::DC:
    return static_cast<DCObj*>(o)->type == DCType::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

// A null buffer asks for the size needed. Pens, brushes and bitmaps are written whole or not at
// all (0 is returned), while a font is cut to the size given.
int GetObjectW(HGDIOBJ obj, int size, LPVOID buffer) {
  GdiObject* o = GetObj(obj);
  if (!o) return 0;
  switch (o->kind) {
  case ObjKind::Pen: {
    auto* p = static_cast<PenObj*>(o);
    LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
    if (!buffer) return sizeof lp;
    if (size < static_cast<int>(sizeof lp)) return 0;
    std::memcpy(buffer, &lp, sizeof lp);
    return sizeof lp;
  }
  case ObjKind::Brush: {
    auto* b = static_cast<BrushObj*>(o);
    LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
    if (!buffer) return sizeof lb;
    if (size < static_cast<int>(sizeof lb)) return 0;
    std::memcpy(buffer, &lb, sizeof lb);
    return sizeof lb;
  }
  case ObjKind::Font: {
    auto* f = static_cast<FontObj*>(o);
    if (!buffer) return sizeof(LOGFONTW);
    int n = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(buffer, &f->lf, static_cast<size_t>(n));
    return n;
  }
  case ObjKind::Bitmap: {
    auto* b = static_cast<BitmapObj*>(o);
    DIBSECTION ds{};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = b->width;
    ds.dsBm.bmHeight = b->height;
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
    // Rows of a plain bitmap are padded to 2 bytes at one bit per pixel: width 17 gives ((17 + 15)
    // / 16) * 2 = 4. Other depths report 4 bytes per pixel, whatever bmBitsPixel says.
    ds.dsBm.bmWidthBytes = b->bpp == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
    if (b->dib) {
      // DIB rows are padded to 4 bytes.
      ds.dsBm.bmWidthBytes = ((b->width * b->bpp + 31) / 32) * 4;
      // The pointer leads to the live pixels, not to a copy, so what the caller writes there
      // appears in the bitmap; DCSurface picks such changes up before each drawing.
      ds.dsBm.bmBits = !b->bits.empty()
                           ? static_cast<void*>(b->bits.data())
                           : static_cast<void*>(cairo_image_surface_get_data(b->surface));
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = b->width;
      // The sign of the height tells the row order: positive when the first row in memory is the
      // bottom one.
      ds.dsBmih.biHeight = b->bottomUp ? b->height : -b->height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
      ds.dsBmih.biClrUsed = static_cast<DWORD>(b->colors.size());
      ds.dsBmih.biSizeImage = static_cast<DWORD>(ds.dsBm.bmWidthBytes * b->height);
    }
    if (!buffer) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
    // DIBSECTION begins with the BITMAP, so a caller with the smaller buffer gets just that first
    // part of the same structure.
    int n = (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) ? sizeof(DIBSECTION)
                                                                     : sizeof(BITMAP);
    if (size < n) return 0;
    std::memcpy(buffer, &ds, static_cast<size_t>(n));
    return n;
  }
  case ObjKind::Palette: {
    auto n = static_cast<WORD>(static_cast<PaletteObj*>(o)->entries.size());
    if (buffer && size >= 2) std::memcpy(buffer, &n, 2);
    return 2;
  }
  default:
    return 0;
  }
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID buffer) {
  GdiObject* o = GetObj(obj);
  // Only fonts contain text, so the other kinds share the wide version. LOGFONTA and LOGFONTW
  // agree up to the face name; that part is copied as it is, and the name is converted and cut to
  // 31 bytes, which leaves a closing zero.
  if (o && o->kind == ObjKind::Font) {
    auto* f = static_cast<FontObj*>(o);
    LOGFONTA a{};
    std::memcpy(&a, &f->lf, offsetof(LOGFONTA, lfFaceName));
    auto name = WideToAnsi(std::u16string(f->lf.lfFaceName));
    std::memcpy(a.lfFaceName, name.data(), std::min<size_t>(name.size(), LF_FACESIZE - 1));
    if (!buffer) return sizeof a;
    int n = std::min<int>(size, sizeof a);
    std::memcpy(buffer, &a, static_cast<size_t>(n));
    return n;
  }
  return GetObjectW(obj, size, buffer);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_unique<PenObj>();
  p->style = static_cast<UINT>(style);
  p->width = std::max(0, width);
  p->color = color;
  return static_cast<HPEN>(AddObject(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor)
             : nullptr;
}

// Builds on CreatePen and then fills in caps, joins and dash lengths through the new handle, which
// no caller has yet. Of the brush only the colour is used. A cosmetic pen must have width 1, and a
// user style needs 1 to 16 lengths.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles) {
  UINT kind = style & PS_STYLE_MASK;
  bool geometric = (style & PS_GEOMETRIC) != 0;
  if (!brush || (kind == PS_USERSTYLE && (!styleCount || styleCount > 16 || !styles)) ||
      (!geometric && width != 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A user style is stored as a solid pen; its pattern is carried by the dash list alone.
  HPEN h = CreatePen(static_cast<int>(kind == PS_USERSTYLE ? PS_SOLID : kind),
                     geometric ? static_cast<int>(width) : 1, brush->lbColor);
  auto* p = GetAs<PenObj>(h, ObjKind::Pen);
  p->geometric = geometric;
  p->cap = style & PS_ENDCAP_MASK;
  p->join = style & PS_JOIN_MASK;
  // The preset patterns grow with the pen: a geometric dashed pen of width 4 gets dashes of 12 and
  // gaps of 4. User lengths are taken as given, without this factor.
  double w = geometric ? std::max<DWORD>(1, width) : 1;
  switch (kind) {
  case PS_DASH:
    p->dashes = {3 * w, w};
    break;
  case PS_DOT:
    p->dashes = {w, w};
    break;
  case PS_DASHDOT:
    p->dashes = {3 * w, w, w, w};
    break;
  case PS_DASHDOTDOT:
    p->dashes = {3 * w, w, w, w, w, w};
    break;
  case PS_USERSTYLE:
    for (DWORD i = 0; i < styleCount; i++)
      p->dashes.push_back(styles[i]);
    break;
  default:
    break;
  }
  return h;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObj>();
  b->color = color;
  return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  auto b = std::make_unique<BrushObj>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return static_cast<HBRUSH>(AddObject(std::move(b)));
}

// Takes a copy of the bitmap's pixels, so the bitmap may be changed or deleted afterwards without
// affecting the brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto* bm = GetAs<BitmapObj>(bitmap, ObjKind::Bitmap);
  if (!bm) return nullptr;
  auto b = std::make_unique<BrushObj>();
  b->style = BS_PATTERN;
  // Remembered now because the copy below is RGB24 whatever the source was, and could no longer
  // tell.
  b->monoPattern = IsMonoBitmap(bm);
  cairo_surface_t* src = BitmapSurface(bitmap);
  b->pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bm->width, bm->height);
  cairo_t* cr = cairo_create(b->pattern);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
  case BS_SOLID:
    return CreateSolidBrush(lb->lbColor);
  case BS_HATCHED:
    return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
  case BS_PATTERN:
    // For a pattern, lbHatch carries the bitmap's handle instead of a hatch number.
    return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  default: {
    // A style that is not handled above gives a brush that paints nothing, not a failure.
    auto b = std::make_unique<BrushObj>();
    b->style = BS_NULL;
    return static_cast<HBRUSH>(AddObject(std::move(b)));
  }
  }
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<FontObj>();
  f->lf = *font;
  // A caller's name may fill the array without a terminator; the last character is given up so
  // that it can be read as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(AddObject(std::move(f)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  LOGFONTW w{};
  std::memcpy(&w, font, offsetof(LOGFONTA, lfFaceName));
  // The length is bounded because an ANSI name may use all of its bytes without a closing zero.
  // The zeroed LOGFONTW and the cut to 31 characters give the wide name its end.
  std::string name(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
  auto wn = AnsiToWide(name);
  std::copy_n(wn.begin(), std::min<size_t>(wn.size(), LF_FACESIZE - 1), w.lfFaceName);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) {
    std::u16string n(faceName);
    std::copy_n(n.begin(), std::min<size_t>(n.size(), LF_FACESIZE - 1), lf.lfFaceName);
  }
  return CreateFontIndirectW(&lf);
}

// ---------------------------------------------------------------------------
// Attributes

#define VELLUMOR_DC_ATTR(Set, Get, Type, field)                                                    \
  Type Set(HDC h, Type v) {                                                                        \
    DCObj* dc = GetDC_(h);                                                                         \
    if (!dc) return 0;                                                                             \
    Type old = dc->s.field;                                                                        \
    dc->s.field = v;                                                                               \
    return old;                                                                                    \
  }                                                                                                \
  Type Get(HDC h) {                                                                                \
    DCObj* dc = GetDC_(h);                                                                         \
    return dc ? dc->s.field : 0;                                                                   \
  }

// Each line below makes a setter that returns the previous value and a getter. Both give 0 for a
// handle that is no DC, which for a colour is also black. Values are stored unchecked, and as they
// live in DCState, SaveDC and RestoreDC cover them.
VELLUMOR_DC_ATTR(SetTextColor, GetTextColor, COLORREF, text)
VELLUMOR_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bk)
VELLUMOR_DC_ATTR(SetBkMode, GetBkMode, int, bkMode)
VELLUMOR_DC_ATTR(SetROP2, GetROP2, int, rop2)
VELLUMOR_DC_ATTR(SetTextAlign, GetTextAlign, UINT, align)
VELLUMOR_DC_ATTR(SetTextCharacterExtra, GetTextCharacterExtra, int, charExtra)
VELLUMOR_DC_ATTR(SetStretchBltMode, GetStretchBltMode, int, stretchMode)
#undef VELLUMOR_DC_ATTR

BOOL SetTextJustification(HDC h, int breakExtra, int breakCount) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  // A count of zero or less switches justification off, and the extra width is cleared with it, so
  // no width remains without breaks to spread it over.
  dc->s.breakExtra = breakCount > 0 ? breakExtra : 0;
  dc->s.breakCount = std::max(0, breakCount);
  return TRUE;
}

// Takes effect where the stock DC_BRUSH is selected. The failure value is CLR_INVALID, since 0 is
// a valid colour.
COLORREF SetDCBrushColor(HDC h, COLORREF color) {
  DCObj* dc = GetDC_(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->s.dcBrush;
  dc->s.dcBrush = color;
  return old;
}
COLORREF SetDCPenColor(HDC h, COLORREF color) {
  DCObj* dc = GetDC_(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->s.dcPen;
  dc->s.dcPen = color;
  return old;
}
int SetPolyFillMode(HDC h, int mode) {
  DCObj* dc = GetDC_(h);
  if (!dc) return 0;
  int old = dc->s.polyFill;
  dc->s.polyFill = mode;
  return old;
}

// ---------------------------------------------------------------------------
// Coordinates

int SetMapMode(HDC h, int mode) {
  DCObj* dc = GetDC_(h);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->s.mapMode;
  dc->s.mapMode = mode;
  int dpi = GetDeviceCaps(h, LOGPIXELSX);
  // Fixed scales: logical units per inch for the metric and English modes.
  auto fixed = [&](int unitsPerInch, bool yUp) {
    dc->s.winExt = SIZE{unitsPerInch, unitsPerInch};
    // A negative viewport extent makes y grow upwards: in MM_LOMETRIC at 96 dpi, logical (254,
    // 254), one inch each way, maps to device (96, -96).
    dc->s.vpExt = SIZE{dpi, yUp ? -dpi : dpi};
  };
  switch (mode) {
  case MM_TEXT:
    dc->s.winExt = dc->s.vpExt = SIZE{1, 1};
    break;
  case MM_LOMETRIC:
    fixed(254, true);
    break;
  case MM_HIMETRIC:
    fixed(2540, true);
    break;
  case MM_LOENGLISH:
    fixed(100, true);
    break;
  case MM_HIENGLISH:
    fixed(1000, true);
    break;
  case MM_TWIPS:
    fixed(1440, true);
    break;
  // The isotropic and anisotropic modes keep the extents in force, as a starting point for
  // SetWindowExtEx and SetViewportExtEx.
  default:
    break;
  }
  return old;
}
int GetMapMode(HDC h) {
  DCObj* dc = GetDC_(h);
  return dc ? dc->s.mapMode : 0;
}

namespace {

// Common body of the origin setters; the member pointer picks which origin. The old value is
// stored before the change. With offset set, (5,5) and (3,-2) give (8,3), otherwise the new values
// replace the old.
BOOL SetPoint(HDC h, POINT DCState::*field, int x, int y, POINT* old, bool offset) {
  DCObj* dc = GetDC_(h);
  if (!dc) return FALSE;
  POINT& p = dc->s.*field;
  if (old) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

BOOL GetPoint(HDC h, POINT DCState::*field, POINT* out) {
  DCObj* dc = GetDC_(h);
  if (!dc || !out) return FALSE;
  *out = dc->s.*field;
  return TRUE;
}

BOOL SetExtent(HDC h, SIZE DCState::*field, int x, int y, SIZE* old) {
  DCObj* dc = GetDC_(h);
  // A zero extent is refused, as it would make a scale zero or undefined.
  if (!dc || x == 0 || y == 0) return FALSE;
  if (old) *old = dc->s.*field;
  // The fixed modes own their extents: the call succeeds and reports the old value but changes
  // nothing.
  if (dc->s.mapMode != MM_ISOTROPIC && dc->s.mapMode != MM_ANISOTROPIC) return TRUE;
  dc->s.*field = SIZE{x, y};
  if (dc->s.mapMode == MM_ISOTROPIC) {
    // Equal scales on both axes: the viewport extent shrinks on the axis with more room.
    double sx = static_cast<double>(dc->s.vpExt.cx) / dc->s.winExt.cx;
    double sy = static_cast<double>(dc->s.vpExt.cy) / dc->s.winExt.cy;
    // With window extent 100x100 and viewport 200x300 the scales are 2 and 3, so the viewport's
    // height becomes 100 * 2 = 200. The sign is kept, so a flipped axis stays flipped. The fit
    // uses the window extent of the moment, so set that before the viewport.
    if (std::fabs(sx) > std::fabs(sy))
      dc->s.vpExt.cx =
          static_cast<LONG>(std::lround(dc->s.winExt.cx * std::fabs(sy) * (sx < 0 ? -1 : 1)));
    else
      dc->s.vpExt.cy =
          static_cast<LONG>(std::lround(dc->s.winExt.cy * std::fabs(sx) * (sy < 0 ? -1 : 1)));
  }
  return TRUE;
}

BOOL GetExtent(HDC h, SIZE DCState::*field, SIZE* out) {
  DCObj* dc = GetDC_(h);
  if (!dc || !out) return FALSE;
  *out = dc->s.*field;
  return TRUE;
}

} // namespace

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  return SetPoint(h, &DCState::brushOrg, x, y, old, false);
}
BOOL GetBrushOrgEx(HDC h, POINT* pt) {
  return GetPoint(h, &DCState::brushOrg, pt);
}
BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  return SetPoint(h, &DCState::winOrg, x, y, old, false);
}
BOOL GetWindowOrgEx(HDC h, POINT* pt) {
  return GetPoint(h, &DCState::winOrg, pt);
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  return SetPoint(h, &DCState::vpOrg, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC h, POINT* pt) {
  return GetPoint(h, &DCState::vpOrg, pt);
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* old) {
  return SetPoint(h, &DCState::winOrg, dx, dy, old, true);
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  return SetPoint(h, &DCState::vpOrg, dx, dy, old, true);
}
BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* old) {
  return SetExtent(h, &DCState::winExt, x, y, old);
}
BOOL GetWindowExtEx(HDC h, SIZE* size) {
  return GetExtent(h, &DCState::winExt, size);
}
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* old) {
  return SetExtent(h, &DCState::vpExt, x, y, old);
}
BOOL GetViewportExtEx(HDC h, SIZE* size) {
  return GetExtent(h, &DCState::vpExt, size);
}

// Converts in place. Device points here are relative to the DC's origin, so for a client-area DC
// they are client coordinates.
BOOL LPtoDP(HDC h, POINT* points, int count) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points) return FALSE;
  for (int i = 0; i < count; i++)
    points[i] = ToDevice(dc, points[i]);
  return TRUE;
}
BOOL DPtoLP(HDC h, POINT* points, int count) {
  DCObj* dc = GetDC_(h);
  if (!dc || !points) return FALSE;
  for (int i = 0; i < count; i++)
    points[i] = ToLogical(dc, points[i]);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette) return nullptr;
  auto p = std::make_unique<PaletteObj>();
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return static_cast<HPALETTE>(AddObject(std::move(p)));
}

HPALETTE CreateHalftonePalette(HDC) {
  auto p = std::make_unique<PaletteObj>();
  // Six levels for each channel in steps of 51 (0 to 255), 216 entries in all; a colour's index is
  // r * 36 + g * 6 + b.
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++)
        p->entries.push_back(PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51),
                                          static_cast<BYTE>(b * 51), 0});
  return static_cast<HPALETTE>(AddObject(std::move(p)));
}

HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL) {
  DCObj* dc = GetDC_(h);
  if (!dc || !GetAs<PaletteObj>(palette, ObjKind::Palette)) return nullptr;
  HPALETTE old = dc->s.palette;
  dc->s.palette = palette;
  return old;
}

UINT RealizePalette(HDC) {
  return 0;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  auto* p = GetAs<PaletteObj>(palette, ObjKind::Palette);
  if (!p) return 0;
  // Without a buffer the answer is the size of the whole palette, whatever start and count say.
  if (!entries) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  // Stops at the end of the palette or at count, whichever is first; a start beyond the end copies
  // nothing and returns 0.
  for (UINT i = start; i < p->entries.size() && n < count; i++)
    entries[n++] = p->entries[i];
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  auto* p = GetAs<PaletteObj>(palette, ObjKind::Palette);
  if (!p || !entries) return 0;
  UINT n = 0;
  // Overwrites existing entries only. The palette does not grow, and the result tells how many
  // were taken.
  for (UINT i = start; i < p->entries.size() && n < count; i++)
    p->entries[i] = entries[n++];
  return n;
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* entries) {
  const UINT size = static_cast<UINT>(GetDeviceCaps(h, SIZEPALETTE));
  // Zero for a printer or a screen of more than 8 bits, which have no system palette.
  if (size == 0) return 0;
  if (!entries) return size;
  // The static colours of the stock palette: its first half at the start, its second at
  // the end of the system palette.
  auto* stock = GetAs<PaletteObj>(GetStockObject(DEFAULT_PALETTE), ObjKind::Palette);
  const UINT half = NumStaticColours / 2;
  UINT n = 0;
  for (UINT i = start; i < size && n < count; ++i, ++n) {
    // With 256 entries, 0 to 9 come from the stock palette directly and 246 to 255 from its
    // entries 10 to 19 (246 - 236 = 10). Those between are reported black.
    if (i < half)
      entries[n] = stock->entries[i];
    else if (i >= size - half)
      entries[n] = stock->entries[i - (size - NumStaticColours)];
    else
      entries[n] = PALETTEENTRY{0, 0, 0, 0};
  }
  return n;
}

void SetScreenColorDepthForTesting(int bitsPerPixel) {
  // A value of 0 gives the decision back to the backend's screen.
  gScreenBits.store(bitsPerPixel);
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  auto* p = GetAs<PaletteObj>(palette, ObjKind::Palette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  color = ResolveColor(color);
  UINT best = 0;
  long bestD = LONG_MAX;
  for (UINT i = 0; i < p->entries.size(); i++) {
    long dr = p->entries[i].peRed - GetRValue(color), dg = p->entries[i].peGreen - GetGValue(color),
         db = p->entries[i].peBlue - GetBValue(color);
    // Squared distance in RGB; the root is not needed for comparing. In the halftone palette
    // RGB(60, 0, 0) is 9 away from level 51 and 42 from 102, so index 36 wins. On a tie the lower
    // index stays, as only a smaller distance replaces it.
    long d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

COLORREF GetNearestColor(HDC, COLORREF color) {
  return ResolveColor(color);
}

// ---------------------------------------------------------------------------
// Pixels

namespace {

// The pixel at logical (x, y) when it lies inside the DC's clip, else nullptr; box receives
// its surface position. Pixels of a vector surface cannot be reached.
uint32_t* PixelAt(DCObj* dc, int x, int y, cairo_surface_t** surface, POINT* at) {
  cairo_surface_t* s = DCSurface(dc);
  if (!s || IsVectorDC(dc)) return nullptr;
  // ToDevice counts from the DC's origin, so the origin is added to reach the surface, where both
  // the clip and the pixel data are measured.
  POINT p = ToDevice(dc, POINT{x, y});
  p.x += dc->origin.x;
  p.y += dc->origin.y;
  cairo_region_t* clip = EffectiveClip(dc);
  bool in = cairo_region_contains_point(clip, p.x, p.y);
  cairo_region_destroy(clip);
  if (!in) return nullptr;
  // Cairo may hold drawing back; the flush makes memory current before it is read or written
  // directly. Whoever writes through the pointer must mark the surface dirty afterwards, as
  // SetPixel does.
  cairo_surface_flush(s);
  *surface = s;
  *at = p;
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  return data + static_cast<size_t>(p.y) * (cairo_image_surface_get_stride(s) / 4) + p.x;
}

} // namespace

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  DCObj* dc = GetDC_(h);
  if (dc && IsVectorDC(dc)) {
    // A printer's pixel is a filled square of one device pixel.
    POINT p = ToDevice(dc, POINT{x, y});
    cairo_region_t* clip = EffectiveClip(dc);
    // DCSurface is nullptr while no page is open, so a pixel set between pages fails like one
    // outside the clip.
    bool in = DCSurface(dc) && cairo_region_contains_point(clip, p.x, p.y);
    cairo_region_destroy(clip);
    if (!in) return CLR_INVALID;
    std::vector<uint32_t> set{ToPixel(color) & 0xFFFFFF}, keep{0};
    cairo_rectangle_int_t box{p.x, p.y, 1, 1};
    cairo_region_t* one = cairo_region_create_rectangle(&box);
    CombineOnVector(dc, p.x, p.y, 1, 1, set, keep, one);
    cairo_region_destroy(one);
    return ResolveColor(color);
  }
  cairo_surface_t* s;
  POINT p;
  uint32_t* px = dc ? PixelAt(dc, x, y, &s, &p) : nullptr;
  if (!px) return CLR_INVALID;
  *px = ToPixel(color);
  // Cairo is told of the direct write first; DCDrew then passes the pixel on to the bitmap's bits
  // or the window's dirty box.
  cairo_surface_mark_dirty_rectangle(s, p.x, p.y, 1, 1);
  DCDrew(dc, cairo_rectangle_int_t{p.x, p.y, 1, 1});
  return ResolveColor(color);
}

COLORREF GetPixel(HDC h, int x, int y) {
  DCObj* dc = GetDC_(h);
  cairo_surface_t* s;
  POINT p;
  uint32_t* px = dc ? PixelAt(dc, x, y, &s, &p) : nullptr;
  // CLR_INVALID covers a bad handle, a point outside the clip and a printer DC, whose page cannot
  // be read back.
  return px ? FromPixel(*px) : CLR_INVALID;
}
