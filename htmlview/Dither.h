// Colour reduction of true-colour bitmaps to 8-bit palette pictures: the Windows
// 20-colour palette, the 216-colour web palette, the screen palette or an optimised
// palette built by an octree quantizer, with nearest-colour mapping or Floyd-Steinberg
// error diffusion along rows that alternate direction. The viewer needs it only on
// screens of 8 bits per pixel or fewer; the platform's screen is true-colour.
//
// Pixels are read from the framework bitmap's 24-bit rows (blue, green, red bytes) and
// the palette indexes are collected in a private buffer that is written back into the
// 8-bit bitmap once, when the writer is freed.
#pragma once

#include "platform/framework/Graphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(GIFException, EInvalidGraphic);

// Colour reduction modes of ReduceBitmapColors.
enum : uint8_t {
  rmNone = 0,
  rmWindows20 = 1,
  rmNoMode = 2,
  rmNetscape = 3,
  rmScreen = 4,
  rmOptimized = 5,
};
// Dither modes.
enum : uint8_t { dmNearest = 0, dmFloydSteinberg = 1 };

// Bytes of a row of Width pixels of BitsPerPixel bits, rows aligned to Alignment bits.
int32_t RowBytes(int32_t width, int32_t bitsPerPixel, int32_t alignment);

// The device-independent description of a bitmap handle read in PixelFormat: the DIB
// section's own header (a plain bitmap, or a section header shorter than 40 bytes, gives
// a fresh 40-byte header of the bitmap's width and height) with the bit count of
// PixelFormat (1, 4, 8 or 24 bits; any other format raises GIFException "Invalid pixel
// format"), one plane and the image size of its 32-bit aligned rows. A handle that
// describes nothing raises GIFException "Bitmap image is not valid".
void FillDibHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, TPixelFormat pixelFormat);
// The sizes of that header with its colour table (40 + 4 * 2^bits for 8 bits or fewer,
// else 40, or 52 with bit-field compression) and of its pixels.
void ComputeDibSizes(HBITMAP bitmap, int32_t& headerSize, int32_t& bitsSize,
                     TPixelFormat pixelFormat);
// Fills Header (room for HeaderSize bytes of ComputeDibSizes) and Bits with every row of
// the bitmap in PixelFormat, read with Palette selected and realized when one is given;
// true when rows were read.
bool CopyBitmapBits(HBITMAP bitmap, HPALETTE palette, BITMAPINFO& header, void* bits,
                    TPixelFormat pixelFormat);

// The bitmap's pixel format.
TPixelFormat PixelFormatOf(TBitmap* bitmap);
// Converts the bitmap's pixels to PixelFormat.
void ForcePixelFormat(TBitmap* bitmap, TPixelFormat pixelFormat);
// Gives the bitmap PixelFormat; for 8 bits by taking over an empty 8-bit bitmap and then
// its old width and height again, so that the pixels are not converted on the way.
void SafeForcePixelFormat(TBitmap* bitmap, TPixelFormat pixelFormat);

// Access to a bitmap's pixel rows.
class TDIB : public TObject {
public:
  TDIB(TBitmap* bitmap, TPixelFormat pixelFormat) : FBitmap(bitmap), FPixelFormat(pixelFormat) {}
  TBitmap* Bitmap() const { return FBitmap; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

protected:
  TBitmap* FBitmap;
  TPixelFormat FPixelFormat;
};

// Reads rows of 24-bit pixels (blue, green, red) straight from the bitmap, which it
// converts to 24 bits per pixel.
class TDIBReader : public TDIB {
public:
  explicit TDIBReader(TBitmap* bitmap);
  const uint8_t* Scanline(int32_t row) {
    return static_cast<const uint8_t*>(FBitmap->GetScanLine(row));
  }
};

// Collects one palette index per pixel of an 8-bit bitmap in a private device-independent
// copy (header with colour table, and the rows aligned to 32 bits), made on the first
// Scanline call from the bitmap's pixels and written back, as an in-memory BMP file, when
// the writer is freed.
class TDIBWriter : public TDIB {
public:
  explicit TDIBWriter(TBitmap* bitmap);
  ~TDIBWriter() override;
  // Row of indexes; a bitmap without pixels raises GIFException "Bitmap image is not
  // valid", a writer without a bitmap (so without a copy of its pixels) GIFException
  // "Image has no DIB"; a row outside the bitmap raises EInvalidGraphicOperation "Scan line
  // index out of range".
  uint8_t* Scanline(int32_t row);

private:
  void MakeDib();
  std::vector<uint8_t> FDibHeader; // BITMAPINFOHEADER and colour table
  std::vector<uint8_t> FDibBits;
  int32_t FHeaderSize = 0;
  int32_t FBitsSize = 0;
};

// Matches a colour to a palette entry.
class TColorLookup : public TObject {
public:
  virtual ~TColorLookup() override = default;
  // The palette index of the best entry; R, G, B receive its colour.
  virtual uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                             uint8_t& b) = 0;
  int32_t ColorCount = 0;
};

// Nearest entry by the sum of the channel differences, remembered per 15-bit colour.
class TFastColorLookup : public TColorLookup {
public:
  // Up to 256 entries of the palette.
  explicit TFastColorLookup(HPALETTE palette);
  explicit TFastColorLookup(const std::vector<PALETTEENTRY>& entries);
  uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                     uint8_t& b) override;

private:
  std::vector<PALETTEENTRY> FEntries;
  std::vector<int16_t> FInverseTable; // 32768 cells, -1 while unknown
};

// The 216-colour web palette: levels of 51 per channel, index 36r + 6g + b.
class TNetscapeColorLookup : public TColorLookup {
public:
  TNetscapeColorLookup() { ColorCount = 216; }
  uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                     uint8_t& b) override;
};

// Nearest-colour mapping along rows that alternate direction (left to right first).
class TDitherEngine : public TObject {
public:
  TDitherEngine(int32_t rowWidth, TColorLookup* colorMatcher)
      : ColorMatcher(colorMatcher), RowWidth(rowWidth) {}
  virtual uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                           uint8_t& b);
  virtual void EndRow();

  TColorLookup* ColorMatcher; // not owned
  int32_t Direction = 1;
  int32_t Column = 0;
  int32_t RowWidth;
};

// Floyd-Steinberg error diffusion: 7/16 of a pixel's error to the next pixel of the row,
// 3/16, 5/16 and 1/16 to the pixels below-behind, below and below-ahead.
class TFloydSteinbergEngine : public TDitherEngine {
public:
  TFloydSteinbergEngine(int32_t rowWidth, TColorLookup* colorMatcher);
  uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                   uint8_t& b) override;
  void EndRow() override;

private:
  struct Channel {
    std::vector<int32_t> Errors; // RowWidth + 2; the error for row pixel p in slot p + 1
    int32_t Carry = 0;           // to the next pixel
    int32_t Last = 0;            // of the pixel just done (for the pixel below-ahead)
    int32_t Behind = 0;          // due to the pixel below-behind
  };
  uint8_t Correct(Channel& c, uint8_t value);
  void Spread(Channel& c, int32_t error);
  std::array<Channel, 3> FChannels;
  int32_t FCursor = 0;
};

class TOctreeNode : public TObject {
public:
  ~TOctreeNode() override;
  bool Leaf = false;
  int32_t Hits = 0;
  int32_t SumRed = 0, SumGreen = 0, SumBlue = 0;
  TOctreeNode* NextInLevel = nullptr;
  std::array<TOctreeNode*, 8> Child{};
};

// Octree colour quantizer: at most ColorLimit leaves after every added pixel.
class TColorQuantizer : public TObject {
public:
  TColorQuantizer(int32_t colorLimit, int32_t depth);
  ~TColorQuantizer() override;
  void ScanImage(TDIBReader& reader);
  void InsertColor(uint8_t red, uint8_t green, uint8_t blue);
  void MergeDeepest();
  // The leaves in depth-first order as RGB quads; returns their number.
  int32_t FillColorTable(std::vector<RGBQUAD>& table) const;
  int32_t LeafTotal = 0;

private:
  TOctreeNode* Root = nullptr;
  std::array<TOctreeNode*, 8> LevelLists{};
  int32_t ColorLimit;
  int32_t Depth;
};

// A new palette with the entries of Palette (up to 256); null for none.
HPALETTE CopyPalette(HPALETTE palette);

// The 216-colour web palette (entry 36i + 6j + k = 51i, 51j, 51k).
HPALETTE CreateWebPalette();
// A palette of Colors entries from the image's colours; with WindowsColors the 20
// static Windows colours take entries 0-9 and 246-255 and the image 236 entries.
HPALETTE MakeOptimizedPalette(TDIBReader& reader, int32_t colors, int32_t colorBits,
                              bool windowsColors);
HPALETTE MakeOptimizedPaletteFromBitmap(TBitmap* bitmap, int32_t colors, int32_t colorBits,
                                        bool windowsColors);

// A new bitmap of the same size with Bitmap's colours reduced (the caller owns it).
// Reduction 0 answers a 24-bit copy; 1, 3, 4 and 5 give an 8-bit bitmap with their
// palette, mapped with the dither mode; mode 2, an unknown mode, a palette without colours
// or an unknown dither mode give a blank 8-bit bitmap. Mode 4 takes a copy of the screen
// palette (none unless the screen has 8 bits per pixel).
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap* bitmap, uint8_t reduction, uint8_t ditherMode);
// The same with ScreenPalette standing for the screen's palette.
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap* bitmap, uint8_t reduction, uint8_t ditherMode,
                                            HPALETTE screenPalette);

// The bitmap for the screen: null for an empty bitmap; a copy when the bitmap has the
// device format; otherwise the Windows colours (screens below 8 bits per pixel) or the
// screen palette, with Floyd-Steinberg diffusion.
std::unique_ptr<TBitmap> DitherForScreen(TBitmap* bitmap);
// The same for a screen of ScreenColorBits bits per pixel with ScreenPalette.
std::unique_ptr<TBitmap> DitherForScreen(TBitmap* bitmap, int32_t screenColorBits,
                                         HPALETTE screenPalette);
