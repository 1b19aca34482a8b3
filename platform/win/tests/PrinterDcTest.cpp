// Printer device contexts: pages written to a PDF file with text kept as text, lines and
// fills kept as vectors, bitmaps as images at their own resolution, raster operations
// that read the page approximated by blending, and the document's steps in order.
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"

#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/PdfFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

uint32_t Px(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A printer DC at 96 pixels per inch on a 400 x 300 page, so that a page drawn back at
// 96 dpi has the DC's pixels; the file lives in a fresh folder.
struct PrintFile {
  TempFolder dir;
  std::string pdf = (dir.Path() / "out.pdf").string();
  HDC dc = CreatePdfPrinterDC(dir.Wide().append(u"out.pdf").c_str(), 400, 300, 96);
  ~PrintFile() { DeleteDC(dc); }
  void Start() {
    DOCINFOW di{sizeof di, u"Test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
  }
  void Finish() {
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
  }
  std::uintmax_t Size() const { return std::filesystem::file_size(pdf); }
};

HFONT MakeFont(int height) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
}

TEST(PrinterDc, TextOfEveryPageStaysText) {
  PrintFile f;
  HFONT font = MakeFont(-16);
  SelectObject(f.dc, font);
  DOCINFOW di{sizeof di, u"Pages", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(f.dc, &di), 0);
  const std::u16string lines[] = {u"First page of three", u"Second page: Grüße",
                                  u"Third page ends it"};
  for (const std::u16string& line : lines) {
    ASSERT_GT(StartPage(f.dc), 0);
    TextOutW(f.dc, 20, 40, line.c_str(), static_cast<int>(line.size()));
    ASSERT_GT(EndPage(f.dc), 0);
  }
  ASSERT_GT(EndDoc(f.dc), 0);
  DeleteObject(font);
  EXPECT_EQ(pdffile::PageCount(f.pdf), 3);
  const char* expected[] = {"First page of three", "Second page: Grüße", "Third page ends it"};
  for (int page = 1; page <= 3; page++)
    EXPECT_NE(pdffile::Text(f.pdf, page).find(expected[page - 1]), std::string::npos)
        << "page " << page << ": " << pdffile::Text(f.pdf, page);
  // Text is glyphs of an embedded font, not a picture of the page.
  EXPECT_TRUE(pdffile::Images(f.pdf).empty());
  EXPECT_LT(f.Size(), 40000u);
  // The words sit where they were drawn: dark pixels in the first line's box.
  cairo_surface_t* page = pdffile::Render(f.pdf, 1, 96);
  ASSERT_NE(page, nullptr);
  int dark = 0;
  for (int y = 40; y < 59; y++)
    for (int x = 20; x < 160; x++)
      dark += pdffile::Pixel(page, x, y) != 0xFFFFFF;
  EXPECT_GT(dark, 100);
  EXPECT_EQ(pdffile::Pixel(page, 200, 150), 0xFFFFFFu);
  cairo_surface_destroy(page);
}

TEST(PrinterDc, LinesAndFillsAreVectorsOnTheirPixels) {
  PrintFile f;
  f.Start();
  HPEN dash = CreatePen(PS_DASH, 1, kBlue);
  HPEN wide = CreatePen(PS_SOLID, 6, kGreen);
  HBRUSH red = CreateSolidBrush(kRed);
  // A cosmetic line leaves out its last point.
  MoveToEx(f.dc, 10, 10, nullptr);
  LineTo(f.dc, 100, 10);
  // A rectangle: pen border inside the box, brush inside the border.
  HGDIOBJ oldBrush = SelectObject(f.dc, red);
  Rectangle(f.dc, 120, 20, 200, 80);
  SelectObject(f.dc, oldBrush);
  // A dashed line: 18 pixels on, 6 off.
  HGDIOBJ oldPen = SelectObject(f.dc, dash);
  SetBkMode(f.dc, TRANSPARENT);
  MoveToEx(f.dc, 10, 120, nullptr);
  LineTo(f.dc, 200, 120);
  SelectObject(f.dc, wide);
  MoveToEx(f.dc, 10, 200, nullptr);
  LineTo(f.dc, 200, 200);
  SelectObject(f.dc, oldPen);
  // A logical mapping of three device pixels per unit.
  SetMapMode(f.dc, MM_ANISOTROPIC);
  SetWindowExtEx(f.dc, 1, 1, nullptr);
  SetViewportExtEx(f.dc, 3, 3, nullptr);
  RECT box{80, 80, 90, 90};
  FillRect(f.dc, &box, red);
  f.Finish();
  DeleteObject(dash);
  DeleteObject(wide);
  DeleteObject(red);
  EXPECT_TRUE(pdffile::Images(f.pdf).empty());
  EXPECT_LT(f.Size(), 3000u);
  cairo_surface_t* page = pdffile::Render(f.pdf, 1, 96, (f.dir.Path() / "shapes.png").string());
  ASSERT_NE(page, nullptr);
  struct Case {
    int x, y;
    COLORREF color;
  } cases[] = {
      {10, 10, 0},       {99, 10, 0},          {100, 10, 0xFFFFFF},  {50, 11, 0xFFFFFF},
      {50, 9, 0xFFFFFF}, {120, 50, 0},         {199, 50, 0},         {200, 50, 0xFFFFFF},
      {160, 20, 0},      {160, 79, 0},         {160, 80, 0xFFFFFF},  {160, 50, kRed},
      {121, 21, kRed},   {15, 120, kBlue},     {31, 120, 0xFFFFFF},  {40, 120, kBlue},
      {50, 198, kGreen}, {50, 202, kGreen},    {50, 205, 0xFFFFFF},  {240, 240, kRed},
      {269, 269, kRed},  {270, 250, 0xFFFFFF}, {239, 250, 0xFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdffile::Pixel(page, c.x, c.y), Px(c.color)) << c.x << "," << c.y;
  cairo_surface_destroy(page);
}

// A bitmap of 4 x 4 pixels: the left half red, the right half blue.
HBITMAP TwoColours() {
  std::vector<uint32_t> px(16);
  for (int i = 0; i < 16; i++)
    px[static_cast<size_t>(i)] = i % 4 < 2 ? 0xFF0000 : 0x0000FF;
  return CreateBitmap(4, 4, 1, 32, px.data());
}

TEST(PrinterDc, BitmapsAndRasterOperationsReachThePage) {
  PrintFile f;
  f.Start();
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = TwoColours();
  HGDIOBJ old = SelectObject(mem, bmp);
  // A plain copy keeps the bitmap's own four pixels, stretched on the page.
  StretchBlt(f.dc, 10, 10, 40, 40, mem, 0, 0, 4, 4, SRCCOPY);
  // The transparent-image sequence: a monochrome mask clears the image's place (black
  // where the image is, white around it), then the image with black around it is ORed in.
  RECT back{100, 10, 180, 50};
  HBRUSH green = CreateSolidBrush(kGreen);
  FillRect(f.dc, &back, green);
  HDC maskDc = CreateCompatibleDC(nullptr);
  std::vector<uint32_t> maskPx(16, 0xFFFFFF);
  maskPx[5] = maskPx[6] = maskPx[9] = maskPx[10] = 0; // the middle four pixels are the image
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  for (int i = 0; i < 16; i++)
    SetPixel(maskDc, i % 4, i / 4, maskPx[static_cast<size_t>(i)]);
  SetTextColor(f.dc, 0);
  SetBkColor(f.dc, 0xFFFFFF);
  StretchBlt(f.dc, 120, 10, 40, 40, maskDc, 0, 0, 4, 4, SRCAND);
  HDC cutDc = CreateCompatibleDC(nullptr);
  HBITMAP cut = TwoColours();
  HGDIOBJ oldCut = SelectObject(cutDc, cut);
  for (int i = 0; i < 16; i++)
    if (maskPx[static_cast<size_t>(i)]) SetPixel(cutDc, i % 4, i / 4, 0);
  StretchBlt(f.dc, 120, 10, 40, 40, cutDc, 0, 0, 4, 4, SRCPAINT);
  // Inverting the page: black becomes white and white black.
  RECT dark{10, 100, 60, 140};
  FillRect(f.dc, &dark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  PatBlt(f.dc, 30, 90, 50, 60, DSTINVERT);
  // A pixel is a filled square; the page's pixels cannot be read back.
  EXPECT_EQ(SetPixel(f.dc, 300, 200, kBlue), kBlue);
  EXPECT_EQ(GetPixel(f.dc, 300, 200), CLR_INVALID);
  // A line drawn with R2_NOT over the black box turns white; so does a shape filled with a
  // hatched brush, whose pixels differ.
  SetROP2(f.dc, R2_NOT);
  MoveToEx(f.dc, 10, 130, nullptr);
  LineTo(f.dc, 28, 130);
  RECT black{200, 100, 260, 140};
  FillRect(f.dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kRed);
  HGDIOBJ oldBrush = SelectObject(f.dc, hatch);
  HGDIOBJ oldPen = SelectObject(f.dc, GetStockObject(NULL_PEN));
  Rectangle(f.dc, 210, 90, 250, 150);
  SelectObject(f.dc, oldPen);
  SelectObject(f.dc, oldBrush);
  DeleteObject(hatch);
  f.Finish();
  SelectObject(mem, old);
  SelectObject(maskDc, oldMask);
  SelectObject(cutDc, oldCut);
  DeleteDC(mem);
  DeleteDC(maskDc);
  DeleteDC(cutDc);
  DeleteObject(bmp);
  DeleteObject(mask);
  DeleteObject(cut);
  DeleteObject(green);
  auto images = pdffile::Images(f.pdf);
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0], std::make_pair(4, 4));
  cairo_surface_t* page = pdffile::Render(f.pdf, 1, 96, (f.dir.Path() / "raster.png").string());
  ASSERT_NE(page, nullptr);
  struct Case {
    int x, y;
    COLORREF color;
  } cases[] = {
      {12, 12, kRed},      {48, 48, kBlue},      {50, 30, 0xFFFFFF}, // stretched copy
      {105, 30, kGreen},   {125, 15, kGreen},    {135, 25, kRed},    // masked image over green
      {145, 35, kBlue},    {155, 45, kGreen},    {175, 30, kGreen},
      {15, 110, 0},        {35, 110, 0xFFFFFF},  {65, 110, 0},         // inverted band
      {35, 95, 0},         {300, 200, kBlue},    {301, 200, 0xFFFFFF}, // the pixel
      {15, 130, 0xFFFFFF}, {15, 131, 0},         {27, 130, 0xFFFFFF},  // R2_NOT line
      {205, 120, 0},       {220, 120, 0xFFFFFF}, {220, 95, 0},         // R2_NOT hatched fill
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdffile::Pixel(page, c.x, c.y), Px(c.color)) << c.x << "," << c.y;
  cairo_surface_destroy(page);
}

TEST(PrinterDc, DocumentStepsGoInOrderAndAbortLeavesNoFile) {
  PrintFile f;
  // The printer's measures, the same before and during the document.
  struct Cap {
    int index, value;
  } caps[] = {
      {HORZRES, 400},   {VERTRES, 300},   {PHYSICALWIDTH, 400},        {PHYSICALHEIGHT, 300},
      {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {TECHNOLOGY, DT_RASPRINTER}, {PHYSICALOFFSETX, 0},
      {HORZSIZE, 106}};
  for (const Cap& c : caps)
    EXPECT_EQ(GetDeviceCaps(f.dc, c.index), c.value) << c.index;
  EXPECT_EQ(StartPage(f.dc), 0);
  EXPECT_EQ(EndDoc(f.dc), 0);
  DOCINFOW di{sizeof di, u"Steps", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(f.dc, &di), 0);
  EXPECT_EQ(StartDocW(f.dc, &di), 0);
  for (const Cap& c : caps)
    EXPECT_EQ(GetDeviceCaps(f.dc, c.index), c.value) << c.index;
  // Outside a page nothing is drawn and nothing fails.
  EXPECT_EQ(EndPage(f.dc), 0);
  Rectangle(f.dc, 0, 0, 50, 50);
  ASSERT_GT(StartPage(f.dc), 0);
  Rectangle(f.dc, 0, 0, 50, 50);
  EXPECT_TRUE(std::filesystem::exists(f.pdf));
  EXPECT_GT(AbortDoc(f.dc), 0);
  EXPECT_FALSE(std::filesystem::exists(f.pdf));
  EXPECT_EQ(EndDoc(f.dc), 0);
  // The same DC makes a new document afterwards.
  f.Start();
  f.Finish();
  EXPECT_EQ(pdffile::PageCount(f.pdf), 1);
  EXPECT_EQ(pdffile::PageSize(f.pdf), "300 x 225");
  // An unwritable file refuses the document.
  HDC bad = CreatePdfPrinterDC(u"/no/such/folder/x.pdf", 400, 300, 96);
  EXPECT_EQ(StartDocW(bad, &di), 0);
  DeleteDC(bad);
}

} // namespace
