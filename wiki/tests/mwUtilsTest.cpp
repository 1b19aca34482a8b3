/*
 * Checks the byte-level helpers: scanners that consume a slice, comparisons, searches, trims,
 * owned copies, a pointer list with binary-search style lookup, and UTF-8 and case conversion.
 * Scanners return the bytes they passed and move the slice forward, so the order of calls in their
 * test matters. Searches return one-based positions with 0 for "not found", while the list uses
 * zero-based indexes. Many rows sit at the edges: null, empty, wrapped and malformed input.
 */
#include "wiki/mwUtils.h"
#include "wiki/mwIs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

mwSliceRec S(std::string_view s) {
  return mwMakeSlice(s);
}

// Reduces a comparison result to -1, 0 or 1 for rows where its size is not checked.
int Sign(int32_t v) {
  return (v > 0) - (v < 0);
}

} // namespace

TEST(mwUtils, Scanners) {
  // One slice is eaten from front to back: 3 blanks, 2 dashes, a, b, then c up to the semicolon,
  // ";def" up to the newline, the newline, and x. A call that finds nothing, such as eating x
  // early on, must leave the slice where it is.
  std::string text = "  \t--abc;def\nx";
  mwSliceRec s = S(text);
  EXPECT_EQ(mwSkipSet(s, mwCharSet::Of(" \t")), 3u);
  EXPECT_EQ(mwSkipChar(s, '-'), 2u);
  EXPECT_EQ(mwEatChar(s, 'x'), 0u);
  EXPECT_EQ(mwEatChar(s, 'a'), 1u);
  EXPECT_EQ(mwEatCharInSet(s, mwCharSet::Range('a', 'z')), 1u);
  EXPECT_EQ(mwSkipToChar(s, ';'), 1u);
  EXPECT_EQ(mwSkipToSet(s, mwCharSet::Of("\n")), 4u);
  EXPECT_EQ(mwSkipWhile(s, TmwIs::LineBreak), 1u);
  EXPECT_EQ(mwSkipToChar(s, '?'), 1u); // to the end
  EXPECT_EQ(s.Len, 0u);
  EXPECT_EQ(mwSkipWhile(s, TmwIs::LineBreak), 0u);
  EXPECT_EQ(mwEatChar(s, 'x'), 0u);

  std::string lines = "a<!--\n-->b\r\nc";
  mwSliceRec l = S(lines);
  // The newline inside the comment does not end the line: 1 + 4 + 1 + 3 + 1 = 10 bytes, halting
  // before the "\r".
  EXPECT_EQ(mwSkipToLineEnd(l), 10u);
  EXPECT_EQ(l.Text[0], '\r');
  std::string open = "a<!--\nb";
  mwSliceRec o = S(open);
  // An unclosed comment hides nothing, so the newline after it counts and the result is 1 + 4 = 5.
  EXPECT_EQ(mwSkipToLineEnd(o), 5u);
}

// When one text is the start of the other, mwCompareBuf gives the length difference, so "ab"
// against "abcd" is -2. A null buffer compares as empty even with a length of 5. The Z forms take
// a zero-terminated second text and treat null like an empty one; the first difference is returned
// as a byte difference, so "abc" against "abe" is -2.
TEST(mwUtils, Comparisons) {
  struct Case {
    int got, want;
  } cases[] = {
      {Sign(mwCompareBuf("abc", 3, "abd", 3)), -1},
      {mwCompareBuf("abc", 3, "abd", 3), -1},
      {mwCompareBuf("ab", 2, "abcd", 4), -2},
      {Sign(mwCompareBuf("\xE9", 1, "z", 1)), 1}, // bytes compare unsigned
      {mwStrCompareSlice("abc", S("abc")), 0},
      {mwCompareTextBuf("ABC", 3, "abc", 3), 0},
      {Sign(mwCompareTextBuf("[", 1, "a", 1)), 1}, // only letters are mapped: "[" > "A"
      {mwCompareTextBuf(nullptr, 5, "", 0), 0},
      {Sign(mwStrCompareText("Foo", "foobar")), -1},
      {mwSliceCompareTextBuf(S("Image"), "IMAGE", 5), 0},
      {mwSliceCompareTrimmed(S("  a b\n"), S("a b "), mwTrimSet), 0},
      {mwCompareStrZ("abc", 3, "abcd"), -1},
      {mwCompareStrZ("abc", 3, "ab"), 1},
      {mwCompareStrZ("abc", 3, "abd"), -1},
      {mwCompareStrZ("abc", 3, "abe"), -2},
      {mwCompareStrZ("", 0, "a"), -1},
      {mwCompareStrZ(nullptr, 0, nullptr), 0},
      {mwCompareStrZ("a", 1, nullptr), 1},
      {mwCompareStrZ("abc", 3, "abc"), 0},
      {mwSliceCompareTextZ(S("NoWiki"), "nowiki"), 0},
      {mwSliceCompareStrZ(S("NoWiki"), "nowiki"), 'N' - 'n'},
      // Only the lengths are read here; their difference passes 32 bits.
      {Sign(mwCompareBuf("x", 3000000000u, "x", 0)), 1},
      {Sign(mwCompareBuf("x", 0, "x", 3000000000u)), -1},
  };
  int i = 0;
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want) << "case " << i++;
}

// In "a,b,c" the commas are at 2 and 4. A negative count runs from the end, so -1 gives 4 and -2
// gives 2; a count of 0 or one too large gives 0. INT32_MIN is tried because it has no positive
// counterpart in 32 bits. An empty search text is not found.
TEST(mwUtils, SearchesAndTrims) {
  std::string t = "a,b,c";
  struct Case {
    uint32_t got, want;
  } cases[] = {
      {mwPosCharNth(t.data(), 5, ',', 1), 2},
      {mwPosCharNth(t.data(), 5, ',', 2), 4},
      {mwPosCharNth(t.data(), 5, ',', -1), 4},
      {mwPosCharNth(t.data(), 5, ',', -2), 2},
      {mwPosCharNth(t.data(), 5, ',', 3), 0},
      {mwPosCharNth(t.data(), 5, ',', 0), 0},
      {mwPosCharNth(t.data(), 0, ',', 1), 0},
      {mwPosCharNth(t.data(), 5, ',', -3), 0},
      {mwPosCharNth(t.data(), 5, ',', INT32_MIN), 0},
      {mwSlicePosCharNth(S(t), 'c', 1), 5},
      {mwPosChar(t.data(), 5, 'b'), 3},
      {mwPosChar(t.data(), 5, 'z'), 0},
      {mwLastPosChar(t.data(), 5, ','), 4},
      {mwSliceLastPosChar(S(t), 'x'), 0},
      {mwPosBuf("abcabc", 6, "ca", 2), 3},
      {mwPosBuf("ab", 2, "abc", 3), 0},
      {mwPosBuf("ab", 2, "", 0), 0},
      {mwPosStr("x-->", "-->"), 2},
      {mwPosStr("", ""), 0},
  };
  int i = 0;
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want) << "case " << i++;

  std::string padded = " \tab c\r\n";
  const char* p = padded.data();
  uint32_t len = static_cast<uint32_t>(padded.size());
  // Returns the bytes cut and lowers len from 8 to 6. The left trim then moves p past two more,
  // leaving 4; the blank inside stays.
  EXPECT_EQ(mwTrimRightLen(p, len, mwTrimSet), 2u);
  mwTrimLeftBuf(p, len, mwTrimSet);
  EXPECT_EQ(std::string(p, len), "ab c");
  mwSliceRec all = S("   ");
  mwTrimSlice(all, mwTrimSet);
  EXPECT_EQ(all.Len, 0u);
}

TEST(mwUtils, CopiesOwnTheirBytes) {
  std::string src = "  hello ";
  mwSliceRec c = mwNewSliceFromStrTrimmed(src, mwTrimSet);
  // If the copy still pointed into src, the comparison below would see x's.
  src.assign(src.size(), 'x');
  EXPECT_EQ(mwSliceToStr(c), "hello");
  mwFreeSlice(c);
  EXPECT_EQ(c.Text, nullptr);
  EXPECT_EQ(c.Len, 0u);

  mwSliceRec empty = mwNewSlice(nullptr, 4);
  EXPECT_EQ(empty.Text, nullptr);
  // Trimming to nothing gives a null slice instead of an empty allocation, and freeing that is
  // allowed.
  mwSliceRec blank = mwCopySliceTrimmed(S("  "), mwTrimSet);
  EXPECT_EQ(blank.Text, nullptr);
  mwFreeSlice(blank);

  // The explicit length keeps the zero byte inside the string; a copy that stopped at zero would
  // lose the b.
  std::string zero("a\0b", 3);
  mwSliceRec z = mwCopySlice(S(zero));
  EXPECT_EQ(mwSliceToStr(z), zero);
  mwFreeSlice(z);

  for (int32_t v : {0, -7, 123, INT32_MIN, INT32_MAX}) {
    mwSliceRec n = mwNewSliceFromInt(v);
    EXPECT_EQ(mwSliceToStr(n), std::to_string(v));
    mwFreeSlice(n);
  }
}

TEST(TmwList, FindAndIndexOf) {
  std::vector<std::string> words = {"b", "d", "d", "f"};
  // Filled completely before any address is taken, since growing the vector would move the slices
  // the list points to.
  std::vector<mwSliceRec> items;
  for (auto& w : words)
    items.push_back(S(w));
  TmwList list;
  // A value no lookup would give, so the test sees that Find writes the index even for an empty
  // list.
  int32_t index = -5;
  mwSliceRec key = S("c");
  EXPECT_FALSE(list.Find(&key, mwCompareSliceItems, index));
  EXPECT_EQ(index, 0);
  for (auto& it : items)
    list.Add(&it);
  // The list must be sorted. On a hit the index is the first of equal items, so d gives 1, not 2.
  // On a miss it is the place where the key would be inserted: e gives 3, and g gives 4, the end.
  struct Case {
    std::string key;
    bool found;
    int32_t index;
  } cases[] = {{"a", false, 0}, {"b", true, 0},  {"c", false, 1}, {"e", false, 3},
               {"f", true, 3},  {"g", false, 4}, {"d", true, 1}};
  for (const auto& c : cases) {
    mwSliceRec k = S(c.key);
    EXPECT_EQ(list.Find(&k, mwCompareSliceItems, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  mwSliceRec d = S("d"), z = S("z");
  EXPECT_EQ(list.IndexOf(&d, mwCompareSliceItems), 1);
  EXPECT_EQ(list.IndexOf(&z, mwCompareSliceItems), -1);
}

// A positive result is the length of a valid sequence; a negative one is the number of bytes to
// step over. The bad stretch ends before a byte that can't continue it, so "\xE2\x82\x41" gives -2
// and the A is read next. Overlong forms, surrogates, U+FFFE and U+FFFF are refused, while five-
// and six-byte forms and values past 0x10FFFF are accepted.
TEST(mwUtils, Utf8Decode) {
  struct Case {
    std::string bytes;
    int32_t want;
    uint32_t cp;
  } cases[] = {
      {"A", 1, 0x41},
      {"\xC3\xA9", 2, 0xE9},
      {"\xC0\x80", -2, 0},
      {"\xE0\x80\x80", -3, 0},
      {"\xED\xA0\x80", -3, 0},
      {"\xEF\xBF\xBE", -3, 0},
      {"\xEF\xBF\xBF", -3, 0},
      {"\xEF\xBF\xBD", 3, 0xFFFD},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xF4\x90\x80\x80", 4, 0x110000},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF0\x8F\xBF\xBF", -4, 0},
      {"\x80", -1, 0},
      {"\xE2\x82", -2, 0},
      {"\xC3\x41", -1, 0},
      {"\xC3", -1, 0},
      {"\xE2\x82\x41", -2, 0},
      {"\xF0\x9F\x98", -3, 0},
      {"\xF8\x88\x80\x80\x80", 5, 0x200000},
      {"\xF8\x80\x80\x80\x80", -5, 0},
      {"\xF8\x88\x80\x80", -4, 0},
      {"\xFD\xBF\xBF\xBF\xBF\xBE", 6, 0x7FFFFFFE},
      {"\xFC\x80\x80\x80\x80\x80", -6, 0},
      {"\xFC\x84\x80\x80\x80", -5, 0},
      {"\xFE\x80\x80\x80\x80\x80", -6, 0},
      {"\xFF", -1, 0},
  };
  for (const auto& c : cases) {
    uint32_t cp = 0;
    int32_t got = mwUtf8Decode(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), cp);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.bytes);
    if (got > 0) {
      EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
    }
  }
}

// The encoder is less strict than the decoder: it writes the surrogate 0xD800, which decoding
// refuses. 0x7FFFFFFE is the largest value written; above it the result is 0 bytes.
TEST(mwUtils, Utf8Encode) {
  struct Case {
    uint32_t cp;
    std::string want;
  } cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x7FFFFFFE, "\xFD\xBF\xBF\xBF\xBF\xBE"},
      {0x7FFFFFFF, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    char buf[6];
    uint32_t n = mwUtf8Encode(c.cp, buf, 6);
    EXPECT_EQ(std::string(buf, n), c.want) << std::hex << c.cp;
  }
  char small[2];
  // Three bytes are needed and two are offered, so the answer is 0 rather than a cut sequence.
  EXPECT_EQ(mwUtf8Encode(0x20AC, small, 2), 0u);
}

TEST(mwUtils, AsciiCaseNamesAndTicks) {
  EXPECT_EQ(mwAsciiUpper('a'), 'A');
  EXPECT_EQ(mwAsciiLower('Z'), 'z');
  // The neighbours of A-Z and a-z, where an off-by-one range test would show, and bytes from 0x80
  // up, which may be parts of UTF-8 sequences.
  for (int b : {0x40, 0x5B, 0x60, 0x7B, 0x80, 0xC3, 0xFF}) {
    EXPECT_EQ(mwAsciiUpper(static_cast<char>(b)), static_cast<char>(b)) << b;
    EXPECT_EQ(mwAsciiLower(static_cast<char>(b)), static_cast<char>(b)) << b;
  }
  EXPECT_STREQ(mwShortDayNames[0], "Sun");
  EXPECT_STREQ(mwShortDayNames[6], "Sat");
  EXPECT_STREQ(mwShortMonthNames[0], "Jan");
  EXPECT_STREQ(mwShortMonthNames[11], "Dec");
  // The tick counter wraps at 2^32: 6 ticks to reach 0 and 5 more make 11.
  EXPECT_EQ(TickDiff(4294967290u, 5), 11u);
  EXPECT_EQ(TickDiff(100, 350), 250u);
  EXPECT_EQ(TickDiff(7, 7), 0u);
}

// The maps go from one code point to one, so 0xDF stays itself, and code points above 0xFFFF are
// unchanged. They need not be inverses: 0x3C2 goes up to 0x3A3 but is already lower case, and
// 0x1C5 changes both ways, to 0x1C4 and 0x1C6.
TEST(mwUtils, CaseMaps) {
  struct Case {
    uint32_t cp, upper, lower;
  } cases[] = {
      {'a', 'A', 'a'},
      {'A', 'A', 'a'},
      {0xE9, 0xC9, 0xE9},
      {0xFF, 0x178, 0xFF},
      {0x3C2, 0x3A3, 0x3C2},
      {0x101, 0x100, 0x101},
      {0xDF, 0xDF, 0xDF},
      {0x149, 0x149, 0x149},
      {0x1E9E, 0x1E9E, 0x1E9E},
      {0x10428, 0x10428, 0x10428},
      {0x10400, 0x10400, 0x10400},
      {0x130, 0x130, 'i'},
      {0x212A, 0x212A, 'k'},
      {0x2126, 0x2126, 0x3C9},
      {0x2C00, 0x2C00, 0x2C00},
      {0x1C5, 0x1C4, 0x1C6},
      {0x131, 'I', 0x131},
      {0x17F, 'S', 0x17F},
      {0xB5, 0x39C, 0xB5},
      {0x1F80, 0x1F88, 0x1F80},
      {0x1FB3, 0x1FBC, 0x1FB3},
      {0x4F6, 0x4F6, 0x4F6},
      {0x3F8, 0x3F7, 0x3F8},
      {0x3F7, 0x3F7, 0x3F8},
      {0xFF41, 0xFF21, 0xFF41},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mwUpperCase(c.cp), c.upper) << std::hex << c.cp;
    EXPECT_EQ(mwLowerCase(c.cp), c.lower) << std::hex << c.cp;
  }
  // Totals over the whole 16-bit range guard the mappings that have no row above: one entry gained
  // or lost changes a count.
  int upperChanged = 0, lowerChanged = 0;
  for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    upperChanged += mwUpperCase(cp) != cp;
    lowerChanged += mwLowerCase(cp) != cp;
  }
  EXPECT_EQ(upperChanged, 723);
  EXPECT_EQ(lowerChanged, 714);
}
