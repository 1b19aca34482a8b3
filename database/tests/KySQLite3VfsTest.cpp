// Tests of the file layer: the header string both ways (new files, stock files, empty
// files, header bytes written and read in pieces) and the page transform on the database
// file and its rollback journal, including the recovery of a hot journal.
#include "database/KySQLite3Vfs.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Ours("Vellumor DB 1.1\0", 16);
const std::string Stock("SQLite format 3\0", 16);

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

class KySQLite3VfsTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(KySQLite3VfsRegister(), SQLITE_OK); }
  void TearDown() override {
    for (sqlite3* db : Open)
      sqlite3_close(db);
  }

  // Opens Name in the directory through the layer (ours) or the stock layer.
  sqlite3* Connect(const std::string& name, bool ours, bool create = true) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc =
        sqlite3_open_v2((Dir / name).c_str(), &db, flags, ours ? KySQLite3VfsName : nullptr);
    Open.push_back(db);
    EXPECT_EQ(rc, SQLITE_OK);
    return db;
  }

  void Close(sqlite3* db) {
    std::erase(Open, db);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  static int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }

  static std::string QueryText(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string result = "<error>";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return result;
  }

  // Opens the file at Path as a main database file through the layer itself, as the engine
  // does, or gives nullptr; the test closes it through its methods.
  sqlite3_file* OpenMainFile(const std::string& path) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(KySQLite3VfsName);
    if (!vfs) return nullptr;
    FileMemory.assign(static_cast<size_t>(vfs->szOsFile), 0);
    auto* file = reinterpret_cast<sqlite3_file*>(FileMemory.data());
    int outFlags = 0;
    if (vfs->xOpen(vfs, path.c_str(), file,
                   SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                   &outFlags) != SQLITE_OK)
      return nullptr;
    return file;
  }

  TempFolder Temp;
  const fs::path& Dir = Temp.Path();
  std::vector<sqlite3*> Open;
  std::vector<char> FileMemory;
};

} // namespace

TEST_F(KySQLite3VfsTest, HeaderBothWays) {
  // A new file gets the system's header string and the standard fields behind it.
  sqlite3* db = Connect("new.dorv", true);
  EXPECT_EQ(fs::file_size(Dir / "new.dorv"), 0u) << "opening writes nothing";
  ASSERT_EQ(Exec(db, "PRAGMA page_size=2048; CREATE TABLE t(a); INSERT INTO t VALUES('x');"),
            SQLITE_OK);
  Close(db);
  const std::string bytes = ReadFile(Dir / "new.dorv");
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 16), Ours);
  EXPECT_EQ(bytes.substr(16, 8), std::string("\x08\x00\x01\x01\x00\x40\x20\x20", 8));

  // It reads back through the layer, and a stock connection refuses it.
  db = Connect("new.dorv", true, false);
  EXPECT_EQ(QueryText(db, "SELECT a FROM t"), "x");
  sqlite3* stock = Connect("new.dorv", false, false);
  EXPECT_EQ(Exec(stock, "SELECT * FROM t"), SQLITE_NOTADB);

  // A stock database file opens through the layer and fails on the first read with 26;
  // the connection stays usable and the file is not changed.
  sqlite3* maker = Connect("stock.db", false);
  ASSERT_EQ(Exec(maker, "CREATE TABLE s(a); INSERT INTO s VALUES(1);"), SQLITE_OK);
  Close(maker);
  const std::string before = ReadFile(Dir / "stock.db");
  ASSERT_EQ(before.substr(0, 16), Stock);
  db = Connect("stock.db", true, false);
  EXPECT_EQ(Exec(db, "SELECT * FROM s"), SQLITE_NOTADB);
  EXPECT_EQ(sqlite3_extended_errcode(db), SQLITE_NOTADB);
  EXPECT_EQ(Exec(db, "CREATE TABLE u(b)"), SQLITE_NOTADB);
  Close(db);
  EXPECT_EQ(ReadFile(Dir / "stock.db"), before);

  // Any other content is not a database either.
  WriteFile(Dir / "text.dorv", std::string(4096, 'v'));
  db = Connect("text.dorv", true, false);
  EXPECT_EQ(Exec(db, "SELECT * FROM sqlite_master"), SQLITE_NOTADB);
}

TEST_F(KySQLite3VfsTest, EmptyFileGetsTheHeaderWithItsFirstWrite) {
  WriteFile(Dir / "empty.dorv", "");
  sqlite3* db = Connect("empty.dorv", true, false);
  EXPECT_EQ(QueryText(db, "SELECT count(*) FROM sqlite_master"), "0");
  EXPECT_EQ(fs::file_size(Dir / "empty.dorv"), 0u);
  ASSERT_EQ(Exec(db, "CREATE TABLE t(a)"), SQLITE_OK);
  EXPECT_EQ(ReadFile(Dir / "empty.dorv").substr(0, 16), Ours);
}

TEST_F(KySQLite3VfsTest, HeaderBytesInPieces) {
  // The engine reads and writes the header as a whole, but the layer keeps the exchange
  // right for any split of bytes 0-15.
  const std::string path = (Dir / "pieces.dorv").string();
  sqlite3_file* file = OpenMainFile(path);
  ASSERT_NE(file, nullptr);
  const sqlite3_io_methods* io = file->pMethods;
  struct Write {
    std::string data;
    int offset;
    std::string disk; // the file's first bytes afterwards
  } writes[] = {
      {"SQLite f", 0, "SQLite f"},                        // not yet a header
      {std::string("ormat 3\0", 8), 8, Ours},             // completes the stock string
      {"Q", 1, Ours},                                     // rewrites a byte unchanged
      {"q", 1, "SqLite format 3" + std::string(1, '\0')}, // no header any more
      {"Q", 1, Ours},                                     // and back
      {std::string("SQLite format 3\0ABCD", 20), 0, Ours + "ABCD"},
      {Ours, 0, Stock + "ABCD"}, // the engine's view of a stock file
  };
  for (const auto& w : writes) {
    ASSERT_EQ(io->xWrite(file, w.data.data(), static_cast<int>(w.data.size()), w.offset),
              SQLITE_OK);
    io->xSync(file, SQLITE_SYNC_NORMAL);
    EXPECT_EQ(ReadFile(path).substr(0, w.disk.size()), w.disk) << w.offset;
  }
  // Reads in pieces see the exchanged string: the disk holds Stock, the engine sees Ours.
  struct Read {
    int offset, amount;
    std::string want;
  } reads[] = {
      {0, 16, Ours},   {0, 20, Ours + "ABCD"},
      {6, 4, "or D"},  {14, 4, std::string("1\0AB", 4)},
      {16, 4, "ABCD"}, {0, 1, "V"},
  };
  for (const auto& r : reads) {
    std::string got(static_cast<size_t>(r.amount), '?');
    ASSERT_EQ(io->xRead(file, got.data(), r.amount, r.offset), SQLITE_OK);
    EXPECT_EQ(got, r.want) << r.offset << "+" << r.amount;
  }
  std::string tail(8, '?');
  EXPECT_EQ(io->xRead(file, tail.data(), 8, 16), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(tail, std::string("ABCD\0\0\0\0", 8));
  EXPECT_EQ(io->xClose(file), SQLITE_OK);
}

namespace {

// A test transform: every stored byte is the in-memory byte xor a key of its page number,
// so a page looks different on disk, and differently per page. Counts its calls.
class TXorTransform : public TKySQLite3PageTransform {
public:
  static unsigned char Key(uint32_t pageNo) { return static_cast<unsigned char>(0xA5 ^ pageNo); }

  int DecodePage(void* page, int size, uint32_t pageNo, bool fromJournal) override {
    auto* p = static_cast<unsigned char*>(page);
    for (int i = 0; i < size; ++i)
      p[i] ^= Key(pageNo);
    ++(fromJournal ? JournalDecodes : Decodes);
    return SQLITE_OK;
  }

  const void* EncodePage(const void* page, int size, uint32_t pageNo, bool toJournal) override {
    Buffer.resize(static_cast<size_t>(size));
    const auto* p = static_cast<const unsigned char*>(page);
    for (int i = 0; i < size; ++i)
      Buffer[i] = p[i] ^ Key(pageNo);
    ++(toJournal ? JournalEncodes : Encodes);
    return Buffer.data();
  }

  std::vector<unsigned char> Buffer;
  int Decodes = 0, Encodes = 0, JournalDecodes = 0, JournalEncodes = 0;
};

} // namespace

TEST_F(KySQLite3VfsTest, PageTransformOnFileAndJournal) {
  const std::string marker = "plain-marker-";
  sqlite3* db = Connect("coded.dorv", true);
  EXPECT_EQ(KySQLite3GetPageTransform(db, "main"), nullptr);
  auto transform = std::make_shared<TXorTransform>();
  ASSERT_EQ(KySQLite3SetPageTransform(db, nullptr, transform), SQLITE_OK);
  EXPECT_EQ(KySQLite3GetPageTransform(db, "main"), transform);
  EXPECT_EQ(KySQLite3SetPageTransform(db, "nosuch", transform), SQLITE_NOTFOUND);
  ASSERT_EQ(Exec(db,
                 "PRAGMA page_size=1024; PRAGMA cache_size=5;"
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<2000)"
                 " INSERT INTO t SELECT i, 'plain-marker-' || i || printf('%.40c', '.') FROM c;"),
            SQLITE_OK);
  EXPECT_GT(transform->Encodes, 60);

  // On disk no page is plain: page 1 decodes to the system's header string.
  std::string disk = ReadFile(Dir / "coded.dorv");
  ASSERT_EQ(disk.size() % 1024, 0u);
  EXPECT_EQ(disk.find(marker), std::string::npos);
  std::string page1 = disk.substr(0, 16);
  for (char& c : page1)
    c = static_cast<char>(c ^ TXorTransform::Key(1));
  EXPECT_EQ(page1, Ours);

  // A change that spills pages to the file inside a transaction, then the file and its
  // journal copied away as a crash would leave them: the journal holds coded page images,
  // and opening the copy plays them back through the transform.
  ASSERT_EQ(Exec(db, "BEGIN; UPDATE t SET v = 'changed';"), SQLITE_OK);
  ASSERT_TRUE(fs::exists(Dir / "coded.dorv-journal"));
  const std::string journal = ReadFile(Dir / "coded.dorv-journal");
  EXPECT_GT(transform->JournalEncodes, 5);
  EXPECT_EQ(journal.find(marker), std::string::npos);
  fs::copy_file(Dir / "coded.dorv", Dir / "crash.dorv");
  WriteFile(Dir / "crash.dorv-journal", journal);
  ASSERT_EQ(Exec(db, "ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(QueryText(db, "SELECT substr(v, 1, 17) FROM t WHERE id = 300"), "plain-marker-300.");
  Close(db);

  sqlite3* crashed = Connect("crash.dorv", true, false);
  auto second = std::make_shared<TXorTransform>();
  ASSERT_EQ(KySQLite3SetPageTransform(crashed, "main", second), SQLITE_OK);
  EXPECT_EQ(QueryText(crashed, "SELECT count(*) FROM t WHERE v LIKE 'plain-marker-%'"), "2000");
  EXPECT_GT(second->JournalDecodes, 5) << "the hot journal was played back";
  EXPECT_FALSE(fs::exists(Dir / "crash.dorv-journal"));
  EXPECT_EQ(QueryText(crashed, "PRAGMA integrity_check"), "ok");
  Close(crashed);

  // Without the transform the file is not a database.
  sqlite3* plain = Connect("coded.dorv", true, false);
  EXPECT_EQ(Exec(plain, "SELECT * FROM t"), SQLITE_NOTADB);
}

// A database file cut while a connection has it open (by a byte, by part of a page, by a
// page and a part): each row read afterwards is its own, or the read fails as damage; never
// another row's bytes or a row gone missing, which is what lost bytes read as zeros give.
TEST_F(KySQLite3VfsTest, AFileCutWhileOpenReadsAsDamageNeverAsZeros) {
  constexpr int Rows = 300;
  const auto body = [](int id) { return std::to_string(id) + std::string(1500, 'a' + id % 26); };
  for (const int cut : {1, 1000, 4096 + 1}) {
    SCOPED_TRACE(cut);
    const std::string name = "cut" + std::to_string(cut) + ".dorv";
    {
      sqlite3* writer = Connect(name, true);
      ASSERT_EQ(Exec(writer, "PRAGMA page_size=4096; CREATE TABLE t(id INTEGER PRIMARY KEY, b)"),
                SQLITE_OK);
      ASSERT_EQ(Exec(writer, "BEGIN"), SQLITE_OK);
      for (int id = 1; id <= Rows; ++id)
        ASSERT_EQ(
            Exec(writer,
                 ("INSERT INTO t VALUES(" + std::to_string(id) + ",'" + body(id) + "')").c_str()),
            SQLITE_OK);
      ASSERT_EQ(Exec(writer, "COMMIT"), SQLITE_OK);
      Close(writer);
    }
    sqlite3* reader = Connect(name, true, false);
    EXPECT_EQ(QueryText(reader, "SELECT b FROM t WHERE id=1"), body(1));
    const fs::path path = Dir / name;
    fs::resize_file(path, fs::file_size(path) - cut);
    int damaged = 0;
    for (int id = 1; id <= Rows; ++id) {
      sqlite3_stmt* stmt = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT b FROM t WHERE id=?", -1, &stmt, nullptr),
                SQLITE_OK);
      sqlite3_bind_int(stmt, 1, id);
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW) {
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        EXPECT_TRUE(text == body(id)) << id << " reads " << text.substr(0, 8);
      } else {
        // A whole page cut off is found by the engine itself: fewer pages than recorded.
        EXPECT_TRUE(sqlite3_extended_errcode(reader) == SQLITE_IOERR_CORRUPTFS ||
                    sqlite3_extended_errcode(reader) == SQLITE_CORRUPT)
            << id << ": " << sqlite3_errmsg(reader);
        ++damaged;
      }
      sqlite3_finalize(stmt);
    }
    EXPECT_GT(damaged, 0);
    Close(reader);
  }
}

// A file this connection writes grows past what it held when it was opened: reads of what
// was never written yet stay short reads of zeros, as the engine expects.
TEST_F(KySQLite3VfsTest, BytesAFileNeverHeldStayAShortRead) {
  const std::string path = (Dir / "new.dorv").string();
  sqlite3_file* file = OpenMainFile(path);
  ASSERT_NE(file, nullptr);
  const sqlite3_io_methods* io = file->pMethods;
  const std::string page(4096, 'p');
  ASSERT_EQ(io->xWrite(file, page.data(), 4096, 0), SQLITE_OK);
  std::string got(4096, '?');
  EXPECT_EQ(io->xRead(file, got.data(), 4096, 4096), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(got, std::string(4096, '\0'));
  // Bytes it wrote, cut off by someone else, are damage; cut off by itself, they are gone.
  ASSERT_EQ(truncate(path.c_str(), 4000), 0);
  EXPECT_EQ(io->xRead(file, got.data(), 4096, 0), SQLITE_IOERR_CORRUPTFS);
  ASSERT_EQ(io->xTruncate(file, 0), SQLITE_OK);
  EXPECT_EQ(io->xRead(file, got.data(), 4096, 0), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(io->xClose(file), SQLITE_OK);
}
