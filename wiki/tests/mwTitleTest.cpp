/*
 * Checks how page titles are split, normalised, resolved against a page and followed through
 * redirects. Parsing fills a mwTitleRec with slices into the caller's text, so the source string
 * has to live as long as the record; ResolveTitle and mwNewTitle give records that are freed with
 * mwFreeTitle. The redirect tests use a wiki over a map, which overrides the article lookups and
 * counts what is handed out and returned. The built-in interwiki list is checked first, because
 * title parsing depends on its prefixes.
 */
#include "wiki/mwTitle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

mwSliceRec S(std::string_view s) {
  return mwMakeSlice(s);
}

std::string Str(const mwSliceRec& s) {
  return mwSliceToStr(s);
}

// A mwTitleRec flattened into strings and a number, so table rows can be written as literals and
// compared by value.
struct Parsed {
  uint32_t result;
  std::string interWiki;
  // 0 can't stand for "none", because a leading colon selects namespace 0: ":Foo" gives 0 where
  // "Foo" gives INT32_MIN.
  int32_t nameSpace; // INT32_MIN: none
  std::string title, fragment;
};

// The slices are copied into strings before returning, so the result does not depend on text
// staying alive.
Parsed Parse(const TmwWiki& wiki, const std::string& text) {
  mwTitleRec t;
  uint32_t n = wiki.ParseTitleStr(text, t);
  return {n, Str(t.InterWiki), t.NameSpace ? t.NameSpace->Id : INT32_MIN, Str(t.Title),
          Str(t.Fragment)};
}

constexpr int32_t None = INT32_MIN;

} // namespace

TEST(mwInterWikiList, BuiltInRecords) {
  const mwInterWikiList& list = InterWikiList();
  ASSERT_EQ(list.GetCount(), 374);
  int languages = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const mwInterWikiRec* rec = list.Item(i);
    if (i > 0) {
      EXPECT_LT(list.Item(i - 1)->Prefix, rec->Prefix); // byte order, no repeats
    }
    // The two flags must differ, so a record has either a URL or a language name, never both and
    // never neither. That splits the 374 records into 368 languages and 6 others.
    EXPECT_NE(rec->Url.empty(), rec->Name.empty()) << rec->Prefix;
    languages += !rec->Name.empty();
  }
  EXPECT_EQ(languages, 368);
  // Lookup is exact: "EN" is not found although "en:" is a usable prefix, and "zh-" does not match
  // as the start of a longer prefix.
  struct Case {
    std::string prefix;
    bool found;
    std::string name;
  } cases[] = {{"de", true, "Deutsch"},
               {"fr", true,
                "Fran\xC3\xA7"
                "ais"},
               {"ja", true, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
               {"simple", true, "Simple English"},
               {"dk", true, "Dansk (deprecated:da)"},
               {"zh-min-nan", true, "B\xC3\xA2n-l\xC3\xA2m-g\xC3\xBA"},
               {"w", true, ""},
               {"meta", true, ""},
               {"EN", false, ""},
               {"xx", false, ""},
               {"", false, ""},
               {"zh-", false, ""}};
  for (const auto& c : cases) {
    mwTitleRec t;
    t.InterWiki = S(c.prefix);
    const mwInterWikiRec* rec = FindInterWiki(t);
    EXPECT_EQ(rec != nullptr, c.found) << c.prefix;
    if (rec) {
      EXPECT_EQ(rec->Name, c.name);
    }
  }
  // The lambda is called on the spot to build a title with just its prefix set, inside the one
  // expression.
  EXPECT_EQ(FindInterWiki([] {
              mwTitleRec t;
              t.InterWiki = S("w");
              return t;
            }())
                ->Url,
            "http://en.wikipedia.org/wiki/$1");
  // Adding a known prefix in another case returns the existing record.
  EXPECT_EQ(AddInterWiki({"DE", "", "x"})->Name, "Deutsch");
  // The count is unchanged, so the call above did not append a second record for "DE".
  EXPECT_EQ(InterWikiList().GetCount(), 374);
}

// The result counts the bytes read, with blanks around the title included: " :Category:Foo#Bar "
// is 1 + 1 + 9 + 3 + 4 + 1 = 19. Reading stops at a character that can't be in a title, so
// "Foo|bar" gives 3. Outer blanks and underscores are dropped, while those inside stay as written.
// An unknown prefix remains part of the title, as in "Foo:Bar".
TEST(TmwWiki, ParseTitle) {
  TmwWiki wiki;
  struct Case {
    std::string text;
    Parsed want;
  } cases[] = {
      {" :Category:Foo#Bar ", {19, "", 14, "Foo", "#Bar"}},
      {"Category:Foo", {12, "", 14, "Foo", ""}},
      {":Foo", {4, "", 0, "Foo", ""}},
      {"Foo", {3, "", None, "Foo", ""}},
      {"en:Foo", {6, "en", None, "Foo", ""}},
      {"EN:Foo", {6, "", None, "EN:Foo", ""}},
      {"de:Bild:X", {9, "de", None, "Bild:X", ""}},
      {"de:Image:X", {10, "de", 6, "X", ""}},
      {"Category:", {0, "", 14, "", ""}},
      {"#Top", {4, "", None, "", "#Top"}},
      {"::Foo", {0, "", 0, "", ""}},
      {"Foo [[x]]", {4, "", None, "Foo", ""}},
      {"Foo|bar", {3, "", None, "Foo", ""}},
      {"Foo:Bar", {7, "", None, "Foo:Bar", ""}},
      {"  category _: _foo_bar__", {24, "", 14, "foo_bar", ""}},
      {"User talk:X", {11, "", None, "User talk:X", ""}},
      {"en :  Foo", {9, "en", None, "Foo", ""}},
      {"en:", {3, "en", None, "", ""}},
      {"w:Paris", {7, "w", None, "Paris", ""}},
      {"\xC3\x89t\xC3\xA9#\xC3\xA9t\xC3\xA9",
       {11, "", None, "\xC3\x89t\xC3\xA9", "#\xC3\xA9t\xC3\xA9"}},
      {"a#b[c", {3, "", None, "a", "#b"}},
      {"a#b c _ ", {8, "", None, "a", "#b c"}},
      {"<x>", {0, "", None, "", ""}},
      {"   ", {0, "", None, "", ""}},
  };
  for (const auto& c : cases) {
    Parsed got = Parse(wiki, c.text);
    EXPECT_EQ(got.result, c.want.result) << c.text;
    // After a failed parse the fields are not compared, so the namespace written in the
    // "Category:" row is not checked.
    if (got.result == 0 && c.want.result == 0) continue;
    EXPECT_EQ(got.interWiki, c.want.interWiki) << c.text;
    EXPECT_EQ(got.nameSpace, c.want.nameSpace) << c.text;
    EXPECT_EQ(got.title, c.want.title) << c.text;
    EXPECT_EQ(got.fragment, c.want.fragment) << c.text;
  }
  // An empty slice returns 0 and leaves the record's title alone.
  mwTitleRec untouched;
  untouched.Title = S("keep");
  EXPECT_EQ(wiki.ParseTitle({}, untouched), 0u);
  EXPECT_EQ(Str(untouched.Title), "keep");

  // The German name "Bild" is known as a namespace after SetLanguage; in the table above, the same
  // text gave the title "Bild:X" and no namespace.
  TmwWiki de;
  de.SetLanguage("de");
  Parsed bild = Parse(de, "de:Bild:X");
  EXPECT_EQ(bild.nameSpace, 6);
  EXPECT_EQ(bild.title, "X");
}

TEST(TmwWiki, ParseTitleBufReadsOnlyTheBytesItIsGiven) {
  // The buffer goes on past the length, as a column of the database engine's may: the
  // title ends where the length does.
  TmwWiki wiki;
  // The lengths below cut this after "Category:" (9), "Foo" (12), "#Bar" (16) and at the end (25).
  // With 9 bytes no title is left, so the result is 0.
  const std::string buffer = "Category:Foo#Bar and more";
  const struct {
    uint32_t len;
    Parsed want;
  } cases[] = {
      {12, {12, "", 14, "Foo", ""}},
      {16, {16, "", 14, "Foo", "#Bar"}},
      {25, {25, "", 14, "Foo", "#Bar and more"}},
      {9, {0, "", 14, "", ""}},
      {0, {0, "", None, "", ""}},
  };
  for (const auto& c : cases) {
    mwTitleRec t;
    const uint32_t n = wiki.ParseTitleBuf(buffer.data(), c.len, t);
    EXPECT_EQ(n, c.want.result) << c.len;
    if (n == 0) continue;
    EXPECT_EQ(t.NameSpace ? t.NameSpace->Id : None, c.want.nameSpace) << c.len;
    EXPECT_EQ(Str(t.Title), c.want.title) << c.len;
    EXPECT_EQ(Str(t.Fragment), c.want.fragment) << c.len;
    // The slices point into the buffer itself.
    EXPECT_EQ(t.Title.Text, buffer.data() + 9) << c.len;
  }
}

// Normalising drops a leading colon, decodes entities and turns a run of underscores into one
// blank: "category: foo__bar#A b" becomes "Category:Foo bar#A b". Text that isn't a title
// throughout, such as "Foo|x", gives an empty string.
TEST(TmwWiki, TitleTextAndLanguageLinks) {
  TmwWiki wiki;
  wiki.FirstLetterCase = true;
  struct Case {
    std::string text, normalized;
  } cases[] = {
      {"category: foo__bar#A b", "Category:Foo bar#A b"},
      {":foo", "Foo"},
      {"en:foo", "en:Foo"},
      {"Foo|x", ""},
      {"", ""},
      {"a&amp;b", "A&b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wiki.NormalizeTitle(S(c.text)), c.normalized) << c.text;
  // With the flag off the title keeps its small x, while the namespace still takes its own
  // spelling, "User talk".
  wiki.FirstLetterCase = false;
  EXPECT_EQ(wiki.NormalizeTitle(S("user_talk:x_y")), "User talk:x y");

  // Of the two prefixes, fr has a language name in the built-in list and w has a URL.
  struct LinkCase {
    std::string text;
    bool language;
  } links[] = {{"fr:Paris", true}, {"w:Paris", false}, {"Paris", false}};
  for (const auto& l : links) {
    mwTitleRec t; // its slices point into l.text
    wiki.ParseTitleStr(l.text, t);
    EXPECT_EQ(wiki.IsLanguageLink(t), l.language) << l.text;
  }
}

TEST(TmwWiki, ResolveTitle) {
  TmwWiki wiki;
  mwTitleRec page;
  std::string pageText = "User:A/B/C";
  ASSERT_GT(wiki.ParseTitleStr(pageText, page), 0u);
  // Relative links work only from a namespace with subpages, so the table below would mean nothing
  // without this.
  ASSERT_TRUE(page.NameSpace->Subpages);
  // "/D" is added to the page title, and each "../" first takes one part off it: from A/B/C,
  // "../../D" gives A/D. A third "../" would climb above A and fails. A trailing slash is left out
  // of the display text, so "/D/" shows as "D". A link with its own namespace, such as "Help:/D",
  // is not relative.
  struct Case {
    std::string link;
    bool ok;
    std::string title, fragment, display;
    bool inPageNameSpace;
  } cases[] = {
      {"/D", true, "A/B/C/D", "", "/D", true},
      {"/D/", true, "A/B/C/D", "", "D", true},
      {"/ D#x", true, "A/B/C/D", "#x", "/ D#x", true},
      {"/", true, "A/B/C/", "", "User:A/B/C/", true},
      {"../D", true, "A/B/D", "", "User:A/B/D", true},
      {"../../D", true, "A/D", "", "User:A/D", true},
      {"../", true, "A/B", "", "User:A/B", true},
      {"../D#x", true, "A/B/D", "#x", "User:A/B/D#x", true},
      {"../../../D", false, "", "", "", false},
      {"Foo#y", true, "Foo", "#y", "Foo#y", false},
      {"Help:/D", true, "/D", "", "Help:/D", false},
      {"|", false, "", "", "", false},
  };
  for (const auto& c : cases) {
    mwTitleRec target;
    mwSliceRec display;
    bool ok = wiki.ResolveTitle(page, S(c.link), target, &display);
    EXPECT_EQ(ok, c.ok) << c.link;
    if (!ok) continue;
    EXPECT_EQ(Str(target.Title), c.title) << c.link;
    EXPECT_EQ(Str(target.Fragment), c.fragment) << c.link;
    EXPECT_EQ(Str(display), c.display) << c.link;
    EXPECT_EQ(target.NameSpace == page.NameSpace, c.inPageNameSpace) << c.link;
    // Both results are released by the caller after a successful call; the failing rows have
    // already been skipped.
    mwFreeTitle(target);
    mwFreeSlice(display);
  }

  mwTitleRec top;
  std::string topText = "User:A";
  wiki.ParseTitleStr(topText, top);
  mwTitleRec target;
  // A is the top part, so there is no parent to go to. The display argument may be left out.
  EXPECT_FALSE(wiki.ResolveTitle(top, S("../D"), target));

  // Without subpages the link stays as it is.
  mwTitleRec mainPage;
  std::string mainText = "A/B";
  wiki.ParseTitleStr(mainText, mainPage);
  ASSERT_TRUE(wiki.ResolveTitle(mainPage, S("/D"), target));
  EXPECT_EQ(Str(target.Title), "/D");
  EXPECT_EQ(target.NameSpace, nullptr);
  mwFreeTitle(target);
}

// The keyword matches in either case and has to be at the very start, but other text may stand
// between it and the link. A "[[" that holds no valid title is passed over, so "[[<x>]] [[Bar]]"
// leads to Bar. The link must be closed.
TEST(TmwWiki, ParseRedirect) {
  TmwWiki wiki;
  struct Case {
    std::string text;
    bool ok;
    std::string title;
  } cases[] = {
      {"#REDIRECT [[Foo]]", true, "Foo"},
      {"#redirect[[Foo|x]]", true, "Foo"},
      {"#WEITERLEITUNG [[Foo]]", true, "Foo"},
      {"#Weiterleitung [[Help:Foo#a]]", true, "Foo"},
      {" #REDIRECT [[Foo]]", false, ""},
      {"#REDIRECT Foo", false, ""},
      {"#REDIRECT [[", false, ""},
      {"#REDIRECT: see [[Foo]]", true, "Foo"},
      {"#REDIRECTION [[Foo]]", true, "Foo"},
      {"#REDIRECT [[<x>]] [[Bar]]", true, "Bar"},
      {"#REDIRECT [[Foo", false, ""},
      {"#REDIRECT [[]]", false, ""},
      {"REDIRECT [[Foo]]", false, ""},
  };
  for (const auto& c : cases) {
    mwTitleRec t;
    EXPECT_EQ(wiki.ParseRedirectStr(c.text, t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Str(t.Title), c.title) << c.text;
    }
  }
  // Many "[[" that never close are each read once.
  std::string hostile = "#REDIRECT ";
  // A title can't start with "<", so every one of the 100000 openers fails at once and the search
  // goes on to the next.
  for (int i = 0; i < 100000; ++i)
    hostile += "[[<";
  mwTitleRec t;
  EXPECT_FALSE(wiki.ParseRedirectStr(hostile, t));
}

namespace {

// A wiki over a map of titles that counts the articles it hands out and gets back.
class TMapWiki : public TmwWiki {
public:
  std::map<std::string, std::string> Pages;
  // 1 while an article is handed out, 0 once it is returned. Entries outlive their articles, so
  // the keys are for counting and must not be dereferenced.
  std::map<TmwArticle*, int> Out;
  int Released = 0;

  TmwArticle* GetArticleByTitle(const char* title, int32_t len) override {
    // Stands in for a lookup that fails, as opposed to one that finds nothing and returns null.
    if (std::string(title, len) == "Broken") throw EmwError("database error");
    auto it = Pages.find(std::string(title, len));
    if (it == Pages.end()) return nullptr;
    auto* a = new TmwArticle;
    a->Id = static_cast<int64_t>(Out.size()) + 1;
    a->Title = it->first;
    a->Text = it->second;
    // Assigned rather than added, because a new article may get the address of a deleted one.
    Out[a] = 1;
    return a;
  }
  TmwArticle* GetArticleById(int64_t id) override {
    return id == 7 ? GetArticleByTitle("Redirect", 8) : nullptr;
  }
  bool ReleaseArticle(TmwArticle* article) override {
    // Catches a second release, and also a pointer that was never handed out, for which the map
    // supplies 0.
    EXPECT_EQ(Out[article], 1);
    Out[article] = 0;
    ++Released;
    delete article;
    return true;
  }
};

} // namespace

TEST(TmwWiki, FollowRedirect) {
  TMapWiki wiki;
  // Needed for the link "target_page" to reach the page stored as "Target page".
  wiki.FirstLetterCase = true;
  wiki.Pages = {{"Redirect", "#REDIRECT [[target_page#Sec tion]]"},
                {"Target page", "Text"},
                {"Dangling", "#REDIRECT [[Missing]]"},
                {"Chain", "#REDIRECT [[Redirect]]"}};
  // Filled beforehand, so the tests can see that the fetches clear them when no redirect is
  // followed.
  std::string from = "x", to = "y";

  TmwArticle* a = wiki.FetchArticleByTitle("Redirect", from, to);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Title, "Target page");
  EXPECT_EQ(from, "Redirect");
  // The target is reported in normalised form and keeps its fragment.
  EXPECT_EQ(to, "Target page#Sec tion");
  EXPECT_EQ(wiki.Released, 1); // the redirect itself, exactly once
  wiki.ReleaseArticle(a);

  // When the target doesn't exist, the caller gets the redirect page itself and both names come
  // back empty.
  a = wiki.FetchArticleByTitle("Dangling", from, to);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Title, "Dangling");
  EXPECT_EQ(from, "");
  EXPECT_EQ(to, "");
  wiki.ReleaseArticle(a);

  // The target is a redirect too, but it is returned as it is, which also keeps circular redirects
  // from looping.
  a = wiki.FetchArticleByTitle("Chain", from, to); // one redirect only
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Title, "Redirect");
  EXPECT_EQ(from, "Chain");
  wiki.ReleaseArticle(a);

  EXPECT_EQ(wiki.FetchArticleByTitle("Nothing", from, to), nullptr);
  EXPECT_EQ(from, "");
  a = wiki.FetchArticleById(7, from, to);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Title, "Target page");
  wiki.ReleaseArticle(a);
  EXPECT_EQ(wiki.FetchArticleById(8, from, to), nullptr);
  EXPECT_EQ(wiki.FollowRedirect(nullptr, from, to), nullptr);
  // a failing target fetch raises, and the redirect page is handed back first
  wiki.Pages["To broken"] = "#REDIRECT [[Broken]]";
  EXPECT_THROW(wiki.FetchArticleByTitle("To broken", from, to), EmwError);
  // Covers the throwing fetch as well: no article may still be out at the end.
  for (const auto& [article, count] : wiki.Out)
    EXPECT_EQ(count, 0);
}

TEST(mwTitle, CopiesOwnTheirSlices) {
  TmwWiki wiki;
  std::string text = "en:Help:Foo#bar";
  mwTitleRec parsed;
  ASSERT_GT(wiki.ParseTitleStr(text, parsed), 0u);
  mwTitleRec copy = mwNewTitle(parsed);
  // Overwriting the source would show up in any slice of the copy that still pointed into it.
  text.assign(text.size(), '?');
  EXPECT_EQ(Str(copy.InterWiki), "en");
  EXPECT_EQ(Str(copy.Title), "Foo");
  EXPECT_EQ(Str(copy.Fragment), "#bar");
  EXPECT_EQ(copy.NameSpace->Id, 12);
  mwFreeTitle(copy);
  // Freeing also clears the slice, so no dangling pointer stays in the record.
  EXPECT_EQ(copy.Title.Text, nullptr);
}
