// Text as paragraphs and image boxes paint it: right-to-left sentences in the word order
// of the bidirectional algorithm (with selection, search and hit testing on such lines),
// wrapped right-to-left paragraphs whose lines keep the paragraph's levels, Arabic words cut
// by styles drawn joined, an unbroken word far wider than the page, and a missing picture's
// very long alternative text, of which only what its box shows is laid out and drawn.
#include "HtmlDrawFixture.h"

#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlLayoutLines.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

const PictureCase kBidiPictures[] = {
    {"draw-bidi.png", 320, 200,
     "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><p>X "
     "\xD7\xA9 \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91"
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

TEST_P(BidiPictureTest, MatchesTheStoredPicture) {
  CheckPicture();
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, BidiPictureTest, ::testing::ValuesIn(kBidiPictures));

// A word found on a line whose words read right to left is selected, painted inverted and
// found again under the mouse. The line reads "X", then the Hebrew words from the right
// ("ש" at the right end of the Hebrew, the long word left of it), then "Y": the selected
// word keeps its place, left of the word before it.
TEST_F(DrawFixture, SearchSelectionAndHitTestingWorkOnRightToLeftLines) {
  const std::string html =
      "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><p>X "
      "\xD7\xA9 \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7"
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
  // The band of the selection: right of "X " over the word's width; "ש " follows it.
  const LineRec* line = para->Line(0);
  const int32_t left = line->PaintX + para->TextRangeWidth(Measure(), 0, 2, false);
  const int32_t right = left + para->TextRangeWidth(Measure(), 4, 8, false);
  const std::vector<uint32_t> px = bitmap->ReadPixels();
  const int32_t y = line->PaintY + 1;
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + left + 1)], 0x000000u);
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + right - 2)], 0x000000u);
  EXPECT_EQ(px[static_cast<size_t>(y * 240 + right + 2)], 0xFFFFFFu);
  // A point just inside each character, beside the edge where the caret before it stands,
  // gives that character's position.
  for (int32_t i = 0; i < line->CharCount - 1; ++i) {
    int32_t x = 0, top = 0, xr = 0, yr = 0, caret = 0;
    bool inText = false;
    ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + i, x, top));
    const bool rtl = para->Text[static_cast<size_t>(i)] >= u'\u05D0';
    EXPECT_EQ(doc->PositionAtPoint(Measure(), rtl ? x - 2 : x + 1, top + 2, xr, yr, caret, inText),
              para->FirstPos + i)
        << i;
    EXPECT_EQ(xr, x) << i;
  }
}

// Lines of more than one style (bold, italic, links, coloured spans) in Hebrew and Arabic,
// with numbers and Latin inside right-to-left text and right-to-left words inside Latin,
// read in the order the bidirectional algorithm gives the whole line: each word's place,
// left to right, is the one Chromium shows.
struct OrderCase {
  const char* html;
  std::vector<std::u16string> words; // from left to right as the line reads
};

const OrderCase kOrderCases[] = {
    {"<b>\xD7\x90</b> \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91"
     "\xD7\x91 <a href=\"x\">\xD7\x92\xD7\x92</a>",
     {u"\u05D2\u05D2", std::u16string(10, u'\u05D1'), u"\u05D0"}},
    {"\xD7\x90 <i>\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7"
     "\x91</i> \xD7\x92\xD7\x92",
     {u"\u05D2\u05D2", std::u16string(10, u'\u05D1'), u"\u05D0"}},
    {"\xD7\x90 \xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91\xD7\x91"
     " <span style=\"color:red\">\xD7\x92\xD7\x92</span> \xD7\x93\xD7\x93\xD7\x93\xD7\x93\xD7\x93"
     " 12 X",
     {u"12", std::u16string(5, u'\u05D3'), u"\u05D2\u05D2", std::u16string(10, u'\u05D1'),
      u"\u05D0", u"X"}},
    // Arabic: "Hello, world, Wiki" with a bold word and a link.
    {"<b>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7</b> \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7"
     "\xD9\x84\xD9\x85 <a href=\"x\">\xD9\x88\xD9\x8A\xD9\x83\xD9\x8A</a>",
     {u"\u0648\u064A\u0643\u064A", u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645",
      u"\u0645\u0631\u062D\u0628\u0627"}},
    // Numbers inside Hebrew, one of them bold.
    {"\xD7\x90 <b>123</b> \xD7\x91 45", {u"45", u"\u05D1", u"123", u"\u05D0"}},
    // A Latin word between Hebrew words of a left-to-right paragraph parts them: each Hebrew
    // word stands on its side of it.
    {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D <b>Wiki</b> \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
     {u"\u05E9\u05DC\u05D5\u05DD", u"Wiki", u"\u05E2\u05D5\u05DC\u05DD"}},
    // A number after a Hebrew word belongs to its stretch; a number after Latin to the Latin.
    {"\xD7\x90 12 <i>Wiki</i> 3 \xD7\x91", {u"12", u"\u05D0", u"Wiki", u"3", u"\u05D1"}},
    // Hebrew inside a Latin sentence.
    {"The <b>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</b> \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D word",
     {u"The", u"\u05E2\u05D5\u05DC\u05DD", u"\u05E9\u05DC\u05D5\u05DD", u"word"}},
};

class LineOrderTest : public DrawFixture, public ::testing::WithParamInterface<OrderCase> {};

// Each word stands where the table says, and stays there, pixel for pixel, when a word, or
// two letters inside one, are selected.
TEST_P(LineOrderTest, WordsStandInTheOrderOfTheWholeLine) {
  const OrderCase& c = GetParam();
  constexpr int32_t kWidth = 360, kHeight = 30;
  auto plain = Render(std::string(kUtf8Head) + "<p>" + c.html + "</p>", kWidth, kHeight);
  TSection* para = Paragraphs().empty() ? nullptr : Paragraphs().front();
  ASSERT_NE(para, nullptr);
  ASSERT_EQ(para->LineList.GetCount(), 1);
  int32_t previous = -1;
  for (const std::u16string& word : c.words) {
    const size_t at = para->Text.find(word);
    ASSERT_NE(at, std::u16string::npos) << Narrow(word);
    // The word's leftmost point.
    int32_t left = INT32_MAX;
    for (size_t k = at; k < at + word.size(); ++k) {
      int32_t x = 0, y = 0;
      ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + static_cast<int32_t>(k), x, y));
      left = std::min(left, x);
    }
    EXPECT_GT(left, previous) << Narrow(word) << " stands too far left";
    previous = left;
  }
  const std::vector<uint32_t> expected = plain->ReadPixels();
  // Selected: the second word, then two letters inside the longest word.
  const std::u16string& longest =
      *std::max_element(c.words.begin(), c.words.end(),
                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
  const auto second = static_cast<int32_t>(para->Text.find(c.words[1]));
  const auto inside = static_cast<int32_t>(para->Text.find(longest)) + 1;
  for (const auto& [from, to] :
       {std::pair{second, second + static_cast<int32_t>(c.words[1].size())},
        std::pair{inside, inside + 2}}) {
    doc->SelStart = para->FirstPos + from;
    doc->SelEnd = para->FirstPos + to;
    std::vector<uint32_t> background(expected.size(), 0xFFFFFF);
    plain->SetPixels(kWidth, kHeight, background.data());
    Paint(plain.get(), 0);
    const std::vector<uint32_t> selected = plain->ReadPixels();
    // The highlight: the columns where the picture changed, one band over the selection.
    int32_t bandLeft = kWidth, bandRight = -1;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        if (selected[static_cast<size_t>(y * kWidth + x)] !=
            expected[static_cast<size_t>(y * kWidth + x)]) {
          bandLeft = std::min(bandLeft, x);
          bandRight = std::max(bandRight, x);
        }
    ASSERT_LE(bandLeft, bandRight) << "nothing highlighted";
    // Outside the band nothing moved; inside it, the band is as wide as the selected text.
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int32_t k = from; k < to; ++k) {
      int32_t x = 0, y = 0;
      para->PointOfPosition(Measure(), para->FirstPos + k, x, y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    EXPECT_LE(bandLeft, lo + 1);
    EXPECT_GE(bandRight + 1, hi);
    EXPECT_LT(bandRight - bandLeft, para->TextRangeWidth(Measure(), from, to - from, false) + 4);
  }
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, LineOrderTest, ::testing::ValuesIn(kOrderCases));

// The lines of the table in one picture, to be looked at beside Chromium's.
TEST_F(DrawFixture, MixedStyleRightToLeftLinesPaintAsTheStoredPicture) {
  std::string html = kUtf8Head;
  for (const OrderCase& c : kOrderCases)
    html += std::string("<p>") + c.html + "</p>";
  auto bitmap = Render(html, 360, 300);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-bidi-styles.png"));
}

// Right-to-left paragraphs wrapped at 190 pixels (DejaVu Sans, 24 pixels), each line with
// its words from left to right as Chromium draws them: a number, bracket, quotation mark or
// Latin word that starts a wrapped line takes its place from the right-to-left words before
// it in the paragraph, not from the line alone. A token is a piece of the paragraph's text,
// found by its first occurrence.
struct WrappedCase {
  const char* html;
  std::vector<std::vector<std::u16string>> lines; // each line's tokens, left to right
};

const WrappedCase kWrappedCases[] = {
    {"אאאא בבבב גגגג 1948 דדדד", {{u"גגגג", u"בבבב", u"אאאא"}, {u"דדדד", u"1948"}}},
    // Brackets are drawn mirrored: the opening one, the word's first character, at the right.
    {"אאאא בבבב גגגג (דדדד) הההה", {{u"גגגג", u"בבבב", u"אאאא"}, {u"הההה", u")", u"דדדד", u"("}}},
    {"אאאא בבבב גגגג “דדדד” הההה", {{u"גגגג", u"בבבב", u"אאאא"}, {u"הההה", u"”", u"דדדד", u"“"}}},
    // Straight quotation marks: the closing one with the word, then the opening one.
    {"אאאא בבבב גגגג \"דדדד\" הההה", {{u"גגגג", u"בבבב", u"אאאא"}, {u"הההה", u"דדדד\"", u"\""}}},
    {"אאאא בבבב גגגג \"ד\" הההה", {{u"גגגג", u"בבבב", u"אאאא"}, {u"הההה", u"ד\"", u"\""}}},
    // Arabic-Indic digits, a year with its full stop, guillemets.
    {"كتب علم درس ١٩٤٨ قلم", {{u"درس", u"علم", u"كتب"}, {u"قلم", u"١٩٤٨"}}},
    {"كتب علم درس 2021. قلم", {{u"درس", u"علم", u"كتب"}, {u"قلم", u".", u"2021"}}},
    {"كتب علم درس «قلم» باب", {{u"درس", u"علم", u"كتب"}, {u"باب", u"»", u"قلم", u"«"}}},
    // Latin words at a line's start and at a line's end.
    {"אאאא בבבב גגגג Wiki דדדד", {{u"גגגג", u"בבבב", u"אאאא"}, {u"Wiki", u"דדדד"}}},
    {"كتب علم درس Wiki قلم", {{u"درس", u"علم", u"كتب"}, {u"Wiki", u"قلم"}}},
    {"אאאא בבבב Wiki גגגג דדדד", {{u"בבבב", u"אאאא", u"Wiki"}, {u"דדדד", u"גגגג"}}},
    // Styles and a link: a footnote mark starts the second line.
    {"אאאא <b>בבבב</b> גגגג <a href=\"x\">[1]</a> דדדד",
     {{u"גגגג", u"בבבב", u"אאאא"}, {u"דדדד", u"]", u"1", u"["}}},
};

const char kWrappedStyle[] = "<p style=\"width:190px;font-family:'DejaVu Sans';font-size:24px\">";

class WrappedOrderTest : public DrawFixture, public ::testing::WithParamInterface<WrappedCase> {};

TEST_P(WrappedOrderTest, EachLineReadsAsChromiumDrawsIt) {
  const WrappedCase& c = GetParam();
  Render(std::string(kUtf8Head) + kWrappedStyle + c.html + "</p>", 220, 90);
  TSection* para = Paragraphs().empty() ? nullptr : Paragraphs().front();
  ASSERT_NE(para, nullptr);
  ASSERT_EQ(para->LineList.GetCount(), static_cast<int32_t>(c.lines.size()));
  for (size_t l = 0; l < c.lines.size(); ++l) {
    const LineRec* line = para->Line(static_cast<int32_t>(l));
    // The place of each character of the line counted from the left, as drawn.
    std::vector<int32_t> slot(static_cast<size_t>(line->CharCount));
    int32_t next = 0;
    for (const htmllines::LinePiece& piece : htmllines::OrderLine(Measure(), *para, line).pieces)
      for (int32_t k = 0; k < piece.end - piece.start; ++k)
        slot[static_cast<size_t>((piece.rtl ? piece.end - 1 - k : piece.start + k) -
                                 line->FirstChar)] = next++;
    int32_t previous = -1;
    for (const std::u16string& token : c.lines[l]) {
      const size_t at = para->Text.find(token);
      ASSERT_NE(at, std::u16string::npos) << Narrow(token);
      const auto first = static_cast<int32_t>(at) - line->FirstChar;
      ASSERT_GE(first, 0) << Narrow(token) << " is not on line " << l;
      ASSERT_LE(first + static_cast<int32_t>(token.size()), line->CharCount)
          << Narrow(token) << " is not on line " << l;
      int32_t leftmost = INT32_MAX;
      for (size_t k = 0; k < token.size(); ++k)
        leftmost = std::min(leftmost, slot[static_cast<size_t>(first) + k]);
      EXPECT_GT(leftmost, previous) << Narrow(token) << " stands too far left on line " << l;
      previous = leftmost;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, WrappedOrderTest, ::testing::ValuesIn(kWrappedCases));

// The wrapped paragraphs in one picture, to be looked at beside Chromium's of the same page.
TEST_F(DrawFixture, WrappedRightToLeftParagraphsPaintAsTheStoredPicture) {
  std::string html = kUtf8Head;
  for (const WrappedCase& c : kWrappedCases)
    html += std::string(kWrappedStyle) + c.html + "</p>";
  auto bitmap = Render(html, 220, 860);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-bidi-wrapped.png"));
}

// Arabic words cut inside by a style: a bold first letter, a link and its trail, a coloured
// span, an italic end, and the links the wiki engine writes with their prefix letters and
// trail outside the link. The letters on both sides of each cut are drawn joined, as in
// the word without styles: where the style changes no glyph (colour, a link's colour and
// underline) the letters' ink above the baseline and every character's place are the plain
// word's; in any style the line is as wide as laid out, a point on each character finds
// it, and the word is found and highlighted over its whole width.
struct JoiningCase {
  const char* styled;
  const char* plain;
  bool sameGlyphs; // the style changes no glyph: the ink and places are the plain word's
};

const JoiningCase kJoiningCases[] = {
    {"<b>ك</b>تاب", "كتاب", false},
    {"<a href=\"x\">كتا</a>ب", "كتاب", true},
    {"ك<span style=\"color:red\">تا</span>ب", "كتاب", true},
    {"مك<i>تبة</i>", "مكتبة", false},
    {"ب<a href=\"x\">مصر</a>", "بمصر", true},
    {"ال<a href=\"x\">قاهرة</a>", "القاهرة", true},
    {"<a href=\"x\">كتاب</a>ين", "كتابين", true},
};

const char kJoiningStyle[] = "<p style=\"font-family:'DejaVu Sans';font-size:32px\">";

class JoiningTest : public DrawFixture, public ::testing::WithParamInterface<JoiningCase> {
protected:
  struct Drawn {
    std::vector<uint32_t> pixels;
    int32_t top = 0, baseline = 0;
    std::vector<int32_t> places; // each character's leading edge
  };
  Drawn Draw(const char* body) {
    Reset();
    auto bitmap = Render(std::string(kUtf8Head) + kJoiningStyle + body + "</p>", kWidth, kHeight);
    Drawn d;
    d.pixels = bitmap->ReadPixels();
    TSection* para = Paragraphs().front();
    const LineRec* line = para->Line(0);
    d.top = line->PaintY;
    d.baseline = line->PaintY + line->TextHeight - line->MaxDescent;
    for (int32_t i = 0; i < line->CharCount - 1; ++i) {
      int32_t x = 0, y = 0;
      EXPECT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + i, x, y));
      d.places.push_back(x);
    }
    return d;
  }
  static constexpr int32_t kWidth = 300, kHeight = 60;
};

TEST_P(JoiningTest, LettersJoinAcrossTheStyleAndKeepTheirPlaces) {
  const JoiningCase& c = GetParam();
  const Drawn plain = Draw(c.plain);
  const Drawn styled = Draw(c.styled);
  TSection* para = Paragraphs().front();
  ASSERT_EQ(para->LineList.GetCount(), 1);
  const LineRec* line = para->Line(0);
  const int32_t length = line->CharCount - 1;
  if (c.sameGlyphs) {
    EXPECT_EQ(styled.places, plain.places);
    ASSERT_EQ(styled.baseline, plain.baseline);
    const uint32_t page = plain.pixels.front(); // the page's background, in the margin
    int32_t differ = 0, ink = 0;
    for (int32_t y = styled.top; y < styled.baseline - 1; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const auto at = static_cast<size_t>(y * kWidth + x);
        ink += plain.pixels[at] != page;
        differ += (styled.pixels[at] != page) != (plain.pixels[at] != page);
      }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(differ, 0) << "the letters' ink differs from the plain word's";
  }
  // Drawn as wide as laid out (where layout leaves an italic run its overhang): the word's
  // right end is its first letter's leading edge.
  const int32_t drawn = styled.places.front() - line->PaintX;
  int32_t overhangs = 0;
  for (int32_t k = 0; k < para->FontRuns.GetCount(); ++k)
    if (para->FontRuns.Items(k)->StartPos < length)
      overhangs += para->FontRuns.Items(k)->ItalicOverhang;
  EXPECT_EQ(drawn + overhangs, para->TextRangeWidth(Measure(), 0, length, true));
  for (int32_t i = 0; i < length; ++i) {
    int32_t xr = 0, yr = 0, caret = 0;
    bool inText = false;
    EXPECT_EQ(doc->PositionAtPoint(Measure(), styled.places[static_cast<size_t>(i)] - 2,
                                   styled.top + 2, xr, yr, caret, inText),
              para->FirstPos + i)
        << i;
  }
  // Found over the cut, and highlighted over the word's whole width.
  std::u16string word;
  for (int32_t i = 0; i < length; ++i)
    word += para->Text[static_cast<size_t>(i)];
  ASSERT_EQ(doc->SearchForward(0, word, false), para->FirstPos);
  doc->SelStart = para->FirstPos;
  doc->SelEnd = para->FirstPos + length;
  auto bitmap = std::make_unique<TBitmap>();
  std::vector<uint32_t> white(static_cast<size_t>(kWidth * kHeight), 0xFFFFFF);
  bitmap->SetPixels(kWidth, kHeight, white.data());
  Paint(bitmap.get(), 0);
  const std::vector<uint32_t> selected = bitmap->ReadPixels();
  const int32_t y = line->PaintY + 1;
  EXPECT_NE(selected[static_cast<size_t>(y * kWidth + line->PaintX + 1)], 0xFFFFFFu);
  EXPECT_NE(selected[static_cast<size_t>(y * kWidth + line->PaintX + drawn - 2)], 0xFFFFFFu);
  EXPECT_EQ(selected[static_cast<size_t>(y * kWidth + line->PaintX + drawn + 2)], 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, JoiningTest, ::testing::ValuesIn(kJoiningCases));

// The joining cases in one picture, then the paragraph the wiki engine writes for
// "زار ب[[مصر]] و ال[[قاهرة]] ومعه [[كتاب]]ين و '''ك'''تاب.", to be looked at beside
// Chromium's picture of the same page.
TEST_F(DrawFixture, ArabicWordsCutByStylesPaintJoined) {
  std::string html = std::string(kUtf8Head) + kJoiningStyle;
  for (const JoiningCase& c : kJoiningCases)
    html += std::string(c.styled) + " · ";
  html += std::string("</p>") + kJoiningStyle +
          "زار ب<a href=\"/wiki/%D9%85%D8%B5%D8%B1\">مصر</a> و ال<a "
          "href=\"/wiki/%D9%82%D8%A7%D9%87%D8%B1%D8%A9\">قاهرة</a> ومعه <a "
          "href=\"/wiki/%D9%83%D8%AA%D8%A7%D8%A8\">كتاب</a>ين و <b>ك</b>تاب.";
  auto bitmap = Render(html + "</p>", 420, 220);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-arabic-joining.png"));
}

// Hebrew words and then Arabic ones in one font (DejaVu Sans has both scripts), in
// paragraphs 180 to 205 pixels wide: the Arabic words are shaped as Arabic, joined, and
// measured so, and the line breaks where Chromium breaks it at each of these widths: after
// the first Arabic word, before the second.
class TwoScriptBreakTest : public DrawFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TwoScriptBreakTest, TheLineBreaksWhereChromiumBreaksIt) {
  const int width = GetParam();
  Render(std::string(kUtf8Head) + "<p style=\"font:24px 'DejaVu Sans';width:" +
             std::to_string(width) + "px\">וווו זזז חחחח ببب سسس</p>",
         240, 90);
  TSection* para = Paragraphs().empty() ? nullptr : Paragraphs().front();
  ASSERT_NE(para, nullptr);
  ASSERT_EQ(para->LineList.GetCount(), 2);
  EXPECT_EQ(para->Line(1)->FirstChar, static_cast<int32_t>(para->Text.find(u"سسس")));
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, TwoScriptBreakTest, ::testing::Range(180, 206));

// An Arabic word inside a Hebrew sentence in one font: the sentence measured whole is as
// wide as its Hebrew and Arabic parts measured alone, the Arabic word joined in both.
TEST_F(DrawFixture, AnArabicWordInAHebrewSentenceIsMeasuredJoined) {
  Render(std::string(kUtf8Head) +
             "<p style=\"font:24px 'DejaVu Sans'\">נצרת (בערבית: الناصرة) היא עיר</p>",
         600, 90);
  ASSERT_EQ(Paragraphs().size(), 1u);
  TSection* para = Paragraphs().front();
  const auto at = static_cast<int32_t>(para->Text.find(u"الناصرة"));
  const int32_t end = para->PosCount - 1;
  EXPECT_EQ(para->TextRangeWidth(Measure(), 0, end, false),
            para->TextRangeWidth(Measure(), 0, at, false) +
                para->TextRangeWidth(Measure(), at, 7, false) +
                para->TextRangeWidth(Measure(), at + 7, end - at - 7, false));
}

// A vowel mark in another style than its letter (Arabic harakat, Hebrew niqqud and dagesh
// in a coloured span or with the letter in a link) and lam-alef cut by a link or a colour:
// the cluster is drawn once, as Chromium draws it, on its letter and in the style of its
// first character. The word's ink is the plain word's (above the baseline where a link
// underlines part of it), no ink takes the other style's colour, the word is as wide as the
// plain word, a point on each character that takes room finds it, and the word is found.
struct ClusterCase {
  const char* styled;
  const char* plain;
  int32_t joined;  // the character drawn with the one before it: a mark, or lam-alef's alef
  bool underlined; // a link underlines part of the word: its ink is compared above the baseline
  bool red;        // the cluster's first character is red: every pixel of its ink is red
};

const ClusterCase kClusterCases[] = {
    {"ك<span style=\"color:red\">َ</span>تب", "كَتب", 1, false, false},
    {"ש<span style=\"color:red\">ָ</span>לום", "שָלום", 1, false, false},
    {"<a href=\"#x\">ב</a>ּית", "בּית", 1, true, false},
    {"ال<a href=\"#x\">أردن</a>", "الأردن", 2, true, false},
    {"<span style=\"color:red\">ل</span>ا", "لا", 1, false, true},
};

const char kClusterStyle[] = "<p style=\"font:32px 'DejaVu Sans'\">";

// A word painted alone in a paragraph of kClusterStyle.
class WordFixture : public DrawFixture {
protected:
  static constexpr int32_t kWidth = 240, kHeight = 60;
  std::vector<uint32_t> Draw(const char* body) {
    Reset();
    return Render(std::string(kUtf8Head) + kClusterStyle + body + "</p>", kWidth, kHeight)
        ->ReadPixels();
  }
  // Red text on white shades from red to white; black text is grey and a link's blue has
  // no more red than green.
  static bool Reddish(uint32_t pixel) { return (pixel >> 16 & 0xFF) > (pixel >> 8 & 0xFF); }
  // The pixels the text drew on (the page's colour is in the margin, at the first pixel):
  // glyphs drawn in one call or two apart share them, their shades where they meet differ.
  static std::vector<bool> Ink(const std::vector<uint32_t>& pixels) {
    std::vector<bool> ink;
    for (const uint32_t pixel : pixels)
      ink.push_back(pixel != pixels.front());
    return ink;
  }
};

class ClusterTest : public WordFixture, public ::testing::WithParamInterface<ClusterCase> {};

TEST_P(ClusterTest, TheClusterIsDrawnOnceInTheStyleOfItsFirstCharacter) {
  const ClusterCase& c = GetParam();
  const std::vector<uint32_t> plain = Draw(c.plain);
  const int32_t plainWidth =
      Paragraphs().front()->TextRangeWidth(Measure(), 0, Paragraphs().front()->PosCount, true);
  const std::vector<uint32_t> styled = Draw(c.styled);
  TSection* para = Paragraphs().front();
  ASSERT_EQ(para->LineList.GetCount(), 1);
  const LineRec* line = para->Line(0);
  const int32_t length = line->CharCount - 1;
  EXPECT_EQ(para->TextRangeWidth(Measure(), 0, length, true), plainWidth);
  EXPECT_EQ(para->TextRangeWidth(Measure(), c.joined, 1, false), 0);
  EXPECT_GT(para->TextRangeWidth(Measure(), c.joined - 1, 1, false), 0);
  const uint32_t page = plain.front();
  const int32_t baseline = line->PaintY + line->TextHeight - line->MaxDescent;
  const int32_t bottom = c.underlined ? baseline - 1 : kHeight;
  int32_t ink = 0, differ = 0, foreign = 0;
  for (int32_t y = 0; y < bottom; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const auto at = static_cast<size_t>(y * kWidth + x);
      ink += plain[at] != page;
      differ += (styled[at] != page) != (plain[at] != page);
      if (styled[at] != page && Reddish(styled[at]) != c.red) ++foreign;
    }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(differ, 0) << "the word's ink differs from the plain word's";
  EXPECT_EQ(foreign, 0) << "ink in the other style's colour";
  // A point inside each character that takes room finds it; a mark or the alef of lam-alef
  // takes none, being drawn with the character before it.
  const int32_t y = line->PaintY + 2;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t w = para->TextRangeWidth(Measure(), i, 1, false);
    if (w == 0) continue;
    int32_t x = 0, top = 0, xr = 0, yr = 0, caret = 0;
    bool inText = false;
    ASSERT_TRUE(para->PointOfPosition(Measure(), para->FirstPos + i, x, top));
    EXPECT_EQ(doc->PositionAtPoint(Measure(), x - 2, y, xr, yr, caret, inText), para->FirstPos + i)
        << i;
  }
  std::u16string word(para->Text, 0, static_cast<size_t>(length));
  EXPECT_EQ(doc->SearchForward(0, word, false), para->FirstPos);
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, ClusterTest, ::testing::ValuesIn(kClusterCases));

// Across a change of font (bold, size) a ligature is not formed, as Chromium draws it: lam
// and alef are each drawn in their own font, joined; a vowel mark is drawn on its letter in
// the letter's font, as the same word is drawn with the mark in the letter's element.
struct FontChangeCase {
  const char* styled;
  const char* drawnAs; // the same word drawn with the mark in its letter's element; or none
  int32_t alone;       // a character that takes room of its own, or -1
};

const FontChangeCase kFontChangeCases[] = {
    {"<b>ل</b>ا", nullptr, 1},
    {"ل<b>ا</b>", nullptr, 1},
    {"<span style=\"font-size:40px\">ل</span>ا", nullptr, 1},
    {"ك<b>َ</b>تب", "كَتب", -1},
    {"<b>ك</b>َتب", "<b>كَ</b>تب", -1},
    {"<i>ש</i>ָלום", "<i>שָ</i>לום", -1},
};

class FontChangeTest : public WordFixture, public ::testing::WithParamInterface<FontChangeCase> {};

TEST_P(FontChangeTest, NoLigatureAcrossTheFontAndMarksStayOnTheirLetters) {
  const FontChangeCase& c = GetParam();
  if (c.drawnAs) {
    const std::vector<bool> expected = Ink(Draw(c.drawnAs));
    EXPECT_TRUE(Ink(Draw(c.styled)) == expected);
  } else {
    Draw(c.styled);
  }
  TSection* para = Paragraphs().front();
  if (c.alone >= 0) {
    EXPECT_GT(para->TextRangeWidth(Measure(), c.alone, 1, false), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(HtmlLayoutTextDraw, FontChangeTest, ::testing::ValuesIn(kFontChangeCases));

// Three paragraphs in one picture, to be looked at beside Chromium's: Hebrew
// and Arabic in one font, marks in their own style, lam-alef across a link and a colour.
TEST_F(DrawFixture, TwoScriptsMarksAndLamAlefPaintAsChromiumDoes) {
  std::string html = std::string(kUtf8Head) + kClusterStyle + "נצרת (בערבית: الناصرة) היא עיר</p>";
  html += std::string(kClusterStyle) +
          "ك<span style=\"color:red\">َ</span>تب · ש<span style=\"color:red\">ָ</span>לום · "
          "<a href=\"#x\">ב</a>ּית</p>";
  html += std::string(kClusterStyle) +
          "ال<a href=\"#x\">أردن</a> · <span style=\"color:red\">ل</span>ا · الأردن · لا</p>";
  auto bitmap = Render(html, 480, 180);
  EXPECT_TRUE(MatchesPicture(bitmap.get(), "draw-scripts-marks-ligatures.png"));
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
  Reset();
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

} // namespace
