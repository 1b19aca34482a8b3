// Tests of the binding's bottom layer: the UTF-8 decoder and encoder, the wide-string
// conversions, the exception texts, Julian days, binding and reading byte strings and the
// tokenizer registration.
#include "database/KySQLite3Api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Takes ints because byte values above 0x7F in a braced list would be narrowing where char is
// signed. Each value is appended on its own, so a 0x00 stays in the string instead of ending it.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b)
    s.push_back(static_cast<char>(c));
  return s;
}

// sqlite3_close refuses with SQLITE_BUSY while a prepared statement is still alive, and the
// connection then stays open. A test must therefore finalize its statements before its DbPtr
// leaves scope.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

// Checks with EXPECT because the ASSERT macros return without a value and so do not compile in a
// function that returns one. The handle is wrapped even when opening fails, since the engine
// normally hands one back that still has to be closed.
DbPtr OpenMemory() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  return DbPtr(db);
}

} // namespace

// Each row gives the bytes, the code point and the number of bytes consumed. A malformed sequence
// yields U+FFFD and still consumes at least one byte, so a caller's loop moves on. For E2 82 41
// the decoder takes the lead and one continuation byte and returns 2, which leaves the "A" for the
// next call. For F0 9F 98 80 the payload bits give 0x1F000 + 0x600 = 0x1F600.
TEST(Utf8DecodeChar, Table) {
  struct Case {
    std::string in;
    // Kept apart from in.size() so that a row can offer fewer bytes than the string holds: E2 82
    // AC is complete, but with 2 offered the third byte must not be read.
    int len; // bytes offered
    uint32_t cp;
    // Never more than 6: the row with lead 0xFF offers six continuation bytes and the decoder
    // takes five of them.
    int used;
  } cases[] = {
      {"A", 1, 0x41, 1},
      {Bytes({0x00}), 1, 0, 1},
      {Bytes({0xC3, 0xA9}), 2, 0xE9, 2},
      {Bytes({0xED, 0xA0, 0x80}), 3, 0xFFFD, 3},        // surrogate
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 0x1F600, 4}, // beyond the BMP
      {Bytes({0xC0, 0x80}), 2, 0xFFFD, 2},              // overlong
      {Bytes({0xC1, 0xBF}), 2, 0xFFFD, 2},
      {Bytes({0x80}), 1, 0xFFFD, 1}, // stray continuation
      {Bytes({0xBF, 0x80}), 2, 0xFFFD, 1},
      {Bytes({0xE2, 0x82}), 2, 0xFFFD, 2},       // incomplete at the end
      {Bytes({0xE2, 0x82, 0x41}), 3, 0xFFFD, 2}, // incomplete before "A"
      {Bytes({0xE2, 0x82, 0xAC}), 2, 0xFFFD, 2}, // Len cuts the sequence
      {Bytes({0xEF, 0xBF, 0xBE}), 3, 0xFFFD, 3}, // U+FFFE
      {Bytes({0xEF, 0xBF, 0xBF}), 3, 0xFFFD, 3}, // U+FFFF
      {Bytes({0xEF, 0xBF, 0xBD}), 3, 0xFFFD, 3}, // genuine U+FFFD
      {Bytes({0xEE, 0x80, 0x80}), 3, 0xE000, 3},
      {Bytes({0xE0, 0x9F, 0xBF}), 3, 0xFFFD, 3},       // overlong U+07FF
      {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), 4, 0xFFFD, 4}, // overlong U+FFFF
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF, 4},
      {Bytes({0xF7, 0xBF, 0xBF, 0xBF}), 4, 0x1FFFFF, 4}, // no cap at U+10FFFF
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 5, 0x200000, 5},
      {Bytes({0xF8, 0x87, 0xBF, 0xBF, 0xBF}), 5, 0xFFFD, 5},
      {Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), 6, 0x4000000, 6},
      {Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 6, 0x7FFFFFFF, 6},
      {Bytes({0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}), 6, 0xFFFD, 6},
      {Bytes({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80}), 6, 0xFFFD, 6},
      {Bytes({0xFF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 7, 0xFFFD, 6},
      {Bytes({0xFF}), 1, 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    uint32_t cp = 0;
    EXPECT_EQ(Utf8DecodeChar(c.in.data(), c.len, cp), c.used) << testing::PrintToString(c.in);
    EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.in);
    // The checked form agrees and tells a written U+FFFD from a malformed sequence.
    bool wellFormed = false;
    // Cleared so that the check of the second call cannot pass on the value left by the first.
    cp = 0;
    EXPECT_EQ(Utf8DecodeCharChecked(c.in.data(), c.len, cp, wellFormed), c.used);
    EXPECT_EQ(cp, c.cp);
    // U+FFFD counts as well formed only when it was written as EF BF BD. Surrogates, U+FFFE and
    // U+FFFF thus count as malformed, while a value beyond U+10FFFF, such as 0x1FFFFF, counts as
    // well formed.
    EXPECT_EQ(wellFormed, c.cp != 0xFFFD || c.in == "\xEF\xBF\xBD") << testing::PrintToString(c.in);
  }
}

// The rows sit on both sides of each change of length: 0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000,
// 0x1FFFFF/0x200000 and 0x3FFFFFF/0x4000000. From 0x80000000 on nothing is written and the result
// is 0. As an example, 0xE9 splits into 3 and 0x29, giving C3 A9. The encoder does not refuse
// surrogates; 0xD800 becomes three bytes.
TEST(Utf8EncodeChar, Table) {
  struct Case {
    uint32_t cp;
    std::string out;
  } cases[] = {
      {0x00, Bytes({0x00})},
      {0x7F, Bytes({0x7F})},
      {0x80, Bytes({0xC2, 0x80})},
      {0xE9, Bytes({0xC3, 0xA9})},
      {0x7FF, Bytes({0xDF, 0xBF})},
      {0x800, Bytes({0xE0, 0xA0, 0x80})},
      {0xD800, Bytes({0xED, 0xA0, 0x80})},
      {0xFFFF, Bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, Bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x10FFFF, Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {0x1FFFFF, Bytes({0xF7, 0xBF, 0xBF, 0xBF})},
      {0x200000, Bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {0x3FFFFFF, Bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x4000000, Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
      {0x7FFFFFFF, Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x80000000u, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const auto& c : cases) {
    // One byte more than the longest sequence of six, so buffer[n] is still inside the array when
    // n is 6. The filler also shows that no terminating zero is added.
    char buffer[7] = {'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const int n = Utf8EncodeChar(c.cp, buffer);
    // Built with an explicit length, because U+0000 is encoded as one zero byte that a C string
    // would lose.
    EXPECT_EQ(std::string(buffer, n), c.out) << std::hex << c.cp;
    EXPECT_EQ(buffer[n], 'x') << "wrote past its length";
    // Every value the encoder writes decodes back to itself unless the decoder refuses it.
    if (n > 0) {
      uint32_t back = 0;
      // The decoder consumes all n bytes even for a value it refuses; only the code point differs.
      EXPECT_EQ(Utf8DecodeChar(buffer, n, back), n);
      const bool refused = (c.cp >= 0xD800 && c.cp <= 0xDFFF) || c.cp == 0xFFFE || c.cp == 0xFFFF;
      EXPECT_EQ(back, refused ? 0xFFFDu : c.cp) << std::hex << c.cp;
    }
  }
}

// Each sequence the decoder consumes becomes one UTF-16 unit, or two from U+10000 to U+10FFFF. For
// U+1F600 the remainder is 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200
// give DE00. The decoder itself accepts F4 90 80 80 as 0x110000, but no surrogate pair can hold
// that, so it becomes a single U+FFFD.
TEST(Utf8ToWide, Table) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {Bytes({0xC3, 0xA9}), u"\u00E9"},
      {Bytes({0xED, 0xA0, 0x80}), u"\uFFFD"},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"}, // a surrogate pair
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), u"\U0010FFFF"},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD"}, // above U+10FFFF
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), u"\uFFFD"},
      {Bytes({0xC0, 0x80}), u"\uFFFD"},
      {Bytes({0x80}), u"\uFFFD"},
      {Bytes({0xE2, 0x82}), u"\uFFFD"},
      {Bytes({0xE2, 0x82, 0x41}), u"\uFFFDA"},
      {Bytes({0xEF, 0xBF, 0xBE}), u"\uFFFD"},
      {Bytes({0xEF, 0xBF, 0xBD}), u"\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {Bytes({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}), u"A\U0001F600B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8ToWide(c.in), c.out) << testing::PrintToString(c.in);
  // A null buffer gives an empty result even with a length that is not zero.
  EXPECT_EQ(Utf8BufToWide(nullptr, 5), u"");
  EXPECT_EQ(Utf8BufToWide("abc", 0), u"");
}

// A high surrogate followed by a low one becomes one four-byte sequence. Any other surrogate is
// written as three bytes of its own rather than replaced: D83D splits into D, 20 and 3D, giving ED
// A0 BD. Converting that back yields U+FFFD, so lone surrogates do not survive a round trip.
TEST(WideToUtf8, Table) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"\u00E9", Bytes({0xC3, 0xA9})},
      {u"\uFFFF", Bytes({0xEF, 0xBF, 0xBF})},
      {u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},    // a valid pair combines
      {std::u16string{0xD83D}, Bytes({0xED, 0xA0, 0xBD})}, // lone high surrogate
      {std::u16string{0xDE00, 0xD83D}, Bytes({0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD})}, // reversed
      {std::u16string{0xD83D, 0x41}, Bytes({0xED, 0xA0, 0xBD, 0x41})},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WideToUtf8(c.in), c.out) << testing::PrintToString(c.out);
  EXPECT_EQ(WideBufToUtf8(nullptr, 3), "");
}

TEST(WideToUtf8, RoundTripKeepsTheBmpAndPairs) {
  std::u16string all;
  // The counter is wider than char16_t because a 16-bit one would wrap to 0 after 0xFFFF and never
  // end the loop.
  for (uint32_t u = 1; u <= 0xFFFF; ++u)
    all.push_back(static_cast<char16_t>(u));
  const std::u16string back = Utf8ToWide(WideToUtf8(all));
  // Sizes match because each lone surrogate returns as one U+FFFD and the pair returns as two
  // units. This must be an ASSERT, as the loop below indexes back by the positions of all.
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const char16_t u = all[i];
    // The one adjacent valid pair in the sequence (U+DBFF U+DC00) combines and comes back
    // whole; every other surrogate is lone and comes back as U+FFFD, as do the two
    // non-characters, which the decoder refuses.
    const bool pair = (u == 0xDBFF || u == 0xDC00);
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    // The conditional operator binds more loosely than ||, so the whole condition before the
    // question mark selects 0xFFFD.
    const char16_t want = (surrogate && !pair) || u >= 0xFFFE ? 0xFFFD : u;
    ASSERT_EQ(back[i], want) << std::hex << static_cast<int>(u);
  }
}

// GetMessage() is the composed text, while ErrorMessage keeps the bare one. A code without a
// message drops the " - " part, and a message without a code is shown unchanged with ErrorCode 0.
TEST(ESQLite3, Texts) {
  const ESQLite3 a = ESQLite3::CreateCodeMsg(1, "no such table: x");
  EXPECT_EQ(a.GetMessage(), "SQLite Error 1 - no such table: x");
  EXPECT_EQ(a.ErrorCode, 1);
  EXPECT_EQ(a.ErrorMessage, "no such table: x");
  const ESQLite3 b = ESQLite3::CreateCode(14);
  EXPECT_EQ(b.GetMessage(), "SQLite Error 14");
  EXPECT_EQ(b.ErrorCode, 14);
  EXPECT_EQ(b.ErrorMessage, "");
  const ESQLite3 c = ESQLite3::CreateMsg("db: Empty SQL Statement");
  EXPECT_EQ(c.GetMessage(), "db: Empty SQL Statement");
  EXPECT_EQ(c.ErrorCode, 0);
  EXPECT_EQ(c.ErrorMessage, "db: Empty SQL Statement");
}

TEST(ESQLite3, RaiseRoutines) {
  try {
    // Without a connection there is no text to fetch, so only the code is reported.
    RaiseSQLite3Error(21, nullptr);
    FAIL();
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.GetMessage(), "SQLite Error 21");
    EXPECT_EQ(e.ErrorCode, 21);
    EXPECT_EQ(e.ErrorMessage, "");
  }
  DbPtr db = OpenMemory();
  sqlite3_stmt* stmt = nullptr;
  // A failed prepare sets stmt to null, so nothing needs finalizing here. The error text stays on
  // the connection only until a later call replaces it, so the raise has to follow directly.
  const int rc = sqlite3_prepare_v2(db.get(), "SELECT * FROM nowhere", -1, &stmt, nullptr);
  ASSERT_EQ(rc, SQLITE_ERROR);
  try {
    RaiseSQLite3Error(rc, db.get());
    FAIL();
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.GetMessage(), "SQLite Error 1 - no such table: nowhere");
    EXPECT_EQ(e.ErrorCode, 1);
    EXPECT_EQ(e.ErrorMessage, "no such table: nowhere");
  }
}

TEST(KySQLite3Api, SmallRoutines) {
  // Day 0.0 is midnight on 1899-12-30, and 1970-01-01 lies 2440587.5 - 2415018.5 = 25569 days
  // later. Both inputs are exact in binary, so comparing without a tolerance works.
  EXPECT_EQ(JulianDayToDateTime(2415018.5), 0.0);
  EXPECT_EQ(JulianDayToDateTime(2440587.5), 25569.0);
  EXPECT_EQ(WideStrLen(u"abc\0def"), 3);
  EXPECT_EQ(WideStrLen(u""), 0);
  EXPECT_EQ(WideStrLen(nullptr), 0);
  struct Case {
    std::u16string name;
    bool memory;
  } cases[] = {
      {u":memory:", true},  {u":MEMORY:", true},   {u":MeMoRy:", true},
      {u":memory", false},  {u":memory: ", false}, {u" :memory:", false},
      {u"memory::", false}, {u"", false},          {u";memory:", false},
  };
  // The whole name must match apart from letter case; surrounding blanks are not trimmed.
  for (const auto& c : cases)
    EXPECT_EQ(IsMemoryName(c.name), c.memory);
}

// The lengths matter: a short std::string usually keeps its bytes inside the object, while one of
// 5003 bytes keeps them on the heap, so both ways of moving the text are covered.
TEST(BindString, BindsOwnCopyAndEmptyIsNotNull) {
  DbPtr db = OpenMemory();
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT ?1, length(?1), ?1 IS NULL, typeof(?1)", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  struct Case {
    std::string value;
  } cases[] = {{""}, {"short"}, {std::string(5000, 'x') + "end"}, {std::string("a\0b", 3)}};
  for (const auto& c : cases) {
    {
      std::string temporary = c.value;
      ASSERT_EQ(BindString(stmt, 1, std::move(temporary)), SQLITE_OK);
      temporary.assign(10000, 'z'); // the caller's string may change at once
    }
    // By now the caller's string is destroyed, so a binding that still pointed into it would read
    // dead memory.
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(ColumnString(stmt, 0), c.value);
    EXPECT_EQ(sqlite3_column_int(stmt, 2), 0) << "never NULL";
    EXPECT_EQ(ColumnString(stmt, 3), "text");
    // The engine rejects a bind on a statement that has been stepped and not reset, so the next
    // round depends on this.
    sqlite3_reset(stmt);
  }
  // A failing bind releases the text too (the sanitizer build checks for leaks).
  EXPECT_EQ(BindString(stmt, 7, "out of range"), SQLITE_RANGE);
  sqlite3_finalize(stmt);
  ReleaseBoundText(const_cast<char*>("never bound")); // ignored
}

// NULL and empty text both read as "", so a caller that must tell them apart has to ask for the
// column type. The blob is read by its byte count and keeps its zero byte, and the integer arrives
// as text.
TEST(ColumnString, NullAndBlobs) {
  DbPtr db = OpenMemory();
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT NULL, x'610062', 42, ''", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(ColumnString(stmt, 0), "");
  EXPECT_EQ(ColumnString(stmt, 1), std::string("a\0b", 3));
  EXPECT_EQ(ColumnString(stmt, 2), "42");
  EXPECT_EQ(ColumnString(stmt, 3), "");
  sqlite3_finalize(stmt);
}

TEST(RegisterFts3Tokenizer, RegistersAModulePointer) {
  DbPtr db = OpenMemory();
  // Comes first because both fts3_tokenizer() and the fts3 table below need the extension on this
  // connection.
  EXPECT_EQ(sqlite3Fts3Init(db.get()), SQLITE_OK);
  // Fetch the engine's own "porter" module and register it under a new name.
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT fts3_tokenizer('porter')", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The blob's content is the module's address itself, not the module.
  ASSERT_EQ(sqlite3_column_bytes(stmt, 0), static_cast<int>(sizeof(void*)));
  const void* module = nullptr;
  // Copied bytewise because a blob need not be aligned for a pointer, and before the finalize,
  // which frees the blob.
  std::memcpy(&module, sqlite3_column_blob(stmt, 0), sizeof module);
  sqlite3_finalize(stmt);

  RegisterFts3Tokenizer(db.get(), "stems", module);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE VIRTUAL TABLE n USING fts3(v, tokenize=stems);"
                         "INSERT INTO n VALUES('running dogs');",
                         nullptr, nullptr, &error),
            SQLITE_OK)
      << (error ? error : "");
  // The porter module reduces "running" to "run", so the row is found; a tokenizer that does not
  // stem would index "running" and the count would be 0.
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM n WHERE n MATCH 'run'", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "the stemming tokenizer is in use";
  sqlite3_finalize(stmt);
  // A registration that fails reports nothing.
  RegisterFts3Tokenizer(db.get(), "", nullptr);
}
