// The viewer's text routines: selection sinks, wide-string helpers, measuring and drawing,
// code-page conversions and file URLs.
#include "htmlview/HtmlBase.h"

#include "platform/framework/Graphics.h"
#include "platform/rtl/WinBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SelectionSinkTest, TheCountKeepsBreaksThatTheCopyLeavesOut) {
  const char16_t text[] = {u'a', FmCtlChar, u'b', ImgPanChar, BrkChar, u'c'};
  SelTextCount count;
  count.AddText(text, 6);
  AddTextLine(&count, text, 1);
  // Of the six characters the two control marks are dropped, which leaves a, b, the break and c.
  // The single-character line adds 1 and its line end 2.
  EXPECT_EQ(count.Terminate(), 4 + 1 + 2);

  char16_t buffer[16];
  SelTextBuf copy(buffer, 16);
  copy.AddText(text, 6);
  AddTextLine(&copy, u"d", 1);
  // Here the break is dropped as well. The six characters of "abcd" and the line end are followed
  // by the terminator, which Terminate counts too.
  EXPECT_EQ(copy.Terminate(), 7);
  EXPECT_EQ(std::u16string(buffer), u"abcd\r\n");
}

TEST(SelectionSinkTest, ABufferOfFiveHoldsFourAndTheTerminator) {
  char16_t buffer[6];
  // The sink is told of five elements only; the sixth is a marker that shows a write past that
  // limit.
  buffer[5] = u'#';
  SelTextBuf copy(buffer, 5);
  copy.AddText(u"abcdefg", 7);
  EXPECT_EQ(copy.Terminate(), 5);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(buffer[5], u'#');
}

TEST(WideStringTest, Searching) {
  const char16_t* s = u"abcabc";
  // Results point into the searched string. An empty search text finds nothing, and neither does a
  // null string, while searching for the zero character gives the terminator at s + 6.
  EXPECT_EQ(StrPosW(s, u"ca"), s + 2);
  EXPECT_EQ(StrPosW(s, u"abcabc"), s);
  EXPECT_EQ(StrPosW(s, u"x"), nullptr);
  EXPECT_EQ(StrPosW(s, u""), nullptr);
  EXPECT_EQ(StrPosW(s, u"abcabcd"), nullptr);
  EXPECT_EQ(StrPosW(nullptr, u"a"), nullptr);
  EXPECT_EQ(StrScanW(s, u'b'), s + 1);
  EXPECT_EQ(StrScanW(s, u'\0'), s + 6);
  EXPECT_EQ(StrScanW(s, u'z'), nullptr);
  EXPECT_EQ(StrRScanW(s, u'b'), s + 4);
  EXPECT_EQ(StrRScanW(s, u'z'), nullptr);

  struct Case {
    std::u16string sub, s;
    // Positions count from 1, so that 0 can mean "not found". An empty search text is not found
    // either.
    int32_t pos;
  } cases[] = {{u"", u"abc", 0}, {u"abc", u"abc", 1}, {u"c", u"abc", 3}, {u"abcd", u"abc", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(WidePos(c.sub, c.s), c.pos);

  // The start also counts from 1, and 0 searches from the beginning. From 3 the match at 2 is
  // passed over and the one at 5 is found; a start beyond the end gives 0.
  EXPECT_EQ(PosFrom("ab", "xabyab", 0), 2);
  EXPECT_EQ(PosFrom("ab", "xabyab", 3), 5);
  EXPECT_EQ(PosFrom("ab", "xabyab", 6), 0);
  EXPECT_EQ(PosFrom("ab", "xabyab", 99), 0);
  EXPECT_EQ(IntMin(3, -2), -2);
  EXPECT_EQ(IntMax(3, -2), 3);
}

TEST(WideStringTest, CaseTrimAndEquality) {
  // The sharp s has no single capital letter and stays, so the length does not change.
  EXPECT_EQ(WideUpperCase(u"stra\u00DFe \u00E9\u0444"), u"STRA\u00DFE \u00C9\u0424");
  EXPECT_EQ(WideLowerCase(u"\u00C9COLE \u0424"), u"\u00E9cole \u0444");
  EXPECT_EQ(WideTrim(u" \t\r\n x y \u0001"), u"x y");
  EXPECT_EQ(WideTrim(u"  "), u"");
  EXPECT_TRUE(WideSameStr(u"ab", u"ab"));
  EXPECT_FALSE(WideSameStr(u"ab", u"aB"));
}

TEST(CodePageTest, ConversionsBothWays) {
  // The three Cyrillic pages spell the same word with different bytes, so a mix-up of pages would
  // show. The UTF-8 case includes a character that becomes two UTF-16 units.
  struct Case {
    int32_t codePage;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {1252, "caf\xE9 \x96", u"caf\u00E9 \u2013"},
      {1251, "\xCC\xE8\xF0", u"\u041C\u0438\u0440"},
      {20866, "\xED\xC9\xD2", u"\u041C\u0438\u0440"},
      {866, "\x8C\xA8\xE0", u"\u041C\u0438\u0440"},
      {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
      {65001, "\xE6\x97\xA5\xF0\x9F\x98\x80", u"\u65E5\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToWideWithCodePage(c.codePage, c.bytes), c.text) << c.codePage;
    EXPECT_EQ(FromWideWithCodePage(c.codePage, c.text), c.bytes) << c.codePage;
  }
  EXPECT_EQ(ToWideWithCodePage(1252, ""), u"");
  // A code page the system lacks: the system ANSI code page (UTF-8) converts instead.
  EXPECT_EQ(ToWideWithCodePage(12345, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(FromWideWithCodePage(12345, u"\u00E9"), "\xC3\xA9");
  // A character the code page lacks becomes its default character.
  EXPECT_EQ(FromWideWithCodePage(1252, u"a\u0416b"), "a?b");
}

TEST(CodePageTest, CharacterLengths) {
  // A zero byte measures 0. A stray UTF-8 trail byte measures 1, so a caller stepping through
  // damaged text still moves on, and a lead byte at the end is cut to the bytes that remain.
  struct Case {
    int32_t codePage;
    std::string bytes;
    int32_t length;
  } cases[] = {
      {65001, "\xE2\x80\x93", 3},
      {65001, "\x80", 1},
      {65001, "\xC3\xA9", 2},
      {65001, "\xF0\x9F\x98\x80", 4},
      {65001, std::string(1, '\0'), 0},
      {65001, "a", 1},
      {65001, "\xE2\x80", 2}, // never beyond the bytes there are
      {932, "\x82\xA0", 2},
      {932, "\x82", 1},
      {932, "a", 1},
      {1252, "\x82\xA0", 1},
      {1252, std::string(1, '\0'), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        CharLengthInCodePage(c.codePage, c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
        c.length)
        << c.codePage << " " << c.bytes.size();
  // The ANSI code page measures as the page it stands for.
  const UINT saved = GetACP();
  SetACPForTesting(CP_UTF8);
  EXPECT_EQ(CharLengthInCodePage(0, "\xC3\xA9", 2), 2);
  SetACPForTesting(1252);
  EXPECT_EQ(CharLengthInCodePage(0, "\xC3\xA9", 2), 1);
  SetACPForTesting(saved);
}

TEST(FileUrlTest, PercentDecoding) {
  // clang-format off
  struct Case {
    // In "a%2541" the part %25 becomes "%", which leaves "a%41", and the search then finds the new
    // escape and gives "aA".
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"},
      {"a%2541", "aA"},                    // a decoded "%" is decoded again
      {"%41b%42", "%41b%42"},              // at the very start: nothing more is decoded
      {"a%4", "a%4"},
      {"a%zz%41", "a%zz%41"},              // the loop ends at the first non-escape
      {"x%41%42%43", "xABC"},
      {"no escapes", "no escapes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string s = c.in;
    // Decodes in place, so the string has to be a copy of the literal.
    PercentDecode(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(FileUrlTest, PathsOfFileUrls) {
  // The scheme is recognised in either case, and one, two or three slashes after it lead to the
  // same absolute path. "home" after two slashes is taken as a folder, not a host. The bar after a
  // drive letter becomes a colon, and names without a scheme are only decoded.
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"file:///home/user/a%20b.htm", "/home/user/a b.htm"},
      {"FILE://home/x.css", "/home/x.css"},
      {"file:/tmp/y.png", "/tmp/y.png"},
      {"file:///C|/dir/a%20b.htm", "/C:/dir/a b.htm"},
      {"img/a%20b.png", "img/a b.png"},
      {"name%20only.htm", "name only.htm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileUrlToPath(c.url), c.path) << c.url;
}

class MeasureTest : public ::testing::Test {
protected:
  void SetUp() override {
    bitmap.SetSize(200, 60);
    canvas = bitmap.GetCanvas();
    canvas->GetFont()->SetName("Arial");
    // A negative height sets the character height without the internal leading. The font is set
    // before the handle is fetched, so that dc measures with it.
    canvas->GetFont()->SetHeight(-16);
    dc = canvas->GetHandle();
  }
  TBitmap bitmap;
  TCanvas* canvas = nullptr;
  HDC dc = nullptr;
};

TEST_F(MeasureTest, FitTextCountsTheCharactersThatFit) {
  const char16_t* text = u"Wiki words";
  int32_t whole = TextWidth(dc, text, 10);
  int32_t first = TextWidth(dc, text, 1);
  ASSERT_GT(first, 0);
  ASSERT_GT(whole, first);
  // Starts at a value no measurement gives, so that an extent left unwritten would be noticed.
  int32_t extent = -1;
  EXPECT_EQ(FitText(dc, text, 10, whole, extent), 10);
  EXPECT_EQ(extent, whole);
  // One unit less than the first character needs gives no characters and an extent of 0; a partly
  // fitting character does not count.
  EXPECT_EQ(FitText(dc, text, 10, first - 1, extent), 0);
  EXPECT_EQ(extent, 0);
  int32_t four = TextWidth(dc, text, 4);
  // A width that matches four characters exactly still takes in the fourth.
  EXPECT_EQ(FitText(dc, text, 10, four, extent), 4);
  EXPECT_EQ(extent, four);
  EXPECT_EQ(FitText(dc, text, 0, 100, extent), 0);
  EXPECT_EQ(FitText(dc, text, 10, 0, extent), 0);
  EXPECT_EQ(extent, 0);
}

TEST_F(MeasureTest, WrappedTextStaysInItsRectangleAndRestoresTheAlignment) {
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(RECT{0, 0, 200, 60});
  // An alignment that is not the default shows whether the routine really restores what it found.
  SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  DrawWrappedText(canvas, 10, 5, 90, 60, u"several words that wrap");
  EXPECT_EQ(GetTextAlign(dc), TA_RIGHT | TA_BOTTOM);
  bool insideFirstLine = false, insideSecondLine = false, outside = false;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (canvas->GetPixel(x, y) == clWhite) continue;
      // The right edge at 90 is exclusive. Nothing is tested below, since the rectangle ends with
      // the bitmap at 60.
      if (x < 10 || x >= 90 || y < 5) outside = true;
      // The text starts at 5 with a font height of 16, so y = 22 roughly parts the first line from
      // the next. Ink on both sides shows that the text was wrapped.
      if (y < 22)
        insideFirstLine = true;
      else
        insideSecondLine = true;
    }
  }
  EXPECT_TRUE(insideFirstLine);
  EXPECT_TRUE(insideSecondLine);
  EXPECT_FALSE(outside);
}

} // namespace
