// The "UNIFOLD" word test (a binary search over the sorted word ranges, so a comparison tree
// over range bounds with no table per code point) and the case fold (two array look-ups).

#include "database/KySQLite3TokenizerUtils.h"

#include <cstddef>
#include <iterator>

#include "database/KySQLite3TokenizerTables.inc"

bool IsNonWordChar(uint32_t c) {
  size_t lo = 0, hi = std::size(WordRanges);
  // Invariant: every range before lo ends below c, every range from hi on starts above c.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (c < WordRanges[mid][0])
      hi = mid;
    else if (c > WordRanges[mid][1])
      lo = mid + 1;
    else
      return false;
  }
  return true;
}

uint32_t FoldChar(uint32_t c) {
  if (c > 0xFFFF) return c;
  uint8_t block = FoldBlockIndex[c >> 5];
  return block == 0 ? c : FoldBlocks[block][c & 31];
}
