// The database and statement objects. A database keeps raw pointers to its statements
// (it does not own them) and each statement a raw pointer to its database; both sides
// detach in their destructors, so either may be freed first.
#include "database/KySQLite3Database.h"

#include "database/KySQLite3Vfs.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Together with BusySleepMs this bounds the retry in StepWithRetry: 8 tries with a sleep of 10 ms
// after each busy one add at most about 80 ms to the time the engine itself waits.
constexpr int MaxBusyTries = 8;
constexpr DWORD BusySleepMs = 10;

// Extended result codes keep the primary code in the low byte, so the mask catches the refined
// forms too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
bool IsBusy(int code) {
  const int low = code & 0xFF;
  return low == SQLITE_BUSY || low == SQLITE_LOCKED;
}

bool IsSuccess(int code) {
  const int low = code & 0xFF;
  return low == SQLITE_OK || low == SQLITE_ROW || low == SQLITE_DONE;
}

// Locks the database's statement list for a scope.
class TMutexLock {
public:
  explicit TMutexLock(sqlite3_mutex* mutex) : FMutex(mutex) { sqlite3_mutex_enter(FMutex); }
  ~TMutexLock() { sqlite3_mutex_leave(FMutex); }
  // A copy would leave the mutex a second time when it is destroyed, so copying is ruled out.
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

private:
  sqlite3_mutex* FMutex;
};

} // namespace

// Always throws. The database name goes into the message only when there is a database with a
// name; callers pass nullptr when they have none to report.
void DatabaseError(const char* Text, const TKySQLite3Database* Database) {
  if (Database != nullptr && !Database->GetName().empty())
    throw ESQLite3::CreateMsg(Format(SNamedDatabaseError, {Database->GetName(), Text}));
  throw ESQLite3(Text, 0, std::string());
}

// ---------------------------------------------------------------------------
// File routines

bool DbDeleteFile(const std::u16string& FileName) {
  return DeleteFileW(FileName.c_str()) != 0;
}

// A directory of that name does not count as a file, so DeleteExistingFile does not try to delete
// one.
bool DbFileExists(const std::u16string& FileName) {
  const DWORD attributes = GetFileAttributesW(FileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::u16string DbExpandFileName(const std::u16string& FileName) {
  // The first call only asks for the room needed, which counts the terminating null. The second
  // fills the buffer, and the resize then cuts the result at that null. When either call fails the
  // name comes back as it was given.
  const DWORD length = GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
  if (length == 0) return FileName;
  std::u16string result(length, u'\0');
  if (GetFullPathNameW(FileName.c_str(), length, result.data(), nullptr) == 0) return FileName;
  result.resize(static_cast<size_t>(WideStrLen(result.c_str())));
  return result;
}

// Describes how a plain database file is cut short, judging by its size and its first 100 bytes.
// An empty result means that nothing was found or that nothing can be told: the file does not
// open, is not a regular file or does not start with the header string, as is the case when page 1
// is encrypted.
std::string DbFileDamage(const std::u16string& FileName) {
  const int fd = open(WideNameToSystem(FileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  unsigned char header[100];
  struct stat st {};
  const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                          ? pread(fd, header, sizeof header, 0)
                          : ssize_t(-1);
  close(fd);
  // The signed cast matters: got is -1 on failure, which as an unsigned value would pass as a very
  // long read.
  if (got < static_cast<ssize_t>(sizeof KySQLite3FileHeader) ||
      std::memcmp(header, KySQLite3FileHeader, sizeof KySQLite3FileHeader) != 0)
    return std::string();
  const std::string size = IntToStr(static_cast<int64_t>(st.st_size));
  if (got < static_cast<ssize_t>(sizeof header)) return Format(SDbFileEndsInHeader, {size});
  const auto bigEndian = [&header](size_t At, size_t Bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < Bytes; ++i)
      value = value << 8 | header[At + i];
    return value;
  };
  // The two-byte field cannot hold 65536, so the value 1 stands for it. The bytes 0x10 0x00 give
  // 4096. A value below 512 or not a power of two ends the check, which also keeps the divisions
  // below from dividing by zero.
  const uint32_t pageSize = bigEndian(16, 2) == 1 ? 65536 : bigEndian(16, 2);
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return std::string();
  const auto pages = static_cast<uint64_t>(st.st_size) / pageSize;
  // With 4096-byte pages a file of 10000 bytes leaves a remainder of 1808, so it ends inside its
  // third page.
  if (static_cast<uint64_t>(st.st_size) % pageSize != 0)
    return Format(SDbFileEndsInPage, {size, IntToStr(static_cast<int64_t>(pageSize))});
  const uint32_t recorded = bigEndian(28, 4);
  // The recorded page count holds only when the change counter at offset 24 equals the copy at
  // offset 92 made when the count was written. With 4096-byte pages, a file of 40960 bytes has 10
  // pages; a valid record of 12 reports it as lacking pages.
  if (recorded != 0 && bigEndian(24, 4) == bigEndian(92, 4) && pages < recorded)
    return Format(SDbFileLacksPages, {IntToStr(static_cast<int64_t>(pages)),
                                      IntToStr(static_cast<int64_t>(recorded))});
  return std::string();
}

// ---------------------------------------------------------------------------
// TKySQLite3Database

TKySQLite3Database::TKySQLite3Database() : Mutex(sqlite3_mutex_alloc(SQLITE_MUTEX_RECURSIVE)) {}

TKySQLite3Database::~TKySQLite3Database() {
  // A destructor cannot report: exceptions of the events are dropped, every statement is
  // detached and the connection is closed whatever an event did.
  sqlite3_mutex_enter(Mutex);
  while (!Statements.empty()) {
    TKySQLite3Statement* statement = Statements.back();
    try {
      statement->SetActive(false);
    } catch (...) {
    }
    // Clearing the pointer keeps the statement's own destructor from calling RemoveStatement on a
    // database that is gone.
    statement->Database = nullptr;
    Statements.pop_back();
  }
  try {
    SetConnected(false);
  } catch (...) {
  }
  // Handle is still set here when a handler threw before DoDisconnect cleared it. sqlite3_close_v2
  // accepts statements that are not finalized yet and frees the connection after the last of them.
  if (Handle != nullptr) sqlite3_close_v2(std::exchange(Handle, nullptr));
  sqlite3_mutex_leave(Mutex);
  sqlite3_mutex_free(Mutex);
}

void TKySQLite3Database::Loaded() {
  // The flag has to go first, or SetConnected would merely store the request again.
  FComponentState &= ~static_cast<uint32_t>(csLoading);
  if (StreamedConnected) SetConnected(true);
}

void TKySQLite3Database::SetConnected(bool Value) {
  if ((FComponentState & csLoading) != 0 && Value) {
    StreamedConnected = true;
    return;
  }
  // Setting the present state again does nothing and fires no events. An exception from a Before
  // handler stops the change before the connection is touched.
  if (Value == GetConnected()) return;
  if (Value) {
    DoBeforeConnect();
    DoConnect();
    DoInitDatabase();
    DoAfterConnect();
  } else {
    DoBeforeDisconnect();
    DoDisconnect();
    DoAfterDisconnect();
  }
}

void TKySQLite3Database::SetDatabaseName(const std::u16string& Value) {
  CheckInactive();
  DatabaseName = Value;
}

// On an open connection the key operation runs first and Password changes only when it succeeds,
// so the stored password keeps matching the file. An empty value passes a nullptr key, which
// removes the encryption. On a closed database the value just waits for ApplyPassword.
void TKySQLite3Database::SetPassword(const std::string& Value) {
  if (GetConnected())
    CheckResult(KySQLite3Key(Handle, Value.empty() ? nullptr : Value.data(),
                             static_cast<int>(Value.size())));
  Password = Value;
}

std::u16string TKySQLite3Database::GetSQLiteVersion() const {
  return Utf8ToWide(sqlite3_libversion());
}

// Opens the connection through the codec's file layer, without which the file could not be keyed.
// On failure Handle is nullptr again and the exception goes on to the caller; SystemError is set
// only for a file that could not be opened and is 0 otherwise.
void TKySQLite3Database::OpenHandle(int Flags, int& SystemError) {
  const int registered = KySQLite3VfsRegister();
  if (registered != SQLITE_OK) RaiseSQLite3Code(registered);
  // The engine knows ":memory:" in lower case only; the other spellings, which the binding
  // treats as memory names too, would otherwise become files.
  // A name that begins with "file:" would be read as a URI, which could name another file
  // layer or options; such a name is a file in the current folder.
  std::string name = IsMemoryName(DatabaseName) ? ":memory:" : WideToUtf8(DatabaseName);
  // For example, "file:a.db" becomes "./file:a.db".
  if (name.starts_with("file:")) name.insert(0, "./");
  SystemError = 0;
  try {
    CheckResult(sqlite3_open_v2(name.c_str(), &Handle, Flags, KySQLite3VfsName));
  } catch (const ESQLite3& e) {
    // The message names the system's reason already (RaiseSQLite3Error).
    if ((e.ErrorCode & 0xFF) == SQLITE_CANTOPEN) SystemError = OpenFailureReason(Handle);
    sqlite3_close(Handle);
    Handle = nullptr;
    throw;
  } catch (...) {
    sqlite3_close(Handle);
    Handle = nullptr;
    throw;
  }
}

void TKySQLite3Database::ApplyPassword() {
  if (!Password.empty())
    CheckResult(KySQLite3Key(Handle, Password.data(), static_cast<int>(Password.size())));
}

void TKySQLite3Database::DoConnect() {
  if (GetConnected()) return;
  CheckDatabaseName(DatabaseName);
  int systemError = 0;
  try {
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database; it
    // surfaces as EFOpenError with the full path and, when known, the system's reason.
    OpenHandle(SQLITE_OPEN_READWRITE, systemError);
  } catch (const ESQLite3& e) {
    if ((e.ErrorCode & 0xFF) != SQLITE_CANTOPEN) throw;
    std::string message = Format(SFOpenError, {WideToAnsi(DbExpandFileName(DatabaseName))});
    if (systemError != 0) message += ": " + std::string(std::strerror(systemError));
    throw EFOpenError(message);
  }
  TransactionCount = 0;
  // The key must be set before anything reads a page, since on a connection already in use the
  // same call would re-encrypt the database instead of attaching the key. The InitDatabase event
  // therefore comes later, in SetConnected.
  ApplyPassword();
}

void TKySQLite3Database::DoDisconnect() {
  if (!GetConnected()) return;
  CloseStatements();
  sqlite3* old = Handle;
  // Handle is cleared before the result is checked, so the object counts as disconnected even when
  // the close raises an error.
  Handle = nullptr;
  CheckResult(sqlite3_close_v2(old));
}

void TKySQLite3Database::CreateDatabase() {
  CheckInactive();
  CheckDatabaseName(DatabaseName);
  // An existing file is deleted before any event fires, so a BeforeConnect handler that throws
  // does not bring the old content back.
  if (!IsMemoryName(DatabaseName)) DeleteExistingFile();
  DoBeforeConnect();
  DoBeforeCreateDatabase();
  int systemError = 0;
  OpenHandle(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, systemError);
  // The key goes in before InitDatabase runs, so the first pages that handler writes are already
  // encrypted.
  ApplyPassword();
  DoInitDatabase();
  DoAfterCreateDatabase();
  DoAfterConnect();
}

void TKySQLite3Database::DeleteExistingFile() {
  if (DbFileExists(DatabaseName) && !DbDeleteFile(DatabaseName))
    throw EFCreateError(Format(SFCreateError, {WideToAnsi(DbExpandFileName(DatabaseName))}));
}

// The caller owns the result, which is already open; opening it connects the database if needed.
// When a step throws, the unique_ptr frees the statement and its destructor takes it off the list
// again.
std::unique_ptr<TKySQLite3Statement> TKySQLite3Database::Prepare(const std::string& SQL) {
  std::unique_ptr<TKySQLite3Statement> statement = StatementClass()();
  statement->SetDatabase(this);
  statement->SetSQL(SQL);
  statement->Open();
  return statement;
}

TKySQLite3StatementClass TKySQLite3Database::StatementClass() const {
  return [] { return std::make_unique<TKySQLite3Statement>(); };
}

int TKySQLite3Database::CheckResult(int Code) const {
  if (Code != SQLITE_OK) RaiseSQLite3Error(Code, Handle);
  return SQLITE_OK;
}

// An empty name passes, while one made up only of spaces and control characters is refused.
void TKySQLite3Database::CheckDatabaseName(const std::u16string& Name) const {
  if (Name.empty()) return;
  if (std::all_of(Name.begin(), Name.end(), [](char16_t c) { return c <= u' '; }))
    DatabaseError(SInvalidDatabaseName, this);
}

void TKySQLite3Database::CheckInactive() const {
  if (GetConnected()) DatabaseError(SDatabaseOpen, this);
}

void TKySQLite3Database::CloseStatements() {
  TMutexLock lock(Mutex);
  // Close events can free statements and so shorten the list while the loop runs, hence the walk
  // from the end and the second check of the index. Such a removal locks the mutex again on the
  // same thread, which is why it is created recursive.
  for (size_t i = Statements.size(); i-- > 0;)
    if (i < Statements.size()) Statements[i]->SetActive(false);
}

void TKySQLite3Database::AddStatement(TKySQLite3Statement* Statement) {
  if (Statement == nullptr) return;
  TMutexLock lock(Mutex);
  Statements.push_back(Statement);
}

void TKySQLite3Database::RemoveStatement(TKySQLite3Statement* Statement) {
  if (Statement == nullptr) return;
  TMutexLock lock(Mutex);
  auto it = std::find(Statements.begin(), Statements.end(), Statement);
  if (it != Statements.end()) Statements.erase(it);
}

void TKySQLite3Database::DoAfterConnect() {
  if (AfterConnect) AfterConnect(this);
}

void TKySQLite3Database::DoAfterCreateDatabase() {
  if (AfterCreateDatabase) AfterCreateDatabase(this);
}

void TKySQLite3Database::DoAfterDisconnect() {
  if (AfterDisconnect) AfterDisconnect(this);
}

void TKySQLite3Database::DoBeforeConnect() {
  if (BeforeConnect) BeforeConnect(this);
}

void TKySQLite3Database::DoBeforeCreateDatabase() {
  if (BeforeCreateDatabase) BeforeCreateDatabase(this);
}

void TKySQLite3Database::DoBeforeDisconnect() {
  if (BeforeDisconnect) BeforeDisconnect(this);
}

void TKySQLite3Database::DoInitDatabase() {
  if (InitDatabase) InitDatabase(this);
}

// ---------------------------------------------------------------------------
// TKySQLite3Statement

TKySQLite3Statement::~TKySQLite3Statement() {
  if (Handle != nullptr) {
    try {
      DoBeforeClose();
    } catch (...) {
      // A destructor cannot report; the statement is finalized in any case.
    }
    sqlite3_stmt* old = Handle;
    Handle = nullptr;
    sqlite3_finalize(old);
    try {
      DoAfterClose();
    } catch (...) {
      // As above.
    }
  }
  if (Database != nullptr) Database->RemoveStatement(this);
}

// Opening connects the database on demand, then prepares the SQL. Handle is set only once that has
// succeeded, so a failure leaves the statement closed.
void TKySQLite3Statement::SetActive(bool Value) {
  if (Value == GetActive()) return;
  if (Value) {
    if (Database == nullptr) DatabaseError(SMissingDatabase, nullptr);
    Database->SetConnected(true);
    DoBeforeOpen();
    sqlite3_stmt* stmt = nullptr;
    // The length passed is that of the string, and with no tail pointer asked for only the first
    // statement of the text is prepared.
    CheckResult(sqlite3_prepare_v2(Database->Handle, SQL.data(), static_cast<int>(SQL.size()),
                                   &stmt, nullptr));
    // Text holding only blanks or comments prepares with SQLITE_OK but yields no statement.
    if (stmt == nullptr) DatabaseError(SEmptySQLStatement, nullptr);
    Handle = stmt;
    DoAfterOpen();
  } else {
    DoBeforeClose();
    sqlite3_stmt* old = Handle;
    Handle = nullptr;
    // The result is ignored because sqlite3_finalize repeats the error of the last step, which
    // does not mean that finalizing failed.
    sqlite3_finalize(old);
    DoAfterClose();
  }
}

// Moves the statement from the old database's list to the new one's. It must be closed, since a
// prepared handle belongs to the connection that prepared it.
void TKySQLite3Statement::SetDatabase(TKySQLite3Database* Value) {
  if (Value == Database) return;
  CheckInactive();
  if (Database != nullptr) Database->RemoveStatement(this);
  Database = Value;
  if (Database != nullptr) Database->AddStatement(this);
}

void TKySQLite3Statement::SetSQL(const std::string& Value) {
  CheckInactive();
  SQL = Value;
}

// The bind, column and step methods fetch the handle here, so using a closed statement raises
// SStatementClosed instead of passing nullptr to the engine.
sqlite3_stmt* TKySQLite3Statement::ActiveHandle() const {
  CheckActive();
  return Handle;
}

sqlite3* TKySQLite3Statement::DatabaseHandle() const {
  return Database != nullptr ? Database->Handle : nullptr;
}

void TKySQLite3Statement::BindInt64(int Index, int64_t Value) {
  CheckResult(sqlite3_bind_int64(ActiveHandle(), Index, Value));
}

void TKySQLite3Statement::BindStr(int Index, std::string Value) {
  CheckResult(BindString(ActiveHandle(), Index, std::move(Value)));
}

// Destructor tells the engine how to treat Data: with SQLITE_STATIC the bytes must stay valid
// while bound, with SQLITE_TRANSIENT the engine takes its own copy.
void TKySQLite3Statement::BindText(int Index, const char* Data, int Length,
                                   sqlite3_destructor_type Destructor) {
  CheckResult(sqlite3_bind_text(ActiveHandle(), Index, Data, Length, Destructor));
}

// The engine owns the memory returned here and by ColumnText. It is valid until the next step,
// reset or close, or until a read of the same column in another type converts the value.
const void* TKySQLite3Statement::ColumnBlob(int Index) {
  return sqlite3_column_blob(ActiveHandle(), Index);
}

int TKySQLite3Statement::ColumnBytes(int Index) {
  return sqlite3_column_bytes(ActiveHandle(), Index);
}

double TKySQLite3Statement::ColumnDouble(int Index) {
  return sqlite3_column_double(ActiveHandle(), Index);
}

int32_t TKySQLite3Statement::ColumnInt(int Index) {
  return sqlite3_column_int(ActiveHandle(), Index);
}

int64_t TKySQLite3Statement::ColumnInt64(int Index) {
  return sqlite3_column_int64(ActiveHandle(), Index);
}

std::string TKySQLite3Statement::ColumnStr(int Index) {
  return ColumnString(ActiveHandle(), Index);
}

const unsigned char* TKySQLite3Statement::ColumnText(int Index) {
  return sqlite3_column_text(ActiveHandle(), Index);
}

// Gives back the last code without raising, so a database still busy after the final try reaches
// the caller as a busy code. Codes other than busy or locked end the loop at once.
int TKySQLite3Statement::StepWithRetry() {
  sqlite3_stmt* stmt = ActiveHandle();
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < MaxBusyTries; ++attempt) {
    rc = sqlite3_step(stmt);
    if (!IsBusy(rc)) break;
    Sleep(BusySleepMs);
  }
  return rc;
}

// Returns SQLITE_ROW or SQLITE_DONE for the caller to tell apart; failures are raised.
int TKySQLite3Statement::Step() {
  const int rc = StepWithRetry();
  if (!IsSuccess(rc)) RaiseSQLite3Error(rc, DatabaseHandle());
  return rc;
}

int TKySQLite3Statement::StepAndReset() {
  int rc = StepWithRetry();
  // The reset comes before any error is raised, so the statement can be bound and run again even
  // after a failed step.
  const int reset = sqlite3_reset(Handle);
  const int low = rc & 0xFF;
  // The reset code replaces only a step code that says nothing specific. A step giving 1 and a
  // reset giving 19 raise 19, a constraint failure, while a busy step keeps its own code.
  if ((low == SQLITE_OK || low == SQLITE_ERROR) && reset != SQLITE_OK) rc = reset;
  if (!IsSuccess(rc)) RaiseSQLite3Error(rc, DatabaseHandle());
  return rc;
}

// The code is returned and not raised, because sqlite3_reset repeats the error of the preceding
// step even though the reset itself took place.
int TKySQLite3Statement::Reset() {
  return sqlite3_reset(ActiveHandle());
}

int TKySQLite3Statement::CheckResult(int Code) const {
  if (Code != SQLITE_OK) RaiseSQLite3Error(Code, DatabaseHandle());
  return SQLITE_OK;
}

void TKySQLite3Statement::CheckActive() const {
  if (Handle == nullptr) DatabaseError(SStatementClosed, nullptr);
}

void TKySQLite3Statement::CheckInactive() const {
  if (Handle != nullptr) DatabaseError(SStatementOpen, nullptr);
}

void TKySQLite3Statement::DoAfterClose() {
  if (AfterClose) AfterClose(this);
}

void TKySQLite3Statement::DoAfterOpen() {
  if (AfterOpen) AfterOpen(this);
}

void TKySQLite3Statement::DoBeforeClose() {
  if (BeforeClose) BeforeClose(this);
}

void TKySQLite3Statement::DoBeforeOpen() {
  if (BeforeOpen) BeforeOpen(this);
}
