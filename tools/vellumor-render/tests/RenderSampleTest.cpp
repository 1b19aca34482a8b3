// Every page of the bundled sample through the page road: the expanded text and the page
// HTML must stay byte for byte as recorded in wiki/tests/data/sample-golden.txt, so that
// work on the speed of a stage cannot change what a page shows. The sample's pages are
// kept in wiki/tests/data/sample-pages.txt (the pages of the bundled dump, one record
// each). After a deliberate change of the output, running the test with
// VELLUMOR_UPDATE_GOLDEN=1 writes the file anew; its diff shows every page the change
// touches.
#include "tools/vellumor-render/Render.h"

#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwTemplate.h"
#include "wiki/tests/support/TestSampleSite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string DataDir = std::string(VELLUMOR_SOURCE_DIR) + "/wiki/tests/data/";

TEST(RenderTool, SamplePagesRenderAsRecorded) {
  const TestWikiSite site = SampleWikiSite();
  std::vector<TestWikiPage> pages;
  ReadSamplePages(pages);
  if (HasFatalFailure()) return;
  ASSERT_EQ(pages.size(), 46u);
  const TempFolder temp;
  const std::string db = (temp.Path() / "sample.dorv").string();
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

  const std::string goldenPath = DataDir + "sample-golden.txt";
  if (std::getenv("VELLUMOR_UPDATE_GOLDEN")) {
    std::ofstream(goldenPath, std::ios::binary) << actual.str();
    GTEST_SKIP() << "wrote " << goldenPath;
  }
  const auto golden = ReadTestRecords(ReadTestFile(goldenPath));
  ASSERT_EQ(golden.size(), rendered.size());
  for (const auto& r : golden) {
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(rendered[r[0] + "\t" + r[1]], r[2]) << r[0] << " at stage " << r[1];
  }
}

} // namespace
