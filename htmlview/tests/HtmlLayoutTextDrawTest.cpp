// Text as paragraphs and image boxes paint it: right-to-left sentences in the word order
// of the bidirectional algorithm (with selection, search and hit testing on such lines),
// an unbroken word far wider than the page, and a missing picture's very long
// alternative text, of which only what its box shows is laid out and drawn.
#include "HtmlDrawFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const PictureCase kBidiPictures[] = {
    {"draw-bidi.png", 320, 200,
     "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><p>X \xD7\xA9 \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91"
     "\xD7\x91 Y</p>"
     // Hebrew: "Peace to the world, this is test 123 of Wikipedia in Hebrew."
     "<p>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, \xD7\x96\xD7\x94 "
     "\xD7\x9E\xD7\x91\xD7\x97\xD7\x9F 123 \xD7\xA9\xD7\x9C Wikipedia "
     "\xD7\x91\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA.</p>"
     // Arabic: "Hello world, this is test 2024 of Wikipedia in Arabic."
     "<p>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9"
     "\x84\xD9\x85\xD8\x8C \xD9\x87\xD8\xB0\xD8\xA7 \xD8\xA7\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7"
     "\xD8\xB1 2024 \xD9\x84\xD9\x80 Wikipedia \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8"
     "\xA8\xD9\x8A\xD8\xA9.</p>"
     // Latin with a Hebrew and an Arabic phrase inside.
     "<p>The words \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and "
     "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85 greet; 12 "
     "\xD7\xA1\xD7\xA4\xD7\xA8\xD7\x99\xD7\x9D.</p>"},
};

class BidiPictureTest : public PictureFixture {};

TEST_P(BidiPictureTest, MatchesTheStoredPicture) { CheckPicture(); }

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, BidiPictureTest, ::testing::ValuesIn(kBidiPictures));

// A word found on a line whose words read right to left is selected, painted inverted and
// found again under the mouse: selection works on the text's logical order, so the
// selected word stands after the word before it in that order.
TEST_F(DrawFixture, SearchSelectionAndHitTestingWorkOnRightToLeftLines) {
  const std::string html =
      "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><p>X \xD7\xA9 \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7"
      "\x91\xD7\x91 Y</p>";
  auto bitmap = Render(html, 240, 40);
  TSection* para = ParagraphWith("X");
  ASSERT_NE(para, nullptr);
  const std::u16string word(8, u'\u05D1');
  const int32_t found = doc->SearchForward(0, word, false);
  ASSERT_EQ(found, para->FirstPos + 4);
  doc->SelStart = found;
  doc->SelEnd = found + 8;
  std::vector<uint32_t> white(static_cast<size_t>(240 * 40), 0xFFFFFF);
  bitmap->SetPixels(240, 40, white.data());
  Paint(bitmap.get(), 0);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-bidi-selection.png"));
  // The band of the selection: from the end of "X ש " over the word's width.
  const LineRec* line = para->Line(0);
  const int32_t left = line->PaintX + para->TextRangeWidth(Measure(), 0, 4, false);
  const int32_t right = line->PaintX + para->TextRangeWidth(Measure(), 0, 12, false);
  const std::vector<uint32_t> px = bitmap->ReadPixels();
  const int32_t y = line->PaintY + 1;
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + left + 1)], 0x000000u);
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + right - 2)], 0x000000u);
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + right + 2)], 0xFFFFFFu);
  // Every position of the line is found again under its point.
  for (int32_t i = 0; i < line->CharCount - 1; ++i) {
    int32_t x = 0, top = 0, xr = 0, yr = 0, caret = 0;
    bool inText = false;
    ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + i, x, top));
    EXPECT_EQ(doc->PositionAtPoint(Measure(), x + 1, top + 2, xr, yr, caret, inText),
              para->FirstPos + i);
  }
}

// An unbroken word of 2 MB starts at the page's margin and reads as a word of 100 KB does:
// only the part the paint shows is shaped and drawn.
TEST_F(DrawFixture, AWordOfMegabytesPaintsAsAShortOneDoes) {
  auto page = [](size_t size) {
    std::string word;
    while (word.size() < size)
      word += "Unbroken";
    return "<p>Before</p><p>" + word + "</p>";
  };
  auto shortWord = Render(page(100 * 1024), 300, 60);
  const std::vector<uint32_t> expected = shortWord->ReadPixels();
  auto longWord = Render(page(2 * 1024 * 1024), 300, 60);
  EXPECT_TRUE(longWord->ReadPixels() == expected);
  EXPECT_TRUE(MatchesPicture(longWord.get(), "draw-long-word.png"));
}

class AltTextDraw : public DrawFixture {
protected:
  AltTextDraw() {
    doc->ImageCache = &cache;
    doc->ImagesOn = true;
    doc->ExpandUrlName = [](const std::string& name) { return "/nonexistent/" + name; };
  }
  ~AltTextDraw() override { doc.reset(); }

  TStringBitmapList cache;
};

// A missing picture's alternative text of a megabyte in a box of given size: the picture
// shows its first lines, and painting it measures only a little more text than the box shows.
TEST_F(AltTextDraw, OnlyWhatTheBoxShowsOfALongAlternativeTextIsLaidOut) {
  std::string alt;
  while (alt.size() < 1024 * 1024)
    alt += "alternative text ";
  const std::string html = "<p><img src=gone.gif width=120 height=40 alt=\"" + alt + "\"></p>";
  auto bitmap = Render(html, 200, 70);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-long-alt.png"));
  const uint64_t before = WinDriver::MeasuredTextUnits();
  Paint(bitmap.get(), 0);
  EXPECT_LT(WinDriver::MeasuredTextUnits() - before, 4096u);
}

// A box sized by its alternative text measures the text once: laying the page out again
// does not measure it again.
TEST_F(AltTextDraw, ABoxSizedByItsTextMeasuresItOnce) {
  std::string alt;
  while (alt.size() < 1024 * 1024)
    alt += "alternative text ";
  Render("<p><img src=gone.gif alt=\"" + alt + "\"></p>", 200, 40);
  TSection* para = Paragraphs().empty() ? nullptr : Paragraphs().front();
  ASSERT_NE(para, nullptr);
  auto* image = dynamic_cast<TImageObj*>(para->InlineObjects.Items(0));
  ASSERT_NE(image, nullptr);
  const int32_t boxWidth = image->BoxWidth;
  EXPECT_GT(boxWidth, 1000000);
  const uint64_t before = WinDriver::MeasuredTextUnits();
  int32_t maxWidth = 0, cursor = 0;
  doc->Layout(Measure(), 0, 200, 40, 0, maxWidth, cursor);
  EXPECT_LT(WinDriver::MeasuredTextUnits() - before, alt.size() / 2);
  EXPECT_EQ(image->BoxWidth, boxWidth);
}

}  // namespace
