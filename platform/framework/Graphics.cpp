// Fonts, pens, brushes, the canvas and the graphic base class. Sources by job: this file,
// GraphicsBitmap.cpp (bitmaps and BMP files), GraphicsImages.cpp (icons, PNG and JPEG
// images, and the picture's registry of file formats).
#include "platform/framework/Graphics.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// Turns descriptions of colours, fonts, pens and brushes into GDI objects and draws with them on a
// device context. A tool makes its handle when first asked and drops it when a property that
// shapes it changes, then fires OnChange. The canvas listens to its own three tools and only
// clears a valid bit; RequiredState selects the tool again before the next call that needs it.
// Drawing methods run in a fixed order: Changing, RequiredState, the GDI call, Changed. The
// objects first displaced from the context are put back before the canvas lets go of it.
COLORREF ColorToRGB(TColor color) {
  auto c = static_cast<uint32_t>(color);
  // The high bit marks a system colour whose index is in the low byte: 0x8000000F becomes
  // GetSysColor(15), the button face. It is looked up at each call, so the result follows the
  // user's current scheme.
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

// The defaults are copied at construction, so a later change to DefFontData reaches only fonts
// made afterwards.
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

// The old handle goes before the listeners run, so one that calls GetHandle gets a font of the new
// description.
void TFont::Change() {
  FreeHandle();
  Changed();
}

// Copies the description but neither the handle nor the listener. With a shared handle, both
// destructors would delete the same object.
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
  // Only the colour differs when the handle stays. The canvas still has to hear of it, because it
  // sets the text colour when it selects the font.
  if (sameHandle)
    Changed();
  else
    Change();
}

HFONT TFont::GetHandle() {
  if (!FHandle) {
    LOGFONTA lf{};
    // A negative height is the height of the characters, a positive one that of the whole cell
    // with its internal leading.
    lf.lfHeight = FHeight;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = FCharset;
    lf.lfPitchAndFamily = FPitch == TFontPitch::fpFixed      ? FIXED_PITCH
                          : FPitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                             : DEFAULT_PITCH;
    // The structure was zeroed and at most 31 bytes are copied, so the name stays terminated: of a
    // 40-character name the first 31 remain.
    std::memcpy(lf.lfFaceName, FName.data(), std::min<size_t>(FName.size(), LF_FACESIZE - 1));
    FHandle = CreateFontIndirectA(&lf);
    FOwnsHandle = true;
  }
  return FHandle;
}

// Takes over an existing font and its ownership: the handle is deleted with this object or at the
// next change. Null, or a handle that GetObject cannot describe as a font, leaves everything as it
// was.
void TFont::SetHandle(HFONT value) {
  LOGFONTA lf{};
  if (!value || !GetObjectA(value, sizeof(lf), &lf)) return;
  FreeHandle();
  FName = lf.lfFaceName;
  FHeight = lf.lfHeight;
  // Weights from 600 up count as bold, so 700 sets fsBold and 500 does not.
  FStyle = static_cast<TFontStyles>(
      (lf.lfWeight >= FW_SEMIBOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
      (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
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
  // Points are 1/72 inch, and the sign turns because heights are normally negative. At 96 pixels
  // per inch, -11 gives -8.25, rounded to -8, so the size is 8. A positive cell height comes out
  // as a negative size.
  return -MulDiv(FHeight, 72, GetPixelsPerInch());
}

void TFont::SetSize(int32_t value) {
  // The reverse of GetSize: 8 points at 96 pixels per inch are 10.67 pixels, rounded to 11 and
  // stored as -11. Rounding can make neighbouring sizes share a height at low resolutions.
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
  // The colour is no part of an HFONT, so the handle survives and only the listeners are told.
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

// The handle cannot be altered in place, so it is deleted here and GetHandle makes the next one
// from the current fields.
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
  // A system colour is resolved when the pen is made; the cached handle keeps that value until the
  // next Change.
  if (!FHandle) FHandle = CreatePen(static_cast<int>(FStyle), FWidth, ColorToRGB(FColor));
  return FHandle;
}

void TPen::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Change();
}
void TPen::SetWidth(int32_t value) {
  // Negative widths are ignored. Zero is allowed and gives a line one pixel wide under any
  // scaling.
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
  // The mode belongs to the device context, not to the HPEN. The handle stays, and the canvas sets
  // the mode again when it next needs the pen.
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
      // A null brush paints nothing, so shapes drawn with it keep what is inside them.
      LOGBRUSH lb{BS_NULL, 0, 0};
      FHandle = CreateBrushIndirect(&lb);
      break;
    }
    default:
      // The styles after solid and clear are hatches, numbered from 0 in GDI: a style value of 2
      // becomes hatch 0, HS_HORIZONTAL.
      FHandle = CreateHatchBrush(static_cast<int>(FStyle) - 2, ColorToRGB(FColor));
      break;
    }
  }
  return FHandle;
}

void TBrush::SetColor(TColor value) {
  // Giving a clear brush a colour makes it solid, even if the colour is the one it already has. To
  // end with a clear brush, set the colour first and the style last.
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
  // The canvas occupies the OnChange of its own tools; replacing one of these handlers would leave
  // an outdated tool selected. They clear a bit and select nothing, so several changes in a row
  // cost one selection.
  auto font = [this](TObject*) { FState &= static_cast<uint8_t>(~csFontValid); };
  auto pen = [this](TObject*) { FState &= static_cast<uint8_t>(~csPenValid); };
  auto brush = [this](TObject*) { FState &= static_cast<uint8_t>(~csBrushValid); };
  FFont.OnChange = font;
  FPen.OnChange = pen;
  FBrush.OnChange = brush;
}

TCanvas::~TCanvas() {
  // This runs before the member tools are destroyed, so their handles are out of the device
  // context when they are deleted.
  DeselectHandles();
}

// Puts back what the context held before the canvas used it. FHandle itself stays, and with the
// bits cleared the next drawing call selects the tools again.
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
  // The old context must get its objects back while FHandle still names it. Setting the same
  // handle again returns earlier and keeps the selected tools.
  DeselectHandles();
  FHandle = value;
  FState = value ? csHandleValid : 0;
}

// Brings the context up to date for the parts named in state and skips those already valid. The
// handle is made on demand; if CreateHandle leaves none, drawing ends in an exception.
void TCanvas::RequiredState(uint8_t state) {
  if ((state & csHandleValid) && !FHandle) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (!FHandle) return;
  if ((state & csFontValid) && !(FState & csFontValid)) {
    HGDIOBJ old = SelectObject(FHandle, FFont.GetHandle());
    // Only the first displaced object is kept. If the context held S and the canvas selects A and
    // later B, the second call returns A, but S is what must be put back.
    if (!FOldFont) FOldFont = old;
    SetTextColor(FHandle, ColorToRGB(FFont.GetColor()));
    FState |= csFontValid;
  }
  if ((state & csPenValid) && !(FState & csPenValid)) {
    HGDIOBJ old = SelectObject(FHandle, FPen.GetHandle());
    if (!FOldPen) FOldPen = old;
    // The binary raster operation of each pen mode, in the order of TPenMode.
    static constexpr int kPenModes[16] = {
        R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,        R2_COPYPEN,  R2_NOTCOPYPEN,
        R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
        R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    SetROP2(FHandle, kPenModes[static_cast<int>(FPen.GetMode())]);
    FState |= csPenValid;
  }
  if ((state & csBrushValid) && !(FState & csBrushValid)) {
    HGDIOBJ old = SelectObject(FHandle, FBrush.GetHandle());
    if (!FOldBrush) FOldBrush = old;
    SetBkColor(FHandle, ColorToRGB(FBrush.GetColor()));
    // Only a solid brush gives text and broken lines a filled background. With a clear or hatched
    // one, what lies behind shows through the gaps.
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
  // A point outside the clipping region gives CLR_INVALID, 0xFFFFFFFF, which is no colour.
  return static_cast<TColor>(::GetPixel(FHandle, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  ::SetPixel(FHandle, x, y, ColorToRGB(color));
  Changed();
}

// Nothing is drawn, so neither Changing nor Changed is fired.
void TCanvas::MoveTo(int x, int y) {
  RequiredState(csHandleValid);
  MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush matters for lines too: the gaps of a dashed pen use the background colour and mode
  // set along with it. GDI leaves out the end point and makes it the new pen position.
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
  // The right and bottom edges are excluded: Rectangle(0, 0, 10, 10) covers pixels 0 to 9 in both
  // directions.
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

// The first two points bound the ellipse. The last two need not lie on it: the arc runs between
// the rays from its centre through them, counterclockwise unless the context's direction was
// changed.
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
  // The border is painted with the brush, one unit wide; the pen has no part in it.
  RequiredState(csHandleValid | csBrushValid);
  ::FrameRect(FHandle, &r, FBrush.GetHandle());
  Changed();
}

// The rectangle is drawn by XOR, so a second call with the same bounds removes it.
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
  // The pen position moves to the end of the text, so output can go on from there: text 40 wide at
  // x = 10 leaves it at 50.
  MoveToEx(FHandle, x + TextWidth(text), y, nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& r, int x, int y, const std::string& text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  UINT options = ETO_CLIPPED;
  // Unless the brush is clear, the whole rectangle is filled with the background colour, not just
  // the cells of the text. This erases older, longer text in the same place.
  if (FBrush.GetStyle() != TBrushStyle::bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(FHandle, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& text) {
  // Measuring needs the font selected but draws nothing, so the change events stay silent.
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
  // Only the handle is ensured here; the graphic gets the canvas itself and can ask for the tools
  // it needs.
  RequiredState(csHandleValid);
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect) {
  Changing();
  // The brush is selected because some raster operations in CopyMode combine the pixels with it.
  RequiredState(csHandleValid | csBrushValid);
  // The source may have to create its handle first, and throws if it cannot.
  HDC src = source->GetHandle();
  StretchBlt(FHandle, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src,
             sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
             sourceRect.bottom - sourceRect.top, CopyMode);
  Changed();
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::LoadFromFile(const std::string& fileName) {
  // The stream is a local object, so the file is closed even when reading throws.
  TFileStream s(fileName, fmOpenRead);
  LoadFromStream(&s);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  // fmCreate empties an existing file before anything is written, so a failed save does not keep
  // the old contents.
  TFileStream s(fileName, fmCreate);
  SaveToStream(&s);
}
