// CSS lengths, font sizes and colours against the screen's 96 pixels per inch.
#include "htmlview/CssStyle.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// One row of input and expected pixels. The sizes are passed in by the caller, so a row sets only
// those its unit needs and leaves the others at 0.
struct LengthCase {
  const char* text;
  // Decides what a number without a unit means: "40" is 40 pixels when false, and 40 times the
  // base when true, so a base of 3 gives 120.
  bool relative;
  // Percentages are taken of base, em and ex are pixel sizes, and def is returned for text that
  // cannot be read as a length.
  int32_t base, em, ex, def;
  int32_t pixels;
};

TEST(CssLengths, LengthToPixels) {
  // Absolute units go through 96 pixels per inch, so 12pt is 12 * 96 / 72 = 16. Halves round to
  // the even neighbour: 2.5px gives 2 but 3.5px gives 4. Empty text and a unit without a number
  // give 0, not the default, while an unknown unit or an exponent before a unit gives the default.
  const LengthCase cases[] = {
      {"12pt", false, 0, 0, 0, -1, 16},   {"1in", false, 0, 0, 0, -1, 96},
      {"2.54cm", false, 0, 0, 0, -1, 96}, {"25.4mm", false, 0, 0, 0, -1, 96},
      {"1pc", false, 0, 0, 0, -1, 16},    {"7px", false, 0, 0, 0, -1, 7},
      {"2em", false, 0, 13, 6, -1, 26},   {"1.5ex", false, 0, 13, 6, -1, 9},
      {"50%", false, 300, 0, 0, -1, 150}, {"40", false, 300, 0, 0, -1, 40},
      {"40", true, 3, 0, 0, -1, 120},     {"3vw", false, 100, 10, 5, -7, -7},
      {"", false, 0, 0, 0, -1, 0},        {"em", false, 0, 13, 0, -1, 0},
      {"2.5px", false, 0, 0, 0, -1, 2},   {"3.5px", false, 0, 0, 0, -1, 4},
      {" -4px ", false, 0, 0, 0, -1, -4}, {".5em", false, 0, 20, 0, -1, 10},
      {"2e3px", false, 0, 0, 0, -9, -9},  {"1e999999px", false, 0, 0, 0, -9, -9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LengthToPixels(c.text, c.relative, c.base, c.em, c.ex, c.def), c.pixels) << c.text;
  // Huge numbers are clamped, never undefined.
  EXPECT_EQ(LengthToPixels("99999999999999px", false, 0, 0, 0, 0), INT32_MAX);
}

// A text value keeps what it read for all its holders: each conversion still takes its own
// sizes, and a value of another kind reads as no number.
TEST(CssLengths, ValuesConvertAsTheirTexts) {
  const char* texts[] = {"12pt", "2.54cm",  "25.4mm",   "1pc",   "7px", "2em",   "1.5ex",
                         "50%",  "40",      " -4px ",   ".5em",  "3vw", "2e3px", "",
                         "em",   "smaller", "xx-large", " 1.5 ", "1e1", "+2",    "huge"};
  for (const char* text : texts) {
    const StyleValue value(text);
    // The copy is made before the first conversion, and value is converted ahead of it in each
    // round, so the copy must give right answers whichever of the two did the reading.
    const StyleValue copy = value;
    // Both rounds use the same objects with different sizes. Had the pixels been kept instead of
    // the number and unit, "2em" would still give 26 in the second round, where it must give 40.
    for (auto [relative, base, em, ex] : {std::tuple{false, 300, 13, 6}, {true, 3, 20, 9}}) {
      EXPECT_EQ(ValueToPixels(value, relative, base, em, ex, -7),
                LengthToPixels(text, relative, base, em, ex, -7))
          << text;
      EXPECT_EQ(ValueToPixels(copy, relative, base, em, ex, -7),
                LengthToPixels(text, relative, base, em, ex, -7))
          << text;
    }
    for (double base : {10.0, 16.0})
      EXPECT_DOUBLE_EQ(ValueToPoints(copy, base), FontSizeToPoints(text, base)) << text;
  }
  // A value holding the integer 40 has no text to read, and the result is 0, neither 40 nor the
  // default of -7.
  EXPECT_EQ(ValueToPixels(StyleValue(int32_t(40)), false, 300, 13, 6, -7), 0);
  // Whole means that the text is a number and nothing else apart from spaces around it. A value
  // that is itself a number has no such text, and a unit after the digits rules it out.
  EXPECT_FALSE(StyleValue(1.5).NumberText().whole);
  EXPECT_TRUE(StyleValue(" 1.5 ").NumberText().whole);
  EXPECT_DOUBLE_EQ(StyleValue(" 1.5 ").NumberText().wholeNumber, 1.5);
  EXPECT_DOUBLE_EQ(StyleValue("1e1").NumberText().wholeNumber, 10);
  EXPECT_FALSE(StyleValue("1.5em").NumberText().whole);
}

TEST(CssLengths, FontSizeToPoints) {
  // The expected sizes of the keywords belong to this default, and the variable is global, so it
  // is set here rather than relied on. An unknown word such as "huge" gives this 12, not the base
  // of 10.
  DefaultFontSize = 12;
  const std::pair<const char*, double> cases[] = {
      {"16px", 12},  {"16", 12},       {"150%", 15},     {"xx-large", 36}, {"medium", 14.4},
      {"small", 12}, {"x-small", 10},  {"xx-small", 8},  {"large", 18},    {"x-large", 24},
      {"1in", 72},   {"2.54cm", 72},   {"12pt", 12},     {"1pc", 12},      {"2em", 20},
      {"2ex", 10},   {"smaller", 7.5}, {"larger", 12.5}, {"huge", 12},     {"25.4mm", 72},
  };
  // The base of 10 points serves the relative sizes: 2em is 20, 2ex is 10, "smaller" is 7.5 and
  // "larger" 12.5. The tolerance allows for units such as 2.54cm that have no exact binary form.
  for (auto [text, points] : cases)
    EXPECT_NEAR(FontSizeToPoints(text, 10), points, 1e-9) << text;
}

// Expected colours are written with blue in the high byte and red in the low one, so "#f00" is
// 0x0000FF. The colour counts only where ok is true.
struct ColourCase {
  const char* text;
  // When set, hex digits are accepted only after a "#"; names such as "red" parse either way.
  bool needHash;
  bool ok;
  int32_t colour;
};

TEST(CssColours, ParseColor) {
  // Hex colours carry this flag in their result, while names and rgb() do not.
  const int32_t flag = PaletteFlag();
  // Of too many hex digits the last six count, so "#1234567" is read as 234567, and digits start
  // after the last "#". Parts of rgb() are clamped to 0 through 255, and 50% becomes 128. System
  // colours are the Windows colour index with 0xFF in the top byte, such as 0x0F for buttonface.
  const ColourCase cases[] = {
      {"#f00", true, true, 0x0000FF | flag},
      {"f00", false, true, 0x0000FF | flag},
      {"ff0000", false, true, 0x0000FF | flag},
      {"ff0000", true, false, 0},
      {"red", true, true, 0x0000FF},
      {" RED ", false, true, 0x0000FF},
      {"transparent", false, true, NoColor},
      {"crimson", false, true, 0x3C14DC},
      {"#1234567", true, true, 0x674523 | flag},
      {"x#y#0000ff", true, true, 0xFF0000 | flag},
      {"#", true, false, 0},
      {"#ggg", true, false, 0},
      {"", false, false, 0},
      {"nocolour", false, false, 0},
      {"rgb(100%, 0, 50%)", false, true, 0x8000FF},
      {"rgb(300, -5, 10)", false, true, 0x0A00FF},
      {"rgb(255)", false, true, 0xFF0000},
      {"rgb(1,2)", false, true, 0x020001},
      {"rgb 1,2,3", false, false, 0},
      {"rgb(10%,x%,y)", false, true, 0x00001A},
      {"buttonface", false, true, static_cast<int32_t>(0xFF00000F)},
      {"appworkspace", false, true, static_cast<int32_t>(0xFF00000C)},
      {"threedhighlight", false, true, static_cast<int32_t>(0xFF000014)},
      {"threedlightshadow", false, true, static_cast<int32_t>(0xFF000016)},
      {"highlighttext", false, true, static_cast<int32_t>(0xFF00000E)},
      {"scrollbar", false, true, static_cast<int32_t>(0xFF000000)},
      {"lightslategrey", false, true, 0x998877},
      {"darkgray", false, true, 0xA9A9A9},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so a colour from the row before cannot pass for a result.
    int32_t colour = -1;
    ASSERT_EQ(ParseColor(c.text, c.needHash, colour), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(colour, c.colour) << c.text;
    }
  }
}

// What parsed before never changes a later answer: the cache knows whether "#" was
// required, and a system colour stays a system colour on the framework's conversion.
TEST(CssColours, CacheKeepsResultsApart) {
  // The same text is read loosely, strictly and loosely again: the strict refusal must not be
  // answered from the first success, nor spoil the third call. Three digits are doubled, so "abc"
  // is aabbcc, stored as 0xCCBBAA.
  int32_t colour = 0;
  ASSERT_TRUE(ParseColor("abc", false, colour));
  EXPECT_EQ(colour, 0xCCBBAA | PaletteFlag());
  EXPECT_FALSE(ParseColor("abc", true, colour));
  ASSERT_TRUE(ParseColor("abc", false, colour));
  EXPECT_EQ(colour, 0xCCBBAA | PaletteFlag());
  ASSERT_TRUE(ParseColor("window", false, colour));
  // The expected value is asked of the system because the window colour depends on the user's
  // settings.
  EXPECT_EQ(ColorToRGB(colour), GetSysColor(COLOR_WINDOW));
}

} // namespace
