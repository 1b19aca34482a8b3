// The transparent stretch copy: the destination is cleared under the opaque pixels with
// the mask (AND), and a copy of the picture whose transparent pixels are made black is
// added (OR).
#include "platform/framework/GraphicsMasked.h"

namespace {

// The ternary operation "destination AND NOT source".
constexpr DWORD kDestAndNotSource = 0x00220326;

} // namespace

bool TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc,
                           int ySrc, int srcWidth, int srcHeight, HDC maskDc, int xMask, int yMask) {
  if (srcWidth <= 0 || srcHeight <= 0) return true;
  HDC tmp = CreateCompatibleDC(nullptr);
  HBITMAP picture = CreateBitmap(srcWidth, srcHeight, 1, 32, nullptr);
  if (!tmp || !picture) {
    if (picture) DeleteObject(picture);
    if (tmp) DeleteDC(tmp);
    return false;
  }
  HGDIOBJ old = SelectObject(tmp, picture);
  COLORREF oldText = SetTextColor(tmp, RGB(0, 0, 0));
  COLORREF oldBack = SetBkColor(tmp, RGB(255, 255, 255));
  BitBlt(tmp, 0, 0, srcWidth, srcHeight, src, xSrc, ySrc, SRCCOPY);
  BitBlt(tmp, 0, 0, srcWidth, srcHeight, maskDc, xMask, yMask, kDestAndNotSource);
  SetTextColor(tmp, oldText);
  SetBkColor(tmp, oldBack);

  oldText = SetTextColor(dst, RGB(0, 0, 0));
  oldBack = SetBkColor(dst, RGB(255, 255, 255));
  StretchBlt(dst, x, y, width, height, maskDc, xMask, yMask, srcWidth, srcHeight, SRCAND);
  StretchBlt(dst, x, y, width, height, tmp, 0, 0, srcWidth, srcHeight, SRCPAINT);
  SetTextColor(dst, oldText);
  SetBkColor(dst, oldBack);

  SelectObject(tmp, old);
  DeleteObject(picture);
  DeleteDC(tmp);
  return true;
}
