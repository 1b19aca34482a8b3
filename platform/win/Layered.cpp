// Layered windows: the opacity and the colour key of a top-level window, kept with the
// window and handed to the backend, which shows them (an SDL window's opacity and shape;
// off-screen, the pictures taken of the window).
#include "platform/win/WinGdi.h"
#include "platform/win/WinInternal.h"

#include "platform/rtl/WinBase.h"

namespace vwin {

namespace {

constexpr DWORD LayeredFlags = LWA_ALPHA | LWA_COLORKEY;

// The window wnd when it is a top-level layered window, else nullptr with
// ERROR_INVALID_PARAMETER (or the invalid handle's error).
Window* LayeredWindow(HWND wnd) {
  Window* w = FindWindowRec(wnd);
  if (!w) return nullptr;
  if (w->parent || !(w->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

} // namespace

void LayeredStyleChanged(Window* w, DWORD oldExStyle) {
  if (!(oldExStyle & WS_EX_LAYERED) || (w->exStyle & WS_EX_LAYERED)) return;
  w->layeredFlags = 0;
  w->layeredAlpha = 255;
  w->layeredKey = 0;
  if (!w->parent) CurrentBackend().TopLayered(w);
}

uint32_t ColorKeyPixel(COLORREF key) {
  return static_cast<uint32_t>(GetRValue(key)) << 16 | static_cast<uint32_t>(GetGValue(key)) << 8 |
         GetBValue(key);
}

uint32_t LayeredPixel(const Window* top, uint32_t pixel, uint32_t background) {
  pixel &= 0xFFFFFF;
  if ((top->layeredFlags & LWA_COLORKEY) && pixel == ColorKeyPixel(top->layeredKey))
    return background;
  if (!(top->layeredFlags & LWA_ALPHA)) return pixel;
  const uint32_t a = top->layeredAlpha;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t over = (pixel >> shift) & 0xFF, under = (background >> shift) & 0xFF;
    out |= ((over * a + under * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

} // namespace vwin

using namespace vwin;

BOOL SetLayeredWindowAttributes(HWND wnd, COLORREF key, BYTE alpha, DWORD flags) {
  Window* w = LayeredWindow(wnd);
  if (!w) return FALSE;
  w->layeredFlags = flags & LayeredFlags;
  w->layeredAlpha = alpha;
  w->layeredKey = key & 0xFFFFFF;
  CurrentBackend().TopLayered(w);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND wnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  Window* w = LayeredWindow(wnd);
  if (!w) return FALSE;
  if (key) *key = w->layeredKey;
  if (alpha) *alpha = w->layeredAlpha;
  if (flags) *flags = w->layeredFlags;
  return TRUE;
}
