// The binding's operations for bulk writing: running whole SQL texts, nested
// transactions, integer PRAGMAs for the page and cache size, and result checks for raw
// engine calls. The importer uses them; the reader does not.
#include "database/KySQLite3Database.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// Extended result codes keep their primary code in the low byte, so 266 (10 + 256, a read error)
// is tested as 10 and fails, while 256 is tested as 0 and passes.
bool IsSuccessCode(int Code) {
  const int low = Code & 0xFF;
  return low == SQLITE_OK || low == SQLITE_ROW || low == SQLITE_DONE;
}

// Only Text is folded, so Lower must already be in lower case. Both strings must end together:
// "mai" and "mainx" both differ from "main".
bool EqualsIgnoringCase(const std::string& Text, const char* Lower) {
  size_t i = 0;
  for (; i < Text.size() && Lower[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(Text[i])) != Lower[i]) return false;
  return i == Text.size() && Lower[i] == '\0';
}

} // namespace

// ---------------------------------------------------------------------------
// Raw engine routines

std::string QuoteString(const std::string& Text, char Quote) {
  std::string result(1, Quote);
  for (char c : Text) {
    result += c;
    // Doubling keeps an inner quote from ending the quoted text: a"b becomes "a""b".
    if (c == Quote) result += c;
  }
  result += Quote;
  return result;
}

int SchemaKind(const std::string& Name) {
  if (Name.empty() || EqualsIgnoringCase(Name, "main")) return skMain;
  if (EqualsIgnoringCase(Name, "temp")) return skTemp;
  return skAttached;
}

std::string PragmaPrefix(const std::string& Schema) {
  std::string result = "PRAGMA ";
  // Quoting keeps a schema name with spaces or quotes a single identifier; main needs no
  // qualifier.
  if (SchemaKind(Schema) != skMain) result += QuoteString(Schema, '"') + ".";
  return result;
}

int ExecSQL(sqlite3* Connection, const std::string& SQL, TExecRowCallback RowCallback, void* Data) {
  if (Connection == nullptr) return SQLITE_MISUSE;
  const char* rest = SQL.data();
  const char* end = SQL.data() + SQL.size();
  while (rest < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // Each pass compiles only the first statement of the remaining text; tail then points just
    // past it.
    const int prepared =
        sqlite3_prepare_v2(Connection, rest, static_cast<int>(end - rest), &statement, &tail);
    if (prepared != SQLITE_OK) return prepared;
    // A text of white space and comments gives no statement and no progress.
    if (tail == nullptr || tail <= rest) tail = end;
    // Advancing before the null test lets the continue below move past a piece that holds only
    // comments.
    rest = tail;
    if (statement == nullptr) continue;
    bool stopped = false;
    int step = sqlite3_step(statement);
    // Without a callback each statement is stepped once, and rows after its first are not read.
    while (step == SQLITE_ROW && RowCallback != nullptr) {
      if (!RowCallback(statement, Data)) {
        stopped = true;
        break;
      }
      step = sqlite3_step(statement);
    }
    // Finalizing repeats the error of a failed step, so the step result needs no check of its own.
    // After a row or a normal end it gives SQLITE_OK, which leaves SQLITE_ABORT to mean that the
    // callback stopped.
    const int finalized = sqlite3_finalize(statement);
    if (finalized != SQLITE_OK) return finalized;
    if (stopped) return SQLITE_ABORT;
  }
  return SQLITE_OK;
}

int ExecOne(sqlite3* Connection, const std::string& SQL) {
  if (Connection == nullptr) return SQLITE_MISUSE;
  sqlite3_stmt* statement = nullptr;
  const int prepared =
      sqlite3_prepare_v2(Connection, SQL.data(), static_cast<int>(SQL.size()), &statement, nullptr);
  if (prepared != SQLITE_OK) return prepared;
  // An empty text leaves the statement null; stepping it gives SQLITE_MISUSE and finalizing it
  // does nothing, so SQLITE_MISUSE is returned.
  const int step = sqlite3_step(statement);
  const int finalized = sqlite3_finalize(statement);
  if (finalized != SQLITE_OK) return finalized;
  return step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
}

bool FirstIntCallback(sqlite3_stmt* Statement, void* Data) {
  *static_cast<int64_t*>(Data) = sqlite3_column_int64(Statement, 0);
  // Stopping here makes ExecSQL return SQLITE_ABORT, which QueryInt reads as proof that a row
  // came.
  return false;
}

int QueryInt(sqlite3* Connection, const std::string& SQL, int64_t& Value) {
  // The local copy keeps the caller's Value untouched when no row comes.
  int64_t value = 0;
  if (ExecSQL(Connection, SQL, FirstIntCallback, &value) != SQLITE_ABORT) return SQLITE_NOTFOUND;
  Value = value;
  return SQLITE_OK;
}

int GetPragmaInt(sqlite3* Connection, const std::string& Name, int64_t& Value,
                 const std::string& Schema) {
  return QueryInt(Connection, PragmaPrefix(Schema) + Name + ";", Value);
}

int SetPragmaInt(sqlite3* Connection, const std::string& Name, int64_t Value,
                 const std::string& Schema) {
  return ExecOne(Connection, PragmaPrefix(Schema) + Name + "=" + std::to_string(Value) + ";");
}

int GetCacheSizePragma(sqlite3* Connection, int64_t& Value, const std::string& Schema) {
  return GetPragmaInt(Connection, "cache_size", Value, Schema);
}

int SetCacheSizePragma(sqlite3* Connection, int64_t Value, const std::string& Schema) {
  return SetPragmaInt(Connection, "cache_size", Value, Schema);
}

int CheckDbResult(int Code, sqlite3* Connection) {
  if (!IsSuccessCode(Code)) RaiseSQLite3Error(Code, Connection);
  return Code;
}

int CheckStmtResult(int Code, sqlite3_stmt* Statement) {
  if (!IsSuccessCode(Code)) RaiseStmtError(Code, Statement);
  return Code;
}

void RaiseStmtError(int Code, sqlite3_stmt* Statement) {
  if (Statement == nullptr) RaiseSQLite3Code(Code);
  // The connection is reached through the statement, so this must run before the statement is
  // finalized.
  RaiseSQLite3Error(Code, sqlite3_db_handle(Statement));
}

// ---------------------------------------------------------------------------
// TKySQLite3Database: bulk writing

void TKySQLite3Database::CheckActive() const {
  if (!GetConnected()) DatabaseError(SDatabaseClosed, this);
}

void TKySQLite3Database::Execute(const std::string& SQL) {
  CheckActive();
  // Statements that ran before a failing one are not undone here; a caller who needs all or
  // nothing opens a transaction first.
  CheckResult(ExecSQL(Handle, SQL, nullptr, nullptr));
}

void TKySQLite3Database::StartTransaction(int Kind) {
  // Checked before Kind indexes the name table, and for nested calls too, although their Kind is
  // otherwise unused.
  if (Kind < 0 || Kind > 2) RaiseSQLite3Code(SQLITE_MISUSE);
  if (!InTransaction()) {
    CheckActive();
    CheckResult(
        ExecOne(Handle, std::string("BEGIN ") + TransactionKindNames[Kind] + " TRANSACTION;"));
  }
  // Reached only after BEGIN succeeded or when nested, so a refused BEGIN leaves the count at 0.
  ++TransactionCount;
}

void TKySQLite3Database::Commit() {
  if (!InTransaction()) return;
  // A refused COMMIT leaves the count (and the engine's transaction) as it was, so that a
  // Rollback can still end it.
  if (TransactionCount == 1) {
    CheckActive();
    CheckResult(ExecOne(Handle, "COMMIT TRANSACTION;"));
  }
  --TransactionCount;
}

void TKySQLite3Database::Rollback() {
  // Keeps the count from going below 0. An inner Rollback undoes nothing by itself: after two
  // starts, Rollback takes the count from 2 to 1, and a following Commit still commits everything.
  if (!InTransaction()) return;
  // The count drops before the engine is asked: a refused ROLLBACK (the engine has ended
  // the transaction on its own, or the connection is gone) leaves no transaction counted
  // that nothing could end any more.
  if (--TransactionCount == 0) {
    CheckActive();
    CheckResult(ExecOne(Handle, "ROLLBACK TRANSACTION;"));
  }
}

int64_t TKySQLite3Database::GetCacheSize() const {
  CheckActive();
  int64_t value = 0;
  // A missing value arrives as SQLITE_NOTFOUND and raises, so the initial 0 is never returned in
  // its place.
  CheckResult(GetCacheSizePragma(Handle, value));
  return value;
}

void TKySQLite3Database::SetCacheSize(int64_t Pages) {
  CheckActive();
  // For example, 3000000000 is sent as 2147483647.
  CheckResult(SetCacheSizePragma(Handle, std::clamp<int64_t>(Pages, INT32_MIN, INT32_MAX)));
}

int64_t TKySQLite3Database::GetPageSize() const {
  CheckActive();
  int64_t value = 0;
  CheckResult(GetPragmaInt(Handle, "page_size", value));
  return value;
}
