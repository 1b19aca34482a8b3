// Tests of the database and statement objects: open, create, connect and disconnect with
// their events in order, statements (binding, stepping, columns, the busy retry), the
// misuse texts, the password hand-over, and the header string through the binding.
#include "database/KySQLite3Database.h"

#include "database/KySQLite3Vfs.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "platform/rtl/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const fs::path& p) {
  return Utf8ToWide(p.string());
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A database whose every event appends its name to a log, as a subclass that overrides
// the Do operations would see them.
class TLoggingDatabase : public TKySQLite3Database {
public:
  TLoggingDatabase() {
    auto log = [this](const char* name) {
      return [this, name](TObject*) {
        Log += name;
        Log += ' ';
      };
    };
    BeforeConnect = log("BeforeConnect");
    AfterConnect = log("AfterConnect");
    BeforeCreateDatabase = log("BeforeCreate");
    AfterCreateDatabase = log("AfterCreate");
    BeforeDisconnect = log("BeforeDisconnect");
    AfterDisconnect = log("AfterDisconnect");
    InitDatabase = log("Init");
  }
  // The base destructor disconnects after this object's log is gone.
  ~TLoggingDatabase() override {
    BeforeDisconnect = nullptr;
    AfterDisconnect = nullptr;
  }
  std::string Log;
};

class KySQLite3DatabaseTest : public testing::Test {
protected:
  // Creates Name in the directory with one table t(a, b) holding the given rows.
  fs::path MakeDatabase(const std::string& name, int rows) {
    TKySQLite3Database db;
    db.SetDatabaseName(Wide(Dir / name));
    db.CreateDatabase();
    db.Prepare("CREATE TABLE t(a INTEGER, b TEXT)")->Step();
    auto insert = db.Prepare("INSERT INTO t VALUES(?, ?)");
    for (int i = 1; i <= rows; ++i) {
      insert->BindInt64(1, i);
      insert->BindStr(2, "row " + std::to_string(i));
      EXPECT_EQ(insert->StepAndReset(), SQLITE_DONE);
    }
    return Dir / name;
  }

  template <class F>
  static std::string MessageOf(F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.GetMessage();
    }
    return "<no exception>";
  }

  TempFolder Temp;
  const fs::path& Dir = Temp.Path();
};

} // namespace

TEST_F(KySQLite3DatabaseTest, ConnectAndDisconnectEventsInOrder) {
  const fs::path file = MakeDatabase("events.dorv", 1);
  TLoggingDatabase db;
  db.SetDatabaseName(Wide(file));
  EXPECT_FALSE(db.GetConnected());
  db.SetConnected(true);
  EXPECT_TRUE(db.GetConnected());
  EXPECT_NE(db.Handle, nullptr);
  db.SetConnected(true); // already open: nothing
  EXPECT_EQ(db.Log, "BeforeConnect Init AfterConnect ");
  db.Log.clear();
  db.SetConnected(false);
  db.SetConnected(false);
  EXPECT_EQ(db.Log, "BeforeDisconnect AfterDisconnect ");
  EXPECT_EQ(db.Handle, nullptr);
  db.Log.clear();
  {
    // Destroying an open database disconnects with its events.
    std::string log;
    auto other = std::make_unique<TKySQLite3Database>();
    other->SetDatabaseName(Wide(file));
    other->SetConnected(true);
    TKySQLite3Database* raw = other.get();
    other->BeforeDisconnect = [&log, raw](TObject* sender) {
      EXPECT_EQ(sender, raw);
      EXPECT_TRUE(raw->GetConnected());
      log += "BeforeDisconnect ";
    };
    other->AfterDisconnect = [&log, raw](TObject* sender) {
      EXPECT_EQ(sender, raw);
      EXPECT_FALSE(raw->GetConnected());
      log += "AfterDisconnect";
    };
    other.reset();
    EXPECT_EQ(log, "BeforeDisconnect AfterDisconnect");
  }
  EXPECT_EQ(db.GetSQLiteVersion(), Utf8ToWide(sqlite3_libversion()));
}

TEST_F(KySQLite3DatabaseTest, CreateDatabaseDeletesFirstThenFiresEventsInOrder) {
  const fs::path file = MakeDatabase("create.dorv", 3);
  TLoggingDatabase db;
  db.SetDatabaseName(Wide(file));
  bool existedAtBeforeConnect = true;
  db.BeforeConnect = [&](TObject*) {
    existedAtBeforeConnect = fs::exists(file);
    db.Log += "BeforeConnect ";
  };
  db.CreateDatabase();
  EXPECT_FALSE(existedAtBeforeConnect) << "the old file is deleted before the events";
  EXPECT_EQ(db.Log, "BeforeConnect BeforeCreate Init AfterCreate AfterConnect ");
  EXPECT_TRUE(db.GetConnected());
  // The new file is empty until its first table; then it carries the header string.
  EXPECT_EQ(fs::file_size(file), 0u);
  db.Prepare("CREATE TABLE x(y)")->Step();
  EXPECT_EQ(ReadFile(file).substr(0, 16), std::string("Vellumor DB 1.1\0", 16));
  EXPECT_EQ(MessageOf([&] { db.CreateDatabase(); }),
            "Cannot perform this operation on an open database");
  db.SetConnected(false);

  // ":memory:" in any letter case touches no file.
  const fs::path memoryFile = fs::current_path() / ":MEMORY:";
  std::ofstream(memoryFile) << "keep";
  TKySQLite3Database memory;
  memory.SetDatabaseName(u":MEMORY:");
  memory.CreateDatabase();
  memory.Prepare("CREATE TABLE m(a)")->Step();
  EXPECT_EQ(ReadFile(memoryFile), "keep");
  fs::remove(memoryFile);
}

TEST_F(KySQLite3DatabaseTest, OpenErrors) {
  // A missing file: the framework's open error with the full path; nothing is created.
  const fs::path cwd = fs::current_path();
  fs::current_path(Dir);
  TKySQLite3Database db;
  db.SetName("db");
  db.SetDatabaseName(u"missing.dorv");
  try {
    db.SetConnected(true);
    ADD_FAILURE() << "connected to a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot open file " + (Dir / "missing.dorv").string() +
                                  ": No such file or directory");
  }
  fs::current_path(cwd);
  EXPECT_FALSE(db.GetConnected());
  EXPECT_EQ(db.Handle, nullptr);
  EXPECT_FALSE(fs::exists(Dir / "missing.dorv"));

  // A stock database file opens; its first read fails with 26 and the engine's text, and
  // the connection stays open.
  sqlite3* stock = nullptr;
  ASSERT_EQ(sqlite3_open((Dir / "stock.db").c_str(), &stock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(stock, "CREATE TABLE s(a)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(stock);
  db.SetDatabaseName(Wide(Dir / "stock.db"));
  db.SetConnected(true);
  try {
    db.Prepare("SELECT * FROM s");
    ADD_FAILURE() << "read a stock file";
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode, SQLITE_NOTADB);
    EXPECT_EQ(e.GetMessage(), "SQLite Error 26 - " + e.ErrorMessage);
  }
  EXPECT_TRUE(db.GetConnected());
  EXPECT_EQ(db.GetStatementCount(), 0) << "the failed statement was freed";
  db.SetConnected(false);

  // A file of the system is refused by a stock connection.
  const fs::path ours = MakeDatabase("ours.dorv", 1);
  ASSERT_EQ(sqlite3_open(ours.c_str(), &stock), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(stock, "SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  sqlite3_close(stock);
}

TEST_F(KySQLite3DatabaseTest, OpenErrorsSayWhy) {
  // The system's reason follows the text: a folder in place of the file, a file this user
  // may not read (root may read anything: a child process that has given up root's rights
  // tries it), and a relative name from a current folder whose path is longer than any
  // path may be, for an open and for a create.
  const auto openMessage = [](const std::u16string& Name) {
    TKySQLite3Database db;
    db.SetDatabaseName(Name);
    std::string message = MessageOf([&] { db.SetConnected(true); });
    EXPECT_FALSE(db.GetConnected());
    return message;
  };
  fs::create_directory(Dir / "folder.dorv");
  EXPECT_EQ(openMessage(Wide(Dir / "folder.dorv")),
            "Cannot open file " + (Dir / "folder.dorv").string() + ": Is a directory");

  const fs::path locked = MakeDatabase("locked.dorv", 1);
  fs::permissions(locked, fs::perms::none);
  fs::permissions(Dir, fs::perms::all);
  std::string asUser;
  if (geteuid() != 0) {
    asUser = openMessage(Wide(locked));
  } else {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const std::string message =
          setgid(65534) == 0 && setuid(65534) == 0 ? openMessage(Wide(locked)) : "no user";
      const bool written =
          write(fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
      _exit(written ? 0 : 1);
    }
    close(fds[1]);
    char buffer[1024];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      asUser.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
  }
  EXPECT_EQ(asUser, "Cannot open file " + locked.string() + ": Permission denied");

  // Deeper than PATH_MAX, made and left through relative names only.
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(home, 0);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  const std::string level(200, 'd');
  int depth = 0;
  for (size_t length = Dir.string().size(); length <= PATH_MAX; length += level.size() + 1, ++depth)
    ASSERT_TRUE(mkdir(level.c_str(), 0700) == 0 && chdir(level.c_str()) == 0);
  std::string deep = Dir.string() + "/";
  for (int i = 0; i < depth; ++i)
    deep += level + "/";
  deep += "deep.dorv";
  const std::string opened = openMessage(u"deep.dorv");
  TKySQLite3Database created;
  created.SetDatabaseName(u"deep.dorv");
  const std::string create = MessageOf([&] { created.CreateDatabase(); });
  for (; depth > 0; --depth)
    EXPECT_TRUE(chdir("..") == 0 && rmdir(level.c_str()) == 0);
  EXPECT_EQ(fchdir(home), 0);
  close(home);
  EXPECT_EQ(opened, "Cannot open file " + deep + ": File name too long");
  EXPECT_EQ(create, "SQLite Error 14 - unable to open database file (File name too long)");
}

TEST_F(KySQLite3DatabaseTest, AFileCutShortIsToldFromItsSize) {
  const fs::path whole = Dir / "whole.dorv";
  int64_t pageSize = 0;
  {
    TKySQLite3Database db;
    db.SetDatabaseName(Wide(whole));
    db.CreateDatabase();
    db.Prepare("CREATE TABLE t(a)")->Step();
    db.Prepare("INSERT INTO t VALUES(zeroblob(20000))")->Step();
    pageSize = db.GetPageSize();
  }
  const auto size = static_cast<int64_t>(fs::file_size(whole));
  ASSERT_EQ(size % pageSize, 0);
  ASSERT_GT(size / pageSize, 3);
  const std::string bytes = ReadFile(whole);
  const auto cut = [&](const std::string& Name, int64_t Length) {
    std::string data = bytes;
    data.resize(static_cast<size_t>(Length), '\0');
    std::ofstream(Dir / Name, std::ios::binary) << data;
    return DbFileDamage(Wide(Dir / Name));
  };
  const std::string pages = std::to_string(size / pageSize);
  EXPECT_EQ(DbFileDamage(Wide(whole)), "");
  EXPECT_EQ(cut("byte.dorv", size - 1), "its " + std::to_string(size - 1) +
                                            " bytes are not a whole number of its " +
                                            std::to_string(pageSize) + "-byte pages");
  EXPECT_EQ(cut("page.dorv", size - pageSize), "it holds " + std::to_string(size / pageSize - 1) +
                                                   " of the " + pages +
                                                   " pages its header records");
  EXPECT_EQ(cut("header.dorv", 50), "its 50 bytes end inside its header");
  // A file longer than its header records (the engine grows files so) is whole.
  EXPECT_EQ(cut("longer.dorv", size + pageSize), "");
  // Files that are no database of the system, or none at all, are left to the engine.
  EXPECT_EQ(DbFileDamage(Wide(Dir / "missing.dorv")), "");
  EXPECT_EQ(DbFileDamage(Wide(Dir)), "");
  std::ofstream(Dir / "stock.db", std::ios::binary)
      << "SQLite format 3" << std::string(1, '\0') << bytes.substr(16, 4000);
  EXPECT_EQ(DbFileDamage(Wide(Dir / "stock.db")), "");
}

TEST_F(KySQLite3DatabaseTest, MisuseTexts) {
  const fs::path file = MakeDatabase("misuse.dorv", 1);
  TKySQLite3Database named, unnamed;
  named.SetName("wikiDb");
  TKySQLite3Statement detached;
  auto closed = [&] {
    auto s = named.Prepare("SELECT 1");
    s->SetActive(false);
    return s;
  };
  named.SetDatabaseName(u"   ");
  unnamed.SetDatabaseName(u" \t\n");
  struct Case {
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {[&] { named.SetConnected(true); }, "wikiDb: Invalid DatabaseName"},
      {[&] { unnamed.CreateDatabase(); }, "Invalid DatabaseName"},
      {[&] { unnamed.SetConnected(true); }, "Invalid DatabaseName"},
      {[&] {
         named.SetDatabaseName(Wide(file));
         named.SetConnected(true);
         named.SetDatabaseName(u"other.dorv");
       },
       "wikiDb: Cannot perform this operation on an open database"},
      {[&] { named.CreateDatabase(); },
       "wikiDb: Cannot perform this operation on an open database"},
      {[&] { named.Prepare(""); }, "Empty SQL Statement"},
      {[&] { named.Prepare("  /* only a comment */ -- and another\n"); }, "Empty SQL Statement"},
      {[&] { named.Prepare("SELECT x FROM nowhere"); }, "SQLite Error 1 - no such table: nowhere"},
      {[&] { detached.Open(); }, "Missing dabatase"},
      {[&] { detached.Step(); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->BindInt64(1, 1); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->BindStr(1, "x"); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->ColumnInt(0); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->ColumnStr(0); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->StepAndReset(); }, "Cannot perform this operation on a closed statement"},
      {[&] { closed()->Reset(); }, "Cannot perform this operation on a closed statement"},
      {[&] { named.Prepare("SELECT 1")->SetSQL("SELECT 2"); },
       "Cannot perform this operation on an open statement"},
      {[&] { named.Prepare("SELECT 1")->SetDatabase(&unnamed); },
       "Cannot perform this operation on an open statement"},
      {[&] { named.Prepare("SELECT ?")->BindInt64(2, 1); },
       "SQLite Error 25 - column index out of range"},
      {[&] { named.Prepare("INSERT INTO t(a) VALUES(1), (2), ('x' + )"); },
       "SQLite Error 1 - near \")\": syntax error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf(c.action), c.text);
  // The name was kept; the errors of the binding's checks carry code 0.
  EXPECT_EQ(named.GetDatabaseName(), Wide(file));
  try {
    named.Prepare("");
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode, 0);
    EXPECT_EQ(e.ErrorMessage, "");
  }
  try {
    named.SetDatabaseName(u"x");
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode, 0);
    EXPECT_EQ(e.ErrorMessage, "wikiDb: Cannot perform this operation on an open database");
  }
  // An empty name passes the check and reaches the engine (a private temporary database).
  TKySQLite3Database temporary;
  temporary.SetConnected(true);
  EXPECT_TRUE(temporary.GetConnected());
}

TEST_F(KySQLite3DatabaseTest, StatementsBindStepAndRead) {
  const fs::path file = MakeDatabase("stmt.dorv", 0);
  TKySQLite3Database db;
  db.SetDatabaseName(Wide(file));
  auto create = db.Prepare("CREATE TABLE v(i INTEGER, d REAL, s TEXT, b BLOB)");
  EXPECT_EQ(create->Step(), SQLITE_DONE);
  auto insert = db.Prepare("INSERT INTO v VALUES(?, ?, ?, ?)");
  struct Row {
    int64_t i;
    std::string s;
  } rows[] = {{int64_t(1) << 40, "plain"}, {-7, std::string("nul\0inside", 10)}, {0, ""}};
  static const char blob[] = "\x01\x02\x03";
  for (const auto& r : rows) {
    insert->BindInt64(1, r.i);
    insert->BindInt64(2, 3);
    insert->BindStr(3, r.s);
    insert->BindText(4, blob, 3, SQLITE_STATIC);
    EXPECT_EQ(insert->StepAndReset(), SQLITE_DONE);
  }
  auto select = db.Prepare("SELECT i, d + 0.5, s, b, s IS NULL FROM v ORDER BY rowid");
  for (const auto& r : rows) {
    ASSERT_EQ(select->Step(), SQLITE_ROW);
    EXPECT_EQ(select->ColumnInt64(0), r.i);
    EXPECT_EQ(select->ColumnInt(0), static_cast<int32_t>(r.i));
    EXPECT_EQ(select->ColumnDouble(1), 3.5);
    EXPECT_EQ(select->ColumnStr(2), r.s);
    EXPECT_EQ(select->ColumnBytes(2), static_cast<int>(r.s.size()));
    EXPECT_EQ(select->ColumnInt(4), 0) << "an empty string binds as text, not NULL";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(select->ColumnText(3)), 3), "\x01\x02\x03");
    EXPECT_EQ(std::string(static_cast<const char*>(select->ColumnBlob(3)), 3), "\x01\x02\x03");
  }
  EXPECT_EQ(select->Step(), SQLITE_DONE);
  EXPECT_EQ(select->Reset(), SQLITE_OK);
  EXPECT_EQ(select->Step(), SQLITE_ROW) << "a reset statement runs again";

  // StepAndReset turns a constraint failure into an exception and leaves the statement
  // ready for new bindings.
  db.Prepare("CREATE UNIQUE INDEX vi ON v(i)")->Step();
  insert->BindInt64(1, -7);
  try {
    insert->StepAndReset();
    ADD_FAILURE();
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode & 0xFF, SQLITE_CONSTRAINT);
    EXPECT_EQ(e.GetMessage(), "SQLite Error 19 - UNIQUE constraint failed: v.i");
  }
  insert->BindInt64(1, 99);
  EXPECT_EQ(insert->StepAndReset(), SQLITE_DONE);
  try {
    insert->Step();
    ADD_FAILURE();
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode & 0xFF, SQLITE_CONSTRAINT);
  }
}

TEST_F(KySQLite3DatabaseTest, StatementLifecycleAcrossDisconnect) {
  const fs::path file = MakeDatabase("life.dorv", 2);
  auto db = std::make_unique<TLoggingDatabase>();
  db->SetDatabaseName(Wide(file));
  std::string log;
  auto first = db->Prepare("SELECT count(*) FROM t");
  auto second = db->Prepare("SELECT b FROM t");
  EXPECT_TRUE(db->GetConnected()) << "preparing connects";
  EXPECT_EQ(db->GetStatementCount(), 2);
  first->BeforeClose = [&](TObject*) { log += "first "; };
  second->BeforeClose = [&](TObject*) { log += "second "; };
  second->AfterOpen = [&](TObject* sender) {
    EXPECT_EQ(sender, second.get());
    log += "open ";
  };
  db->SetConnected(false);
  EXPECT_EQ(log, "second first ") << "closed last first";
  EXPECT_EQ(db->GetStatementCount(), 2) << "closing keeps them attached";
  EXPECT_EQ(MessageOf([&] { first->Step(); }),
            "Cannot perform this operation on a closed statement");
  db->Log.clear();
  second->Open();
  EXPECT_EQ(db->Log, "BeforeConnect Init AfterConnect ") << "opening reconnects";
  EXPECT_EQ(log, "second first open ");
  EXPECT_EQ(second->Step(), SQLITE_ROW);
  EXPECT_EQ(second->ColumnStr(0), "row 1");

  // A statement freed first leaves the list; a database freed first detaches the rest,
  // which stay valid objects without a database.
  first.reset();
  EXPECT_EQ(db->GetStatementCount(), 1);
  db.reset();
  EXPECT_EQ(second->GetDatabase(), nullptr);
  EXPECT_FALSE(second->GetActive());
  EXPECT_EQ(MessageOf([&] { second->Open(); }), "Missing dabatase");
  second.reset();
}

TEST_F(KySQLite3DatabaseTest, DisconnectWithARawStatementKeepsTheConnection) {
  const fs::path file = MakeDatabase("raw.dorv", 3);
  TKySQLite3Database db;
  db.SetDatabaseName(Wide(file));
  db.SetConnected(true);
  sqlite3* handle = db.Handle;
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT b FROM t", -1, &raw, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW); // holds a read lock
  db.SetConnected(false);                   // no error, no handle lost
  EXPECT_EQ(db.Handle, nullptr);
  // The raw statement still works on the deferred connection, which holds its lock.
  EXPECT_EQ(sqlite3_step(raw), SQLITE_ROW);
  TKySQLite3Database writer;
  writer.SetDatabaseName(Wide(file));
  auto update = writer.Prepare("UPDATE t SET b = 'x'");
  EXPECT_EQ(MessageOf([&] { update->Step(); }), "SQLite Error 5 - database is locked");
  // Finalizing the last statement completes the close and releases the lock.
  EXPECT_EQ(sqlite3_finalize(raw), SQLITE_OK);
  EXPECT_EQ(update->Step(), SQLITE_DONE);
}

TEST_F(KySQLite3DatabaseTest, BusyStepIsRetriedThenRaised) {
  const fs::path file = MakeDatabase("busy.dorv", 1);
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &locker, SQLITE_OPEN_READWRITE, KySQLite3VfsName),
            SQLITE_OK);
  TKySQLite3Database db;
  db.SetDatabaseName(Wide(file));
  auto select = db.Prepare("SELECT count(*) FROM t");
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    select->Step();
    ADD_FAILURE() << "read through an exclusive lock";
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode, SQLITE_BUSY);
    EXPECT_EQ(e.GetMessage(), "SQLite Error 5 - database is locked");
  }
  select->Reset();
  try {
    select->StepAndReset();
    ADD_FAILURE();
  } catch (const ESQLite3& e) {
    EXPECT_EQ(e.ErrorCode, SQLITE_BUSY);
  }
  // A lock that goes away during the retries is waited for: the locker commits when the
  // engine first meets its lock (the engine's busy handler, which then gives up at once), so
  // the step that met it is refused and the statement's retry must read the row.
  int refusals = 0;
  struct TRelease {
    sqlite3* locker;
    int* refusals;
  } releaseOnBusy{locker, &refusals};
  sqlite3_busy_handler(
      db.Handle,
      [](void* data, int) {
        auto* r = static_cast<TRelease*>(data);
        if ((*r->refusals)++ == 0) sqlite3_exec(r->locker, "COMMIT", nullptr, nullptr, nullptr);
        return 0;
      },
      &releaseOnBusy);
  select->Reset();
  EXPECT_EQ(select->Step(), SQLITE_ROW);
  EXPECT_EQ(select->ColumnInt(0), 1);
  EXPECT_EQ(refusals, 1);
  sqlite3_busy_handler(db.Handle, nullptr, nullptr);
  sqlite3_close(locker);
}

namespace {

struct TKeyCall {
  std::string key;
  bool nil;
};
std::vector<TKeyCall> KeyCalls;
int KeyResult = SQLITE_OK;

int RecordingKey(sqlite3*, const void* key, int length) {
  KeyCalls.push_back(
      {key ? std::string(static_cast<const char*>(key), length) : "", key == nullptr});
  return KeyResult;
}

} // namespace

TEST_F(KySQLite3DatabaseTest, PasswordGoesToThePageCodec) {
  const fs::path file = MakeDatabase("key.dorv", 1);
  const TKySQLite3KeyFunction previous = KySQLite3SetKeyFunction(RecordingKey);
  KeyCalls.clear();
  KeyResult = SQLITE_OK;
  TKySQLite3Database db;
  db.SetDatabaseName(Wide(file));
  db.SetConnected(true);
  EXPECT_TRUE(KeyCalls.empty()) << "no password, no key";
  db.SetPassword("secret");
  db.SetPassword("");
  db.SetConnected(false);
  db.SetPassword("s\0x"); // closed: only stored
  db.SetPassword(std::string("s\0x", 3));
  db.SetConnected(true);
  db.SetConnected(false);
  db.CreateDatabase();
  ASSERT_EQ(KeyCalls.size(), 4u);
  EXPECT_EQ(KeyCalls[0].key, "secret");
  EXPECT_TRUE(KeyCalls[1].nil) << "an empty password removes the key";
  EXPECT_EQ(KeyCalls[2].key, std::string("s\0x", 3));
  EXPECT_EQ(KeyCalls[3].key, std::string("s\0x", 3));
  // A refused key raises, keeps the old password and leaves the connection open.
  KeyResult = SQLITE_ERROR;
  EXPECT_THROW(db.SetPassword("other"), ESQLite3);
  EXPECT_EQ(db.GetPassword(), std::string("s\0x", 3));
  db.SetConnected(false);
  EXPECT_THROW(db.SetConnected(true), ESQLite3);
  EXPECT_TRUE(db.GetConnected());
  KySQLite3SetKeyFunction(nullptr);
  db.SetConnected(false);
  // Without a codec a password cannot be honoured.
  EXPECT_THROW(db.SetConnected(true), ESQLite3);
  KySQLite3SetKeyFunction(previous);
}

TEST_F(KySQLite3DatabaseTest, LoadingDefersTheConnection) {
  const fs::path file = MakeDatabase("load.dorv", 1);
  TLoggingDatabase db;
  db.Loading();
  db.SetDatabaseName(Wide(file));
  db.SetConnected(true);
  EXPECT_FALSE(db.GetConnected());
  EXPECT_EQ(db.Log, "");
  db.Loaded();
  EXPECT_TRUE(db.GetConnected());
  EXPECT_EQ(db.Log, "BeforeConnect Init AfterConnect ");
}

TEST_F(KySQLite3DatabaseTest, NamesAreFilesNeverUris) {
  const fs::path cwd = fs::current_path();
  fs::current_path(Dir);
  {
    TKySQLite3Database db;
    db.SetDatabaseName(u"file:odd.dorv?vfs=unix");
    db.CreateDatabase();
    db.Prepare("CREATE TABLE t(a)")->Step();
  }
  fs::current_path(cwd);
  EXPECT_EQ(ReadFile(Dir / "file:odd.dorv?vfs=unix").substr(0, 16),
            std::string("Vellumor DB 1.1\0", 16));
  EXPECT_FALSE(fs::exists(Dir / "odd.dorv"));
}
