// Recomputes the committed Unicode tables from the installed Unicode Character Database and
// checks them byte for byte, with the sizes and sample mappings the file format relies on.

#include "tools/unifold-gen/UnifoldGen.h"

#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace unifoldgen;

namespace {

// Runs the generator's loading, computing and emitting functions in-process, and compares their
// results with the files in the source tree and with fixed numbers. One database, loaded before
// the fixture's first test, serves the tests of whole tables, ranges and blocks. The loader test
// stands apart and builds its own small database in a temporary folder. The fixed counts belong to
// the installed Unicode data as the generator filters it, so a change to either can move them.
const char* const kUcdDir = "/usr/share/unicode";

// A file that cannot be opened gives an empty string rather than an error, so it shows up as a
// difference from the generated text. Binary mode keeps the bytes exact for that comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Loads the database once for the whole suite, since every test here needs the same parsed data.
// The tests share this one object, so none may alter it.
class UnifoldGenTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ucd_ = new UcdData(LoadUcd(kUcdDir)); }
  static void TearDownTestSuite() {
    delete ucd_;
    ucd_ = nullptr;
  }
  static UcdData* ucd_;
};

UcdData* UnifoldGenTest::ucd_ = nullptr;

TEST_F(UnifoldGenTest, CommittedTablesMatchTheGenerator) {
  // These are the two paths the tool's main writes below its source root. After a deliberate
  // change to the generator, run the tool again and commit both files, or this test fails.
  std::string root = VELLUMOR_SOURCE_DIR;
  EXPECT_EQ(ReadFile(root + "/wiki/mwCaseTables.inc"), EmitCaseTables(*ucd_));
  EXPECT_EQ(ReadFile(root + "/database/KySQLite3TokenizerTables.inc"), EmitFoldTables(*ucd_));
}

TEST_F(UnifoldGenTest, WordSetSizeAndRanges) {
  auto ranges = ComputeWordRanges(*ucd_);
  size_t count = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Both ends belong to the range: 0x30 to 0x39 counts as 10.
    count += ranges[i].second - ranges[i].first + 1;
    if (i > 0) {
      // Demands a gap of at least one code point, which proves the ranges sorted, disjoint and
      // fully merged: after 0xB9..0xBA the next may start at 0xBC, but not at 0xBB.
      EXPECT_GT(ranges[i].first, ranges[i - 1].second + 1) << i;
    }
  }
  EXPECT_EQ(count, 48961u);
  EXPECT_EQ(ranges.size(), 394u);
  const std::pair<uint32_t, uint32_t> first[] = {
      {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB2, 0xB3}, {0xB5, 0xB5},
      {0xB9, 0xBA}, {0xBC, 0xBE}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2C1}};
  for (size_t i = 0; i < std::size(first); ++i)
    EXPECT_EQ(ranges[i], first[i]) << i;
  EXPECT_LE(ranges.back().second, 0xFFDCu);
}

TEST_F(UnifoldGenTest, MapSizesAndBlocks) {
  struct Case {
    const char* name;
    std::vector<uint32_t> map;
    // A shift of 5 makes runs of 32 code points and 2048 index entries; 6 makes runs of 64 and
    // 1024 entries.
    int shift, changes, blocks;
    uint32_t firstRun, lastRun;
  } cases[] = {
      {"fold", ComputeFoldMap(*ucd_), 5, 1001, 68, 0x0040, 0xFF20},
      {"upper", ComputeUpperMap(*ucd_), 6, 723, 31, 0x0040, 0xFF40},
      {"lower", ComputeLowerMap(*ucd_), 6, 714, 28, 0x0040, 0xFF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountChanges(c.map), c.changes);
    TwoLevelTable t = BuildTwoLevel(c.map, c.shift);
    EXPECT_EQ(t.index.size(), size_t{0x10000} >> c.shift);
    ASSERT_EQ(t.blocks.size(), size_t(c.blocks));
    uint32_t firstRun = 0xFFFFFFFF, lastRun = 0;
    for (uint32_t run = 0; run < t.index.size(); ++run) {
      // Entry 0 marks a run without a block, so stored numbers are one above the position in
      // blocks: entry 1 means blocks[0].
      if (t.index[run] == 0) continue;
      firstRun = std::min(firstRun, run << c.shift);
      lastRun = run << c.shift;
      // every code point resolves through its block to the map
      for (uint32_t j = 0; j < (1u << c.shift); ++j)
        ASSERT_EQ(t.blocks[t.index[run] - 1][j], c.map[(run << c.shift) + j]);
    }
    EXPECT_EQ(firstRun, c.firstRun);
    EXPECT_EQ(lastRun, c.lastRun);
  }
  // Folding must be stable, so that folded text can be folded again unchanged: 0x01C5 gives
  // 0x01C6, which must then map to itself.
  std::vector<uint32_t> fold = ComputeFoldMap(*ucd_);
  for (uint32_t cp = 0; cp < 0x10000; ++cp)
    ASSERT_EQ(fold[fold[cp]], fold[cp]) << cp;
}

TEST_F(UnifoldGenTest, SampleMappings) {
  std::vector<uint32_t> fold = ComputeFoldMap(*ucd_), upper = ComputeUpperMap(*ucd_),
                        lower = ComputeLowerMap(*ucd_);
  // Pairs with equal numbers pin characters that must stay as they are, such as 0x00DF in the
  // upper map. The map is held by reference, so the vectors above must outlive the table.
  struct Case {
    const std::vector<uint32_t>& map;
    uint32_t from, to;
  } cases[] = {
      {fold, 0x00B5, 0x03BC},  {fold, 0x01C5, 0x01C6},  {fold, 0x0345, 0x03B9},
      {fold, 0x10A0, 0x2D00},  {fold, 0xFF21, 0xFF41},  {fold, 0x1E9E, 0x00DF},
      {fold, 0x212A, 0x006B},  {fold, 0x03C2, 0x03C3},  {fold, 0xFB00, 0xFB00},
      {fold, 0x13A0, 0x13A0},  {fold, 0x0526, 0x0526},  {fold, 0xA78D, 0xA78D},
      {fold, 0x0130, 0x0130},  {fold, 0x0049, 0x0069},  {upper, 'a', 'A'},
      {upper, 0x00E9, 0x00C9}, {upper, 0x00FF, 0x0178}, {upper, 0x03C2, 0x03A3},
      {upper, 0x0101, 0x0100}, {upper, 0x00DF, 0x00DF}, {upper, 0x1E9E, 0x1E9E},
      {upper, 0x01C5, 0x01C4}, {upper, 0x0131, 0x0049}, {upper, 0x017F, 0x0053},
      {upper, 0x00B5, 0x039C}, {upper, 0x0149, 0x0149}, {upper, 0x1F80, 0x1F88},
      {upper, 0x1FB3, 0x1FBC}, {upper, 0x03F8, 0x03F7}, {upper, 0x04F7, 0x04F7},
      {upper, 0x10D0, 0x10D0}, {upper, 0x0250, 0x0250}, {lower, 0x0130, 'i'},
      {lower, 0x212A, 'k'},    {lower, 0x2126, 0x03C9}, {lower, 0x2C00, 0x2C00},
      {lower, 0x01C5, 0x01C6}, {lower, 0x03F7, 0x03F8}, {lower, 0x03F9, 0x03F2},
      {lower, 0x04F6, 0x04F6}, {lower, 0xA640, 0xA640}, {lower, 0x00DF, 0x00DF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.map[c.from], c.to) << std::hex << c.from;
}

TEST(UnifoldGenLoad, MissingOrDamagedFilesAreReported) {
  EXPECT_THROW(LoadUcd("/nonexistent-ucd-folder"), UcdError);
  const TempFolder temp;
  const std::filesystem::path& dir = temp.Path();
  // These two files stay well-formed throughout, so each failure below comes from UnicodeData.txt
  // alone.
  std::ofstream(dir / "DerivedAge.txt") << "0000..007F ; 1.1\n";
  std::ofstream(dir / "CaseFolding.txt") << "0041; C; 0061;\n";
  const char* badData[] = {
      "0041;LATIN CAPITAL LETTER A;Lu\n",                // too few fields
      "XYZ;BAD;Lu;0;L;;;;;N;;;;;\n",                     // not a code point
      "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n", // range never closed
      "9FFF;<CJK Ideograph, Last>;Lo;0;L;;;;;N;;;;;\n",  // range never opened
  };
  for (const char* text : badData) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadUcd reads it.
    std::ofstream(dir / "UnicodeData.txt", std::ios::trunc) << text;
    EXPECT_THROW(LoadUcd(dir.string()), UcdError) << text;
  }
  // The same folder loads once this row is whole, which shows the rejections were due to the bad
  // rows.
  std::ofstream(dir / "UnicodeData.txt", std::ios::trunc)
      << "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n";
  UcdData ucd = LoadUcd(dir.string());
  EXPECT_EQ(ucd.lower[0x41], 0x61u);
  EXPECT_EQ(ComputeFoldMap(ucd)[0x41], 0x61u);
}

} // namespace
