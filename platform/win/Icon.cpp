// Icons and cursors made of images: the standard icons drawn here with Cairo, icons from
// colour and mask bitmaps, cursors from AND and XOR planes, the program's registered icon
// and cursor resources, and drawing icons onto device contexts with their soft edges.
#include "platform/win/GdiInternal.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vwin {
namespace {

// Guards both tables below. It is not recursive, so code holding it must not call AddIcon or
// FindIcon, which lock it themselves.
std::mutex gIconMutex;
// Owns the records; a handle is the address of its record, so it stays the same while other icons
// come and go.
std::map<HICON, std::unique_ptr<IconRec>> gIcons;
std::map<std::u16string, HICON> gResources; // by name, or "#number"

// The handle is read from the pointer before the move, because rec is empty afterwards.
HICON AddIcon(std::unique_ptr<IconRec> rec) {
  auto h = reinterpret_cast<HICON>(rec.get());
  std::lock_guard lock(gIconMutex);
  gIcons.emplace(h, std::move(rec));
  return h;
}

// Upper-casing makes lookups ignore case: "app" and "App" both give "APP". The number 101 gives
// "#101", the same key as the string "#101".
std::u16string ResourceKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name))
    return u"#" + UTF8Decode(std::to_string(reinterpret_cast<uintptr_t>(name)));
  std::u16string key = name ? name : u"";
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

// Number names pass through unchanged, since they are not pointers to text. For real strings the
// result points into store, which must outlive its use.
LPCWSTR WideName(LPCSTR name, std::u16string& store) {
  if (IS_INTRESOURCE(name)) return reinterpret_cast<LPCWSTR>(name);
  store = AnsiToWide(name ? name : "");
  return store.c_str();
}

// Draws one of the standard icons into a 32 x 32 image with transparency.
cairo_surface_t* StandardIcon(uintptr_t id) {
  // A new ARGB surface starts fully transparent, so whatever the shapes below leave uncovered lets
  // the background through. The caller owns the surface.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  auto disc = [&](double r, double g, double b) {
    // Radius 14.5 plus half the 1.5 outline reaches 15.25 from the centre, which keeps the disc
    // inside the 32 pixel image.
    cairo_arc(cr, 16, 16, 14.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, r * 0.6, g * 0.6, b * 0.6);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  };
  auto white = [&] { cairo_set_source_rgb(cr, 1, 1, 1); };
  switch (id) {
  case 32513: // hand: a red disc with a white cross
    disc(0.85, 0.1, 0.1);
    white();
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 10, 10);
    cairo_line_to(cr, 22, 22);
    cairo_move_to(cr, 22, 10);
    cairo_line_to(cr, 10, 22);
    cairo_stroke(cr);
    break;
  case 32514: // question: a blue disc with a white question mark
    disc(0.15, 0.35, 0.8);
    white();
    cairo_set_line_width(cr, 3.5);
    // Runs from the left end (11.5, 12.5) over the top to about (18.6, 16.1); the line that
    // follows bends back to the middle as the stem.
    cairo_arc(cr, 16, 12.5, 4.5, M_PI, 2.3 * M_PI);
    cairo_line_to(cr, 16, 19);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24.5, 2.2, 0, 2 * M_PI);
    cairo_fill(cr);
    break;
  case 32515: // exclamation: a yellow triangle with a black exclamation mark
    cairo_move_to(cr, 16, 2);
    cairo_line_to(cr, 30.5, 29);
    cairo_line_to(cr, 1.5, 29);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 0.85, 0.1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.45, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3.5);
    cairo_move_to(cr, 16, 10.5);
    cairo_line_to(cr, 16, 19.5);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24.5, 2.1, 0, 2 * M_PI);
    cairo_fill(cr);
    break;
  case 32516: // asterisk (information): a blue disc with a white "i"
    disc(0.15, 0.45, 0.85);
    white();
    cairo_arc(cr, 16, 9.5, 2.3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 4);
    // Round caps would lengthen the stem by 2 at each end, up to y 12, nearly touching the dot
    // that ends at 11.8.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 16, 14);
    cairo_line_to(cr, 16, 25);
    cairo_stroke(cr);
    break;
  default: // application: a window with a title bar
    // Half-pixel corners let the 1 wide outline cover whole pixels. Its inner edges lie at x 4 and
    // 28 and y 6, just where the title bar starts and ends.
    cairo_rectangle(cr, 3.5, 5.5, 25, 21);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, 4, 6, 24, 5);
    cairo_set_source_rgb(cr, 0.04, 0.14, 0.42);
    cairo_fill(cr);
    break;
  }
  cairo_destroy(cr);
  // Finishes pending drawing, as BitmapOf reads these pixels directly from memory.
  cairo_surface_flush(s);
  return s;
}

// The icon image from a colour bitmap and a monochrome mask of the same size.
cairo_surface_t* ImageFrom(HBITMAP color, HBITMAP mask, int& width, int& height) {
  // Without a colour bitmap the mask holds two planes, AND above XOR, so a 32 x 64 mask makes a 32
  // x 32 image. Mismatched sizes, an empty result or a mask that is no bitmap give nullptr.
  // Otherwise the caller owns the new surface, and the bitmaps are left as they were.
  auto* m = GetAs<BitmapObj>(mask, ObjKind::Bitmap);
  if (!m) return nullptr;
  auto* c = GetAs<BitmapObj>(color, ObjKind::Bitmap);
  width = m->width;
  height = c ? m->height : m->height / 2;
  if (c && (c->width != m->width || c->height != m->height)) return nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // Strides come in bytes; divided by 4 they count 32-bit pixels. Monochrome bitmaps can be read
  // this way too, being kept as black and white pixels.
  int os = cairo_image_surface_get_stride(s) / 4;
  cairo_surface_t* ms = BitmapSurface(mask);
  const auto* md = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ms));
  int mst = cairo_image_surface_get_stride(ms) / 4;
  const uint32_t* cd = nullptr;
  int cst = 0;
  if (c) {
    cairo_surface_t* cs = BitmapSurface(color);
    cd = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(cs));
    cst = cairo_image_surface_get_stride(cs) / 4;
  }
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      bool andBit = md[static_cast<size_t>(y) * mst + x] & 0xFFFFFF;
      // In a mask with both planes the XOR row lies height rows further down: for a 32 high image,
      // row 5 is read from row 37.
      uint32_t px = c ? cd[static_cast<size_t>(y) * cst + x] & 0xFFFFFF
                      : md[static_cast<size_t>(y + height) * mst + x] & 0xFFFFFF;
      // AND 1 and a black image: transparent; AND 1 with colour inverts the screen,
      // shown here as black.
      uint32_t v = !andBit ? (0xFF000000u | px) : px ? 0xFF000000u : 0;
      out[static_cast<size_t>(y) * os + x] = v;
    }
  // Cairo must be told that the pixels were written behind its back.
  cairo_surface_mark_dirty(s);
  return s;
}

// A bitmap of the icon: its mask (white where transparent) or its colours on black.
HBITMAP BitmapOf(const IconRec& r, bool mask) {
  // The caller owns the new bitmap. Alpha 127 counts as transparent and 128 as solid.
  // Premultiplied pixels are already blended with black, so half-transparent white, 0x80808080,
  // gives a black mask pixel and the colour 0x808080. ImageFrom reads the mask with the same
  // polarity, so images of fully solid or fully clear pixels survive the round trip.
  HBITMAP b = CreateBitmap(r.width, r.height, 1, mask ? 1 : 32, nullptr);
  cairo_surface_t* s = BitmapSurface(b);
  auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  int st = cairo_image_surface_get_stride(s) / 4;
  const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(r.image));
  int ss = cairo_image_surface_get_stride(r.image) / 4;
  for (int y = 0; y < r.height; y++)
    for (int x = 0; x < r.width; x++) {
      uint32_t p = src[static_cast<size_t>(y) * ss + x];
      uint32_t a = p >> 24;
      d[static_cast<size_t>(y) * st + x] = mask ? (a < 128 ? 0xFFFFFF : 0) : (p & 0xFFFFFF);
    }
  BitmapChanged(b);
  return b;
}

} // namespace

// The lock covers the lookup alone. The table keeps ownership, and the pointer is good until
// DestroyIcon erases the record.
IconRec* FindIcon(HICON icon) {
  std::lock_guard lock(gIconMutex);
  auto it = gIcons.find(icon);
  return it == gIcons.end() ? nullptr : it->second.get();
}

// The image is null when CreateIconIndirect drops a record whose bitmaps were refused.
IconRec::~IconRec() {
  if (image) cairo_surface_destroy(image);
}

} // namespace vwin

using namespace vwin;

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  auto id = reinterpret_cast<uintptr_t>(name);
  // Numbers 32512 to 32516 go to the drawn icons below, so a resource registered under one of them
  // is not found here.
  if (!IS_INTRESOURCE(name) || id < 32512 || id > 32516) {
    // The program is one module: its resources are what it registered.
    std::lock_guard lock(gIconMutex);
    auto it = gResources.find(ResourceKey(name));
    return it == gResources.end() ? nullptr : it->second;
  }
  static std::map<uintptr_t, HICON> standard;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Each standard icon is drawn on first request, and later calls return the same handle. Marking
  // it shared keeps DestroyIcon from invalidating this cached handle.
  HICON& h = standard[id];
  if (!h) {
    auto rec = std::make_unique<IconRec>();
    rec->width = rec->height = 32;
    rec->image = StandardIcon(id);
    rec->shared = true;
    h = AddIcon(std::move(rec));
  }
  return h;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  std::u16string store;
  return LoadIconW(instance, WideName(name, store));
}

HICON CreateIconIndirect(ICONINFO* info) {
  if (!info) return nullptr;
  auto rec = std::make_unique<IconRec>();
  // The pixels are copied, so the caller may delete its bitmaps afterwards, as CreateCursor does.
  rec->image = ImageFrom(info->hbmColor, info->hbmMask, rec->width, rec->height);
  if (!rec->image) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  rec->cursor = !info->fIcon;
  // An icon takes its centre, (16, 16) for 32 x 32, whatever hot spot the caller gave.
  rec->hotspot = info->fIcon
                     ? POINT{rec->width / 2, rec->height / 2}
                     : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  return AddIcon(std::move(rec));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  IconRec* r = FindIcon(icon);
  if (!r || !info) return FALSE;
  info->fIcon = !r->cursor;
  info->xHotspot = static_cast<DWORD>(r->hotspot.x);
  info->yHotspot = static_cast<DWORD>(r->hotspot.y);
  // Both bitmaps are made anew on every call and are the caller's to delete.
  info->hbmMask = BitmapOf(*r, true);
  info->hbmColor = BitmapOf(*r, false);
  return TRUE;
}

HICON CopyIcon(HICON icon) {
  IconRec* r = FindIcon(icon);
  if (!r) return nullptr;
  // The shared mark is not carried over, so the copy of a standard or registered icon can be
  // destroyed.
  auto copy = std::make_unique<IconRec>();
  copy->width = r->width;
  copy->height = r->height;
  copy->hotspot = r->hotspot;
  copy->cursor = r->cursor;
  copy->standard = r->standard;
  copy->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r->width, r->height);
  cairo_t* cr = cairo_create(copy->image);
  cairo_set_source_surface(cr, r->image, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return AddIcon(std::move(copy));
}

BOOL DestroyIcon(HICON icon) {
  {
    // The lock ends with this block, so the cursor and backend calls below run without it, while
    // the record still exists. It is taken again for the erase.
    std::lock_guard lock(gIconMutex);
    auto it = gIcons.find(icon);
    if (it == gIcons.end()) return FALSE;
    if (it->second->shared) return TRUE; // standard and registered icons stay
  }
  // The cursor in use is replaced first, so that the current cursor is not a handle about to
  // disappear.
  if (GetCursor() == icon) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  CurrentBackend().CursorDestroyed(icon);
  std::lock_guard lock(gIconMutex);
  gIcons.erase(icon);
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
  return DestroyIcon(cursor);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  // Size 0 without DI_DEFAULTSIZE means the icon's own size.
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DrawIconEx(HDC h, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker, UINT flags) {
  DCObj* dc = GetDC_(h);
  IconRec* r = FindIcon(icon);
  if (!dc || !r || !r->image) return FALSE;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : r->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : r->height;
  // Flags naming neither mask nor image are taken as both.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  cairo_t* cr = BeginDraw(dc);
  if (!cr) return FALSE;
  if (flicker) {
    RECT box{x, y, x + cx, y + cy};
    // FillRect does its own drawing on the DC, so this context is closed first and a new one
    // opened after.
    EndDraw(dc, cr);
    FillRect(h, &box, flicker);
    cr = BeginDraw(dc);
    if (!cr) return FALSE;
  }
  // The clip confines the paint calls below, which would otherwise fill everything the DC may draw
  // on, and stops smoothing from spreading past the box.
  cairo_rectangle(cr, x, y, cx, cy);
  cairo_clip(cr);
  // Moving before scaling keeps x and y unscaled. A 32 pixel icon drawn 48 wide is then scaled by
  // 1.5 from its top left corner.
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(cx) / r->width, static_cast<double>(cy) / r->height);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(r->image);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  if ((flags & DI_NORMAL) == DI_MASK) {
    // The mask: black where the icon is, white around it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The icon's alpha decides how much black is laid down, so soft edges come out grey.
    cairo_mask(cr, pattern);
  } else if ((flags & DI_NORMAL) == DI_IMAGE) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
  } else {
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
  }
  cairo_pattern_destroy(pattern);
  EndDraw(dc, cr);
  return TRUE;
}

HCURSOR CreateCursor(HINSTANCE, int xHotspot, int yHotspot, int width, int height,
                     const void* andPlane, const void* xorPlane) {
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andPlane || !xorPlane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The two planes one above the other, as a monochrome icon's mask holds them.
  int rowBytes = ((width + 15) / 16) * 2;
  // Rows are padded to 16 bits: width 16 takes 2 bytes and width 17 takes 4. A 32 x 32 cursor
  // needs 128 bytes from each plane, and the XOR plane starts at byte 128.
  std::vector<BYTE> both(static_cast<size_t>(rowBytes) * height * 2);
  std::memcpy(both.data(), andPlane, static_cast<size_t>(rowBytes) * height);
  std::memcpy(both.data() + static_cast<size_t>(rowBytes) * height, xorPlane,
              static_cast<size_t>(rowBytes) * height);
  HBITMAP mask = CreateBitmap(width, height * 2, 1, 1, both.data());
  // FALSE makes it a cursor, and the missing colour bitmap makes ImageFrom split the mask into its
  // two planes.
  ICONINFO info{FALSE, static_cast<DWORD>(xHotspot), static_cast<DWORD>(yHotspot), mask, nullptr};
  HCURSOR c = CreateIconIndirect(&info);
  DeleteObject(mask);
  return c;
}

BOOL RegisterIconResource(LPCWSTR name, HICON icon) {
  if (!icon) return FALSE;
  auto id = reinterpret_cast<uintptr_t>(icon);
  std::lock_guard lock(gIconMutex);
  HICON stored = icon;
  // Values in this range that are not in the table are standard cursor numbers, not addresses of
  // records.
  if (id >= 32512 && id <= 32651 && !gIcons.count(icon)) {
    // A standard cursor under the program's own name: a record that remembers its shape.
    auto rec = std::make_unique<IconRec>();
    rec->cursor = true;
    rec->standard = reinterpret_cast<LPCWSTR>(icon);
    rec->width = rec->height = 32;
    rec->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    // Does the work of AddIcon by hand, because the lock is already held.
    stored = reinterpret_cast<HICON>(rec.get());
    gIcons.emplace(stored, std::move(rec));
  } else if (!gIcons.count(icon)) {
    return FALSE;
  }
  // From here on DestroyIcon leaves the record alone, so the handle stored under the name stays
  // valid. Registering the same name again replaces the handle.
  gIcons[stored]->shared = true;
  gResources[ResourceKey(name)] = stored;
  return TRUE;
}

LPCWSTR StandardCursorOf(HCURSOR cursor) {
  // Gives nullptr for cursors made from images and for handles not in the table; a CopyIcon copy
  // keeps the standard shape of its source.
  IconRec* r = FindIcon(cursor);
  return r ? r->standard : nullptr;
}
