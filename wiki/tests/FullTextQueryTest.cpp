// Full-text queries with excluded terms: how mwFullTextQuery writes them for the engine,
// and the titles a full-text search finds for the help's examples of every kind of query.
#include "wiki/mwFullTextQuery.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwWikiDB.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

TEST(FullTextQuery, WritesExcludedTermsInTheNotForm) {
  struct Case {
    const char* text;
    const char* query;
  } const cases[] = {
      // The help's examples and the other kinds of query without a minus stay as they are.
      {"new york", "new york"},
      {"\"new york\"", "\"new york\""},
      {"paris OR london", "paris OR london"},
      {"(paris OR london) hotel", "(paris OR london) hotel"},
      {"class*", "class*"},
      {"a NOT b", "a NOT b"},
      {"well-known -", "well-known -"},
      {"\"a -b\" c", "\"a -b\" c"},
      {"", ""},
      // Excluded words, phrases and groups.
      {"york -new", "york NOT new"},
      {"toronto -star", "toronto NOT star"},
      {"history -toronto", "history NOT toronto"},
      {"-new york", "york NOT new"},
      {"-a b -c d", "b d NOT a NOT c"},
      {"a -\"b c\"", "a NOT \"b c\""},
      {"a -(b OR c)", "a NOT (b OR c)"},
      {"-(b OR c) a", "a NOT (b OR c)"},
      {"a -b*", "a NOT b*"},
      // Within its run of terms: an OR or a parenthesis ends the run.
      {"a -b OR c", "a NOT b OR c"},
      {"-b a OR c -d", "a NOT b OR c NOT d"},
      {"(paris OR london) -hotel", "(paris OR london) NOT hotel"},
      {"(-hotel paris) OR london", "(paris NOT hotel) OR london"},
      {"((a -b) c)", "((a NOT b) c)"},
      // A written AND or NEAR before an excluded term goes; NOT keeps its one exclusion.
      {"a AND -b", "a NOT b"},
      {"a NEAR/3 -b c", "a c NOT b"},
      {"a NOT -b -c", "a NOT b NOT c"},
      // A minus before an operator, and operators in lower case.
      {"a -OR b -c", "a -OR b NOT c"},
      {"a or -b", "a or NOT b"},
      // Blanks of any kind separate; an unclosed phrase or group runs to the end.
      {"a\t-b\n", "a NOT b"},
      {"a -\"b c", "a NOT \"b c"},
      {"(a -b", "(a NOT b"},
      {"a) -b", "a) NOT b"},
      // Excluded terms only: the engine is left to reject the query.
      {"-star", "NOT star"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mwFullTextQuery(c.text), c.query) << c.text;
}

TEST(FullTextQuery, DeepNestingAndLongTextsTakeOnePass) {
  // 50,000 groups inside each other, each with an excluded term, and as many side by side.
  std::string nested, expected;
  constexpr int Depth = 50000;
  for (int i = 0; i < Depth; ++i)
    nested += "(a -b ";
  nested += std::string(Depth, ')');
  for (int i = 0; i < Depth; ++i)
    expected += "(a ";
  for (int i = 0; i < Depth; ++i)
    expected += i == 0 ? "NOT b)" : " NOT b)";
  EXPECT_EQ(mwFullTextQuery(nested), expected);
  std::string flat;
  for (int i = 0; i < Depth; ++i)
    flat += "-b a ";
  const std::string query = mwFullTextQuery(flat);
  EXPECT_EQ(std::count(query.begin(), query.end(), 'N'), Depth);
  EXPECT_TRUE(query.starts_with("a a a ")) << query.substr(0, 20);
  EXPECT_TRUE(query.ends_with(" NOT b NOT b")) << query.substr(query.size() - 20);
}

// The titles a full-text search lists for the help's examples.
class FullTextSearch : public ::testing::Test {
protected:
  void SetUp() override {
    const char* const titles[] = {"Toronto",          "Toronto Star", "History of Toronto",
                                  "History of Paris", "New York",     "York",
                                  "York Minster",     "New Jersey",   "Paris",
                                  "Paris Hotel",      "London",       "London Hotel",
                                  "Hotel Rome",       "Class",        "Classmate",
                                  "Classes",          "Working class"};
    std::vector<TestWikiPage> pages;
    int64_t id = 0;
    for (const char* title : titles)
      pages.push_back({++id, title, "x"});
    WriteTestWikiFile(FPath, TestWikiSite(), pages);
    FStore.Open(UTF8Decode(FPath));
  }
  void TearDown() override { FStore.Close(); }
  // The titles listed, in order.
  std::vector<std::string> Titles(const std::string& text) {
    int64_t firstId = 0;
    std::string html;
    FStore.Search(text, firstId, html, true, 5000);
    std::vector<std::string> titles;
    for (size_t at = html.find("\">"); at != std::string::npos; at = html.find("\">", at)) {
      at += 2;
      titles.push_back(html.substr(at, html.find("</a>", at) - at));
    }
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  TempFolder FTemp;
  std::string FPath = (FTemp.Path() / "fulltext.dorv").string();
  TmwWikiDB FStore;
};

TEST_F(FullTextSearch, TheHelpsExamplesFindWhatTheHelpSays) {
  struct Case {
    const char* text;
    std::vector<std::string> titles;
  } const cases[] = {
      {"toronto -star", {"History of Toronto", "Toronto"}},
      {"history -toronto", {"History of Paris"}},
      {"york -new", {"York", "York Minster"}},
      {"-new york", {"York", "York Minster"}},
      {"york -minster -new", {"York"}},
      {"new york", {"New York"}},
      {"\"new york\"", {"New York"}},
      {"paris OR london", {"History of Paris", "London", "London Hotel", "Paris", "Paris Hotel"}},
      {"(paris OR london) hotel", {"London Hotel", "Paris Hotel"}},
      {"(paris OR london) -hotel", {"History of Paris", "London", "Paris"}},
      {"hotel -(paris OR london)", {"Hotel Rome"}},
      {"hotel NOT paris", {"Hotel Rome", "London Hotel"}},
      {"hotel AND -paris", {"Hotel Rome", "London Hotel"}},
      {"class*", {"Class", "Classes", "Classmate", "Working class"}},
      {"class* -working", {"Class", "Classes", "Classmate"}},
      {"PARIS", {"History of Paris", "Paris", "Paris Hotel"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Titles(c.text), c.titles) << c.text;
}

TEST_F(FullTextSearch, OnlyExcludedTermsAreRejected) {
  int64_t firstId = 0;
  std::string html;
  EXPECT_THROW(FStore.Search("-star", firstId, html, true, 5000), ESQLite3);
}

} // namespace
