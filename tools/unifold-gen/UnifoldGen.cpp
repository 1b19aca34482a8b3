// Table generator for the "UNIFOLD" folding and the wiki engine's case maps: reading the
// Unicode Character Database, applying the version limits, and writing the tables as C++.

#include "tools/unifold-gen/UnifoldGen.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace unifoldgen {

namespace {

constexpr uint32_t kBmpSize = 0x10000;
constexpr UcdAge kFoldVersion = 502; // word set and fold map: Unicode 5.2
constexpr UcdAge kCaseVersion = 400; // upper- and lower-case maps: Unicode 4.0
constexpr uint32_t kLastWordChar = 0xFFDC;

// Code points whose general category in Unicode 5.2 differs from the later one in the kind
// that matters here (letter or number versus anything else): the word test keeps the 5.2
// classification for them.
struct CategoryFix {
  uint32_t first, last;
  bool wordIn52;
};
constexpr CategoryFix kCategoryFixes[] = {
    {0x0CF1, 0x0CF2, false}, // Kannada jihvamuliya, upadhmaniya: So, later Lo
    {0x1885, 0x1886, true},  // Mongolian ali gali baluda, three baluda: Lo, later Mn
    {0x19B0, 0x19C0, false}, // New Tai Lue vowel signs: Mc, later Lo
    {0x19C8, 0x19C9, false}, // New Tai Lue tone marks: Mc, later Lo
    {0x1CF2, 0x1CF2, false}, // Vedic sign ardhavisarga: Mc, later Lo
    {0x3248, 0x324F, false}, // circled numbers on black squares: So, later No
};

std::vector<std::string> ReadLines(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UcdError("cannot open " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ';')) {
    size_t b = field.find_first_not_of(" \t");
    size_t e = field.find_last_not_of(" \t\r");
    fields.push_back(b == std::string::npos ? std::string() : field.substr(b, e - b + 1));
  }
  if (!line.empty() && line.back() == ';') fields.emplace_back();
  return fields;
}

uint32_t ParseCodePoint(const std::string& text, const char* file) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
    throw UcdError(std::string(file) + ": bad code point '" + text + "'");
  uint32_t cp = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
  if (cp > kMaxCodePoint) throw UcdError(std::string(file) + ": code point out of range");
  return cp;
}

UcdAge ParseVersion(const std::string& text) {
  size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size() ||
      text.find_first_not_of("0123456789.") != std::string::npos)
    throw UcdError("DerivedAge.txt: bad version '" + text + "'");
  int major = std::stoi(text.substr(0, dot));
  int minor = std::stoi(text.substr(dot + 1));
  if (major < 1 || major > 600 || minor > 99) throw UcdError("DerivedAge.txt: bad version");
  return static_cast<UcdAge>(major * 100 + minor);
}

void LoadAges(const std::string& dir, UcdData& ucd) {
  for (const std::string& line : ReadLines(dir, "DerivedAge.txt")) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 2) throw UcdError("DerivedAge.txt: bad line '" + line + "'");
    size_t dots = f[0].find("..");
    uint32_t first = ParseCodePoint(f[0].substr(0, dots), "DerivedAge.txt");
    uint32_t last =
        dots == std::string::npos ? first : ParseCodePoint(f[0].substr(dots + 2), "DerivedAge.txt");
    if (last < first) throw UcdError("DerivedAge.txt: reversed range");
    UcdAge age = ParseVersion(f[1]);
    for (uint32_t cp = first; cp <= last; ++cp)
      ucd.age[cp] = age;
  }
}

void LoadUnicodeData(const std::string& dir, UcdData& ucd) {
  const char* file = "UnicodeData.txt";
  uint32_t rangeFirst = 0;
  bool inRange = false;
  for (const std::string& line : ReadLines(dir, file)) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 14) throw UcdError(std::string(file) + ": bad line '" + line + "'");
    uint32_t cp = ParseCodePoint(f[0], file);
    const std::string& name = f[1];
    bool last = name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0;
    bool first = name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0;
    if (inRange != last) throw UcdError(std::string(file) + ": unpaired range at " + f[0]);
    uint32_t from = last ? rangeFirst : cp;
    inRange = first;
    rangeFirst = cp;
    if (first || cp >= kBmpSize) continue;
    for (uint32_t c = from; c <= cp; ++c) {
      ucd.category[c] = f[2];
      if (!f[12].empty()) ucd.upper[c] = ParseCodePoint(f[12], file);
      if (!f[13].empty()) ucd.lower[c] = ParseCodePoint(f[13], file);
    }
  }
  if (inRange) throw UcdError(std::string(file) + ": range without its last line");
}

void LoadCaseFolding(const std::string& dir, UcdData& ucd) {
  const char* file = "CaseFolding.txt";
  for (const std::string& line : ReadLines(dir, file)) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 3) throw UcdError(std::string(file) + ": bad line '" + line + "'");
    if (f[1] != "C" && f[1] != "S") continue;
    uint32_t cp = ParseCodePoint(f[0], file);
    if (cp < kBmpSize) ucd.fold[cp] = ParseCodePoint(f[2], file);
  }
}

bool IsWordCategory(const std::string& gc) {
  return gc == "Lu" || gc == "Ll" || gc == "Lt" || gc == "Lm" || gc == "Lo" || gc == "Nd" ||
         gc == "Nl" || gc == "No";
}

// The map `source` limited to the mappings whose source and target exist in `version`.
std::vector<uint32_t> LimitByAge(const UcdData& ucd, const std::vector<uint32_t>& source,
                                 UcdAge version) {
  std::vector<uint32_t> map(kBmpSize);
  for (uint32_t cp = 0; cp < kBmpSize; ++cp) {
    uint32_t target = source[cp];
    bool known = ucd.age[cp] != 0 && ucd.age[cp] <= version && ucd.age[target] != 0 &&
                 ucd.age[target] <= version;
    map[cp] = known ? target : cp;
  }
  return map;
}

std::string Hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
  return buf;
}

// Writes "static constexpr uint8_t <name>[N] = {...};" and the matching block array with an
// unused row 0, so that a nonzero index value n selects row n directly.
void EmitTwoLevel(std::string& out, const TwoLevelTable& t, const std::string& indexName,
                  const std::string& blocksName, int shift) {
  out += "static constexpr uint8_t " + indexName + "[" + std::to_string(t.index.size()) + "] = {\n";
  for (size_t i = 0; i < t.index.size(); ++i) {
    if (i % 16 == 0) out += "   ";
    out += " " + std::to_string(t.index[i]) + ",";
    if (i % 16 == 15 || i + 1 == t.index.size()) out += "\n";
  }
  out += "};\n\n";
  size_t runLength = size_t{1} << shift;
  out += "static constexpr uint16_t " + blocksName + "[1 + " + std::to_string(t.blocks.size()) +
         "][" + std::to_string(runLength) + "] = {\n";
  out += "    {}, // row 0: never selected\n";
  size_t n = 0;
  for (size_t run = 0; run < t.index.size(); ++run) {
    if (t.index[run] == 0) continue;
    const std::vector<uint16_t>& block = t.blocks[n++];
    out += "    // block " + std::to_string(n) + ": U+" + Hex(uint32_t(run << shift), 4).substr(2) +
           "-U+" + Hex(uint32_t((run << shift) + runLength - 1), 4).substr(2) + "\n    {\n";
    for (size_t j = 0; j < block.size(); ++j) {
      if (j % 8 == 0) out += "       ";
      out += " " + Hex(block[j], 4) + ",";
      if (j % 8 == 7) out += "\n";
    }
    out += "    },\n";
  }
  out += "};\n";
}

} // namespace

UcdData LoadUcd(const std::string& dir) {
  UcdData ucd;
  ucd.age.assign(kMaxCodePoint + 1, 0);
  ucd.category.assign(kBmpSize, std::string());
  ucd.upper.resize(kBmpSize);
  for (uint32_t cp = 0; cp < kBmpSize; ++cp)
    ucd.upper[cp] = cp;
  ucd.lower = ucd.upper;
  ucd.fold = ucd.upper;
  LoadAges(dir, ucd);
  LoadUnicodeData(dir, ucd);
  LoadCaseFolding(dir, ucd);
  return ucd;
}

std::vector<std::pair<uint32_t, uint32_t>> ComputeWordRanges(const UcdData& ucd) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (uint32_t cp = 0; cp <= kLastWordChar; ++cp) {
    bool word = ucd.age[cp] != 0 && ucd.age[cp] <= kFoldVersion && IsWordCategory(ucd.category[cp]);
    for (const CategoryFix& fix : kCategoryFixes)
      if (cp >= fix.first && cp <= fix.last) word = fix.wordIn52;
    if (!word) continue;
    if (!ranges.empty() && ranges.back().second + 1 == cp)
      ranges.back().second = cp;
    else
      ranges.emplace_back(cp, cp);
  }
  return ranges;
}

std::vector<uint32_t> ComputeFoldMap(const UcdData& ucd) {
  return LimitByAge(ucd, ucd.fold, kFoldVersion);
}

std::vector<uint32_t> ComputeUpperMap(const UcdData& ucd) {
  return LimitByAge(ucd, ucd.upper, kCaseVersion);
}

std::vector<uint32_t> ComputeLowerMap(const UcdData& ucd) {
  return LimitByAge(ucd, ucd.lower, kCaseVersion);
}

TwoLevelTable BuildTwoLevel(const std::vector<uint32_t>& map, int shift) {
  TwoLevelTable t;
  uint32_t runLength = uint32_t{1} << shift;
  t.index.assign(kBmpSize >> shift, 0);
  for (uint32_t run = 0; run < t.index.size(); ++run) {
    bool changes = false;
    std::vector<uint16_t> block(runLength);
    for (uint32_t j = 0; j < runLength; ++j) {
      uint32_t cp = (run << shift) + j;
      if (map[cp] >= kBmpSize) throw UcdError("mapping target outside U+0000-U+FFFF");
      block[j] = static_cast<uint16_t>(map[cp]);
      changes = changes || map[cp] != cp;
    }
    if (!changes) continue;
    if (t.blocks.size() == 255) throw UcdError("more than 255 blocks");
    t.blocks.push_back(std::move(block));
    t.index[run] = static_cast<uint8_t>(t.blocks.size());
  }
  return t;
}

int CountChanges(const std::vector<uint32_t>& map) {
  int n = 0;
  for (uint32_t cp = 0; cp < map.size(); ++cp)
    n += map[cp] != cp;
  return n;
}

std::string EmitCaseTables(const UcdData& ucd) {
  std::vector<uint32_t> upper = ComputeUpperMap(ucd), lower = ComputeLowerMap(ucd);
  std::string out =
      "// Simple upper- and lower-case maps of U+0000-U+FFFF: the Unicode 4.0 mappings of the\n"
      "// Unicode Character Database, source and target both in Unicode 4.0 (" +
      std::to_string(CountChanges(upper)) + " and " + std::to_string(CountChanges(lower)) +
      " code points change).\n"
      "// Generated by tools/unifold-gen; do not edit. Include after <cstdint>.\n"
      "//\n"
      "// Index[cp / 64] is 0 when no code point of the run of 64 changes; otherwise it is the\n"
      "// number n of the run's block, and Blocks[n][cp % 64] is the mapped code point.\n\n";
  EmitTwoLevel(out, BuildTwoLevel(upper, 6), "mwUpperCaseIndex", "mwUpperCaseBlocks", 6);
  out += "\n";
  EmitTwoLevel(out, BuildTwoLevel(lower, 6), "mwLowerCaseIndex", "mwLowerCaseBlocks", 6);
  return out;
}

std::string EmitFoldTables(const UcdData& ucd) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges = ComputeWordRanges(ucd);
  std::vector<uint32_t> fold = ComputeFoldMap(ucd);
  size_t words = 0;
  for (const auto& [first, last] : ranges)
    words += last - first + 1;
  std::string out =
      "// Tables of the \"UNIFOLD\" word test and case fold, from the Unicode 5.2 data of the\n"
      "// Unicode Character Database. Generated by tools/unifold-gen; do not edit.\n"
      "// They decide the order and the words of stored indexes: they must never change.\n"
      "// Include after <cstdint>.\n\n"
      "// Word characters: code points up to U+FFDC of the categories Lu Ll Lt Lm Lo Nd Nl No\n"
      "// (" +
      std::to_string(words) + " code points), as sorted inclusive ranges.\n";
  out += "static constexpr uint16_t WordRanges[" + std::to_string(ranges.size()) + "][2] = {\n";
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (i % 4 == 0) out += "   ";
    out += " {" + Hex(ranges[i].first, 4) + ", " + Hex(ranges[i].second, 4) + "},";
    if (i % 4 == 3 || i + 1 == ranges.size()) out += "\n";
  }
  out += "};\n\n"
         "// Simple case fold (statuses C and S) of U+0000-U+FFFF, source and target both in\n"
         "// Unicode 5.2 (" +
         std::to_string(CountChanges(fold)) +
         " code points change). FoldBlockIndex[cp / 32] is 0 when no code\n"
         "// point of the run of 32 changes; otherwise it is the number n of the run's block, and\n"
         "// FoldBlocks[n][cp % 32] is the folded code point.\n\n";
  EmitTwoLevel(out, BuildTwoLevel(fold, 5), "FoldBlockIndex", "FoldBlocks", 5);
  return out;
}

} // namespace unifoldgen
