// Image lists: pixels and masks kept per image, drawn through a 32-bit DIB section.
#include "platform/win/ImageList.h"
#include "platform/win/WinInternal.h"
#include "platform/win/WinMdi.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

// Keeps lists of equally sized images in plain memory and paints them onto a device context pixel
// by pixel. A handle is the pointer to its heap record, and gLists holds the live ones: creating a
// list adds its handle, destroying takes it out, and the other list calls look it up before using
// the record. Both ways of adding cut a bitmap strip into cells through AddImages and differ only
// in the test that marks a pixel transparent. DrawFrameControl stands apart and uses no list.
struct IMAGELIST_ {
  int cx = 0, cy = 0;
  struct Image {
    std::vector<uint32_t> pixels; // 0x00RRGGBB rows
    std::vector<bool> clear;      // transparent pixels
  };
  std::vector<Image> images;
};

namespace {

// Guards gLists only, not the images in a list, so a list must not be changed or destroyed while
// another thread uses it.
std::mutex gMutex;
std::set<HIMAGELIST> gLists;

// Searches by pointer value without following it, so a destroyed handle is turned down without
// reading freed memory.
bool Valid(HIMAGELIST l) {
  std::lock_guard lock(gMutex);
  return l && gLists.count(l);
}

// The pixels of a bitmap, top row first.
bool Pixels(HBITMAP bitmap, int& w, int& h, std::vector<uint32_t>& out) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return false;
  w = bm.bmWidth;
  h = bm.bmHeight;
  out.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for top-down rows, so pixel (x, y) lies at y * w + x.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  int got = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), out.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  // The top byte of such a pixel carries no colour; clearing it lets the tests against a key
  // colour or 0 see the colour alone.
  for (auto& p : out)
    p &= 0x00FFFFFFu;
  return got > 0;
}

// The clear test gets the pixel's index in the whole strip, not in its cell, and its colour; true
// makes the pixel transparent.
int AddImages(HIMAGELIST l, HBITMAP bitmap, const std::function<bool(size_t, uint32_t)>& clear) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!Valid(l) || !Pixels(bitmap, w, h, px)) return -1;
  int first = static_cast<int>(l->images.size());
  // Only whole cells count: with cx 16, a strip 50 wide gives 3 images and loses its last 2
  // columns. One 10 wide still gives 1 image, whose columns 10 to 15 stay transparent.
  int n = std::max(1, w / std::max(1, l->cx));
  for (int k = 0; k < n; ++k) {
    IMAGELIST_::Image img;
    img.pixels.assign(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy), 0x00FFFFFFu);
    img.clear.assign(img.pixels.size(), true);
    for (int y = 0; y < std::min(h, l->cy); ++y)
      for (int x = 0; x < l->cx && k * l->cx + x < w; ++x) {
        // With w 48 and cx 16, pixel (2, 3) of cell 1 is read from 3 * 48 + 18 = 162 and stored at
        // 3 * 16 + 2 = 50.
        size_t src =
            static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(k * l->cx + x);
        size_t dst = static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x);
        img.pixels[dst] = px[src];
        img.clear[dst] = clear(src, px[src]);
      }
    l->images.push_back(std::move(img));
  }
  return first;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* l = new IMAGELIST_();
  l->cx = cx;
  l->cy = cy;
  std::lock_guard lock(gMutex);
  gLists.insert(l);
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard lock(gMutex);
    // Erasing under the lock lets just one of two calls with the same handle reach the delete.
    if (!list || !gLists.erase(list)) return FALSE;
  }
  delete list;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return Valid(list) ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Valid(list)) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP mask) {
  int mw = 0, mh = 0;
  std::vector<uint32_t> m;
  bool hasMask = mask && Pixels(mask, mw, mh, m);
  int bw = 0, bh = 0;
  std::vector<uint32_t> probe;
  // The mask is indexed like the bitmap, so one of another size is dropped and the images become
  // opaque.
  if (hasMask && (!Pixels(bitmap, bw, bh, probe) || bw != mw || bh != mh)) hasMask = false;
  return AddImages(list, bitmap, [&](size_t i, uint32_t) { return hasMask && m[i] != 0; });
}

// For RGB(255, 0, 128), which is 0x008000FF, the key becomes 0x00FF0080.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
  // The bitmap's pixels are 0x00RRGGBB; the colour reference is 0x00BBGGRR.
  uint32_t key = (static_cast<uint32_t>(GetRValue(mask)) << 16) |
                 (static_cast<uint32_t>(GetGValue(mask)) << 8) | GetBValue(mask);
  return AddImages(list, bitmap, [key](size_t, uint32_t p) { return p == key; });
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!Valid(list)) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Later images move down by one, so indexes kept by callers change.
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF background, COLORREF foreground, UINT style) {
  if (!Valid(list) || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const auto& img = list->images[static_cast<size_t>(index)];
  // A size beyond the image is cut to it; a smaller one shows the top left part, unscaled.
  int w = dx > 0 ? std::min(dx, list->cx) : list->cx,
      h = dy > 0 ? std::min(dy, list->cy) : list->cy;
  bool fill = !(style & ILD_TRANSPARENT) && background != CLR_NONE;
  COLORREF bg = background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : background;
  const COLORREF fg = foreground == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
  // Quarters of foreground in the mix; ILD_BLEND50 wins when both blend bits are set.
  const uint32_t share = foreground == CLR_NONE  ? 0
                         : (style & ILD_BLEND50) ? 2
                         : (style & ILD_BLEND25) ? 1
                                                 : 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      size_t i =
          static_cast<size_t>(row) * static_cast<size_t>(list->cx) + static_cast<size_t>(col);
      if (img.clear[i]) {
        if (fill) SetPixel(dc, x + col, y + row, bg);
        continue;
      }
      const uint32_t p = img.pixels[i];
      // Each channel: the image's (4 - share) quarters and the foreground's share.
      const auto mix = [share](uint32_t image, uint32_t fore) {
        // Image 200 over foreground 40 gives (600 + 40) / 4 = 160 at share 1 and 120 at share 2;
        // share 0 returns the image value unchanged.
        return static_cast<BYTE>((image * (4 - share) + fore * share) / 4);
      };
      SetPixel(dc, x + col, y + row,
               RGB(mix((p >> 16) & 0xFF, GetRValue(fg)), mix((p >> 8) & 0xFF, GetGValue(fg)),
                   mix(p & 0xFF, GetBValue(fg))));
    }
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  if (rect && type == DFC_CAPTION) return vwin::DrawCaptionButton(dc, rect, state);
  if (!rect || type != DFC_BUTTON) return FALSE;
  // BF_ADJUST shrinks this copy, and the caller's rectangle changes only with DFCS_ADJUSTRECT.
  RECT r = *rect;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (state & DFCS_PUSHED)
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  if (state & DFCS_ADJUSTRECT) *rect = r;
  return TRUE;
}
