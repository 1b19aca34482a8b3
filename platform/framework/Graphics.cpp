// Fonts, pens, brushes, the canvas, bitmaps with BMP files, PNG and JPEG images and the
// picture's registry of file formats.
#include "platform/framework/Graphics.h"

#include "platform/rtl/SysUtils.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <vector>

COLORREF ColorToRGB(TColor color) {
  auto c = static_cast<uint32_t>(color);
  if (c & 0x80000000u) return GetSysColor(static_cast<int>(c & 0xFF));
  return c & 0x00FFFFFFu;
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TFont

TFontData& DefFontData() {
  // Made on first use: fonts are made by static objects of other units too.
  static TFontData data{-11, TFontPitch::fpDefault, 0, DEFAULT_CHARSET, "MS Sans Serif"};
  return data;
}

TFont::TFont()
    : FName(DefFontData().Name), FHeight(DefFontData().Height), FStyle(DefFontData().Style),
      FPitch(DefFontData().Pitch), FCharset(DefFontData().Charset) {}

TFont::~TFont() {
  FreeHandle();
}

void TFont::FreeHandle() {
  if (FHandle && FOwnsHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FOwnsHandle = false;
}

void TFont::Change() {
  FreeHandle();
  Changed();
}

TFont::TFont(const TFont& source)
    : TGraphicsObject(), FName(source.FName), FHeight(source.FHeight), FStyle(source.FStyle),
      FColor(source.FColor), FPitch(source.FPitch), FCharset(source.FCharset) {}

void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    AssignFont(*f);
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::AssignFont(const TFont& f) {
  // A handle made here from the same description stays: text is measured by assigning
  // the same fonts to a canvas over and over, and a new handle realizes its face anew.
  const bool sameHandle = FOwnsHandle && FName == f.FName && FHeight == f.FHeight &&
                          FStyle == f.FStyle && FPitch == f.FPitch && FCharset == f.FCharset;
  // Nothing to change: the canvas keeps the font it selected.
  if (sameHandle && FColor == f.FColor) return;
  FName = f.FName;
  FHeight = f.FHeight;
  FStyle = f.FStyle;
  FColor = f.FColor;
  FPitch = f.FPitch;
  FCharset = f.FCharset;
  if (sameHandle) Changed();
  else Change();
}

HFONT TFont::GetHandle() {
  if (!FHandle) {
    LOGFONTA lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = FCharset;
    lf.lfPitchAndFamily = FPitch == TFontPitch::fpFixed      ? FIXED_PITCH
                          : FPitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                             : DEFAULT_PITCH;
    std::memcpy(lf.lfFaceName, FName.data(), std::min<size_t>(FName.size(), LF_FACESIZE - 1));
    FHandle = CreateFontIndirectA(&lf);
    FOwnsHandle = true;
  }
  return FHandle;
}

void TFont::SetHandle(HFONT value) {
  LOGFONTA lf{};
  if (!value || !GetObjectA(value, sizeof(lf), &lf)) return;
  FreeHandle();
  FName = lf.lfFaceName;
  FHeight = lf.lfHeight;
  FStyle = static_cast<TFontStyles>((lf.lfWeight >= FW_SEMIBOLD ? fsBold : 0) |
                                    (lf.lfItalic ? fsItalic : 0) |
                                    (lf.lfUnderline ? fsUnderline : 0) |
                                    (lf.lfStrikeOut ? fsStrikeOut : 0));
  FCharset = lf.lfCharSet;
  FHandle = value;
  FOwnsHandle = true;
  Changed();
}

void TFont::SetName(const std::string& value) {
  if (value.empty() || value == FName) return;
  FName = value;
  Change();
}

void TFont::SetHeight(int32_t value) {
  if (value == FHeight) return;
  FHeight = value;
  Change();
}

int32_t TFont::GetSize() const {
  return -MulDiv(FHeight, 72, GetPixelsPerInch());
}

void TFont::SetSize(int32_t value) {
  SetHeight(-MulDiv(value, GetPixelsPerInch(), 72));
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Change();
}

void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TFont::SetPitch(TFontPitch value) {
  if (value == FPitch) return;
  FPitch = value;
  Change();
}

void TFont::SetCharset(TFontCharset value) {
  if (value == FCharset) return;
  FCharset = value;
  Change();
}

// ---------------------------------------------------------------------------
// TPen and TBrush

TPen::~TPen() {
  if (FHandle) DeleteObject(FHandle);
}

void TPen::Change() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  Changed();
}

void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Change();
    return;
  }
  TGraphicsObject::Assign(source);
}

HPEN TPen::GetHandle() {
  if (!FHandle) FHandle = CreatePen(static_cast<int>(FStyle), FWidth, ColorToRGB(FColor));
  return FHandle;
}

void TPen::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Change();
}
void TPen::SetWidth(int32_t value) {
  if (value < 0 || value == FWidth) return;
  FWidth = value;
  Change();
}
void TPen::SetStyle(TPenStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Change();
}
void TPen::SetMode(TPenMode value) {
  if (value == FMode) return;
  FMode = value;
  Changed();
}

TBrush::~TBrush() {
  if (FHandle) DeleteObject(FHandle);
}

void TBrush::Change() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  Changed();
}

void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    Change();
    return;
  }
  TGraphicsObject::Assign(source);
}

HBRUSH TBrush::GetHandle() {
  if (!FHandle) {
    switch (FStyle) {
    case TBrushStyle::bsSolid:
      FHandle = CreateSolidBrush(ColorToRGB(FColor));
      break;
    case TBrushStyle::bsClear: {
      LOGBRUSH lb{BS_NULL, 0, 0};
      FHandle = CreateBrushIndirect(&lb);
      break;
    }
    default:
      FHandle = CreateHatchBrush(static_cast<int>(FStyle) - 2, ColorToRGB(FColor));
      break;
    }
  }
  return FHandle;
}

void TBrush::SetColor(TColor value) {
  if (value == FColor && FStyle != TBrushStyle::bsClear) return;
  FColor = value;
  if (FStyle == TBrushStyle::bsClear) FStyle = TBrushStyle::bsSolid;
  Change();
}
void TBrush::SetStyle(TBrushStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Change();
}

// ---------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() {
  auto font = [this](TObject*) { FState &= static_cast<uint8_t>(~csFontValid); };
  auto pen = [this](TObject*) { FState &= static_cast<uint8_t>(~csPenValid); };
  auto brush = [this](TObject*) { FState &= static_cast<uint8_t>(~csBrushValid); };
  FFont.OnChange = font;
  FPen.OnChange = pen;
  FBrush.OnChange = brush;
}

TCanvas::~TCanvas() {
  DeselectHandles();
}

void TCanvas::DeselectHandles() {
  if (FHandle) {
    if (FOldFont) SelectObject(FHandle, FOldFont);
    if (FOldPen) SelectObject(FHandle, FOldPen);
    if (FOldBrush) SelectObject(FHandle, FOldBrush);
  }
  FOldFont = FOldPen = FOldBrush = nullptr;
  FState &= static_cast<uint8_t>(~(csFontValid | csPenValid | csBrushValid));
}

HDC TCanvas::GetHandle() {
  RequiredState(csHandleValid);
  return FHandle;
}

void TCanvas::SetHandle(HDC value) {
  if (value == FHandle) return;
  DeselectHandles();
  FHandle = value;
  FState = value ? csHandleValid : 0;
}

void TCanvas::RequiredState(uint8_t state) {
  if ((state & csHandleValid) && !FHandle) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (!FHandle) return;
  if ((state & csFontValid) && !(FState & csFontValid)) {
    HGDIOBJ old = SelectObject(FHandle, FFont.GetHandle());
    if (!FOldFont) FOldFont = old;
    SetTextColor(FHandle, ColorToRGB(FFont.GetColor()));
    FState |= csFontValid;
  }
  if ((state & csPenValid) && !(FState & csPenValid)) {
    HGDIOBJ old = SelectObject(FHandle, FPen.GetHandle());
    if (!FOldPen) FOldPen = old;
    // The binary raster operation of each pen mode, in the order of TPenMode.
    static constexpr int kPenModes[16] = {
        R2_BLACK,       R2_WHITE,     R2_NOP,        R2_NOT,        R2_COPYPEN,    R2_NOTCOPYPEN,
        R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,   R2_NOTMERGEPEN,
        R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,     R2_NOTXORPEN};
    SetROP2(FHandle, kPenModes[static_cast<int>(FPen.GetMode())]);
    FState |= csPenValid;
  }
  if ((state & csBrushValid) && !(FState & csBrushValid)) {
    HGDIOBJ old = SelectObject(FHandle, FBrush.GetHandle());
    if (!FOldBrush) FOldBrush = old;
    SetBkColor(FHandle, ColorToRGB(FBrush.GetColor()));
    SetBkMode(FHandle, FBrush.GetStyle() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
    FState |= csBrushValid;
  }
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

POINT TCanvas::GetPenPos() {
  RequiredState(csHandleValid);
  POINT p{};
  GetCurrentPositionEx(FHandle, &p);
  return p;
}

RECT TCanvas::GetClipRect() {
  RequiredState(csHandleValid);
  RECT r{};
  GetClipBox(FHandle, &r);
  return r;
}

TColor TCanvas::GetPixel(int x, int y) {
  RequiredState(csHandleValid);
  return static_cast<TColor>(::GetPixel(FHandle, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  ::SetPixel(FHandle, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::LineTo(FHandle, x, y);
  Changed();
}

void TCanvas::Polyline(const POINT* points, int count) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polyline(FHandle, points, count);
  Changed();
}

void TCanvas::Polygon(const POINT* points, int count) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Polygon(FHandle, points, count);
  Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Rectangle(FHandle, left, top, right, bottom);
  Changed();
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::RoundRect(FHandle, left, top, right, bottom, width, height);
  Changed();
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Ellipse(FHandle, left, top, right, bottom);
  Changed();
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Arc(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  ::Pie(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::FillRect(const RECT& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FillRect(FHandle, &r, FBrush.GetHandle());
  Changed();
}

void TCanvas::FrameRect(const RECT& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::FrameRect(FHandle, &r, FBrush.GetHandle());
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& r) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  ::DrawFocusRect(FHandle, &r);
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  ExtTextOutA(FHandle, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  MoveToEx(FHandle, x + TextWidth(text), y, nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& r, int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  UINT options = ETO_CLIPPED;
  if (FBrush.GetStyle() != TBrushStyle::bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(FHandle, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& text) {
  RequiredState(csHandleValid | csFontValid);
  SIZE sz{0, 0};
  GetTextExtentPoint32A(FHandle, text.data(), static_cast<int>(text.size()), &sz);
  return sz;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  StretchDraw(RECT{x, y, x + graphic->GetWidth(), y + graphic->GetHeight()}, graphic);
}

void TCanvas::StretchDraw(const RECT& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  HDC src = source->GetHandle();
  StretchBlt(FHandle, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src,
             sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
             sourceRect.bottom - sourceRect.top, CopyMode);
  Changed();
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream s(fileName, fmOpenRead);
  LoadFromStream(&s);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream s(fileName, fmCreate);
  SaveToStream(&s);
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmapCanvas::~TBitmapCanvas() {
  FreeContext();
}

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
  FOldBitmap = SelectObject(dc, FBitmap->GetHandle());
  SetHandle(dc);
}

void TBitmapCanvas::Changed() {
  FBitmap->FreeMask();
  TCanvas::Changed();
}

namespace {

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

int RowBytes(int width, int bits) {
  return ((width * bits + 31) / 32) * 4;
}

// A BITMAPINFO with room for a whole colour table.
struct DibInfo {
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

DibInfo TopDownInfo(int width, int height, int bits) {
  DibInfo d;
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  d.header.biWidth = width;
  d.header.biHeight = -height;
  d.header.biPlanes = 1;
  d.header.biBitCount = static_cast<WORD>(bits);
  d.header.biCompression = BI_RGB;
  return d;
}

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

void TBitmap::Rebuild(int32_t width, int32_t height, TPixelFormat format,
                      std::vector<RGBQUAD> colors, const uint32_t* rgb, const uint8_t* raw) {
  FreeHandle();
  FreeMask();
  FWidth = std::max(0, width);
  FHeight = std::max(0, height);
  FPixelFormat = format;
  int bits = BitsPerPixel();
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

std::vector<uint32_t> TBitmap::ReadPixels() const {
  std::vector<uint32_t> pixels(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
  if (pixels.empty()) return pixels;
  GdiFlush();
  if (BitsPerPixel() == 32) {
    std::memcpy(pixels.data(), FBits, pixels.size() * 4);
  } else {
    DibInfo d = TopDownInfo(FWidth, FHeight, 32);
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, FHandle, 0, static_cast<UINT>(FHeight), pixels.data(), d.Info(), DIB_RGB_COLORS);
    DeleteDC(dc);
  }
  for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
  return pixels;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == FWidth && height == FHeight) return;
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
  for (uint32_t& p : pixels) p = p == 0x00FFFFFFu ? p : 0;
  Rebuild(FWidth, FHeight, TPixelFormat::pf1bit, kBlackWhite, pixels.data(), nullptr);
}

TBitmapHandleType TBitmap::GetHandleType() const {
  return FPixelFormat == TPixelFormat::pfDevice ? TBitmapHandleType::bmDDB
                                                : TBitmapHandleType::bmDIB;
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == GetHandleType()) return;
  SetPixelFormat(value == TBitmapHandleType::bmDDB ? TPixelFormat::pfDevice
                                                   : TPixelFormat::pf32bit);
}

HPALETTE TBitmap::GetPalette() {
  if (!FPalette && !FColors.empty()) {
    std::vector<unsigned char> buf(sizeof(LOGPALETTE) + FColors.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(FColors.size());
    for (size_t i = 0; i < FColors.size(); ++i)
      lp->palPalEntry[i] = PALETTEENTRY{FColors[i].rgbRed, FColors[i].rgbGreen, FColors[i].rgbBlue, 0};
    FPalette = CreatePalette(lp);
  }
  return FPalette;
}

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
  uint32_t p = row[0];
  return static_cast<TColor>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
}

HBITMAP TBitmap::GetHandle() {
  if (!FHandle && FWidth > 0 && FHeight > 0)
    Rebuild(FWidth, FHeight, FPixelFormat, FColors, nullptr, nullptr);
  return FHandle;
}

void* TBitmap::GetScanLine(int32_t y) {
  if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  GetHandle();
  GdiFlush();
  FreeMask();
  return FBits + static_cast<size_t>(y) * static_cast<size_t>(Stride());
}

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
  if (n == static_cast<int>(sizeof(DIBSECTION))) {
    switch (ds.dsBmih.biBitCount) {
    case 1: format = TPixelFormat::pf1bit; break;
    case 4: format = TPixelFormat::pf4bit; break;
    case 8: format = TPixelFormat::pf8bit; break;
    case 16: format = TPixelFormat::pf15bit; break;
    case 24: format = TPixelFormat::pf24bit; break;
    default: format = TPixelFormat::pf32bit; break;
    }
    if (ds.dsBmih.biBitCount <= 8) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, value);
      colors.resize(static_cast<size_t>(1) << ds.dsBmih.biBitCount);
      colors.resize(GetDIBColorTable(dc, 0, static_cast<UINT>(colors.size()), colors.data()));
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
  SetTextColor(image, RGB(0, 0, 0));
  SetBkColor(image, RGB(255, 255, 255));
  COLORREF oldText = GetTextColor(dst), oldBk = GetBkColor(dst);
  SetTextColor(dst, RGB(0, 0, 0));
  SetBkColor(dst, RGB(255, 255, 255));
  BitBlt(image, 0, 0, w, h, cut, 0, 0, 0x00220326); // image AND NOT mask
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

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Put32(std::vector<unsigned char>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void Put16(std::vector<unsigned char>& v, uint16_t x) {
  v.push_back(static_cast<unsigned char>(x));
  v.push_back(static_cast<unsigned char>(x >> 8));
}

std::vector<unsigned char> ReadRest(TStream* stream) {
  int64_t n = stream->GetSize() - stream->GetPosition();
  std::vector<unsigned char> data(static_cast<size_t>(std::max<int64_t>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

[[noreturn]] void BadBitmap() {
  throw EInvalidGraphic("Bitmap image is not valid");
}

} // namespace

// Reads a BMP file (BITMAPFILEHEADER and a BITMAPINFOHEADER or later header): 1, 4, 8,
// 24 and 32 bits per pixel, uncompressed or 32-bit bit fields, bottom-up or top-down.
void TBitmap::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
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
  if (height == INT32_MIN || width <= 0 || height == 0) BadBitmap();
  int32_t rows = topDown ? -height : height;
  if (width > 32768 || rows > 32768) BadBitmap();
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) BadBitmap();
  if (!(compression == BI_RGB || (compression == BI_BITFIELDS && bpp == 32))) BadBitmap();
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    uint32_t n = used ? used : (1u << bpp);
    if (n > 256) BadBitmap();
    uint64_t at = 14 + static_cast<uint64_t>(hsize);
    if (at + n * 4ull > d.size()) BadBitmap();
    for (uint32_t i = 0; i < n; ++i) palette.push_back(Le32(&d[at + i * 4]) & 0x00FFFFFFu);
  }
  uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  if (offBits > d.size() || stride * static_cast<uint64_t>(rows) > d.size() - offBits)
    BadBitmap();
  // The rows keep their format, top row first.
  std::vector<uint8_t> raw(static_cast<size_t>(stride) * static_cast<size_t>(rows));
  for (int32_t y = 0; y < rows; ++y) {
    const unsigned char* row = &d[offBits + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y)];
    uint8_t* out = &raw[static_cast<size_t>(stride) * static_cast<size_t>(y)];
    std::memcpy(out, row, static_cast<size_t>(stride));
    if (bpp == 32)
      for (int32_t x = 0; x < width; ++x) out[x * 4 + 3] = 0;
  }
  std::vector<RGBQUAD> colors;
  for (uint32_t c : palette)
    colors.push_back(RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                             static_cast<BYTE>(c >> 16), 0});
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
    d.resize(start + stride, 0);
  }
  stream->WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
}

// ---------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

void TIcon::Assign(TPersistent* source) {
  if (auto* i = dynamic_cast<TIcon*>(source)) {
    if (i != this) SetHandle(i->FHandle ? CopyIcon(i->FHandle) : nullptr);
    return;
  }
  TGraphic::Assign(source);
}

namespace {
SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return SIZE{0, 0};
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return SIZE{bm.bmWidth, bm.bmHeight};
}
} // namespace

int32_t TIcon::GetWidth() const {
  return IconSize(FHandle).cx;
}
int32_t TIcon::GetHeight() const {
  return IconSize(FHandle).cy;
}

void TIcon::SetWidth(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of an icon");
}
void TIcon::SetHeight(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TIcon::Draw(TCanvas* canvas, const RECT& r) {
  if (FHandle)
    DrawIconEx(canvas->GetHandle(), r.left, r.top, FHandle, r.right - r.left, r.bottom - r.top,
               0, nullptr, DI_NORMAL);
}

void TIcon::SetHandle(HICON value) {
  if (value == FHandle) return;
  if (FHandle) DestroyIcon(FHandle);
  FHandle = value;
  Changed();
}

HICON TIcon::ReleaseHandle() {
  HICON h = FHandle;
  FHandle = nullptr;
  return h;
}

namespace {

[[noreturn]] void BadIcon() {
  throw EInvalidGraphic("Icon image is not valid");
}

// An icon from 0x00RRGGBB pixels and a mask (true: transparent), both top row first.
HICON MakeIcon(int w, int h, const std::vector<uint32_t>& pixels, const std::vector<bool>& clear) {
  HBITMAP color = CreateBitmap(w, h, 1, 32, pixels.data());
  int rowBytes = ((w + 15) / 16) * 2;
  std::vector<BYTE> maskBits(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (clear[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
        maskBits[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)] |=
            static_cast<BYTE>(0x80 >> (x % 8));
  HBITMAP mask = CreateBitmap(w, h, 1, 1, maskBits.data());
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  if (!icon) BadIcon();
  return icon;
}

} // namespace

// Reads an ICO file: the directory, then the largest image, a DIB with its AND mask below
// (the header's height counts both) or a PNG.
void TIcon::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  if (d.size() < 6 || Le16(&d[0]) != 0 || Le16(&d[2]) != 1 || Le16(&d[4]) == 0) BadIcon();
  size_t count = Le16(&d[4]);
  if (6 + count * 16 > d.size()) BadIcon();
  size_t best = 0;
  uint64_t bestArea = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* e = &d[6 + i * 16];
    uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    if (w * h > bestArea) {
      bestArea = w * h;
      best = i;
    }
  }
  const unsigned char* e = &d[6 + best * 16];
  uint32_t size = Le32(e + 8), offset = Le32(e + 12);
  if (offset > d.size() || size > d.size() - offset || size < 40) BadIcon();
  const unsigned char* img = &d[offset];
  if (img[0] == 0x89 && img[1] == 'P' && img[2] == 'N' && img[3] == 'G') {
    TMemoryStream png;
    png.WriteBuffer(img, size);
    png.SetPosition(0);
    TPngImage p;
    p.LoadFromStream(&png);
    // Decoded onto the bitmap's background, the picture is shown whole.
    int w = p.GetWidth(), h = p.GetHeight();
    std::vector<uint32_t> px = p.GetBitmap()->ReadPixels();
    std::vector<bool> clear(px.size(), false);
    SetHandle(MakeIcon(w, h, px, clear));
    return;
  }
  uint32_t hsize = Le32(img);
  auto w = static_cast<int32_t>(Le32(img + 4));
  auto h2 = static_cast<int32_t>(Le32(img + 8));
  uint16_t bpp = Le16(img + 14);
  if (hsize < 40 || hsize > size || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || h2 % 2)
    BadIcon();
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) BadIcon();
  int h = h2 / 2;
  uint32_t colors = bpp <= 8 ? (Le32(img + 32) ? Le32(img + 32) : (1u << bpp)) : 0;
  if (colors > 256) BadIcon();
  uint64_t xorStride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  uint64_t andStride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  uint64_t need = hsize + colors * 4ull + (xorStride + andStride) * static_cast<uint64_t>(h);
  if (need > size) BadIcon();
  std::vector<unsigned char> info(hsize + 4 * 256, 0);
  std::memcpy(info.data(), img, hsize + colors * 4);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = 40;
  bi->bmiHeader.biHeight = h;
  bi->bmiHeader.biCompression = BI_RGB;
  bi->bmiHeader.biClrUsed = colors;
  if (hsize > 40) std::memmove(info.data() + 40, img + hsize, colors * 4);
  const unsigned char* xorBits = img + hsize + colors * 4;
  const unsigned char* andBits = xorBits + xorStride * static_cast<uint64_t>(h);
  HBITMAP color = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SetDIBits(dc, color, 0, static_cast<UINT>(h), xorBits, bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetBitmapBits(color, static_cast<LONG>(px.size() * 4), px.data());
  DeleteObject(color);
  std::vector<bool> clear(px.size());
  // A 32-bit image whose alpha is used says with it what its mask may leave empty.
  bool alpha = false;
  if (bpp == 32)
    for (uint64_t i = 0; i < xorStride * static_cast<uint64_t>(h) && !alpha; i += 4)
      alpha = xorBits[i + 3] != 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = andBits + andStride * static_cast<uint64_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
      if (alpha) bit = bit || xorBits[xorStride * static_cast<uint64_t>(h - 1 - y) + x * 4 + 3] < 128;
      clear[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = bit;
    }
  }
  SetHandle(MakeIcon(w, h, px, clear));
}

void TIcon::SaveToStream(TStream* stream) {
  if (!FHandle) throw EInvalidGraphicOperation("Cannot save an empty icon");
  ICONINFO info{};
  GetIconInfo(FHandle, &info);
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  int w = bm.bmWidth, h = bm.bmHeight;
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  GetBitmapBits(info.hbmColor, static_cast<LONG>(px.size() * 4), px.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  uint32_t andStride = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
  uint32_t image = 40 + static_cast<uint32_t>(w * h * 4) + andStride * static_cast<uint32_t>(h);
  std::vector<unsigned char> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(static_cast<unsigned char>(w >= 256 ? 0 : w));
  out.push_back(static_cast<unsigned char>(h >= 256 ? 0 : h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, image);
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  Put32(out, static_cast<uint32_t>(h * 2));
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  std::vector<unsigned char> andRows;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<unsigned char> row(andStride, 0);
    for (int x = 0; x < w; ++x) {
      bool clear = GetPixel(dc, x, y) == RGB(255, 255, 255);
      if (clear) row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      Put32(out, (p & 0x00FFFFFFu) | (clear ? 0u : 0xFF000000u));
    }
    andRows.insert(andRows.end(), row.begin(), row.end());
  }
  out.insert(out.end(), andRows.begin(), andRows.end());
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// ---------------------------------------------------------------------------
// Raster images

TRasterImage::TRasterImage() : FBitmap(std::make_unique<TBitmap>()) {}

void TRasterImage::Assign(TPersistent* source) {
  if (auto* r = dynamic_cast<TRasterImage*>(source)) {
    FBitmap->Assign(r->FBitmap.get());
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    FBitmap->Assign(b);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

namespace {

struct PngReader {
  const std::vector<unsigned char>* data;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->data->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data->data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(
      static_cast<std::vector<unsigned char>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

void TPngImage::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  PngReader reader{&d, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    throw EInvalidGraphic("The PNG image is not valid");
  }
  // Convert to opaque pixels over white, as a bitmap shows them.
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(rgb);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  const unsigned char* data = cairo_image_surface_get_data(rgb);
  int stride = cairo_image_surface_get_stride(rgb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x] &
          0x00FFFFFFu;
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(img);
  FBitmap->SetPixels(w, h, pixels.data());
  Changed();
}

void TPngImage::SaveToStream(TStream* stream) {
  int w = FBitmap->GetWidth(), h = FBitmap->GetHeight();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<uint32_t> pixels = FBitmap->ReadPixels();
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
                &pixels[static_cast<size_t>(y) * static_cast<size_t>(w)], static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  std::vector<unsigned char> out;
  cairo_status_t st = cairo_surface_write_to_png_stream(s, WritePng, &out);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) throw EInvalidGraphicOperation("Cannot write the PNG image");
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// The pixels a JPEG file may declare for each of its bytes: every 8 x 8 block of a scan
// takes at least one bit, so data stands for at most 512 pixels a byte; twice that leaves
// room. Any file may declare a megapixel, so that a picture cut short still shows.
constexpr uint64_t kJpegPixelsPerByte = 1024;
constexpr uint64_t kMinJpegPixels = uint64_t{1} << 20;

// A decoded JPEG: 24-bit rows (0x00RRGGBB words), or 8-bit rows of indexes into colors.
struct DecodedJpeg {
  int w = 0, h = 0;
  bool grayscale = false;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indexes;
  std::vector<RGBQUAD> colors;
};

// Decodes JPEG data, to 8 bits per pixel when eightBit; false for data libjpeg refuses.
// No C++ object with a destructor is made between setjmp and the decoding calls.
bool DecodeJpeg(const std::vector<unsigned char>& d, bool eightBit, DecodedJpeg& out) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegSilent;
  std::vector<unsigned char> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, d.data(), static_cast<unsigned long>(d.size()));
  jpeg_read_header(&info, TRUE);
  // a picture larger than the data can fill is refused before it is decoded
  if (static_cast<uint64_t>(info.image_width) * info.image_height >
      std::max(kMinJpegPixels, kJpegPixelsPerByte * d.size())) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out.grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
  if (eightBit && out.grayscale) {
    info.out_color_space = JCS_GRAYSCALE;
  } else {
    info.out_color_space = JCS_RGB;
    if (eightBit) {
      info.quantize_colors = TRUE;
      info.desired_number_of_colors = 256;
      info.two_pass_quantize = TRUE;
      info.dither_mode = JDITHER_FS;
    }
  }
  jpeg_start_decompress(&info);
  out.w = static_cast<int>(info.output_width);
  out.h = static_cast<int>(info.output_height);
  const int components = eightBit ? 1 : 3;
  if (out.w <= 0 || out.h <= 0 || out.w > 32768 || out.h > 32768 || info.output_components != components) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const size_t w = static_cast<size_t>(out.w);
  if (eightBit) {
    out.indexes.assign(w * static_cast<size_t>(out.h), 0);
    if (out.grayscale) {
      for (int i = 0; i < 256; ++i)
        out.colors.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
    }
  } else {
    out.pixels.assign(w * static_cast<size_t>(out.h), 0);
  }
  row.resize(w * static_cast<size_t>(components));
  while (info.output_scanline < info.output_height) {
    unsigned char* p = row.data();
    size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, &p, 1);
    if (eightBit) {
      std::memcpy(&out.indexes[y * w], row.data(), w);
      continue;
    }
    for (size_t x = 0; x < w; ++x)
      out.pixels[y * w + x] = (static_cast<uint32_t>(row[x * 3]) << 16) |
                              (static_cast<uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
  }
  if (eightBit && !out.grayscale) {
    // the colours libjpeg chose, one row of the colour map per channel
    for (int i = 0; i < info.actual_number_of_colors; ++i)
      out.colors.push_back(RGBQUAD{info.colormap[2][i], info.colormap[1][i], info.colormap[0][i], 0});
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool EncodeJpeg(TBitmap* bmp, int quality, std::vector<unsigned char>& out) {
  jpeg_compress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(static_cast<size_t>(bmp->GetWidth()) * 3);
  std::vector<uint32_t> pixels = bmp->ReadPixels();
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(mem);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &mem, &size);
  info.image_width = static_cast<JDIMENSION>(bmp->GetWidth());
  info.image_height = static_cast<JDIMENSION>(bmp->GetHeight());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint32_t* src =
        &pixels[static_cast<size_t>(info.next_scanline) * static_cast<size_t>(bmp->GetWidth())];
    for (size_t x = 0; x < row.size() / 3; ++x) {
      row[x * 3] = static_cast<unsigned char>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(src[x]);
    }
    unsigned char* p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  out.assign(mem, mem + size);
  jpeg_destroy_compress(&info);
  free(mem);
  return true;
}

} // namespace

void TJPEGImage::LoadFromStream(TStream* stream) {
  std::vector<unsigned char> d = ReadRest(stream);
  const bool eightBit = FPixelFormat == TJPEGPixelFormat::jf8Bit;
  DecodedJpeg decoded;
  if (!DecodeJpeg(d, eightBit, decoded)) throw EInvalidGraphic("JPEG error #1");
  FGrayscale = decoded.grayscale;
  auto bitmap = std::make_unique<TBitmap>();
  if (eightBit) {
    // An 8-bit BMP image of the indexes with the colours as its table.
    const uint32_t stride = static_cast<uint32_t>(RowBytes(decoded.w, 8));
    const uint32_t table = static_cast<uint32_t>(decoded.colors.size() * 4);
    const uint32_t offset = 14 + 40 + table;
    std::vector<unsigned char> bmp(offset + stride * static_cast<uint32_t>(decoded.h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(decoded.w));
    put32(22, static_cast<uint32_t>(-decoded.h)); // top-down rows
    bmp[26] = 1;
    bmp[28] = 8;
    put32(46, static_cast<uint32_t>(decoded.colors.size()));
    std::memcpy(&bmp[54], decoded.colors.data(), table);
    for (int y = 0; y < decoded.h; ++y)
      std::memcpy(&bmp[offset + stride * static_cast<uint32_t>(y)],
                  &decoded.indexes[static_cast<size_t>(y) * static_cast<size_t>(decoded.w)],
                  static_cast<size_t>(decoded.w));
    TMemoryStream file;
    file.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
    file.SetPosition(0);
    bitmap->LoadFromStream(&file);
  } else {
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetPixels(decoded.w, decoded.h, decoded.pixels.data());
  }
  FBitmap->Assign(bitmap.get());
  Changed();
}

void TJPEGImage::SaveToStream(TStream* stream) {
  if (FBitmap->Empty()) throw EInvalidGraphicOperation("Cannot write an empty JPEG image");
  std::vector<unsigned char> out;
  if (!EncodeJpeg(FBitmap.get(), CompressionQuality, out))
    throw EInvalidGraphicOperation("JPEG error #2");
  stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// ---------------------------------------------------------------------------
// TPicture

namespace {

struct FormatEntry {
  std::string description;
  TGraphicFactory factory;
};

std::mutex gFormatsMutex;

std::map<std::string, FormatEntry>& Formats() {
  static std::map<std::string, FormatEntry> formats = {
      {"bmp", {"Bitmaps", [] { return std::make_unique<TBitmap>(); }}},
      {"png", {"Portable Network Graphics", [] { return std::make_unique<TPngImage>(); }}},
      {"jpg", {"JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }}},
      {"jpeg", {"JPEG Image File", [] { return std::make_unique<TJPEGImage>(); }}},
      {"ico", {"Icons", [] { return std::make_unique<TIcon>(); }}},
  };
  return formats;
}

std::string ExtensionOf(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::unique_ptr<TGraphic> NewGraphicFor(const std::string& fileName) {
  std::string ext = ExtensionOf(fileName);
  TGraphicFactory factory;
  {
    std::lock_guard lock(gFormatsMutex);
    auto it = Formats().find(ext);
    if (it != Formats().end()) factory = it->second.factory;
  }
  if (!factory) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {ext}));
  return factory();
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory factory) {
  std::lock_guard lock(gFormatsMutex);
  Formats()[ExtensionOf("." + extension)] = FormatEntry{description, std::move(factory)};
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
  std::lock_guard lock(gFormatsMutex);
  Formats().erase(ExtensionOf("." + extension));
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    FGraphic.reset();
  } else if (auto* b = dynamic_cast<TBitmap*>(value)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(b);
    FGraphic = std::move(copy);
  } else if (auto* r = dynamic_cast<TRasterImage*>(value)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(r->GetBitmap());
    FGraphic = std::move(copy);
  } else if (auto* i = dynamic_cast<TIcon*>(value)) {
    auto copy = std::make_unique<TIcon>();
    copy->Assign(i);
    FGraphic = std::move(copy);
  } else {
    throw EInvalidGraphicOperation(Format("Cannot assign a %s to a %s",
                                          {value->ClassName(), std::string("TPicture")}));
  }
  Changed();
}

TIcon* TPicture::GetIcon() {
  auto* i = dynamic_cast<TIcon*>(FGraphic.get());
  if (!i) {
    FGraphic = std::make_unique<TIcon>();
    i = static_cast<TIcon*>(FGraphic.get());
    i->OnChange = [this](TObject*) { Changed(); };
    Changed();
  }
  return i;
}

TBitmap* TPicture::GetBitmap() {
  auto* b = dynamic_cast<TBitmap*>(FGraphic.get());
  if (!b) {
    FGraphic = std::make_unique<TBitmap>();
    b = static_cast<TBitmap*>(FGraphic.get());
    Changed();
  }
  return b;
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    FGraphic.reset();
    Changed();
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->FGraphic.get());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> g = NewGraphicFor(fileName);
  g->LoadFromFile(fileName);
  FGraphic = std::move(g);
  Changed();
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}
