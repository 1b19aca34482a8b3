// Bitmaps: device-independent pixels with a pixel format, palette, mask and transparency,
// their canvas, and BMP files read and written.
#include "platform/framework/Graphics.h"
#include "platform/framework/GraphicsInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace graphics_detail;

// ---------------------------------------------------------------------------
// TBitmap

TBitmapCanvas::~TBitmapCanvas() {
  FreeContext();
}

// Puts the original bitmap back before the context goes, because GDI will not delete a bitmap that
// is still selected into a context. TBitmap therefore calls this before it deletes its handle or
// gives it away. Only the context ends here; the canvas object stays.
void TBitmapCanvas::FreeContext() {
  HDC dc = HandleAllocated() ? GetHandle() : nullptr;
  if (!dc) return;
  SetHandle(nullptr);
  if (FOldBitmap) SelectObject(dc, FOldBitmap);
  FOldBitmap = nullptr;
  DeleteDC(dc);
}

void TBitmapCanvas::CreateHandle() {
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap selected out is kept in FOldBitmap, which FreeContext needs to get ours out of the
  // context again.
  FOldBitmap = SelectObject(dc, FBitmap->GetHandle());
  SetHandle(dc);
}

// Drawing changes pixels, and the mask is computed from pixels, so a cached mask is stale after
// any change made through the canvas.
void TBitmapCanvas::Changed() {
  FBitmap->FreeMask();
  TCanvas::Changed();
}

namespace {

// Bits of storage for a pixel, not of colour: the 15-bit format also occupies 16. The default
// branch gives the device format 32 bits, so such bitmaps take the plain copy paths in Rebuild and
// ReadPixels.
int FormatBits(TPixelFormat f) {
  switch (f) {
  case TPixelFormat::pf1bit:
    return 1;
  case TPixelFormat::pf4bit:
    return 4;
  case TPixelFormat::pf8bit:
    return 8;
  case TPixelFormat::pf15bit:
  case TPixelFormat::pf16bit:
    return 16;
  case TPixelFormat::pf24bit:
    return 24;
  default:
    return 32;
  }
}

// A BITMAPINFO with room for a whole colour table.
struct DibInfo {
  // The header and table must stay adjacent and in this order, since Info passes both off as one
  // BITMAPINFO. GDI writes up to 256 entries behind the header when it is asked for pixels of 8
  // bits or fewer, which a bare BITMAPINFO could not hold.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

DibInfo TopDownInfo(int width, int height, int bits) {
  DibInfo d;
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  d.header.biWidth = width;
  // A negative height tells GDI that the first row in memory is the top one. All pixel buffers in
  // this class rely on that order.
  d.header.biHeight = -height;
  d.header.biPlanes = 1;
  d.header.biBitCount = static_cast<WORD>(bits);
  d.header.biCompression = BI_RGB;
  return d;
}

// Reads at most as many entries as the depth can index, 16 for 4 bits, so bits must not exceed 8
// to be meaningful. The result is shorter if the palette is, and empty if GDI returns nothing;
// callers test for that and fall back.
std::vector<RGBQUAD> PaletteColors(HPALETTE palette, int bits) {
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(1) << bits);
  UINT n = GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
  std::vector<RGBQUAD> colors;
  for (UINT i = 0; i < n; ++i)
    colors.push_back(RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0});
  return colors;
}

// The colour table a bitmap of this depth gets without one of its own: the palette's
// entries, or the window system's default colours.
std::vector<RGBQUAD> DefaultColors(int bits, HPALETTE palette) {
  if (palette) {
    std::vector<RGBQUAD> colors = PaletteColors(palette, bits);
    if (!colors.empty()) return colors;
  }
  // Asking for a 32-bit pixel at a lower depth makes GDI fill in the colour table it would use for
  // the conversion. The pixel itself is discarded; one 32-bit word is enough for a one-pixel row
  // at these depths.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP one = CreateBitmap(1, 1, 1, 32, nullptr);
  DibInfo d = TopDownInfo(1, 1, bits);
  uint32_t row = 0;
  GetDIBits(dc, one, 0, 1, &row, d.Info(), DIB_RGB_COLORS);
  DeleteObject(one);
  DeleteDC(dc);
  return std::vector<RGBQUAD>(d.colors, d.colors + (1 << bits));
}

const std::vector<RGBQUAD> kBlackWhite{RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

} // namespace

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first, while the bitmap handle still exists, so that its destructor can take
  // the bitmap out of its context before FreeHandle deletes it.
  FCanvas.reset();
  FreeHandle();
  FreeMask();
  if (FPalette) DeleteObject(FPalette);
}

void TBitmap::FreeHandle() {
  if (FCanvas) FCanvas->FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
}

void TBitmap::FreeMask() {
  if (FMask) DeleteObject(FMask);
  FMask = nullptr;
}

int TBitmap::BitsPerPixel() const {
  return FormatBits(FPixelFormat);
}

int TBitmap::Stride() const {
  return RowBytes(FWidth, BitsPerPixel());
}

// Every change of size, format or content ends here. The new pixels come from raw (rows already in
// the target format, Stride() bytes each), else from rgb (0x00RRGGBB words, FWidth per row), else
// they are white; both run top row first. The old section is freed at the start, so neither
// pointer may lead into this bitmap's own FBits. The colours come by value, which lets callers
// pass FColors itself.
void TBitmap::Rebuild(int32_t width, int32_t height, TPixelFormat format,
                      std::vector<RGBQUAD> colors, const uint32_t* rgb, const uint8_t* raw) {
  FreeHandle();
  FreeMask();
  FWidth = std::max(0, width);
  FHeight = std::max(0, height);
  FPixelFormat = format;
  int bits = BitsPerPixel();
  // Deep formats carry no table. For the others the table is cut to what an index can reach: 20
  // colours at 4 bits become 16, while 5 stay 5 and are declared through biClrUsed. An empty table
  // is replaced by the system's default colours.
  if (bits > 8) colors.clear();
  colors.resize(std::min<size_t>(colors.size(), static_cast<size_t>(1) << std::min(bits, 8)));
  if (bits <= 8 && colors.empty()) colors = DefaultColors(bits, nullptr);
  if (FColors.size() != colors.size() ||
      !std::equal(colors.begin(), colors.end(), FColors.begin(), [](RGBQUAD a, RGBQUAD b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
      })) {
    // The palette made from the old colour table no longer describes the pixels.
    if (FPalette && !colors.empty()) {
      DeleteObject(FPalette);
      FPalette = nullptr;
    }
  }
  FColors = std::move(colors);
  // A bitmap without area has no section: FHandle and FBits stay null, but the format and table
  // are kept for a later resize.
  if (FWidth == 0 || FHeight == 0) {
    Changed();
    return;
  }
  DibInfo d = TopDownInfo(FWidth, FHeight, bits);
  std::copy(FColors.begin(), FColors.end(), d.colors);
  d.header.biClrUsed = static_cast<DWORD>(FColors.size());
  void* p = nullptr;
  FHandle = CreateDIBSection(nullptr, d.Info(), DIB_RGB_COLORS, &p, nullptr, 0);
  if (!FHandle) throw EOutOfMemory("Out of system resources");
  FBits = static_cast<uint8_t*>(p);
  size_t size = static_cast<size_t>(Stride()) * static_cast<size_t>(FHeight);
  if (raw) {
    std::memcpy(FBits, raw, size);
  } else {
    std::vector<uint32_t> white;
    if (!rgb) {
      white.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0x00FFFFFFu);
      rgb = white.data();
    }
    // Rows of 32-bit pixels need no padding, so the words already have the section's layout. At
    // other depths SetDIBits converts them, matching each pixel to the colour table where there is
    // one.
    if (bits == 32) {
      std::memcpy(FBits, rgb, size);
    } else {
      DibInfo src = TopDownInfo(FWidth, FHeight, 32);
      HDC dc = CreateCompatibleDC(nullptr);
      SetDIBits(dc, FHandle, 0, static_cast<UINT>(FHeight), rgb, src.Info(), DIB_RGB_COLORS);
      DeleteDC(dc);
    }
  }
  Changed();
}

// Returns the picture as 0x00RRGGBB words, top row first and without padding, whatever the format.
// The top byte is cleared at the end, so callers can compare whole words with a colour, as
// SetMonochrome does.
std::vector<uint32_t> TBitmap::ReadPixels() const {
  std::vector<uint32_t> pixels(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
  if (pixels.empty()) return pixels;
  // GDI may still hold drawing calls in its batch; they must reach the section before its memory
  // is read directly.
  GdiFlush();
  if (BitsPerPixel() == 32) {
    std::memcpy(pixels.data(), FBits, pixels.size() * 4);
  } else {
    DibInfo d = TopDownInfo(FWidth, FHeight, 32);
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, FHandle, 0, static_cast<UINT>(FHeight), pixels.data(), d.Info(), DIB_RGB_COLORS);
    DeleteDC(dc);
  }
  for (uint32_t& p : pixels)
    p &= 0x00FFFFFFu;
  return pixels;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == FWidth && height == FHeight) return;
  // The old pixels are taken out before Rebuild frees them. The overlap keeps its place at the top
  // left and the rest is white: going from 4 x 3 to 6 x 2 copies two rows of four pixels and
  // leaves columns 4 and 5 white.
  std::vector<uint32_t> old = ReadPixels();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height),
                               0x00FFFFFFu);
  for (int32_t y = 0; y < std::min(height, FHeight); ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width)],
                &old[static_cast<size_t>(y) * static_cast<size_t>(FWidth)],
                static_cast<size_t>(std::min(width, FWidth)) * 4);
  Rebuild(width, height, FPixelFormat, FColors, pixels.data(), nullptr);
}

void TBitmap::SetPixels(int32_t width, int32_t height, const uint32_t* pixels) {
  Rebuild(width, height, FPixelFormat, FColors, pixels, nullptr);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == FPixelFormat) return;
  int bits = FormatBits(value);
  std::vector<RGBQUAD> colors;
  // A palette set earlier supplies the new table. It survives a spell in a deep format, because
  // Rebuild drops the palette only when there is a new table that differs from the old one.
  if (bits <= 8) colors = DefaultColors(bits, FPalette);
  std::vector<uint32_t> pixels = ReadPixels();
  Rebuild(FWidth, FHeight, value, std::move(colors), pixels.data(), nullptr);
}

void TBitmap::SetMonochrome(bool value) {
  if (value == GetMonochrome()) return;
  if (!value) {
    SetPixelFormat(TPixelFormat::pfDevice);
    return;
  }
  std::vector<uint32_t> pixels = ReadPixels();
  // Only exact white stays white; 0x00FEFEFE turns black. Deciding this here leaves SetDIBits
  // nothing but the two table colours, so no nearest-colour matching takes place.
  for (uint32_t& p : pixels)
    p = p == 0x00FFFFFFu ? p : 0;
  Rebuild(FWidth, FHeight, TPixelFormat::pf1bit, kBlackWhite, pixels.data(), nullptr);
}

// The type is derived from the pixel format alone. Rebuild makes a DIB section in either case, so
// the device format too has its pixels in memory at FBits.
TBitmapHandleType TBitmap::GetHandleType() const {
  return FPixelFormat == TPixelFormat::pfDevice ? TBitmapHandleType::bmDDB
                                                : TBitmapHandleType::bmDIB;
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == GetHandleType()) return;
  SetPixelFormat(value == TBitmapHandleType::bmDDB ? TPixelFormat::pfDevice
                                                   : TPixelFormat::pf32bit);
}

// Builds the palette from the colour table on first use and keeps it. The bitmap owns the result;
// a caller who wants to own it uses ReleasePalette. Without a table and without a palette set
// before, the result is null.
HPALETTE TBitmap::GetPalette() {
  if (!FPalette && !FColors.empty()) {
    std::vector<unsigned char> buf(sizeof(LOGPALETTE) + FColors.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(FColors.size());
    for (size_t i = 0; i < FColors.size(); ++i)
      lp->palPalEntry[i] =
          PALETTEENTRY{FColors[i].rgbRed, FColors[i].rgbGreen, FColors[i].rgbBlue, 0};
    FPalette = CreatePalette(lp);
  }
  return FPalette;
}

// Takes ownership of value and deletes the palette it replaces. At 8 bits or fewer the palette's
// colours become the table and the existing pixels are matched to them again, so the picture keeps
// its look as far as the new colours allow.
void TBitmap::SetPalette(HPALETTE value) {
  if (value == FPalette) return;
  if (FPalette) DeleteObject(FPalette);
  FPalette = value;
  int bits = BitsPerPixel();
  if (value && bits <= 8) {
    std::vector<RGBQUAD> colors = PaletteColors(value, bits);
    if (!colors.empty()) {
      std::vector<uint32_t> pixels = ReadPixels();
      FColors = colors; // the palette stays: it describes the new table
      Rebuild(FWidth, FHeight, FPixelFormat, std::move(colors), pixels.data(), nullptr);
      return;
    }
  }
  Changed();
}

HPALETTE TBitmap::ReleasePalette() {
  HPALETTE p = GetPalette();
  // Clearing the field passes ownership to the caller; the next GetPalette makes another from the
  // table.
  FPalette = nullptr;
  return p;
}

void TBitmap::WithDC(const std::function<void(HDC)>& use) {
  // A bitmap is selected into one context at a time: the canvas's, when it has one.
  if (FCanvas && FCanvas->HandleAllocated()) {
    use(FCanvas->GetHandle());
    return;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetHandle());
  use(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Computes the mask on demand: white where a pixel has the transparent colour, black elsewhere. It
// stays cached until something calls FreeMask, which every change of pixels or of the transparent
// colour has to do.
HBITMAP TBitmap::GetMaskHandle() {
  if (!FMask && !Empty()) {
    HBITMAP mask = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
    COLORREF key = ColorToRGB(GetTransparentColor());
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldDst = SelectObject(dst, mask);
    WithDC([&](HDC src) {
      // Onto a monochrome bitmap the source's background colour becomes white.
      COLORREF oldBk = SetBkColor(src, key);
      BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
      SetBkColor(src, oldBk);
    });
    SelectObject(dst, oldDst);
    DeleteDC(dst);
    // Stored only after WithDC, whose GetHandle can run Rebuild, and that frees whatever is in
    // FMask.
    FMask = mask;
  }
  return FMask;
}

void TBitmap::SetMaskHandle(HBITMAP value) {
  if (value == FMask) return;
  FreeMask();
  FMask = value;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
  HBITMAP m = GetMaskHandle();
  FMask = nullptr;
  return m;
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == FTransparentMode) return;
  FTransparentMode = value;
  // Keeps the two fields in step with SetTransparentColor, where clDefault also means the
  // automatic mode.
  if (value == TTransparentMode::tmAuto) FTransparentColor = clDefault;
  FreeMask();
  Changed();
}

void TBitmap::SetTransparentColor(TColor value) {
  FTransparentColor = value;
  FTransparentMode = value == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
  FreeMask();
  Changed();
}

TColor TBitmap::GetTransparentColor() const {
  if (FTransparentMode == TTransparentMode::tmFixed || Empty()) return FTransparentColor;
  // The default: the colour of the bottom-left pixel.
  DibInfo d = TopDownInfo(FWidth, FHeight, 32);
  std::vector<uint32_t> row(static_cast<size_t>(FWidth));
  HDC dc = CreateCompatibleDC(nullptr);
  // Scan line 0 of a top-down request is the top row: ask for the last one.
  GetDIBits(dc, FHandle, static_cast<UINT>(FHeight - 1), 1, row.data(), d.Info(), DIB_RGB_COLORS);
  DeleteDC(dc);
  // The word is 0x00RRGGBB but a TColor has red in its low byte, so 0x00FF8000 becomes 0x000080FF.
  uint32_t p = row[0];
  return static_cast<TColor>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
}

HBITMAP TBitmap::GetHandle() {
  if (!FHandle && FWidth > 0 && FHeight > 0)
    Rebuild(FWidth, FHeight, FPixelFormat, FColors, nullptr, nullptr);
  return FHandle;
}

// Gives direct access to a row of Stride() bytes. The caller may write through it, hence the mask
// is dropped in advance and pending drawing is flushed. The pointer ends with the section, at the
// next Rebuild or ReleaseHandle.
void* TBitmap::GetScanLine(int32_t y) {
  if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  GetHandle();
  GdiFlush();
  FreeMask();
  return FBits + static_cast<size_t>(y) * static_cast<size_t>(Stride());
}

// Takes ownership of value but does not keep it: the pixels are copied into a section of our own
// and value is deleted, so GetHandle returns a different handle afterwards. Null empties the
// bitmap.
void TBitmap::SetHandle(HBITMAP value) {
  if (!value) {
    Rebuild(0, 0, TPixelFormat::pfDevice, {}, nullptr, nullptr);
    return;
  }
  DIBSECTION ds{};
  int n = GetObjectW(value, sizeof(ds), &ds);
  int w = ds.dsBm.bmWidth, h = ds.dsBm.bmHeight;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::vector<RGBQUAD> colors;
  // GetObject fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the size of the BITMAP part alone.
  if (n == static_cast<int>(sizeof(DIBSECTION))) {
    switch (ds.dsBmih.biBitCount) {
    case 1:
      format = TPixelFormat::pf1bit;
      break;
    case 4:
      format = TPixelFormat::pf4bit;
      break;
    case 8:
      format = TPixelFormat::pf8bit;
      break;
    case 16:
      format = TPixelFormat::pf15bit;
      break;
    case 24:
      format = TPixelFormat::pf24bit;
      break;
    default:
      format = TPixelFormat::pf32bit;
      break;
    }
    if (ds.dsBmih.biBitCount <= 8) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, value);
      colors.resize(static_cast<size_t>(1) << ds.dsBmih.biBitCount);
      colors.resize(GetDIBColorTable(dc, 0, static_cast<UINT>(colors.size()), colors.data()));
      // The colour table can be read only while the bitmap is selected, whereas GetDIBits below
      // requires that it is not selected.
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  } else if (ds.dsBm.bmBitsPixel == 1) {
    format = TPixelFormat::pf1bit;
    colors = kBlackWhite;
  }
  int bits = FormatBits(format);
  std::vector<uint8_t> raw(static_cast<size_t>(RowBytes(w, bits)) * static_cast<size_t>(h));
  DibInfo d = TopDownInfo(w, h, bits);
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, value, 0, static_cast<UINT>(h), raw.data(), d.Info(), DIB_RGB_COLORS);
  DeleteDC(dc);
  if (bits <= 8 && colors.empty()) colors.assign(d.colors, d.colors + (1 << bits));
  DeleteObject(value);
  Rebuild(w, h, format, std::move(colors), nullptr, raw.data());
}

// The caller becomes the owner of the handle. It is first taken out of the canvas's context, and
// the size drops to zero so that a later GetHandle does not build a new white bitmap of the old
// size.
HBITMAP TBitmap::ReleaseHandle() {
  GetHandle();
  if (FCanvas) FCanvas->FreeContext();
  FreeMask();
  HBITMAP h = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  return h;
}

TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

void TBitmap::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    if (b == this) return;
    FTransparent = b->FTransparent;
    FTransparentMode = b->FTransparentMode;
    FTransparentColor = b->FTransparentColor;
    if (FPalette) DeleteObject(FPalette);
    FPalette = nullptr;
    if (b->FPalette) {
      // A copy of the source's palette.
      std::vector<PALETTEENTRY> e(256);
      UINT n = GetPaletteEntries(b->FPalette, 0, 256, e.data());
      std::vector<unsigned char> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
      auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
      lp->palVersion = 0x300;
      lp->palNumEntries = static_cast<WORD>(n);
      std::copy_n(e.begin(), n, lp->palPalEntry);
      FPalette = CreatePalette(lp);
    }
    if (b->FHandle) GdiFlush();
    // The source's section is passed as raw data, so format, table and indexes are copied exactly,
    // with no colour matching. This is why assigning a bitmap to itself has to return early above:
    // Rebuild would free the very pixels it copies.
    Rebuild(b->FWidth, b->FHeight, b->FPixelFormat, b->FColors, nullptr, b->FBits);
    return;
  }
  if (auto* r = dynamic_cast<TRasterImage*>(source)) {
    Assign(r->GetBitmap());
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const RECT& r) {
  if (Empty()) return;
  HDC dst = canvas->GetHandle();
  int w = r.right - r.left, h = r.bottom - r.top;
  // Fetched before WithDC, because building the mask needs the bitmap in a context itself and it
  // can be in only one at a time.
  HBITMAP maskBmp = FTransparent ? GetMaskHandle() : nullptr;
  WithDC([&](HDC src) {
    if (maskBmp) {
      HDC mask = CreateCompatibleDC(nullptr);
      HGDIOBJ oldMask = SelectObject(mask, maskBmp);
      TransparentStretchBlt(dst, r.left, r.top, w, h, src, 0, 0, FWidth, FHeight, mask, 0, 0);
      SelectObject(mask, oldMask);
      DeleteDC(mask);
    } else {
      StretchBlt(dst, r.left, r.top, w, h, src, 0, 0, FWidth, FHeight, canvas->CopyMode);
    }
  });
}

void TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc,
                           int ySrc, int srcWidth, int srcHeight, HDC mask, int xMask, int yMask) {
  if (width == 0 || height == 0) return;
  int w = std::abs(width), h = std::abs(height);
  // The source and the mask at the destination's size; masked-out pixels of the source
  // become black, then the mask's black part of the destination is cleared and the
  // source painted in.
  HDC image = CreateCompatibleDC(nullptr);
  HBITMAP imageBmp = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ oldImage = SelectObject(image, imageBmp);
  HDC cut = CreateCompatibleDC(nullptr);
  HBITMAP cutBmp = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldCut = SelectObject(cut, cutBmp);
  // A negative extent mirrors: it covers the pixels from its origin back.
  int x0 = width < 0 ? w - 1 : 0, y0 = height < 0 ? h - 1 : 0;
  StretchBlt(image, x0, y0, width, height, src, xSrc, ySrc, srcWidth, srcHeight, SRCCOPY);
  StretchBlt(cut, x0, y0, width, height, mask, xMask, yMask, srcWidth, srcHeight, SRCCOPY);
  // When a monochrome bitmap is copied to a colour one, GDI turns 0 bits into the text colour and
  // 1 bits into the background colour. Black and white make the mask act as all zeros or all ones
  // in the operations below.
  SetTextColor(image, RGB(0, 0, 0));
  SetBkColor(image, RGB(255, 255, 255));
  COLORREF oldText = GetTextColor(dst), oldBk = GetBkColor(dst);
  SetTextColor(dst, RGB(0, 0, 0));
  SetBkColor(dst, RGB(255, 255, 255));
  BitBlt(image, 0, 0, w, h, cut, 0, 0, 0x00220326); // image AND NOT mask
  // The left and top edges of the mirrored area. With x 20 and width -10, the stretch above ran
  // from column 9 back to 0, and the result lands on columns 11 to 20.
  int left = width < 0 ? x + width + 1 : x, top = height < 0 ? y + height + 1 : y;
  BitBlt(dst, left, top, w, h, cut, 0, 0, SRCAND);
  BitBlt(dst, left, top, w, h, image, 0, 0, SRCPAINT);
  SetTextColor(dst, oldText);
  SetBkColor(dst, oldBk);
  SelectObject(cut, oldCut);
  SelectObject(image, oldImage);
  DeleteObject(cutBmp);
  DeleteObject(imageBmp);
  DeleteDC(cut);
  DeleteDC(image);
}

namespace {

[[noreturn]] void BadBitmap() {
  throw EInvalidGraphic("Bitmap image is not valid");
}

} // namespace

// Reads a BMP file (BITMAPFILEHEADER and a BITMAPINFOHEADER or later header): 1, 4, 8,
// 24 and 32 bits per pixel, uncompressed or 32-bit bit fields, bottom-up or top-down.
void TBitmap::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  // The 14 bytes of the file header and the 40 of the smallest accepted info header must be
  // present before any field is read.
  if (d.size() < 14 + 40 || d[0] != 'B' || d[1] != 'M') BadBitmap();
  uint32_t offBits = Le32(&d[10]);
  const unsigned char* h = &d[14];
  uint32_t hsize = Le32(h);
  if (hsize < 40 || 14 + static_cast<uint64_t>(hsize) > d.size()) BadBitmap();
  auto width = static_cast<int32_t>(Le32(h + 4));
  auto height = static_cast<int32_t>(Le32(h + 8));
  uint16_t bpp = Le16(h + 14);
  uint32_t compression = Le32(h + 16);
  uint32_t used = Le32(h + 32);
  bool topDown = height < 0;
  // INT32_MIN has no positive counterpart, so it is refused before the negation in the next
  // statement.
  if (height == INT32_MIN || width <= 0 || height == 0) BadBitmap();
  int32_t rows = topDown ? -height : height;
  if (width > 32768 || rows > 32768) BadBitmap();
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) BadBitmap();
  if (!(compression == BI_RGB || (compression == BI_BITFIELDS && bpp == 32))) BadBitmap();
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // Zero colours used means a full table, 256 entries at 8 bits. More entries than the depth can
    // index are accepted up to 256 and cut in Rebuild.
    uint32_t n = used ? used : (1u << bpp);
    if (n > 256) BadBitmap();
    uint64_t at = 14 + static_cast<uint64_t>(hsize);
    if (at + n * 4ull > d.size()) BadBitmap();
    for (uint32_t i = 0; i < n; ++i)
      palette.push_back(Le32(&d[at + i * 4]) & 0x00FFFFFFu);
  }
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which gives 16 bytes. In the
  // test below, offBits is compared with the size first so that the subtraction cannot wrap.
  uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  if (offBits > d.size() || stride * static_cast<uint64_t>(rows) > d.size() - offBits) BadBitmap();
  // The rows keep their format, top row first.
  std::vector<uint8_t> raw(static_cast<size_t>(stride) * static_cast<size_t>(rows));
  for (int32_t y = 0; y < rows; ++y) {
    const unsigned char* row =
        &d[offBits + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y)];
    uint8_t* out = &raw[static_cast<size_t>(stride) * static_cast<size_t>(y)];
    std::memcpy(out, row, static_cast<size_t>(stride));
    // The fourth byte of each pixel carries no colour and is zeroed, as in the words ReadPixels
    // returns.
    if (bpp == 32)
      for (int32_t x = 0; x < width; ++x)
        out[x * 4 + 3] = 0;
  }
  std::vector<RGBQUAD> colors;
  for (uint32_t c : palette)
    colors.push_back(
        RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0});
  Rebuild(width, rows,
          bpp == 32   ? TPixelFormat::pf32bit
          : bpp == 24 ? TPixelFormat::pf24bit
          : bpp == 8  ? TPixelFormat::pf8bit
          : bpp == 4  ? TPixelFormat::pf4bit
                      : TPixelFormat::pf1bit,
          std::move(colors), nullptr, raw.data());
}

// Writes a bottom-up BMP file in the bitmap's own format (the device format as 24 bits).
void TBitmap::SaveToStream(TStream* stream) {
  bool device = FPixelFormat == TPixelFormat::pfDevice;
  int bits = device ? 24 : BitsPerPixel();
  auto stride = static_cast<uint32_t>(RowBytes(FWidth, bits));
  uint32_t imageSize = stride * static_cast<uint32_t>(FHeight);
  auto tableSize = static_cast<uint32_t>(FColors.size() * 4);
  std::vector<unsigned char> d;
  d.push_back('B');
  d.push_back('M');
  // The header sizes are 14 and 40 bytes, so the table starts at 54. A 3 x 2 device bitmap has no
  // table and rows of 9 bytes padded to 12: the file takes 54 + 24 = 78 bytes.
  Put32(d, 54 + tableSize + imageSize);
  Put32(d, 0);
  Put32(d, 54 + tableSize);
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(FWidth));
  Put32(d, static_cast<uint32_t>(FHeight));
  Put16(d, 1);
  Put16(d, static_cast<uint16_t>(bits));
  Put32(d, BI_RGB);
  Put32(d, imageSize);
  Put32(d, 3780);
  Put32(d, 3780);
  Put32(d, static_cast<uint32_t>(FColors.size()));
  Put32(d, 0);
  for (const RGBQUAD& q : FColors) {
    d.push_back(q.rgbBlue);
    d.push_back(q.rgbGreen);
    d.push_back(q.rgbRed);
    d.push_back(0);
  }
  // A positive height in the header promises the bottom row first, the reverse of the order in
  // memory.
  for (int32_t y = FHeight - 1; y >= 0; --y) {
    const auto* row = static_cast<const unsigned char*>(GetScanLine(y));
    size_t start = d.size();
    if (device) {
      for (int32_t x = 0; x < FWidth; ++x) {
        d.push_back(row[x * 4]);
        d.push_back(row[x * 4 + 1]);
        d.push_back(row[x * 4 + 2]);
      }
    } else {
      d.insert(d.end(), row, row + stride);
    }
    // Pads the device rows, which were packed to three bytes a pixel; the other rows already have
    // their full stride.
    d.resize(start + stride, 0);
  }
  stream->WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
}
