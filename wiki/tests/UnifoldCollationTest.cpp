// "UNIFOLD" on a database file of the system: the collation, the engine's full-text module and the
// tokenizer registered in that order, a title index built under the collation, and the
// lookups, ordered scans and full-text searches the reader makes, across scripts.

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Tokenizer.h"
#include "database/KySQLite3Vfs.h"
#include "platform/rtl/tests/TempFolder.h"
#include "wiki/mwIs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Registers "UNIFOLD" on a connection the way every user of a database file must.
void RegisterUnifold(sqlite3* db) {
  // SQLite keeps collations and tokenizers per connection and not in the file, so all three calls
  // are needed again after every open. The collation and the tokenizer share a name without
  // conflict, because SQL refers to them in different places.
  sqlite3_create_collation(db, "UNIFOLD", SQLITE_UTF8, nullptr, UnifoldCompare);
  sqlite3Fts3Init(db);
  RegisterFts3Tokenizer(db, "UNIFOLD", GetUnifoldTokenizerModule());
}

// The id is stored as the docid of the full-text table, so the tests can name expected rows by
// number.
struct Title {
  int64_t id;
  std::string text;
};

// Titles in several scripts (ids 1 to 10) and filler titles (ids from 100) enough to give
// the index several pages.
std::vector<Title> Titles() {
  // The letters outside ASCII are written as UTF-8 bytes. Some literals are split, as in
  // "Stra\xC3\x9F" "e", because a hex escape would otherwise take the following "e" as another
  // digit.
  std::vector<Title> titles = {
      {1, "Z\xC3\xBCrich"},                                            // Zürich
      {2, "zurich"},                                                   //
      {3, "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82"}, // Σίσυφος
      {4, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},         // Москва
      {5, "\xD4\xB5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6"},                 // Երևան
      {6, "\xE1\x82\xA0\xE1\x82\xA1"},                                 // ႠႡ
      {7,
       "\xEF\xBC\xB6\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x95\xEF\xBD\x8D"}, // Ｖｅｌｌｕｍ
      {8, "Apple"},
      {9, "apple pie"},
      {10, "Stra\xC3\x9F"
           "e"}, // Straße
  };
  // Filler number i gets the id 100 + i and is in capitals when i is odd: "filler 16" has the id
  // 116 and "FILLER 17" the id 117. The last one is 599, with the id 699.
  for (int i = 0; i < 600; ++i)
    titles.push_back({100 + i, (i % 2 ? "FILLER " : "filler ") + std::to_string(i)});
  return titles;
}

class UnifoldCollation : public ::testing::Test {
protected:
  void SetUp() override {
    // Create and fill the file as the importer does, then reopen it as the reader does.
    Open();
    // FTS3 keeps the rows in a table of its own, named n_content, where the column appears as
    // c0n_value. The index and the direct lookups below use those names.
    Exec("CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)");
    // One transaction around all the inserts and the index saves a disk write for every row.
    Exec("BEGIN");
    for (const Title& t : Titles()) {
      sqlite3_stmt* stmt = Prepare("INSERT INTO n(docid, n_value) VALUES(?1, ?2)");
      sqlite3_bind_int64(stmt, 1, t.id);
      sqlite3_bind_text(stmt, 2, t.text.data(), int(t.text.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
    }
    // The collation named here fixes the order in the index, so the comparing function must give
    // the same order on each connection that uses the file later.
    Exec("CREATE INDEX n_value_idx ON n_content(c0n_value COLLATE UNIFOLD)");
    Exec("COMMIT");
    // Closing first makes the tests work on what was written to disk, through a connection that
    // had to register everything again.
    sqlite3_close(db_);
    Open();
  }
  // Runs after a failed SetUp too; closing a null handle is harmless.
  void TearDown() override { sqlite3_close(db_); }

  void Open() {
    // Called at every open, so registering a second time must succeed as well. A failed ASSERT
    // leaves this function but not SetUp, which goes on with its next statement.
    ASSERT_EQ(KySQLite3VfsRegister(), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              KySQLite3VfsName),
              SQLITE_OK);
    RegisterUnifold(db_);
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it has to be given back with SQLite's own function, which
    // accepts null.
    sqlite3_free(error);
  }
  // The caller finalizes the result, which is null when the SQL is not accepted.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    return stmt;
  }
  // Runs `sql` with ?1 bound to `arg`; the first column of at most `limit` rows as text.
  std::vector<std::string> Query(const char* sql, const std::string& arg, size_t limit = 1000) {
    sqlite3_stmt* stmt = Prepare(sql);
    std::vector<std::string> rows;
    if (stmt == nullptr) return rows;
    sqlite3_bind_text(stmt, 1, arg.data(), int(arg.size()), SQLITE_TRANSIENT);
    // The limit is tested before the step, so no row beyond it is read. The default of 1000 is
    // above the 610 titles in the file.
    while (rows.size() < limit && sqlite3_step(stmt) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rows;
  }

  // Must stay ahead of path_: members are initialized in the order of declaration and the path is
  // built from the folder.
  TempFolder temp_;
  const std::string path_ = (temp_.Path() / "unifold-collation.db").string();
  sqlite3* db_ = nullptr;
};

TEST_F(UnifoldCollation, IndexIsConsistentAndUsed) {
  // Reads the start of the file with a plain stream, past the VFS, to see the bytes as they lie on
  // disk.
  std::ifstream file(path_, std::ios::binary);
  char header[16] = {};
  file.read(header, sizeof header);
  // Both strings are built with a length of 16, so zero bytes are compared too and do not end the
  // comparison.
  EXPECT_EQ(std::string(header, sizeof header), std::string(KySQLite3FileHeader, 16));
  // The check also walks the index and compares it with the table, which depends on the registered
  // collation.
  EXPECT_EQ(Query("PRAGMA integrity_check", ""), std::vector<std::string>{"ok"});
  std::string detail;
  sqlite3_stmt* stmt =
      Prepare("EXPLAIN QUERY PLAN SELECT DocID FROM n_content WHERE c0n_value=?1 COLLATE UNIFOLD");
  // Column 3 of the plan's rows is the readable detail, which names an index when the search uses
  // one.
  while (sqlite3_step(stmt) == SQLITE_ROW)
    detail += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
  sqlite3_finalize(stmt);
  EXPECT_NE(detail.find("n_value_idx"), std::string::npos) << detail;
}

TEST_F(UnifoldCollation, LookupsIgnoreCaseAcrossScripts) {
  // The rows mark the limits of what counts as equal. Case is ignored, and final and normal sigma
  // are the same letter, as are the small and the capital sharp s. Accents count, so "ZURICH" does
  // not find the title with the umlaut; "Strasse" does not match the sharp s, and plain "vellum"
  // does not match the fullwidth letters.
  struct Case {
    std::string title;
    std::vector<std::string> ids;
  } cases[] = {
      {"Z\xC3\x9CRICH", {"1"}},
      {"ZURICH", {"2"}},
      {"\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83", {"3"}}, // σίσυφοσ
      {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3", {"3"}}, // ΣΊΣΥΦΟΣ
      {"\xD0\xBC\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", {"4"}},         // мОСКВА
      {"\xD4\xB5\xD5\x90\xD6\x87\xD4\xB1\xD5\x86", {"5"}},                 // ԵՐևԱՆ
      {"\xE2\xB4\x80\xE2\xB4\x81", {"6"}},                                 // ⴀⴁ
      {"\xEF\xBC\xB6\xEF\xBC\xA5\xEF\xBC\xAC\xEF\xBC\xAC\xEF\xBC\xB5\xEF\xBC\xAD", {"7"}},
      {"vellum", {}},
      {"aPPLE", {"8"}},
      {"STRA\xC3\x9F"
       "E",
       {"10"}},
      {"STRA\xE1\xBA\x9E"
       "E",
       {"10"}}, // capital sharp s
      {"Strasse", {}},
      {"Filler 17", {"117"}},
      {"fILLER 16", {"116"}},
      {"filler 600", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Query("SELECT DocID FROM n_content WHERE c0n_value=?1 COLLATE UNIFOLD ORDER BY DocID",
                    c.title),
              c.ids)
        << c.title;
}

TEST_F(UnifoldCollation, OrderedScanFromAText) {
  // "Apple" comes before the longer "apple pie", and "zurich" before the title with the umlaut,
  // since u sorts below it. The other scripts follow the Latin titles, with the fullwidth letters
  // last.
  std::vector<std::string> expected = {
      "Apple",
      "apple pie",
      "Stra\xC3\x9F"
      "e",
      "zurich",
      "Z\xC3\xBCrich",
      "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
      "\xD4\xB5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6",
      "\xE1\x82\xA0\xE1\x82\xA1",
      "\xEF\xBC\xB6\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x95\xEF\xBD\x8D",
  };
  // The start text is in capitals but equal to "Apple" under the collation, so that title is
  // included.
  std::vector<std::string> rows = Query("SELECT c0n_value FROM n_content WHERE c0n_value >= ?1 "
                                        "COLLATE UNIFOLD ORDER BY c0n_value COLLATE UNIFOLD",
                                        "APPLE");
  // The fillers sort among these titles and are taken out before comparing; both spellings have to
  // be tested because the stored text keeps its case.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const std::string& r) {
                              return r.rfind("filler", 0) == 0 || r.rfind("FILLER", 0) == 0;
                            }),
             rows.end());
  EXPECT_EQ(rows, expected);
  // Starts at two fullwidth capitals, which form the beginning of the last title once case is
  // ignored, so that title alone is left.
  EXPECT_EQ(Query("SELECT c0n_value FROM n_content WHERE c0n_value >= ?1 COLLATE UNIFOLD "
                  "ORDER BY c0n_value COLLATE UNIFOLD",
                  "\xEF\xBC\xB6\xEF\xBC\xA5"),
            std::vector<std::string>{expected.back()});
}

TEST_F(UnifoldCollation, FullTextSearchLikeTheReader) {
  // The same argument serves as search expression and as title to leave out. "APPLE" matches the
  // rows 8 and 9, but 8 equals it as a whole and drops out, while "apple NOT pie" equals no title
  // and so returns 8.
  const char* sql = "SELECT DocID FROM n WHERE n_value MATCH ?1 AND n_Value!=?1 COLLATE UNIFOLD "
                    "ORDER BY DocID";
  // Besides case in several scripts, the rows cover operators, prefix searches ending in "*", and
  // words in another order: "599 Filler" finds the title "FILLER 599" with the id 699.
  struct Case {
    std::string text;
    std::vector<std::string> ids;
  } cases[] = {
      // a text equal to a whole title under the collation is a full match, listed apart
      {"APPLE", {"9"}},
      {"z\xC3\x9CRICH", {}},
      {"\xEF\xBD\x96\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x95\xEF\xBD\x8D", {}},
      {"PIE", {"9"}},
      {"apple NOT pie", {"8"}},
      {"z\xC3\x9CRICH OR zurich", {"1", "2"}},
      {"\xCF\x83\xCE\x8A\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83 OR "
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
       {"3", "4"}},
      {"\xD5\xA5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6*", {"5"}},
      {"\xE2\xB4\x80\xE2\xB4\x81 OR \xEF\xBD\x96\xEF\xBD\x85\xEF\xBD\x8C*", {"6", "7"}},
      {"599 Filler", {"699"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Query(sql, c.text), c.ids) << c.text;
}

TEST(UnifoldCollationRegistration, TablesNeedTheRegistration) {
  sqlite3* db = nullptr;
  // Uses a database in memory and does not call RegisterUnifold yet, so the first half shows what
  // a connection without it can do.
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_NE(sqlite3_exec(db, "CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // An unknown collation is refused when the statement is prepared, which leaves stmt null, so
  // there is nothing to finalize before it is used again below.
  EXPECT_NE(sqlite3_prepare_v2(db, "SELECT 1 WHERE 'a'='A' COLLATE UNIFOLD", -1, &stmt, nullptr),
            SQLITE_OK);
  RegisterUnifold(db);
  EXPECT_EQ(sqlite3_exec(db, "CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 1 WHERE 'a'='A' COLLATE UNIFOLD", -1, &stmt, nullptr),
            SQLITE_OK);
  // One row comes back because 'a' and 'A' are equal under the collation; a comparison by bytes
  // would give none.
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

} // namespace
