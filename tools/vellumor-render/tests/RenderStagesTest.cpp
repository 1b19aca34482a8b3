// vellumor-render's rendering stages over a small database file: the parse tree, the page
// body HTML with the reader's flags and tag extensions, and the whole page road with its
// stage timings.
#include "tools/vellumor-render/Render.h"

#include "platform/rtl/tests/TempFolder.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

TEST(RenderTool, Stages) {
  const TempFolder temp;
  const std::string db = (temp.Path() / "stages.dorv").string();
  WriteTestWikiFile(db, TestWikiSite(),
                    {{1, "Apple", "An [[apple tree|apple]]<ref>Fruit.</ref>.\n[[Category:Fruit]]"},
                     {2, "Pome", "#REDIRECT [[Apple]]"},
                     {3, "User:Me/Sub", "x [[/Leaf]] [[../Up]] <math>1/2</math>"}});
  const std::string appleHtml = "\r\n\r\n<p>An <a href=\"/wiki/Apple_tree\">apple</a><sup "
                                "id=\"cite_ref-0\" class=\"reference\">"
                                "<a href=\"#cite_note-0\">[1]</a></sup>. </p><div "
                                "class=\"catlinks\" id=\"catlinks\">Category: "
                                "<a href=\"/wiki/Category:Fruit\">Fruit</a></div><ol "
                                "class=\"references\"><li id=\"cite_note-0\">"
                                "<a href=\"#cite_ref-0\">\u2191</a> Fruit.</li></ol>\n";
  struct Case {
    std::vector<std::string> args;
    std::string out, err; // expected exactly (out) and as a part (err)
  } cases[] = {
      {{db, "Apple", "--stage", "tree"},
       "(doc (p \"An \" (link:apple tree \"apple\") (xt:ref \"Fruit.\") \".\" \" \" "
       "(cat:Category:Fruit)))\n",
       ""},
      {{db, "Apple", "--stage", "html"}, appleHtml, ""},
      {{db, "Pome", "--stage", "html"}, appleHtml, "redirected from: Pome"},
      {{db, "Apple"}, appleHtml, "Tpl: "},
      {{db, "User:Me/Sub", "--stage", "page"},
       "\r\n\r\n<p>x <a href=\"/wiki/User:Me/Sub/Leaf\">/Leaf</a> <a href=\"/wiki/User:Me/Up\">"
       "User:Me/Up</a> <img alt=\"1/2\" class=\"tex\" src=\"/math/1%2F2\"></p>\n",
       "ms\nHTML: "},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args)
      trace += a + " ";
    SCOPED_TRACE(trace);
    std::ostringstream out, err;
    EXPECT_EQ(RenderMain(c.args, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
  // The page road reports each of its three stages.
  std::ostringstream out, err;
  RenderMain({db, "Apple"}, out, err);
  for (const char* stage : {"Tpl: ", "\nWiki: ", "\nHTML: "})
    EXPECT_NE(err.str().find(stage), std::string::npos) << err.str();
}

} // namespace
