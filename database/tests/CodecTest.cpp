// Tests of the page codec: the page callback by mode, the key material, the stored format
// of an encrypted file, keys right and wrong, re-encryption (add, change, remove, aborted
// by the progress handler or an interrupt), recovery of a crashed transaction, and the
// refusal of a write-ahead log under a key.
#include "database/KySQLite3Api.h"
#include "database/KySQLite3Codec.h"
#include "database/KySQLite3Database.h"
#include "database/KySQLite3Vfs.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char* const Marker = "secret-row-";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes KeyMaterial(const std::string& password) {
  static const uint8_t salt[16] = {0x3e, 0x7a, 0x91, 0xc4, 0xd2, 0x08, 0x6b, 0xf5,
                                   0xa0, 0xc7, 0xe3, 0x19, 0x2d, 0x4b, 0x86, 0xfa};
  Bytes material(60);
  Pbkdf2HmacSha256(reinterpret_cast<const uint8_t*>(password.data()),
                   static_cast<uint32_t>(password.size()), salt, 16, 1024, material.data(), 60);
  return material;
}

// Deciphers one stored page with the first 32 bytes of the key material.
std::string DecryptPage(const std::string& stored, uint32_t pageNo, const Bytes& material) {
  TAesKeySchedule ks;
  AesDecryptKey256(material.data(), ks);
  uint8_t iv[16];
  for (int i = 0; i < 16; ++i)
    iv[i] = static_cast<uint8_t>(pageNo >> (8 * (i % 4)));
  std::string plain = stored;
  auto* p = reinterpret_cast<uint8_t*>(plain.data());
  AesCbcDecrypt(p, p, static_cast<int32_t>(plain.size()), iv, ks);
  return plain;
}

class CodecTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(KySQLite3VfsRegister(), SQLITE_OK); }
  void TearDown() override {
    for (sqlite3* db : Open)
      sqlite3_close(db);
  }

  // Opens (or creates) a file of the directory through the system's file layer and gives it
  // the password, when there is one.
  sqlite3* Connect(const std::string& name, const std::string& password = "") {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((Dir / name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              KySQLite3VfsName),
              SQLITE_OK);
    Open.push_back(db);
    if (!password.empty()) {
      EXPECT_EQ(sqlite3_key(db, password.data(), static_cast<int>(password.size())), SQLITE_OK);
    }
    return db;
  }

  void Close(sqlite3* db) {
    std::erase(Open, db);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  static int Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }

  // The first column of the first row, or "rc=<code>" when the query fails.
  static std::string Query(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::string result;
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
      result = "rc=" + std::to_string(rc);
    sqlite3_finalize(stmt);
    return result;
  }

  // A table of rows with a marker text, over many 1024-byte pages.
  static void Fill(sqlite3* db, int rows = 1500) {
    ASSERT_EQ(Exec(db, "PRAGMA page_size=1024; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                       "CREATE INDEX tv ON t(v);"
                       "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<" +
                           std::to_string(rows) + ") INSERT INTO t SELECT i, '" + Marker +
                           "' || i || printf('%.30c', '.') FROM c;"),
              SQLITE_OK);
  }

  // A digest of the whole content, equal exactly when every row is kept.
  static std::string Content(sqlite3* db) {
    return Query(db, "SELECT count(*) || ':' || sum(id) || ':' || "
                     "sum(length(v) * id) || ':' || max(v) FROM t");
  }

  static std::string Integrity(sqlite3* db) { return Query(db, "PRAGMA integrity_check"); }

  // The content read through a fresh connection with the password, then closed.
  std::string ContentWith(const std::string& name, const std::string& password) {
    sqlite3* db = Connect(name, password);
    std::string content = Content(db);
    if (content.rfind("rc=", 0) != 0) {
      EXPECT_EQ(Integrity(db), "ok");
    }
    Close(db);
    return content;
  }

  TempFolder Temp;
  const fs::path& Dir = Temp.Path();
  std::vector<sqlite3*> Open;
};

int Rekey(sqlite3* db, const std::string& password) {
  return sqlite3_rekey(db, password.empty() ? nullptr : password.data(),
                       static_cast<int>(password.size()));
}

const std::string NotADatabase = "rc=26";

} // namespace

TEST(CodecPage, Modes) {
  TPageCodecRec ctx{};
  const Bytes material = KeyMaterial("pw"), other = KeyMaterial("other");
  std::memcpy(ctx.KeyMaterial, material.data(), 60);
  AesEncryptKey256(material.data(), ctx.MainSchedule);
  AesEncryptKey256(other.data(), ctx.JournalSchedule); // as during a key change
  AesDecryptKey256(material.data(), ctx.DecryptionSchedule);
  ctx.MainEncryptionOn = ctx.JournalEncryptionOn = ctx.DecryptionOn = 1;
  CodecSizeChange(&ctx, 512, 0);
  ASSERT_NE(ctx.PageBuffer, nullptr);
  EXPECT_EQ(ctx.PageSize, 512);

  std::string page(512, '\0');
  for (size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<char>(i * 13);
  const std::string original = page;

  // Mode 6: the page under the main key into the buffer, IV = page number four times.
  ASSERT_EQ(CodecPage(&ctx, page.data(), 7, 6), ctx.PageBuffer);
  const std::string forFile(reinterpret_cast<char*>(ctx.PageBuffer), 512);
  EXPECT_EQ(page, original) << "the page itself is not changed for writing";
  EXPECT_EQ(DecryptPage(forFile, 7, material), original);
  // Mode 7: the journal key.
  ASSERT_EQ(CodecPage(&ctx, page.data(), 7, 7), ctx.PageBuffer);
  EXPECT_EQ(DecryptPage(std::string(reinterpret_cast<char*>(ctx.PageBuffer), 512), 7, other),
            original);
  // The same content on another page is stored differently.
  CodecPage(&ctx, page.data(), 8, 6);
  EXPECT_NE(std::string(reinterpret_cast<char*>(ctx.PageBuffer), 512), forFile);
  // Modes 3, 0 and 2 decrypt in place.
  for (int mode : {3, 0, 2}) {
    std::string stored = forFile;
    EXPECT_EQ(CodecPage(&ctx, stored.data(), 7, mode), stored.data()) << mode;
    EXPECT_EQ(stored, original) << mode;
  }
  for (int mode : {1, 4, 5, 8, -1})
    EXPECT_EQ(CodecPage(&ctx, page.data(), 7, mode), nullptr) << mode;

  // Flags off: pages pass unchanged.
  ctx.MainEncryptionOn = ctx.JournalEncryptionOn = ctx.DecryptionOn = 0;
  for (int mode : {3, 6, 7}) {
    EXPECT_EQ(CodecPage(&ctx, page.data(), 7, mode), page.data()) << mode;
    EXPECT_EQ(page, original) << mode;
  }
  CodecSizeChange(&ctx, 1024, 0);
  EXPECT_EQ(ctx.PageSize, 1024);
  std::free(ctx.PageBuffer);
}

TEST_F(CodecTest, KeyMaterialAndStoredFormat) {
  sqlite3* db = Connect("k.dorv", "secret");
  Fill(db);
  const Bytes material = KeyMaterial("secret");
  void* key = nullptr;
  int length = 0;
  sqlite3CodecGetKey(db, 0, &key, &length);
  ASSERT_EQ(length, -60);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(key), static_cast<uint8_t*>(key) + 60), material);
  sqlite3CodecGetKey(db, 1, &key, &length); // the temporary database has no codec
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Query(db, "PRAGMA temp_store"), "2") << "temporary files stay in memory";
  const std::string content = Content(db);
  Close(db);

  // Every page is AES-256-CBC under the first 32 bytes of the key material with the page
  // number as IV; page 1 holds the system's header string.
  const std::string disk = Slurp(Dir / "k.dorv");
  ASSERT_GT(disk.size(), 50u * 1024);
  ASSERT_EQ(disk.size() % 1024, 0u);
  EXPECT_EQ(disk.find(Marker), std::string::npos);
  const std::string page1 = DecryptPage(disk.substr(0, 1024), 1, material);
  EXPECT_EQ(page1.substr(0, 18), std::string("Vellumor DB 1.1\0\x04\x00", 18));
  size_t markers = 0;
  for (uint32_t n = 1; n <= disk.size() / 1024; ++n) {
    const std::string plain = DecryptPage(disk.substr((n - 1) * 1024, 1024), n, material);
    for (size_t at = plain.find(Marker); at != std::string::npos; at = plain.find(Marker, at + 1))
      ++markers;
  }
  EXPECT_GE(markers, 2u * 1500) << "every row in the table and in the index";

  // Finished key material (length -60) opens the file as the password does.
  sqlite3* raw = Connect("k.dorv");
  ASSERT_EQ(sqlite3_key(raw, material.data(), -60), SQLITE_OK);
  EXPECT_EQ(Content(raw), content);
}

TEST_F(CodecTest, RightWrongAndNoKey) {
  Fill(Connect("k.dorv", "secret"));
  const std::string content = ContentWith("k.dorv", "secret");
  ASSERT_EQ(content.substr(0, 5), "1500:");

  struct Case {
    const char* name;
    std::function<void(sqlite3*)> key;
    std::string expected;
  };
  const Case cases[] = {
      {"right", [](sqlite3* db) { sqlite3_key(db, "secret", 6); }, content},
      {"wrong", [](sqlite3* db) { sqlite3_key(db, "Secret", 6); }, NotADatabase},
      {"none", [](sqlite3*) {}, NotADatabase},
      {"removed by nil",
       [](sqlite3* db) {
         sqlite3_key(db, "secret", 6);
         EXPECT_EQ(sqlite3_key(db, nullptr, 6), SQLITE_OK);
       },
       NotADatabase},
      {"removed by length 0",
       [](sqlite3* db) {
         sqlite3_key(db, "secret", 6);
         EXPECT_EQ(sqlite3_key(db, "secret", 0), SQLITE_OK);
       },
       NotADatabase},
      {"wrong, then right",
       [](sqlite3* db) {
         sqlite3_key(db, "wrong", 5);
         EXPECT_EQ(Query(db, "SELECT count(*) FROM t"), NotADatabase);
         sqlite3_key(db, "secret", 6);
       },
       content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3* db = Connect("k.dorv");
    c.key(db);
    EXPECT_EQ(Content(db), c.expected);
    Close(db);
  }
}

// An attached database takes the main database's key material through its index, and an
// in-memory database takes no codec.
TEST_F(CodecTest, AttachedDatabaseSharesTheKey) {
  sqlite3* db = Connect("main.dorv", "alpha");
  ASSERT_EQ(
      Exec(db, "ATTACH '" + (Dir / "aux.dorv").string() + "' AS aux; ATTACH ':memory:' AS mem"),
      SQLITE_OK);
  void* key = nullptr;
  int length = 0;
  sqlite3CodecGetKey(db, 0, &key, &length);
  EXPECT_EQ(sqlite3CodecAttach(db, 2, key, length), SQLITE_OK);
  EXPECT_EQ(sqlite3CodecAttach(db, 3, key, length), SQLITE_OK);
  EXPECT_EQ(sqlite3CodecAttach(db, 9, key, length), SQLITE_OK) << "no such database";
  sqlite3CodecGetKey(db, 3, &key, &length);
  EXPECT_EQ(key, nullptr);
  ASSERT_EQ(Exec(db, "CREATE TABLE aux.t(v); INSERT INTO aux.t VALUES('" + std::string(Marker) +
                         "aux'); CREATE TABLE mem.t(v)"),
            SQLITE_OK);
  Close(db);
  EXPECT_EQ(Slurp(Dir / "aux.dorv").find(Marker), std::string::npos);
  db = Connect("aux.dorv", "alpha");
  EXPECT_EQ(Query(db, "SELECT v FROM t"), std::string(Marker) + "aux");
}

// ATTACH ... KEY by the kind of the key: text and blob keys encrypt the attached file with
// their bytes, a NULL or missing key shares the main database's key, an empty key means
// none, and integers and reals are refused. The attached file is read back byte for byte.
TEST_F(CodecTest, AttachWithAKeyByItsKind) {
  const std::string blobKey("\x00\xff\x10", 3);
  struct Case {
    const char* name;
    std::string mainPassword;
    std::string keyClause;    // after the name; "KEY ?" binds the text "beta"
    std::string error;        // empty when the ATTACH succeeds
    std::string filePassword; // what the attached file opens with ("" : no key)
  } cases[] = {
      {"a text key", "alpha", " KEY 'beta'", "", "beta"},
      {"a text key, plain main database", "", " KEY 'beta'", "", "beta"},
      {"a bound text key", "alpha", " KEY ?", "", "beta"},
      {"a text key computed, after a comment", "alpha", " /* KEY 42 */ KEY 'be' || 'ta'", "",
       "beta"},
      {"a blob key", "alpha", " KEY x'00ff10'", "", blobKey},
      {"a NULL key", "alpha", " KEY NULL", "", "alpha"},
      {"no key", "alpha", "", "", "alpha"},
      {"no key, plain main database", "", "", "", ""},
      {"an empty key", "alpha", " KEY ''", "", ""},
      {"an integer key", "alpha", " KEY 42", "Invalid key value", ""},
      {"a real key", "alpha", " KEY 4.2", "Invalid key value", ""},
      {"a computed integer key", "alpha", " KEY 40 + 2", "Invalid key value", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string aux = "aux" + std::to_string(++n) + ".dorv";
    sqlite3* db = Connect("main" + std::to_string(n) + ".dorv", c.mainPassword);
    ASSERT_EQ(Exec(db, "CREATE TABLE m(v)"), SQLITE_OK);
    sqlite3_stmt* attach = nullptr;
    const std::string sql =
        "ATTACH DATABASE '" + (Dir / aux).string() + "' AS aux" + c.keyClause + "; SELECT 1";
    const char* tail = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &attach, &tail), SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_STREQ(tail, " SELECT 1");
    if (sqlite3_bind_parameter_count(attach) == 1)
      sqlite3_bind_text(attach, 1, "beta", 4, SQLITE_STATIC);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (!c.error.empty()) {
      EXPECT_EQ(rc, SQLITE_ERROR);
      EXPECT_STREQ(sqlite3_errmsg(db), c.error.c_str());
      EXPECT_FALSE(fs::exists(Dir / aux));
      Close(db);
      continue;
    }
    ASSERT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    ASSERT_EQ(Exec(db, "CREATE TABLE aux.t(id INTEGER PRIMARY KEY, v TEXT);"
                       "INSERT INTO aux.t VALUES(1, '" +
                           std::string(Marker) + "aux')"),
              SQLITE_OK);
    Close(db);
    const std::string bytes = Slurp(Dir / aux);
    ASSERT_GE(bytes.size(), 1024u);
    const bool plain = c.filePassword.empty();
    EXPECT_EQ(bytes.find(Marker) != std::string::npos, plain);
    EXPECT_EQ(bytes.compare(0, 16, std::string(KySQLite3FileHeader, 16)) == 0, plain);
    EXPECT_EQ(bytes.find("CREATE TABLE") != std::string::npos, plain);
    sqlite3* read = Connect(aux, c.filePassword);
    EXPECT_EQ(Query(read, "SELECT v FROM t"), std::string(Marker) + "aux");
    Close(read);
    if (!plain) {
      read = Connect(aux, c.filePassword == "alpha" ? "beta" : "alpha");
      EXPECT_EQ(Query(read, "SELECT v FROM t"), NotADatabase);
      Close(read);
    }
  }
}

// An ATTACH prepared from UTF-16 text hands its key over the same way; the tail points
// into the UTF-16 text.
TEST_F(CodecTest, AttachWithAKeyFromUtf16Text) {
  sqlite3* db = Connect("main.dorv", "alpha");
  const std::u16string sql = Utf8ToWide("ATTACH '" + (Dir / "aux.dorv").string() +
                                        "' AS aux KEY '\xCE\xB2"
                                        "eta'; SELECT 1");
  sqlite3_stmt* attach = nullptr;
  const void* tail = nullptr;
  ASSERT_EQ(sqlite3_prepare16_v2(db, sql.c_str(), -1, &attach, &tail), SQLITE_OK)
      << sqlite3_errmsg(db);
  EXPECT_EQ(static_cast<const char16_t*>(tail), sql.c_str() + sql.find(u" SELECT 1"));
  EXPECT_EQ(sqlite3_step(attach), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(attach);
  ASSERT_EQ(
      Exec(db, "CREATE TABLE aux.t(v); INSERT INTO aux.t VALUES('" + std::string(Marker) + "aux')"),
      SQLITE_OK);
  Close(db);
  EXPECT_EQ(Slurp(Dir / "aux.dorv").find(Marker), std::string::npos);
  sqlite3* read = Connect("aux.dorv", "\xCE\xB2"
                                      "eta");
  EXPECT_EQ(Query(read, "SELECT v FROM t"), std::string(Marker) + "aux");
}

// Re-encryption keeps every row through adding, changing and removing a key; with the
// current password, or no key before and after, it writes nothing.
TEST_F(CodecTest, RekeyAddChangeRemove) {
  sqlite3* db = Connect("r.dorv");
  Fill(db);
  const std::string content = Content(db);
  Close(db);

  struct Step {
    std::string from, to;
  };
  const Step steps[] = {{"", "alpha"}, {"alpha", "beta"}, {"beta", "beta"}, {"beta", ""}, {"", ""}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from + " -> " + s.to);
    const std::string before = Slurp(Dir / "r.dorv");
    db = Connect("r.dorv", s.from);
    EXPECT_EQ(Exec(db, "PRAGMA cache_size=8"), SQLITE_OK); // pages spill during the copy
    ASSERT_EQ(Rekey(db, s.to), SQLITE_OK);
    if (s.from == s.to) {
      EXPECT_TRUE(Slurp(Dir / "r.dorv") == before) << "nothing written";
    }
    EXPECT_EQ(Content(db), content) << "the same connection reads on";
    EXPECT_EQ(Exec(db, "INSERT INTO t VALUES(100000, 'x'); DELETE FROM t WHERE id = 100000"),
              SQLITE_OK);
    void* key = nullptr;
    int length = 0;
    sqlite3CodecGetKey(db, 0, &key, &length);
    EXPECT_EQ(key != nullptr, !s.to.empty());
    Close(db);
    const std::string after = Slurp(Dir / "r.dorv");
    if (s.from != s.to) {
      EXPECT_EQ(ContentWith("r.dorv", s.from), NotADatabase);
    }
    EXPECT_EQ(after.find(Marker) == std::string::npos, !s.to.empty());
    EXPECT_EQ(ContentWith("r.dorv", s.to), content);
  }
}

// A re-encryption that the progress handler or an interrupt stops leaves the old key and
// content, also when pages under the new key had already reached the file.
TEST_F(CodecTest, RekeyStoppedKeepsOldKey) {
  struct Case {
    const char* name;
    int answerOnCall; // the handler's call that stops the copy
    bool interrupt;   // stop by sqlite3_interrupt (answer 0) instead of a non-zero answer
    int expected;
  };
  const Case cases[] = {{"progress handler", 5, false, SQLITE_ABORT},
                        {"interrupt", 3, true, SQLITE_INTERRUPT},
                        {"progress handler at the first call", 1, false, SQLITE_ABORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("p") + std::to_string(&c - cases) + ".dorv";
    sqlite3* db = Connect(file, "alpha");
    Fill(db);
    const std::string content = Content(db);
    ASSERT_EQ(Exec(db, "PRAGMA cache_size=8"), SQLITE_OK);

    struct State {
      sqlite3* db;
      const Case* c;
      int calls = 0;
    } state{db, &c};
    sqlite3_progress_handler(
        db, 10,
        [](void* p) {
          auto* s = static_cast<State*>(p);
          if (++s->calls < s->c->answerOnCall) return 0;
          if (!s->c->interrupt) return 1;
          sqlite3_interrupt(s->db);
          return 0;
        },
        &state);
    EXPECT_EQ(Rekey(db, "beta"), c.expected);
    EXPECT_EQ(state.calls, c.answerOnCall);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_EQ(Content(db), content);
    EXPECT_EQ(Integrity(db), "ok");
    Close(db);
    EXPECT_FALSE(fs::exists(Dir / (file + "-journal")));
    EXPECT_EQ(ContentWith(file, "alpha"), content);
    EXPECT_EQ(ContentWith(file, "beta"), NotADatabase);
  }
}

// A transaction cut short by a crash (its file and journal copied away mid-way, pages
// already spilled to the file) recovers to the old content under the right key; a wrong or
// missing key before that neither reads nor damages it.
TEST_F(CodecTest, CrashBeforeCommitRecovers) {
  struct Case {
    const char* name;
    std::function<void(sqlite3*)> crash; // leaves crash.dorv and its journal
  };
  const std::function<void()> copyAway = [dir = Dir] {
    fs::copy_file(dir / "c.dorv", dir / "crash.dorv");
    fs::copy_file(dir / "c.dorv-journal", dir / "crash.dorv-journal");
  };
  const Case cases[] = {
      {"update",
       [&](sqlite3* db) {
         ASSERT_EQ(Exec(db, "BEGIN; UPDATE t SET v = 'changed' || id"), SQLITE_OK);
         copyAway();
         ASSERT_EQ(Exec(db, "ROLLBACK"), SQLITE_OK);
       }},
      {"rekey",
       [&](sqlite3* db) {
         struct State {
           const std::function<void()>* copy;
           int calls = 0;
         } state{&copyAway};
         sqlite3_progress_handler(
             db, 5,
             [](void* p) {
               auto* s = static_cast<State*>(p);
               if (++s->calls < 20) return 0;
               (*s->copy)();
               return 1;
             },
             &state);
         EXPECT_EQ(Rekey(db, "beta"), SQLITE_ABORT);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3* db = Connect("c.dorv", "alpha");
    Fill(db);
    const std::string content = Content(db);
    const std::string clean = Slurp(Dir / "c.dorv");
    ASSERT_EQ(Exec(db, "PRAGMA cache_size=8"), SQLITE_OK);
    c.crash(db);
    Close(db);

    ASSERT_TRUE(fs::exists(Dir / "crash.dorv-journal"));
    EXPECT_NE(Slurp(Dir / "crash.dorv"), clean) << "pages had reached the file";
    EXPECT_EQ(Slurp(Dir / "crash.dorv-journal").find(Marker), std::string::npos);
    for (const char* password : {"wrong", "", "beta"}) {
      sqlite3* other = Connect("crash.dorv", password);
      EXPECT_NE(Content(other), content) << password;
      Close(other);
    }
    EXPECT_EQ(ContentWith("crash.dorv", "alpha"), content);
    EXPECT_FALSE(fs::exists(Dir / "crash.dorv-journal"));
    fs::remove(Dir / "c.dorv");
    fs::remove(Dir / "crash.dorv");
  }
}

// A keyed file is vacuumed in place (its temporary copy in memory) and never switches to a
// write-ahead log.
TEST_F(CodecTest, VacuumAndNoWriteAheadLogUnderAKey) {
  sqlite3* db = Connect("w.dorv", "alpha");
  Fill(db, 100);
  EXPECT_NE(Exec(db, "PRAGMA journal_mode=WAL"), SQLITE_OK);
  EXPECT_EQ(Exec(db, "INSERT INTO t VALUES(1000, 'secret-row-1000')"), SQLITE_OK);
  const std::string content = Content(db);
  EXPECT_EQ(content.substr(0, 4), "101:");
  // A VACUUM drops a pending page-size change: the pages keep the size they are
  // encrypted in.
  EXPECT_EQ(Exec(db, "PRAGMA page_size=2048; VACUUM"), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(Query(db, "PRAGMA page_size"), "1024");
  EXPECT_EQ(Content(db), content);
  EXPECT_EQ(Exec(db, "PRAGMA page_size=1024; VACUUM"), SQLITE_OK);
  EXPECT_EQ(Query(db, "PRAGMA page_size"), "1024");
  EXPECT_EQ(Content(db), content);
  // VACUUM INTO writes its copy under the main database's key.
  EXPECT_EQ(Exec(db, "PRAGMA page_size=4096; VACUUM INTO '" + (Dir / "copy.dorv").string() + "'"),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  EXPECT_EQ(ContentWith("copy.dorv", "alpha"), content);
  EXPECT_EQ(ContentWith("copy.dorv", "beta"), NotADatabase);
  for (const auto& entry : fs::directory_iterator(Dir)) {
    EXPECT_EQ(entry.path().extension(), ".dorv");
    EXPECT_EQ(Slurp(entry.path()).find(Marker), std::string::npos);
  }
  Close(db);
  EXPECT_EQ(ContentWith("w.dorv", "alpha"), content);

  // A plain file in WAL mode is not given a key.
  sqlite3* plain = Connect("p.dorv");
  Fill(plain, 100);
  ASSERT_EQ(Query(plain, "PRAGMA journal_mode=WAL"), "wal");
  const std::string plainContent = Content(plain);
  EXPECT_EQ(Rekey(plain, "alpha"), SQLITE_ERROR);
  EXPECT_EQ(Content(plain), plainContent);
}

// The database object's password reaches the codec: a file created with it is encrypted
// and opens only with it; changing the password of a database in use re-encrypts the file,
// but not inside a transaction.
TEST_F(CodecTest, DatabaseObjectPassword) {
  const std::u16string name = Utf8ToWide((Dir / "o.dorv").string());
  {
    TKySQLite3Database db;
    db.SetDatabaseName(name);
    db.SetPassword("alpha");
    db.CreateDatabase();
    Fill(db.Handle, 50);
  }
  EXPECT_EQ(Slurp(Dir / "o.dorv").find(Marker), std::string::npos);
  const std::string content = ContentWith("o.dorv", "alpha");
  EXPECT_EQ(content.substr(0, 3), "50:");

  TKySQLite3Database db;
  db.SetDatabaseName(name);
  db.SetConnected(true);
  EXPECT_EQ(Content(db.Handle), NotADatabase);
  EXPECT_THROW(db.SetPassword("beta"), ESQLite3) << "the file cannot be read to re-encrypt it";
  db.SetConnected(false);
  db.SetPassword("alpha");
  db.SetConnected(true);
  EXPECT_EQ(Content(db.Handle), content);

  db.SetPassword("beta");
  EXPECT_EQ(Content(db.Handle), content);
  EXPECT_EQ(ContentWith("o.dorv", "alpha"), NotADatabase);
  EXPECT_EQ(ContentWith("o.dorv", "beta"), content);
  ASSERT_EQ(Exec(db.Handle, "BEGIN; DELETE FROM t WHERE id = 1"), SQLITE_OK);
  EXPECT_THROW(db.SetPassword("gamma"), ESQLite3);
  EXPECT_EQ(db.GetPassword(), "beta");
  ASSERT_EQ(Exec(db.Handle, "ROLLBACK"), SQLITE_OK);
  db.SetPassword("");
  EXPECT_EQ(Content(db.Handle), content);
  db.SetConnected(false);
  EXPECT_NE(Slurp(Dir / "o.dorv").find(Marker), std::string::npos);
  EXPECT_EQ(ContentWith("o.dorv", ""), content);
}
