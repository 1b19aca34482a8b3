// Painting of laid-out pages: small documents parsed, laid out and drawn onto an off-screen
// bitmap, compared pixel for pixel with stored pictures; and the exact pixels of the
// cases a picture would hide (selection colours, superscript offsets, culling, page ends).
#include "HtmlDrawFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutTables.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const PictureCase kPictures[] = {
    {"draw-headings.png", 300, 200,
     "<h1>Heading one</h1><p>A paragraph of plain text that is long enough to wrap onto a "
     "second line.</p><h2>Heading two</h2><p><b>Bold</b>, <i>italic</i> and <u>underlined</u> "
     "words.</p>"},
    {"draw-links.png", 300, 110,
     "<p>See <a href=\"/wiki/Earth\">the planet</a> and <a href=\"/wiki/Moon\">its <b>moon</b></a>."
     "</p><p>E = mc<sup>2</sup> and H<sub>2</sub>O, x<sup>n+1</sup></p>"},
    {"draw-float.png", 300, 160,
     "<div style=\"float:left;width:80px;height:60px;background-color:#c0c0ff;"
     "border:2px solid blue;margin-right:6px\">Float</div><p>Text that flows beside the "
     "float and then continues below it once the float has ended, line after line after "
     "line.</p>"},
    {"draw-boxes.png", 300, 220,
     "<div style=\"background-color:#ffffc0;border:3px dashed red;padding:6px;margin:8px\">"
     "Dashed box with padding</div><div style=\"border:4px double green;margin:8px\">Double "
     "border</div><div style=\"width:120px;height:20px;overflow:hidden;border:1px solid "
     "black;background-color:#e0e0e0;margin:8px\">Clipped content that is far too long "
     "for its box</div><div style=\"visibility:hidden;border:2px solid red\">Hidden</div>"
     "<p style=\"background-color:#c0ffc0;text-align:center\">Centred on green</p>"},
    {"draw-inline.png", 300, 100,
     "<p>Before <span style=\"border:1px solid green;background-color:yellow\">an inline "
     "box that wraps onto the next line</span> after it.</p><p>A <span style=\"border:2px "
     "dotted blue\">dotted</span> word.</p>"},
    {"draw-justify.png", 260, 170,
     "<p style=\"text-align:justify\">Justified text spreads the room that is left over "
     "between its words, so that every line but the last ends at the right edge.</p>"
     "<pre>Preformatted   text\n  keeps   spaces</pre><p style=\"text-align:right\">Right "
     "aligned</p>"},
};

class PictureTest : public PictureFixture {};

TEST_P(PictureTest, MatchesTheStoredPicture) {
  CheckPicture();
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutDraw, PictureTest, ::testing::ValuesIn(kPictures));

// The rows of a picture that hold anything but white.
std::vector<int32_t> InkedRows(TBitmap& b, int32_t left = 0, int32_t right = -1) {
  if (right < 0) right = b.GetWidth();
  const std::vector<uint32_t> px = b.ReadPixels();
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < b.GetHeight(); ++y)
    for (int32_t x = left; x < right; ++x)
      if (px[static_cast<size_t>(y * b.GetWidth() + x)] != 0xFFFFFF) {
        rows.push_back(y);
        break;
      }
  return rows;
}

uint32_t Pixel(TBitmap& b, int32_t x, int32_t y) {
  return b.ReadPixels()[static_cast<size_t>(y * b.GetWidth() + x)];
}

TEST_F(DrawFixture, SelectionMatchesTheStoredPictureAndInvertsItsColours) {
  const std::string html =
      "<p>Plain text with <a href=\"/wiki/A\">a link</a> and <span style=\"background-color:"
      "#ffff00\">a marked run</span> that wraps onto another line.</p><p>Second paragraph.</p>";
  auto unselected = Render(html, 260, 90);
  TSection* para = ParagraphWith("Plain");
  ASSERT_NE(para, nullptr);
  // From the middle of "text" to the middle of "Second".
  doc->SelStart = para->FirstPos + 8;
  doc->SelEnd = ParagraphWith("Second")->FirstPos + 3;
  auto selected = std::make_unique<TBitmap>();
  selected->Assign(unselected.get());
  std::vector<uint32_t> white(static_cast<size_t>(260 * 90), 0xFFFFFF);
  selected->SetPixels(260, 90, white.data());
  Paint(selected.get(), 0);
  EXPECT_TRUE(MatchesPicture(selected.get(), "draw-selection.png"));

  // Black text selected: a black band with the letters in white; the unselected "Plain"
  // before it stays black on white.
  const LineRec* line = para->Line(0);
  const int32_t selX = line->PaintX + para->TextRangeWidth(Measure(), 0, 8, false);
  const int32_t top = line->PaintY + 1;
  EXPECT_EQ(Pixel(*selected, selX + 1, top), 0x000000u);
  EXPECT_EQ(Pixel(*selected, selX - 2, top), 0xFFFFFFu);
  EXPECT_EQ(Pixel(*unselected, selX + 1, top), 0xFFFFFFu);
}

} // namespace

namespace {

// A page scrolled by some pixels is the unscrolled page moved up by them: paragraphs,
// inline boxes, block backgrounds and borders all subtract the scroll position.
TEST_F(DrawFixture, ScrolledPaintIsTheFullPaintMovedUp) {
  const std::string html =
      "<div style=\"background-color:#c0e0ff;border:2px solid navy;padding:4px\"><p>First "
      "paragraph in a box, long enough to take two lines here.</p><p>Before <span "
      "style=\"border:1px solid red\">boxed words</span> after.</p></div><h2>Heading</h2>"
      "<p>Last line.</p>";
  auto full = Render(html, 240, 200);
  for (int32_t scroll : {1, 13, 37, 60}) {
    auto part = std::make_unique<TBitmap>();
    std::vector<uint32_t> white(static_cast<size_t>(240 * 80), 0xFFFFFF);
    part->SetPixels(240, 80, white.data());
    Paint(part.get(), scroll);
    const std::vector<uint32_t> all = full->ReadPixels(), shown = part->ReadPixels();
    const std::vector<uint32_t> expected(all.begin() + scroll * 240,
                                         all.begin() + (scroll + 80) * 240);
    EXPECT_TRUE(shown == expected) << "scrolled by " << scroll;
  }
}

// Inline boxes inside a link without a border colour of their own draw their borders in
// the link's colour, whatever the style: nothing of the picture is black.
TEST_F(DrawFixture, InlineBordersInALinkTakeTheLinkColour) {
  auto b = Render("<p><a href=\"/wiki/X\"><span style=\"border:3px dotted\">dots</span> "
                  "<span style=\"border:1px dotted\">fine</span> <span style=\"border:3px "
                  "dashed\">dashes</span> <span style=\"border:3px solid\">line</span></a></p>",
                  300, 50);
  const std::vector<uint32_t> px = b->ReadPixels();
  SavePictureToLookAt("link-borders", px, b->GetWidth(), b->GetHeight());
  EXPECT_EQ(std::count(px.begin(), px.end(), 0x000000u), 0);
  EXPECT_GT(std::count(px.begin(), px.end(), 0x0000EEu), 100);
}

// A page drawn in bands (two splits, each through the boxes, whose tops then lie above the
// band) is the page drawn whole: dashes and dots keep their places on sides of odd widths,
// whose middle line falls between pixels.
TEST_F(DrawFixture, BorderPatternsDrawnInBandsAreThoseOfTheWholePage) {
  const std::string html =
      "<div style=\"border:3px dashed red;height:120px;margin:7px\">Dashed</div>"
      "<div style=\"border:5px dotted blue;height:60px;margin:7px\">Dotted</div>";
  constexpr int32_t kWidth = 200, kHeight = 250, kBand = 85;
  auto full = Render(html, kWidth, kHeight);
  const std::vector<uint32_t> all = full->ReadPixels();
  for (int32_t top = kBand; top < kHeight; top += kBand) {
    auto band = std::make_unique<TBitmap>();
    std::vector<uint32_t> white(static_cast<size_t>(kWidth * kBand), 0xFFFFFF);
    band->SetPixels(kWidth, kBand, white.data());
    Paint(band.get(), top);
    const int32_t rows = std::min(kBand, kHeight - top);
    const std::vector<uint32_t> shown = band->ReadPixels();
    int32_t differing = 0;
    for (size_t i = 0; i < static_cast<size_t>(rows * kWidth); ++i)
      differing += shown[i] != all[static_cast<size_t>(top * kWidth) + i];
    EXPECT_EQ(differing, 0) << "the band from " << top;
  }
}

// Superscripts stand a third of their font height above the baseline; subscripts half
// their descent plus one below it.
TEST_F(DrawFixture, ScriptRunsLeaveTheBaseline) {
  for (const char* tag : {"sup", "sub"}) {
    SCOPED_TRACE(tag);
    Reset();
    const std::string html = std::string("<p>x<") + tag + ">x</" + tag + "></p>";
    auto b = Render(html, 100, 40);
    TSection* para = ParagraphWith("xx");
    ASSERT_NE(para, nullptr);
    const LineRec* line = para->Line(0);
    const int32_t split = line->PaintX + para->TextRangeWidth(Measure(), 0, 1, false);
    const std::vector<int32_t> plain = InkedRows(*b, 0, split);
    const std::vector<int32_t> script = InkedRows(*b, split, 100);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(script.empty());
    int32_t index;
    const TMyFont* font = para->FontRuns.RunAtPos(1, index)->Font.get();
    // An "x" sits on the baseline: its lowest inked row is the row above the baseline.
    const int32_t shift = std::string(tag) == "sup" ? -(font->height / 3) : font->descent / 2 + 1;
    EXPECT_EQ(script.back() - plain.back(), shift);
  }
}

// Sections with z-index -1, 0, 2, 0, -3 paint in the order -3, -1, 0, 0, 2: where they
// overlap, the later colour shows.
TEST_F(DrawFixture, PositionedBlocksPaintInStackingOrder) {
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"};
  const int32_t orders[] = {-1, 0, 2, 0, -3};
  std::string html;
  for (int i = 0; i < 5; ++i)
    html += "<div style=\"position:relative;top:" + std::to_string(-20 * i) +
            "px;left:" + std::to_string(10 * i) + "px;z-index:" + std::to_string(orders[i]) +
            ";width:60px;height:20px;background-color:" + colours[i] + "\"></div>";
  auto b = Render(html, 200, 60);
  const TBodyBlock* body = BodyBlock();
  ASSERT_NE(body, nullptr);
  // Box I covers X 10 + 10 I to 70 + 10 I on the same rows; where several overlap, the
  // highest order shows, and of equal orders the later one.
  const int32_t top = static_cast<TBlock*>(body->ContentCell()->Section(0))->BorderRect.top;
  const std::pair<int32_t, uint32_t> expected[] = {{15, 0xFF0000},  {25, 0x00FF00},
                                                   {55, 0x0000FF},  {95, 0xFFFF00},
                                                   {105, 0x00FFFF}, {115, 0xFFFFFF}};
  for (const auto& [x, colour] : expected)
    EXPECT_EQ(Pixel(*b, x, top + 10), colour) << x;
}

} // namespace

namespace {

// Printing: the document draws page after page, each page a window of the document from
// its ScrollY down to the page end PageCut, which lines and blocks may move up.
class PageFixture : public DrawFixture {
protected:
  // Lays Html out at Width for printing.
  void Prepare(const std::string& html, int32_t width) {
    Render(html, width, 10);
    doc->ForPrinter = true;
  }
  // Draws the page of Height pixels from document Y Top; answers its picture.
  std::unique_ptr<TBitmap> Page(int32_t width, int32_t height, int32_t top) {
    auto b = std::make_unique<TBitmap>();
    std::vector<uint32_t> white(static_cast<size_t>(width * height), 0xFFFFFF);
    b->SetPixels(width, height, white.data());
    Paint(b.get(), top);
    return b;
  }
  // The content block I of the body.
  TBlock* BodySection(int32_t i) {
    return dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(i));
  }
};

TEST_F(PageFixture, ALineCutByThePageEndStartsTheNextPage) {
  Prepare("<div>one two three four five six seven eight nine ten eleven twelve</div>", 80);
  TSection* para = ParagraphWith("one");
  ASSERT_NE(para, nullptr);
  ASSERT_GE(para->LineList.GetCount(), 4);
  const LineRec* line = para->Line(0);
  const int32_t full = line->SpaceAbove + line->TextHeight + line->SpaceBelow;
  const int32_t thirdTop = para->TopY + 2 * full;
  // The page ends half-way through the third line.
  const int32_t height = thirdTop + full / 2;
  auto first = Page(80, height, 0);
  EXPECT_EQ(doc->PageCut, thirdTop);
  std::vector<int32_t> rows = InkedRows(*first);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.back(), thirdTop);
  // The next page starts with the third line and shows nothing of the second.
  auto second = Page(80, height, thirdTop);
  rows = InkedRows(*second);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.front(), full);
  EXPECT_LT(rows.back(), doc->PageCut - thirdTop);
  EXPECT_EQ(doc->PageCut, thirdTop + 2 * full);
}

// A page of 400 pixels from Top: where the page ends and which blocks were painted.
struct BreakCase {
  const char* name;
  const char* html;
  int32_t block;      // the content block of the body whose place decides
  bool fromBlockTop;  // the page starts at that block's top (else at 0)
  int32_t pageHeight; // 0: the whole document fits; -1: the page ends half-way through
                      // the block; -2: half-way through the table's first body row
  enum { PageEnd, BlockTop, BlockBottom, InsideBlock, TableTop } cut; // where the page ends
};

const BreakCase kBreaks[] = {
    {"no page breaks", "<p>First</p><div>Second</div><p>Third</p>", 1, false, 0,
     BreakCase::PageEnd},
    // The block after the break is skipped: its background would show below the page end.
    {"break before a later block ends the page above it",
     "<p>First</p><div style=\"page-break-before:always\">Second</div><p style=\"background-"
     "color:#ff0000\">Third</p>",
     1, false, 0, BreakCase::BlockTop},
    {"break before the first block on a page does nothing",
     "<p>First</p><div style=\"page-break-before:always\">Second</div><p>Third</p>", 1, true, 0,
     BreakCase::PageEnd},
    {"a block that avoids breaks inside and is cut moves to the next page",
     "<p>1</p><p>2</p><p>3</p><p>4</p><div style=\"page-break-inside:avoid\"><p>a</p><p>b</p>"
     "<p>c</p></div>",
     4, false, -1, BreakCase::BlockTop},
    {"a block that avoids breaks inside but is taller than a page is cut",
     "<div style=\"page-break-inside:avoid\"><p>a</p><p>b</p><p>c</p></div>", 0, false, -1,
     BreakCase::InsideBlock},
    {"a table without header rows that starts low on the page and is cut moves to the next",
     "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><table><tr><td>a</td></tr><tr><td>b</td></tr>"
     "</table>",
     5, false, -1, BreakCase::BlockTop},
    {"a table high on the page is cut between its rows",
     "<p>1</p><table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>", 1, false,
     -1, BreakCase::InsideBlock},
    {"a table whose header rows and first row do not fit moves to the next page",
     "<p>1</p><p>2</p><table><thead><tr><td>head</td></tr></thead><tr><td>a</td></tr><tr><td>b"
     "</td></tr><tr><td>c</td></tr></table>",
     2, false, -2, BreakCase::TableTop},
    {"a break after a block ends the page below it",
     "<p>First</p><div style=\"page-break-after:always\">Second</div><p>Third</p>", 1, false, 0,
     BreakCase::BlockBottom},
};

class PageBreakTest : public PageFixture, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(PageBreakTest, PageEndsWhereTheBreakPropertiesSay) {
  const BreakCase& c = GetParam();
  Prepare(c.html, 200);
  TBlock* block = BodySection(c.block);
  ASSERT_NE(block, nullptr);
  const int32_t blockTop = block->LayoutY + block->Box[piMarginTop];
  const int32_t top = c.fromBlockTop ? blockTop : 0;
  auto* tableBlock = dynamic_cast<TTableBlock*>(block);
  int32_t height = 400;
  if (c.pageHeight == -1) {
    height = blockTop + block->FlowHeight / 2 - top;
  } else if (c.pageHeight == -2) {
    ASSERT_NE(tableBlock, nullptr);
    const ThtmlTable& table = *tableBlock->Table;
    ASSERT_TRUE(table.HasHeaderFooter);
    height = block->LayoutY + table.HeadHeight +
             table.RowHeights[static_cast<size_t>(table.HeadRowCount)] / 2 - top;
  }
  auto page = Page(200, height, top);
  const int32_t expected = c.cut == BreakCase::BlockTop      ? blockTop
                           : c.cut == BreakCase::BlockBottom ? block->LayoutY + block->FlowHeight
                           : c.cut == BreakCase::TableTop && tableBlock
                               ? block->LayoutY + tableBlock->Table->CellSpacing / 2
                               : top + height;
  if (c.cut == BreakCase::InsideBlock) {
    // Painted and cut at one of its lines.
    EXPECT_GT(doc->PageCut, blockTop) << c.name;
    EXPECT_LT(doc->PageCut, top + height) << c.name;
  } else {
    EXPECT_EQ(doc->PageCut, expected) << c.name;
  }
  const std::vector<int32_t> rows = InkedRows(*page);
  ASSERT_FALSE(rows.empty());
  // Nothing is painted below the page end.
  EXPECT_LT(rows.back(), doc->PageCut - top);
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutDraw, PageBreakTest, ::testing::ValuesIn(kBreaks));

} // namespace

namespace {

// A line broken at a soft hyphen shows a hyphen after its last character; laid out again
// wide enough for the whole word, the same text shows none.
TEST_F(DrawFixture, SoftHyphenShowsOnlyWhereTheLineBreaks) {
  const std::string html = "<p>Extra&shy;ordinary</p>";
  for (int32_t width : {80, 300}) {
    SCOPED_TRACE(width);
    Reset();
    auto b = Render(html, width, 60);
    TSection* para = ParagraphWith("Extra");
    ASSERT_NE(para, nullptr);
    const LineRec* line = para->Line(0);
    const bool broken = width == 80;
    EXPECT_EQ(line->EndsWithHyphen, broken);
    // The columns just right of the line's last drawn character, on the line's rows.
    const int32_t drawn = line->CharCount - (broken ? 0 : 1);
    const int32_t end =
        line->PaintX + para->TextRangeWidth(Measure(), line->FirstChar, drawn, false);
    const std::vector<uint32_t> px = b->ReadPixels();
    bool inked = false;
    for (int32_t y = line->PaintY; y < line->PaintY + line->TextHeight; ++y)
      for (int32_t x = end; x < std::min(end + 6, width); ++x)
        inked = inked || px[static_cast<size_t>(y * width + x)] != 0xFFFFFF;
    EXPECT_EQ(inked, broken);
  }
}

// Lines further than 40 pixels outside the clip rectangle are not drawn; nearer ones are,
// though the canvas shows what lies inside the rectangle only.
TEST_F(DrawFixture, LinesFarOutsideTheClipAreNotDrawn) {
  Render("<p>a</p><p>b</p><p>c</p><p>d</p><p>e</p><p>f</p>", 100, 300);
  std::vector<LineRec*> lines;
  for (TSection* para : Paragraphs())
    lines.push_back(para->Line(0));
  ASSERT_EQ(lines.size(), 6u);
  for (LineRec* line : lines)
    line->PaintX = -1;
  // The clip rectangle ends at the top of "c": "c" lies within 40 pixels, "f" beyond.
  auto b = std::make_unique<TBitmap>();
  std::vector<uint32_t> white(static_cast<size_t>(100 * 300), 0xFFFFFF);
  b->SetPixels(100, 300, white.data());
  doc->SetScrollY(0);
  doc->Draw(b->GetCanvas(), RECT{0, 0, 100, lines[2]->PaintY}, 6000, 0, 0, 0, 0);
  ASSERT_GT(lines[5]->PaintY - lines[2]->PaintY, 40);
  EXPECT_NE(lines[2]->PaintX, -1);
  EXPECT_EQ(lines[5]->PaintX, -1);
}

} // namespace

namespace {

// A picture of W by H pixels from a function of (x, y); the pixels where Hole answers
// true are white in the picture's mask.
struct Picture {
  std::unique_ptr<TBitmap> image;
  std::unique_ptr<TBitmap> mask;
};

template <typename Colour, typename Hole>
Picture MakePicture(int32_t w, int32_t h, Colour colour, Hole hole, bool masked) {
  Picture p;
  std::vector<uint32_t> px, mk;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      px.push_back(colour(x, y));
      mk.push_back(hole(x, y) ? 0xFFFFFF : 0);
    }
  p.image = std::make_unique<TBitmap>();
  p.image->SetPixels(w, h, px.data());
  if (masked) {
    p.mask = std::make_unique<TBitmap>();
    p.mask->SetPixels(w, h, mk.data());
  }
  return p;
}

// Background images tiled as the background position and repeat values say: repeated
// both ways, one tile in the bottom right corner over the colour, a one-pixel stripe
// repeated across, a centred tile with transparent corners over the page.
TEST_F(DrawFixture, BackgroundImagesAreTiledAsPlacedAndComposedThroughTheirMasks) {
  const std::string box = "height:40px;padding:3px;margin:4px;border:1px solid black;";
  auto b = Render("<div style=\"" + box +
                      "\">Repeated</div>"
                      "<div style=\"" +
                      box +
                      "background-color:#e0e0ff;background-repeat:no-repeat;"
                      "background-position:right bottom\">Corner</div>"
                      "<div style=\"" +
                      box +
                      "background-repeat:repeat-x\">Stripe</div>"
                      "<div style=\"" +
                      box +
                      "background-repeat:no-repeat;background-position:"
                      "center\">Centre</div>",
                  200, 230);
  const auto checker = [](int32_t x, int32_t y) -> uint32_t {
    return ((x / 4 + y / 4) % 2) ? 0xC08040 : 0x4080C0;
  };
  const auto corners = [](int32_t x, int32_t y) { return (x < 3 || x > 12) && (y < 3 || y > 12); };
  const auto none = [](int32_t, int32_t) { return false; };
  Picture pictures[] = {
      MakePicture(8, 8, checker, none, false),
      MakePicture(16, 16, checker, corners, true),
      MakePicture(
          1, 20,
          [](int32_t, int32_t y) -> uint32_t {
            return 0x0000FF + 0x0C0C00 * static_cast<uint32_t>(y);
          },
          none, false),
      MakePicture(16, 16, checker, corners, true),
  };
  std::vector<TBlock*> blocks;
  for (int32_t i = 0; i < 4; ++i) {
    TBlock* block = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(i));
    ASSERT_NE(block, nullptr);
    block->BackgroundImage = std::make_unique<TImageObj>(doc.get(), "picture");
    block->BackgroundImage->Picture = pictures[i].image.get();
    block->BackgroundImage->MaskBitmap = pictures[i].mask.get();
    block->BackgroundPending = true;
    blocks.push_back(block);
  }
  doc->ImagesOn = true;
  std::vector<uint32_t> white(static_cast<size_t>(200 * 230), 0xFFFFFF);
  b->SetPixels(200, 230, white.data());
  Paint(b.get(), 0);
  EXPECT_TRUE(MatchesPicture(b.get(), "draw-backgrounds.png"));

  EXPECT_TRUE(blocks[0]->BackgroundOpaque);
  EXPECT_FALSE(blocks[1]->BackgroundOpaque);
  // The padding box of each block: inside its 1-pixel border.
  const auto inner = [&](int32_t i) {
    RECT r = blocks[static_cast<size_t>(i)]->BorderRect;
    return RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  };
  const RECT a = inner(0), c = inner(1), d = inner(3);
  // Repeated: the tile again 8 pixels further right and down.
  EXPECT_EQ(Pixel(*b, a.left + 9, a.top + 8 + 1), checker(1, 1));
  // The corner tile: its last pixel in the box's last, the colour at the box's start, and
  // the colour through the tile's transparent corner.
  EXPECT_EQ(Pixel(*b, c.right - 8, c.bottom - 8), checker(8, 8));
  EXPECT_EQ(Pixel(*b, c.left, c.top), 0xE0E0FFu);
  EXPECT_EQ(Pixel(*b, c.right - 1, c.bottom - 1), 0xE0E0FFu);
  // The centred tile's transparent corner shows the page.
  const int32_t cx = (d.left + d.right) / 2 - 8, cy = (d.top + d.bottom) / 2 - 8;
  EXPECT_EQ(Pixel(*b, cx, cy), 0xFFFFFFu);
  EXPECT_EQ(Pixel(*b, cx + 5, cy + 5), checker(5, 5));
  // The images go before the pictures they show.
  for (TBlock* block : blocks)
    block->BackgroundImage.reset();
}

} // namespace

namespace {

// With the dummy caret shown, an empty selection at a position draws a one-pixel line
// one font height tall where the position lies.
TEST_F(DrawFixture, DummyCaretMarksTheSelectionStart) {
  auto b = Render("<p>Hello</p>", 120, 40);
  TSection* para = ParagraphWith("Hello");
  ASSERT_NE(para, nullptr);
  const LineRec* line = para->Line(0);
  const int32_t x = line->PaintX + para->TextRangeWidth(Measure(), 0, 2, false);
  const int32_t top =
      line->PaintY + line->TextHeight - line->MaxDescent -
      (para->FontRuns.Items(0)->Font->height - para->FontRuns.Items(0)->FontDescent);
  doc->SelStart = doc->SelEnd = para->FirstPos + 2;
  for (bool shown : {false, true}) {
    doc->ShowDummyCaret = shown;
    std::vector<uint32_t> white(static_cast<size_t>(120 * 40), 0xFFFFFF);
    b->SetPixels(120, 40, white.data());
    Paint(b.get(), 0);
    EXPECT_EQ(Pixel(*b, x, top), shown ? 0x000000u : 0xFFFFFFu) << shown;
  }
}

} // namespace

namespace {

// The pieces of an inline box: one per line it meets, its content rectangle from where
// its first character is drawn to where its last one ends, open on the sides where the
// box goes on over another line.
TEST_F(DrawFixture, InlineBoxPiecesFollowTheirText) {
  Render("<p>Before <span style=\"border:2px solid red\">boxed words that wrap onto the next "
         "line</span> after.</p>",
         200, 80);
  TSection* para = ParagraphWith("Before");
  ASSERT_NE(para, nullptr);
  const int32_t lines = para->LineList.GetCount();
  ASSERT_GE(lines, 2);
  const int32_t boxStart = 7; // after "Before "
  const int32_t boxEnd = static_cast<int32_t>(para->Text.find(u" after"));
  for (int32_t l = 0; l < lines; ++l) {
    SCOPED_TRACE(l);
    const LineRec* line = para->Line(l);
    const int32_t lineEnd = line->FirstChar + line->CharCount;
    if (boxEnd <= line->FirstChar) {
      EXPECT_TRUE(!line->Borders || line->Borders->GetCount() == 0);
      continue;
    }
    struct {
      int32_t start, end; // buffer indexes
      bool fromLeft, toRight;
    } e{std::max(boxStart, line->FirstChar), std::min(boxEnd, lineEnd),
        boxStart<line->FirstChar, boxEnd> lineEnd};
    ASSERT_TRUE(line->Borders);
    ASSERT_EQ(line->Borders->GetCount(), 1);
    const auto* piece = static_cast<BorderRec*>(line->Borders->Get(0));
    EXPECT_EQ(piece->StartIndex, e.start);
    EXPECT_EQ(piece->EndIndex, e.end);
    EXPECT_EQ(piece->ContinuesFromLeft, e.fromLeft);
    EXPECT_EQ(piece->ContinuesToRight, e.toRight);
    const int32_t left = line->PaintX + para->TextRangeWidth(Measure(), line->FirstChar,
                                                             e.start - line->FirstChar, false);
    EXPECT_EQ(piece->Bounds.left, left);
    // The line's last blank is not drawn: a piece that goes on ends at the last drawn
    // character.
    const int32_t drawnEnd = e.toRight ? e.end - 1 : e.end;
    EXPECT_EQ(piece->Bounds.right,
              left + para->TextRangeWidth(Measure(), e.start, drawnEnd - e.start, false));
    EXPECT_GT(piece->Bounds.bottom, piece->Bounds.top);
    EXPECT_LE(piece->Bounds.bottom, line->PaintY + line->TextHeight);
  }
}

} // namespace

namespace {

// The read-only copy made for printing, laid out at the same width, paints a page that
// fits it exactly as the screen shows the document. (Borders are 2 pixels wide: 1-pixel
// sides are drawn as lines whose ends differ on printers.)
TEST_F(DrawFixture, PrintCopyPaintsAsTheScreenDoes) {
  const std::string html =
      "<h2>Title</h2><p>Text with <a href=\"/wiki/A\">a link</a> and <span style=\"border:2px "
      "solid green\">an inline box</span> that wraps over lines.</p><div style=\"border:2px "
      "solid blue;padding:4px\"><p>In a box</p></div>";
  auto screen = Render(html, 220, 160);
  int32_t pageCut = 0;
  auto printed = RenderPrintCopy(220, 160, pageCut);
  EXPECT_EQ(pageCut, 160);
  EXPECT_TRUE(printed->ReadPixels() == screen->ReadPixels());
}

} // namespace

namespace {

// A block's background-image is loaded at layout and tiled at the next painting; the
// body's is the document's and the block's own stays empty.
TEST_F(DrawFixture, BackgroundImageOfTheStyleIsLoadedAndTiled) {
  const TempFolder temp;
  const std::string file = (temp.Path() / "draw-tile.bmp").string();
  std::vector<uint32_t> tile(16, 0x3366CC);
  tile[5] = 0xCC3333; // (1, 1)
  TBitmap picture;
  picture.SetPixels(4, 4, tile.data());
  picture.SaveToFile(file);
  doc->ImagesOn = true;
  TStringBitmapList cache;
  doc->ImageCache = &cache;
  auto b = Render("<body style=\"background-image:url(" + file +
                      ")\"><div style=\"height:20px;"
                      "background-image:url(" +
                      file + ")\"></div></body>",
                  100, 40);
  EXPECT_EQ(BodyBlock()->BackgroundImage, nullptr);
  auto* block = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(0));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->BackgroundImage, nullptr);
  EXPECT_TRUE(block->BackgroundOpaque);
  const RECT r = block->BorderRect;
  EXPECT_EQ(Pixel(*b, r.left + 4 + 1, r.top + 4 + 1), 0xCC3333u);
  EXPECT_EQ(Pixel(*b, r.left + 4 + 2, r.top + 4 + 1), 0x3366CCu);
  doc->Clear();
  doc->ImageCache = nullptr;
}

} // namespace
