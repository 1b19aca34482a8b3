#include "platform/win/ScreenColormap.h"

#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"

#include <X11/Xutil.h>

#include <climits>
#include <vector>

namespace vwin {
namespace {

// The levels of each component in the colour cube taken besides the static and the system
// colours, and the greys between them: about 160 colours in all, so that the other programs
// on the screen (the window manager, which fails without them) still find room in the
// shared map for their own.
constexpr unsigned short kCubeLevels[5] = {0, 64, 128, 191, 255};
constexpr unsigned short kGreys[] = {32, 96, 160, 224};

} // namespace

std::unique_ptr<TScreenColormap> TScreenColormap::Open(Display* display) {
  const int screen = DefaultScreen(display);
  const int depth = DefaultDepth(display, screen);
  if (depth > 8) return nullptr;
  ::Visual* visual = DefaultVisual(display, screen);
  if (visual->c_class == TrueColor || visual->c_class == DirectColor) return nullptr;
  std::unique_ptr<TScreenColormap> map(new TScreenColormap(
      display, depth, DefaultColormap(display, screen), XVisualIDFromVisual(visual)));
  if (!map->TakeColours()) return nullptr;
  return map;
}

TScreenColormap::TScreenColormap(Display* display, int depth, Colormap map, VisualID visual)
    : FDisplay(display), FDepth(depth), FMap(map), FVisual(visual) {}

TScreenColormap::~TScreenColormap() {
  if (FTakenCount > 0) XFreeColors(FDisplay, FMap, FTaken, FTakenCount, 0);
}

bool TScreenColormap::TakeColours() {
  std::vector<XColor> wanted;
  auto want = [&wanted](unsigned r, unsigned g, unsigned b) {
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    wanted.push_back(c);
  };
  // The static colours first: the window system's own colours (window, button faces and
  // shadows, text) show exactly.
  PALETTEENTRY statics[20];
  const UINT n =
      GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, statics);
  for (UINT i = 0; i < n; ++i)
    want(statics[i].peRed, statics[i].peGreen, statics[i].peBlue);
  for (unsigned short b : kCubeLevels)
    for (unsigned short g : kCubeLevels)
      for (unsigned short r : kCubeLevels)
        want(r, g, b);
  for (unsigned short grey : kGreys)
    want(grey, grey, grey);

  // The colours the map gives (on a full map, or one of fixed colours, the nearest it
  // has), each pixel value kept once.
  std::vector<XColor> shown;
  for (XColor c : wanted) {
    if (!XAllocColor(FDisplay, FMap, &c)) continue;
    bool known = false;
    for (int i = 0; i < FTakenCount; ++i)
      known = known || FTaken[i] == c.pixel;
    if (known) {
      XFreeColors(FDisplay, FMap, &c.pixel, 1, 0);
      continue;
    }
    if (FTakenCount == 256) break;
    FTaken[FTakenCount++] = c.pixel;
    shown.push_back(c);
  }
  if (shown.empty()) return false;

  for (size_t key = 0; key < kTableSize; ++key) {
    auto level = [key](int shift) {
      const long v = static_cast<long>((key >> shift) & 31);
      return (v << 3) | (v >> 2);
    };
    const long r = level(10), g = level(5), b = level(0);
    long best = LONG_MAX;
    for (const XColor& c : shown) {
      const long dr = r - (c.red >> 8), dg = g - (c.green >> 8), db = b - (c.blue >> 8);
      const long d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        FNearest[key] = static_cast<unsigned char>(c.pixel);
      }
    }
  }
  return true;
}

void TScreenColormap::Convert(const unsigned char* source, int sourceStride, unsigned char* dest,
                              int destPitch, int width, int height) const {
  for (int y = 0; y < height; ++y) {
    const auto* from =
        reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(y) * sourceStride);
    unsigned char* to = dest + static_cast<size_t>(y) * destPitch;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = from[x];
      to[x] = FNearest[((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F)];
    }
  }
}

} // namespace vwin
