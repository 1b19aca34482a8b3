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

TFont::TFont() = default;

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

void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    FName = f->FName;
    FHeight = f->FHeight;
    FStyle = f->FStyle;
    FColor = f->FColor;
    FPitch = f->FPitch;
    FCharset = f->FCharset;
    Change();
    return;
  }
  TGraphicsObject::Assign(source);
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
    SetROP2(FHandle, static_cast<int>(FPen.GetMode()) + 1);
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

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  FCanvas.reset();
  FreeHandle();
}

void TBitmap::FreeHandle() {
  if (FCanvas) FCanvas->FreeContext();
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == FWidth && height == FHeight) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height),
                               0x00FFFFFFu);
  for (int32_t y = 0; y < std::min(height, FHeight); ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width)], GetScanLine(y),
                static_cast<size_t>(std::min(width, FWidth)) * 4);
  SetPixels(width, height, pixels.data());
}

void TBitmap::SetPixels(int32_t width, int32_t height, const uint32_t* pixels) {
  FreeHandle();
  FWidth = width;
  FHeight = height;
  if (width > 0 && height > 0) {
    GetHandle();
    std::memcpy(FBits, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  }
  Changed();
}

HBITMAP TBitmap::GetHandle() {
  if (!FHandle && FWidth > 0 && FHeight > 0) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = FWidth;
    bi.bmiHeader.biHeight = -FHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    FHandle = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!FHandle) throw EOutOfMemory("Out of system resources");
    FBits = static_cast<uint32_t*>(bits);
    std::fill(FBits, FBits + static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight),
              0x00FFFFFFu);
  }
  return FHandle;
}

uint32_t* TBitmap::GetScanLine(int32_t y) {
  if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  GetHandle();
  GdiFlush();
  return FBits + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
}

void TBitmap::SetHandle(HBITMAP value) {
  if (!value) {
    SetPixels(0, 0, nullptr);
    return;
  }
  BITMAP bm{};
  GetObjectW(value, sizeof(bm), &bm);
  std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  GetDIBits(dc, value, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(value);
  SetPixels(bm.bmWidth, bm.bmHeight, pixels.data());
}

HBITMAP TBitmap::ReleaseHandle() {
  GetHandle();
  if (FCanvas) FCanvas->FreeContext();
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

TColor TBitmap::GetTransparentColor() const {
  if (FTransparentColor != clDefault || Empty()) return FTransparentColor;
  // The default: the colour of the bottom-left pixel.
  uint32_t p = FBits[static_cast<size_t>(FHeight - 1) * static_cast<size_t>(FWidth)];
  return static_cast<TColor>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
}

void TBitmap::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    if (b == this) return;
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < b->FHeight; ++y) {
      uint32_t* row = b->GetScanLine(y);
      pixels.insert(pixels.end(), row, row + b->FWidth);
    }
    FPixelFormat = b->FPixelFormat;
    FTransparent = b->FTransparent;
    FTransparentColor = b->FTransparentColor;
    SetPixels(b->FWidth, b->FHeight, pixels.data());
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
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, GetHandle());
  int w = r.right - r.left, h = r.bottom - r.top;
  if (FTransparent)
    TransparentBlt(dst, r.left, r.top, w, h, src, 0, 0, FWidth, FHeight,
                   ColorToRGB(GetTransparentColor()));
  else
    StretchBlt(dst, r.left, r.top, w, h, src, 0, 0, FWidth, FHeight, canvas->CopyMode);
  SelectObject(src, old);
  DeleteDC(src);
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
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(rows));
  for (int32_t y = 0; y < rows; ++y) {
    const unsigned char* row = &d[offBits + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y)];
    uint32_t* out = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bpp == 32) {
        v = Le32(row + x * 4) & 0x00FFFFFFu;
      } else if (bpp == 24) {
        v = static_cast<uint32_t>(row[x * 3]) | (static_cast<uint32_t>(row[x * 3 + 1]) << 8) |
            (static_cast<uint32_t>(row[x * 3 + 2]) << 16);
      } else {
        int bit = x * bpp;
        unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        v = idx < palette.size() ? palette[idx] : 0;
      }
      out[x] = v;
    }
  }
  SetPixelFormat(bpp == 32 ? TPixelFormat::pf32bit
                 : bpp == 24 ? TPixelFormat::pf24bit
                 : bpp == 8  ? TPixelFormat::pf8bit
                 : bpp == 4  ? TPixelFormat::pf4bit
                             : TPixelFormat::pf1bit);
  SetPixels(width, rows, pixels.data());
}

void TBitmap::SaveToStream(TStream* stream) {
  uint32_t stride = ((static_cast<uint32_t>(FWidth) * 24 + 31) / 32) * 4;
  uint32_t imageSize = stride * static_cast<uint32_t>(FHeight);
  std::vector<unsigned char> d;
  d.push_back('B');
  d.push_back('M');
  Put32(d, 54 + imageSize);
  Put32(d, 0);
  Put32(d, 54);
  Put32(d, 40);
  Put32(d, static_cast<uint32_t>(FWidth));
  Put32(d, static_cast<uint32_t>(FHeight));
  Put16(d, 1);
  Put16(d, 24);
  Put32(d, BI_RGB);
  Put32(d, imageSize);
  Put32(d, 3780);
  Put32(d, 3780);
  Put32(d, 0);
  Put32(d, 0);
  for (int32_t y = FHeight - 1; y >= 0; --y) {
    const uint32_t* row = GetScanLine(y);
    size_t start = d.size();
    for (int32_t x = 0; x < FWidth; ++x) {
      d.push_back(static_cast<unsigned char>(row[x]));
      d.push_back(static_cast<unsigned char>(row[x] >> 8));
      d.push_back(static_cast<unsigned char>(row[x] >> 16));
    }
    d.resize(start + stride, 0);
  }
  stream->WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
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
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, FBitmap->GetScanLine(y),
                static_cast<size_t>(w) * 4);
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

// Decodes JPEG data into pixels; false for data libjpeg refuses. No C++ object with a
// destructor lives between setjmp and the decoding calls.
bool DecodeJpeg(const std::vector<unsigned char>& d, std::vector<uint32_t>& pixels, int& w,
                int& h) {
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
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  w = static_cast<int>(info.output_width);
  h = static_cast<int>(info.output_height);
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  row.resize(static_cast<size_t>(w) * 3);
  while (info.output_scanline < info.output_height) {
    unsigned char* p = row.data();
    size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, &p, 1);
    for (size_t x = 0; x < static_cast<size_t>(w); ++x)
      pixels[y * static_cast<size_t>(w) + x] = (static_cast<uint32_t>(row[x * 3]) << 16) |
                                               (static_cast<uint32_t>(row[x * 3 + 1]) << 8) |
                                               row[x * 3 + 2];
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
    const uint32_t* src = bmp->GetScanLine(static_cast<int32_t>(info.next_scanline));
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
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!DecodeJpeg(d, pixels, w, h)) throw EInvalidGraphic("JPEG error #1");
  FBitmap->SetPixels(w, h, pixels.data());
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
  } else {
    throw EInvalidGraphicOperation(Format("Cannot assign a %s to a %s",
                                          {value->ClassName(), std::string("TPicture")}));
  }
  Changed();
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
