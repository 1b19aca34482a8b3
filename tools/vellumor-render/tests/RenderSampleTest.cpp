// Every page of the bundled sample through the page road: the expanded text and the page
// HTML must stay byte for byte as recorded in wiki/tests/data/sample-golden.txt, so that
// work on the speed of a stage cannot change what a page shows. The sample's pages are
// kept in wiki/tests/data/sample-pages.txt (the pages of the bundled dump, one record
// each). After a deliberate change of the output, running the test with
// VELLUMOR_UPDATE_GOLDEN=1 writes the file anew; its diff shows every page the change
// touches.
#include "tools/vellumor-render/Render.h"
#include "wiki/mwTemplate.h"
#include "wiki/tests/TestWikiFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string DataDir = std::string(VELLUMOR_SOURCE_DIR) + "/wiki/tests/data/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records "FIELD\tFIELD...\tLENGTH\n" followed by LENGTH bytes and a line break: the
// fields of each record, the bytes last.
std::vector<std::vector<std::string>> ReadRecords(const std::string& data) {
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t eol = data.find('\n', pos);
    if (eol == std::string::npos) break;
    std::vector<std::string> fields;
    std::istringstream head(data.substr(pos, eol - pos));
    for (std::string field; std::getline(head, field, '\t');)
      fields.push_back(field);
    const size_t len = std::stoul(fields.back());
    fields.back() = data.substr(eol + 1, len);
    records.push_back(fields);
    pos = eol + 1 + len + 1;
  }
  return records;
}

TEST(RenderTool, SamplePagesRenderAsRecorded) {
  // The sample's site: an English wiki with its project and portal namespaces.
  TestWikiSite site;
  site.Base = "http://en.vellumor.example/wiki/Main_Page";
  for (auto& [key, name] : site.NameSpaces)
    if (key == 4 || key == 5) name = key == 4 ? "Vellumorpedia" : "Vellumorpedia talk";
  site.NameSpaces.push_back({100, "Portal"});
  site.NameSpaces.push_back({101, "Portal talk"});
  std::vector<TestWikiPage> pages;
  for (const auto& r : ReadRecords(ReadFile(DataDir + "sample-pages.txt"))) {
    ASSERT_EQ(r.size(), 4u);
    pages.push_back({std::stoll(r[0]), r[1], r[3], r[2]});
  }
  ASSERT_EQ(pages.size(), 46u);
  const std::string db = TestWikiFileName("sample");
  WriteTestWikiFile(db, site, pages);
  // A fixed clock, so that the date words and functions give the recorded values.
  mwSetClock([] { return TDateTime(46000.5); });

  std::ostringstream actual;
  std::map<std::string, std::string> rendered;
  for (const TestWikiPage& page : pages)
    for (const char* stage : {"expand", "page"}) {
      std::ostringstream out, err;
      EXPECT_EQ(RenderMain({db, page.Title, "--stage", stage}, out, err), 0) << err.str();
      const std::string key = page.Title + "\t" + stage;
      rendered[key] = out.str();
      actual << key << '\t' << out.str().size() << '\n' << out.str() << '\n';
    }
  mwSetClock({});
  std::filesystem::remove(db);

  const std::string goldenPath = DataDir + "sample-golden.txt";
  if (std::getenv("VELLUMOR_UPDATE_GOLDEN")) {
    std::ofstream(goldenPath, std::ios::binary) << actual.str();
    GTEST_SKIP() << "wrote " << goldenPath;
  }
  const auto golden = ReadRecords(ReadFile(goldenPath));
  ASSERT_EQ(golden.size(), rendered.size());
  for (const auto& r : golden) {
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(rendered[r[0] + "\t" + r[1]], r[2]) << r[0] << " at stage " << r[1];
  }
}

} // namespace
