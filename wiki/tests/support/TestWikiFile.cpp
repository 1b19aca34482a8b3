// Test helper writing database files with the importer's schema (see TestWikiFile.h).
#include "wiki/tests/support/TestWikiFile.h"

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Database.h"
#include "database/KySQLite3Tokenizer.h"
#include "wiki/mwIs.h"

#include <sqlite3.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Page text that starts with this is stored as the bytes after it, uncompressed, which lets a test
// put content into the file that is no deflate stream.
const char* const RawPrefix = "\x01RAW:";

void Exec(TKySQLite3Database& db, const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db.Handle, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it. On success the pointer stays null, and
  // sqlite3_free accepts null.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + message);
}

// Inserts one row with every parameter bound as text.
void Insert(TKySQLite3Database& db, const char* sql, const std::vector<std::string>& values) {
  auto statement = db.Prepare(sql);
  // SQLite numbers its parameters from 1, hence the index plus one.
  for (size_t i = 0; i < values.size(); ++i)
    statement->BindStr(int(i) + 1, values[i]);
  statement->Step();
}

} // namespace

std::string TestDeflate(const std::string& text, int level) {
  z_stream stream{};
  // Negative window bits produce a raw deflate stream without zlib header and checksum, so it must
  // be inflated with negative window bits as well.
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the largest size the result can have, so a single call with Z_FINISH is
  // enough and no output loop is needed.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Ends the stream before the result is checked, so that its memory is also freed when the
  // function throws.
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

void WriteTestWikiFile(const std::string& path, const TestWikiSite& site,
                       const std::vector<TestWikiPage>& pages) {
  // An old file would still contain the tables, and the CREATE statements below would fail.
  std::filesystem::remove(path);
  TKySQLite3Database db;
  // The collation, FTS3 and the tokenizer belong to the connection and are not stored in the file.
  // The hook must be in place before the database is created, because table n names the tokenizer
  // and the index at the end names the collation.
  db.InitDatabase = [&db](TObject*) {
    sqlite3_create_collation(db.Handle, "UNIFOLD", SQLITE_UTF8, nullptr, UnifoldCompare);
    sqlite3Fts3Init(db.Handle);
    RegisterFts3Tokenizer(db.Handle, "UNIFOLD", GetUnifoldTokenizerModule());
  };
  db.SetDatabaseName(UTF8Decode(path));
  db.CreateDatabase();
  // SQLite applies the page size only while the database is still empty, so this comes before the
  // first table.
  Exec(db, "PRAGMA page_size=2048");
  Exec(db, "PRAGMA legacy_file_format=off");
  Exec(db, "CREATE TABLE si(si_key TEXT UNIQUE NOT NULL,si_value TEXT NOT NULL)");
  Exec(db, "CREATE TABLE ns(ns_id INTEGER PRIMARY KEY NOT NULL,ns_value TEXT NOT NULL)");
  Exec(db, "CREATE TABLE o(o_key text unique,o_value)");
  Exec(db, "CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)");
  Exec(db, "CREATE TABLE t(t_id INTEGER PRIMARY KEY,t_timestamp DOUBLE,t_text BLOB)");
  // One transaction spans all the rows; otherwise each insert would be a commit of its own.
  Exec(db, "BEGIN");
  // An empty setting gets no row at all, so a reader finds the key missing rather than an empty
  // value.
  if (!site.Language.empty())
    Insert(db, "INSERT INTO o(o_key,o_value)VALUES(?,?)", {"lang", site.Language});
  if (!site.Base.empty())
    Insert(db, "INSERT INTO si(si_key,si_value)VALUES(?,?)", {"base", site.Base});
  if (!site.Case.empty())
    Insert(db, "INSERT INTO si(si_key,si_value)VALUES(?,?)", {"case", site.Case});
  for (const auto& [key, name] : site.NameSpaces) {
    auto statement = db.Prepare("INSERT INTO ns(ns_id,ns_value)VALUES(?,?)");
    statement->BindInt64(1, key);
    statement->BindStr(2, name);
    statement->Step();
  }
  auto title = db.Prepare("INSERT INTO n(docid,n_value)VALUES(?,?)");
  auto text = db.Prepare("INSERT INTO t(t_id,t_timestamp,t_text)VALUES(?,julianday(?),?)");
  for (const TestWikiPage& page : pages) {
    // The title's docid and the text's t_id get the same page id, which is the only link between
    // the two tables.
    title->BindInt64(1, page.Id);
    title->BindStr(2, page.Title);
    title->StepAndReset();
    const std::string blob = page.Text.starts_with(RawPrefix)
                                 ? page.Text.substr(std::char_traits<char>::length(RawPrefix))
                             : page.Text.empty() ? std::string()
                                                 : TestDeflate(page.Text);
    text->BindInt64(1, page.Id);
    text->BindStr(2, page.Timestamp);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as blob ends with this pass of the loop.
    // Empty page text is bound as a blob of length zero, not as NULL.
    text->CheckResult(
        sqlite3_bind_blob(text->Handle, 3, blob.data(), int(blob.size()), SQLITE_TRANSIENT));
    text->StepAndReset();
  }
  Exec(db, "COMMIT");
  // n_content is the table in which FTS3 keeps the rows of n, and c0n_value is its first column.
  // The index is built once after the rows are in, instead of being updated with each insert.
  Exec(db, "CREATE INDEX n_value_idx ON n_content(c0n_value COLLATE UNIFOLD)");
}

std::vector<TestWikiPage> TestWikiPages(int count) {
  std::vector<TestWikiPage> pages;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    // Each page links to the next and the last one back to the first: with a count of 3, page 3
    // gives 3 % 3 + 1 = 1.
    pages.push_back({i, "P" + n,
                     "'''P" + n + "''' is page " + n + " of the sample.\n\n== Section ==\n" +
                         "The first section of page " + n + " tells of [[P" +
                         std::to_string(i % count + 1) + "]] and its neighbours.\n\n" +
                         "== History ==\nPage " + n + " was written for the tests, " +
                         "one sentence after another, so that it has some length.\n"});
  }
  return pages;
}

void DamageStoredText(const std::string& path, const std::string& text, size_t count) {
  std::string file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Compressing the same text with the same settings yields the same bytes as when the file was
  // written, so they can be searched for in it. Text stored under RawPrefix would not be found
  // this way.
  const std::string blob = TestDeflate(text);
  const size_t at = file.find(blob);
  // The bytes must occur exactly once, or another page could be damaged instead. A blob that
  // SQLite split over several pages is not found either and ends here too. The size check leaves
  // at least one intact byte on each side.
  if (at == std::string::npos || file.find(blob, at + 1) != std::string::npos ||
      blob.size() < count + 2)
    throw std::runtime_error("the stored text is not found once in " + path);
  // Inverting all bits changes every byte it touches and keeps the file's length. For a blob of 40
  // bytes and a count of 8, the bytes 16 to 23 are inverted.
  for (size_t i = (blob.size() - count) / 2, end = i + count; i < end; ++i)
    file[at + i] = static_cast<char>(~file[at + i]);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
}

std::vector<TestWikiPage> WriteDamagedTestWikiFile(const std::string& path) {
  std::vector<TestWikiPage> pages = TestWikiPages(300);
  pages.push_back(
      {301, "Template:Box",
       "The box template: a frame of some words around its argument, {{{1|nothing}}}, long "
       "enough to be damaged in the middle."});
  pages.push_back({302, "Boxed", "Before {{Box}} after."});
  WriteTestWikiFile(path, TestWikiSite(), pages);
  // Indexes are one below the ids: this damages page 31, "P31", and the next call page 301, the
  // template. Page 302, which uses that template, keeps its own text intact.
  DamageStoredText(path, pages[30].Text);
  DamageStoredText(path, pages[300].Text);
  return pages;
}
