// The binding's bulk-writing operations: quoting and PRAGMA prefixes, running whole SQL
// texts (with a failing statement in the middle), nested transactions, integer PRAGMAs and
// the result checks of raw engine calls.
#include "database/KySQLite3Database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A connected in-memory database object.
class BulkDatabase : public testing::Test {
protected:
  // The name must be set before the database is created. googletest builds a new fixture for each
  // test, so each starts with an empty database.
  void SetUp() override {
    db.SetDatabaseName(u":memory:");
    db.CreateDatabase();
  }
  int64_t Count(const std::string& table) {
    // Starts at -1 so that a failed query cannot pass for an empty table.
    int64_t value = -1;
    EXPECT_EQ(QueryInt(db.Handle, "SELECT count(*) FROM " + table, value), SQLITE_OK);
    return value;
  }
  // The message of the ESQLite3 that f raises, or "" when none.
  template <class F>
  std::string ErrorOf(F f) {
    try {
      f();
    } catch (const ESQLite3& e) {
      // Written only when f raises; otherwise code keeps the value of an earlier failure.
      // Exceptions of other types pass through and fail the test.
      code = e.ErrorCode;
      return e.GetMessage();
    }
    return "";
  }

  TKySQLite3Database db;
  int code = 0;
};

// An empty name and "main" in either case give the bare prefix. Other names are quoted in the
// spelling given, with inner quotes doubled. "mainx" and "mai" show that the whole name is
// compared, not just a common beginning.
TEST(BulkRoutines, QuotingAndPragmaPrefixes) {
  struct Case {
    std::string schema;
    int kind;
    std::string prefix;
  } cases[] = {
      {"", skMain, "PRAGMA "},
      {"main", skMain, "PRAGMA "},
      {"MAIN", skMain, "PRAGMA "},
      {"Temp", skTemp, "PRAGMA \"Temp\"."},
      {"aux", skAttached, "PRAGMA \"aux\"."},
      {"ma\"in", skAttached, "PRAGMA \"ma\"\"in\"."},
      {"mainx", skAttached, "PRAGMA \"mainx\"."},
      {"mai", skAttached, "PRAGMA \"mai\"."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SchemaKind(c.schema), c.kind) << c.schema;
    EXPECT_EQ(PragmaPrefix(c.schema), c.prefix) << c.schema;
  }
  EXPECT_EQ(QuoteString("it's", '\''), "'it''s'");
  EXPECT_EQ(QuoteString("", '"'), "\"\"");
  // Two quotes are doubled to four, and the enclosing pair makes six.
  EXPECT_EQ(QuoteString("''", '\''), "''''''");
}

TEST_F(BulkDatabase, ExecuteRunsEveryStatementAndStopsAtTheFirstFailure) {
  // The text after the last semicolon holds only a comment, which prepares to no statement and
  // must not count as an error.
  db.Execute("CREATE TABLE a(x);  /* comment */ CREATE TABLE b(y);\n-- trailing comment\n");
  EXPECT_EQ(Count("a"), 0);
  EXPECT_EQ(Count("b"), 0);
  // The failing statement in the middle is reported and the one after it does not run.
  EXPECT_EQ(ErrorOf([&] {
              db.Execute("INSERT INTO a VALUES(1); INSERT INTO missing VALUES(2); "
                         "INSERT INTO b VALUES(3);");
            }),
            "SQLite Error 1 - no such table: missing");
  // The first INSERT stays, because outside a transaction each statement commits by itself.
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("b"), 0);
  // A step error (not a prepare error) is reported too.
  db.Execute("CREATE TABLE u(k UNIQUE); INSERT INTO u VALUES(1);");
  EXPECT_EQ(ErrorOf([&] { db.Execute("INSERT INTO u VALUES(1); INSERT INTO a VALUES(5);"); }),
            "SQLite Error 19 - UNIQUE constraint failed: u.k");
  // This is the primary code 19, not the extended one for UNIQUE (2067).
  EXPECT_EQ(code, SQLITE_CONSTRAINT);
  EXPECT_EQ(Count("a"), 1);
  // Blank and empty texts hold no statement; an exception from either would fail the test.
  db.Execute("   ");
  db.Execute("");
}

TEST_F(BulkDatabase, RowCallbackAndQueryInt) {
  db.Execute("CREATE TABLE r(v); INSERT INTO r VALUES(7),(8),(9);");
  std::vector<int64_t> seen;
  // Returning true asks for the next row. After 7 the vector holds one value and reading goes on;
  // after 8 it holds two, so the callback returns false and ExecSQL ends with SQLITE_ABORT. 9 is
  // not delivered, and neither is the row of the second statement.
  auto collect = [](sqlite3_stmt* s, void* data) {
    static_cast<std::vector<int64_t>*>(data)->push_back(sqlite3_column_int64(s, 0));
    return static_cast<std::vector<int64_t>*>(data)->size() < 2;
  };
  EXPECT_EQ(ExecSQL(db.Handle, "SELECT v FROM r ORDER BY v; SELECT 1;", collect, &seen),
            SQLITE_ABORT);
  EXPECT_EQ(seen, (std::vector<int64_t>{7, 8}));
  int64_t value = 0;
  // Too large for 32 bits, so a narrower read on the way would show.
  EXPECT_EQ(QueryInt(db.Handle, "SELECT 5000000000", value), SQLITE_OK);
  EXPECT_EQ(value, 5000000000);
  value = 42;
  // An empty result and a text that does not compile both give SQLITE_NOTFOUND, and value keeps
  // its 42, so a caller may preset a default.
  EXPECT_EQ(QueryInt(db.Handle, "SELECT v FROM r WHERE v > 100", value), SQLITE_NOTFOUND);
  EXPECT_EQ(QueryInt(db.Handle, "SELECT nonsense FROM", value), SQLITE_NOTFOUND);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ExecSQL(nullptr, "SELECT 1", nullptr, nullptr), SQLITE_MISUSE);
  EXPECT_EQ(ExecOne(nullptr, "SELECT 1"), SQLITE_MISUSE);
  // Rows are discarded, and a statement that returns some still counts as a success.
  EXPECT_EQ(ExecOne(db.Handle, "SELECT v FROM r"), SQLITE_OK);
  EXPECT_EQ(ExecOne(db.Handle, "INSERT INTO nowhere VALUES(1)"), SQLITE_ERROR);
}

TEST_F(BulkDatabase, NestedTransactionsEndOnlyAtTheOutermostCall) {
  db.Execute("CREATE TABLE t(x)");
  EXPECT_FALSE(db.InTransaction());
  db.Commit(); // nothing open: nothing happens
  db.Rollback();
  db.StartTransaction(0);
  // Only the outer call opens the engine's transaction; this one just raises the count from 1 to
  // 2.
  db.StartTransaction(2);
  EXPECT_EQ(db.TransactionCount, 2);
  db.Execute("INSERT INTO t VALUES(1)");
  // Lowers the count to 1 and leaves the engine's transaction open, which autocommit 0 confirms
  // below.
  db.Commit();
  EXPECT_TRUE(db.InTransaction());
  EXPECT_EQ(sqlite3_get_autocommit(db.Handle), 0);
  db.Commit();
  EXPECT_EQ(sqlite3_get_autocommit(db.Handle), 1);
  EXPECT_EQ(Count("t"), 1);

  db.StartTransaction(1);
  db.StartTransaction(0);
  db.Execute("INSERT INTO t VALUES(2)");
  // The inner rollback does not end the engine's transaction either; the row is gone only after
  // the outer one.
  db.Rollback();
  EXPECT_EQ(sqlite3_get_autocommit(db.Handle), 0);
  db.Rollback();
  EXPECT_EQ(Count("t"), 1);
  EXPECT_FALSE(db.InTransaction());

  // A refused COMMIT leaves the transaction open for the rollback that follows.
  db.Execute("PRAGMA foreign_keys=ON; CREATE TABLE p(id PRIMARY KEY);"
             "CREATE TABLE c(p REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);");
  db.StartTransaction(0);
  db.Execute("INSERT INTO t VALUES(3); INSERT INTO c VALUES(99);");
  // The constraint is deferred, so inserting 99 without a parent row succeeds and the violation
  // appears only at COMMIT.
  EXPECT_EQ(ErrorOf([&] { db.Commit(); }), "SQLite Error 19 - FOREIGN KEY constraint failed");
  EXPECT_EQ(db.TransactionCount, 1);
  db.Rollback();
  EXPECT_EQ(Count("t"), 1);
  // A refused start must not raise the count: if it did, the Rollback further down would be an
  // inner one and would not reach the engine.
  EXPECT_EQ(ErrorOf([&] { db.StartTransaction(3); }), "SQLite Error 21");

  // A refused ROLLBACK still ends the count: here the engine's transaction was ended
  // behind the object's back.
  db.StartTransaction(0);
  // Sent as plain SQL, this ends the engine's transaction while TransactionCount stays at 1.
  db.Execute("COMMIT");
  EXPECT_EQ(ErrorOf([&] { db.Rollback(); }),
            "SQLite Error 1 - cannot rollback - no transaction is active");
  // If the count stayed at 1, the next StartTransaction would be taken as nested and open nothing.
  EXPECT_EQ(db.TransactionCount, 0);
  EXPECT_FALSE(db.InTransaction());
}

TEST_F(BulkDatabase, CacheAndPageSizePragmas) {
  db.Execute("PRAGMA page_size=2048; CREATE TABLE x(y)");
  EXPECT_EQ(db.GetPageSize(), 2048);
  db.SetCacheSize(10922);
  EXPECT_EQ(db.GetCacheSize(), 10922);
  // The engine keeps the size in 32 bits: larger counts are held at its largest value.
  db.SetCacheSize(3000000000LL);
  EXPECT_EQ(db.GetCacheSize(), 2147483647);
  int64_t value = 0;
  EXPECT_EQ(SetCacheSizePragma(db.Handle, 77, "main"), SQLITE_OK);
  EXPECT_EQ(GetCacheSizePragma(db.Handle, value, "MAIN"), SQLITE_OK);
  EXPECT_EQ(value, 77);
  // Reading from an unknown schema ends like a query that finds nothing, whereas writing to one
  // returns the engine's own SQLITE_ERROR.
  EXPECT_EQ(GetCacheSizePragma(db.Handle, value, "nosuch"), SQLITE_NOTFOUND);
  EXPECT_EQ(SetPragmaInt(db.Handle, "cache_size", 5, "nosuch"), SQLITE_ERROR);
  EXPECT_EQ(SetPragmaInt(db.Handle, "cache_size", 123, "temp"), SQLITE_OK);
  EXPECT_EQ(GetPragmaInt(db.Handle, "cache_size", value, "temp"), SQLITE_OK);
  EXPECT_EQ(value, 123);
}

TEST_F(BulkDatabase, ClosedDatabaseAndResultChecks) {
  db.SetName("Db1");
  db.SetConnected(false);
  const std::string closed = "Db1: Cannot perform this operation on a closed database";
  EXPECT_EQ(ErrorOf([&] { db.Execute("SELECT 1"); }), closed);
  EXPECT_EQ(ErrorOf([&] { db.StartTransaction(0); }), closed);
  // The check for an open database comes before the count is raised, so a refused start leaves
  // nothing to undo.
  EXPECT_EQ(db.TransactionCount, 0);
  EXPECT_EQ(ErrorOf([&] { db.GetCacheSize(); }), closed);
  EXPECT_EQ(ErrorOf([&] { db.SetCacheSize(1); }), closed);
  EXPECT_EQ(ErrorOf([&] { db.GetPageSize(); }), closed);

  db.SetDatabaseName(u":memory:");
  db.CreateDatabase();
  // These three codes are not failures and are handed back unchanged, so a check can wrap a call
  // whose result is still needed.
  for (int ok : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE}) {
    EXPECT_EQ(CheckDbResult(ok, db.Handle), ok);
    EXPECT_EQ(CheckStmtResult(ok, nullptr), ok);
  }
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.Handle, "SELECT * FROM nowhere", -1, &statement, nullptr),
            SQLITE_ERROR);
  EXPECT_EQ(ErrorOf([&] { CheckDbResult(SQLITE_ERROR, db.Handle); }),
            "SQLite Error 1 - no such table: nowhere");
  ASSERT_EQ(sqlite3_prepare_v2(db.Handle, "SELECT 1", -1, &statement, nullptr), SQLITE_OK);
  // The code comes from the argument but the text from the statement's connection. Its last call,
  // the prepare of "SELECT 1", succeeded and replaced the earlier error, hence "not an error".
  EXPECT_EQ(ErrorOf([&] { CheckStmtResult(SQLITE_CONSTRAINT, statement); }),
            "SQLite Error 19 - not an error");
  sqlite3_finalize(statement);
  // A null statement leads to no connection, so the message is the code alone.
  EXPECT_EQ(ErrorOf([&] { CheckStmtResult(SQLITE_BUSY, nullptr); }), "SQLite Error 5");
}

} // namespace
