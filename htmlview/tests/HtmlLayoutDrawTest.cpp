// Painting of laid-out pages: small documents parsed, laid out and drawn onto an off-screen
// bitmap, compared pixel for pixel with stored pictures; and the exact pixels of the
// cases a picture would hide (selection colours, superscript offsets, culling, page ends).
#include "HtmlDrawFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PictureCase {
  const char* name;
  int32_t width;
  int32_t height;
  const char* html;
};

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

class PictureTest : public DrawFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, MatchesTheStoredPicture) {
  const PictureCase& c = GetParam();
  auto bitmap = Render(c.html, c.width, c.height);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), c.name));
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

}  // namespace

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
    const std::vector<uint32_t> expected(all.begin() + scroll * 240, all.begin() + (scroll + 80) * 240);
    EXPECT_TRUE(shown == expected) << "scrolled by " << scroll;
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
    html += "<div style=\"position:relative;top:" + std::to_string(-20 * i) + "px;left:" +
            std::to_string(10 * i) + "px;z-index:" + std::to_string(orders[i]) +
            ";width:60px;height:20px;background-color:" + colours[i] + "\"></div>";
  auto b = Render(html, 200, 60);
  const TBodyBlock* body = BodyBlock();
  ASSERT_NE(body, nullptr);
  // Box I covers X 10 + 10 I to 70 + 10 I on the same rows; where several overlap, the
  // highest order shows, and of equal orders the later one.
  const int32_t top = static_cast<TBlock*>(body->ContentCell->Section(0))->BorderRect.top;
  const std::pair<int32_t, uint32_t> expected[] = {
      {15, 0xFF0000}, {25, 0x00FF00}, {55, 0x0000FF}, {95, 0xFFFF00}, {105, 0x00FFFF}, {115, 0xFFFFFF}};
  for (const auto& [x, colour] : expected) EXPECT_EQ(Pixel(*b, x, top + 10), colour) << x;
}

}  // namespace
