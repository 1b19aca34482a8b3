// The "UNIFOLD" word test and case fold of single code points.
//
// Both are part of the database file format: the title index is ordered by the folded code
// points and the full-text index holds words made of folded word characters, so the answers
// below must never change. The data come from generated tables (KySQLite3TokenizerTables.inc).
#pragma once

#include <cstdint>

// True when code point `c` separates words: everything except the letters and numbers
// (categories Lu Ll Lt Lm Lo Nd Nl No of Unicode 5.2) up to U+FFDC. Every code point above
// U+FFDC is a separator.
bool IsNonWordChar(uint32_t c);

// The simple case fold of code point `c` (Unicode 5.2, statuses C and S); `c` itself when it
// has none or lies above U+FFFF. Folding is idempotent: FoldChar(FoldChar(c)) == FoldChar(c).
uint32_t FoldChar(uint32_t c);
