// The "UNIFOLD" tokenizer: its tokens, offsets and positions over separators, scripts,
// malformed input and long words, and its use by the engine's full-text module.

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Tokenizer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The bytes are the folded token, while start and end are byte offsets into the raw input, so the
// two lengths can differ: the Kelvin sign gives the one byte "k" with offsets 0-3.
struct Token {
  std::string bytes;
  int start, end, position;
  // Compares all four members, which lets one EXPECT_EQ on two vectors check text, offsets and
  // positions together.
  bool operator==(const Token&) const = default;
};

// GoogleTest prints mismatched tokens through this operator. Bytes outside printable ASCII are
// escaped because a token may hold incomplete UTF-8. The unsigned loop variable keeps bytes from
// 0x80 up from turning into negative numbers, and std::dec is restored so that the offsets print
// in decimal.
std::ostream& operator<<(std::ostream& os, const Token& t) {
  os << '"';
  for (unsigned char ch : t.bytes) {
    if (ch >= 0x20 && ch < 0x7F)
      os << ch;
    else
      os << "\\x" << std::hex << int(ch) << std::dec;
  }
  return os << "\" " << t.start << '-' << t.end << " #" << t.position;
}

// Runs the module over one text the way the engine does and collects every token.
std::vector<Token> Tokenize(const char* input, int nBytes) {
  const sqlite3_tokenizer_module* m = GetUnifoldTokenizerModule();
  sqlite3_tokenizer* tokenizer = nullptr;
  // EXPECT is used here because ASSERT returns without a value and so cannot stand in a function
  // that returns a vector.
  EXPECT_EQ(m->xCreate(0, nullptr, &tokenizer), 0);
  // By the FTS3 tokenizer interface the caller, not xCreate, fills in the module pointer; the
  // cursor's pTokenizer below is likewise set by the caller after xOpen.
  tokenizer->pModule = m;
  sqlite3_tokenizer_cursor* cursor = nullptr;
  EXPECT_EQ(m->xOpen(tokenizer, input, nBytes, &cursor), 0);
  cursor->pTokenizer = tokenizer;
  std::vector<Token> tokens;
  const char* token = nullptr;
  int bytes = 0, start = 0, end = 0, position = 0, rc;
  // xNext returns 0 for each token and 101, the value of SQLITE_DONE, at the end. The token
  // pointer is only good until the next call on the cursor, so its bytes are copied at once.
  while ((rc = m->xNext(cursor, &token, &bytes, &start, &end, &position)) == 0)
    tokens.push_back({std::string(token, size_t(bytes)), start, end, position});
  EXPECT_EQ(rc, 101);
  EXPECT_EQ(m->xNext(cursor, &token, &bytes, &start, &end, &position), 101); // stays done
  // The cursor refers to the tokenizer, so it is closed first.
  m->xClose(cursor);
  m->xDestroy(tokenizer);
  return tokens;
}

// Passes the byte count explicitly, so a NUL inside the text would not end it.
std::vector<Token> Tokenize(const std::string& input) {
  return Tokenize(input.data(), int(input.size()));
}

// Repeats the alphabet, so neighbouring bytes differ and a cut shows exactly which ones were
// dropped: Letters(28) ends in "zab".
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += char('a' + i % 26);
  return s;
}

// A lone word of up to 27 bytes comes out whole. A longer one keeps its first 5 bytes and those
// from index 27 on: 28 letters give "abcdeb", and 40 letters give 5 + 13 = 18 bytes, while the
// offsets still span the raw word. The cut depends on what the cursor has already read, since the
// same 40 letters stay whole after a 28-letter word.
TEST(UnifoldTokenizer, Tokens) {
  const std::string w28 = Letters(28), w40 = Letters(40);
  // Ten characters of three bytes make 30 bytes. The cut keeps one character, two bytes of the
  // second and the whole tenth, so the expected token is 8 bytes and not valid UTF-8.
  const std::string cjk10 = [] {
    std::string s;
    for (int i = 0; i < 10; ++i)
      s += "\xE4\xB8\x80"; // U+4E00
    return s;
  }();
  struct Case {
    const char* name;
    std::string input;
    std::vector<Token> tokens;
  } cases[] = {
      {"empty", "", {}},
      {"separators only", " ,.;-_'\t\n\xE2\x80\x94", {}},
      {"two words", "Foo Bar", {{"foo", 0, 3, 0}, {"bar", 4, 7, 1}}},
      {"outer separators", "  Foo!  ", {{"foo", 2, 5, 0}}},
      {"apostrophe, hyphen, low line",
       "don't a-b_c",
       {{"don", 0, 3, 0}, {"t", 4, 5, 1}, {"a", 6, 7, 2}, {"b", 8, 9, 3}, {"c", 10, 11, 4}}},
      {"digits and letter numbers",
       "R2D2 \xE2\x85\xAB",
       {{"r2d2", 0, 4, 0}, {"\xE2\x85\xBB", 5, 8, 1}}},
      {"above U+FFFF separates", "x\xF0\x9F\x98\x80y", {{"x", 0, 1, 0}, {"y", 5, 6, 1}}},
      {"combining mark separates", "e\xCC\x81t", {{"e", 0, 1, 0}, {"t", 3, 4, 1}}},
      {"malformed byte separates",
       "a\xFF"
       "b",
       {{"a", 0, 1, 0}, {"b", 2, 3, 1}}},
      {"encoded surrogate separates",
       "a\xED\xA0\x80"
       "b",
       {{"a", 0, 1, 0}, {"b", 4, 5, 1}}},
      {"cut sequence at the end", "ab\xE2\x82", {{"ab", 0, 2, 0}}},
      {"folded offsets are raw",
       "\xC3\x84"
       "BC",
       {{"\xC3\xA4"
         "bc",
         0, 4, 0}}},
      {"sharp s stays", "\xC3\x9F", {{"\xC3\x9F", 0, 2, 0}}},
      {"capital sharp s folds", "\xE1\xBA\x9E", {{"\xC3\x9F", 0, 3, 0}}},
      {"kelvin sign shrinks", "\xE2\x84\xAA", {{"k", 0, 3, 0}}},
      {"greek sigmas", "\xCE\xA3\xCE\xBF\xCF\x82", {{"\xCF\x83\xCE\xBF\xCF\x83", 0, 6, 0}}},
      {"cyrillic", "\xD0\x9C\xD0\xB8\xD1\x80", {{"\xD0\xBC\xD0\xB8\xD1\x80", 0, 6, 0}}},
      {"armenian", "\xD4\xB1\xD5\xA2", {{"\xD5\xA1\xD5\xA2", 0, 4, 0}}},
      {"georgian capital", "\xE1\x82\xA0", {{"\xE2\xB4\x80", 0, 3, 0}}},
      {"full width", "\xEF\xBC\xA1\xEF\xBD\x82", {{"\xEF\xBD\x81\xEF\xBD\x82", 0, 6, 0}}},
      {"27 letters whole", Letters(27), {{Letters(27), 0, 27, 0}}},
      {"28 letters cut", w28, {{w28.substr(0, 5) + w28.back(), 0, 28, 0}}},
      {"40 letters cut", w40, {{w40.substr(0, 5) + w40.substr(27), 0, 40, 0}}},
      {"40 letters after a long word",
       w28 + " " + w40,
       {{w28.substr(0, 5) + w28.back(), 0, 28, 0}, {w40, 29, 69, 1}}},
      {"cut inside a character", cjk10, {{cjk10.substr(0, 5) + cjk10.substr(27), 0, 30, 0}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tokenize(c.input), c.tokens) << c.name;
}

TEST(UnifoldTokenizer, InputLength) {
  const char text[] = "ab\0cd";
  // A null input gives no tokens even with a positive length.
  EXPECT_EQ(Tokenize(nullptr, 5), std::vector<Token>{});
  // A negative length means the text runs to its first NUL, so "cd" is not reached.
  EXPECT_EQ(Tokenize(text, -1), (std::vector<Token>{{"ab", 0, 2, 0}}));
  // With an explicit length the NUL is an ordinary separator, and "cd" starts at offset 3.
  EXPECT_EQ(Tokenize(text, 5), (std::vector<Token>{{"ab", 0, 2, 0}, {"cd", 3, 5, 1}}));
  // The length also ends a word midway: "b" follows in memory but stays out of the token.
  EXPECT_EQ(Tokenize(text, 1), (std::vector<Token>{{"a", 0, 1, 0}}));
}

// A connection with the tokenizer registered, holding a full-text table of titles.
class UnifoldFullText : public ::testing::Test {
protected:
  // Creating the table comes last because it looks up both the fts3 module and the tokenizer name
  // on this connection. The database is in memory, so each test starts with an empty table.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3Fts3Init(db_), SQLITE_OK);
    RegisterFts3Tokenizer(db_, "UNIFOLD", GetUnifoldTokenizerModule());
    Exec("CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD)");
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
  }

  // The docids whose text matches `query`, in ascending order.
  std::vector<int64_t> Match(const std::string& query) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT docid FROM n WHERE n_value MATCH ?1 ORDER BY docid",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    // Binding the query keeps its quotes and stars out of the SQL text, so they reach MATCH as
    // query syntax. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    sqlite3_bind_text(stmt, 1, query.data(), int(query.size()), SQLITE_TRANSIENT);
    std::vector<int64_t> ids;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      ids.push_back(sqlite3_column_int64(stmt, 0));
    // An unfinalized statement would make sqlite3_close in TearDown return busy and leave the
    // connection open.
    sqlite3_finalize(stmt);
    return ids;
  }

  sqlite3* db_ = nullptr;
};

// Rows and queries go through the same tokenizer, so a match needs equal folded bytes, not equal
// spelling.
TEST_F(UnifoldFullText, QueriesMatchAcrossCaseAndScripts) {
  const std::string long40 = Letters(40);
  std::vector<std::string> rows = {
      "Hello World",
      "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
      "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
      "\xD4\xB5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6",
      "\xE1\x82\xB0\xE1\x82\xA1 \xE1\x83\x97\xE1\x83\x91\xE1\x83\x98\xE1\x83\x9A",
      "\xEF\xBC\xB6\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x95\xEF\xBD\x8D",
      "Rock'n'Roll",
      Letters(28) + " " + long40,
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db_, "INSERT INTO n(docid, n_value) VALUES(?1, ?2)", -1, &stmt, nullptr),
        SQLITE_OK);
    // Docids start at 1, so the expected ids below are positions in rows counted from one:
    // "Rock'n'Roll" is 7.
    sqlite3_bind_int64(stmt, 1, int64_t(i + 1));
    sqlite3_bind_text(stmt, 2, rows[i].data(), int(rows[i].size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }
  // Unquoted words must all occur in the row, a trailing star matches by prefix, and quotes ask
  // for adjacent positions. The quoted pair finds row 8 because its 40 letters again follow the
  // 28-letter word in one run of the tokenizer and stay whole, as they did when stored.
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
  } cases[] = {
      {"hello", {1}},
      {"WORLD", {1}},
      {"HELLO world", {1}},
      {"\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83", {2}}, // σίσυφοσ
      {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3", {2}}, // ΣΊΣΥΦΟΣ
      {"\xD0\xBC\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", {3}},         // мОСКВА
      {"\xD4\xB5\xD5\x90", {}},                          // Եր alone is no word of the text
      {"\xD5\xA5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6", {4}}, // երևան
      {"\xE2\xB4\x90\xE2\xB4\x81", {5}},                 // asomtavruli folded
      {"\xE1\x83\x97\xE1\x83\x91\xE1\x83\x98\xE1\x83\x9A", {5}},
      {"vellum", {}}, // full-width letters fold to full-width ones
      {"\xEF\xBD\x96\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x95\xEF\xBD\x8D", {6}},
      {"\xEF\xBC\xB6\xEF\xBC\xA5\xEF\xBC\xAC\xEF\xBC\xAC\xEF\xBC\xB5\xEF\xBC\xAD", {6}},
      {"roll", {7}},
      {"n", {7}},
      {"rock*", {7}},
      {Letters(28), {8}},
      // a query word is tokenized by a fresh cursor, so it meets the stored cut only when
      // it is cut the same way: alone, the 40 letters are cut, but the text stored them whole
      {long40, {}},
      {"\"" + Letters(28) + " " + long40 + "\"", {8}},
      {"nothing", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Match(c.query), c.ids) << c.query;
}

} // namespace
