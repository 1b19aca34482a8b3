// vellumor-render's expansion: "--stage expand" prints the page after template expansion,
// and every later stage of the page road works on the expanded text.
#include "tools/vellumor-render/Render.h"

#include "platform/rtl/tests/TempFolder.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

TEST(RenderTool, ExpandsTemplates) {
  const TempFolder temp;
  const std::string db = (temp.Path() / "expand.dorv").string();
  // Apple's call fills {{{1}}} with apple and passes colour=red, so the default green goes unused;
  // {{PAGENAME}} inside the template gives Apple, the page being rendered. The noinclude "!" stays
  // because Apple is shown directly, not included in another page.
  WriteTestWikiFile(db, TestWikiSite(),
                    {{1, "Apple", "An {{Fruit|apple|colour=red}}.<noinclude>!</noinclude>"},
                     {2, "Template:Fruit", "[[{{{1}}}]] ({{{colour|green}}}, {{PAGENAME}})"},
                     {3, "Pome", "#REDIRECT [[Apple]]"},
                     {4, "Loop", "{{:Loop}}"}});
  // Pome must match Apple even in {{PAGENAME}}, as the redirect's target is what gets expanded.
  // Loop includes itself: expansion must stop with a link and a warning, still with status 0.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{db, "Apple", "--stage", "expand"}, "An [[apple]] (red, Apple).!\n"},
      {{db, "Pome", "--stage", "expand"}, "An [[apple]] (red, Apple).!\n"},
      {{db, "Loop", "--stage", "expand"}, "[[:Loop]]<!-- WARNING: template loop detected -->\n"},
      {{db, "Apple", "--stage", "tree"}, "(doc (p \"An \" (link:apple) \" (red, Apple).!\"))\n"},
      {{db, "Apple"}, "\r\n\r\n<p>An <a href=\"/wiki/Apple\">apple</a> (red, Apple).!</p>\n"},
  };
  for (const Case& c : cases) {
    // Cases hold two or four arguments, so args[3], the stage name, exists only past the size
    // check.
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[3] : std::string()));
    std::ostringstream out, err;
    EXPECT_EQ(RenderMain(c.args, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), c.out);
  }
}

} // namespace
