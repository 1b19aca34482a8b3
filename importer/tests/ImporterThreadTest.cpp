// The import worker and the database writer: the sample dump becomes the file a reader
// expects (checked against the dump read with the XML library's document parser), dumps
// with the edge cases of real exports store what they hold, damaged dumps fail with a
// clear text and leave no committed rows, and pause, cancel and failing progress handlers
// end the import as the user asked.
#include "importer/tests/support/ImportTestSupport.h"

#include "platform/rtl/Thread.h"
#include "platform/rtl/WinBase.h"
#include "wiki/mwWikiDB.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const std::string SamplePath =
    std::string(VELLUMOR_TESTDATA_DIR) + "/sample-pages-articles.xml.bz2";

// The Julian day of an ISO 8601 UTC text such as 2010-04-30T17:05:00Z.
double JulianDay(const std::string& Iso) {
  std::tm tm{};
  EXPECT_TRUE(strptime(Iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) != nullptr) << Iso;
  return static_cast<double>(timegm(&tm)) / 86400.0 + 2440587.5;
}

std::string ChildText(xmlNodePtr Node, const char* Name) {
  for (xmlNodePtr child = Node->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST Name) == 0) {
      xmlChar* text = xmlNodeGetContent(child);
      std::string value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      return value;
    }
  return "";
}

struct TDumpPage {
  std::string Title, Timestamp, Text;
};

// The pages of a dump document by id, read with the document parser: the last revision's
// time stamp and text.
std::map<int64_t, TDumpPage> PagesOf(const std::string& Xml) {
  std::map<int64_t, TDumpPage> pages;
  xmlDocPtr doc =
      xmlReadMemory(Xml.data(), static_cast<int>(Xml.size()), nullptr, nullptr, XML_PARSE_HUGE);
  EXPECT_NE(doc, nullptr);
  for (xmlNodePtr page = xmlDocGetRootElement(doc)->children; page != nullptr; page = page->next) {
    if (page->type != XML_ELEMENT_NODE || xmlStrcmp(page->name, BAD_CAST "page") != 0) continue;
    TDumpPage& p = pages[std::stoll(ChildText(page, "id"))];
    p.Title = ChildText(page, "title");
    for (xmlNodePtr rev = page->children; rev != nullptr; rev = rev->next)
      if (rev->type == XML_ELEMENT_NODE && xmlStrcmp(rev->name, BAD_CAST "revision") == 0) {
        p.Timestamp = ChildText(rev, "timestamp");
        p.Text = ChildText(rev, "text");
      }
  }
  xmlFreeDoc(doc);
  return pages;
}

std::string Decompress(const std::string& Path) {
  TTempFile plain(".xml");
  EXPECT_EQ(std::system(("bzip2 -dc '" + Path + "' > '" + plain.Path() + "'").c_str()), 0);
  return plain.Read();
}

TEST(ImporterThread, SampleDumpBecomesTheDatabaseFileReadersExpect) {
  TTempFile db(".dorv");
  const TImportRun run = RunImport(SystemNameToWide(SamplePath), db.WidePath(), 64 << 20, 16);
  ASSERT_EQ(run.ErrorText, "");
  EXPECT_EQ(run.PageCount, 46u);

  // The reports: every 16 pages, then the index and the commit; the percentage grows to
  // the whole file.
  ASSERT_GE(run.Reports.size(), 4u);
  EXPECT_EQ(run.Reports[0].Stage, 0);
  EXPECT_EQ(run.Reports[0].PageCount, 16u);
  EXPECT_EQ(run.Reports[1].PageCount, 32u);
  EXPECT_EQ(run.Reports[run.Reports.size() - 2].Stage, 1);
  EXPECT_EQ(run.Reports.back().Stage, 2);
  EXPECT_EQ(run.Reports.back().Title, "Quotes and formatting");
  EXPECT_DOUBLE_EQ(run.Reports.back().Percent, 100.0);
  EXPECT_GT(run.Reports.back().MemoryUsed, 0);
  EXPECT_GE(run.Reports.back().MemoryHighwater, run.Reports.back().MemoryUsed);

  // The file: header string, page size, schema format.
  const std::string bytes = db.Read();
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("Vellumor DB 1.1\0", 16));
  EXPECT_EQ((uint8_t(bytes[16]) << 8) | uint8_t(bytes[17]), 2048);
  EXPECT_EQ(uint8_t(bytes[47]), 4); // schema format
  EXPECT_EQ(uint8_t(bytes[59]), 1); // text encoding UTF-8

  TReadConnection read(db.Path());
  EXPECT_EQ(read.Rows("SELECT type, name, sql FROM sqlite_master WHERE name IN "
                      "('si','ns','o','n','t','n_value_idx') ORDER BY rowid"),
            (std::vector<std::string>{
                "table|si|CREATE TABLE si(si_key TEXT UNIQUE NOT NULL,si_value TEXT NOT NULL)",
                "table|ns|CREATE TABLE ns(ns_id INTEGER PRIMARY KEY NOT NULL,ns_value TEXT NOT "
                "NULL)",
                "table|o|CREATE TABLE o(o_key text unique,o_value)",
                "table|n|CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)",
                "table|t|CREATE TABLE t(t_id INTEGER PRIMARY KEY,t_timestamp DOUBLE,t_text BLOB)",
                "index|n_value_idx|CREATE INDEX n_value_idx ON n_content(c0n_value COLLATE "
                "UNIFOLD)"}));
  EXPECT_EQ(read.Rows("SELECT si_key, si_value FROM si ORDER BY rowid"),
            (std::vector<std::string>{"sitename|Vellumorpedia",
                                      "base|http://en.vellumor.example/wiki/Main_Page",
                                      "case|first-letter"}));
  EXPECT_EQ(read.Rows("SELECT o_key, o_value FROM o"), (std::vector<std::string>{"lang|en"}));
  EXPECT_EQ(read.Int("SELECT count(*) FROM ns"), 20);
  EXPECT_EQ(read.Rows("SELECT ns_id, quote(ns_value) FROM ns WHERE ns_id IN (-2, 0, 101)"),
            (std::vector<std::string>{"-2|'Media'", "0|''", "101|'Portal talk'"}));

  // Every page as the document parser reads it: one n row and one t row with its id.
  const std::map<int64_t, TDumpPage> pages = PagesOf(Decompress(SamplePath));
  ASSERT_EQ(pages.size(), 46u);
  EXPECT_EQ(read.Int("SELECT count(*) FROM n_content"), 46);
  EXPECT_EQ(read.Int("SELECT count(*) FROM t"), 46);
  size_t emptyTexts = 0;
  for (const auto& [id, page] : pages) {
    SCOPED_TRACE(page.Title);
    EXPECT_EQ(read.Rows("SELECT c0n_value FROM n_content WHERE docid = " + std::to_string(id)),
              std::vector<std::string>{page.Title});
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(read.Handle(),
                                 "SELECT typeof(t_timestamp), t_timestamp, typeof(t_text), "
                                 "t_text FROM t WHERE t_id = ?",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(statement, 1, id);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "real");
    EXPECT_NEAR(sqlite3_column_double(statement, 1), JulianDay(page.Timestamp), 1e-6);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), "blob");
    const int length = sqlite3_column_bytes(statement, 3);
    EXPECT_TRUE(Inflate(sqlite3_column_blob(statement, 3), length) == page.Text);
    // The very bytes of one raw deflate at level 9, whichever thread compressed the text.
    std::vector<unsigned char> expected(page.Text.size() + 1000);
    uint32_t expectedLength = static_cast<uint32_t>(expected.size());
    ASSERT_EQ(TImporterThread::CompressText(page.Text.data(),
                                            static_cast<int32_t>(page.Text.size()), expectedLength,
                                            expected.data()),
              1);
    if (page.Text.empty()) expectedLength = 0;
    ASSERT_EQ(length, static_cast<int>(expectedLength));
    if (expectedLength > 0) {
      EXPECT_EQ(std::memcmp(sqlite3_column_blob(statement, 3), expected.data(), expectedLength), 0);
    }
    if (page.Text.empty()) {
      EXPECT_EQ(length, 0);
      ++emptyTexts;
    }
    sqlite3_finalize(statement);
  }
  EXPECT_GE(emptyTexts, 1u);

  // The title index under "UNIFOLD": lookups ignore letter case in every script, and the
  // full-text table finds words of titles.
  EXPECT_EQ(read.Rows("SELECT c0n_value FROM n_content WHERE c0n_value = 'МОСКВА' COLLATE "
                      "UNIFOLD"),
            std::vector<std::string>{"Москва"});
  EXPECT_EQ(read.Rows("EXPLAIN QUERY PLAN SELECT docid FROM n_content WHERE c0n_value = "
                      "'zürich' COLLATE UNIFOLD")
                    .back()
                    .find("n_value_idx") != std::string::npos,
            true);
  EXPECT_EQ(read.Rows("SELECT n_value FROM n WHERE n_value MATCH 'ZÜRICH'"),
            std::vector<std::string>{"Zürich"});
  EXPECT_EQ(read.Rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});

  // The wiki engine's article store opens the file and serves its pages.
  TmwWikiDB store;
  store.Open(db.WidePath());
  for (const auto& [id, page] : pages) {
    SCOPED_TRACE(page.Title);
    TmwArticle* article =
        store.GetArticleByTitle(page.Title.data(), static_cast<int32_t>(page.Title.size()));
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->Id, id);
    EXPECT_TRUE(article->Text == page.Text);
    EXPECT_NEAR(article->Timestamp, JulianDay(page.Timestamp), 1e-6);
    store.ReleaseArticle(article);
  }
  store.Close();
}

// The rows a finished import stored, for the edge-case table.
struct TStored {
  std::vector<std::string> Pages; // "id|title|Julian day|blob|text"
  std::vector<std::string> Namespaces;
  std::vector<std::string> Options;
};

TStored StoredRows(const std::string& Path) {
  TReadConnection read(Path);
  TStored stored;
  stored.Pages = read.Rows("SELECT n.docid, n.c0n_value, CASE WHEN t.t_timestamp IS NULL THEN "
                           "'NULL' ELSE printf('%.6f', t.t_timestamp) END, typeof(t.t_text), "
                           "t.t_text "
                           "FROM n_content n JOIN t ON t.t_id = n.docid ORDER BY n.docid");
  stored.Namespaces = read.Rows("SELECT ns_id, ns_value FROM ns ORDER BY ns_id");
  stored.Options = read.Rows("SELECT o_key, o_value FROM o");
  EXPECT_EQ(read.Int("SELECT count(*) FROM n_content"), read.Int("SELECT count(*) FROM t"));
  EXPECT_EQ(read.Int("SELECT count(*) FROM sqlite_master WHERE name = 'n_value_idx'"), 1);
  return stored;
}

TEST(ImporterThread, DumpsStoreWhatTheyHold) {
  const std::string ts = "2010-04-30T17:05:00Z";
  const std::string jd = "2455317.211806|blob";
  const std::string big((10 << 20) + 1000, 'x'); // above the XML library's 10 MB text limit
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> pages;
    std::string rootAttributes = " xml:lang=\"en\"";
  } cases[] = {
      {"no pages", "", {}},
      {"two revisions keep the last one",
       "<page><title>A</title><id>5</id>"
       "<revision><id>1</id><timestamp>2001-01-01T00:00:00Z</timestamp><text>first</text></"
       "revision>"
       "<revision><id>2</id><timestamp>" +
           ts + "</timestamp><text>second</text></revision></page>",
       {"5|A|" + jd + "|second"}},
      {"empty and missing text elements store zero bytes",
       "<page><title>A</title><id>1</id><revision><timestamp>" + ts +
           "</timestamp>"
           "<text/></revision></page>"
           "<page><title>B</title><id>2</id><revision><timestamp>" +
           ts +
           "</timestamp>"
           "<text></text></revision></page>"
           "<page><title>C</title><id>3</id><revision><timestamp>" +
           ts +
           "</timestamp>"
           "</revision></page>",
       {"1|A|" + jd + "|", "2|B|" + jd + "|", "3|C|" + jd + "|"}},
      {"text in several nodes is kept whole",
       "<page><title>A &amp; B</title><id>1</id><revision><timestamp>" + ts +
           "</timestamp>"
           "<text>one <![CDATA[<two>]]> &lt;three&gt;<!-- c --> four</text></revision></page>"
           "<page><title>  </title><id>2</id><revision><timestamp>" +
           ts +
           "</timestamp>"
           "<text xml:space=\"preserve\">   \n  </text></revision></page>",
       {"1|A & B|" + jd + "|one <two> <three> four", "2|  |" + jd + "|   \n  "}},
      {"values of one page do not leak into the next",
       "<page><title>A</title><id>1</id><revision><timestamp>" + ts +
           "</timestamp>"
           "<text>a</text></revision></page>"
           "<page><title>B</title><id>2</id><revision><timestamp/><text/></revision></page>",
       {"1|A|" + jd + "|a", "2|B|NULL|blob|"}},
      {"64-bit ids and ids of contributors",
       "<page><title>Big</title><id>5000000000</id><revision><id>9</id><timestamp>" + ts +
           "</timestamp><contributor><id/><id>4</id></contributor><text>t</text></revision>"
           "</page>",
       {"5000000000|Big|" + jd + "|t"}},
      {"a page text above 10 MB",
       "<page><title>Huge</title><id>1</id><revision><timestamp>" + ts + "</timestamp><text>" +
           big + "</text></revision></page>",
       {"1|Huge|" + jd + "|" + big}},
      {"no language attribute", "", {}, ""},
      {"a warning of the XML library does not fail the import",
       "",
       {},
       " xml:space=\"bogus\" xml:lang=\"en\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile dump(".xml.bz2"), db(".dorv");
    dump.Write(Bzip2(DumpXml(c.xml, c.rootAttributes)));
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath());
    EXPECT_EQ(run.ErrorText, "");
    EXPECT_EQ(run.PageCount, c.pages.size());
    const TStored stored = StoredRows(db.Path());
    ASSERT_EQ(stored.Pages.size(), c.pages.size());
    for (size_t i = 0; i < c.pages.size(); ++i)
      EXPECT_TRUE(stored.Pages[i] == c.pages[i]) << stored.Pages[i].substr(0, 80);
    EXPECT_EQ(stored.Namespaces, (std::vector<std::string>{"-1|Special", "0|", "10|Template"}));
    EXPECT_EQ(stored.Options, c.rootAttributes.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"lang|en"});
  }
}

// A dump of Count generated pages.
std::string ManyPages(int Count) {
  std::string pages;
  for (int i = 1; i <= Count; ++i)
    pages += PageXml(i, "Page " + std::to_string(i), "Text of page " + std::to_string(i) + ".");
  return DumpXml(pages);
}

// The text of a dump cut off before its document ends ("%s" for the dump's path).
const std::string CutDocument = "XML Parser Error -1: The dump %s ends before the document does";

TEST(ImporterThread, DamagedDumpsFailWithAClearTextAndCommitNothing) {
  const std::string good = DumpXml(PageXml(1, "A", "a") + PageXml(2, "B", "b"));
  const std::string compressed = Bzip2(good);
  // Many pages over several blocks, the CRC of a late block altered: the decoding fails
  // after pages have been stored, and the import still ends with the decoder's text.
  std::string many;
  for (int i = 1; i <= 2000; ++i)
    many += PageXml(i, "Page " + std::to_string(i), "Text " + std::to_string(i * 7919) + " of it.");
  std::string lateBlock = Bzip2(DumpXml(many));
  const std::vector<int64_t> magics = BitPositions(lateBlock, BlockMagicBits);
  EXPECT_GE(magics.size(), 3u);
  const int64_t crcBit = magics.back() + 48;
  lateBlock[crcBit / 8] ^= static_cast<char>(0x80 >> (crcBit % 8));
  // The texts name the file: "%s" stands for the dump's path, "%d" for the database's.
  struct Case {
    const char* name;
    std::string file;
    std::string error; // the beginning of the error text
  } cases[] = {
      {"truncated bzip2", compressed.substr(0, compressed.size() - 20),
       "XML Parser Error -1: %s ends in the middle of a bzip2 stream"},
      {"not compressed", good, "XML Parser Error -1: %s is not a bzip2 file"},
      {"a damaged block after many pages", lateBlock,
       "XML Parser Error -1: CRC error in the bzip2 block at byte " +
           std::to_string(magics.back() / 8) + " (bit " + std::to_string(magics.back() % 8) +
           ") of %s"},
      {"bad XML", Bzip2(DumpXml(PageXml(1, "A", "a") + "<page><title>B</titel></page>")),
       "XML Parser Error -1: Opening and ending tag mismatch: title line 23 and titel in file %s "
       "line 23 column 23"},
      {"document cut short", Bzip2(good.substr(0, good.size() / 2)), CutDocument},
      {"document cut inside a tag", Bzip2(good.substr(0, good.find("<title>B") + 4)), CutDocument},
      {"document cut right after a page", Bzip2(good.substr(0, good.rfind("</page>") + 8)),
       CutDocument},
      {"document cut inside a text", Bzip2(good.substr(0, good.rfind(">b<") + 2)), CutDocument},
      {"a fault in the last bytes of a whole document",
       Bzip2(DumpXml(PageXml(1, "A", "a") + PageXml(2, "B", "b&#0;"))),
       "XML Parser Error -1: xmlParseCharRef: invalid xmlChar value 0 in file %s line"},
      {"empty file", "", "XML Parser Error -1: The dump %s holds no XML"},
      {"empty document", Bzip2(""), "XML Parser Error -1: The dump %s holds no XML"},
      {"white space only", Bzip2(" \n\n "), "XML Parser Error -1: The dump %s holds no XML"},
      {"a page without an id",
       Bzip2(DumpXml("<page><title>Lost</title><revision><text>x</text>"
                     "</revision></page>")),
       "Page without id: \"Lost\" in file %s"},
      {"a page id that is not a number",
       Bzip2(DumpXml(PageXml(1, "A", "a") + "<page><title>B</title><id>x1</id></page>")),
       "'x1' is not a valid integer value in file %s"},
      {"a namespace key that is not a number",
       Bzip2("<mediawiki><siteinfo><namespaces><namespace key=\"k\">K</namespace></namespaces>"
             "</siteinfo></mediawiki>"),
       "'k' is not a valid integer value in file %s"},
      {"two pages with one id", Bzip2(DumpXml(PageXml(1, "A", "a") + PageXml(1, "B", "b"))),
       "Cannot write the database file %d: SQLite Error 19 - constraint failed"},
      {"page ids beyond 64 bits",
       Bzip2(DumpXml(
           PageXml(1, "A", "a")
               .replace(PageXml(1, "A", "a").find("<id>1<"), 6, "<id>99999999999999999999<"))),
       "'99999999999999999999' is not a valid integer value in file %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile dump(".xml.bz2"), db(".dorv");
    dump.Write(c.file);
    std::string error = c.error;
    for (size_t at = error.find("%s"); at != std::string::npos; at = error.find("%s"))
      error.replace(at, 2, dump.Path());
    for (size_t at = error.find("%d"); at != std::string::npos; at = error.find("%d"))
      error.replace(at, 2, db.Path());
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 1);
    EXPECT_EQ(run.ErrorText.substr(0, error.size()), error) << run.ErrorText;
    // A cut document is said to end early, and nothing after that says otherwise: the XML
    // library's text follows only where it tells of data ending inside an element.
    if (c.error == CutDocument) {
      EXPECT_TRUE(run.ErrorText == error ||
                  run.ErrorText.starts_with(error + ": Premature end of data in tag "))
          << run.ErrorText;
    }
    EXPECT_TRUE(FilesBeside(db.Path()).empty());
  }
}

// A dump document whose own document type declares Entities (one declaration a line, from
// line 2 on) before the document Body.
std::string WithDoctype(const std::string& Entities, const std::string& Body) {
  return "<!DOCTYPE mediawiki [\n" + Entities + "]>\n" + Body;
}

// The declarations of a chain of entities Name0 to Name<Levels>, each ten times the one
// before, Name0 being "lol": Name<n> expands to 3 x 10^n bytes. One declaration a line.
std::string LaughChain(const std::string& Name, int Levels) {
  std::string chain = "<!ENTITY " + Name + "0 \"lol\">\n";
  for (int level = 1; level <= Levels; ++level) {
    chain += "<!ENTITY " + Name + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      chain += "&" + Name + std::to_string(level - 1) + ";";
    chain += "\">\n";
  }
  return chain;
}

TEST(ImporterThread, TheDumpsOwnEntitiesAreExpandedWhereTheyAreUsed) {
  const std::string ts = "2010-04-30T17:05:00Z";
  const std::string jd = "2455317.211806|blob";
  const std::string entities = "<!ENTITY hello \"Hello entity\">\n"
                               "<!ENTITY bold \"<b>bold &hello;</b>!\">\n"
                               "<!ENTITY chars \"a &amp; b &#38;#60; c\">\n"
                               "<!ENTITY ten \"1&zero;\">\n"
                               "<!ENTITY zero \"0\">\n"
                               "<!ENTITY lang \"d&e;\">\n"
                               "<!ENTITY e \"e\">\n"
                               "<!ENTITY title \"Entity title\">\n"
                               "<!ENTITY empty \"\">\n" +
                               LaughChain("lol", 5);
  const std::string document = WithDoctype(
      entities, "<mediawiki xml:lang=\"&lang;\"><siteinfo><sitename>&hello;</sitename><namespaces>"
                "<namespace key=\"&ten;\">T&e;mplate</namespace></namespaces></siteinfo>\n" +
                    PageXml(1, "&title;", "say &hello; now") +
                    PageXml(2, "A &hello;", "&bold; &chars;&empty; <![CDATA[&hello;]]>") +
                    PageXml(3, "Laughs", "&lol5;") + "</mediawiki>\n");
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(document));
  const TImportRun run = RunImport(dump.WidePath(), db.WidePath());
  ASSERT_EQ(run.ErrorText, "");
  std::string laughs;
  for (int i = 0; i < 100000; ++i)
    laughs += "lol";
  const TStored stored = StoredRows(db.Path());
  EXPECT_EQ(stored.Pages, (std::vector<std::string>{
                              "1|Entity title|" + jd + "|say Hello entity now",
                              "2|A Hello entity|" + jd + "|bold Hello entity! a & b < c &hello;",
                              "3|Laughs|" + jd + "|" + laughs}));
  EXPECT_EQ(stored.Namespaces, std::vector<std::string>{"10|Template"});
  EXPECT_EQ(stored.Options, std::vector<std::string>{"lang|de"});
  EXPECT_EQ(TReadConnection(db.Path()).Rows("SELECT si_value FROM si"),
            std::vector<std::string>{"Hello entity"});
}

TEST(ImporterThread, DeclaredAttributeDefaultsAreReadAsTheSameValueOnTheElement) {
  // A default with entity and character references means what it would mean written on the
  // element itself: the root's language, a namespace's key and an unread attribute, each
  // with entities used nowhere else (so the XML library has built none of them).
  const std::string entities =
      "<!ENTITY e \"hello\">\n"
      "<!ENTITY k \"1&zero;\">\n"
      "<!ENTITY zero \"0\">\n"
      "<!ENTITY amp2 \"&#38;#38;\">\n"
      "<!ENTITY hex \"&#38;#x41;&#38;#66;\">\n"
      "<!ATTLIST mediawiki xml:lang CDATA \"&e;-x&#38;e;y&lt;&amp2;&hex;\">\n"
      "<!ATTLIST namespace key CDATA \"&k;\">\n"
      "<!ATTLIST page note CDATA \"&e;\">\n";
  std::string document = DumpXml(PageXml(1, "A", "a"), "");
  document.replace(document.find("<namespace key=\"10\">"), 20, "<namespace>");
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(WithDoctype(entities, document)));
  const TImportRun run = RunImport(dump.WidePath(), db.WidePath());
  ASSERT_EQ(run.ErrorText, "");
  const TStored stored = StoredRows(db.Path());
  EXPECT_EQ(stored.Options, std::vector<std::string>{"lang|hello-x&e;y<&AB"});
  EXPECT_EQ(stored.Namespaces, (std::vector<std::string>{"-1|Special", "0|", "10|Template"}));
  EXPECT_EQ(stored.Pages.size(), 1u);
}

TEST(ImporterThread, EntitiesPastTheBoundOrNotInTheDumpAreRefusedAndTheOldDatabaseKept) {
  const std::string ts = "2010-04-30T17:05:00Z";
  // "%s" stands for the dump's path; the texts follow "XML Parser Error -1: " where the
  // prolog check refuses the dump before the reader sees it.
  const std::string refused = "XML Parser Error -1: ";
  // Each use is charged about a megabyte.
  std::string fifteenUses;
  for (int i = 0; i < 15; ++i)
    fifteenUses += "&lol5;";
  // A title of 150 two-byte letters, named by its first hundred in a message.
  std::string longTitle;
  for (int i = 0; i < 150; ++i)
    longTitle += "\xc3\xa9";
  // An entity of 9 MB: eight uses make 72 MB of text, within the budget of a dump of 7 MB.
  std::string hundredAs;
  for (int i = 0; i < 100; ++i)
    hundredAs += "&a;";
  struct Case {
    const char* name;
    std::string document;
    std::string error; // the beginning of the error text
  } cases[] = {
      {"a chain past the bound in a namespace's attribute",
       WithDoctype(LaughChain("lol", 7), DumpXml("").replace(DumpXml("").find("key=\"10\""), 8,
                                                             "key=\"10\" case=\"&lol7;\"")),
       refused + "The entity lol7 declared in line 9 of the dump %s expands to more than "
                 "10000000 bytes"},
      {"a chain past the bound in the root's language",
       WithDoctype(LaughChain("lol", 7), DumpXml("", " xml:lang=\"&lol7;\"")),
       refused + "The entity lol7 declared in line 9 of the dump %s expands to more than "
                 "10000000 bytes"},
      {"a chain past the bound in a page text",
       WithDoctype(LaughChain("lol", 7), DumpXml(PageXml(1, "A", "&lol7;"))),
       refused + "The entity lol7 declared in line 9 of the dump %s expands to more than "
                 "10000000 bytes"},
      {"a chain past the bound that is never used",
       WithDoctype(LaughChain("lol", 7), DumpXml(PageXml(1, "A", "a"))),
       refused + "The entity lol7 declared in line 9 of the dump %s expands to more than "
                 "10000000 bytes"},
      {"entities past the bound together",
       WithDoctype(LaughChain("lol", 6), DumpXml(PageXml(1, "A", "a"))),
       refused + "The entities declared in the dump %s expand to more than 10000000 bytes "
                 "together"},
      {"an entity that refers to itself",
       WithDoctype("<!ENTITY self \"x&self;\">\n", DumpXml(PageXml(1, "A", "a"))),
       refused + "The entity self declared in line 2 of the dump %s expands to more than "
                 "10000000 bytes"},
      {"uses past ten times the dump's size",
       WithDoctype(LaughChain("lol", 5), DumpXml(PageXml(1, "A", fifteenUses))),
       "The entity lol5 in line 28 of the dump %s expands the dump's text beyond "},
      {"an external entity in a text",
       WithDoctype("<!ENTITY ext SYSTEM \"/etc/hostname\">\n",
                   DumpXml(PageXml(1, "A", "host &ext;"))),
       "The entity ext in line 23 of the dump %s is external: its text is not in the dump"},
      {"an entity the dump does not declare, with a document type elsewhere",
       "<!DOCTYPE mediawiki SYSTEM \"export-0.4.dtd\">\n" + DumpXml(PageXml(1, "A", "a&nbsp;b")),
       "The entity nbsp in line 21 of the dump %s is not declared in the dump"},
      {"an entity with pages where the pages are read",
       WithDoctype("<!ENTITY pages \"<page><title>P</title><id>3</id></page>\">\n",
                   DumpXml("&pages;")),
       "The entity pages in line 16 of the dump %s holds elements where the dump's pages and "
       "site information are read"},
      {"a page without a title",
       DumpXml("<page><id>2</id><revision><timestamp>" + ts +
               "</timestamp><text>t</text>"
               "</revision></page>"),
       "Page without title: id 2 in file %s"},
      {"a default whose entity holds an element",
       WithDoctype("<!ENTITY b \"<b>x</b>\">\n<!ATTLIST namespace key CDATA \"&b;\">\n",
                   DumpXml("").replace(DumpXml("").find("key=\"10\""), 8, "")),
       refused + "'<' in entity 'b' is not allowed in attributes values in file %s line 3 "
                 "column 35"},
      {"a default whose entity refers to a character XML does not allow",
       WithDoctype("<!ENTITY bad \"&#38;#1;\">\n<!ATTLIST mediawiki xml:lang CDATA \"&bad;\">\n",
                   DumpXml("")),
       refused + "xmlParseStringCharRef: invalid xmlChar value 1 in file %s line 3"},
      {"an entity's text longer than a page's text may be",
       WithDoctype("<!ENTITY a \"" + std::string(90000, 'a') + "\">\n<!ENTITY b \"" + hundredAs +
                       "\">\n",
                   DumpXml(PageXml(1, "Padding", std::string(7000000, 'p')) +
                           PageXml(2, longTitle, "&b;&b;&b;&b;&b;&b;&b;&b;"))),
       "The text of page \"" + longTitle.substr(0, 200) +
           "...\" in the dump %s is at least 72000000 bytes long, more than the 67108864 "
           "bytes a page's text may hold"},
      {"a title of an empty entity",
       WithDoctype("<!ENTITY empty \"\">\n", DumpXml(PageXml(7, "&empty;", "t"))),
       "Page without title: id 7 in file %s"},
  };
  TTempFile good(".xml.bz2"), db(".dorv");
  good.Write(Bzip2(DumpXml(PageXml(1, "Old", "old"))));
  ASSERT_EQ(RunImport(good.WidePath(), db.WidePath()).ErrorText, "");
  const std::string before = db.Read();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile dump(".xml.bz2");
    dump.Write(Bzip2(c.document));
    std::string error = c.error;
    for (size_t at = error.find("%s"); at != std::string::npos; at = error.find("%s"))
      error.replace(at, 2, dump.Path());
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath());
    EXPECT_EQ(run.ErrorText.substr(0, error.size()), error) << run.ErrorText;
    EXPECT_TRUE(db.Read() == before);
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename().string()});
  }
}

TEST(ImporterThread, ACancelWhileALongTextIsMeasuredEndsTheImport) {
  // The window's cancel (the thread's terminate flag) reaches the reading of a text too long
  // to import, which would otherwise read 100 GB on to tell its length; the hang guard
  // gives up after a minute. The earlier database stays as it was.
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(BigPageDump(100000000000));
  db.Write("an earlier database");
  bool done = false;
  std::string errorText;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = dump.WidePath();
  thread->DatabaseFileName = db.WidePath();
  thread->ReplaceExisting = true;
  thread->OnTerminate = [&](TThread* Sender) {
    errorText = static_cast<TImporterThread*>(Sender)->ErrorText;
    done = true;
  };
  thread->Resume();
  // A moment for the import to reach the text (a cancel before it ends the import alike);
  // the thread is touched only while its end has not been handled.
  for (int i = 0; i < 20 && !done; ++i)
    CheckSynchronize(50);
  if (!done) thread->Terminate();
  for (int i = 0; i < 1200 && !done; ++i)
    CheckSynchronize(50);
  ASSERT_TRUE(done) << "the import did not end";
  EXPECT_EQ(errorText, "Terminated by user");
  EXPECT_EQ(db.Read(), "an earlier database");
  EXPECT_EQ(FilesBeside(db.Path()),
            std::vector<std::string>{std::filesystem::path(db.Path()).filename().string()});
}

TEST(ImporterThread, FaultsOfTheXmlAreToldOnceWithTheirPlace) {
  // The XML library's text, its line and column, and the offending bytes once; also where
  // the reader fails before it has reached the root element it has begun.
  const std::string page = PageXml(1, "A", "bad \xff byte");
  struct Case {
    const char* name;
    std::string document;
    std::string error; // "%s" for the dump's path
  } cases[] = {
      {"invalid UTF-8 in the site name",
       DumpXml("").replace(DumpXml("").find("Testpedia"), 9, "Test\xffpedia"),
       "XML Parser Error -1: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0x70 "
       "0x65 0x64 in file %s line 3 column 19"},
      {"invalid UTF-8 in a page", DumpXml(page),
       "XML Parser Error -1: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0x20 "
       "0x62 0x79 in file %s line 20 column 38"},
      {"a mismatched end tag", DumpXml("<page><title>B</titel></page>"),
       "XML Parser Error -1: Opening and ending tag mismatch: title line 13 and titel in file %s "
       "line 13 column 23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile dump(".xml.bz2"), db(".dorv");
    dump.Write(Bzip2(c.document));
    std::string error = c.error;
    error.replace(error.find("%s"), 2, dump.Path());
    EXPECT_EQ(RunImport(dump.WidePath(), db.WidePath()).ErrorText, error);
  }
}

TEST(ImporterThread, FailuresWhileStoringComeInTheOrderOfTheDump) {
  // Pages are stored in batches of 256 while the worker reads on: the failure reported is
  // the one met first in the dump's order of storing, wherever the worker has got to.
  struct Case {
    const char* name;
    int duplicateAt; // the page given the id of page 5
    int damagedAt;   // the page that is damaged
    std::string damage;
    std::string error; // the beginning of the error text
  } cases[] = {
      {"a page stored twice, then bad XML in the batch read meanwhile", 10, 600,
       "<page><title>B</titel></page>", "Cannot write the database file %d: SQLite Error 19"},
      {"a page stored twice, then a page without an id", 10, 600,
       "<page><title>Lost</title></page>", "Cannot write the database file %d: SQLite Error 19"},
      {"bad XML before the page stored twice is stored", 300, 520, "<page><title>B</titel></page>",
       "XML Parser Error -1: Opening and ending tag mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pages;
    for (int i = 1; i <= 900; ++i) {
      if (i == c.damagedAt) pages += c.damage;
      pages += PageXml(i == c.duplicateAt ? 5 : i, "Page " + std::to_string(i), "Text");
    }
    TTempFile dump(".xml.bz2"), db(".dorv");
    dump.Write(Bzip2(DumpXml(pages)));
    std::string error = c.error;
    if (const size_t at = error.find("%d"); at != std::string::npos)
      error.replace(at, 2, db.Path());
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 100);
    EXPECT_EQ(run.ErrorText.substr(0, error.size()), error) << run.ErrorText;
    EXPECT_TRUE(FilesBeside(db.Path()).empty());
  }
}

TEST(ImporterThread, FilesThatCannotBeImported) {
  TTempFile dump(".xml.bz2"), db(".dorv");
  const std::string bytes = Bzip2(DumpXml(PageXml(1, "A", "a")));
  dump.Write(bytes);

  // A missing dump: nothing is created or deleted.
  db.Write("keep");
  TTempFile missing(".xml.bz2");
  TImportRun run = RunImport(missing.WidePath(), db.WidePath());
  EXPECT_EQ(run.ErrorText, "File not found: " + missing.Path());
  EXPECT_EQ(db.Read(), "keep");

  // The dump named as the database file, directly or through a link: refused, dump intact.
  TTempFile link(".link");
  ASSERT_EQ(symlink(dump.Path().c_str(), link.Path().c_str()), 0);
  for (const std::u16string& target : {dump.WidePath(), link.WidePath()}) {
    run = RunImport(dump.WidePath(), target);
    EXPECT_EQ(run.ErrorText, "The database file must not be the dump file: " + WideToUtf8(target));
    EXPECT_TRUE(dump.Read() == bytes);
  }

  // A database in a folder that does not exist: refused before any work, with the reason.
  run = RunImport(dump.WidePath(), SystemNameToWide("/nonexistent-folder/x.dorv"));
  EXPECT_EQ(run.ErrorText,
            "Cannot write the database file /nonexistent-folder/x.dorv: No such file or directory");
  EXPECT_TRUE(run.Reports.empty());

  // An existing database is replaced.
  run = RunImport(dump.WidePath(), db.WidePath());
  EXPECT_EQ(run.ErrorText, "");
  EXPECT_EQ(StoredRows(db.Path()).Pages.size(), 1u);
}

TEST(ImporterThread, ADumpThatCannotBeReadIsRefusedWithTheSystemsReason) {
  // Refused before any work, worded as the database binding words its own open failures;
  // the old database stays.
  TTempFile db(".dorv"), old(".xml.bz2");
  old.Write(Bzip2(DumpXml(PageXml(1, "Old", "old"))));
  ASSERT_EQ(RunImport(old.WidePath(), db.WidePath()).ErrorText, "");
  const std::string before = db.Read();
  const TempFolder temp;
  const std::string folder = temp.Path().string() + "/adir.xml.bz2";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string longName = temp.Path().string() + "/" + std::string(256, 'e');
  const std::string locked = temp.Path().string() + "/locked.xml.bz2";
  std::ofstream(locked) << Bzip2(DumpXml(""));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  struct Case {
    const char* name;
    std::string dump;
    std::string error;
  } cases[] = {
      {"a name that does not exist", temp.Path().string() + "/missing.xml.bz2",
       "File not found: " + temp.Path().string() + "/missing.xml.bz2"},
      {"a folder", folder, "Cannot open file " + folder + ": Is a directory"},
      {"a name too long", longName, "Cannot open file " + longName + ": File name too long"},
      {"a file without read permission", locked,
       geteuid() == 0 ? "" : "Cannot open file " + locked + ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The system's administrator reads any file: that case is the tool's test.
    if (c.error.empty()) continue;
    const TImportRun run = RunImport(SystemNameToWide(c.dump), db.WidePath());
    EXPECT_EQ(run.ErrorText, c.error);
    EXPECT_TRUE(run.Reports.empty());
    EXPECT_TRUE(db.Read() == before);
  }
}

TEST(ImporterThread, OnlyAFinishedImportReplacesTheDatabase) {
  // The database file holds an earlier import; a new import into it that fails or is
  // cancelled, wherever it stops, leaves that file as it was and nothing beside it.
  TTempFile good(".xml.bz2"), db(".dorv");
  good.Write(Bzip2(DumpXml(PageXml(1, "Old", "old"))));
  const std::string many = ManyPages(3000);
  struct Case {
    const char* name;
    std::string dump;
    std::function<void(TImporterThread&, const TProgressDetails&, size_t)> onReport;
    bool replaced;
  } cases[] = {
      {"a dump cut short", Bzip2(many).substr(0, 3000), nullptr, false},
      {"bad XML after many pages", Bzip2(many.substr(0, many.size() - 300) + "</titel>"), nullptr,
       false},
      {"a cancel while pages are read", Bzip2(many),
       [](TImporterThread& t, const TProgressDetails&, size_t) { t.Terminate(); }, false},
      {"a cancel during the index build", Bzip2(many),
       [](TImporterThread& t, const TProgressDetails& d, size_t) {
         if (d.Stage == 1) t.Terminate();
       },
       false},
      {"a cancel during the commit", Bzip2(many),
       [](TImporterThread& t, const TProgressDetails& d, size_t) {
         if (d.Stage == 2) t.Terminate();
       },
       false},
      {"a whole dump", Bzip2(many), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunImport(good.WidePath(), db.WidePath()).ErrorText, "");
    const std::string before = db.Read();
    TTempFile dump(".xml.bz2");
    dump.Write(c.dump);
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 500, c.onReport);
    EXPECT_EQ(run.ErrorText.empty(), c.replaced) << run.ErrorText;
    EXPECT_EQ(FilesBeside(db.Path()),
              std::vector<std::string>{std::filesystem::path(db.Path()).filename().string()});
    if (c.replaced)
      EXPECT_EQ(StoredRows(db.Path()).Pages.size(), 3000u);
    else
      EXPECT_TRUE(db.Read() == before);
  }
}

TEST(ImporterThread, AFullDiskNamesTheDatabaseFile) {
  // The disk fills up while pages are stored (a small memory limit makes the engine write
  // its cache out early) and at the commit (the whole file is written then); the file
  // system holds 128 KiB, the database needs several times that.
  const auto body = [](const std::string& Dump, const std::string& Folder) {
    std::string texts;
    for (uint64_t limit : {uint64_t(2) << 20, uint64_t(64) << 20}) {
      const std::string db = Folder + "/full.dorv";
      texts += RunImport(SystemNameToWide(Dump), SystemNameToWide(db), limit).ErrorText + "\n";
      std::filesystem::remove(db);
    }
    return texts;
  };
  if (TFullDisk::Inside()) return TFullDisk::Serve(128, body);
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(3000)));
  const std::optional<std::string> texts = TFullDisk::Run(dump.Path());
  if (!texts) GTEST_SKIP() << "no private mount namespace for a small file system here";
  const std::string text = "Cannot write the database file " + TFullDisk::Folder() +
                           "/full.dorv: SQLite Error 13 - database or disk is full\n";
  EXPECT_EQ(*texts, text + text);
}

TEST(ImporterThread, PauseCancelAndFailingHandlers) {
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(ManyPages(3000)));
  struct Case {
    const char* name;
    std::function<void(TImporterThread&, const TProgressDetails&, size_t)> onReport;
    std::string error;
  } cases[] = {
      {"cancel while paused",
       [](TImporterThread& t, const TProgressDetails&, size_t n) {
         if (n == 0) {
           t.Suspend();
           // The worker stops at its next node while the user-interface thread waits on.
           std::thread([&t] {
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             t.Terminate();
             t.Resume();
           }).detach();
         }
       },
       "Terminated by user"},
      {"cancel during the index build",
       [](TImporterThread& t, const TProgressDetails& d, size_t) {
         if (d.Stage == 1) t.Terminate();
       },
       "Terminated by user"},
      {"cancel during the commit",
       [](TImporterThread& t, const TProgressDetails& d, size_t) {
         if (d.Stage == 2) t.Terminate();
       },
       "Terminated by user"},
      {"a handler that fails while pages are read",
       [](TImporterThread&, const TProgressDetails& d, size_t) {
         if (d.PageCount == 1000) throw Exception("window gone");
       },
       "window gone"},
      {"a handler that fails when the index begins",
       [](TImporterThread&, const TProgressDetails& d, size_t) {
         if (d.Stage == 1) throw Exception("no index today");
       },
       "no index today"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFile db(".dorv");
    const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 500, c.onReport);
    EXPECT_EQ(run.ErrorText, c.error);
    EXPECT_TRUE(FilesBeside(db.Path()).empty());
  }
}

TEST(ImporterThread, ReportsNameTheLastPageStored) {
  // Pages of mixed sizes under a small memory limit: batches end both by page count and by
  // bytes, at places that are not multiples of the report interval.
  std::string pages;
  for (int i = 1; i <= 700; ++i)
    pages += PageXml(i, "Page " + std::to_string(i),
                     std::string(i % 97 == 0 ? 300000 : 100 + i % 50, 'a' + i % 26));
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(DumpXml(pages)));
  const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 4 << 20, 50);
  ASSERT_EQ(run.ErrorText, "");
  size_t pageReports = 0;
  for (const TProgressDetails& report : run.Reports) {
    if (report.Stage != 0) continue;
    ++pageReports;
    EXPECT_EQ(report.Title, "Page " + std::to_string(report.PageCount));
  }
  EXPECT_EQ(pageReports, 14u);
  EXPECT_EQ(run.Reports.back().Title, "Page 700");
}

TEST(ImporterThread, PercentageFollowsThePagesStored) {
  // Pages of equal size and equally compressible text over some forty blocks: the share of
  // the compressed file behind the last page stored is the share of pages stored. The
  // decoder reads blocks ahead and the pages wait in batches before they are stored; the
  // percentage must not count either.
  constexpr int Pages = 4000;
  std::string pages;
  uint32_t x = 7;
  for (int i = 1; i <= Pages; ++i) {
    std::string text;
    while (text.size() < 1000) {
      x = x * 1103515245 + 12345;
      text += static_cast<char>('a' + (x >> 16) % 26);
      if ((x >> 24) % 6 == 0) text += ' ';
    }
    pages += PageXml(i, "Page " + std::to_string(i), text);
  }
  const std::string compressed = Bzip2(DumpXml(pages), 1);
  const std::vector<int64_t> blocks = BitPositions(compressed, 0x314159265359ULL);
  ASSERT_GE(blocks.size(), 30u);
  int64_t largestBlock = 0;
  for (size_t i = 1; i < blocks.size(); ++i)
    largestBlock = std::max(largestBlock, (blocks[i] - blocks[i - 1]) / 8);
  const double blockShare =
      100.0 * static_cast<double>(largestBlock) / static_cast<double>(compressed.size());
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(compressed);

  for (const uint32_t threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    const TImportRun run =
        RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 100, nullptr, threads);
    ASSERT_EQ(run.ErrorText, "");
    ASSERT_EQ(run.PageCount, static_cast<uint32_t>(Pages));
    double last = 0;
    size_t pageReports = 0;
    for (const TProgressDetails& report : run.Reports) {
      EXPECT_GE(report.Percent, last) << report.PageCount;
      last = report.Percent;
      if (report.Stage != 0) continue;
      ++pageReports;
      const double stored = 100.0 * report.PageCount / Pages;
      // The site information before the pages and the end after them: a little slack.
      EXPECT_LE(report.Percent, stored + blockShare + 0.5) << report.PageCount;
      EXPECT_GE(report.Percent, stored - blockShare - 0.5) << report.PageCount;
      if (report.PageCount < static_cast<uint32_t>(Pages)) {
        EXPECT_LT(report.Percent, 100.0) << report.PageCount;
      }
    }
    EXPECT_EQ(pageReports, 40u);
    EXPECT_DOUBLE_EQ(run.Reports.back().Percent, 100.0);
  }
}

TEST(ImporterThread, ParallelDecodingWritesTheDatabaseOfTheSequentialOne) {
  // Pages over many blocks, one of them holding the block magic inside it, in two streams
  // of different block sizes.
  std::string pages;
  for (int i = 1; i <= 1500; ++i)
    pages += PageXml(i, "Page " + std::to_string(i),
                     i == 700 ? FalseMagicText(400000) : "Text of page " + std::to_string(i * 31));
  const std::string xml = DumpXml(pages);
  TTempFile dump(".xml.bz2"), sequential(".dorv"), parallel(".dorv");
  dump.Write(Bzip2(xml.substr(0, xml.size() / 3), 9) + Bzip2(xml.substr(xml.size() / 3), 1));
  TImportRun run = RunImport(dump.WidePath(), sequential.WidePath(), 64 << 20, 512, nullptr, 1);
  ASSERT_EQ(run.ErrorText, "");
  run = RunImport(dump.WidePath(), parallel.WidePath(), 64 << 20, 512, nullptr, 0);
  ASSERT_EQ(run.ErrorText, "");
  EXPECT_EQ(run.PageCount, 1500u);
  const std::string a = sequential.Read(), b = parallel.Read();
  EXPECT_GT(a.size(), 100000u);
  EXPECT_TRUE(a == b);
}

TEST(ImporterThread, ADamagedBlockEndsTheImportAlikeOnBothDecodingPaths) {
  // Pages over several blocks; a byte in the middle of the third block's data altered. No
  // byte of that block reaches the XML reader: the import ends with the block's fault, the
  // same text whether the dump is decoded in parallel or as one sequence.
  const std::string compressed = Bzip2(RandomTextDumpXml(2000), 1);
  const std::vector<int64_t> blocks = BitPositions(compressed, BlockMagicBits);
  ASSERT_GE(blocks.size(), 4u);
  std::string damaged = compressed;
  damaged[static_cast<size_t>((blocks[2] + blocks[3]) / 16)] ^= 0x21;
  TTempFile dump(".xml.bz2");
  dump.Write(damaged);
  std::string texts[2];
  for (const uint32_t threads : {0u, 1u}) {
    TTempFile db(".dorv");
    texts[threads] =
        RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 512, nullptr, threads).ErrorText;
  }
  EXPECT_EQ(texts[1], texts[0]);
  const std::string block = "CRC error in the bzip2 block at byte " +
                            std::to_string(blocks[2] / 8) + " (bit " +
                            std::to_string(blocks[2] % 8) + ") of ";
  EXPECT_NE(texts[0].find(block), std::string::npos) << texts[0];
}

TEST(ImporterThread, PausedImportWaitsAndContinues) {
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(ManyPages(2000)));
  // Paused at the first report for half a second: the next report comes only after the
  // resume, and the import then runs to its end.
  std::atomic<bool> resumed{false};
  bool nextAfterResume = false;
  const TImportRun run = RunImport(dump.WidePath(), db.WidePath(), 64 << 20, 500,
                                   [&](TImporterThread& t, const TProgressDetails&, size_t n) {
                                     if (n == 1) nextAfterResume = resumed;
                                     if (n != 0) return;
                                     t.Suspend();
                                     std::thread([&t, &resumed] {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                       resumed = true;
                                       t.Resume();
                                     }).detach();
                                   });
  EXPECT_EQ(run.ErrorText, "");
  ASSERT_GE(run.Reports.size(), 2u);
  EXPECT_EQ(run.Reports[0].PageCount, 500u);
  EXPECT_EQ(run.Reports[1].PageCount, 1000u);
  EXPECT_TRUE(nextAfterResume);
  EXPECT_EQ(run.PageCount, 2000u);
}

// What each thread of the process is doing, by thread id: its state ('R' running or ready
// to run, 'S' waiting, ...) and the processor time it has had in nanoseconds.
struct TThreadActivity {
  char state = '?';
  uint64_t cpu = 0;
  bool operator==(const TThreadActivity&) const = default;
};

std::map<pid_t, TThreadActivity> ThreadActivity(const std::set<pid_t>& leftOut) {
  std::map<pid_t, TThreadActivity> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (leftOut.count(tid) != 0) continue;
    std::ifstream stat(task.path() / "stat"), schedstat(task.path() / "schedstat");
    std::string line;
    TThreadActivity a;
    // "tid (name) state ...": the name may hold spaces, the state follows its last ')'
    if (!std::getline(stat, line) || !(schedstat >> a.cpu)) continue; // the thread ended
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    a.state = line[close + 2];
    threads[tid] = a;
  }
  return threads;
}

// Whether every thread of the activity waits.
bool AllWait(const std::map<pid_t, TThreadActivity>& threads) {
  return std::all_of(threads.begin(), threads.end(),
                     [](const auto& t) { return t.second.state == 'S'; });
}

TEST(ImporterThread, PauseHoldsEveryStageAndLeavesTheSameDatabase) {
  // A report after every page stored, so a page stored while paused would show as a
  // report; pages of random letters over several bzip2 blocks keep the decoding and
  // compressing threads busy; decoded in parallel and as one sequence.
  TTempFile dump(".xml.bz2");
  dump.Write(Bzip2(RandomTextDumpXml(3000)));
  for (const uint32_t threads : {0u, 1u}) {
    SCOPED_TRACE(threads);
    TTempFile paused(".dorv"), straight(".dorv");
    std::atomic<bool> isPaused{false};
    bool settled = false, heldStill = false;
    size_t reportsWhilePaused = 0;
    uint32_t pausedAt = 0;
    std::thread resumer;
    // the threads there are before the import starts (the test's own, a sanitizer's); a
    // sanitizer may start its helper thread with the process's first new thread, so one is
    // started and ended before the look
    std::thread([] {}).join();
    std::set<pid_t> others;
    for (const auto& t : ThreadActivity({}))
      others.insert(t.first);
    const TImportRun run = RunImport(
        dump.WidePath(), paused.WidePath(), 64 << 20, 1,
        [&](TImporterThread& t, const TProgressDetails& d, size_t n) {
          if (isPaused) ++reportsWhilePaused;
          if (n != 300) return;
          t.Suspend();
          isPaused = true;
          pausedAt = d.PageCount;
          // The import's threads (those started since, but this one) finish what they are
          // at and wait at their pause points: all wait and have had no processor time
          // between two looks; meanwhile the test thread serves every synchronised call, as
          // a window does. Then none of them runs at all for a while.
          resumer = std::thread([&] {
            std::set<pid_t> leftOut = others;
            leftOut.insert(gettid());
            std::map<pid_t, TThreadActivity> before = ThreadActivity(leftOut);
            for (int look = 0; look < 600 && !settled; ++look) {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              const std::map<pid_t, TThreadActivity> now = ThreadActivity(leftOut);
              settled = AllWait(now) && now == before;
              before = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            heldStill = settled && ThreadActivity(leftOut) == before;
            isPaused = false;
            t.Resume();
          });
        },
        threads);
    resumer.join();
    ASSERT_EQ(run.ErrorText, "");
    EXPECT_EQ(pausedAt, 301u);
    // Nothing was stored or reported while paused, and no thread of the import ran.
    EXPECT_EQ(reportsWhilePaused, 0u);
    EXPECT_TRUE(settled) << "the import's threads never all stopped";
    EXPECT_TRUE(heldStill) << "a thread of the import ran while paused";
    // The import went on where it stood: every page reported once, in order.
    EXPECT_EQ(run.PageCount, 3000u);
    for (size_t i = 0; i < 3000 && i < run.Reports.size(); ++i)
      ASSERT_EQ(run.Reports[i].PageCount, i + 1);
    // The pause changes nothing in the file.
    ASSERT_EQ(
        RunImport(dump.WidePath(), straight.WidePath(), 64 << 20, 1, nullptr, threads).ErrorText,
        "");
    const std::string a = paused.Read(), b = straight.Read();
    EXPECT_GT(a.size(), 100000u);
    EXPECT_TRUE(a == b);
  }
}

TEST(ImporterThread, AReportOnItsWayWhenPausedWaitsForContinue) {
  // The window pauses while a report is queued for it: the report is not shown while the
  // import is paused; it comes once the import goes on, and no report is lost or doubled.
  TTempFile dump(".xml.bz2"), db(".dorv");
  dump.Write(Bzip2(RandomTextDumpXml(500)));
  std::vector<uint32_t> shown;
  bool done = false;
  std::string error;
  TImporterThread* thread = new TImporterThread();
  thread->XmlFileName = dump.WidePath();
  thread->DatabaseFileName = db.WidePath();
  thread->ProgressInterval = 1;
  thread->OnProgress = [&](const TProgressDetails& d) {
    if (d.Stage == 0) shown.push_back(d.PageCount);
  };
  thread->OnTerminate = [&](TThread* sender) {
    error = static_cast<TImporterThread*>(sender)->ErrorText;
    done = true;
  };
  thread->Resume();
  // The first report is queued and not yet run when the pause comes.
  while (!SynchronizePending())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  thread->Suspend();
  for (int i = 0; i < 10; ++i)
    CheckSynchronize(20);
  EXPECT_TRUE(shown.empty());
  thread->Resume();
  while (!done)
    CheckSynchronize(50);
  EXPECT_EQ(error, "");
  ASSERT_EQ(shown.size(), 500u);
  for (size_t i = 0; i < shown.size(); ++i)
    ASSERT_EQ(shown[i], i + 1);
}

TEST(WikiDb, MemoryLimitSizesThePageCache) {
  TTempFile file(".dorv");
  TWikiDb db;
  db.SetDatabaseName(file.WidePath());
  db.CreateDatabase();
  db.ApplyImportPragmas();
  EXPECT_EQ(db.GetPageSize(), 2048);
  struct Case {
    int64_t limit;
    int64_t cache;
  } cases[] = {{32 << 20, 10922}, {int64_t(8) << 30, 2796202}, {30000, 9}};
  for (const Case& c : cases) {
    db.SetMemoryLimit(c.limit);
    EXPECT_EQ(db.GetMemoryLimit(), c.limit);
    sqlite3_int64 used = 0, high = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &high, 0);
    // Above the engine's use the cache is what the limit gives; below it, it shrinks.
    if (used <= c.limit)
      EXPECT_EQ(db.GetCacheSize(), c.cache) << c.limit;
    else
      EXPECT_LT(db.GetCacheSize(), c.cache) << c.limit;
  }
  // A limit of 0 leaves the engine unbounded: nothing to enforce, no division by zero.
  db.SetMemoryLimit(0);
  EXPECT_EQ(db.GetCacheSize(), 0);
  db.EnforceMemoryLimit();
  EXPECT_EQ(db.GetCacheSize(), 0);
}

TEST(WikiDb, CompressTextIsARawDeflate) {
  struct Case {
    std::string text;
    uint32_t capacity;
    int result;
  } cases[] = {
      {"Hello, hello, hello, wiki!", 100, 1},
      {std::string(100000, 'a'), 1000, 1},
      {"", 10, 1},
      {"incompressible? not with 3 bytes of room", 3, -5},
  };
  // One deflater reused across texts gives the bytes of a fresh one for each.
  TRawDeflater reused;
  for (const Case& c : cases) {
    std::vector<unsigned char> buffer(c.capacity), again(c.capacity);
    uint32_t length = c.capacity, againLength = c.capacity;
    EXPECT_EQ(TImporterThread::CompressText(c.text.data(), static_cast<int32_t>(c.text.size()),
                                            length, buffer.data()),
              c.result);
    EXPECT_EQ(reused.Compress(c.text.data(), static_cast<int32_t>(c.text.size()), againLength,
                              again.data()),
              c.result);
    if (c.result == 1) {
      EXPECT_LE(length, c.capacity);
      EXPECT_EQ(Inflate(buffer.data(), static_cast<int>(length)), c.text);
      EXPECT_EQ(againLength, length);
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, again.begin()));
    }
  }
}

TEST(WikiDb, GetFileSize64) {
  TTempFile file(".bin");
  file.Write(std::string(12345, 'z'));
  HANDLE handle = CreateFileA(file.Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize64(handle), 12345);
  CloseHandle(handle);
  EXPECT_EQ(GetFileSize64(INVALID_HANDLE_VALUE), -1);
}

} // namespace
