// vellumor-render's command line over a small database file: fetching with redirects,
// searches, and the failures and wrong uses that must give a message and a non-zero status.

#include "tools/vellumor-render/Render.h"

#include "platform/rtl/tests/TempFolder.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(RenderTool, CommandLines) {
  const TempFolder temp;
  const std::string db = (temp.Path() / "render.dorv").string();
  WriteTestWikiFile(db, TestWikiSite(),
                    {{1, "Apple", "An apple."},
                     {2, "Fruit", "#REDIRECT [[Apple#Colour]]"},
                     {3, "Lost", "#REDIRECT [[Nowhere]]"},
                     {4, "Apple pie", "A pie."},
                     {5, "C++", "A language."},
                     {6, "Toronto Star", "A newspaper."},
                     {7, "History of Toronto", "A history."},
                     {8, "Toronto", "A city."}});
  const std::string missing = db + ".missing";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err; // expected exactly (out) and as a part (err)
  } cases[] = {
      {{db, "Apple", "--fetch"}, 0, "An apple.\n", ""},
      {{db, "--fetch", "Apple"}, 0, "An apple.\n", ""},
      {{db, "Apple"}, 0, "\r\n\r\n<p>An apple.</p>\n", "Tpl: "},
      {{db, "--stage", "fetch", "Apple"}, 0, "An apple.\n", ""},
      {{db, "Fruit", "--fetch"},
       0,
       "An apple.\n",
       "redirected from: Fruit\nredirect target: Apple#Colour\n"},
      {{db, "Lost", "--fetch"}, 0, "#REDIRECT [[Nowhere]]\n", ""},
      {{db, "apple", "--fetch"}, 1, "", "no article titled apple"},
      {{missing, "Apple", "--fetch"}, 1, "", "cannot open " + missing + ": Cannot open file"},
      {{db, "--search", "apple"},
       0,
       "<p><b>Search results for: apple</b><p><p><b>Full Matches</b></p><ul>"
       "<li><a href=\"/wiki/Apple\">Apple</a></li></ul>\n",
       "1 result, first id 1"},
      {{db, "--fulltext", "--search", "apple"},
       0,
       "<p><b>Search results for: apple</b><p><p><b>Full Matches</b></p><ul>"
       "<li><a href=\"/wiki/Apple\">Apple</a></li></ul><p><b>Partial Matches</b></p><ul>"
       "<li><a href=\"/wiki/Apple_pie\">Apple pie</a></li></ul>\n",
       "2 results, first id 1"},
      {{db, "--search", "zzz", "--fulltext"},
       0,
       "<p><b>Search results for: zzz</b><p><b>No Matches Found</b>\n",
       "0 results"},
      {{db, "--search", "(a", "--fulltext"}, 1, "", "malformed MATCH expression"},
      // A minus before a word excludes the titles with it, as the help says.
      {{db, "--search", "toronto -star", "--fulltext"},
       0,
       "<p><b>Search results for: toronto -star</b><p><p><b>Partial Matches</b></p><ul>"
       "<li><a href=\"/wiki/History_of_Toronto\">History of Toronto</a></li>"
       "<li><a href=\"/wiki/Toronto\">Toronto</a></li></ul>\n",
       "2 results, first id 7"},
      {{db, "--search", "history -toronto", "--fulltext"},
       0,
       "<p><b>Search results for: history -toronto</b><p><b>No Matches Found</b>\n",
       "0 results"},
      {{db, "--search", "-star", "--fulltext"}, 1, "", "malformed MATCH expression"},
      {{}, 2, "", "usage:"},
      {{db}, 2, "", "usage:"},
      {{db, "Apple", "Pear"}, 2, "", "unexpected argument Pear"},
      {{db, "Apple", "--stage"}, 2, "", "--stage needs a value"},
      {{db, "Apple", "--stage", "nonsense"}, 2, "", "unknown stage nonsense"},
      {{db, "Apple", "--search", "x"}, 2, "", "usage:"},
      {{db, "Apple", "--fulltext"}, 2, "", "usage:"},
      {{db, "--search", "x", "--fetch"}, 2, "", "usage:"},
      {{db, "Apple", "--bogus"}, 2, "", "unexpected argument --bogus"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args)
      trace += a + " ";
    SCOPED_TRACE(trace);
    std::ostringstream out, err;
    EXPECT_EQ(RenderMain(c.args, out, err), c.status) << err.str();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
}

// 8 bytes inverted inside one page text of 300, and a template's: every stage of that page
// (and of a page using the template) fails with the message naming the page and the file,
// never printing an empty or partial text; the other pages print as written.
TEST(RenderTool, ADamagedPageTextFailsWithItsName) {
  const TempFolder temp;
  const std::string db = (temp.Path() / "render-text.dorv").string();
  const std::vector<TestWikiPage> pages = WriteDamagedTestWikiFile(db);
  for (const auto& [title, damaged] :
       {std::pair<std::string, std::string>{"P31", "P31"}, {"Boxed", "Template:Box"}}) {
    for (const TRenderStage& stage : RenderStages()) {
      if (title == "Boxed" && stage.Name == std::string("fetch")) continue;
      SCOPED_TRACE(title + " " + stage.Name);
      std::ostringstream out, err;
      EXPECT_EQ(RenderMain({db, title, "--stage", stage.Name}, out, err), 1);
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(err.str(),
                "vellumor-render: The text of page " + damaged + " in " + db + " is damaged\n");
    }
  }
  std::ostringstream out, err;
  EXPECT_EQ(RenderMain({db, "P30", "--fetch"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), pages[29].Text + "\n");
}

TEST(RenderTool, AFileDamagedBehindItsFirstPagesIsNamedWhenAPageFails) {
  // Pages of text that deflates little, so that they fill many pages of the file; the
  // middle of the file is overwritten. The file opens; reading a page from the damaged part
  // fails with a message that names the file.
  const TempFolder temp;
  const std::string db = (temp.Path() / "render-damaged.dorv").string();
  std::vector<TestWikiPage> pages;
  uint32_t x = 1;
  for (int id = 1; id <= 300; ++id) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
      text += static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 16) % 26);
    pages.push_back({id, "P" + std::to_string(id), text});
  }
  WriteTestWikiFile(db, TestWikiSite(), pages);
  {
    std::fstream file(db, std::ios::binary | std::ios::in | std::ios::out);
    const auto size = static_cast<size_t>(std::filesystem::file_size(db));
    file.seekp(static_cast<std::streamoff>(size / 2 / 2048 * 2048));
    file << std::string(size / 8, '\xff');
  }
  int failed = 0;
  for (const TestWikiPage& page : pages) {
    std::ostringstream out, err;
    if (RenderMain({db, page.Title, "--fetch"}, out, err) == 0) continue;
    ++failed;
    EXPECT_EQ(err.str(), "vellumor-render: Cannot read the database file " + db +
                             ": SQLite Error 11 - database disk image is malformed\n");
  }
  EXPECT_GT(failed, 0);
}

TEST(RenderTool, AFileCutShortIsNamedAsDamagedAndNotRead) {
  // Cut by one byte the last page would read with zeros in its end; cut by one page the
  // last page is missing: either way the file is refused when it is opened, for any page.
  const TempFolder temp;
  const std::string whole = (temp.Path() / "render-whole.dorv").string();
  std::vector<TestWikiPage> pages;
  for (int id = 1; id <= 300; ++id)
    pages.push_back({id, "P" + std::to_string(id), "Text of page " + std::to_string(id) + "."});
  WriteTestWikiFile(whole, TestWikiSite(), pages);
  const auto size = static_cast<std::uintmax_t>(std::filesystem::file_size(whole));
  ASSERT_EQ(size % 2048, 0u);
  const struct {
    std::uintmax_t Cut;
    std::string Why;
  } cases[] = {
      {1,
       "its " + std::to_string(size - 1) + " bytes are not a whole number of its 2048-byte pages"},
      {2048, "it holds " + std::to_string(size / 2048 - 1) + " of the " +
                 std::to_string(size / 2048) + " pages its header records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cut);
    const std::string db =
        (temp.Path() / ("render-cut-" + std::to_string(c.Cut) + ".dorv")).string();
    std::filesystem::copy_file(whole, db);
    std::filesystem::resize_file(db, size - c.Cut);
    for (const std::string title : {"P1", "P299", "P300"}) {
      std::ostringstream out, err;
      EXPECT_EQ(RenderMain({db, title, "--fetch"}, out, err), 1) << title;
      EXPECT_EQ(out.str(), "");
      EXPECT_EQ(err.str(), "vellumor-render: cannot open " + db + ": The database file " + db +
                               " is damaged: " + c.Why + "\n");
    }
  }
  std::ostringstream out, err;
  EXPECT_EQ(RenderMain({whole, "P300", "--fetch"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "Text of page 300.\n");
}

} // namespace
