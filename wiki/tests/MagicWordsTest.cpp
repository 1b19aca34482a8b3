// Tests of the magic words: date and time words under a fixed clock in the wiki's
// language, the page-name words in their forms, and the namespace words.
#include "wiki/mwTemplate.h"
#include "wiki/tests/MemoryWiki.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sunday 5 April 2026, 09:07:03.
TDateTime FixedTime() {
  // A TDateTime counts days with the time of day as the fraction, so the sum is one moment. Day,
  // month and hour have one digit, so padding shows: 5 against 05.
  return EncodeDate(2026, 4, 5) + EncodeTime(9, 7, 3, 0);
}

struct DateCase {
  const char* Language;
  const char* Word;
  const char* Expected;
};

class DateWordTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateWordTest, WritesFixedClock) {
  const DateCase& c = GetParam();
  TScopedClock clock(FixedTime());
  TMemoryWiki wiki;
  wiki.SetLanguage(c.Language);
  // Both prefixes are held to the same text: for DAY, {{CURRENTDAY}} and {{LOCALDAY}} must each
  // give 5, with no time zone shift between them.
  for (const char* prefix : {"CURRENT", "LOCAL"}) {
    std::string call = std::string("{{") + prefix + c.Word + "}}";
    EXPECT_EQ(ExpandPage(wiki, "P", call), c.Expected) << call;
  }
}

const DateCase kDateCases[] = {
    {"en", "DAY", "5"},
    {"en", "DAY2", "05"},
    {"en", "DAYNAME", "Sunday"},
    {"en", "DOW", "0"},
    {"en", "MONTH", "04"},
    {"en", "MONTHABBREV", "Apr"},
    {"en", "MONTHNAME", "April"},
    {"en", "YEAR", "2026"},
    {"en", "HOUR", "09"},
    {"en", "TIME", "09:07"},
    {"en", "TIMESTAMP", "20260405090703"},
    {"es", "DAYNAME", "domingo"},
    {"es", "MONTHNAME", "abril"},
    {"es", "MONTHABBREV", "abr"},
    {"es", "DAY2", "05"},
    {"de", "DAYNAME", "Sonntag"},
    {"de", "MONTHNAME", "April"},
    {"de", "MONTHABBREV", "Apr."},
    {"de", "TIMESTAMP", "20260405090703"},
};

// Joins language and word, as in en_DAY. GoogleTest needs unique names, so a pair of language and
// word may appear in one row only.
std::string DateCaseName(const testing::TestParamInfo<DateCase>& info) {
  return std::string(info.param.Language) + "_" + info.param.Word;
}

INSTANTIATE_TEST_SUITE_P(MagicWords, DateWordTest, testing::ValuesIn(kDateCases), DateCaseName);

TEST(MagicWords, ClockIsReadOncePerPage) {
  // Each reading of the clock is a minute later, across midnight.
  TDateTime t = EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 0, 0);
  int readings = 0;
  // A day has 1440 minutes, so the first reading gives 23:59 on 31 December and a second would
  // give 00:00 on 1 January, turning the template's stamp into 20270101000000.
  mwSetClock([&] { return t + (readings++) / 1440.0; });
  TMemoryWiki wiki;
  wiki.AddPage("Template:Stamp", "{{CURRENTTIMESTAMP}}");
  std::string out = ExpandPage(wiki, "P", "{{CURRENTTIME}} {{Stamp}} {{LOCALDAY}}");
  // The lambda refers to the locals t and readings, so it is taken out before they go out of
  // scope.
  mwSetClock({});
  EXPECT_EQ(out, "23:59 20261231235900 31");
  EXPECT_EQ(readings, 1);
}

struct PageCase {
  const char* Page;
  const char* Word;
  const char* Expected;
};

class PageWordTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageWordTest, WritesPageName) {
  const PageCase& c = GetParam();
  TMemoryWiki wiki;
  // The same word inside a template must name the page being expanded, not Template:Show.
  wiki.AddPage("Template:Show", std::string("{{") + c.Word + "}}");
  EXPECT_EQ(ExpandPage(wiki, c.Page, std::string("{{") + c.Word + "}}"), c.Expected);
  EXPECT_EQ(ExpandPage(wiki, c.Page, "{{Show}}"), c.Expected) << "inside a template";
}

// The slash splits off a subpage in Talk but not in the main namespace: Talk:foo bar/baz has the
// base Foo bar, while Foo/bar stays whole. A Special page has no talk page, so that word gives
// nothing.
const PageCase kPageCases[] = {
    {"Talk:foo bar/baz", "FULLPAGENAME", "Talk:Foo bar/baz"},
    {"Talk:foo bar/baz", "FULLPAGENAMEE", "Talk:Foo_bar/baz"},
    {"Talk:foo bar/baz", "PAGENAME", "Foo bar/baz"},
    {"Talk:foo bar/baz", "PAGENAMEE", "Foo_bar/baz"},
    {"Talk:foo bar/baz", "BASEPAGENAME", "Foo bar"},
    {"Talk:foo bar/baz", "BASEPAGENAMEE", "Foo_bar"},
    {"Talk:foo bar/baz", "SUBPAGENAME", "baz"},
    {"Talk:foo bar/baz", "SUBPAGENAMEE", "baz"},
    {"Talk:foo bar/baz", "SUBJECTPAGENAME", "Foo bar/baz"},
    {"Talk:foo bar/baz", "SUBJECTPAGENAMEE", "Foo_bar/baz"},
    {"Talk:foo bar/baz", "TALKPAGENAME", "Talk:Foo bar/baz"},
    {"Talk:foo bar/baz", "TALKPAGENAMEE", "Talk:Foo_bar/baz"},
    {"Talk:foo bar/baz", "NAMESPACE", "Talk"},
    {"Foo", "NAMESPACE", ""},
    {"Foo", "NAMESPACEE", ""},
    {"Foo", "TALKPAGENAME", "Talk:Foo"},
    {"Foo", "SUBJECTPAGENAME", "Foo"},
    {"Foo/bar", "BASEPAGENAME", "Foo/bar"},
    {"Foo/bar", "SUBPAGENAME", "Foo/bar"},
    {"Special:Search", "TALKPAGENAME", ""},
    {"Special:Search", "SUBJECTPAGENAME", "Special:Search"},
    {"User_talk:Ann", "NAMESPACEE", "User_talk"},
    {"User_talk:Ann", "FULLPAGENAMEE", "User talk:Ann"},
    {"User_talk:Ann", "SUBJECTPAGENAME", "User:Ann"},
    {"  Foo  ", "PAGENAME", "Foo"},
    {"", "PAGENAME", ""},
    {"P", "NUMBEROFEDITS", "1"},
};

// The index keeps the names unique, since words such as PAGENAME recur with different pages.
std::string PageCaseName(const testing::TestParamInfo<PageCase>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.Word;
  return name;
}

INSTANTIATE_TEST_SUITE_P(MagicWords, PageWordTest, testing::ValuesIn(kPageCases), PageCaseName);

TEST(MagicWords, NamespaceNameWithEscapes) {
  TMemoryWiki wiki;
  wiki.AddNameSpace(100, "Portal & más");
  // The second word turns blanks into underscores and percent-encodes the UTF-8 bytes, so á
  // becomes %C3%A1.
  EXPECT_EQ(ExpandPage(wiki, "Portal & más:X", "{{NAMESPACE}}|{{NAMESPACEE}}"),
            "Portal & más|Portal_%26_m%C3%A1s");
}

TEST(MagicWords, LocalNamespaceNamesOfTheWiki) {
  TMemoryWiki wiki;
  wiki.SetLanguage("de");
  wiki.FirstLetterCase = true;
  wiki.AddNameSpace(10, "Vorlage");
  wiki.AddNameSpace(1, "Diskussion");
  wiki.AddPage("Vorlage:Gruß", "Hallo");
  // The memory wiki looks titles up exactly, so {{gruß}} is found only if the expander adds the
  // local prefix Vorlage and capitalises the first letter. The missing template becomes a link
  // with the same prefix.
  EXPECT_EQ(ExpandPage(wiki, "Haus", "{{gruß}} {{Fehlt}} {{TALKPAGENAME}}"),
            "Hallo [[:Vorlage:Fehlt]] Diskussion:Haus");
}

} // namespace
