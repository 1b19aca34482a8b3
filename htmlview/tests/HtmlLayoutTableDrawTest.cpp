// Painting of tables and lists: stored pictures of a small framed table with spans,
// header cells, backgrounds and a caption, of a wiki table with collapsed CSS borders, and
// of lists with their markers; the exact pixels of cell frames, empty cells and markers
// outside the clip; point queries into painted cells; and rows at the end of a printed page.
#include "HtmlDrawFixture.h"

#include "htmlview/HtmlLayoutLists.h"
#include "htmlview/HtmlLayoutTables.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The colour of a pixel of Bitmap, in the form ColorToRGB gives.
COLORREF PixelAt(TBitmap* bitmap, int32_t x, int32_t y) {
  return static_cast<COLORREF>(bitmap->GetCanvas()->GetPixel(x, y));
}

const PictureCase kPictures[] = {
    {"draw-table.png", 300, 170,
     "<table border=2 cellpadding=3 bgcolor=\"#f0f0ff\"><caption>Small table</caption>"
     "<tr><th>Name<th colspan=2>Values</tr><tr><td rowspan=2 valign=top>first"
     "<td bgcolor=\"#ffe0e0\">1<td align=right>22</tr><tr><td>333<td valign=bottom>4"
     "<br>lines</tr><tr><td><td colspan=2 align=center>empty cell on the left</table>"},
    {"draw-wikitable.png", 300, 150,
     "<style>table.wikitable{background:#f9f9f9;border:1px #aaa solid;"
     "border-collapse:collapse}table.wikitable th,table.wikitable td{border:1px #aaa solid;"
     "padding:0.2em}</style><p>Text before the table."
     "<table class=\"wikitable\" align=right><tr><th>Rank<th>City</tr><tr><td>1<td>"
     "<a href=\"/wiki/A\">Alpha</a></tr><tr><td>2<td>Beta</tr></table>"
     "Text that flows beside the floated table and below it once the table has ended."},
    {"draw-lists.png", 300, 260,
     "<ul><li>disc<ul><li>circle<ul><li>square</ul></ul></ul>"
     "<ol><li>one<li>two</ol><ol type=I start=3><li>three<li>four</ol>"
     "<ol type=a><li>alpha<li>beta</ol><ul type=none><li>no marker</ul>"},
};

class TablePictureTest : public PictureFixture {};

TEST_P(TablePictureTest, MatchesTheStoredPicture) {
  CheckPicture();
}

INSTANTIATE_TEST_SUITE_P(HtmlTableDraw, TablePictureTest, ::testing::ValuesIn(kPictures));

TEST_F(DrawFixture, CellFramesAndEmptyCells) {
  // One framed row: a cell with text and an empty one; then the same with empty-cells.
  for (bool show : {false, true}) {
    Reset();
    const std::string style = show ? "<style>td{empty-cells:show}</style>" : "";
    auto bitmap = Render("<body marginwidth=0 marginheight=0>" + style +
                             "<table border=1 cellspacing=2 cellpadding=0>"
                             "<td width=20>x<td width=20></table>",
                         100, 40);
    ThtmlTable* table = Table();
    ASSERT_NE(table, nullptr);
    // The first cell's frame: lowered, so its left edge in the dark colour.
    const TCellObj* first = table->Row(0)->Cell(0);
    const TCellObj* second = table->Row(0)->Cell(1);
    const RECT a = first->Content->HitRect, b = second->Content->HitRect;
    const int32_t midA = (a.top + a.bottom) / 2, midB = (b.top + b.bottom) / 2;
    EXPECT_EQ(PixelAt(bitmap.get(), a.left, midA), ColorToRGB(clBtnShadow));
    EXPECT_EQ(PixelAt(bitmap.get(), b.left, midB) == ColorToRGB(clBtnShadow), show)
        << "empty-cells " << show;
  }
}

TEST_F(DrawFixture, MarkersBesideTheFirstLineOnly) {
  Reset();
  auto bitmap = Render("<body marginwidth=0 marginheight=0><ol><li>one</ol>", 200, 60);
  std::vector<TSection*> paragraphs = Paragraphs();
  ASSERT_EQ(paragraphs.size(), 1u);
  // The number ends 10 pixels left of the item's content.
  const int32_t left = paragraphs[0]->Line(0)->PaintX;
  bool inked = false, inkedNear = false;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < left; ++x) {
      if (PixelAt(bitmap.get(), x, y) == ColorToRGB(doc->BackgroundColor)) continue;
      inked = true;
      inkedNear = inkedNear || x >= left - 10;
    }
  EXPECT_TRUE(inked);
  EXPECT_FALSE(inkedNear);
  // Scrolled so that the first line lies more than 50 pixels above: no marker.
  Reset();
  std::string html = "<body marginwidth=0 marginheight=0><ul><li>";
  for (int i = 0; i < 40; ++i)
    html += "line<br>";
  html += "</ul>";
  bitmap = Render(html, 200, 60, 200);
  const int32_t content = Paragraphs()[0]->Line(0)->PaintX;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < content - 4; ++x)
      EXPECT_EQ(PixelAt(bitmap.get(), x, y), ColorToRGB(doc->BackgroundColor)) << x << "," << y;
}

TEST_F(DrawFixture, PointQueriesReachThePaintedCell) {
  Render("<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=0>"
         "<td width=100 title=\"first\">a<td width=100><a href=\"b.html\">b</a></table>",
         300, 60);
  ThtmlTable* table = Table();
  ASSERT_NE(table, nullptr);
  TUrlTarget* url = nullptr;
  TObject* control = nullptr;
  std::string title;
  const int32_t y = table->TopY + 4;
  EXPECT_EQ(table->GetUrlAt(Measure(), 50, y, url, control, title), guTitle);
  EXPECT_EQ(title, "first");
  title.clear();
  EXPECT_EQ(table->GetUrlAt(Measure(), 102, y, url, control, title), guUrl);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->url, "b.html");
  EXPECT_EQ(table->GetUrlAt(Measure(), 50, table->FlowBottom + 5, url, control, title), 0);
  EXPECT_EQ(table->GetUrlAt(Measure(), 250, y, url, control, title), 0);
}

TEST_F(DrawFixture, PrintedRowsEndThePageBeforeThemselves) {
  struct Case {
    const char* name;
    const char* rowStyle;
    int32_t rowHeight;
    bool movesOn;
  };
  const Case cases[] = {
      {"short row", "", 40, true},
      {"tall row is cut", "", 150, false},
      {"break before", "page-break-before:always", 40, true},
  };
  for (const Case& c : cases) {
    Reset();
    const std::string html = std::string("<body marginwidth=0 marginheight=0><table cellspacing=0 "
                                         "cellpadding=0><tr><td height=100>a<tr style=\"") +
                             c.rowStyle + "\"><td height=" + std::to_string(c.rowHeight) +
                             ">b</table>";
    Parse(html);
    TBitmap bitmap;
    bitmap.SetSize(200, 400);
    int32_t maxWidth = 0, cursor = 0;
    doc->Layout(bitmap.GetCanvas(), 0, 200, 400, 0, maxWidth, cursor);
    doc->ForPrinter = true;
    // A page that ends 20 pixels into the second row.
    doc->Draw(bitmap.GetCanvas(), RECT{0, 0, 200, 120}, 6000, 0, 0, 0, 0);
    const int32_t secondRow = Table()->TopY + 100;
    if (c.movesOn)
      EXPECT_EQ(doc->PageCut, secondRow) << c.name;
    else
      EXPECT_EQ(doc->PageCut, 120) << c.name;
    doc->ForPrinter = false;
  }
}

} // namespace

namespace {

TEST_F(DrawFixture, PrintedTablesLowOnAPageMoveToTheNext) {
  struct Case {
    const char* name;
    int32_t above; // height of the block before the table
    const char* table;
    bool moves;
  };
  const Case cases[] = {
      {"lower third, fits a page", 300, "<table cellspacing=0><tr><td height=150>a</table>", true},
      {"upper part of the page", 100, "<table cellspacing=0><tr><td height=350>a</table>", false},
      {"taller than a page", 300, "<table cellspacing=0><tr><td height=500>a</table>", false},
      {"header, footer and first row do not fit", 250,
       "<table cellspacing=0><thead><tr><td height=60>h</thead><tfoot><tr><td height=60>f"
       "</tfoot><tbody><tr><td height=60>b<tr><td height=60>c</table>",
       true},
      {"header, footer and first row fit", 150,
       "<table cellspacing=0><thead><tr><td height=60>h</thead><tfoot><tr><td height=60>f"
       "</tfoot><tbody><tr><td height=60>b<tr><td height=160>c</table>",
       false},
  };
  for (const Case& c : cases) {
    Reset();
    Parse("<body marginwidth=0 marginheight=0><div style=\"height:" + std::to_string(c.above) +
          "px\"></div>" + c.table);
    TBitmap bitmap;
    bitmap.SetSize(200, 800);
    int32_t maxWidth = 0, cursor = 0;
    doc->Layout(bitmap.GetCanvas(), 0, 200, 800, 0, maxWidth, cursor);
    doc->ForPrinter = true;
    doc->Draw(bitmap.GetCanvas(), RECT{0, 0, 200, 400}, 6000, 0, 0, 0, 0);
    TTableBlock* block = FindTableBlock(doc.get());
    if (c.moves)
      EXPECT_EQ(doc->PageCut, block->LayoutY) << c.name;
    else
      EXPECT_GT(doc->PageCut, block->LayoutY) << c.name;
    doc->ForPrinter = false;
  }
}

} // namespace

namespace {

// A page loop as the viewer's printing runs it, on pages of Width by Height without
// margins: each page is drawn, with the passes a table split over pages asks for, and the
// next page starts where the drawing cut this one.
class SplitPrint : public DrawFixture {
protected:
  std::vector<std::unique_ptr<TBitmap>> PrintPages(const std::string& html, int32_t width,
                                                   int32_t height) {
    Reset();
    Parse(html);
    TBitmap measure;
    measure.SetSize(1, 1);
    int32_t maxWidth = 0, cursor = 0;
    const int32_t docHeight =
        doc->Layout(measure.GetCanvas(), 0, width, height, 0, maxWidth, cursor);
    doc->ForPrinter = true;
    doc->PrintTableBackground = true;
    doc->CurrentTablePartRef = &part;
    std::vector<std::unique_ptr<TBitmap>> pages;
    int32_t top = 0;
    for (int guard = 0; guard < 40; ++guard) {
      auto page = std::make_unique<TBitmap>();
      std::vector<uint32_t> white(static_cast<size_t>(width * height), 0xFFFFFF);
      page->SetPixels(width, height, white.data());
      doc->SetScrollY(top);
      DrawColumn(page->GetCanvas(), width, height);
      pages.push_back(std::move(page));
      const int32_t next = doc->PageCut;
      if (next >= docHeight || next <= top) break;
      top = next;
    }
    doc->ForPrinter = false;
    doc->CurrentTablePartRef = nullptr;
    return pages;
  }

  TTablePartRec* part = nullptr;

private:
  void Band(TCanvas* canvas, int32_t width, int32_t top, int32_t bottom) {
    HRGN band = CreateRectRgn(0, top, width, bottom);
    SelectClipRgn(canvas->GetHandle(), band);
    DeleteObject(band);
  }
  void Blank(TCanvas* canvas, int32_t width, int32_t height, int32_t from) {
    SelectClipRgn(canvas->GetHandle(), nullptr);
    if (from < height) FillRectangle(canvas, 0, from, width, height, clWhite);
  }

  void DrawColumn(TCanvas* canvas, int32_t width, int32_t height) {
    const RECT content{0, 0, width, height};
    for (int pass = 0; pass < 8; ++pass) {
      if (!part || part->PartState == 0) {
        doc->Draw(canvas, content, width, 0, 0, 0, 0);
        Blank(canvas, width, height, doc->PageCut - doc->ScrollY);
      } else if (part->PartState == 1) {
        doc->ScrollY = part->PartStart;
        const RECT r{0, 0, width, part->PartHeight};
        Band(canvas, width, r.top, r.bottom);
        doc->Draw(canvas, r, width, 0, 0, 0, 0);
        SelectClipRgn(canvas->GetHandle(), nullptr);
      } else if (part->PartState == 2 || part->PartState == 4) {
        const int32_t u = doc->PageCut - doc->ScrollY - 1;
        doc->ScrollY = part->PartStart - u;
        Band(canvas, width, 0, 0);
        doc->Draw(canvas, content, width, 3 * width, 0, 0, 0);
        part->PartState = 3;
        Band(canvas, width, u, doc->PageCut - doc->ScrollY + 1);
        doc->Draw(canvas, content, width, 0, 0, 0, 0);
        SelectClipRgn(canvas->GetHandle(), nullptr);
        if (!part || part->PartState != 0)
          Blank(canvas, width, height, doc->PageCut - doc->ScrollY);
      } else if (part->PartState == 5) {
        const int32_t cut = doc->PageCut;
        const int32_t top = doc->PageCut - doc->ScrollY;
        Band(canvas, width, top, top + part->PartHeight);
        doc->ScrollY = part->PartStart - top;
        doc->Draw(canvas, content, width, 0, 0, 0, 0);
        SelectClipRgn(canvas->GetHandle(), nullptr);
        doc->PageCut = cut;
      }
      if (!part || part->PartState <= 1 || part->PartState == 4) break;
    }
  }
};

TEST_F(SplitPrint, HeaderAndFooterRepeatOnEveryPage) {
  std::string html = "<body marginwidth=0 marginheight=0><table border=1 cellspacing=0>"
                     "<thead><tr><th bgcolor=\"#c0c0ff\" height=30>Header</thead>"
                     "<tfoot><tr><td bgcolor=\"#c0ffc0\" height=30>Footer</tfoot><tbody>";
  for (int i = 1; i <= 12; ++i)
    html += "<tr><td height=30>Row " + std::to_string(i) + "</td></tr>";
  html += "</tbody></table>";
  const auto pages = PrintPages(html, 160, 200);
  // Four body rows fit between header and footer on each page of 200 pixels.
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(PixelAt(pages[i].get(), 30, 5), 0xFFC0C0u) << "header on page " << i + 1;
    EXPECT_EQ(PixelAt(pages[i].get(), 30, 155), 0xC0FFC0u) << "footer on page " << i + 1;
    EXPECT_TRUE(MatchesPicture(pages[i].get(), "split-page-" + std::to_string(i + 1) + ".png"));
  }
  EXPECT_EQ(doc->SplitTable, nullptr);
}

} // namespace

namespace {

TEST_F(SplitPrint, ATableThatFitsIsPrintedWhole) {
  const auto pages = PrintPages("<body marginwidth=0 marginheight=0><table border=1><thead><tr>"
                                "<th height=30>H</thead><tr><td height=30>a</table>text after",
                                160, 200);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(part, nullptr); // never handed to the page loop
  EXPECT_EQ(doc->SplitTable, nullptr);
  EXPECT_NE(ParagraphWith("text after"), nullptr);
}

} // namespace

namespace {

uint32_t RGBAt(TBitmap* bitmap, int32_t x, int32_t y) {
  return bitmap->ReadPixels()[static_cast<size_t>(y * bitmap->GetWidth() + x)] & 0xFFFFFF;
}

// A BMP file Name in Folder of W x H pixels coloured by Colour(x, y).
template <typename Colour>
std::string SaveTile(const TempFolder& folder, const std::string& name, int32_t w, int32_t h,
                     Colour colour) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels.push_back(colour(x, y));
  TBitmap bitmap;
  bitmap.SetPixels(w, h, pixels.data());
  const std::string path = (folder.Path() / name).string();
  bitmap.SaveToFile(path);
  return path;
}

// The list items of Cell, depth first.
void CollectItems(const TCellBasic* cell, std::vector<TBlockLI*>& out) {
  for (int32_t i = 0; i < cell->GetCount(); ++i)
    if (auto* block = dynamic_cast<TBlock*>(cell->Section(i))) {
      if (auto* item = dynamic_cast<TBlockLI*>(block)) out.push_back(item);
      CollectItems(block->ContentCell(), out);
    }
}

// Checkers of 3-pixel squares in two shades, a different pair for each picture, so that a
// pixel tells which picture it comes from and where in it.
uint32_t TableTile(int32_t x, int32_t y) {
  return (x / 3 + y / 3) % 2 ? 0xB0D8B0 : 0x70B070;
}
uint32_t CellTile(int32_t x, int32_t y) {
  return (x / 3 + y / 3) % 2 ? 0xF0C8A0 : 0xD09060;
}
uint32_t RowTile(int32_t x, int32_t y) {
  return (x / 3 + y / 3) % 2 ? 0xA0B8F0 : 0x6080D0;
}
uint32_t BulletTile(int32_t x, int32_t y) {
  return x == 0 || y == 0 ? 0x202020 : 0xE03030;
}

class BackgroundDraw : public DrawFixture {
protected:
  void SetUp() override {
    doc->ImagesOn = true;
    doc->ImageCache = &cache;
    tablePath = SaveTile(temp, "table-tile.bmp", 12, 12, TableTile);
    cellPath = SaveTile(temp, "cell-tile.bmp", 9, 9, CellTile);
    rowPath = SaveTile(temp, "row-tile.bmp", 6, 6, RowTile);
    bulletPath = SaveTile(temp, "bullet.bmp", 7, 7, BulletTile);
  }
  void TearDown() override {
    doc->Clear();
    doc->ImageCache = nullptr;
  }
  // A table with a BACKGROUND, a cell and a row with their own, a cell with none, a cell
  // with a style background image; a list with a bullet image and one whose image is
  // missing.
  std::string Page() const {
    return "<body marginwidth=0 marginheight=0><table background=\"" + tablePath +
           "\" cellspacing=6 cellpadding=4><tr><td background=\"" + cellPath +
           "\">cell image<td>none</tr><tr background=\"" + rowPath +
           "\"><td>row image<td style=\"background-image:url(" + cellPath +
           ")\">style</tr></table><ul style=\"list-style-image:url(" + bulletPath +
           ")\"><li>image bullet</ul><ul style=\"list-style-image:url(missing-bullet.bmp)\">"
           "<li>disc bullet</ul>";
  }
  TStringBitmapList cache;
  TempFolder temp;
  std::string tablePath, cellPath, rowPath, bulletPath;
};

// The padding box of a cell: its outer box less its borders.
RECT InnerBox(const TCellObj* cell) {
  const RECT r = cell->Content->HitRect;
  return RECT{r.left + cell->BorderLeft, r.top + cell->BorderTop, r.right - cell->BorderRight,
              r.bottom - cell->BorderBottom};
}

// Background images of a table (its BACKGROUND attribute), of a cell and of a row (their
// BACKGROUND attributes or the style) are fetched through the image cache and tiled from the
// top left of the table's box and of each cell's padding box, clipped to them; a list item
// shows its list-style-image in place of its marker and keeps its marker when the image
// cannot be had.
TEST_F(BackgroundDraw, TableCellRowAndBulletImagesAreFetchedAndTiled) {
  auto bitmap = Render(Page(), 220, 150);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-table-backgrounds.png"));
  ThtmlTable* table = Table();
  TTableBlock* block = FindTableBlock(doc.get());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->BackgroundImage, nullptr);
  // The table's tiles start at its box's top left; the spacing and the cell without an
  // image of its own show them.
  const RECT t = block->BorderRect;
  const auto tableAt = [&](int32_t x, int32_t y) {
    return TableTile((x - t.left) % 12, (y - t.top) % 12);
  };
  EXPECT_EQ(RGBAt(bitmap.get(), t.left + 1, t.top + 2), tableAt(t.left + 1, t.top + 2));
  const RECT none = InnerBox(table->Row(0)->Cell(1));
  EXPECT_EQ(RGBAt(bitmap.get(), none.right - 2, none.bottom - 2),
            tableAt(none.right - 2, none.bottom - 2));
  EXPECT_EQ(RGBAt(bitmap.get(), t.right + 3, t.top + 3), 0xFFFFFFu); // beside the table
  // Each cell's tiles start at its own padding box and stop at its edge.
  struct Case {
    int32_t row, col;
    uint32_t (*tile)(int32_t, int32_t);
    int32_t size;
  } cases[] = {{0, 0, CellTile, 9}, {1, 0, RowTile, 6}, {1, 1, CellTile, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    const TCellObj* cell = table->Row(c.row)->Cell(c.col);
    ASSERT_NE(cell->BgImageObj, nullptr);
    const RECT r = InnerBox(cell);
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{c.size + 1, 2}})
      EXPECT_EQ(RGBAt(bitmap.get(), r.left + dx, r.top + dy), c.tile(dx % c.size, dy % c.size));
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(RGBAt(bitmap.get(), r.right - 1, r.bottom - 1),
              c.tile((w - 1) % c.size, (h - 1) % c.size));
    EXPECT_EQ(RGBAt(bitmap.get(), r.right + 1, r.bottom - 1), tableAt(r.right + 1, r.bottom - 1));
  }
  // The bullet picture stands on the first line's baseline, 16 pixels left of the
  // content; the item whose picture is missing draws its disc.
  std::vector<TBlockLI*> items;
  CollectItems(doc.get(), items);
  ASSERT_EQ(items.size(), 2u);
  ASSERT_NE(items[0]->BulletImage, nullptr);
  EXPECT_EQ(items[1]->BulletImage, nullptr);
  const int32_t l0 = items[0]->ContentLeft, y0 = items[0]->FirstLineY;
  EXPECT_EQ(RGBAt(bitmap.get(), l0 - 16, y0 - 7), 0x202020u);
  EXPECT_EQ(RGBAt(bitmap.get(), l0 - 13, y0 - 3), 0xE03030u);
  EXPECT_EQ(RGBAt(bitmap.get(), l0 - 9, y0 - 3), 0xFFFFFFu);
  const int32_t l1 = items[1]->ContentLeft, y1 = items[1]->FirstLineY;
  EXPECT_EQ(RGBAt(bitmap.get(), l1 - 13, y1 - 3), 0x000000u);
}

// The print copy (backgrounds printed) paints the table, cell, row and bullet images as the
// screen does; without printed backgrounds only the bullet picture remains.
TEST_F(BackgroundDraw, PrintCopyPaintsTheImagesAsTheScreenDoes) {
  auto screen = Render(Page(), 220, 150);
  for (bool backgrounds : {true, false}) {
    SCOPED_TRACE(backgrounds);
    doc->PrintTableBackground = backgrounds;
    int32_t pageCut = 0;
    auto printed = RenderPrintCopy(220, 150, pageCut);
    if (backgrounds) {
      EXPECT_TRUE(printed->ReadPixels() == screen->ReadPixels());
      continue;
    }
    std::vector<TBlockLI*> items;
    CollectItems(doc.get(), items);
    ASSERT_EQ(items.size(), 2u);
    const RECT t = FindTableBlock(doc.get())->BorderRect;
    EXPECT_EQ(RGBAt(printed.get(), t.left + 1, t.top + 1), 0xFFFFFFu);
    EXPECT_EQ(RGBAt(printed.get(), items[0]->ContentLeft - 13, items[0]->FirstLineY - 3),
              0xE03030u);
  }
}

// A cell's background picture with transparent pixels shows the cell's colour through
// them, on the screen and in the print copy alike.
TEST_F(BackgroundDraw, TransparentPixelsOfACellPictureShowItsColour) {
  auto screen = Render("<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=5>"
                       "<td bgcolor=\"#ffe0a0\" width=60 height=40>x</table>",
                       100, 60);
  TCellObj* cell = Table()->Row(0)->Cell(0);
  std::vector<uint32_t> pixels, holes;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      pixels.push_back(CellTile(x, y));
      holes.push_back(x < 2 && y < 2 ? 0xFFFFFF : 0); // the top left corner is transparent
    }
  TBitmap picture, mask;
  picture.SetPixels(8, 8, pixels.data());
  mask.SetPixels(8, 8, holes.data());
  cell->BgImageObj = std::make_unique<TImageObj>(doc.get(), "picture");
  cell->BgImageObj->Picture = &picture;
  cell->BgImageObj->MaskBitmap = &mask;
  cell->NeedImagePrep = true;
  Paint(screen.get(), 0);
  EXPECT_FALSE(cell->BackgroundCovers);
  const RECT r = InnerBox(cell);
  EXPECT_EQ(RGBAt(screen.get(), r.left, r.top), 0xFFE0A0u);
  EXPECT_EQ(RGBAt(screen.get(), r.left + 8 + 1, r.top + 1), 0xFFE0A0u);
  EXPECT_EQ(RGBAt(screen.get(), r.left + 2, r.top + 2), CellTile(2, 2));
  EXPECT_EQ(RGBAt(screen.get(), r.left + 5, r.top + 1), CellTile(5, 1));
  // The print copy, with backgrounds printed, puts colour and picture together off the
  // page and prints the same pixels.
  doc->PrintTableBackground = true;
  int32_t pageCut = 0;
  auto printed = RenderPrintCopy(100, 60, pageCut);
  EXPECT_TRUE(printed->ReadPixels() == screen->ReadPixels());
  cell->BgImageObj.reset();
}

} // namespace
