// The framework bitmap's pixel formats, monochrome form, palette, transparent colour and
// mask, over the window system's indexed DIB sections and monochrome bitmaps; icons in
// pictures and ICO files, and the screen's cursors.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// A 4 x 2 bitmap: red, white, black, blue over blue, black, white, red.
void Fill(TBitmap& b) {
  const uint32_t px[] = {kRed, kWhite, kBlack, kBlue, kBlue, kBlack, kWhite, kRed};
  b.SetPixels(4, 2, px);
}

TColor PixelAt(TBitmap& b, int x, int y) {
  return b.GetCanvas()->GetPixel(x, y);
}

struct FormatCase {
  TPixelFormat format;
  int bits;
};

class BitmapFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Every format keeps these colours (all are among the default colours of the indexed
// formats but 1 bit, which keeps black and white), lays its rows out as its bit count
// says, draws through its canvas, and reads back from its own BMP file.
TEST_P(BitmapFormatTest, RowsPixelsDrawingAndFilesFollowTheFormat) {
  const FormatCase c = GetParam();
  TBitmap b;
  Fill(b);
  b.SetPixelFormat(c.format);
  EXPECT_EQ(b.GetPixelFormat(), c.format);
  std::vector<uint32_t> px = b.ReadPixels();
  std::vector<uint32_t> want = {kRed, kWhite, kBlack, kBlue, kBlue, kBlack, kWhite, kRed};
  if (c.bits == 1)
    for (uint32_t& p : want)
      p = p == kWhite ? kWhite : kBlack; // nearest of black and white
  EXPECT_EQ(px, want);

  const auto* row = static_cast<const uint8_t*>(b.GetScanLine(0));
  BITMAP bm{};
  GetObjectW(b.GetHandle(), sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, c.bits);
  EXPECT_EQ(bm.bmWidthBytes, ((4 * c.bits + 31) / 32) * 4);
  switch (c.bits) {
  case 24: // blue, green, red bytes
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[2], 0xFF);
    EXPECT_EQ(row[9], 0xFF); // the fourth pixel's blue
    break;
  case 32:
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[0] & 0xFFFFFF, kRed);
    break;
  case 1: // black, white, black, black: bits 0100
    EXPECT_EQ(row[0] >> 4, 0x4);
    break;
  default: { // indices: the red and blue pixels name red and blue entries of the table
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b.GetHandle());
    RGBQUAD table[256];
    UINT n = GetDIBColorTable(dc, 0, 256, table);
    SelectObject(dc, old);
    DeleteDC(dc);
    unsigned red = c.bits == 8 ? row[0] : row[0] >> 4;
    unsigned blue = c.bits == 8 ? row[3] : row[1] & 0xF;
    ASSERT_LT(red, n);
    ASSERT_LT(blue, n);
    EXPECT_EQ(table[red].rgbRed, 255);
    EXPECT_EQ(table[red].rgbBlue, 0);
    EXPECT_EQ(table[blue].rgbBlue, 255);
    EXPECT_EQ(table[blue].rgbRed, 0);
  }
  }

  // Drawing through the canvas stores the format's nearest colour.
  TCanvas* cv = b.GetCanvas();
  cv->GetBrush()->SetColor(static_cast<TColor>(RGB(250, 250, 250)));
  cv->FillRect(RECT{0, 1, 4, 2});
  EXPECT_EQ(PixelAt(b, 2, 1),
            static_cast<TColor>(c.bits <= 8 ? RGB(255, 255, 255) : RGB(250, 250, 250)));

  TempFolder dir;
  std::string file = dir.Path().string() + "/f.bmp";
  b.SaveToFile(file);
  TBitmap back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.GetPixelFormat(), c.format);
  EXPECT_EQ(back.ReadPixels(), b.ReadPixels());
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapFormatTest,
                         ::testing::Values(FormatCase{TPixelFormat::pf1bit, 1},
                                           FormatCase{TPixelFormat::pf4bit, 4},
                                           FormatCase{TPixelFormat::pf8bit, 8},
                                           FormatCase{TPixelFormat::pf24bit, 24},
                                           FormatCase{TPixelFormat::pf32bit, 32}));

TEST(BitmapTest, MonochromeKeepsWhiteAndMasksThroughRasterOperations) {
  TBitmap mask;
  const uint32_t px[] = {kWhite, 0xFEFEFE, kRed, kBlack};
  mask.SetPixels(4, 1, px);
  mask.SetMonochrome(true);
  EXPECT_TRUE(mask.GetMonochrome());
  EXPECT_EQ(mask.GetHandleType(), TBitmapHandleType::bmDIB);
  // Only white stays white: near-white is not the background colour of the copy.
  EXPECT_EQ(mask.ReadPixels(), (std::vector<uint32_t>{kWhite, kBlack, kBlack, kBlack}));
  // The scene ANDed with the mask keeps its pixels where the mask is white.
  TBitmap scene;
  const uint32_t green[] = {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};
  scene.SetPixels(4, 1, green);
  HDC src = mask.GetCanvas()->GetHandle();
  BitBlt(scene.GetCanvas()->GetHandle(), 0, 0, 4, 1, src, 0, 0, SRCAND);
  EXPECT_EQ(scene.ReadPixels(), (std::vector<uint32_t>{0x00FF00, kBlack, kBlack, kBlack}));
  mask.SetMonochrome(false);
  EXPECT_EQ(mask.GetHandleType(), TBitmapHandleType::bmDDB);
  EXPECT_EQ(mask.ReadPixels(), (std::vector<uint32_t>{kWhite, kBlack, kBlack, kBlack}));
}

TEST(BitmapTest, MaskFollowsTheTransparentColourAndTransparentDrawingUsesIt) {
  TBitmap b;
  Fill(b); // bottom-left pixel blue
  EXPECT_EQ(b.GetTransparentMode(), TTransparentMode::tmAuto);
  EXPECT_EQ(b.GetTransparentColor(), static_cast<TColor>(RGB(0, 0, 255)));
  TBitmap m;
  m.SetHandle(b.ReleaseMaskHandle()); // the caller owns the released mask
  EXPECT_TRUE(m.GetMonochrome());
  EXPECT_EQ(m.ReadPixels(), (std::vector<uint32_t>{kBlack, kBlack, kBlack, kWhite, kWhite, kBlack,
                                                   kBlack, kBlack}));

  b.SetTransparentColor(clRed);
  EXPECT_EQ(b.GetTransparentMode(), TTransparentMode::tmFixed);
  b.SetTransparent(true);
  TBitmap target;
  const uint32_t gray[] = {0x808080, 0x808080, 0x808080, 0x808080,
                           0x808080, 0x808080, 0x808080, 0x808080};
  target.SetPixels(4, 2, gray);
  target.GetCanvas()->Draw(0, 0, &b);
  EXPECT_EQ(target.ReadPixels(), (std::vector<uint32_t>{0x808080, kWhite, kBlack, kBlue, kBlue,
                                                        kBlack, kWhite, 0x808080}));
  // Drawing on the bitmap makes its mask again.
  b.GetMaskHandle();
  b.GetCanvas()->GetBrush()->SetColor(clRed);
  b.GetCanvas()->FillRect(RECT{1, 0, 2, 1});
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b.GetMaskHandle());
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST(BitmapTest, PaletteBecomesTheColourTableAndCanBeHandedOver) {
  TBitmap b;
  Fill(b);
  b.SetPixelFormat(TPixelFormat::pf8bit);
  HPALETTE own = b.GetPalette();
  ASSERT_NE(own, nullptr);
  PALETTEENTRY e[256];
  EXPECT_EQ(GetPaletteEntries(own, 0, 256, e), 256u);

  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[1];
  } two{};
  two.lp.palVersion = 0x300;
  two.lp.palNumEntries = 2;
  two.lp.palPalEntry[0] = PALETTEENTRY{200, 0, 0, 0};
  two.more[0] = PALETTEENTRY{0, 0, 200, 0};
  b.SetPalette(CreatePalette(&two.lp));
  // Each pixel takes the nearer of dark red and dark blue; indices name them.
  EXPECT_EQ(b.ReadPixels(), (std::vector<uint32_t>{0xC80000, 0xC80000, 0xC80000, 0x0000C8, 0x0000C8,
                                                   0xC80000, 0xC80000, 0xC80000}));
  EXPECT_EQ(static_cast<const uint8_t*>(b.GetScanLine(0))[3], 1);

  HPALETTE mine = b.ReleasePalette();
  ASSERT_NE(mine, nullptr);
  {
    TBitmap copy;
    copy.Assign(&b);
    EXPECT_EQ(copy.ReadPixels(), b.ReadPixels());
    EXPECT_NE(copy.GetPalette(), mine);
  }
  b.SetPalette(nullptr);
  EXPECT_EQ(GetObjectType(mine), OBJ_PAL); // released: the bitmap no longer deletes it
  DeleteObject(mine);
}

TEST(BitmapTest, ScanLineOutOfRangeAndBrokenIndexedFilesAreRefused) {
  TBitmap b;
  Fill(b);
  b.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_THROW(b.GetScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(b.GetScanLine(-1), EInvalidGraphicOperation);
  // An 8-bit file whose colour table claims more than 256 colours.
  std::string bmp = std::string("BM") + std::string(12, '\0');
  std::string header(40, '\0');
  header[0] = 40;
  header[4] = 1;
  header[8] = 1;
  header[12] = 1;
  header[14] = 8;
  header[33] = 2; // 512 colours
  bmp += header + std::string(8, '\0');
  TMemoryStream s;
  s.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
  s.SetPosition(0);
  EXPECT_THROW(b.LoadFromStream(&s), EInvalidGraphic);
  EXPECT_EQ(b.GetWidth(), 4); // nothing lost
}

TEST(IconTest, IconsDrawKeepTheirSizeAndRoundTripThroughIcoFiles) {
  TPicture pic;
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  TIcon* icon = pic.GetIcon();
  EXPECT_TRUE(icon->Empty());
  icon->SetHandle(LoadIconW(nullptr, IDI_HAND));
  EXPECT_EQ(changes, 2); // the new graphic, then its handle
  EXPECT_EQ(pic.GetWidth(), 32);
  EXPECT_THROW(icon->SetWidth(16), EInvalidGraphicOperation);
  // Drawn on a white bitmap: red inside, white in the corner.
  TBitmap b;
  b.SetSize(32, 32);
  b.GetCanvas()->Draw(0, 0, icon);
  EXPECT_EQ(b.GetCanvas()->GetPixel(0, 0), static_cast<TColor>(RGB(255, 255, 255)));
  COLORREF inside = b.GetCanvas()->GetPixel(5, 16);
  EXPECT_GT(GetRValue(inside), 200);
  EXPECT_LT(GetGValue(inside), 50);

  TempFolder dir;
  std::string file = dir.Path().string() + "/hand.ico";
  icon->SaveToFile(file);
  TPicture back;
  back.LoadFromFile(file);
  auto* loaded = dynamic_cast<TIcon*>(back.GetGraphic());
  ASSERT_NE(loaded, nullptr);
  TBitmap b2;
  b2.SetSize(32, 32);
  b2.GetCanvas()->Draw(0, 0, loaded);
  // The soft edge becomes a hard one in the file; inside and outside stay.
  EXPECT_EQ(b2.GetCanvas()->GetPixel(0, 0), static_cast<TColor>(RGB(255, 255, 255)));
  EXPECT_EQ(b2.GetCanvas()->GetPixel(5, 16), b.GetCanvas()->GetPixel(5, 16));
  TIcon copy;
  copy.Assign(loaded);
  EXPECT_NE(copy.GetHandle(), loaded->GetHandle());
  EXPECT_EQ(copy.GetHeight(), 32);

  // Damaged files are refused and the icon keeps what it had.
  for (const std::string& bytes :
       {std::string("\0\0\1\0", 4), std::string("\0\0\1\0\1\0", 6) + std::string(16, '\xff'),
        std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x16\0\0\0", 22) +
            std::string(40, '\0')}) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    EXPECT_THROW(copy.LoadFromStream(&s), EInvalidGraphic);
    EXPECT_EQ(copy.GetWidth(), 32);
  }
}

TEST(IconTest, ScreenCursorsTakeTheProgramsOwnCursors) {
  const TCursor crLink = 10101;
  EXPECT_EQ(Screen->GetCursors(crLink), nullptr);
  EXPECT_EQ(Screen->GetCursors(crHandPoint), LoadCursorW(nullptr, IDC_HAND));
  const BYTE andPlane[2] = {0, 0}, xorPlane[2] = {0, 0};
  HCURSOR mine = CreateCursor(nullptr, 0, 0, 1, 1, andPlane, xorPlane);
  Screen->SetCursors(crLink, mine);
  EXPECT_EQ(Screen->GetCursors(crLink), mine);
  Screen->SetCursor(crLink);
  EXPECT_EQ(GetCursor(), mine);
  Screen->SetCursor(crDefault);
  Screen->SetCursors(crLink, nullptr); // destroyed
  EXPECT_FALSE(DestroyCursor(mine));
  EXPECT_EQ(Screen->GetCursors(crLink), nullptr);
}

} // namespace
