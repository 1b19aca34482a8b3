// Table generator for the Unicode data of the "UNIFOLD" folding and of the wiki engine's
// case maps.
//
// Reads three files of the Unicode Character Database (UnicodeData.txt, CaseFolding.txt,
// DerivedAge.txt), restricts them to the characters of a fixed Unicode version, and writes
// the constant tables that database/ and wiki/ compile in: the word set ranges and the
// simple case fold (Unicode 5.2), and the simple upper- and lower-case maps (Unicode 4.0).
// These tables decide the order and the words of stored indexes, so the output for a given
// database must never change.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace unifoldgen {

// Raised for a missing or malformed Unicode data file.
struct UcdError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A Unicode version as major * 100 + minor (5.2 is 502); 0 for an unassigned code point.
using UcdAge = uint16_t;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// The fields of the database that the tables are made of, per code point.
struct UcdData {
  std::vector<UcdAge> age;           // 0x110000 entries: version that added the code point
  std::vector<std::string> category; // 0x10000 entries: general category ("" unassigned)
  std::vector<uint32_t> upper;       // 0x10000 entries: simple uppercase, or the code point
  std::vector<uint32_t> lower;       // 0x10000 entries: simple lowercase, or the code point
  std::vector<uint32_t> fold;        // 0x10000 entries: simple case fold (C and S), or itself
};

// Loads the three files from the folder `dir`; raises UcdError when one is missing or holds
// a line that cannot be read.
UcdData LoadUcd(const std::string& dir);

// Sorted, disjoint, non-adjacent ranges [first, last] of the word characters: code points
// up to U+FFDC of a letter or number category (Lu Ll Lt Lm Lo Nd Nl No) in Unicode 5.2.
std::vector<std::pair<uint32_t, uint32_t>> ComputeWordRanges(const UcdData& ucd);

// Maps of U+0000-U+FFFF (65536 entries, unchanged code points map to themselves).
// The fold map takes the Unicode 5.2 simple folding, the case maps the Unicode 4.0 simple
// mappings; a mapping counts only when its source and its target both belong to that version.
std::vector<uint32_t> ComputeFoldMap(const UcdData& ucd);
std::vector<uint32_t> ComputeUpperMap(const UcdData& ucd);
std::vector<uint32_t> ComputeLowerMap(const UcdData& ucd);

// A two-level table over U+0000-U+FFFF: index[cp >> shift] is 0 for a run of 2^shift code
// points of which none changes, else the number n (from 1) of the run's block, and
// blocks[n - 1][cp & mask] is the mapped value of cp.
struct TwoLevelTable {
  std::vector<uint8_t> index;
  std::vector<std::vector<uint16_t>> blocks;
};

// Builds the two-level form of a 65536-entry map with runs of 2^shift code points; raises
// UcdError when a target lies outside U+0000-U+FFFF or more than 255 blocks are needed.
TwoLevelTable BuildTwoLevel(const std::vector<uint32_t>& map, int shift);

// Number of code points that a 65536-entry map changes.
int CountChanges(const std::vector<uint32_t>& map);

// The text of wiki/mwCaseTables.inc: mwUpperCaseIndex, mwUpperCaseBlocks, mwLowerCaseIndex,
// mwLowerCaseBlocks (runs of 64).
std::string EmitCaseTables(const UcdData& ucd);

// The text of database/KySQLite3TokenizerTables.inc: WordRanges, FoldBlockIndex and
// FoldBlocks (runs of 32).
std::string EmitFoldTables(const UcdData& ucd);

} // namespace unifoldgen
