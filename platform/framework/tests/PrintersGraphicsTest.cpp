// Printing to PDF files, and the graphics formats: BMP written and read back, PNG and
// JPEG through their libraries, damaged files refused, pictures by file extension, and
// canvas drawing on bitmaps.
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Printers.h"

#include "platform/win/WinDriver.h"

#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/PdfFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Drives TPrinter and the graphic classes end to end: each test draws or writes something, then
// reads the outcome back. Printed pages go to PDF files in a temporary folder and are checked by
// searching the raw bytes with Count or through the pdffile helpers, which give page count, size,
// text and rendered pixels. Pictures travel from a TBitmap through a file or memory stream into a
// new object, where single pixels and sizes are compared. The last test also puts a glyph on a
// live button and captures its window, so messages must be processed before each look.
int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

TEST(PrinterTest, PagesGoToAPdfFileAndAbortLeavesNone) {
  TempFolder dir;
  TPrinter p;
  p.FileName = dir.Path().string() + "/out.pdf";
  p.SetTitle("Test");
  // Ending needs an open document, so EndDoc before any BeginDoc must throw.
  EXPECT_THROW(p.EndDoc(), EPrinter);
  p.BeginDoc();
  // The orientation is fixed while a document is open; the same call succeeds further down, once
  // EndDoc has run.
  EXPECT_THROW(p.SetOrientation(TPrinterOrientation::poLandscape), EPrinter);
  p.GetCanvas()->TextOut(100, 100, "Page one");
  p.NewPage();
  p.GetCanvas()->Rectangle(100, 100, 500, 500);
  EXPECT_EQ(p.GetPageNumber(), 2);
  EXPECT_EQ(GetDeviceCaps(p.GetCanvas()->GetHandle(), LOGPIXELSX), 300);
  p.EndDoc();
  std::string pdf = dir.Read(dir.Wide() + u"out.pdf");
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // The character after "/Page" is part of each needle, so the page tree's "/Type /Pages" is not
  // counted as a page.
  EXPECT_EQ(Count(pdf, "/Type /Page\n") + Count(pdf, "/Type /Page ") + Count(pdf, "/Type /Page>"),
            2);
  EXPECT_EQ(p.GetPageWidth(), 2480);
  // Turning the paper swaps its sides, so the width becomes the 3508 pixels that were the height.
  p.SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(p.GetPageWidth(), 3508);

  p.FileName = dir.Path().string() + "/aborted.pdf";
  p.BeginDoc();
  p.GetCanvas()->TextOut(10, 10, "x");
  p.Abort();
  EXPECT_TRUE(p.GetAborted());
  EXPECT_FALSE(FileExists(p.FileName));
  // A file that can't be created must fail in BeginDoc itself and leave the printer not printing,
  // so that no half-open document remains.
  p.FileName = dir.Path().string() + "/no/such/folder/x.pdf";
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  EXPECT_FALSE(p.GetPrinting());
}

TEST(PrinterTest, DocumentOfSeveralPagesKeepsTextAndLines) {
  TempFolder dir;
  TPrinter p;
  p.FileName = dir.Path().string() + "/doc.pdf";
  p.SetTitle("Several pages");
  p.BeginDoc();
  TCanvas* c = p.GetCanvas();
  c->GetFont()->SetName("Times New Roman");
  // 12 points at the printer's 300 pixels per inch.
  c->GetFont()->SetHeight(-50);
  const char* heads[] = {"Chapter one: the river", "Chapter two: the bridge",
                         "Chapter three: the town", "Chapter four: the sea"};
  for (int page = 0; page < 4; page++) {
    // BeginDoc has already opened page 1, so NewPage is due only before the later ones; calling it
    // for page 0 as well would give five pages.
    if (page > 0) p.NewPage();
    EXPECT_EQ(p.GetPageNumber(), page + 1);
    c->TextOut(300, 300, heads[page]);
    // A rule under the heading across the page's printable width.
    c->GetPen()->SetWidth(1);
    c->MoveTo(300, 400);
    c->LineTo(p.GetPageWidth() - 300, 400);
  }
  p.EndDoc();
  EXPECT_EQ(pdffile::PageCount(p.FileName), 4);
  // A4 in whole printer pixels (2480 x 3508) as points.
  EXPECT_EQ(pdffile::PageSize(p.FileName), "595.2 x 841.92");
  for (int page = 1; page <= 4; page++) {
    std::string text = pdffile::Text(p.FileName, page);
    EXPECT_NE(text.find(heads[page - 1]), std::string::npos) << page << ": " << text;
    // Each page must hold its own heading and none of the other three. Pages count from 1 and
    // heads from 0, hence the - 1.
    for (int other = 1; other <= 4; other++) {
      if (other != page) {
        EXPECT_EQ(text.find(heads[other - 1]), std::string::npos);
      }
    }
  }
  // Text and lines are no pictures: no image in the file, and it stays small.
  EXPECT_TRUE(pdffile::Images(p.FileName).empty());
  EXPECT_LT(std::filesystem::file_size(p.FileName), 40000u);
  // The rule lies one printer pixel high at its place: at 300 dpi row 400, from 300 on.
  cairo_surface_t* page = pdffile::Render(p.FileName, 2, 300, dir.Path().string() + "/p2.png");
  // Rendering at 300 dpi, the printer's own resolution, makes one image pixel of each printer
  // pixel, so the coordinates used for drawing can be looked up unchanged.
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(page), p.GetPageWidth());
  EXPECT_EQ(pdffile::Pixel(page, 300, 400), 0u);
  EXPECT_EQ(pdffile::Pixel(page, 1200, 400), 0u);
  EXPECT_EQ(pdffile::Pixel(page, 1200, 401), 0xFFFFFFu);
  EXPECT_EQ(pdffile::Pixel(page, 299, 400), 0xFFFFFFu);
  cairo_surface_destroy(page);
}

TEST(GraphicsTest, BitmapsRoundTripThroughBmpPngAndJpeg) {
  TempFolder dir;
  TBitmap b;
  b.SetSize(40, 30);
  TCanvas* c = b.GetCanvas();
  c->GetBrush()->SetColor(clRed);
  // The right and bottom edges of a RECT are exclusive: columns 0 to 19 turn red, and (30, 5)
  // keeps the new bitmap's white.
  c->FillRect(RECT{0, 0, 20, 30});
  c->GetPen()->SetColor(clBlue);
  c->MoveTo(0, 29);
  c->LineTo(40, 29);
  EXPECT_EQ(c->GetPixel(5, 5), clRed);
  // A TColor keeps red in its low byte, so clRed is 0x0000FF there but 0xFF0000 in the row's
  // memory. The mask drops the unused top byte.
  EXPECT_EQ(static_cast<uint32_t*>(b.GetScanLine(5))[5] & 0xFFFFFF,
            0xFF0000u); // rows hold 0x00RRGGBB
  EXPECT_EQ(c->GetPixel(30, 5), clWhite);
  std::string bmp = dir.Path().string() + "/b.bmp";
  b.SaveToFile(bmp);
  TPicture pic;
  pic.LoadFromFile(bmp);
  // The later checks use the loaded object as a bitmap, so the test stops here if the extension
  // picked another class.
  ASSERT_NE(dynamic_cast<TBitmap*>(pic.GetGraphic()), nullptr);
  auto* back = pic.GetBitmap();
  ASSERT_EQ(back->GetWidth(), 40);
  ASSERT_EQ(back->GetHeight(), 30);
  EXPECT_EQ(back->GetCanvas()->GetPixel(5, 5), clRed);
  EXPECT_EQ(back->GetCanvas()->GetPixel(10, 29), clBlue);

  TPngImage png;
  png.GetBitmap()->Assign(&b);
  png.SaveToFile(dir.Path().string() + "/b.PNG"); // the extension is known in any case
  pic.LoadFromFile(dir.Path().string() + "/b.PNG");
  EXPECT_EQ(pic.GetWidth(), 40);
  auto* pngBack = dynamic_cast<TPngImage*>(pic.GetGraphic());
  ASSERT_NE(pngBack, nullptr);
  EXPECT_EQ(pngBack->GetBitmap()->GetCanvas()->GetPixel(5, 5), clRed);

  TJPEGImage jpg;
  jpg.Assign(&b);
  jpg.SaveToFile(dir.Path().string() + "/b.jpeg");
  pic.LoadFromFile(dir.Path().string() + "/b.jpeg");
  EXPECT_EQ(pic.GetHeight(), 30);
  ASSERT_NE(dynamic_cast<TJPEGImage*>(pic.GetGraphic()), nullptr);
  TBitmap jpgBack;
  jpgBack.Assign(pic.GetGraphic());
  // JPEG is lossy, so the red comes back only roughly; the channels are held to ranges instead of
  // an exact colour.
  COLORREF px = static_cast<COLORREF>(jpgBack.GetCanvas()->GetPixel(5, 5));
  EXPECT_GT(GetRValue(px), 200);
  EXPECT_LT(GetGValue(px), 60);
}

TEST(GraphicsTest, DamagedFilesAndUnknownExtensionsAreRefused) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string header = std::string("BM") + std::string(12, '\0');
  // The explicit length 16 matters: built from the bare literal, the string would end at its first
  // zero byte.
  for (const Case& c :
       {Case{"empty.bmp", ""}, Case{"short.bmp", "BM1234"},
        Case{"huge.bmp", header +
                             std::string("\x28\0\0\0\xff\xff\xff\x7f\x01\0\0\0\x01\0\x20\0", 16) +
                             std::string(24, '\0')},
        Case{"bad.png", "\x89PNG\r\n\x1a\nxxxx"}, Case{"bad.jpg", "\xff\xd8\xff\xe0garbage"}}) {
    SCOPED_TRACE(c.name);
    TPicture pic;
    EXPECT_THROW(pic.LoadFromFile(UTF8Encode(dir.Write(c.name, c.bytes))), EInvalidGraphic);
  }
  TPicture pic;
  EXPECT_THROW(pic.LoadFromFile(UTF8Encode(dir.Write("x.tiff", "II*"))), EInvalidGraphic);
  // A registered format is loaded by its own class.
  struct TFake : public TBitmap {
    // The stream is ignored and a fixed 7 x 3 set, so a width of 7 proves that the registered
    // class did the loading.
    void LoadFromStream(TStream*) override { SetSize(7, 3); }
  };
  TPicture::RegisterFileFormat("gif", "GIF image", [] { return std::make_unique<TFake>(); });
  pic.LoadFromFile(UTF8Encode(dir.Write("x.gif", "GIF89a")));
  EXPECT_EQ(pic.GetWidth(), 7);
  // Formats are registered for the class and not for one picture, so the entry is taken out again
  // before other tests can meet it.
  TPicture::UnregisterFileFormat("gif");
  EXPECT_THROW(pic.LoadFromFile(UTF8Encode(dir.Write("y.gif", "GIF89a"))), EInvalidGraphic);
}

TEST(GraphicsTest, AJpegDeclaringMoreThanItsDataCanFillIsRefused) {
  // a 16 x 16 picture whose frame header is made to declare other sizes
  TBitmap b;
  b.SetSize(16, 16);
  TJPEGImage jpg;
  jpg.Assign(&b);
  TMemoryStream saved;
  jpg.SaveToStream(&saved);
  const std::string bytes(static_cast<const char*>(saved.GetMemory()),
                          static_cast<size_t>(saved.GetSize()));
  const size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // The middle cases sit on either side of the limit: 1024 x 1024 is 1,048,576 pixels and loads,
  // while one more column makes 1,049,600 and is refused.
  struct Case {
    int width, height;
    bool loads;
  };
  // a file of a few hundred bytes may declare a megapixel (the rest of a picture cut
  // short is filled in), not more
  for (const Case& c : {Case{16, 16, true}, Case{1024, 1024, true}, Case{1025, 1024, false},
                        Case{8000, 8000, false}}) {
    std::string patched = bytes;
    // In a JPEG frame header the height starts 5 bytes after the marker and the width 7, both high
    // byte first. A width of 1025 is 0x0401 and is stored as 04 01.
    patched[frame + 5] = static_cast<char>(c.height >> 8);
    patched[frame + 6] = static_cast<char>(c.height & 0xFF);
    patched[frame + 7] = static_cast<char>(c.width >> 8);
    patched[frame + 8] = static_cast<char>(c.width & 0xFF);
    TMemoryStream s;
    s.WriteBuffer(patched.data(), static_cast<int64_t>(patched.size()));
    // Writing leaves the position at the end, where a load would find no data.
    s.SetPosition(0);
    TJPEGImage back;
    if (c.loads) {
      back.LoadFromStream(&s);
      EXPECT_EQ(back.GetWidth(), c.width);
      EXPECT_EQ(back.GetHeight(), c.height);
    } else {
      EXPECT_THROW(back.LoadFromStream(&s), EInvalidGraphic) << c.width << " x " << c.height;
      EXPECT_TRUE(back.Empty());
    }
  }
}

TEST(GraphicsTest, ImageListsKeepTransparencyAndBitButtonsDrawTheirGlyphState) {
  // Two 8x8 images side by side: red and blue squares on a fuchsia (transparent) ground.
  TBitmap strip;
  strip.SetSize(16, 8);
  TCanvas* c = strip.GetCanvas();
  c->GetBrush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 16, 8});
  c->GetBrush()->SetColor(clRed);
  c->FillRect(RECT{2, 2, 6, 6});
  c->GetBrush()->SetColor(clBlue);
  c->FillRect(RECT{10, 2, 14, 6});
  TImageList list(nullptr);
  list.SetSize(8, 8);
  EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(list.GetCount(), 2);
  TBitmap out;
  out.SetSize(8, 8);
  // Nothing fills out beforehand: the lime expected at (0, 0) comes from this brush, so it must be
  // set before GetBitmap draws.
  out.GetCanvas()->GetBrush()->SetColor(clLime);
  list.GetBitmap(1, &out);
  EXPECT_EQ(out.GetCanvas()->GetPixel(3, 3), clBlue);
  EXPECT_EQ(out.GetCanvas()->GetPixel(0, 0), clLime); // transparent: the background stays
  EXPECT_THROW(list.Delete(5), EInvalidOperation);

  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* b = new TBitBtn(&form);
  b->SetBounds(10, 10, 60, 30);
  b->SetParent(&form);
  b->SetGlyph(&strip);
  b->SetNumGlyphs(2); // up: red, disabled: blue
  form.Show();
  Application->ProcessMessages();
  // Captured pixels lie row by row, w to a row. Point (30, 15) is glyph pixel (4, 4), inside the
  // coloured square that covers 2 to 5 both ways.
  auto colorAt = [&](int x, int y) {
    int w = 0, h = 0;
    auto px = WinDriver::Capture(b->GetHandle(), w, h);
    return px[static_cast<size_t>(y * w + x)] & 0xFFFFFF;
  };
  // Glyph only, margin -1: centred at (26, 11) in the 60x30 button.
  EXPECT_EQ(colorAt(30, 15), 0xFF0000u);
  EXPECT_EQ(b->GetButtonGlyph()->GetIndex(TButtonState::bsUp), 0);
  b->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_EQ(colorAt(30, 15), 0x0000FFu);
}

} // namespace
