// The article store over small database files written as the importer writes them:
// opening (site settings, namespaces, failures), exact fetches by title and id, redirects,
// the reference-counted cache at its limit, inflating stored texts, random pages and the
// title and full-text search with its page fragment.

#include "wiki/mwWikiDB.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Filler(int i) {
  std::string s = std::to_string(i);
  return std::string(3 - std::min<size_t>(3, s.size()), '0') + s;
}

// Opens a file written from Pages (and Site) and checks on the way out that every article
// handed out was handed back.
class StoreTest : public ::testing::Test {
protected:
  void TearDown() override {
    EXPECT_EQ(Store.HeldArticleCount(), 0) << "an article was not handed back";
    Store.Close();
  }
  void Open(const std::vector<TestWikiPage>& pages, const TestWikiSite& site = TestWikiSite()) {
    WriteTestWikiFile(Path, site, pages);
    Store.Open(UTF8Decode(Path));
  }
  // The ids in the cache chain, most recently used first.
  std::vector<int64_t> CachedIds() const {
    std::vector<int64_t> ids;
    for (const TmwArticleForCache* a = Store.GetCacheHead(); a; a = a->Next)
      ids.push_back(a->Id);
    return ids;
  }

  TempFolder Temp;
  std::string Path = (Temp.Path() / "store.dorv").string();
  TmwWikiDB Store;
};

const std::vector<TestWikiPage>& Pages() {
  static const std::vector<TestWikiPage> pages = {
      {1, "Main Page", "Welcome to the wiki."},
      {2, "Apple", "An apple is a fruit.", "2001-01-01T00:00:00Z"},
      {3, "apple", "Lower-case apple."},
      {4, "Fruit", "#REDIRECT [[apple#Colour]]"},
      {5, "Lost", "#REDIRECT [[Nowhere]]"},
      {6, "Empty", ""},
      {7, "Talk:Apple", "Talk about apples."},
      {8, "Caf\xC3\xA9", "Caf\xC3\xA9 text"},
      {9, "What?", "A question."},
      {10, "Pear", std::string(300000, 'p') + "end"},
  };
  return pages;
}

TEST_F(StoreTest, OpenReadsSiteSettingsAndNameSpaces) {
  struct Case {
    std::string language, base, caseRule, expectLanguage;
    bool expectFirstLetter;
  } cases[] = {
      {"de", "http://de.example.org/wiki/Hauptseite", "first-letter", "de", true},
      {"", "", "case-sensitive", "en", false},
      {"xx", "", "", "en", false},
      {"es", "http://es.example.org/", "First-letter", "es", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language + "/" + c.caseRule);
    TestWikiSite site;
    site.Language = c.language;
    site.Base = c.base;
    site.Case = c.caseRule;
    site.NameSpaces.push_back({100, "Portal"});
    Store.BaseUrl = "http://kept.example.org/";
    Open(Pages(), site);
    EXPECT_EQ(Store.GetLanguageCode(), c.expectLanguage);
    EXPECT_EQ(Store.BaseUrl, c.base.empty() ? "http://kept.example.org/" : c.base);
    EXPECT_EQ(Store.FirstLetterCase, c.expectFirstLetter);
    ASSERT_NE(Store.NameSpaceById(100), nullptr);
    EXPECT_EQ(Store.NameSpaceById(100)->LocalName, "Portal");
    ASSERT_NE(Store.NameSpaceById(3), nullptr);
    EXPECT_EQ(Store.NameSpaceById(3)->LocalName, "User talk");
    ASSERT_NE(Store.NameSpaceById(0), nullptr);
    EXPECT_TRUE(Store.GetDatabase().GetConnected());
    Store.Close();
    EXPECT_FALSE(Store.GetDatabase().GetConnected());
    EXPECT_EQ(Store.GetNameSpaces(), nullptr);
  }
}

TEST_F(StoreTest, OpenFailuresRaiseAndCloseRecovers) {
  // A missing file.
  EXPECT_THROW(Store.Open(UTF8Decode(Path + ".missing")), EFOpenError);
  Store.Close();
  // A file that is no database of this system.
  { std::ofstream(Path, std::ios::binary) << std::string(4096, 'x'); }
  EXPECT_THROW(Store.Open(UTF8Decode(Path)), ESQLite3);
  Store.Close();
  // A database of this system without the wiki's tables.
  WriteTestWikiFile(Path, TestWikiSite(), {});
  {
    TKySQLite3Database db;
    db.SetDatabaseName(UTF8Decode(Path));
    db.SetConnected(true);
    ASSERT_EQ(sqlite3_exec(db.Handle, "DROP TABLE o", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_THROW(Store.Open(UTF8Decode(Path)), ESQLite3);
  Store.Close();
  EXPECT_EQ(Store.GetNameSpaces(), nullptr);
  // After the failures a good file opens; opening it again while open is refused and
  // leaves the open store as it was.
  Open(Pages());
  Store.AddNameSpace(100, "Portal");
  try {
    Store.Open(UTF8Decode(Path));
    ADD_FAILURE() << "opened twice";
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.GetMessage(), SDatabaseOpen);
  }
  EXPECT_NE(Store.NameSpaceById(100), nullptr);
  EXPECT_TRUE(Store.TitleExists("Apple", 5));
}

TEST_F(StoreTest, FilesThatCannotBeOpenedAreNamedInTheMessage) {
  // A good file written once; the damaged one keeps only its first page.
  WriteTestWikiFile(Path, TestWikiSite(), Pages());
  std::string good;
  {
    std::ifstream in(Path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string notWiki = "The file " + Path + " is not a Vellumor database";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"an empty file", "", notWiki},
      {"a text file", std::string(4096, 'x'), notWiki},
      {"a damaged file", good.substr(0, 2048),
       "The database file " + Path + " is damaged: it holds 1 of the " +
           std::to_string(good.size() / 2048) + " pages its header records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << c.bytes;
    try {
      Store.Open(UTF8Decode(Path));
      ADD_FAILURE() << "opened";
    } catch (const ESQLite3& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
    }
    Store.Close();
  }
  // A database of this system that lacks one of the wiki's tables is no wiki either.
  WriteTestWikiFile(Path, TestWikiSite(), {});
  {
    TKySQLite3Database db;
    db.SetDatabaseName(UTF8Decode(Path));
    db.SetConnected(true);
    ASSERT_EQ(sqlite3_exec(db.Handle, "DROP TABLE si", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  try {
    Store.Open(UTF8Decode(Path));
    ADD_FAILURE() << "opened";
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.GetMessage(), notWiki);
  }
}

TEST_F(StoreTest, FetchByTitleIsExactAfterTheFoldedLookup) {
  Open(Pages());
  struct Case {
    std::string title;
    int64_t id; // 0: not found
  } cases[] = {
      {"Apple", 2},   {"apple", 3}, {"APPLE", 0},      {"Caf\xC3\xA9", 8}, {"CAF\xC3\x89", 0},
      {"Nowhere", 0}, {"", 0},      {"Talk:Apple", 7}, {"Apple ", 0},      {"Empty", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Store.TitleExists(c.title.data(), int32_t(c.title.size())), c.id != 0);
    TmwArticle* a = Store.GetArticleByTitle(c.title.data(), int32_t(c.title.size()));
    EXPECT_EQ(a ? a->Id : 0, c.id);
    if (a) {
      EXPECT_EQ(a->Title, c.title);
      EXPECT_TRUE(Store.ReleaseArticle(a));
    }
    // Known now from the cache, and still exact.
    EXPECT_EQ(Store.TitleExists(c.title.data(), int32_t(c.title.size())), c.id != 0);
  }
  TmwArticle* a = Store.GetArticleByTitle("Apple", 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Text, "An apple is a fruit.");
  EXPECT_DOUBLE_EQ(a->Timestamp, 2451910.5);
  Store.ReleaseArticle(a);
}

TEST_F(StoreTest, FetchByIdAndInflatedTexts) {
  Open(Pages());
  for (const TestWikiPage& page : Pages()) {
    SCOPED_TRACE(page.Title);
    TmwArticle* a = Store.GetArticleById(page.Id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Title, page.Title);
    EXPECT_EQ(a->Text, page.Text);
    Store.ReleaseArticle(a);
  }
  EXPECT_EQ(Store.GetArticleById(999), nullptr);
  EXPECT_EQ(Store.GetArticleById(0), nullptr);
  EXPECT_EQ(Store.GetArticleById(-1), nullptr);
}

TEST_F(StoreTest, RedirectsAreFollowedOnce) {
  std::vector<TestWikiPage> pages = Pages();
  pages.push_back({11, "Chain", "#REDIRECT [[Fruit]]"});
  Open(pages);
  struct Case {
    std::string title;
    int64_t id;
    std::string from, target;
  } cases[] = {
      {"Fruit", 2, "Fruit", "Apple#Colour"}, // the site capitalises the first letter
      {"Lost", 5, "", ""},                   // a missing target: the redirect itself
      {"Chain", 4, "Chain", "Fruit"},        // one redirect only
      {"Apple", 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string from = "x", target = "x";
    TmwArticle* a = Store.FetchArticleByTitle(c.title, from, target);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Id, c.id);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(target, c.target);
    Store.ReleaseArticle(a);
    Store.FirstLetterCase = false;
    a = Store.FetchArticleByTitle(c.title, from, target);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Id, c.title == "Fruit" ? 3 : c.id) << "exact target without the rule";
    Store.ReleaseArticle(a);
    Store.FirstLetterCase = true;
    TmwArticle* b = Store.FetchArticleById(
        [&] {
          for (auto& p : pages)
            if (p.Title == c.title) return p.Id;
          return int64_t(0);
        }(),
        from, target);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Id, c.id);
    EXPECT_EQ(from, c.from);
    Store.ReleaseArticle(b);
  }
}

TEST_F(StoreTest, CacheCountsHoldersAndTrimsTheLeastRecentlyUsed) {
  std::vector<TestWikiPage> pages;
  for (int i = 1; i <= 300; ++i)
    pages.push_back({i, "Page " + Filler(i), "Text " + Filler(i)});
  Open(pages);

  // The same title twice: one object with two holders, cached after both let go.
  TmwArticle* a = Store.GetArticleByTitle("Page 001", 8);
  TmwArticle* b = Store.GetArticleById(1);
  ASSERT_EQ(a, b);
  auto* cached = dynamic_cast<TmwArticleForCache*>(a);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->RefCount, 2);
  Store.ReleaseArticle(a);
  Store.ReleaseArticle(b);
  EXPECT_EQ(cached->RefCount, 0);
  EXPECT_EQ(Store.GetCacheCount(), 1);

  // 257 held articles all stay.
  std::vector<TmwArticle*> held;
  for (int i = 1; i <= 257; ++i)
    held.push_back(Store.GetArticleById(i));
  EXPECT_EQ(Store.GetCacheCount(), 257);
  for (TmwArticle* h : held)
    Store.ReleaseArticle(h);
  EXPECT_EQ(Store.GetCacheCount(), 257);
  // A hit moves page 1 to the front; the next new article trims back to 256, dropping
  // page 2, the least recently used, and keeping page 1.
  Store.ReleaseArticle(Store.GetArticleById(1));
  Store.ReleaseArticle(Store.GetArticleById(258));
  std::vector<int64_t> ids = CachedIds();
  EXPECT_EQ(Store.GetCacheCount(), 256);
  ASSERT_EQ(ids.size(), 256u);
  EXPECT_EQ(ids.front(), 258);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids.back(), 4);
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).count(2), 0u);
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).count(3), 0u);

  // A held entry at the tail is skipped by the trim, the next unheld one goes.
  TmwArticle* tail = Store.GetArticleById(4); // moves to the front
  Store.ReleaseArticle(tail);
  ids = CachedIds();
  const int64_t oldest = ids.back();
  TmwArticle* keep = Store.GetArticleById(oldest);
  Store.ReleaseArticle(Store.GetArticleById(259));
  EXPECT_EQ(Store.GetCacheCount(), 256);
  ids = CachedIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), oldest), ids.end());
  Store.ReleaseArticle(keep);

  // The count of the cache chain and of its indexes agree after every change.
  EXPECT_EQ(ids.size(), size_t(Store.GetCacheCount()));
  EXPECT_EQ(Store.GetCacheTail()->Id, ids.back());
}

TEST_F(StoreTest, HookArticlesAndForeignArticlesAreNotCounted) {
  Open(Pages());
  TmwArticle own;
  own.Title = "Hooked";
  Store.OnGetArticleByTitle = [&](const char* t, int32_t n) {
    return std::string(t, n) == "Hooked" ? &own : nullptr;
  };
  EXPECT_EQ(Store.GetArticleByTitle("Hooked", 6), &own);
  EXPECT_EQ(Store.GetCacheCount(), 0);
  EXPECT_FALSE(Store.ReleaseArticle(&own));
  EXPECT_FALSE(Store.ReleaseArticle(nullptr));
  TmwArticle* a = Store.GetArticleByTitle("Apple", 5);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(Store.ReleaseArticle(a));
}

TEST_F(StoreTest, HeldArticlesAreReportedBeforeClosing) {
  Open(Pages());
  TmwArticle* a = Store.GetArticleByTitle("Apple", 5);
  TmwArticle* b = Store.GetArticleByTitle("Apple", 5);
  EXPECT_EQ(Store.HeldArticleCount(), 1);
  Store.ReleaseArticle(a);
  EXPECT_EQ(Store.HeldArticleCount(), 1);
  // Closing while an article is held is a programming error that debug builds stop at.
  EXPECT_DEBUG_DEATH(Store.Close(), "still held");
  if (Store.GetDatabase().GetConnected()) Store.ReleaseArticle(b);
}

std::string Repeat(const std::string& s, size_t bytes) {
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes)
    out += s;
  out.resize(bytes);
  return out;
}

// A deflated text one byte longer than InflateText accepts.
const std::string& OversizedBlob() {
  static const std::string blob = TestDeflate(std::string(mwInflateLimit + 1, 'z'), 1);
  return blob;
}

TEST(InflateText, TextsDamageAndTheLimit) {
  const std::string text = Repeat("The quick brown fox. ", 100000);
  const std::string packed = TestDeflate(text);
  struct Case {
    std::string name, data, expect;
  } cases[] = {
      {"empty", "", ""},
      {"short", TestDeflate("abc"), "abc"},
      {"exactly 256 bytes", TestDeflate(std::string(256, 'x')), std::string(256, 'x')},
      {"incompressible", TestDeflate(Repeat("\x01\x9f\x33\xc4\x7e", 5000)),
       Repeat("\x01\x9f\x33\xc4\x7e", 5000)},
      {"large", packed, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InflateText(c.data.data(), int32_t(c.data.size())), c.expect);
  }
  EXPECT_EQ(InflateText(packed.data(), -5), "");
  EXPECT_EQ(InflateText(nullptr, 5), "");

  // Damage is never part of a text: a stream that fails to decode, is cut before its end
  // (anywhere, even in its last byte) or has bytes after its end.
  const std::string page = TestWikiPages(31)[30].Text;
  std::string inverted = TestDeflate(page);
  for (size_t i = inverted.size() / 2 - 4; i < inverted.size() / 2 + 4; ++i)
    inverted[i] = static_cast<char>(~inverted[i]);
  const std::pair<std::string, std::string> damaged[] = {
      {"not deflate", "\xff\xff\xff\xff"},
      {"cut in half", packed.substr(0, packed.size() / 2)},
      {"last byte lost", packed.substr(0, packed.size() - 1)},
      {"a byte after the end", TestDeflate("abc") + "x"},
      {"two texts", TestDeflate("abc") + TestDeflate("def")},
      {"8 bytes inverted", inverted},
  };
  for (const auto& [name, data] : damaged) {
    SCOPED_TRACE(name);
    EXPECT_THROW(InflateText(data.data(), int32_t(data.size())), EmwDamagedText);
  }

  // The limit: exactly 64 MiB inflates, one byte more is refused.
  const std::string atLimit = TestDeflate(std::string(mwInflateLimit, 'z'), 1);
  EXPECT_EQ(InflateText(atLimit.data(), int32_t(atLimit.size())).size(), mwInflateLimit);
  EXPECT_THROW(InflateText(OversizedBlob().data(), int32_t(OversizedBlob().size())), EmwError);
  // Cut inside the limit's last block: damaged, however full the text already is.
  const std::string atLimitCut = atLimit.substr(0, atLimit.size() - 1);
  EXPECT_THROW(InflateText(atLimitCut.data(), int32_t(atLimitCut.size())), EmwDamagedText);
}

TEST_F(StoreTest, TooLongTextRaisesAndLeavesTheStoreUsable) {
  std::vector<TestWikiPage> pages = Pages();
  pages.push_back({20, "Bomb", "\x01RAW:" + OversizedBlob()});
  Open(pages);
  EXPECT_THROW(Store.GetArticleByTitle("Bomb", 4), EmwError);
  EXPECT_THROW(Store.GetArticleById(20), EmwError);
  EXPECT_EQ(Store.GetCacheCount(), 0);
  TmwArticle* a = Store.GetArticleByTitle("Apple", 5);
  ASSERT_NE(a, nullptr);
  Store.ReleaseArticle(a);
  EXPECT_TRUE(Store.TitleExists("Bomb", 4));
}

// A database of 300 pages with 8 bytes inverted inside the stored text of one page, and a
// page whose stored text was cut: each is refused with a message naming it and the file,
// by title and by id, is not cached, and every other page reads as it was written.
TEST_F(StoreTest, DamagedPageTextsAreNamedNeverShownInPart) {
  std::vector<TestWikiPage> pages = TestWikiPages(300);
  pages.push_back({301, "Cut", "\x01RAW:" + TestDeflate(pages[0].Text).substr(0, 40)});
  WriteTestWikiFile(Path, TestWikiSite(), pages);
  DamageStoredText(Path, pages[30].Text);
  Store.Open(UTF8Decode(Path));
  for (const auto& [title, id] : {std::pair<std::string, int64_t>{"P31", 31}, {"Cut", 301}}) {
    SCOPED_TRACE(title);
    const std::string message = "The text of page " + title + " in " + Path + " is damaged";
    for (int byId = 0; byId < 2; ++byId) {
      try {
        byId ? Store.GetArticleById(id)
             : Store.GetArticleByTitle(title.data(), int32_t(title.size()));
        ADD_FAILURE() << "the damaged text was handed out";
      } catch (const EmwDamagedText& e) {
        EXPECT_EQ(e.GetMessage(), message);
      }
    }
    EXPECT_TRUE(Store.TitleExists(title.data(), int32_t(title.size())));
  }
  EXPECT_EQ(Store.GetCacheCount(), 0);
  for (const TestWikiPage& page : pages) {
    if (page.Id == 31 || page.Id == 301) continue;
    TmwArticle* a = Store.GetArticleById(page.Id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Text, page.Text);
    Store.ReleaseArticle(a);
  }
}

TEST_F(StoreTest, RandomPagesComeFromTheMainNameSpace) {
  // Empty: 0.
  Open({});
  EXPECT_EQ(Store.RandomArticleId(), 0);
  Store.Close();
  // One page.
  Open({{42, "Only", "x"}});
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Store.RandomArticleId(), 42);
  Store.Close();
  // Only talk pages: no main-namespace page is ever answered.
  Open({{1, "Talk:A", "x"}, {2, "Talk:B", "x"}, {3, "User:C", "x"}});
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Store.RandomArticleId(), 0);
  Store.Close();
  // Every tenth page is in the main namespace, the highest ids are talk pages.
  std::vector<TestWikiPage> pages;
  std::set<int64_t> main;
  for (int i = 1; i <= 400; ++i) {
    const bool isMain = i % 10 == 0 && i < 380;
    pages.push_back({i, (isMain ? "Article " : "Talk:Article ") + Filler(i), "x"});
    if (isMain) main.insert(i);
  }
  Open(pages);
  std::set<int64_t> seen;
  for (int i = 0; i < 300; ++i) {
    const int64_t id = Store.RandomArticleId();
    EXPECT_TRUE(id == 0 || main.count(id)) << id;
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 10u);
}

// The fragment between two markers, for compact expectations.
size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
    ++n;
  return n;
}

class SearchTest : public StoreTest {
protected:
  void SetUp() override {
    std::vector<TestWikiPage> pages = {
        {1, "Apple", "x"},        {2, "apple", "x"},  {3, "Apple pie", "x"},
        {4, "Green apple", "x"},  {5, "Banana", "x"}, {6, "What?", "x"},
        {7, "a<b", "x"},          {8, "C++", "x"},    {9, "Solo", "x"},
        {10, "Caf\xC3\xA9", "x"},
    };
    for (int i = 1; i <= 40; ++i)
      pages.push_back({100 + i, "Item " + Filler(i), "x"});
    Open(pages);
  }
  void TearDown() override {
    SetTickCountSource(nullptr);
    StoreTest::TearDown();
  }
};

TEST_F(SearchTest, ResultsFragments) {
  struct Case {
    std::string text;
    bool fullText;
    int32_t count;
    int64_t firstId;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
  } cases[] = {
      // One whole match without full text: no second phase.
      {"solo",
       false,
       1,
       9,
       {"<p><b>Search results for: solo</b><p><p><b>Full Matches</b></p><ul>"
        "<li><a href=\"/wiki/Solo\">Solo</a></li></ul>"},
       {"Partial"}},
      // Two whole matches, then the titles sorting from the text on (the whole matches
      // among them again) up to the 31st title.
      {"APPLE",
       false,
       31,
       1,
       {"<p><b>Full Matches</b></p><ul><li><a href=\"/wiki/Apple\">Apple</a></li>"
        "<li><a href=\"/wiki/apple\">apple</a></li></ul><p><b>Partial Matches</b></p><ul>",
        "Too many results. Narrow down your search by adding more terms.</li></ul>"},
       {"No Matches"}},
      // Full text: the titles holding the word, but not those equal to the text.
      {"apple",
       true,
       4,
       1,
       {"<p><b>Partial Matches</b></p><ul>", "Apple_pie", "Green_apple"},
       {"Too many"}},
      {"Solo", true, 1, 9, {"Full Matches"}, {"Partial"}},
      // 40 titles hold "item": 31 listed, then the note.
      {"item",
       true,
       31,
       101,
       {"Item_031",
        "<li>Too many results. Narrow down your search by adding more terms.</li></ul>"},
       {"Item_032", "Full Matches"}},
      {"zzzz", true, 0, 0, {"<b>No Matches Found</b>"}, {"<ul>"}},
      {"zzzz", false, 0, 0, {"<b>No Matches Found</b>"}, {"<ul>"}},
      // Escaping of the text and of titles in links.
      {"a<b", false, 1, 7, {"results for: a&lt;b</b>", "href=\"/wiki/a%3Cb\">a&lt;b</a>"}, {}},
      {"what?", false, 1, 6, {"href=\"/wiki/What%3F\">What?</a>"}, {}},
      {"caf\xC3\x89", false, 1, 10, {"href=\"/wiki/Caf%C3%A9\">Caf\xC3\xA9</a>"}, {}},
      // Text that is no valid UTF-8 reaches neither the engine nor the page as it is.
      {"Solo\xff", false, 1, 6, {"Solo\xEF\xBF\xBD</b>"}, {"\xff", "Full Matches"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.fullText ? " (full text)" : ""));
    int64_t firstId = -1;
    std::string html;
    EXPECT_EQ(Store.Search(c.text, firstId, html, c.fullText, 5000), c.count);
    EXPECT_EQ(firstId, c.firstId);
    for (const std::string& s : c.contains)
      EXPECT_NE(html.find(s), std::string::npos) << s << "\n" << html;
    for (const std::string& s : c.absent)
      EXPECT_EQ(html.find(s), std::string::npos) << s << "\n" << html;
    EXPECT_EQ(CountOf(html, "<ul>"), CountOf(html, "</ul>"));
    EXPECT_LE(CountOf(html, "<li><a"), 32u);
  }
}

TEST_F(SearchTest, FortyWholeMatchesListThirtyOneThenOneMore) {
  std::vector<TestWikiPage> pages;
  for (int i = 1; i <= 40; ++i)
    pages.push_back({i, i % 2 ? "Same" : "SAME", "x"});
  Store.Close();
  Open(pages);
  int64_t firstId = 0;
  std::string html;
  EXPECT_EQ(Store.Search("same", firstId, html, false, 5000), 32);
  const std::string full = html.substr(0, html.find("Partial Matches"));
  EXPECT_EQ(CountOf(full, "<li><a"), 31u);
  EXPECT_EQ(CountOf(html, "<li><a"), 32u);
  EXPECT_NE(html.find("Too many"), std::string::npos);
}

TEST_F(SearchTest, SecondPhaseStopsAtTheTimeLimit) {
  // Every reading of the clock is 1 s later, across the wrap of the 32-bit counter.
  uint64_t now = 0xFFFFF000ull;
  SetTickCountSource([&] { return now += 1000; });
  int64_t firstId = 0;
  std::string html;
  const int32_t count = Store.Search("item", firstId, html, true, 2500);
  EXPECT_EQ(count, 3);
  EXPECT_NE(html.find("<li>Search aborted due to timeout ...</li></ul>"), std::string::npos)
      << html;
  EXPECT_EQ(html.find("Too many"), std::string::npos);
}

TEST_F(SearchTest, RejectedFullTextQueryRaises) {
  int64_t firstId = 0;
  std::string html;
  for (const char* query : {"\"unbalanced", "a OR", "(a", "NEAR", "a) b"}) {
    SCOPED_TRACE(query);
    EXPECT_THROW(Store.Search(query, firstId, html, true, 5000), ESQLite3);
  }
  // The store goes on working.
  EXPECT_EQ(Store.Search("Solo", firstId, html, false, 5000), 1);
}

} // namespace
