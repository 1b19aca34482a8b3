// The framework's drawing classes over the window system's graphics: colours (with the
// system colours as negative-range values), fonts, pens and brushes that create their
// handles when first asked, the canvas that draws with them on a device context, and
// graphics: bitmaps (in pixel formats of 1 to 32 bits, with palettes and transparency
// masks, read and written as BMP), PNG and JPEG images, and the
// picture that loads any registered format by file extension.
#pragma once

#include "platform/framework/Component.h"
#include "platform/win/WinGdi.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
VELLUMOR_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or a system colour 0x80000000 | COLOR_xxx.

using TColor = int32_t;
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index));
}
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);

// The RGB value of a colour (system colours looked up).
COLORREF ColorToRGB(TColor color);

// ---------------------------------------------------------------------------
// Fonts, pens, brushes

// Base of fonts, pens and brushes: OnChange after each change of a property.
class TGraphicsObject : public TPersistent {
public:
  TNotifyEvent OnChange;

protected:
  void Changed();
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

// A font's description.
struct TFontData {
  int32_t Height;
  TFontPitch Pitch;
  TFontStyles Style;
  TFontCharset Charset;
  std::string Name;
};
// The description every new font starts with: the framework's default font ("MS Sans
// Serif", height -11, until changed). A program sets it at its start, before it makes any
// window, to give its whole user interface another font.
TFontData& DefFontData();

class TFont : public TGraphicsObject {
public:
  // A font as DefFontData() describes it, in the window text colour.
  TFont();
  // A font of Source's description, with no handle yet and no OnChange handler.
  TFont(const TFont& source);
  TFont& operator=(const TFont&) = delete;
  ~TFont() override;
  void Assign(TPersistent* source) override;
  // Assign from a font known to be one: the same result without asking the source's type.
  void AssignFont(const TFont& source);

  // The font handle, created on first use and kept until a property changes.
  HFONT GetHandle();
  // Takes over a font handle: the properties are read from its logical font.
  void SetHandle(HFONT value);
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& value);
  // Height in pixels: negative is the character height, positive the cell height.
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t value);
  // Size in points at the screen's 96 pixels per inch: -Height * 72 / 96.
  int32_t GetSize() const;
  void SetSize(int32_t value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  TFontPitch GetPitch() const { return FPitch; }
  void SetPitch(TFontPitch value);
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset value);
  int32_t GetPixelsPerInch() const { return 96; }

private:
  void Change();
  void FreeHandle();

  HFONT FHandle = nullptr;
  bool FOwnsHandle = false;
  std::string FName;
  int32_t FHeight;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontPitch FPitch;
  TFontCharset FCharset;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

class TPen : public TGraphicsObject {
public:
  ~TPen() override;
  void Assign(TPersistent* source) override;
  HPEN GetHandle();
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle value);
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode value);

private:
  void Change();

  HPEN FHandle = nullptr;
  TColor FColor = clBlack;
  int32_t FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
  TPenMode FMode = TPenMode::pmCopy;
};

enum class TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

class TBrush : public TGraphicsObject {
public:
  ~TBrush() override;
  void Assign(TPersistent* source) override;
  HBRUSH GetHandle();
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle value);

private:
  void Change();

  HBRUSH FHandle = nullptr;
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

// ---------------------------------------------------------------------------
// Canvas

class TGraphic;

enum class TCanvasOrientation { coLeftToRight, coRightToLeft };
// The stages a long drawing or loading operation reports through its progress event.
enum class TProgressStage { psStarting, psRunning, psEnding };
enum TCanvasState : uint8_t {
  csHandleValid = 1,
  csFontValid = 2,
  csPenValid = 4,
  csBrushValid = 8
};

// Drawing on a device context with the canvas's font, pen and brush, which are selected
// into the context before each drawing call that uses them.
class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;

  // The device context; a canvas without one asks CreateHandle (EInvalidOperation
  // "Canvas does not allow drawing" when it still has none).
  HDC GetHandle();
  void SetHandle(HDC value);
  bool HandleAllocated() const { return FHandle != nullptr; }
  TFont* GetFont() { return &FFont; }
  TPen* GetPen() { return &FPen; }
  TBrush* GetBrush() { return &FBrush; }
  void SetFont(TFont* value) {
    if (value)
      FFont.AssignFont(*value);
    else
      FFont.Assign(value);
  }
  void SetPen(TPen* value) { FPen.Assign(value); }
  void SetBrush(TBrush* value) { FBrush.Assign(value); }
  POINT GetPenPos();
  void SetPenPos(POINT value) { MoveTo(value.x, value.y); }
  RECT GetClipRect();
  TColor GetPixel(int x, int y);
  void SetPixel(int x, int y, TColor color);

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const POINT* points, int count);
  void Polygon(const POINT* points, int count);
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int left, int top, int right, int bottom, int width, int height);
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const RECT& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void FillRect(const RECT& r);
  void FrameRect(const RECT& r);
  void DrawFocusRect(const RECT& r);
  // Draws text at (x, y) with the font; the background is the brush's colour unless the
  // brush is bsClear. The pen position moves to the end of the text.
  void TextOut(int x, int y, const std::string& text);
  // TextOut clipped to r.
  void TextRect(const RECT& r, int x, int y, const std::string& text);
  SIZE TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const RECT& r, TGraphic* graphic);
  // Copies source's rectangle sourceRect onto dest with the CopyMode raster operation.
  void CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect);
  DWORD CopyMode = SRCCOPY;
  void Lock() {}
  void Unlock() {}

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;
  // Options (ETO_...) of text drawn by routines outside the canvas, and the direction in
  // which such routines lay text out from the x they are given.
  int32_t TextFlags = 0;
  TCanvasOrientation GetCanvasOrientation() const { return FOrientation; }
  void SetCanvasOrientation(TCanvasOrientation value) { FOrientation = value; }

  // For drawing routines outside the canvas: makes the handle and the font, pen or brush
  // ready (TCanvasState flags), and announces a change before and after drawing.
  void RequiredState(uint8_t state);
  virtual void Changing();
  virtual void Changed();

protected:
  // Called when a handle is needed and none is set.
  virtual void CreateHandle() {}

private:
  void DeselectHandles();

  HDC FHandle = nullptr;
  uint8_t FState = 0;
  TCanvasOrientation FOrientation = TCanvasOrientation::coLeftToRight;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  HGDIOBJ FOldFont = nullptr, FOldPen = nullptr, FOldBrush = nullptr;
};

// ---------------------------------------------------------------------------
// Graphics

class TGraphic : public TPersistent {
public:
  virtual bool Empty() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual void SetHeight(int32_t value) = 0;
  // Draws the whole graphic scaled into r.
  virtual void Draw(TCanvas* canvas, const RECT& r) = 0;
  // Raises EInvalidGraphic "Invalid image" (or the format's own text) for data it cannot read.
  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  bool GetTransparent() const { return FTransparent; }
  virtual void SetTransparent(bool value) { FTransparent = value; }
  TNotifyEvent OnChange;

protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  bool FTransparent = false;
};

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TBitmap;

// The canvas of a bitmap: a memory device context with the bitmap selected.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override;
  void FreeContext();

protected:
  void CreateHandle() override;
  // Drawing changes the bitmap: its mask is made again.
  void Changed() override;

private:
  TBitmap* FBitmap;
  HGDIOBJ FOldBitmap = nullptr;
};

enum class TBitmapHandleType { bmDIB, bmDDB };
enum class TTransparentMode { tmAuto, tmFixed };

// A bitmap with a canvas, held as a top-down DIB section in its pixel format: pfDevice (the
// screen's 32 bits, the device-dependent form) and pf32bit keep 0x00RRGGBB words per pixel,
// pf24bit blue-green-red bytes, pf15bit and pf16bit 5-5-5 words, pf1bit, pf4bit and pf8bit
// indices into the bitmap's colour table (its palette). Changing the format converts the
// pixels (to indexed formats: the nearest colour of the palette). BMP files of 1, 4, 8, 24
// and 32 bits per pixel load in their own format and save in it (the device format as 24).
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  void Assign(TPersistent* source) override;
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  int32_t GetWidth() const override { return FWidth; }
  int32_t GetHeight() const override { return FHeight; }
  void SetWidth(int32_t value) override { SetSize(value, FHeight); }
  void SetHeight(int32_t value) override { SetSize(FWidth, value); }
  // Keeps the pixels that still fit; new pixels are white.
  void SetSize(int32_t width, int32_t height);
  // Draws stretched into r; a transparent bitmap leaves out the pixels its mask marks.
  void Draw(TCanvas* canvas, const RECT& r) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  TCanvas* GetCanvas();
  HBITMAP GetHandle();
  // Takes ownership of a bitmap handle (its pixels are copied into the bitmap's own); a
  // DIB section keeps its pixel format and colours, any other bitmap becomes pfDevice.
  void SetHandle(HBITMAP value);
  // Hands the handle to the caller, who then owns it; the bitmap becomes empty.
  HBITMAP ReleaseHandle();
  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat value);
  // One bit per pixel, black and white. Made monochrome, white pixels stay white and all
  // others become black (as a copy onto a monochrome bitmap does).
  bool GetMonochrome() const { return FPixelFormat == TPixelFormat::pf1bit; }
  void SetMonochrome(bool value);
  // bmDDB is the device format; making a device bitmap bmDIB gives it 32 bits per pixel.
  TBitmapHandleType GetHandleType() const;
  void SetHandleType(TBitmapHandleType value);
  // The palette of an indexed bitmap (made from its colour table on first use; none for
  // other formats unless one was set). The bitmap owns it. Setting a palette takes it over
  // and, for an indexed bitmap, makes its entries the colour table, mapping the pixels.
  HPALETTE GetPalette();
  void SetPalette(HPALETTE value);
  // Hands the palette to the caller, who then owns it.
  HPALETTE ReleasePalette();
  // The monochrome mask: white where the pixel has the transparent colour, black
  // elsewhere; made on first use and again after the pixels or the colour change. The
  // bitmap owns it; a mask that is set replaces it until the pixels change.
  HBITMAP GetMaskHandle();
  void SetMaskHandle(HBITMAP value);
  HBITMAP ReleaseMaskHandle();
  // tmAuto takes the bottom-left pixel's colour; setting a colour makes the mode tmFixed
  // (clDefault makes it tmAuto again).
  TTransparentMode GetTransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode value);
  TColor GetTransparentColor() const;
  void SetTransparentColor(TColor value);
  // Row y (top row 0) in the layout of the pixel format.
  void* GetScanLine(int32_t y);
  // Sets the pixels from 0x00RRGGBB rows (top first), keeping the pixel format.
  void SetPixels(int32_t width, int32_t height, const uint32_t* pixels);
  // The pixels as 0x00RRGGBB rows (top first), whatever the pixel format.
  std::vector<uint32_t> ReadPixels() const;

private:
  friend class TBitmapCanvas;
  void FreeHandle();
  void FreeMask();
  // Calls use with a device context holding the bitmap.
  void WithDC(const std::function<void(HDC)>& use);
  // Makes the DIB section of the given size, format and colour table and fills it from
  // 0x00RRGGBB rows (rgb), from rows already in the format (raw), or white.
  void Rebuild(int32_t width, int32_t height, TPixelFormat format, std::vector<RGBQUAD> colors,
               const uint32_t* rgb, const uint8_t* raw);
  int BitsPerPixel() const;
  int Stride() const;

  HBITMAP FHandle = nullptr;
  uint8_t* FBits = nullptr;
  int32_t FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
  std::vector<RGBQUAD> FColors;
  HPALETTE FPalette = nullptr;
  HBITMAP FMask = nullptr;
  TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
  TColor FTransparentColor = clDefault;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// Copies the source rectangle stretched onto the destination rectangle, leaving out the
// pixels that are white in the monochrome mask (read at the same source rectangle).
void TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc,
                           int ySrc, int srcWidth, int srcHeight, HDC mask, int xMask, int yMask);

// An icon: a handle of the window system's icons, drawn stretched into the rectangle with
// its soft edges. ICO files load (the largest image: 1, 4, 8, 24 or 32 bits per pixel with
// its mask, or PNG); icons save as ICO files of one 32-bit image.
class TIcon : public TGraphic {
public:
  ~TIcon() override;
  void Assign(TPersistent* source) override;
  bool Empty() const override { return FHandle == nullptr; }
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  // An icon keeps its size: EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  void Draw(TCanvas* canvas, const RECT& r) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  HICON GetHandle() const { return FHandle; }
  // Takes the handle over (the icon destroys it; standard icons are shared and stay).
  void SetHandle(HICON value);
  HICON ReleaseHandle();

private:
  HICON FHandle = nullptr;
};

// An image decoded into a bitmap when loaded (PNG, JPEG and formats registered by others).
class TRasterImage : public TGraphic {
public:
  TRasterImage();
  bool Empty() const override { return FBitmap->Empty(); }
  int32_t GetWidth() const override { return FBitmap->GetWidth(); }
  int32_t GetHeight() const override { return FBitmap->GetHeight(); }
  void SetWidth(int32_t value) override { FBitmap->SetWidth(value); }
  void SetHeight(int32_t value) override { FBitmap->SetHeight(value); }
  void Draw(TCanvas* canvas, const RECT& r) override { FBitmap->Draw(canvas, r); }
  void Assign(TPersistent* source) override;
  TBitmap* GetBitmap() { return FBitmap.get(); }

protected:
  std::unique_ptr<TBitmap> FBitmap;
};

// PNG images through Cairo.
class TPngImage : public TRasterImage {
public:
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
};

// The pixel format a JPEG image decodes to: 24 bits per pixel, or 8 bits with a palette
// (the 256 greys of a grayscale image, else up to 256 colours chosen by libjpeg's colour
// quantization with Floyd-Steinberg dithering).
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };

// JPEG images through libjpeg; they decode to PixelFormat and save at quality
// CompressionQuality (1..100).
class TJPEGImage : public TRasterImage {
public:
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  TJPEGPixelFormat GetPixelFormat() const { return FPixelFormat; }
  // Takes effect at the next load.
  void SetPixelFormat(TJPEGPixelFormat value) { FPixelFormat = value; }
  // The image loaded last has one grey channel.
  bool GetGrayscale() const { return FGrayscale; }
  int32_t CompressionQuality = 90;

protected:
  // The decoded bitmap; others give the image its pixels through Assign and read them
  // by assigning the image to a bitmap.
  using TRasterImage::GetBitmap;

private:
  TJPEGPixelFormat FPixelFormat = TJPEGPixelFormat::jf24Bit;
  bool FGrayscale = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// A holder of one graphic of any registered format: "bmp", "png", "jpg"/"jpeg", "ico" are
// registered; other formats (the viewer's GIF decoder) register a factory by extension.
class TPicture : public TPersistent {
public:
  ~TPicture() override;
  void Assign(TPersistent* source) override;
  TGraphic* GetGraphic() const { return FGraphic.get(); }
  void SetGraphic(TGraphic* value); // copies value
  // The graphic as a bitmap, replacing any other graphic by an empty bitmap.
  TBitmap* GetBitmap();
  // The graphic as an icon, replacing any other graphic by an empty icon; changes of the
  // icon are changes of the picture.
  TIcon* GetIcon();
  int32_t GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
  int32_t GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }
  // Loads by the file's extension; an unknown one raises EInvalidGraphic
  // "Unknown picture file extension (.%s)".
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // The picture as form streams hold it: the class name of its graphic (a byte with the
  // name's length, then the name; no graphic: the empty name), then the graphic as its
  // SaveToStream writes it. ReadData makes a graphic of the class named, of one of the
  // registered formats (EInvalidGraphic "Unknown picture class %s" for any other), and
  // loads it from the rest of the stream; data that cannot be read leaves the picture as
  // it was.
  void ReadData(TStream* stream);
  void WriteData(TStream* stream);
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicFactory factory);
  static void UnregisterFileFormat(const std::string& extension);
  TNotifyEvent OnChange;

private:
  void Changed();
  std::unique_ptr<TGraphic> FGraphic;
};
