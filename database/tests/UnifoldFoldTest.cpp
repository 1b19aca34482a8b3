// The "UNIFOLD" word test and case fold: sample code points of every kind, and whole-range
// properties (word set size and range count, idempotent fold, nothing beyond U+FFFF).

#include "database/KySQLite3TokenizerUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(UnifoldFold, WordTest) {
  struct Case {
    // The type is wider than any code point, so the rows can also pass 0xFFFFFFFF and 0x7FFFFFFF,
    // values outside Unicode that must count as separators.
    uint32_t c;
    bool separator;
  } cases[] = {
      {0x0030, false},    {0x0039, false}, {0x0061, false}, {0x00AA, false}, {0x00B2, false},
      {0x216B, false},    {0x3007, false}, {0x4E00, false}, {0xAC00, false}, {0xFFDC, false},
      {0x1885, false},    {0x1886, false}, {0x02C1, false}, {0x00F8, false}, {0x0041, false},
      {0x005F, true},     {0x0027, true},  {0x002D, true},  {0x0301, true},  {0x24B6, true},
      {0xFFDD, true},     {0x10000, true}, {0x1D400, true}, {0x0CF1, true},  {0x0CF2, true},
      {0x19B0, true},     {0x19C0, true},  {0x19C8, true},  {0x19C9, true},  {0x1CF2, true},
      {0x3248, true},     {0x324F, true},  {0x0000, true},  {0x0020, true},  {0x002F, true},
      {0x003A, true},     {0x00D7, true},  {0x00F7, true},  {0x02C2, true},  {0xD800, true},
      {0xE000, true},     {0xFFFD, true},  {0x0526, true},  {0xA78D, true},  {0xFFFFFFFF, true},
      {0x7FFFFFFF, true}, {0x20000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNonWordChar(c.c), c.separator) << std::hex << c.c;
}

TEST(UnifoldFold, WordSetSizeAndRanges) {
  uint32_t words = 0, ranges = 0;
  bool previousWord = false;
  // The sweep runs over the surrogates and the planes above U+FFFF too, so a word character
  // appearing there would change the totals.
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    bool word = !IsNonWordChar(c);
    words += word;
    // Counts the first code point of each unbroken run of word characters; with previousWord false
    // at the start, a run beginning at U+0000 would count as well.
    ranges += word && !previousWord;
    previousWord = word;
  }
  // The two totals catch different slips: widening a range by one code point changes this one
  // only, while splitting a range at a lost character changes both.
  EXPECT_EQ(words, 48961u);
  EXPECT_EQ(ranges, 394u);
}

TEST(UnifoldFold, FoldSamples) {
  // Rows with equal values pin characters that must stay as they are, such as U+0130 and U+FB00.
  struct Case {
    uint32_t from, to;
  } cases[] = {
      {0x0041, 0x0061}, {0x0061, 0x0061}, {0x00B5, 0x03BC},   {0x01C5, 0x01C6},
      {0x01C4, 0x01C6}, {0x0345, 0x03B9}, {0x10A0, 0x2D00},   {0xFF21, 0xFF41},
      {0x03A3, 0x03C3}, {0x03C2, 0x03C3}, {0x212A, 0x006B},   {0x017F, 0x0073},
      {0x1E9E, 0x00DF}, {0x0410, 0x0430}, {0x0531, 0x0561},   {0x0130, 0x0130},
      {0x0131, 0x0131}, {0x00DF, 0x00DF}, {0xFB00, 0xFB00},   {0x13A0, 0x13A0},
      {0x0526, 0x0526}, {0xA78D, 0xA78D}, {0x10400, 0x10400}, {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FoldChar(c.from), c.to) << std::hex << c.from;
}

TEST(UnifoldFold, FoldIsIdempotentAndChangesExactlyTheTableEntries) {
  uint32_t changes = 0;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    uint32_t f = FoldChar(c);
    changes += f != c;
    // A fold must land on its final form in one step: U+01C4 goes straight to U+01C6, not by way
    // of U+01C5. ASSERT ends the sweep at the first failure.
    ASSERT_EQ(FoldChar(f), f) << std::hex << c;
    if (c > 0xFFFF) {
      ASSERT_EQ(f, c);
    }
  }
  EXPECT_EQ(changes, 1001u);
}

} // namespace
