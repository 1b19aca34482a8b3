// The template expander over a database file: templates fetched through the article
// store (redirects, local namespace names, a language's date names, more templates than
// the store caches), every article handed back before the store closes.
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/MemoryWiki.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TemplateDB, ExpandsThroughTheStore) {
  TestWikiSite site;
  site.Language = "de";
  site.NameSpaces = {{-1, "Spezial"}, {0, ""}, {1, "Diskussion"}, {10, "Vorlage"}};
  std::vector<TestWikiPage> pages = {
      {1, "Vorlage:Box", "<noinclude>Doku</noinclude>[{{{1|leer}}}|{{{name|}}}]"},
      {2, "Vorlage:Alt", "#WEITERLEITUNG [[Vorlage:Box]]"},
      {3, "Vorlage:Datum", "{{CURRENTDAYNAME}}, {{CURRENTDAY}}. {{CURRENTMONTHNAME}}"},
      {4, "Haus", "unused"},
  };
  std::string many;
  for (int i = 0; i < 300; ++i) {
    pages.push_back({100 + i, "Vorlage:T" + std::to_string(i), std::to_string(i % 10)});
    many += "{{T" + std::to_string(i) + "}}";
  }
  std::string expected;
  for (int i = 0; i < 300; ++i)
    expected += std::to_string(i % 10);

  const TempFolder temp;
  const std::string path = (temp.Path() / "template.dorv").string();
  WriteTestWikiFile(path, site, pages);
  TScopedClock clock(EncodeDate(2026, 3, 1) + EncodeTime(12, 0, 0, 0));
  TmwWikiDB store;
  store.Open(UTF8Decode(path));
  struct {
    const char* Text;
    std::string Expected;
  } const cases[] = {
      {"{{Box|a|name=b}}", "[a|b]"},
      {"{{Alt}}", "[leer|]"},
      {"{{Datum}}", "Sonntag, 1. M\xC3\xA4rz"},
      {"{{Fehlt}}", "[[:Vorlage:Fehlt]]"},
      {"{{:Haus}}", "unused"},
      {"{{TALKPAGENAME}}", "Diskussion:Start"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPage(store, "Start", c.Text), c.Expected) << c.Text;
  // Twice: the second pass meets a cache that the first one overran.
  EXPECT_EQ(ExpandPage(store, "Start", many + many), expected + expected);
  store.Close();
  DeleteFile(path);
}

} // namespace
