// Colour reduction on known pixels: matchers, palettes, error diffusion worked out by
// hand, the octree quantizer and the reduction modes.
#include "htmlview/Dither.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<TBitmap> Bitmap(int w, int h, const std::vector<uint32_t>& pixels) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixels(w, h, pixels.data());
  b->SetPixelFormat(TPixelFormat::pf32bit);
  return b;
}

std::vector<uint32_t> Pixels(TBitmap& b) {
  return b.ReadPixels();
}

HPALETTE Palette(const std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + rgb.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i)
    lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(rgb[i] >> 16),
                                      static_cast<BYTE>(rgb[i] >> 8), static_cast<BYTE>(rgb[i]), 0};
  return CreatePalette(lp);
}

std::vector<PALETTEENTRY> Entries(HPALETTE p) {
  std::vector<PALETTEENTRY> e(GetPaletteEntries(p, 0, 0, nullptr));
  GetPaletteEntries(p, 0, static_cast<UINT>(e.size()), e.data());
  return e;
}

constexpr uint32_t K = 0x000000, W = 0xFFFFFF;

} // namespace

TEST(Dither, RowBytes) {
  struct Case {
    int width, bits, alignment, expected;
  };
  const Case cases[] = {{1, 1, 32, 4},   {33, 1, 32, 8},  {3, 8, 32, 4},  {5, 8, 32, 8},
                        {3, 24, 32, 12}, {5, 24, 32, 16}, {5, 24, 8, 15}, {0, 8, 32, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RowBytes(c.width, c.bits, c.alignment), c.expected) << c.width;
}

TEST(Dither, WebPaletteAndItsLookup) {
  HPALETTE p = CreateWebPalette();
  std::vector<PALETTEENTRY> e = Entries(p);
  DeleteObject(p);
  ASSERT_EQ(e.size(), 216u);
  EXPECT_EQ(e[36 * 2 + 6 * 5 + 1].peRed, 102);
  EXPECT_EQ(e[36 * 2 + 6 * 5 + 1].peGreen, 255);
  EXPECT_EQ(e[36 * 2 + 6 * 5 + 1].peBlue, 51);

  struct Case {
    uint8_t r, g, b, index, R, G, B;
  };
  const Case cases[] = {
      {47, 47, 47, 0, 0, 0, 0},
      {48, 0, 0, 36, 51, 0, 0},
      {0, 98, 0, 6, 0, 51, 0},
      {0, 0, 99, 2, 0, 0, 102},
      {255, 255, 255, 215, 255, 255, 255},
      {200, 100, 20, 36 * 3 + 6 * 2, 153, 102, 0},
  };
  TNetscapeColorLookup lookup;
  EXPECT_EQ(lookup.ColorCount, 216);
  for (const Case& c : cases) {
    uint8_t r, g, b;
    EXPECT_EQ(lookup.MatchColor(c.r, c.g, c.b, r, g, b), c.index)
        << int(c.r) << " " << int(c.g) << " " << int(c.b);
    EXPECT_EQ(r, c.R);
    EXPECT_EQ(g, c.G);
    EXPECT_EQ(b, c.B);
  }
}

TEST(Dither, FastLookupNearestFirstAndCachedPerCell) {
  HPALETTE p = Palette({0x000000, 0x808080, 0x7F7F7F, 0xFF0000, 0x808080});
  TFastColorLookup lookup(p);
  DeleteObject(p);
  EXPECT_EQ(lookup.ColorCount, 5);
  uint8_t r, g, b;
  // an exact colour takes the first entry that has its 15-bit cell
  EXPECT_EQ(lookup.MatchColor(0x80, 0x80, 0x80, r, g, b), 1);
  EXPECT_EQ(lookup.MatchColor(0x7F, 0x7F, 0x7F, r, g, b), 2);
  // a search: the smallest sum of differences, the first on a tie
  EXPECT_EQ(lookup.MatchColor(200, 10, 10, r, g, b), 3);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(lookup.MatchColor(40, 40, 40, r, g, b), 0);
  // the same cell answers the cached entry without a new search
  EXPECT_EQ(lookup.MatchColor(47, 47, 47, r, g, b), 0);
}

TEST(Dither, FloydSteinbergOnKnownPixels) {
  // grey 100 on a black and white palette; worked out by hand: the first row runs left
  // to right, the second right to left with the errors of the first
  HPALETTE bw = Palette({K, W});
  auto grey = Bitmap(3, 2, std::vector<uint32_t>(6, 0x646464));
  auto fs = ReduceBitmapColors(grey.get(), rmScreen, dmFloydSteinberg, bw);
  EXPECT_EQ(Pixels(*fs), (std::vector<uint32_t>{K, W, K, K, W, K}));
  EXPECT_EQ(fs->GetPixelFormat(), TPixelFormat::pf8bit);
  auto nearest = ReduceBitmapColors(grey.get(), rmScreen, dmNearest, bw);
  EXPECT_EQ(Pixels(*nearest), std::vector<uint32_t>(6, K));

  // the engine itself: indexes and the alternating direction
  TFastColorLookup lookup(bw);
  TFloydSteinbergEngine engine(3, &lookup);
  std::vector<int> order, indexes;
  for (int row = 0; row < 2; ++row) {
    while (engine.Column >= 0 && engine.Column < 3) {
      order.push_back(engine.Column);
      uint8_t r, g, b;
      indexes.push_back(engine.MapPixel(100, 100, 100, r, g, b));
    }
    engine.EndRow();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 0, 0, 1, 0}));
  DeleteObject(bw);
}

namespace {

// Two levels per channel (below 128 black, else full) and the corrected values it was asked
// for, pixel by pixel in the order the engine visits them.
class RecordingLookup : public TColorLookup {
public:
  RecordingLookup() { ColorCount = 8; }
  uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                     uint8_t& b) override {
    asked.push_back({red, green, blue});
    r = red >= 128 ? 255 : 0;
    g = green >= 128 ? 255 : 0;
    b = blue >= 128 ? 255 : 0;
    return static_cast<uint8_t>((r & 4) | (g & 2) | (b & 1));
  }
  std::vector<std::array<int, 3>> asked;
};

// A 5 x 3 picture whose red, green and blue channels differ.
constexpr int kReds[3][5] = {
    {100, 30, 200, 90, 140}, {60, 180, 20, 250, 110}, {130, 70, 160, 10, 220}};

uint32_t PixelOfKnownPicture(int x, int y) {
  const int red = kReds[y][x], green = 255 - red, blue = (red * 7 + 40) % 256;
  return static_cast<uint32_t>(red << 16 | green << 8 | blue);
}

} // namespace

// Every corrected value of a picture, worked out from the diffusion rule on its own: each
// pixel adds (the sum of the sixteenths due to it + 8) / 16, the division truncating toward
// zero, of which 7 come from the pixel before it in its row, and 3, 5 and 1 from the pixels
// behind, above and ahead of it in the row above; the rows run left to right, then right to
// left. The values are sensitive to the rounding (negative sums are cut toward zero), to
// each weight and to where a reversed row starts in the errors of the row above.
TEST(Dither, FloydSteinbergCorrectsEachPixelByTheDiffusionRule) {
  RecordingLookup lookup;
  TFloydSteinbergEngine engine(5, &lookup);
  for (int y = 0; y < 3; ++y) {
    while (engine.Column >= 0 && engine.Column < 5) {
      const uint32_t p = PixelOfKnownPicture(engine.Column, y);
      uint8_t r, g, b;
      engine.MapPixel(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                      static_cast<uint8_t>(p), r, g, b);
    }
    engine.EndRow();
  }
  const int expected[3][15] = {
      {100, 74, 232, 81, 175, 91, 255, 33, 220, 90, 156, 36, 180, 0, 248},
      {155, 182, 24, 176, 81, 165, 0, 224, 38, 168, 101, 223, 79, 255, 8},
      {228, 239, 154, 115, 255, 49, 255, 170, 0, 194, 164, 0, 110, 145, 12}};
  ASSERT_EQ(lookup.asked.size(), 15u);
  for (size_t i = 0; i < 15; ++i)
    for (size_t channel = 0; channel < 3; ++channel)
      EXPECT_EQ(lookup.asked[i][channel], expected[channel][i])
          << "pixel " << i << " channel " << channel;

  // The whole reduction onto the eight colours of full and no red, green and blue gives
  // those values' colours.
  std::vector<uint32_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      px.push_back(PixelOfKnownPicture(x, y));
  HPALETTE eight =
      Palette({0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF});
  auto picture = Bitmap(5, 3, px);
  auto reduced = ReduceBitmapColors(picture.get(), rmScreen, dmFloydSteinberg, eight);
  DeleteObject(eight);
  EXPECT_EQ(Pixels(*reduced),
            (std::vector<uint32_t>{0x00FFFF, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xFF00FF, 0x00FFFF,
                                   0xFF0000, 0x00FFFF, 0xFF00FF, 0x00FF00, 0xFF00FF, 0x00FF00,
                                   0xFF0000, 0x00FFFF, 0xFF0000}));
}

TEST(Dither, PureColoursMapWithoutArtefacts) {
  // every pixel is a colour of the 20 Windows colours: the picture stays the same
  std::vector<uint32_t> px;
  for (int i = 0; i < 64; ++i)
    px.push_back(i % 3 == 0 ? 0x800000 : i % 3 == 1 ? 0x00FFFF : 0xC0C0C0);
  auto b = Bitmap(8, 8, px);
  auto out = ReduceBitmapColors(b.get(), rmWindows20, dmFloydSteinberg);
  EXPECT_EQ(Pixels(*out), px);
}

TEST(Dither, ReductionModes) {
  std::vector<uint32_t> px = {0x102030, 0xF0E0D0, 0x336699, 0x000000};
  auto b = Bitmap(2, 2, px);
  auto copy = ReduceBitmapColors(b.get(), rmNone, dmNearest);
  EXPECT_EQ(copy->GetPixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(*copy), px);

  auto web = ReduceBitmapColors(b.get(), rmNetscape, dmNearest);
  EXPECT_EQ(Pixels(*web), (std::vector<uint32_t>{0x000033, 0xCCCCCC, 0x336699, 0x000000}));
  EXPECT_EQ(web->GetPixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Entries(web->GetPalette()).size(), 216u);
  EXPECT_EQ(static_cast<const uint8_t*>(web->GetScanLine(0))[1], 36 * 4 + 6 * 4 + 4);
  EXPECT_EQ(b->GetPixelFormat(), TPixelFormat::pf24bit); // the reader converts the source

  // an optimised palette holds the image's own four colours exactly
  auto optimized = ReduceBitmapColors(b.get(), rmOptimized, dmFloydSteinberg);
  EXPECT_EQ(Pixels(*optimized), px);

  struct Blank {
    uint8_t reduction, dither;
    HPALETTE screen;
  };
  const Blank blanks[] = {{rmNoMode, dmNearest, nullptr},
                          {9, dmNearest, nullptr},
                          {rmWindows20, 7, nullptr},
                          {rmScreen, dmNearest, nullptr}};
  for (const Blank& c : blanks) {
    auto out = ReduceBitmapColors(b.get(), c.reduction, c.dither, c.screen);
    EXPECT_EQ(out->GetWidth(), 2);
    EXPECT_EQ(out->GetHeight(), 2);
    EXPECT_EQ(out->GetPixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Pixels(*out), std::vector<uint32_t>(4, K))
        << int(c.reduction) << " " << int(c.dither);
  }
}

TEST(Dither, OctreeQuantizer) {
  // four colours: one leaf each, in depth-first order of their top bits
  TColorQuantizer q(256, 8);
  for (uint32_t c : {W, 0xFF0000u, K, 0x0000FFu, W})
    q.InsertColor(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
  std::vector<RGBQUAD> table;
  EXPECT_EQ(q.FillColorTable(table), 4);
  std::vector<uint32_t> got;
  for (const RGBQUAD& e : table)
    got.push_back((e.rgbRed << 16) | (e.rgbGreen << 8) | e.rgbBlue);
  EXPECT_EQ(got, (std::vector<uint32_t>{K, 0x0000FF, 0xFF0000, W}));

  // black and white with room for one colour merge up to the root: their average
  auto bw = Bitmap(2, 1, {K, W});
  TDIBReader reader(bw.get());
  TColorQuantizer one(1, 8);
  one.ScanImage(reader);
  table.clear();
  EXPECT_EQ(one.FillColorTable(table), 1);
  EXPECT_EQ(table[0].rgbRed, 127);

  // a limit of 236 holds after every added pixel
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 4096; ++i)
    many.push_back((i * 2654435761u) & 0xFFFFFF);
  auto big = Bitmap(64, 64, many);
  TDIBReader bigReader(big.get());
  TColorQuantizer limited(236, 8);
  for (int y = 0; y < 64; ++y) {
    const uint8_t* row = bigReader.Scanline(y);
    for (int x = 0; x < 64; ++x) {
      limited.InsertColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      while (limited.LeafTotal > 236)
        limited.MergeDeepest();
      ASSERT_LE(limited.LeafTotal, 236);
    }
  }
  table.clear();
  EXPECT_EQ(limited.FillColorTable(table), limited.LeafTotal);
}

TEST(Dither, OptimizedPaletteWithWindowsColours) {
  auto b = Bitmap(2, 1, {0x123456, 0x654321});
  HPALETTE p = MakeOptimizedPaletteFromBitmap(b.get(), 256, 8, true);
  std::vector<PALETTEENTRY> e = Entries(p);
  DeleteObject(p);
  std::vector<PALETTEENTRY> stock = Entries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  ASSERT_EQ(e.size(), 256u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(e[i].peRed, stock[i].peRed);
    EXPECT_EQ(e[246 + i].peBlue, stock[10 + i].peBlue);
  }
  EXPECT_EQ(e[10].peRed, 0x12);
  EXPECT_EQ(e[11].peRed, 0x65);
  EXPECT_EQ(e[12].peRed, 0);
  EXPECT_EQ(e[245].peGreen, 0);
}

TEST(Dither, DitherForScreen) {
  EXPECT_EQ(DitherForScreen(nullptr, 4, nullptr), nullptr);
  TBitmap empty;
  EXPECT_EQ(DitherForScreen(&empty, 4, nullptr), nullptr);
  auto device = Bitmap(2, 1, {0x123456, 0x654321});
  device->SetPixelFormat(TPixelFormat::pfDevice);
  EXPECT_EQ(Pixels(*DitherForScreen(device.get(), 4, nullptr)),
            (std::vector<uint32_t>{0x123456, 0x654321}));
  // a 16-colour screen: the Windows colours; a 256-colour screen: its palette
  auto red = Bitmap(2, 1, {0xF00000, 0xF00000});
  EXPECT_EQ(Pixels(*DitherForScreen(red.get(), 4, nullptr)),
            (std::vector<uint32_t>{0xFF0000, 0xFF0000}));
  HPALETTE screen = Palette({0x00FF00, 0xE00000});
  EXPECT_EQ(Pixels(*DitherForScreen(red.get(), 8, screen)),
            (std::vector<uint32_t>{0xE00000, 0xE00000}));
  DeleteObject(screen);
}

TEST(Dither, WriterRows) {
  // Without pixels, and without a bitmap at all: each its own error.
  TBitmap empty;
  TDIBWriter emptyWriter(&empty);
  TDIBWriter none(nullptr);
  const std::pair<TDIBWriter*, const char*> failures[] = {
      {&emptyWriter, "Bitmap image is not valid"}, {&none, "Image has no DIB"}};
  for (const auto& [writer, message] : failures) {
    try {
      writer->Scanline(0);
      ADD_FAILURE() << message;
    } catch (const GIFException& e) {
      EXPECT_EQ(e.GetMessage(), message);
    }
  }
  auto b = Bitmap(2, 2, {K, K, K, K});
  b->SetPixelFormat(TPixelFormat::pf8bit);
  HPALETTE p = Palette({K, 0x0000FF, 0xFF0000});
  b->SetPalette(p);
  {
    TDIBWriter writer(b.get());
    EXPECT_THROW(writer.Scanline(2), EInvalidGraphicOperation);
    EXPECT_THROW(writer.Scanline(-1), EInvalidGraphicOperation);
    writer.Scanline(0)[1] = 2;
    writer.Scanline(1)[0] = 1;
    // the pixels change only when the writer is freed
    EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{K, K, K, K}));
  }
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{K, 0xFF0000, 0x0000FF, K}));
}

TEST(Dither, DibHeadersOfBitmapHandles) {
  auto b = Bitmap(3, 2, {K, W, K, W, K, W});
  struct Case {
    TPixelFormat format;
    WORD bits;
    DWORD imageSize; // rows aligned to 32 bits
    int32_t headerSize;
  };
  const Case cases[] = {{TPixelFormat::pf1bit, 1, 8, 40 + 8},
                        {TPixelFormat::pf4bit, 4, 8, 40 + 64},
                        {TPixelFormat::pf8bit, 8, 8, 40 + 1024},
                        {TPixelFormat::pf24bit, 24, 24, 40}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    FillDibHeader(b->GetHandle(), h, c.format);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(std::abs(h.biHeight), 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biSizeImage, c.imageSize) << c.bits;
    int32_t headerSize = 0, bitsSize = 0;
    ComputeDibSizes(b->GetHandle(), headerSize, bitsSize, c.format);
    EXPECT_EQ(headerSize, c.headerSize) << c.bits;
    EXPECT_EQ(bitsSize, static_cast<int32_t>(c.imageSize)) << c.bits;
  }
  // a plain bitmap gets a fresh header of its size
  HBITMAP plain = CreateBitmap(5, 4, 1, 32, nullptr);
  BITMAPINFOHEADER h{};
  FillDibHeader(plain, h, TPixelFormat::pf8bit);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 4);
  EXPECT_EQ(h.biSizeImage, 8u * 4u);
  DeleteObject(plain);

  struct Failure {
    HBITMAP handle;
    TPixelFormat format;
    const char* message;
  };
  const Failure failures[] = {{b->GetHandle(), TPixelFormat::pf32bit, "Invalid pixel format"},
                              {b->GetHandle(), TPixelFormat::pf16bit, "Invalid pixel format"},
                              {b->GetHandle(), TPixelFormat::pfDevice, "Invalid pixel format"},
                              {nullptr, TPixelFormat::pf8bit, "Bitmap image is not valid"}};
  for (const Failure& f : failures) {
    try {
      FillDibHeader(f.handle, h, f.format);
      ADD_FAILURE() << f.message;
    } catch (const GIFException& e) {
      EXPECT_EQ(e.GetMessage(), f.message);
    }
  }
}

TEST(Dither, BitmapBitsAreCopiedInTheFormatAsked) {
  auto b = Bitmap(3, 2, {K, K, K, K, K, K});
  b->SetPixelFormat(TPixelFormat::pf8bit);
  HPALETTE p = Palette({K, 0x0000FF, 0xFF0000});
  b->SetPalette(p);
  static_cast<uint8_t*>(b->GetScanLine(0))[2] = 2;
  static_cast<uint8_t*>(b->GetScanLine(1))[0] = 1;

  int32_t headerSize = 0, bitsSize = 0;
  ComputeDibSizes(b->GetHandle(), headerSize, bitsSize, TPixelFormat::pf8bit);
  std::vector<uint8_t> header(static_cast<size_t>(headerSize)), bits(static_cast<size_t>(bitsSize));
  auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
  ASSERT_TRUE(
      CopyBitmapBits(b->GetHandle(), b->GetPalette(), *info, bits.data(), TPixelFormat::pf8bit));
  // rows of 4 bytes, in the order the header gives
  const size_t top = info->bmiHeader.biHeight < 0 ? 0 : 4, bottom = 4 - top;
  EXPECT_EQ(std::vector<uint8_t>(bits.begin() + top, bits.begin() + top + 3),
            (std::vector<uint8_t>{0, 0, 2}));
  EXPECT_EQ(std::vector<uint8_t>(bits.begin() + bottom, bits.begin() + bottom + 3),
            (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(info->bmiColors[2].rgbRed, 0xFF);

  ComputeDibSizes(b->GetHandle(), headerSize, bitsSize, TPixelFormat::pf24bit);
  header.assign(static_cast<size_t>(headerSize), 0);
  bits.assign(static_cast<size_t>(bitsSize), 0);
  info = reinterpret_cast<BITMAPINFO*>(header.data());
  ASSERT_TRUE(CopyBitmapBits(b->GetHandle(), nullptr, *info, bits.data(), TPixelFormat::pf24bit));
  const size_t red = (info->bmiHeader.biHeight < 0 ? 0 : 12) + 2 * 3;
  EXPECT_EQ(bits[red], 0x00);     // blue
  EXPECT_EQ(bits[red + 2], 0xFF); // red
}

TEST(Dither, PixelFormatsAreForcedKeepingTheSize) {
  auto b = Bitmap(5, 3, std::vector<uint32_t>(15, 0x336699));
  EXPECT_EQ(PixelFormatOf(b.get()), TPixelFormat::pf32bit);
  ForcePixelFormat(b.get(), TPixelFormat::pf24bit);
  EXPECT_EQ(PixelFormatOf(b.get()), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(*b)[14], 0x336699u);
  SafeForcePixelFormat(b.get(), TPixelFormat::pf8bit);
  EXPECT_EQ(PixelFormatOf(b.get()), TPixelFormat::pf8bit);
  EXPECT_EQ(b->GetWidth(), 5);
  EXPECT_EQ(b->GetHeight(), 3);
  SafeForcePixelFormat(b.get(), TPixelFormat::pf1bit);
  EXPECT_EQ(PixelFormatOf(b.get()), TPixelFormat::pf1bit);
  EXPECT_EQ(b->GetWidth(), 5);
}

TEST(Dither, WriterRowsAreAlignedTo32Bits) {
  auto b = Bitmap(3, 3, std::vector<uint32_t>(9, K));
  b->SetPixelFormat(TPixelFormat::pf8bit);
  b->SetPalette(Palette({K, 0x00FF00, 0x0000FF}));
  {
    TDIBWriter writer(b.get());
    EXPECT_EQ(std::abs(writer.Scanline(1) - writer.Scanline(0)), 4);
    writer.Scanline(0)[2] = 1;
    writer.Scanline(2)[0] = 2;
    writer.Scanline(2)[2] = 1;
  }
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{K, K, 0x00FF00, K, K, K, 0x0000FF, K, 0x00FF00}));
  EXPECT_EQ(Entries(b->GetPalette()).size(), 3u);
}
