// The pages the reader writes: the article frame around the engine's HTML, the stage
// timings, the footer time, visited-link addresses, search results and the welcome page.
#include "reader/ReaderPages.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWikiDB.h"
#include "wiki/mwWriter.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Matches may overlap, because the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
    ++n;
  return n;
}

// The tests below build their expected pages from this same block, so a change to the built-in
// rules has to be matched only in the next test.
std::string StyleBlock() {
  TmwWriter writer;
  AddBuiltInStyleBlock(writer);
  return writer.GetAsString();
}

TEST(ReaderPages, StyleBlockHoldsTheRulesInOrder) {
  const std::string block = StyleBlock();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The block itself closes the title element, which is why a page writes its title text directly
  // before it.
  ASSERT_EQ(block.rfind("</title><style type=\"text/css\"><!--\na{text-decoration:none;", 0), 0u);
  EXPECT_TRUE(block.ends_with("#contentSub{font-size: 84%;line-height:1.2em;margin:0 0 1.4em "
                              "1em;color:#7d7d7d}--></style>"));
  EXPECT_NE(
      block.find("dl{margin-top:.2em;margin-bottom:.5em}dt{font-weight:bold;\tmargin-bottom:.1em}"
                 "div.floatleft,"),
      std::string::npos);
  // The count of opening braces catches a rule added or dropped between the pieces checked above.
  EXPECT_EQ(Count(block, "{"), 25u);
}

TEST(ReaderPages, FooterTimeIsRoundedToTheMillisecond) {
  // 2010-04-30 17:05 UTC as a Julian day, and moments around a minute's end.
  const double day = 2455316.5;
  // One millisecond as a fraction of a day. Near 2455316 neighbouring doubles lie about 0.04 ms
  // apart, so offsets of 0.4 and 0.6 ms stay distinct.
  constexpr double ms = 1.0 / 86400000.0;
  // The time is rounded to the millisecond first and then cut to the minute. 0.4 ms before 17:00
  // becomes 17:00, while 0.6 ms before it becomes 16:59:59.999 and shows as 16:59. Rounding can
  // also carry into the next date, as 0.3 ms before midnight does. Julian days begin at noon, so
  // midnight ends in .5, and 0.75 days before one is 06:00 of the previous day.
  struct Case {
    double julianDay;
    const char* text;
  } const cases[] = {
      {day + (17 * 60 + 5) / 1440.0, "2010-04-30, at 17:05"},
      {day + (17 * 60) / 1440.0 - 0.4 * ms, "2010-04-30, at 17:00"},
      {day + (17 * 60) / 1440.0 - 0.6 * ms, "2010-04-30, at 16:59"},
      {day + 1.0 - 0.3 * ms, "2010-05-01, at 00:00"},
      {day, "2010-04-30, at 00:00"},
      {2415018.5, "1899-12-30, at 00:00"},
      {2415018.5 - 0.75, "1899-12-29, at 06:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FooterTimeText(c.julianDay), c.text) << c.text;
}

// The viewer's visited list has to hold exactly the text of a link's href. Blanks become "_",
// while "&", parentheses and the bytes of non-ASCII letters become upper-case percent codes; the
// colon, hyphen, dot, slash and underscore stay.
TEST(ReaderPages, VisitedLinksTakeTheHrefFormOfTheTitle) {
  struct Case {
    const char* title;
    const char* url;
  } const cases[] = {
      {"Foo bar", "/wiki/Foo_bar"},
      {"Albert Einstein", "/wiki/Albert_Einstein"},
      {"AT&T (company)", "/wiki/AT%26T_%28company%29"},
      {"\xC3\x85ngstr\xC3\xB6m", "/wiki/%C3%85ngstr%C3%B6m"},
      {"Help:A-b.c/d_e", "/wiki/Help:A-b.c/d_e"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VisitedLinkUrl(c.title), c.url) << c.title;
}

class ArticlePage : public ::testing::Test {
protected:
  void SetUp() override {
    FPath = (FTemp.Path() / "page.dorv").string();
    // One page for each situation: a plain article, a redirect with a fragment, an empty text and
    // a title full of markup characters. Only the first states its time of change; the footer
    // check on "Empty" relies on the time the helper gives the others.
    WriteTestWikiFile(
        FPath, TestWikiSite(),
        {{1, "Foo bar", "Some '''bold''' text, see [[Other page]].", "2010-04-30T17:05:00Z"},
         {2, "Other page", "#REDIRECT [[Foo bar#Sec]]"},
         {3, "Empty", ""},
         {4, "A<b>&c", "x"}});
    FWiki.Open(Utf8ToWide(FPath));
  }
  void TearDown() override { FWiki.Close(); }
  // The page of Title as the reader renders it, with the stages it reported.
  std::string Page(const std::string& title, const std::string& styleSheet,
                   std::vector<TPageStage>* stages = nullptr) {
    // The fetch follows redirects and leaves the title asked for in from, which the renderer needs
    // for its "Redirected from" line. The target is not used here, as nothing scrolls.
    std::string from, target;
    TmwArticle* article = FWiki.FetchArticleByTitle(title, from, target);
    EXPECT_NE(article, nullptr) << title;
    // ASSERT_NE cannot be used in a function that returns a value, so the null case is left by
    // hand before the article is dereferenced.
    if (!article) return "";
    TmwPageExtensions extensions;
    std::string html = RenderArticlePage(FWiki, *article, from, extensions.All, styleSheet,
                                         [stages](TPageStage stage, uint32_t) {
                                           // The second argument is ignored because it varies from
                                           // run to run; only the order of the stages can be
                                           // compared.
                                           if (stages) stages->push_back(stage);
                                         });
    // The page is a string of its own by now, so it outlives the article.
    FWiki.ReleaseArticle(article);
    return html;
  }

  // Declared first and so destroyed last: the database is closed before its folder goes.
  TempFolder FTemp;
  std::string FPath;
  TmwWikiDB FWiki;
};

TEST_F(ArticlePage, FramesTheArticleInOrder) {
  std::vector<TPageStage> stages;
  const std::string html = Page("Foo bar", "", &stages);
  EXPECT_EQ(stages, (std::vector<TPageStage>{TPageStage::psTemplates, TPageStage::psWiki,
                                             TPageStage::psHtml}));
  const std::string head = std::string(ReaderHtmlHead) + "Foo bar" + StyleBlock() +
                           "</head><body class=\"page-Foo_bar\"><a name=\"top\" id=\"top\"></a>"
                           "<h1>Foo bar</h1>";
  ASSERT_EQ(html.substr(0, head.size()), head);
  const std::string tail = "<p align=right><small>This page was last changed on 2010-04-30, at "
                           "17:05 UTC</small></p></body></html>";
  ASSERT_TRUE(html.ends_with(tail)) << html;
  // What remains between the exact head and tail is the engine's part. It is searched for pieces
  // only, so these tests do not depend on its full markup.
  const std::string body = html.substr(head.size(), html.size() - head.size() - tail.size());
  EXPECT_NE(body.find("<b>bold</b>"), std::string::npos) << body;
  EXPECT_NE(body.find("<a href=\"/wiki/Other_page\">Other page</a>"), std::string::npos) << body;
  // Looked for in the body alone, since the built-in style block contains "#contentSub" on every
  // page.
  EXPECT_EQ(body.find("contentSub"), std::string::npos);
  EXPECT_EQ(Count(html, "<style"), 1u);
}

TEST_F(ArticlePage, AddsTheRedirectLineAndTheStyleSheet) {
  const std::string html = Page("Other page", "body{color:red}");
  // The database's sheet follows the built-in one, so its rules win where both are equally
  // specific.
  EXPECT_NE(html.find("--></style><style type=\"text/css\">body{color:red}</style></head>"),
            std::string::npos);
  EXPECT_NE(html.find("<h1>Foo bar</h1><p id=\"contentSub\">Redirected from Other page</p>"),
            std::string::npos)
      << html;
}

TEST_F(ArticlePage, EscapesTheTitleWhereItIsMarkup) {
  const std::string html = Page("A<b>&c", "");
  EXPECT_NE(html.find("<title>A<b>&c</title>"), std::string::npos);
  // The run "&gt;&amp;" gives a single underscore: "A", "_", "b", "_", "c".
  EXPECT_NE(html.find("<body class=\"page-A_b_c\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<h1>A&lt;b&gt;&amp;c</h1>"), std::string::npos);
}

TEST_F(ArticlePage, EmptyTextStillHasHeadHeadingAndFooter) {
  const std::string html = Page("Empty", "");
  EXPECT_NE(html.find("<h1>Empty</h1>"), std::string::npos);
  EXPECT_NE(html.find("This page was last changed on 2010-04-30, at 17:05 UTC"), std::string::npos);
}

// Only the search text is escaped; the fragment is already HTML and goes in unchanged.
TEST(ReaderPages, SearchResultsPageEscapesTheSearchText) {
  const std::string html = SearchResultsPage("a<b>&\"c", "<p>fragment</p>");
  EXPECT_EQ(html, std::string(ReaderHtmlHead) + "Search results for: a&lt;b&gt;&amp;&quot;c" +
                      StyleBlock() + "</head><body><p>fragment</p></body></html>");
}

class WelcomeFolder : public ::testing::Test {
protected:
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  void Touch(const std::string& name) { std::ofstream(FFolder / name) << "x"; }
  // The folder ends in a slash because file names are appended to it directly.
  std::u16string Folder() const { return Utf8ToWide(FFolder.string() + "/"); }

  TempFolder FTemp;
  // Refers into FTemp, so it must stay declared after it.
  const std::filesystem::path& FFolder = FTemp.Path();
};

TEST_F(WelcomeFolder, ListsDatabaseFilesWithTheExtensionInAnyCase) {
  for (const char* name : {"en.dorv", "DE.DORV", "es.Dorv", "notes.txt", "x.dorv.bak", ".dorv"})
    Touch(name);
  // A folder is left out even when its name has the extension, as is the bare ".dorv" above.
  std::filesystem::create_directory(FFolder / "folder.dorv");
  std::vector<std::u16string> files = ListDatabaseFiles(Folder());
  // Directory order is unspecified. Sorting goes by code unit, which puts upper-case "DE" before
  // "en".
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::u16string>{u"DE.DORV", u"en.dorv", u"es.Dorv"}));
  EXPECT_TRUE(ListDatabaseFiles(Folder() + u"missing/").empty());
}

TEST_F(WelcomeFolder, PageListsTheFilesWithEscapedNames) {
  const std::u16string folder = u"/data/a&b/";
  // This folder need not exist: the page is built from the names passed in, in the order given.
  const std::string html = WelcomePage("", false, folder, {u"x<y>.dorv", u"en.dorv"});
  EXPECT_EQ(Count(html, "</title>"), 1u);
  ASSERT_EQ(html.rfind(std::string(ReaderHtmlHead) + StyleBlock() + "</head><body><h1>Welcome", 0),
            0u);
  EXPECT_NE(html.find("<p>Vellumor found the following databases ready to use:</p><ul>"
                      "<li><a href=\"openFile:///data/a&amp;b/x&lt;y&gt;.dorv\">x&lt;y&gt;.dorv"
                      "</a></li><li><a href=\"openFile:///data/a&amp;b/en.dorv\">en.dorv</a></li>"
                      "<li><b>Open another database <a href=\"openFile://\">file</a> or "
                      "<a href=\"openFolder://\">folder</a></b></li></ul>"),
            std::string::npos)
      << html;
  // The introduction for newcomers gives way to the list once there are databases.
  EXPECT_EQ(html.find("If you are already familiar"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</body></html>"));
}

// The message is placed in the box as HTML, so the tags around /d/ survive; the error flag only
// adds the bold "Error:" before it.
TEST_F(WelcomeFolder, PageWithoutDatabasesAndWithMessages) {
  struct Case {
    const char* message;
    bool isError;
    const char* box;
  } const cases[] = {
      {"Cannot open file /x.dorv", true,
       "<p style=\"background-color:#ffe888;border:1px solid #999999;padding:0.3em\">"
       "<b>Error:</b> Cannot open file /x.dorv</p><h1>"},
      {"New Database Folder: <i>/d/</i>", false,
       "<p style=\"background-color:#ffe888;border:1px solid #999999;padding:0.3em\">"
       "New Database Folder: <i>/d/</i></p><h1>"},
  };
  for (const Case& c : cases) {
    const std::string html = WelcomePage(c.message, c.isError, Folder(), {});
    EXPECT_NE(html.find(c.box), std::string::npos) << html;
    EXPECT_NE(html.find("<p>If you are already familiar with Vellumor, <b>click here to open "
                        "an existing database <a href=\"openFile://\">file</a> or "
                        "<a href=\"openFolder://\">folder</a></b>. If not,"),
              std::string::npos);
    for (const char* heading :
         {"<h2><a name=\"installation\"></a>Installation</h2>",
          "<h2><a name=\"import\"></a>Importing a database dump</h2>",
          "<h3>Download the Wiki backup</h3>", "<pre>pages-articles.xml.bz2</pre>",
          "<h3>Import the XML dump into a Vellumor database</h3>",
          "<h2><a name=\"usage\"></a>Vellumor usage</h2>",
          "<a href=\"openFile://\"><b>open a database</b></a>", "<h3>&quot;Go&quot; to a page</h3>",
          "<h3>&quot;Search&quot; for words in page names</h3>", "<h3>Find in page text</h3>",
          "<h3>Font selection</h3>", "<h3>Load a Wiki database at start-up</h3>",
          "<h2>License and Legal</h2>", "<h2>3rd Party Licenses and Trademarks</h2>"})
      EXPECT_NE(html.find(heading), std::string::npos) << heading;
  }
}

TEST_F(WelcomeFolder, HelpNamesTheProgramsAsTheyStartHere) {
  const std::string html = WelcomePage("", false, Folder(), {});
  // Program names in the help carry no Windows extension here.
  EXPECT_EQ(html.find(".exe"), std::string::npos);
  for (const char* text :
       {"Start the program &quot;Vellumor&quot; from a file manager (double-click it) or from "
        "the command line.",
        "Start the program &quot;Vellumor_Importer&quot; from a file manager or from the "
        "command line,",
        "<pre>Vellumor /home/me/wikis/enwiki.dorv</pre>"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
}

} // namespace
