// The import worker and the database writer of the importer. TImporterThread reads a
// bzip2-compressed MediaWiki XML dump through libxml2's pull reader on a thread of its
// own, turns the dump's elements into rows through TWikiDb, builds the title index and
// commits, reporting its progress to the user-interface thread through the thread's
// synchronised call. TWikiDb creates the database file ".dorv": the "UNIFOLD"
// registrations, the schema, the two page statements, the connection settings of a bulk
// import and the engine's memory budget.
#pragma once

#include "database/KySQLite3Database.h"
#include "importer/ImportWorkFile.h"
#include "platform/rtl/Thread.h"

#include <libxml/xmlIO.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The statements of the database file's schema, in the order they are run.
inline constexpr const char* SCreateSchema =
    "PRAGMA page_size=2048;"
    "PRAGMA legacy_file_format=off;"
    "CREATE TABLE si(si_key TEXT UNIQUE NOT NULL,si_value TEXT NOT NULL);"
    "CREATE TABLE ns(ns_id INTEGER PRIMARY KEY NOT NULL,ns_value TEXT NOT NULL);"
    "CREATE TABLE o(o_key text unique,o_value);"
    "CREATE VIRTUAL TABLE n USING fts3(n_value, tokenize UNIFOLD);"
    "CREATE TABLE t(t_id INTEGER PRIMARY KEY,t_timestamp DOUBLE,t_text BLOB)";
// The title index, built after all rows.
inline constexpr const char* SCreateTitleIndex =
    "CREATE INDEX n_value_idx ON n_content(c0n_value COLLATE UNIFOLD)";

// Failure texts of the import.
inline constexpr const char* SFileNotFound = "File not found: ";
inline constexpr const char* SErrorOpening = "Error opening ";
inline constexpr const char* STerminatedByUser = "Terminated by user";
inline constexpr const char* SXmlParserError = "XML Parser Error ";
inline constexpr const char* SPageWithoutId = "Page without id: \"%s\"";
inline constexpr const char* SPageWithoutTitle = "Page without title: id %s";
inline constexpr const char* SNamespaceWithoutKey = "Namespace without key: \"%s\"";
inline constexpr const char* SDumpHoldsNoXml = "The dump %s holds no XML";
inline constexpr const char* SDumpEndsEarly = "The dump %s ends before the document does";
inline constexpr const char* SCannotCreateDatabase = "Cannot create the database file %s: %s";
// A fault of the dump's content, followed by the dump's name.
inline constexpr const char* SInDump = "%s in file %s";
// The longest text of a page, and the longest piece of a dump's XML (a text, a tag, a
// comment, a CDATA section): a dump holding a longer one is refused, so that no dump makes
// the import ask for more memory than a few times this (the largest pages of real wikis
// hold a few megabytes).
inline constexpr uint64_t MaxPageBytes = 67108864;
// A page's text or a piece of XML longer than MaxPageBytes: where it is, its length, the
// bound. The page is named by its title, or by its number in the dump before its title.
inline constexpr const char* SPageTextTooLarge =
    "The text of page %s in the dump %s is %s bytes long, more than the %s bytes a page's text "
    "may hold";
inline constexpr const char* SPagePieceTooLarge =
    "Page %s in the dump %s holds a piece of XML of %s bytes, more than the %s bytes a page's "
    "text may hold";
inline constexpr const char* SDumpPieceTooLarge =
    "The dump %s holds a piece of XML of %s bytes, more than the %s bytes a page's text may "
    "hold";
// A read that the XML library ended without a word of why.
inline constexpr const char* SXmlWithoutReason =
    "the XML library stopped reading the dump %s without giving a reason";
inline constexpr const char* SCompressionFailed =
    "Cannot compress the text of page \"%s\" (zlib error %d)";

// The importer's database object: creating a file with it makes the whole schema; the
// worker then adds rows through its operations. Lives for one import on the worker.
class TWikiDb : public TKySQLite3Database {
public:
  TWikiDb() = default;
  // Disconnects here, while the overrides are still this class's, so that the two page
  // statements are finalized before the connection closes.
  ~TWikiDb() override;

  // The connection settings of a bulk import: exclusive locking, no synchronous writes, no
  // journal. They hold for this connection only.
  void ApplyImportPragmas();
  // The engine's memory budget in bytes (0: no budget). A new limit sizes the page cache
  // at one and a half page sizes per cached page, then enforces the limit.
  void SetMemoryLimit(int64_t Limit);
  int64_t GetMemoryLimit() const { return MemoryLimit; }
  // When the engine uses more memory than the limit, shrinks the page cache by at least
  // one page, to what the limit holds at the measured memory per cached page.
  void EnforceMemoryLimit();

  // One row each; raise ESQLite3 for an engine error (a duplicate key included).
  void AddNamespace(int64_t Key, const std::string& Name);
  void SetOption(const std::string& Key, const std::string& Value);
  void SetSiteInfo(const std::string& Key, const std::string& Value);
  // Stores a page: its title under Id in the full-text table, and its time stamp (an ISO
  // 8601 text stored as a Julian day) and its TextLength bytes of compressed text under Id
  // in t. Text must stay valid during the call.
  void AddPage(const std::string& Title, const std::string& TimestampText, int32_t TextLength,
               const void* Text, int64_t Id);

protected:
  // Keeps the file: an import makes its work file itself, exclusively and locked before
  // anything is written (TWorkFileLock::Create), and the database is created in it. So a
  // file under the name is never deleted here, whoever made it.
  void DeleteExistingFile() override;
  // Registers the "UNIFOLD" collation, the engine's full-text module and the "UNIFOLD"
  // tokenizer on the new connection.
  void DoInitDatabase() override;
  // The page size, the file format and the five tables.
  void DoAfterCreateDatabase() override;
  // Prepares the two page statements.
  void DoAfterConnect() override;
  // Finalizes the two page statements.
  void DoBeforeDisconnect() override;

private:
  // Prepares SQL, lets Bind bind its parameters and steps once; the statement is finalized
  // in every case.
  void InsertRow(const char* SQL, const std::function<void(sqlite3_stmt*)>& Bind);

  int64_t MemoryLimit = 0;
  sqlite3_stmt* InsertTitleStmt = nullptr;
  sqlite3_stmt* InsertTextStmt = nullptr;
};

// The raw deflate of page texts: level 9, 15-bit window, memory level 9, default
// strategy, no header or checksum. One compressor is set up once and reset for each text,
// which gives the same bytes as a fresh one without allocating and clearing its window
// again.
class TRawDeflater {
public:
  TRawDeflater();
  ~TRawDeflater();
  TRawDeflater(const TRawDeflater&) = delete;
  TRawDeflater& operator=(const TRawDeflater&) = delete;
  // As TImporterThread::CompressText.
  int Compress(const char* Text, int32_t Len, uint32_t& OutLen, unsigned char* Buffer);

private:
  z_stream FStream;
  int FInit;
};

// A progress report of the import; valid only during the handler's call.
struct TProgressDetails {
  uint8_t Stage;           // 0 inserting pages, 1 creating the index, 2 committing
  std::string Title;       // title of the last page stored (UTF-8)
  uint32_t PageCount;      // pages stored so far
  double Percent;          // of the compressed dump read up to the last page stored; 0
                           // when the dump's size is unknown
  int64_t MemoryUsed;      // bytes the database engine has in use
  int64_t MemoryHighwater; // the most it has had in use
};

using TImportProgressEvent = std::function<void(const TProgressDetails& Details)>;

// One import on a thread of its own. Created suspended and freeing itself when done; the
// window (or a tool) sets the file names, the memory limit, OnProgress and OnTerminate,
// then resumes it. Pause is Suspend/Resume: every thread of the import (the worker, the
// decoding, compressing and storing threads) stops at its next pause point, and no report
// reaches OnProgress until Resume. Cancel is Terminate (and Resume when paused).
// In OnTerminate, ErrorText is empty on success and PageCount tells the pages stored;
// PlacedWarning is what failed after the new database was in place (the import succeeded
// all the same), empty when nothing did.
// The database is written under a work name of its own beside DatabaseFileName and takes
// its place only on success (see ImportWorkFile.h): over an existing file only with
// ReplaceExisting, else only while the name is still free. A failed or cancelled import
// leaves DatabaseFileName as it was and deletes what it wrote; a cancel seen at any moment
// before the file takes its place ends the import with "Terminated by user".
class TImporterThread : public TThread {
public:
  // Starts the database engine on the calling thread; the thread is created suspended and
  // frees itself on terminate.
  TImporterThread();

  // Before the start only.
  void SetMemoryLimit(uint64_t Value);
  uint64_t GetMemoryLimit() const { return MemoryLimit; }

  // Raw deflate (level 9, 15-bit window, memory level 9, default strategy) of Len bytes
  // of Text into Buffer, whose capacity OutLen gives. 1 with OutLen := the compressed size;
  // Z_BUF_ERROR when the output did not fit; a zlib error of the set-up as it is.
  static int CompressText(const char* Text, int32_t Len, uint32_t& OutLen, unsigned char* Buffer);

  std::u16string DatabaseFileName;
  std::u16string XmlFileName;
  std::string ErrorText;
  std::string PlacedWarning;
  std::string Title;
  uint32_t PageCount = 0;
  uint32_t ProgressInterval = 512;
  uint8_t Stage = 0;
  int64_t DumpSize = -1;
  // Threads that decode the dump: 0 (the default) one per processor; 1 decodes it as one
  // sequence on a single thread. Set before the start.
  uint32_t DecoderThreads = 0;
  // Threads that compress the page texts: 0 (the default) one per processor, up to eight;
  // 1 compresses them on the worker alone. Set before the start.
  uint32_t CompressorThreads = 0;
  // Whether the finished database may replace a file of its name (the user agreed to
  // overwrite it). Set before the start.
  bool ReplaceExisting = false;
  TImportProgressEvent OnProgress;

protected:
  void Execute() override;
  // Fills a report and calls OnProgress; on the user-interface thread.
  void DoProgress();

private:
  friend int ImportProgressCallback(void* Thread);
  friend void XmlErrorHandler(void* Thread, xmlErrorPtr Error);

  // The import proper (Execute catches what it raises).
  void Import();
  // The text of a read loop that ended with an error: the input's failure, a dump without
  // any XML element, a document cut off (with the XML library's message after it only
  // when that tells of data ending inside an element), or the XML library's message. RootName: the
  // root element's name, empty when the reader has met none; RootStarted: whether the parser
  // has met the root's start (the reader may have failed before it reached it); RootEnded:
  // whether it ended; Consumed: the dump's bytes the parser had consumed (-1 when unknown).
  std::string ReadFailure(const std::string& RootName, bool RootStarted, bool RootEnded,
                          int64_t Consumed) const;
  // Runs DoProgress on the user-interface thread, when a handler is assigned; while the
  // import is paused it waits, and the report is shown once the import goes on.
  void Report();

  std::unique_ptr<TWikiDb> Database;
  xmlParserInputBufferPtr Input = nullptr;
  uint64_t MemoryLimit = 0;
  // The dump's name in UTF-8, for the failure texts.
  std::string DumpName;
  // The first error-level message of the XML library, and its error code.
  std::string XmlErrorText;
  int XmlErrorCode = 0;
  // The compressed position of the dump's reading when the last page stored had been read
  // (set on the store thread before each page-stored call); the file's size once all is
  // stored. The reports' percentage is taken from it.
  int64_t StoredPosition = 0;
  // Tick count of the last report made from the engine's progress handler.
  uint32_t LastEngineReport = 0;
  // An exception of a report made from the engine's progress handler, raised again once
  // the engine has given up the interrupted statement.
  std::exception_ptr EngineReportError;
  // The system's error number behind the engine's failure in the import's transaction (0
  // for none), taken before the rollback: an I/O error's text names its reason with it.
  int EngineSystemError = 0;
};

// The engine's progress handler during the index build and the commit: a report at most
// every 250 ms; 1 (interrupt) when the thread's terminate flag is set or the report raised.
int ImportProgressCallback(void* Thread);
// The XML library's structured error callback: records the first message of error level
// as "<message> in file <file> line <line> column <column>" and the extra strings. Warnings
// are not recorded.
void XmlErrorHandler(void* Thread, xmlErrorPtr Error);
// The size of an open file in bytes; -1 when it cannot be determined.
int64_t GetFileSize64(HANDLE Handle);
