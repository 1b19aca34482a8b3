/*
 * Exercises a TmwWiki through its public calls: finding namespaces by id and by name, adding
 * names, mapping between talk and subject ids, choosing a language and answering article requests
 * through callbacks. Each test builds its own wiki, so nothing carries over between tests. Within
 * a test the order of steps matters, because added names, the language and BaseUrl stay on the
 * object and shape later answers. IdOf turns a lookup by name into a plain id, so that hits and
 * misses fit in one table.
 */
#include "wiki/mwWiki.h"
#include "wiki/mwLanguageSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// INT32_MIN stands for "not found". Neither 0 nor a negative number such as -1 would do, since
// those are ids of real namespaces.
int32_t IdOf(const TmwWiki& wiki, const std::string& name) {
  const mwNameSpaceRec* ns = wiki.NameSpaceByName(name.data(), static_cast<uint32_t>(name.size()));
  return ns ? ns->Id : INT32_MIN;
}

} // namespace

TEST(TmwWiki, DefaultNameSpaces) {
  TmwWiki wiki;
  EXPECT_EQ(wiki.GetLanguageCode(), "en");
  struct Case {
    int32_t id;
    std::string name; // the name written for the id
    bool subpages;
  } cases[] = {
      {-2, "Media", false},    {-1, "Special", false},      {0, "", false},
      {1, "Talk", true},       {2, "User", true},           {3, "User_talk", true},
      {4, "Wikipedia", true},  {5, "Wikipedia_talk", true}, {6, "Image", false},
      {7, "Image_talk", true}, {8, "MediaWiki", false},     {10, "Template", false},
      {14, "Category", false}, {15, "Category_talk", true},
  };
  for (const auto& c : cases) {
    const mwNameSpaceRec* ns = wiki.NameSpaceById(c.id);
    ASSERT_NE(ns, nullptr) << c.id;
    EXPECT_EQ(wiki.NameSpaceName(ns), c.name) << c.id;
    EXPECT_EQ(ns->Subpages, c.subpages) << c.id;
  }
  EXPECT_EQ(wiki.NameSpaceById(4)->CanonicalName, "Project");
  // For an unknown id the name is empty, just as it is for namespace 0, so a caller who must tell
  // the two apart has to check the record for null.
  EXPECT_EQ(wiki.NameSpaceById(100), nullptr);
  EXPECT_EQ(wiki.NameSpaceNameById(100), "");
  EXPECT_EQ(wiki.NameSpaceName(nullptr), "");

  // Every name ever added is recognised, canonical ones included, ASCII letters
  // without case, blanks and underscores as different bytes.
  struct NameCase {
    std::string name;
    int32_t id;
  } names[] = {
      {"file", 6},
      {"IMAGE", 6},
      {"Project", 4},
      {"wikipedia", 4},
      {"User_talk", 3},
      {"User talk", INT32_MIN},
      {"Image talk", INT32_MIN},
      {"Category", 14},
      {"Kategorie", INT32_MIN},
      {"", 0},
  };
  // "User talk" misses because the defaults hold only the underscore form, while the empty name is
  // a hit on namespace 0.
  for (const auto& n : names)
    EXPECT_EQ(IdOf(wiki, n.name), n.id) << n.name;
}

// A dump lists its namespaces with blanks, and names 6 "File" where the defaults end
// with "Image": the site's names become the ones written.
TEST(TmwWiki, SiteNameSpacesFromADump) {
  TmwWiki wiki;
  const std::vector<std::pair<int32_t, std::string>> dump = {
      {-2, "Media"},   {-1, "Special"},     {0, ""},          {1, "Talk"},
      {2, "User"},     {3, "User talk"},    {4, "Wikipedia"}, {5, "Wikipedia talk"},
      {6, "File"},     {7, "File talk"},    {10, "Template"}, {14, "Category"},
      {100, "Portal"}, {101, "Portal talk"}};
  // The name added last becomes the written one even if it was known before: "file" already finds
  // 6 by default, yet only this loop makes "File" the name written for it.
  for (const auto& [id, name] : dump)
    wiki.AddNameSpace(id, name);
  struct Case {
    int32_t id;
    std::string written;
  } cases[] = {{6, "File"}, {7, "File talk"}, {3, "User talk"}, {4, "Wikipedia"},
               {0, ""},     {100, "Portal"},  {14, "Category"}};
  for (const auto& c : cases)
    EXPECT_EQ(wiki.NameSpaceNameById(c.id), c.written) << c.id;
  // Adding names takes none away: "Image" is not in the dump but still finds 6, and "User_talk"
  // works beside the new "User talk".
  EXPECT_EQ(IdOf(wiki, "Image"), 6);
  EXPECT_EQ(IdOf(wiki, "User_talk"), 3);
  EXPECT_EQ(IdOf(wiki, "portal talk"), 101);

  const mwNameSpaceRec* portal = wiki.NameSpaceById(100);
  EXPECT_TRUE(portal->Subpages);
  // Id 100 has no canonical namespace, so the name from the dump is its only one.
  EXPECT_EQ(portal->CanonicalName, "");
  // Adding an existing name again keeps one record.
  int count = 0;
  // The list holds one record per name, not per id, so an id with two names turns up twice.
  for (const mwNameSpaceRec* ns = wiki.GetNameSpaces(); ns; ns = ns->Next)
    count += ns->Id == 6;
  EXPECT_EQ(count, 2); // "File" and "Image"
}

TEST(TmwWiki, SourceWikiHostGivesSubpages) {
  TmwWiki wiki;
  // Namespaces 0 and 14 have no subpages by default, so the true values below come from the host
  // in BaseUrl. It must be set before the names are added.
  wiki.BaseUrl = "http://de.wikisource.org/wiki/Hauptseite";
  EXPECT_TRUE(wiki.AddNameSpace(0, "")->Subpages);
  EXPECT_TRUE(wiki.AddNameSpace(14, "Kategorie")->Subpages);
  // The reset restores namespaces and language but leaves BaseUrl alone.
  wiki.SetDefaultNameSpaces();
  EXPECT_EQ(wiki.BaseUrl, "http://de.wikisource.org/wiki/Hauptseite");
  // The host is compared with case: "WikiSource" does not count, and namespace 0 is again without
  // subpages.
  wiki.BaseUrl = "http://de.WikiSource.org/";
  EXPECT_FALSE(wiki.AddNameSpace(0, "")->Subpages);
}

TEST(TmwWiki, TalkAndSubjectIds) {
  struct Case {
    int32_t id, talk, subject;
    bool isTalk, hasTalk;
  } cases[] = {{0, 1, 0, false, true},     {1, 1, 0, true, true},     {4, 5, 4, false, true},
               {5, 5, 4, true, true},      {-1, 0, -1, false, false}, {-2, -1, -2, false, false},
               {101, 101, 100, true, true}};
  // The talk id is the id plus one unless the id is already a talk id. For -1 that gives 0, which
  // is no talk namespace, so ask mwNameSpaceIdHasTalk before using the result for a negative id.
  for (const auto& c : cases) {
    EXPECT_EQ(TmwWiki::TalkNameSpaceId(c.id), c.talk) << c.id;
    EXPECT_EQ(TmwWiki::SubjectNameSpaceId(c.id), c.subject) << c.id;
    EXPECT_EQ(mwIsTalkNameSpaceId(c.id), c.isTalk) << c.id;
    EXPECT_EQ(mwNameSpaceIdHasTalk(c.id), c.hasTalk) << c.id;
  }
  TmwWiki wiki;
  // A null namespace is treated as namespace 0, hence talk id 1.
  EXPECT_EQ(wiki.TalkNameSpace(nullptr)->Id, 1);
  EXPECT_EQ(wiki.SubjectNameSpace(wiki.NameSpaceById(15))->Id, 14);
  EXPECT_TRUE(mwNameSpaceHasTalk(nullptr));
  EXPECT_FALSE(mwNameSpaceHasTalk(wiki.NameSpaceById(-1)));
}

TEST(TmwWiki, CanonicalNameSpaces) {
  // The canonical table does not depend on a wiki: it says "File" for 6 where a default wiki
  // writes "Image".
  EXPECT_EQ(mwCanonicalNameSpaceById(6)->CanonicalName, "File");
  EXPECT_EQ(mwCanonicalNameSpaceById(7)->CanonicalName, "File_talk");
  EXPECT_EQ(mwCanonicalNameSpaceById(100), nullptr);
  int32_t id = -99;
  EXPECT_TRUE(mwCanonicalNameSpaceIdBySlice(mwMakeSlice("image_TALK"), id));
  EXPECT_EQ(id, 7);
  EXPECT_TRUE(mwCanonicalNameSpaceIdByName("project", 7, id));
  EXPECT_EQ(id, 4);
  // The marker value shows that a failed lookup leaves the output untouched. "Wikipedia" fails
  // because it is a name held by the wiki, while the canonical name of 4 is "Project".
  id = -99;
  EXPECT_FALSE(mwCanonicalNameSpaceIdBySlice(mwMakeSlice("Wikipedia"), id));
  EXPECT_EQ(id, -99);
  EXPECT_EQ(mwCanonicalNameSpaceByName("Special", 7)->Id, -1);
}

TEST(TmwWiki, LanguageSettings) {
  TmwWiki wiki;
  wiki.SetLanguage("de");
  EXPECT_EQ(wiki.GetLanguageCode(), "de");
  EXPECT_EQ(wiki.NameSpaceNameById(6), "Bild");
  EXPECT_EQ(wiki.NameSpaceNameById(7), "Bild_Diskussion");
  for (const char* name : {"image", "File", "Bild"})
    EXPECT_EQ(IdOf(wiki, name), 6) << name;
  EXPECT_EQ(wiki.GetShortDayName(2), "Die");
  EXPECT_EQ(wiki.GetMonthName(3), "M\xC3\xA4rz");
  EXPECT_EQ(wiki.GetShortMonthName(3), "M\xC3\xA4r.");
  // The characters form pairs of "from" and "to": '.' becomes ',' and ',' becomes '.'.
  EXPECT_STREQ(wiki.GetNumberPairs(), ".,,.");

  struct Case {
    std::string code, want;
  } codes[] = {{"EN", "en"}, {"fr", "en"}, {"es", "es"}, {"", "en"}, {"en", "en"}};
  // Codes are matched without case, and a code without settings, such as "fr" or the empty one,
  // falls back to "en".
  for (const auto& c : codes) {
    TmwWiki w;
    w.SetLanguage(c.code);
    EXPECT_EQ(w.GetLanguageCode(), c.want) << c.code;
    if (c.want == "en") {
      EXPECT_EQ(w.NameSpaceNameById(6), "Image") << c.code; // no names added
    }
  }

  TmwWiki es;
  es.SetLanguage("es");
  EXPECT_EQ(es.GetDayName(3), "mi\xC3\xA9rcoles");
  EXPECT_EQ(es.NameSpaceNameById(7), "Imagen_Discusi\xC3\xB3n");
  // Null means that numbers are written without translation.
  EXPECT_EQ(es.GetNumberPairs(), nullptr);

  struct Range {
    int32_t arg;
    std::string day, month;
  } ranges[] = {{-1, "", ""},    {0, "Sunday", ""},    {6, "Saturday", "June"},
                {7, "", "July"}, {12, "", "December"}, {13, "", ""}};
  // Days run from 0 for Sunday to 6, months from 1 to 12, and an argument outside its range gives
  // an empty name instead of an error.
  for (const auto& r : ranges) {
    // The German wiki can only be compared for emptiness, as the table holds English names.
    EXPECT_EQ(wiki.GetDayName(r.arg).empty(), r.day.empty()) << r.arg;
    TmwWiki en;
    EXPECT_EQ(en.GetDayName(r.arg), r.day) << r.arg;
    EXPECT_EQ(en.GetMonthName(r.arg), r.month) << r.arg;
  }
  // Resetting returns to English and the default names.
  wiki.FirstLetterCase = true;
  wiki.SetDefaultNameSpaces();
  EXPECT_EQ(wiki.GetLanguageCode(), "en");
  EXPECT_FALSE(wiki.FirstLetterCase);
  EXPECT_EQ(IdOf(wiki, "Bild"), INT32_MIN);
}

TEST(TmwWiki, ArticleHooks) {
  TmwWiki wiki;
  TmwArticle article;
  // With no callbacks set, each request answers false or null.
  EXPECT_FALSE(wiki.TitleExists("a", 1));
  EXPECT_EQ(wiki.GetArticleByTitle("a", 1), nullptr);
  EXPECT_EQ(wiki.GetArticleById(1), nullptr);
  EXPECT_FALSE(wiki.ReleaseArticle(&article));

  std::string asked;
  wiki.OnTitleExists = [&](const char* t, int32_t n) { return std::string(t, n) == "A"; };
  wiki.OnGetArticleByTitle = [&](const char* t, int32_t n) {
    asked.assign(t, n);
    return &article;
  };
  int released = 0;
  // The flag arrives as true and is what ReleaseArticle returns, so a callback that ignores it
  // reports success. Here the first release keeps it true and the second turns it false.
  wiki.OnReleaseArticle = [&](TmwArticle* a, bool& handled) {
    EXPECT_TRUE(handled);
    EXPECT_EQ(a, &article);
    ++released;
    handled = released == 1;
  };
  EXPECT_TRUE(wiki.TitleExists("A", 1));
  EXPECT_FALSE(wiki.TitleExists("B", 1));
  EXPECT_EQ(wiki.GetArticleByTitle("Foo", 3), &article);
  EXPECT_EQ(asked, "Foo");
  EXPECT_TRUE(wiki.ReleaseArticle(&article));
  EXPECT_FALSE(wiki.ReleaseArticle(&article));
}
