// The dispatcher's decisions, the fragment split, form URLs and the history list.
#include "reader/ReaderNavigation.h"

#include <gtest/gtest.h>

namespace {

// SplitUrlFragment cuts at the last "#" and drops it, so "/wiki/A#b#c" gives the base "/wiki/A#b"
// and the fragment "c". Without a "#" the whole URL is the base.
TEST(ReaderNavigation, SplitsAtTheLastHash) {
  struct Case {
    const char* url;
    const char* base;
    const char* fragment;
  } const cases[] = {
      {"/wiki/Some%20Page#History", "/wiki/Some%20Page", "History"},
      {"/wiki/A#b#c", "/wiki/A#b", "c"},
      {"/wiki/A", "/wiki/A", ""},
      {"#top", "", "top"},
      {"/wiki/A#", "/wiki/A", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start filled, so an expected empty string proves that the call overwrites them:
    // "/wiki/A" has to clear the fragment and "#top" the base.
    std::string base = "old", fragment = "old";
    SplitUrlFragment(c.url, base, fragment);
    EXPECT_EQ(base, c.base) << c.url;
    EXPECT_EQ(fragment, c.fragment) << c.url;
  }
}

// Each row gives a URL and whether a database is open, then the expected action and everything the
// call leaves in the command. The command is checked for ignored URLs too: "/wiki/?search=x" is
// uaIgnore, yet its Search is "x", while "/wiki/Paris" without a database leaves the title empty.
TEST(ReaderNavigation, DecidesWhatAUrlDoes) {
  struct Case {
    const char* url;
    bool open;
    TUrlAction action;
    const char* title;
    const char* search;
    bool fullText;
    // Rows that leave out this last column expect an empty fragment.
    const char* fragment = "";
  } const cases[] = {
      {"/wiki/Albert_Einstein", true, TUrlAction::uaShowTitle, "Albert Einstein", "", false},
      {"/wiki/Foo%20bar#History", true, TUrlAction::uaShowTitle, "Foo bar", "", false, "History"},
      {"/wiki/Albert_Einstein#Later_life", true, TUrlAction::uaShowTitle, "Albert Einstein", "",
       false, "Later life"},
      // Escaped "?", "#", "&", "+", ";" and "%" belong to the title; only a bare "#" starts
      // the fragment, and only the last one.
      {"/wiki/What_Now%3F", true, TUrlAction::uaShowTitle, "What Now?", "", false},
      {"/wiki/C%23#Syntax", true, TUrlAction::uaShowTitle, "C#", "", false, "Syntax"},
      {"/wiki/AT%26T%2B%3B%25", true, TUrlAction::uaShowTitle, "AT&T+;%", "", false},
      {"/wiki/A#b#c", true, TUrlAction::uaShowTitle, "A#b", "", false, "c"},
      {"/wiki/A#", true, TUrlAction::uaShowTitle, "A", "", false},
      // A search's fragment is no part of its text.
      {"/wiki/Special:Search?search=a%23b&go=Go#x", true, TUrlAction::uaSearch, "Special:Search",
       "a#b", false},
      {"/wiki/Special:Search?search=a+b&fulltext=Search", true, TUrlAction::uaSearch,
       "Special:Search", "a b", true},
      {"/wiki/Special:Search?search=Paris&go=Go", true, TUrlAction::uaSearch, "Special:Search",
       "Paris", false},
      // The search page's title compares exactly: any other spelling is a title.
      {"/wiki/special:Search?search=x", true, TUrlAction::uaShowTitle, "special:Search", "x",
       false},
      {"/w/index.php?title=Paris", true, TUrlAction::uaShowTitle, "Paris", "", false},
      // No title part: the prefixes decide, and nothing matches.
      {"/wiki/", true, TUrlAction::uaIgnore, "", "", false},
      {"/wiki/?search=x", true, TUrlAction::uaIgnore, "", "x", false},
      // Without a database titles do nothing, the reader's own addresses still work.
      {"/wiki/Paris", false, TUrlAction::uaIgnore, "", "", false},
      {"help://help", false, TUrlAction::uaHelp, "", "", false},
      {"help://help", true, TUrlAction::uaHelp, "", "", false},
      {"http://example.org/", true, TUrlAction::uaExternal, "", "", false},
      {"https://example.org/", false, TUrlAction::uaExternal, "", "", false},
      {"ftp://example.org/", true, TUrlAction::uaExternal, "", "", false},
      {"mailto:me@example.org", true, TUrlAction::uaExternal, "", "", false},
      {"HTTP://example.org/", true, TUrlAction::uaIgnore, "", "", false},
      {"openFile:///tmp/a.dorv", true, TUrlAction::uaOpenFile, "", "", false},
      {"openFile://", false, TUrlAction::uaOpenFile, "", "", false},
      {"openFolder://", true, TUrlAction::uaOpenFolder, "", "", false},
      {"isbn://0123456789", true, TUrlAction::uaIgnore, "", "", false},
      {"pmid://123", true, TUrlAction::uaIgnore, "", "", false},
      {"rfc://822", true, TUrlAction::uaIgnore, "", "", false},
  };
  for (const Case& c : cases) {
    mwCommand command;
    // The stale title and fragment must be gone after every outcome, also for uaHelp or
    // uaExternal, which set neither. Otherwise a caller that reuses its variables would see the
    // previous page's values.
    command.Title = "stale";
    std::string fragment = "stale";
    EXPECT_EQ(DecideUrlAction(c.url, c.open, command, fragment), c.action) << c.url;
    EXPECT_EQ(fragment, c.fragment) << c.url;
    EXPECT_EQ(command.Title, c.title) << c.url;
    EXPECT_EQ(command.Search, c.search) << c.url;
    EXPECT_EQ(command.FullText, c.fullText) << c.url;
  }
}

// ArticleUrl escapes title and fragment separately and joins them with a bare "#", which is left
// out when the fragment is empty. So "C#" becomes "/wiki/C%23", and its own "#" cannot be taken
// for the start of a fragment. Spaces become "%20" here, not "+" as in a submitted form.
TEST(ReaderNavigation, ArticleUrlsBringEveryTitleBack) {
  struct Case {
    const char* title;
    const char* fragment;
    const char* url;
  } const cases[] = {
      {"Albert Einstein", "", "/wiki/Albert%20Einstein"},
      {"Albert Einstein", "Later life", "/wiki/Albert%20Einstein#Later%20life"},
      {"What Now?", "", "/wiki/What%20Now%3F"},
      {"C#", "", "/wiki/C%23"},
      {"100% sure", "Why?", "/wiki/100%25%20sure#Why%3F"},
      {"AT&T", "", "/wiki/AT%26T"},
      {"C++", "", "/wiki/C%2B%2B"},
      {"A;B=c", "", "/wiki/A%3BB=c"},
      {"Caf\xC3\xA9", "", "/wiki/Caf%C3%A9"},
  };
  for (const Case& c : cases) {
    const std::string url = ArticleUrl(c.title, c.fragment);
    EXPECT_EQ(url, c.url) << c.title;
    mwCommand command;
    std::string fragment;
    // The URL goes back through the dispatcher, so a change to the escaping on one side alone
    // fails here.
    EXPECT_EQ(DecideUrlAction(url, true, command, fragment), TUrlAction::uaShowTitle) << url;
    EXPECT_EQ(command.Title, c.title) << url;
    EXPECT_EQ(fragment, c.fragment) << url;
  }
}

// FormSubmitUrl joins the name=value results with "&" after a "?". With no results the address
// stays as it is, without a trailing "?".
TEST(ReaderNavigation, BuildsTheUrlOfASubmittedForm) {
  EXPECT_EQ(FormSubmitUrl("/wiki/Special:Search", {"search=new york", "fulltext=Search"}),
            "/wiki/Special:Search?search=new+york&fulltext=Search");
  // The underscore is escaped as "%5F" because a bare one can be read as a space, as
  // "/wiki/Albert_Einstein" is.
  EXPECT_EQ(FormSubmitUrl("/w/index.php", {"title=A_b", "x=\"<%>\""}),
            "/w/index.php?title=A%5Fb&x=%22%3C%25%3E%22");
  EXPECT_EQ(FormSubmitUrl("/wiki/X", {}), "/wiki/X");
}

// Only the first "=" of a result separates name from value; later ones are escaped. "search=1+1=2
// #3 50%" thus keeps one bare "=" and sends the other as "%3D", and the search text comes back as
// typed, even when it is only spaces.
TEST(ReaderNavigation, ASubmittedValueComesBackWhole) {
  struct Case {
    std::vector<std::string> results;
    std::string url;
    std::string search;
  } const cases[] = {
      {{"search=A&B x+y", "fulltext=Search"},
       "/wiki/Special:Search?search=A%26B+x%2By&fulltext=Search",
       "A&B x+y"},
      {{"search=1+1=2 #3 50%", "fulltext=Search"},
       "/wiki/Special:Search?search=1%2B1%3D2+%233+50%25&fulltext=Search",
       "1+1=2 #3 50%"},
      {{"a&b=c", "search=x", "fulltext="}, "/wiki/Special:Search?a%26b=c&search=x&fulltext=", "x"},
      {{"fulltext", "search=  "}, "/wiki/Special:Search?fulltext&search=++", "  "},
  };
  for (const Case& c : cases) {
    const std::string url = FormSubmitUrl("/wiki/Special:Search", c.results);
    EXPECT_EQ(url, c.url);
    mwCommand command;
    std::string fragment;
    EXPECT_EQ(DecideUrlAction(url, true, command, fragment), TUrlAction::uaSearch) << url;
    EXPECT_EQ(command.Search, c.search) << url;
    // The presence of fulltext counts, not its value: "fulltext=Search", "fulltext=" and a bare
    // "fulltext" all ask for a full text search.
    EXPECT_TRUE(command.FullText) << url;
  }
}

std::vector<std::string> Urls(const TReaderHistory& history) {
  std::vector<std::string> urls;
  for (size_t i = 0; i < history.Count(); ++i)
    urls.push_back(history.Entry(i).Url);
  return urls;
}

// A page recorded as the window records it: the list trimmed, then the URL appended.
void Visit(TReaderHistory& history, const std::string& url) {
  // Trimming comes before appending, so the list may hold one entry more than Trim leaves: 50 kept
  // plus the new one make 51.
  history.Trim();
  history.Append(url);
}

// Of 60 visits the oldest nine go, leaving P10 to P60, with the current index on the last entry,
// 50.
TEST(ReaderHistory, KeepsTheNewest51Entries) {
  TReaderHistory history;
  for (int i = 1; i <= 60; ++i)
    Visit(history, "/wiki/P" + std::to_string(i));
  ASSERT_EQ(history.Count(), 51u);
  EXPECT_EQ(history.Entry(0).Url, "/wiki/P10");
  EXPECT_EQ(history.Current().Url, "/wiki/P60");
  EXPECT_EQ(history.Index(), 50u);
  EXPECT_TRUE(history.CanGoBack());
  EXPECT_FALSE(history.CanGoForward());
}

TEST(ReaderHistory, AppendingDropsTheForwardEntries) {
  TReaderHistory history;
  for (const char* url : {"/wiki/A", "/wiki/B", "/wiki/C", "/wiki/D", "/wiki/E"})
    Visit(history, url);
  // Three steps back from E, at index 4, end on B at index 1. The next visit drops C, D and E and
  // puts X at index 2.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(history.StepBack());
  EXPECT_EQ(history.Current().Url, "/wiki/B");
  EXPECT_TRUE(history.CanGoForward());
  Visit(history, "/wiki/X");
  EXPECT_EQ(Urls(history), (std::vector<std::string>{"/wiki/A", "/wiki/B", "/wiki/X"}));
  EXPECT_EQ(history.Index(), 2u);
  EXPECT_FALSE(history.CanGoForward());
}

// Append is called here without Trim, as the list stays far below its limit. A new entry has
// position -1 until one is saved.
TEST(ReaderHistory, StepsAndPositionsAndTheEnds) {
  TReaderHistory history;
  EXPECT_FALSE(history.CanGoBack());
  EXPECT_FALSE(history.CanGoForward());
  EXPECT_FALSE(history.StepBack());
  history.SavePosition(5); // nothing to store it in
  history.Append("/wiki/A");
  EXPECT_FALSE(history.CanGoBack());
  EXPECT_EQ(history.Current().Position, -1);
  // SavePosition writes to the current entry, so A's position has to be saved before B is appended
  // and becomes current.
  history.SavePosition(300);
  history.Append("/wiki/B");
  history.SavePosition(70);
  ASSERT_TRUE(history.StepBack());
  EXPECT_EQ(history.Current().Position, 300);
  // A refused step leaves the current entry where it was: the following step forward reaches B
  // with its position 70.
  EXPECT_FALSE(history.StepBack());
  ASSERT_TRUE(history.StepForward());
  EXPECT_EQ(history.Current().Position, 70);
  EXPECT_FALSE(history.StepForward());
  history.Clear();
  EXPECT_EQ(history.Count(), 0u);
  // An empty list has index 0, the same as a list standing on its first entry, so only Count tells
  // the two apart.
  EXPECT_EQ(history.Index(), 0u);
}

} // namespace
