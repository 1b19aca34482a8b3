// The database and statement objects of the binding. TKySQLite3Database wraps one engine
// connection: it opens an existing file or creates a new one (always through the
// "vellumor" file layer, so the file carries the system's header string), hands a
// password to the page codec, fires events around every open, create and close, and
// keeps the list of its statements so that closing the connection finalizes them first.
// TKySQLite3Statement wraps one prepared statement: it prepares its SQL on demand, binds
// parameters, steps with a short retry while the file is busy, and reads result columns.
// Engine failures raise ESQLite3 with the engine's code and message; misuse of the objects
// raises ESQLite3 with the texts below through DatabaseError.
#pragma once

#include "database/KySQLite3Api.h"
#include "platform/rtl/Classes.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TKySQLite3Database;
class TKySQLite3Statement;

// Resource strings of the binding's own checks.
inline constexpr const char* SInvalidDatabaseName = "Invalid DatabaseName";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SEmptySQLStatement = "Empty SQL Statement";
inline constexpr const char* SMissingDatabase = "Missing dabatase";
inline constexpr const char* SStatementClosed =
    "Cannot perform this operation on a closed statement";
inline constexpr const char* SStatementOpen = "Cannot perform this operation on an open statement";
inline constexpr const char* SNamedDatabaseError = "%s: %s";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
// Why a database file is damaged by a cut (DbFileDamage): its size, then the page size; its
// size alone; the pages it holds, then those its header records.
inline constexpr const char* SDbFileEndsInPage =
    "its %s bytes are not a whole number of its %s-byte pages";
inline constexpr const char* SDbFileEndsInHeader = "its %s bytes end inside its header";
inline constexpr const char* SDbFileLacksPages = "it holds %s of the %s pages its header records";
// Why a database file is damaged when a read met its end before bytes it held when it was
// opened and its size and header tell nothing more.
inline constexpr const char* SDbFileCutWhileOpen = "it was cut short while it was open";

// The names of the transaction kinds DEFERRED, IMMEDIATE and EXCLUSIVE, by kind.
inline constexpr const char* TransactionKindNames[3] = {"DEFERRED", "IMMEDIATE", "EXCLUSIVE"};

// Raises ESQLite3 with Text, "<Name>: <Text>" (ErrorMessage = the whole) when Database is
// given and has a non-empty name, else Text alone (ErrorCode 0, ErrorMessage empty).
[[noreturn]] void DatabaseError(const char* Text, const TKySQLite3Database* Database);

// File routines over wide names.
// True when the file was deleted.
bool DbDeleteFile(const std::u16string& FileName);
// True when a file that is not a directory exists.
bool DbFileExists(const std::u16string& FileName);
// The full path of FileName; the name unchanged when the system cannot expand it.
std::u16string DbExpandFileName(const std::u16string& FileName);
// Why the database file FileName of the system (one that begins with its header string)
// is damaged by a cut, as a text to follow "is damaged: ", or empty when it is whole as far
// as its size tells: its size is not a whole number of its pages (the page size from the
// header at offset 16), or it holds fewer pages than its header records (at offset 28; the
// count is valid when the change counter at 24 equals the version-valid-for number at 92).
// A file that cannot be read, or has another header, or a page size no database can have,
// gives empty: opening it reports that. The engine reads a missing part of its last page
// as zeros, so a cut file must be refused before it is read.
std::string DbFileDamage(const std::u16string& FileName);

// Makes a new, unattached statement object of some statement class.
using TKySQLite3StatementClass = std::unique_ptr<TKySQLite3Statement> (*)();

// ---------------------------------------------------------------------------
// Raw engine routines of bulk writing (defined in KySQLite3DatabaseImport.cpp). Texts are
// UTF-8 byte strings; results are engine result codes.

// Kinds of schema names that SchemaKind tells apart.
enum TSchemaKind : int { skMain = 0, skTemp = 1, skAttached = 2 };

// Quote + Text with every Quote inside doubled + Quote.
std::string QuoteString(const std::string& Text, char Quote);
// skMain for "" and "main" in any letter case, skTemp for "temp" in any letter case, else
// skAttached.
int SchemaKind(const std::string& Name);
// "PRAGMA ", followed for a schema other than main by the schema name in double quotes
// and a full stop.
std::string PragmaPrefix(const std::string& Schema);

// Called for each result row with the statement and the caller's data; returns whether
// to go on with the next row.
using TExecRowCallback = bool (*)(sqlite3_stmt* Statement, void* Data);

// Runs the statements of SQL one after the other (white space and comments between them
// are skipped); RowCallback, when given, sees every row until it returns false. Returns
// SQLITE_MISUSE without a connection, the code of the first statement that fails to
// prepare, step or finalize (the statements after it do not run), SQLITE_ABORT when the
// callback stopped, else SQLITE_OK.
int ExecSQL(sqlite3* Connection, const std::string& SQL, TExecRowCallback RowCallback, void* Data);
// Prepares the whole of SQL as one statement and steps it once. SQLITE_MISUSE without a
// connection; a prepare or finalize error; a step result other than a row or done; else
// SQLITE_OK.
int ExecOne(sqlite3* Connection, const std::string& SQL);
// Row callback: stores column 0 of the row as an integer into *(int64_t*)Data and stops.
bool FirstIntCallback(sqlite3_stmt* Statement, void* Data);
// Value := column 0 of the first row of SQL. SQLITE_OK when a row came, else
// SQLITE_NOTFOUND (a failure or no row; Value is then unchanged).
int QueryInt(sqlite3* Connection, const std::string& SQL, int64_t& Value);
// QueryInt of PragmaPrefix(Schema) + Name + ";".
int GetPragmaInt(sqlite3* Connection, const std::string& Name, int64_t& Value,
                 const std::string& Schema = std::string());
// ExecOne of PragmaPrefix(Schema) + Name + "=" + Value in decimal + ";".
int SetPragmaInt(sqlite3* Connection, const std::string& Name, int64_t Value,
                 const std::string& Schema = std::string());
int GetCacheSizePragma(sqlite3* Connection, int64_t& Value,
                       const std::string& Schema = std::string());
int SetCacheSizePragma(sqlite3* Connection, int64_t Value,
                       const std::string& Schema = std::string());
// Code when its low byte is SQLITE_OK, SQLITE_ROW or SQLITE_DONE; otherwise raises
// ESQLite3 with the code and the connection's message.
int CheckDbResult(int Code, sqlite3* Connection);
// The same for a statement: otherwise RaiseStmtError.
int CheckStmtResult(int Code, sqlite3_stmt* Statement);
// Raises ESQLite3 with Code and the message of the statement's connection; without a
// statement with the code alone.
[[noreturn]] void RaiseStmtError(int Code, sqlite3_stmt* Statement);

class TKySQLite3Database : public TObject {
public:
  // The component states the database object knows: being loaded from a stored form.
  enum TComponentStateFlag : uint32_t { csLoading = 1 };

  // A closed database with an empty statement list and its recursive engine mutex.
  TKySQLite3Database();
  TKySQLite3Database(const TKySQLite3Database&) = delete;
  TKySQLite3Database& operator=(const TKySQLite3Database&) = delete;
  // Detaches every statement (last first; they stay valid objects), disconnects with the
  // disconnect events and frees the mutex. An exception of a disconnect event is dropped.
  ~TKySQLite3Database() override;

  // The component's name, put before the texts of the binding's own checks.
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  uint32_t GetComponentState() const { return FComponentState; }
  // Marks the object as being loaded: SetConnected(true) is then only remembered.
  void Loading() { FComponentState |= csLoading; }
  // Ends loading; connects when Connected was set to true meanwhile (exceptions pass on).
  virtual void Loaded();

  bool GetConnected() const { return Handle != nullptr; }
  // Opens (before-connect, open, init, after-connect) or closes (before-disconnect, close,
  // after-disconnect); nothing when Value is the current state.
  void SetConnected(bool Value);
  const std::u16string& GetDatabaseName() const { return DatabaseName; }
  // Raises SDatabaseOpen while connected; the name is not checked here.
  void SetDatabaseName(const std::u16string& Value);
  const std::string& GetPassword() const { return Password; }
  // While connected the new key goes to the page codec first (raises on failure).
  void SetPassword(const std::string& Value);
  // The engine's version text.
  std::u16string GetSQLiteVersion() const;

  // Creates the file anew (deleting an existing one through DeleteExistingFile, unless the
  // name is ":memory:") and connects; see the events in the order before-connect, before-create,
  // init, after-create, after-connect. Raises SDatabaseOpen while connected, SInvalidDatabaseName,
  // EFCreateError "Cannot create file %s" when an existing file cannot be deleted, and
  // ESQLite3 for engine errors (the connection is then closed again; a file that cannot be
  // opened has the system's reason in brackets after the engine's message).
  virtual void CreateDatabase();
  // A new statement of StatementClass attached to this database with SQL, prepared (which
  // connects a closed database). On failure it is freed and the exception passes on.
  std::unique_ptr<TKySQLite3Statement> Prepare(const std::string& SQL);
  // The class that Prepare makes: TKySQLite3Statement.
  virtual TKySQLite3StatementClass StatementClass() const;

  // 0 for 0; any other code raises ESQLite3 with the connection's message.
  int CheckResult(int Code) const;
  // Raises SInvalidDatabaseName when Name is not empty and every unit is U+0020 or below.
  void CheckDatabaseName(const std::u16string& Name) const;
  // Raises SDatabaseOpen while connected.
  void CheckInactive() const;
  // Finalizes every statement, last first; they stay attached.
  void CloseStatements();
  // Attach or detach a statement (nullptr is ignored); used by the statement objects.
  void AddStatement(TKySQLite3Statement* Statement);
  void RemoveStatement(TKySQLite3Statement* Statement);
  int GetStatementCount() const { return static_cast<int>(Statements.size()); }

  // Notify events; the sender is the database.
  TNotifyEvent AfterConnect, AfterCreateDatabase, AfterDisconnect, BeforeConnect,
      BeforeCreateDatabase, BeforeDisconnect, InitDatabase;

  // The open connection, nullptr when closed. Read directly to register collations and
  // tokenizers and to prepare raw statements.
  sqlite3* Handle = nullptr;
  // Nesting count of transactions; 0 after every open.
  int32_t TransactionCount = 0;

  // -------------------------------------------------------------------------
  // Bulk-writing operations (defined in KySQLite3DatabaseImport.cpp). Each raises
  // SDatabaseClosed on a closed database before any engine call and ESQLite3 with the
  // connection's message for an engine error.

  // Raises SDatabaseClosed while not connected.
  void CheckActive() const;
  // Runs every statement of SQL in turn (ExecSQL); stops at the first failing one.
  void Execute(const std::string& SQL);
  bool InTransaction() const { return TransactionCount > 0; }
  // Begins a transaction of Kind (0 DEFERRED, 1 IMMEDIATE, 2 EXCLUSIVE) when none is open;
  // counts the nesting in every case. A Kind outside 0 to 2 raises ESQLite3 with
  // SQLITE_MISUSE.
  void StartTransaction(int Kind);
  // The outermost Commit (counter 1) commits; inner ones only count down; nothing without
  // an open transaction. When the engine refuses, the counter stays as it was.
  void Commit();
  // As Commit, with a rollback.
  void Rollback();
  // The "cache_size" of the main schema (pages when positive, KiB when negative); raises
  // ESQLite3 with SQLITE_NOTFOUND when the engine gives no value.
  int64_t GetCacheSize() const;
  // Pages beyond the engine's 32-bit range are held at its limits.
  void SetCacheSize(int64_t Pages);
  // The page size of the main schema in bytes.
  int64_t GetPageSize() const;

protected:
  // Each fires its event when one is assigned; subclasses extend them.
  virtual void DoAfterConnect();
  virtual void DoAfterCreateDatabase();
  virtual void DoAfterDisconnect();
  virtual void DoBeforeConnect();
  virtual void DoBeforeCreateDatabase();
  virtual void DoBeforeDisconnect();
  virtual void DoInitDatabase();
  // The step of CreateDatabase that clears the way for the new file (not called for a
  // name kept in memory): an existing file of DatabaseName is deleted; EFCreateError
  // "Cannot create file %s" with the full path when it cannot be. A class whose files are
  // made by their owner before the engine opens them (empty, and held by it) overrides it
  // to keep the file: the engine then creates the new database in that empty file.
  virtual void DeleteExistingFile();
  // The engine open of an existing file (nothing when open): raises SInvalidDatabaseName,
  // EFOpenError "Cannot open file %s" with the full path when the file cannot be opened
  // (followed by ": " and the system's reason when it gave one, as ": Permission denied"),
  // ESQLite3 for other engine errors and for a refused key (the connection then stays open).
  void DoConnect();
  // The engine close (nothing when closed): finalizes the statements, then closes. Raw
  // statements still open on the handle defer the engine's close until they are finalized,
  // so the connection and its lock are never lost.
  void DoDisconnect();

  std::u16string DatabaseName;
  std::string Password;
  std::vector<TKySQLite3Statement*> Statements;
  sqlite3_mutex* Mutex = nullptr;
  bool StreamedConnected = false;

private:
  // Opens the file with the engine flags; on failure closes and clears Handle and raises.
  // When the file could not be opened (SQLITE_CANTOPEN) and the system said why,
  // SystemError is that error number and the engine's message is followed by its text in
  // brackets; else SystemError is 0.
  void OpenHandle(int Flags, int& SystemError);
  // Hands Password to the page codec when it is not empty.
  void ApplyPassword();

  std::string FName;
  uint32_t FComponentState = 0;
};

class TKySQLite3Statement : public TObject {
public:
  TKySQLite3Statement() = default;
  TKySQLite3Statement(const TKySQLite3Statement&) = delete;
  TKySQLite3Statement& operator=(const TKySQLite3Statement&) = delete;
  // Finalizes an open handle (between the close events; their exceptions are dropped) and
  // leaves the database's list.
  ~TKySQLite3Statement() override;

  bool GetActive() const { return Handle != nullptr; }
  // true prepares (connecting the database; raises SMissingDatabase without one, ESQLite3
  // for an engine error, SEmptySQLStatement when the text holds no statement); false
  // finalizes. Nothing when Value is the current state.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  TKySQLite3Database* GetDatabase() const { return Database; }
  // Leaves the old database's list and joins the new one's; SStatementOpen while prepared.
  void SetDatabase(TKySQLite3Database* Value);
  const std::string& GetSQL() const { return SQL; }
  // SStatementOpen while prepared.
  void SetSQL(const std::string& Value);

  // The guarded operations raise SStatementClosed while not prepared. Parameter indexes
  // are 1-based, column indexes 0-based. Bind results go through CheckResult.
  void BindInt64(int Index, int64_t Value);
  void BindStr(int Index, std::string Value);
  void BindText(int Index, const char* Data, int Length, sqlite3_destructor_type Destructor);
  const void* ColumnBlob(int Index);
  int ColumnBytes(int Index);
  double ColumnDouble(int Index);
  int32_t ColumnInt(int Index);
  int64_t ColumnInt64(int Index);
  std::string ColumnStr(int Index);
  // Valid until the next step, reset or finalize.
  const unsigned char* ColumnText(int Index);
  // One step: SQLITE_OK, SQLITE_ROW or SQLITE_DONE; busy or locked is retried up to 8 times
  // with a 10 ms sleep after each and then raised; any other result is raised at once.
  int Step();
  // Steps like Step, then always resets; a reset error replaces a step result of 0 or
  // SQLITE_ERROR. Returns SQLITE_OK, SQLITE_ROW or SQLITE_DONE, raises any other result.
  int StepAndReset();
  // sqlite3_reset; its code is returned unchecked.
  int Reset();
  // 0 for 0; any other code raises ESQLite3 with the database connection's message.
  int CheckResult(int Code) const;

  // Notify events; the sender is the statement.
  TNotifyEvent AfterClose, AfterOpen, BeforeClose, BeforeOpen;

  // The prepared statement, nullptr while closed.
  sqlite3_stmt* Handle = nullptr;

protected:
  virtual void DoAfterClose();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoBeforeOpen();
  void CheckActive() const;
  void CheckInactive() const;

private:
  // Handle after CheckActive.
  sqlite3_stmt* ActiveHandle() const;
  // The database's connection, nullptr without a database.
  sqlite3* DatabaseHandle() const;
  // Up to 8 steps while the result is busy or locked, with a 10 ms sleep after each such
  // result; the last result, unchecked.
  int StepWithRetry();

  friend class TKySQLite3Database;

  TKySQLite3Database* Database = nullptr;
  std::string SQL;
};
