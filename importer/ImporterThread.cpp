// The import worker and the database writer. The worker reads the dump through a state
// machine over the dump's elements: each element's character data (however many text,
// CDATA and white-space nodes it arrives in) is gathered whole and used at the element's
// end; an empty element ends at once; the values of a page start afresh at each page.
// Pages are gathered in batches whose texts are deflated on several threads at once and
// then stored in the dump's order on a store thread, while the worker reads on; the
// worker's own rows (site information, namespaces, options) wait until the store thread is
// idle, so that the database sees every call in the order of the dump. All rows go into
// one transaction; the title index is built after the last page.
#include "importer/ImporterThread.h"

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Tokenizer.h"
#include "importer/DumpEntities.h"
#include "importer/DumpPieces.h"
#include "importer/KyXmlBZip2.h"
#include "importer/PageBatch.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwIs.h"
#include "wiki/mwUtils.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The XML library is set up once for the program and released at its end, once no import
// thread can use it any more.
struct TXmlLibrary {
  TXmlLibrary() { xmlInitParser(); }
  ~TXmlLibrary() {
    EndThreads();
    xmlCleanupParser();
  }
  TXmlLibrary(const TXmlLibrary&) = delete;
  TXmlLibrary& operator=(const TXmlLibrary&) = delete;
};
const TXmlLibrary XmlLibrary;

constexpr int32_t DumpReadBufferSize = 524288;
constexpr int EngineProgressSteps = 1024;
constexpr uint32_t EngineReportIntervalMs = 250;
// A parser that failed with at most this many of the dump's bytes left unparsed failed at
// the end of the document (it holds back an unfinished tag or character reference).
constexpr int64_t CutDocumentSlack = 256;
// XML node types of the pull reader.
constexpr int NodeElement = 1;
constexpr int NodeText = 3;
constexpr int NodeCData = 4;
constexpr int NodeEntityReference = 5;
constexpr int NodeWhitespace = 13;
constexpr int NodeSignificantWhitespace = 14;
constexpr int NodeEndElement = 15;

// Reader states.
enum TReadState : uint8_t {
  rsStart,
  rsMediaWiki,
  rsSiteInfo,
  rsSiteName,
  rsBase,
  rsCase,
  rsNamespaces,
  rsNamespace,
  rsPage,
  rsTitle,
  rsPageId,
  rsRevision,
  rsRevisionId,
  rsTimestamp,
  rsText,
};

// True in the states whose element's character data is a value.
bool GathersText(TReadState State) {
  switch (State) {
  case rsSiteName:
  case rsBase:
  case rsCase:
  case rsNamespace:
  case rsTitle:
  case rsPageId:
  case rsTimestamp:
  case rsText:
    return true;
  default:
    return false;
  }
}

// Finalizes a statement on every way out of a scope.
class TFinalizer {
public:
  explicit TFinalizer(sqlite3_stmt* Statement) : FStatement(Statement) {}
  ~TFinalizer() { sqlite3_finalize(FStatement); }
  TFinalizer(const TFinalizer&) = delete;
  TFinalizer& operator=(const TFinalizer&) = delete;

private:
  sqlite3_stmt* FStatement;
};

// Binds two texts to the first two parameters of a statement.
std::function<void(sqlite3_stmt*)> BindPair(const std::string& First, const std::string& Second) {
  return [&First, &Second](sqlite3_stmt* Statement) {
    CheckStmtResult(BindString(Statement, 1, First), Statement);
    CheckStmtResult(BindString(Statement, 2, Second), Statement);
  };
}

// Steps a page statement once and resets it for the next page. A failing step is raised
// with its own message (taken before the reset, which would replace it by a generic one).
void StepAndReset(sqlite3_stmt* Statement) {
  const int step = sqlite3_step(Statement);
  if (step != SQLITE_DONE && step != SQLITE_ROW) {
    try {
      RaiseStmtError(step, Statement);
    } catch (...) {
      sqlite3_reset(Statement);
      throw;
    }
  }
  CheckStmtResult(sqlite3_reset(Statement), Statement);
}

// The state machine over the dump's nodes, with the values read so far.
class TDumpReader {
public:
  // StoredTitle, PageCount and StoredPosition are the worker's: the title of the last page
  // stored, the count of pages stored and the compressed position of Input when the last
  // page stored had been read, all set before each page-stored call. BatchBudget: the bytes
  // the batch of pages may hold. Helpers: the threads that help compress the pages. Pause:
  // the pause point of the threads that compress and store the pages.
  TDumpReader(TWikiDb& Database, const TXmlBZip2Context& Input, std::string& StoredTitle,
              uint32_t& PageCount, int64_t& StoredPosition, size_t BatchBudget, unsigned Helpers,
              std::function<void()> PageStored, TPausePoint Pause)
      : FDatabase(Database), FInput(Input), FStoredTitle(StoredTitle), FPageCount(PageCount),
        FStoredPosition(StoredPosition), FPageStored(std::move(PageStored)),
        FBatch(BatchBudget, Helpers, std::move(Pause)),
        FEntities(Input.FileName, Input.BytesDelivered) {}

  // Hands the pages of the batch flushed before to the store thread and starts compressing
  // the pages read since; with Drain, stores every page read. Each page stored is followed
  // by the page-stored call, on the store thread. Raises what failed on the store thread: a
  // text that cannot be compressed, an engine error, an exception of the page-stored call.
  void Flush(bool Drain = false) {
    const auto store = [this](const TPendingPage& Page) {
      FDatabase.AddPage(Page.Title, Page.Timestamp, static_cast<int32_t>(Page.CompressedLength),
                        Page.Compressed.Data(), Page.Id);
      FStoredTitle = Page.Title;
      ++FPageCount;
      FStoredPosition = Page.Position;
      FPageStored();
    };
    if (Drain)
      FBatch.Drain(store);
    else
      FBatch.Flush(store);
  }

  // Waits until every page handed to the store thread is stored; raises its failure.
  void WaitStored() { FBatch.WaitStored(); }

  // The name of the document's root element (empty until it has begun), and whether it
  // has ended.
  const std::string& RootName() const { return FRootName; }
  bool RootEnded() const { return FRootEnded; }

  // Handles the node the reader stands on.
  void Node(xmlTextReaderPtr Reader) {
    const int type = xmlTextReaderNodeType(Reader);
    if (xmlTextReaderDepth(Reader) == 0) {
      if (type == NodeElement) {
        const xmlChar* name = xmlTextReaderConstName(Reader);
        FRootName = name != nullptr ? reinterpret_cast<const char*>(name) : "?";
        FRootEnded = xmlTextReaderIsEmptyElement(Reader) == 1;
      } else if (type == NodeEndElement) {
        FRootEnded = true;
      }
    }
    switch (type) {
    case NodeElement: {
      const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(Reader));
      if (name == nullptr) return;
      const TReadState before = FState;
      StartElement(Reader, name);
      // An empty element has no end node of its own: it ends here.
      if (FState != before && xmlTextReaderIsEmptyElement(Reader) == 1) EndElement(name);
      break;
    }
    case NodeText:
    case NodeCData:
    case NodeWhitespace:
    case NodeSignificantWhitespace:
      if (GathersText(FState)) {
        const xmlChar* value = xmlTextReaderConstValue(Reader);
        if (value != nullptr) FValue.append(reinterpret_cast<const char*>(value));
        CheckValueLength();
      }
      break;
    case NodeEndElement: {
      const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(Reader));
      if (name != nullptr) EndElement(name);
      break;
    }
    case NodeEntityReference:
      // An entity the document type declares: its text where a value is read; elsewhere
      // nothing, as text there is nothing.
      // (The document is taken from the node: asking the reader for it would keep it from
      // being freed with the reader.)
      if (xmlNodePtr node = xmlTextReaderCurrentNode(Reader); node != nullptr) {
        FEntities.Reference(node->doc, node, ReferenceLine(Reader),
                            GathersText(FState) ? &FValue : nullptr);
        CheckValueLength();
      }
      break;
    default:
      break;
    }
  }

  // Why the dump is refused for a piece of XML longer than MaxPageBytes: Length, its length
  // (Measured: to its end; else "at least" as far as it was read or gathered), and Text,
  // whether it is a text.
  // Names the page the reader is in.
  std::string PieceTooLarge(uint64_t Length, bool Measured, bool Text) const {
    const std::string length = (Measured ? "" : "at least ") + IntToStr(int64_t(Length));
    const std::string bound = IntToStr(int64_t(MaxPageBytes));
    if (!InPage()) return Format(SDumpPieceTooLarge, {FInput.FileName, length, bound});
    return Format(Text && FState == rsText ? SPageTextTooLarge : SPagePieceTooLarge,
                  {PageName(), FInput.FileName, length, bound});
  }

private:
  bool InPage() const { return FState >= rsPage; }
  // The page being read: its title in quotes (a long one cut after about 200 bytes, between
  // two characters), or its number in the dump while its title has not been read.
  std::string PageName() const {
    if (FTitle.empty()) return "number " + IntToStr(int64_t(FPagesBegun));
    constexpr size_t Shown = 200;
    if (FTitle.size() <= Shown + 3) return "\"" + FTitle + "\"";
    size_t cut = Shown;
    while (cut > 0 && (static_cast<unsigned char>(FTitle[cut]) & 0xC0) == 0x80)
      --cut;
    return "\"" + FTitle.substr(0, cut) + "...\"";
  }

  // Refuses a value grown past MaxPageBytes (the dump's own entities can make a short
  // piece of the dump into a long text).
  void CheckValueLength() const {
    if (FValue.size() > MaxPageBytes) throw Exception(PieceTooLarge(FValue.size(), false, true));
  }

  // Raises a fault of the dump's content, naming the dump.
  [[noreturn]] void Fail(const std::string& Text) const {
    throw Exception(Format(SInDump, {Text, FInput.FileName}));
  }

  // The integer a key or an id of the dump holds; raises EConvertError, naming the dump,
  // for any other text.
  int64_t Integer(const std::string& Text) const {
    try {
      return StrToInt64(Text);
    } catch (const EConvertError& e) {
      throw EConvertError(Format(SInDump, {e.GetMessage(), FInput.FileName}));
    }
  }

  // The value of the attribute LocalName (in the namespace NamespaceUri, nullptr for none) of
  // the reader's element into Value, its entities expanded; false without one.
  bool ReadAttribute(xmlTextReaderPtr Reader, const char* LocalName, const char* NamespaceUri,
                     std::string& Value) {
    xmlNodePtr element = xmlTextReaderCurrentNode(Reader);
    return element != nullptr &&
           FEntities.Attribute(element->doc, element, LocalName, NamespaceUri, Value);
  }

  // The line of the entity reference the reader stands on. A reference has no line of its
  // own: in a value, the line of the value's element (the reader frees the nodes it has
  // passed, so the nodes before the reference are gone); elsewhere the parser's line, which
  // is the reference's or a little past it.
  long ReferenceLine(xmlTextReaderPtr Reader) const {
    return GathersText(FState) ? xmlGetLineNo(xmlTextReaderCurrentNode(Reader))
                               : xmlTextReaderGetParserLineNumber(Reader);
  }

  void Enter(TReadState State) {
    FState = State;
    FValue.clear();
  }

  void StartElement(xmlTextReaderPtr Reader, const char* Name) {
    switch (FState) {
    case rsStart:
      if (std::strcmp(Name, "mediawiki") == 0) {
        std::string lang;
        if (ReadAttribute(Reader, "lang", reinterpret_cast<const char*>(XML_XML_NAMESPACE), lang)) {
          WaitStored();
          FDatabase.SetOption("lang", lang);
        }
        Enter(rsMediaWiki);
      }
      break;
    case rsMediaWiki:
      if (std::strcmp(Name, "page") == 0) {
        ++FPagesBegun;
        FTitle.clear();
        FHasPageId = false;
        FPageId = 0;
        FTimestamp.clear();
        FText.clear();
        Enter(rsPage);
      } else if (std::strcmp(Name, "siteinfo") == 0) {
        Enter(rsSiteInfo);
      }
      break;
    case rsSiteInfo:
      if (std::strcmp(Name, "sitename") == 0)
        Enter(rsSiteName);
      else if (std::strcmp(Name, "base") == 0)
        Enter(rsBase);
      else if (std::strcmp(Name, "case") == 0)
        Enter(rsCase);
      else if (std::strcmp(Name, "namespaces") == 0)
        Enter(rsNamespaces);
      break;
    case rsNamespaces:
    case rsNamespace:
      if (std::strcmp(Name, "namespace") == 0) {
        std::string key;
        FHasKey = ReadAttribute(Reader, "key", nullptr, key);
        if (FHasKey) FKey = Integer(key);
        Enter(rsNamespace);
      }
      break;
    case rsPage:
      if (std::strcmp(Name, "id") == 0)
        Enter(rsPageId);
      else if (std::strcmp(Name, "revision") == 0)
        Enter(rsRevision);
      else if (std::strcmp(Name, "title") == 0)
        Enter(rsTitle);
      break;
    case rsRevision:
      if (std::strcmp(Name, "id") == 0) {
        Enter(rsRevisionId);
      } else if (std::strcmp(Name, "timestamp") == 0) {
        Enter(rsTimestamp);
      } else if (std::strcmp(Name, "text") == 0) {
        FText.clear();
        Enter(rsText);
      }
      break;
    default:
      break;
    }
  }

  void EndElement(const char* Name) {
    switch (FState) {
    case rsSiteInfo:
      if (std::strcmp(Name, "siteinfo") == 0) Enter(rsMediaWiki);
      break;
    case rsSiteName:
    case rsBase:
    case rsCase:
      if (std::strcmp(Name, "sitename") == 0 || std::strcmp(Name, "base") == 0 ||
          std::strcmp(Name, "case") == 0) {
        WaitStored();
        FDatabase.SetSiteInfo(Name, FValue);
        Enter(rsSiteInfo);
      }
      break;
    case rsNamespaces:
      if (std::strcmp(Name, "namespaces") == 0) Enter(rsSiteInfo);
      break;
    case rsNamespace:
      if (std::strcmp(Name, "namespace") == 0) {
        if (!FHasKey) Fail(Format(SNamespaceWithoutKey, {FValue}));
        WaitStored();
        FDatabase.AddNamespace(FKey, FValue);
        Enter(rsNamespaces);
      }
      break;
    case rsPage:
      if (std::strcmp(Name, "page") == 0) {
        if (!FHasPageId) Fail(Format(SPageWithoutId, {FTitle}));
        // A page is found by its title: one without cannot be stored.
        if (FTitle.empty()) Fail(Format(SPageWithoutTitle, {IntToStr(FPageId)}));
        Queue();
        Enter(rsMediaWiki);
      }
      break;
    case rsTitle:
      if (std::strcmp(Name, "title") == 0) {
        FTitle = FValue;
        Enter(rsPage);
      }
      break;
    case rsPageId:
      if (std::strcmp(Name, "id") == 0) {
        FPageId = Integer(FValue);
        FHasPageId = true;
        Enter(rsPage);
      }
      break;
    case rsRevision:
      if (std::strcmp(Name, "revision") == 0) Enter(rsPage);
      break;
    case rsRevisionId:
      if (std::strcmp(Name, "id") == 0) Enter(rsRevision);
      break;
    case rsTimestamp:
      if (std::strcmp(Name, "timestamp") == 0) {
        FTimestamp = FValue;
        Enter(rsRevision);
      }
      break;
    case rsText:
      if (std::strcmp(Name, "text") == 0) {
        FText.swap(FValue);
        Enter(rsRevision);
      }
      break;
    default:
      break;
    }
  }

  // Adds the page just read to the batch; a full batch is flushed.
  void Queue() {
    if (FBatch.Add(FTitle, FTimestamp, FText, FPageId, FInput.Position)) Flush();
  }

  TWikiDb& FDatabase;
  const TXmlBZip2Context& FInput;
  std::string& FStoredTitle;
  uint32_t& FPageCount;
  int64_t& FStoredPosition;
  std::function<void()> FPageStored;
  TReadState FState = rsStart;
  std::string FValue;
  int64_t FKey = 0;
  bool FHasKey = false;
  int64_t FPageId = 0;
  bool FHasPageId = false;
  std::string FTimestamp;
  // The title of the page being read, and the pages begun so far.
  std::string FTitle;
  uint64_t FPagesBegun = 0;
  // The text of the page's last revision read so far.
  std::string FText;
  // Pages read and not yet stored.
  TPageBatch FBatch;
  std::string FRootName;
  bool FRootEnded = false;
  // The expansion of the dump's own entities.
  TEntityText FEntities;
};

// The XML library's own handler of structured errors on the calling thread, set to the
// import's (XmlErrorHandler) while the object lives: the library reports some failures
// (those of its buffers) to it alone, which by default writes them to the standard error.
class TXmlThreadErrors {
public:
  explicit TXmlThreadErrors(TImporterThread* Thread) {
    xmlSetStructuredErrorFunc(Thread, XmlErrorHandler);
  }
  ~TXmlThreadErrors() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  TXmlThreadErrors(const TXmlThreadErrors&) = delete;
  TXmlThreadErrors& operator=(const TXmlThreadErrors&) = delete;
};

// True when Text, apart from white space after it, ends with the end tag of the element
// Name ("</" Name, optional white space, ">").
bool EndsWithEndTag(const std::string& Text, const std::string& Name) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t end = Text.size();
  while (end > 0 && isSpace(Text[end - 1]))
    --end;
  if (end == 0 || Text[end - 1] != '>') return false;
  --end;
  while (end > 0 && isSpace(Text[end - 1]))
    --end;
  const std::string tag = "</" + Name;
  return end >= tag.size() && Text.compare(end - tag.size(), tag.size(), tag) == 0;
}

// The open-file failure for the dump Name with the system's reason, worded as the database
// binding words its own.
std::string OpenFailure(const std::u16string& Name, const std::string& Reason) {
  return Format(SFOpenError, {WideToUtf8(WideExpandFileName(Name))}) + ": " + Reason;
}

// Why the dump Name cannot be read, found before any work: "File not found: " and the name
// for a name that does not exist, else the open-file failure with the system's reason (a
// folder, a name too long, a file without read permission); empty when it can be read.
std::string DumpProblem(const std::u16string& Name) {
  const std::string path = WideNameToSystem(Name);
  struct stat status {};
  int error = 0;
  if (stat(path.c_str(), &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (access(path.c_str(), R_OK) != 0)
    error = errno;
  if (error == 0) return std::string();
  if (error == ENOENT) return SFileNotFound + WideToUtf8(Name);
  return OpenFailure(Name, std::strerror(error));
}

// The text of the exception being handled.
std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.GetMessage();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

} // namespace

// ---------------------------------------------------------------------------
// TRawDeflater

TRawDeflater::TRawDeflater() {
  std::memset(&FStream, 0, sizeof FStream);
  FInit = deflateInit2(&FStream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
}

TRawDeflater::~TRawDeflater() {
  if (FInit == Z_OK) deflateEnd(&FStream);
}

int TRawDeflater::Compress(const char* Text, int32_t Len, uint32_t& OutLen, unsigned char* Buffer) {
  if (FInit != Z_OK) return FInit;
  deflateReset(&FStream);
  FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text));
  FStream.avail_in = static_cast<uInt>(Len);
  FStream.next_out = Buffer;
  FStream.avail_out = OutLen;
  const int result = deflate(&FStream, Z_FINISH);
  if (result == Z_STREAM_END) {
    OutLen = static_cast<uint32_t>(FStream.total_out);
    return 1;
  }
  return result == Z_OK ? Z_BUF_ERROR : result;
}

// ---------------------------------------------------------------------------
// TWikiDb

TWikiDb::~TWikiDb() {
  try {
    SetConnected(false);
  } catch (...) {
    // The base destructor closes the connection in any case.
  }
}

void TWikiDb::DeleteExistingFile() {}

void TWikiDb::DoInitDatabase() {
  sqlite3_create_collation(Handle, "UNIFOLD", SQLITE_UTF8, nullptr, UnifoldCompare);
  sqlite3Fts3Init(Handle);
  RegisterFts3Tokenizer(Handle, "UNIFOLD", GetUnifoldTokenizerModule());
}

void TWikiDb::DoAfterCreateDatabase() {
  Execute(SCreateSchema);
}

void TWikiDb::DoAfterConnect() {
  const auto prepare = [this](const char* SQL, sqlite3_stmt*& Statement) {
    CheckResult(sqlite3_prepare_v2(Handle, SQL, -1, &Statement, nullptr));
  };
  prepare("INSERT INTO n(docid,n_value)VALUES(?,?)", InsertTitleStmt);
  prepare("INSERT INTO t(t_id,t_timestamp,t_text)VALUES(?,julianday(?),?)", InsertTextStmt);
}

void TWikiDb::DoBeforeDisconnect() {
  sqlite3_finalize(InsertTitleStmt);
  sqlite3_finalize(InsertTextStmt);
  InsertTitleStmt = nullptr;
  InsertTextStmt = nullptr;
}

void TWikiDb::ApplyImportPragmas() {
  Execute("PRAGMA locking_mode=exclusive;PRAGMA synchronous=off;PRAGMA journal_mode=off");
}

void TWikiDb::SetMemoryLimit(int64_t Limit) {
  if (Limit == MemoryLimit) return;
  const int64_t pageSize = GetPageSize();
  if (pageSize > 0) SetCacheSize(Limit / (pageSize + pageSize / 2));
  MemoryLimit = Limit;
  EnforceMemoryLimit();
}

void TWikiDb::EnforceMemoryLimit() {
  if (MemoryLimit <= 0) return;
  sqlite3_int64 used = 0, highwater = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highwater, 0);
  if (used <= MemoryLimit) return;
  const int64_t cache = GetCacheSize();
  // A cache counted in KiB (negative) or of one page has nothing to give in pages.
  if (cache > 1) {
    const int64_t perPage = std::max<int64_t>(1, used / cache);
    int64_t pages = MemoryLimit / perPage;
    if (pages >= cache) pages = cache - 1;
    SetCacheSize(pages);
  }
  // The engine may hold memory it can give back at once (a no-op unless the engine was
  // built with memory management).
  while (used > MemoryLimit) {
    if (sqlite3_release_memory(
            static_cast<int>(std::min<int64_t>(used - MemoryLimit, INT32_MAX))) <= 0)
      break;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highwater, 0);
  }
}

void TWikiDb::InsertRow(const char* SQL, const std::function<void(sqlite3_stmt*)>& Bind) {
  sqlite3_stmt* statement = nullptr;
  CheckResult(sqlite3_prepare_v2(Handle, SQL, -1, &statement, nullptr));
  TFinalizer finalizer(statement);
  Bind(statement);
  CheckStmtResult(sqlite3_step(statement), statement);
}

void TWikiDb::AddNamespace(int64_t Key, const std::string& Name) {
  InsertRow("INSERT INTO ns(ns_id,ns_value)VALUES(?,?)", [&](sqlite3_stmt* Statement) {
    CheckStmtResult(sqlite3_bind_int64(Statement, 1, Key), Statement);
    CheckStmtResult(BindString(Statement, 2, Name), Statement);
  });
}

void TWikiDb::SetOption(const std::string& Key, const std::string& Value) {
  InsertRow("INSERT INTO o(o_key,o_value)VALUES(?,?)", BindPair(Key, Value));
}

void TWikiDb::SetSiteInfo(const std::string& Key, const std::string& Value) {
  InsertRow("INSERT INTO si(si_key,si_value)VALUES(?,?)", BindPair(Key, Value));
}

void TWikiDb::AddPage(const std::string& Title, const std::string& TimestampText,
                      int32_t TextLength, const void* Text, int64_t Id) {
  sqlite3_stmt* title = InsertTitleStmt;
  CheckStmtResult(sqlite3_bind_int64(title, 1, Id), title);
  CheckStmtResult(
      sqlite3_bind_text(title, 2, Title.data(), static_cast<int>(Title.size()), SQLITE_STATIC),
      title);
  StepAndReset(title);
  sqlite3_stmt* text = InsertTextStmt;
  CheckStmtResult(sqlite3_bind_int64(text, 1, Id), text);
  CheckStmtResult(sqlite3_bind_text(text, 2, TimestampText.data(),
                                    static_cast<int>(TimestampText.size()), SQLITE_STATIC),
                  text);
  CheckStmtResult(sqlite3_bind_blob(text, 3, Text, TextLength, SQLITE_STATIC), text);
  StepAndReset(text);
}

// ---------------------------------------------------------------------------
// TImporterThread

TImporterThread::TImporterThread() : TThread(true) {
  sqlite3_initialize();
  SetFreeOnTerminate(true);
}

void TImporterThread::SetMemoryLimit(uint64_t Value) {
  if (Value == MemoryLimit) return;
  MemoryLimit = Value;
  if (Database)
    Database->SetMemoryLimit(
        static_cast<int64_t>(std::min<uint64_t>(EngineMemoryLimit(Value), INT64_MAX)));
}

int TImporterThread::CompressText(const char* Text, int32_t Len, uint32_t& OutLen,
                                  unsigned char* Buffer) {
  return TRawDeflater().Compress(Text, Len, OutLen, Buffer);
}

void TImporterThread::DoProgress() {
  if (!OnProgress) return;
  TProgressDetails details;
  details.Stage = Stage;
  details.Title = Title;
  details.PageCount = PageCount;
  details.Percent = DumpSize > 0 ? 100.0 * static_cast<double>(std::min(StoredPosition, DumpSize)) /
                                       static_cast<double>(DumpSize)
                                 : 0.0;
  sqlite3_int64 used = 0, highwater = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highwater, 0);
  details.MemoryUsed = used;
  details.MemoryHighwater = highwater;
  OnProgress(details);
}

void TImporterThread::Report() {
  if (!OnProgress) return;
  // A report reaches the window only while the import is not paused: a call that arrives
  // after the pause (it was on its way) is not shown, and is made again once the import
  // goes on.
  for (bool shown = false; !shown;) {
    SafePoint();
    Synchronize([this, &shown] {
      if (GetSuspended()) return;
      DoProgress();
      shown = true;
    });
  }
}

void TImporterThread::Execute() {
  try {
    Import();
  } catch (const ESQLite3& e) {
    // Once the file exists, every engine failure is one of writing it (a full disk, a page
    // id stored twice, a damaged file): the text names the file. An interrupt asked for by
    // a cancel is the user's cancel.
    if (Terminated() && (e.ErrorCode & 0xff) == SQLITE_INTERRUPT) {
      ErrorText = STerminatedByUser;
    } else {
      // The engine's "disk I/O error" alone cannot tell a file size limit (EFBIG) or a lost
      // device from a damaged disk: the system's reason follows it.
      std::string reason = e.GetMessage();
      if ((e.ErrorCode & 0xff) == SQLITE_IOERR && EngineSystemError != 0)
        reason += " (" + std::string(std::strerror(EngineSystemError)) + ")";
      ErrorText = Format(SCannotWriteDatabase, {WideToUtf8(DatabaseFileName), reason});
    }
  } catch (...) {
    ErrorText = CurrentExceptionMessage();
  }
}

std::string TImporterThread::ReadFailure(const std::string& RootName, bool RootStarted,
                                         bool RootEnded, int64_t Consumed) const {
  const TXmlBZip2Context* context = XmlBZip2ContextOf(Input);
  // A failing input comes first: the XML library's complaint is only its consequence.
  if (context != nullptr && !context->ErrorText.empty()) return context->ErrorText;
  // A fault of a root element the reader did not reach (bad bytes in the first lines) is
  // told as the XML library tells it.
  if (RootName.empty() && (!RootStarted || XmlErrorText.empty()))
    return Format(SDumpHoldsNoXml, {DumpName});
  if (RootName.empty()) return XmlErrorText;
  // The whole input was handed out and the parser failed at its very end, with the root
  // element still open and its end tag nowhere at the input's end: the document was cut
  // off. A mismatched end tag, or any fault in a document whose text does end with the
  // root's end tag, is a fault of the document itself.
  if (!RootEnded && context != nullptr && context->InputEnded &&
      XmlErrorCode != XML_ERR_TAG_NAME_MISMATCH && Consumed >= 0 &&
      context->BytesDelivered - Consumed <= CutDocumentSlack &&
      !EndsWithEndTag(context->Tail, RootName)) {
    // The library's own text follows only where it tells the same (and which element was
    // open); at the end of a cut document it often speaks of extra content after its end,
    // the opposite of what happened.
    const std::string cut = Format(SDumpEndsEarly, {DumpName});
    return XmlErrorCode == XML_ERR_TAG_NOT_FINISHED ? cut + ": " + XmlErrorText : cut;
  }
  return XmlErrorText;
}

void TImporterThread::Import() {
  DumpName = WideToUtf8(XmlFileName);
  const std::string& dumpName = DumpName;
  if (const std::string problem = DumpProblem(XmlFileName); !problem.empty())
    throw EFOpenError(problem);
  // A database kept in memory (the programs refuse such a target; a check of a dump
  // imports into one) is written as it is. A file that can never take the database is
  // refused before any work.
  const bool inMemory = IsMemoryName(DatabaseFileName);
  if (!inMemory) {
    if (const std::string problem = ImportTargetProblem(XmlFileName, DatabaseFileName);
        !problem.empty())
      throw Exception(problem);
  }

  // The database is written under a name of its own beside DatabaseFileName and takes
  // that name only once the import has succeeded: a failed or cancelled import leaves an
  // existing file as it was. The work file is made (empty and locked) here; its lock is
  // held while it is written and let go only after it is closed and deleted or placed
  // (made before the cleanup below, so released after it).
  if (!inMemory) RemoveAbandonedWorkFiles(DatabaseFileName);
  TWorkFileLock workFile;
  const std::u16string workName = inMemory ? DatabaseFileName : workFile.Create(DatabaseFileName);
  // Whatever happens, the reader, the input (which closes the dump) and the database
  // (which finalizes its statements and closes the file) are freed in this order; then the
  // work file is deleted unless it has taken its place (a database in memory has none).
  xmlTextReaderPtr reader = nullptr;
  struct TCleanup {
    TImporterThread& Thread;
    xmlTextReaderPtr& Reader;
    const std::u16string& WorkName;
    bool Placed;
    ~TCleanup() {
      if (Reader != nullptr) xmlFreeTextReader(Reader);
      if (Thread.Input != nullptr) xmlFreeParserInputBuffer(Thread.Input);
      Thread.Input = nullptr;
      Thread.Database.reset();
      std::error_code error;
      if (!Placed) std::filesystem::remove(WideNameToSystem(WorkName), error);
    }
  } cleanup{*this, reader, workName, inMemory};

  Database = std::make_unique<TWikiDb>();
  Database->SetDatabaseName(workName);
  try {
    Database->CreateDatabase();
  } catch (const ESQLite3& e) {
    throw Exception(Format(SCannotCreateDatabase, {WideToUtf8(DatabaseFileName), e.GetMessage()}));
  }
  Database->ApplyImportPragmas();
  Database->SetMemoryLimit(
      static_cast<int64_t>(std::min<uint64_t>(EngineMemoryLimit(MemoryLimit), INT64_MAX)));

  HANDLE dump = WideFileOpen(XmlFileName, fmOpenRead | fmShareDenyWrite);
  if (dump == INVALID_HANDLE_VALUE)
    throw EFOpenError(OpenFailure(XmlFileName, SysErrorMessage(GetLastError())));
  DumpSize = GetFileSize64(dump);
  // Every thread of the import pauses with the worker: a paused import reads, decodes,
  // compresses and stores nothing until it is continued.
  const TPausePoint pause = [this] { SafePoint(); };
  // The dump's prolog is checked before the reader, whose guards against runaway entity
  // expansion are lifted below, sees any of it.
  // Both end at once when the import is cancelled.
  const std::function<bool()> stopped = [this] { return Terminated(); };
  const auto prolog = std::make_shared<TDumpPrologCheck>(dumpName, stopped);
  // From the root element on, no piece of the XML may be longer than a page's text.
  const auto pieces = std::make_shared<TDumpPieceWatch>(MaxPageBytes, stopped);
  Input = CreateXmlBZip2Input(
      dump, DumpReadBufferSize, dumpName, DecoderThreads, pause,
      [prolog, pieces, root = false](const char* Data, size_t Length, bool Last) mutable {
        std::string refusal = prolog->Check(Data, Length, Last);
        if (!refusal.empty()) return refusal;
        if (!root) {
          // The watch begins after the root's start tag: the document type before it is
          // not read as pieces.
          root = prolog->RootStarted();
          if (!root) return refusal;
          pieces->Restart();
          const uint64_t before = prolog->BytesChecked() - Length;
          const size_t skip = static_cast<size_t>(
              std::clamp<uint64_t>(prolog->RootTagEnd(), before, before + Length) - before);
          Data += skip;
          Length -= skip;
        }
        if (Length > 0 && !pieces->See(Data, Length)) {
          // The worker names the page (see TDumpReader::PieceTooLarge).
          refusal = Format(SDumpPieceTooLarge,
                           {prolog->DumpName(), "more than " + IntToStr(int64_t(MaxPageBytes)),
                            IntToStr(int64_t(MaxPageBytes))});
        }
        return refusal;
      },
      [pieces](const char* Data, size_t Length) { return pieces->ReadOn(Data, Length); });
  if (Input == nullptr) {
    CloseHandle(dump);
    ErrorText = SErrorOpening + dumpName;
    return;
  }
  reader = xmlNewTextReader(Input, nullptr);
  if (reader == nullptr) {
    ErrorText = SErrorOpening + dumpName;
    return;
  }
  // Page texts above the library's default limit of 10 MB are accepted. This also lifts the
  // library's guards against entities that expand without bound: the prolog check and the
  // expansion of the dump's entities (DumpEntities.h) bound them instead.
  xmlTextReaderSetup(reader, nullptr, nullptr, nullptr, XML_PARSE_HUGE);
  xmlTextReaderSetStructuredErrorHandler(reader, XmlErrorHandler, this);

  Stage = 0;
  PageCount = 0;
  StoredPosition = 0;
  Database->StartTransaction(0);
  try {
    TDumpReader dumpReader(
        *Database, *XmlBZip2ContextOf(Input), Title, PageCount, StoredPosition,
        BatchBudget(MemoryLimit),
        CompressorThreads != 0 ? CompressorThreads - 1 : CompressorHelpers(),
        [this] {
          if (ProgressInterval != 0 && PageCount % ProgressInterval == 0) {
            Report();
            Database->EnforceMemoryLimit();
          }
        },
        pause);
    try {
      int result = 0;
      {
        // What the XML library reports outside the reader's own handler (its buffers' errors)
        // reaches the import too, not only the standard error.
        const TXmlThreadErrors errors(this);
        while (!Terminated() && (result = xmlTextReaderRead(reader)) == 1)
          dumpReader.Node(reader);
      }
      if (Terminated()) throw Exception(STerminatedByUser);
      if (result != 0 || !XmlErrorText.empty()) {
        std::string reason =
            pieces->LongPiece() > 0
                ? dumpReader.PieceTooLarge(pieces->LongPiece(), pieces->Measured(),
                                           pieces->LongText())
                : ReadFailure(dumpReader.RootName(), prolog->RootStarted(), dumpReader.RootEnded(),
                              xmlTextReaderByteConsumed(reader));
        if (reason.empty()) reason = Format(SXmlWithoutReason, {DumpName});
        throw Exception(SXmlParserError + IntToStr(result) + ": " + reason);
      }
      dumpReader.Flush(true);
      // The whole dump has been read and every page in it stored.
      StoredPosition = DumpSize;
    } catch (...) {
      // The pages handed to the store thread come before whatever the worker met after
      // handing them over: a failure in storing them is the first failure of the import.
      dumpReader.WaitStored();
      throw;
    }

    Stage = 1;
    Report();
    LastEngineReport = GetTickCount();
    sqlite3_progress_handler(Database->Handle, EngineProgressSteps, ImportProgressCallback, this);
    const auto runInterruptible = [this](const std::function<void()>& Step) {
      try {
        Step();
      } catch (const ESQLite3&) {
        // The report's own exception, not the engine's interrupt error, tells what happened.
        if (EngineReportError) std::rethrow_exception(std::exchange(EngineReportError, nullptr));
        throw;
      }
    };
    runInterruptible([this] { Database->Execute(SCreateTitleIndex); });
    Stage = 2;
    Report();
    runInterruptible([this] { Database->Commit(); });
  } catch (...) {
    // The file's own record: the connection's is overwritten by every later statement
    // that fails on the broken file, on whichever thread.
    sqlite3_file_control(Database->Handle, "main", SQLITE_FCNTL_LAST_ERRNO, &EngineSystemError);
    // The first failure is the one reported: a failing rollback does not replace it.
    try {
      Database->Rollback();
    } catch (...) {
    }
    throw;
  }

  if (inMemory) return;
  // Closed and on disk, the new file takes the place of the old one in one step, unless
  // the user cancelled meanwhile.
  Database.reset();
  if (Terminated()) throw Exception(STerminatedByUser);
  PlacedWarning = PlaceDatabase(workName, DatabaseFileName, ReplaceExisting);
  cleanup.Placed = true;
}

// ---------------------------------------------------------------------------
// Callbacks

int ImportProgressCallback(void* Thread) {
  TImporterThread& thread = *static_cast<TImporterThread*>(Thread);
  // Nothing may escape into the engine: a failing report interrupts the statement and is
  // raised again once the engine has given it up.
  try {
    const uint32_t now = GetTickCount();
    if (TickDiff(thread.LastEngineReport, now) >= EngineReportIntervalMs) {
      thread.LastEngineReport = now;
      thread.Report();
    }
    return thread.Terminated() ? 1 : 0;
  } catch (...) {
    thread.EngineReportError = std::current_exception();
    return 1;
  }
}

void XmlErrorHandler(void* Thread, xmlErrorPtr Error) {
  TImporterThread& thread = *static_cast<TImporterThread*>(Thread);
  if (Error == nullptr || Error->level < XML_ERR_ERROR || !thread.XmlErrorText.empty()) return;
  try {
    thread.XmlErrorText = XmlErrorMessage(*Error, thread.DumpName);
    thread.XmlErrorCode = Error->code;
  } catch (...) {
    // Out of memory while recording a message: the read result still reports the failure.
  }
}

int64_t GetFileSize64(HANDLE Handle) {
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(Handle, &high);
  // All bits set in the low part is also the low part of some real sizes: only the last
  // error tells a failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}
