// The page codec: the codec context and its page callback, the page transform through which
// the file layer calls it, attaching keys to a connection's databases and re-encrypting the
// main database under a new key.
//
// Re-encryption copies every page of the main database onto itself inside one write
// transaction of the connection (the engine's online backup from a second, lock-free
// reading connection on the same file), so that the engine journals each page under the old
// key and writes it back under the new one. The engine cannot tell the codec about its
// progress handler or interrupts, so this unit wraps the engine's sqlite3_progress_handler,
// sqlite3_interrupt, sqlite3_close and sqlite3_close_v2 to remember them per connection
// before passing each call on unchanged.
#include "database/KySQLite3Codec.h"

#include "database/KySQLite3Api.h"
#include "database/KySQLite3Vfs.h"

#include <dlfcn.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace {

constexpr int MODE_READ = 3;
constexpr int MODE_WRITE_DB = 6;
constexpr int MODE_WRITE_JOURNAL = 7;
constexpr int DEFAULT_PAGE_SIZE = 4096;

// The page that holds file offset 2^30 for a page size; the engine never stores data in it.
uint32_t LockBytePage(int pageSize) {
  return 0x40000000u / static_cast<uint32_t>(pageSize) + 1;
}

void PageIv(uint32_t pageNo, uint8_t* iv) {
  for (int i = 0; i < 16; ++i)
    iv[i] = static_cast<uint8_t>(pageNo >> (8 * (i % 4)));
}

void BuildSchedules(TPageCodecRec& ctx) {
  AesEncryptKey256(ctx.KeyMaterial, ctx.MainSchedule);
  AesEncryptKey256(ctx.KeyMaterial, ctx.JournalSchedule);
  AesDecryptKey256(ctx.KeyMaterial, ctx.DecryptionSchedule);
}

// A zero-filled context with a page buffer of the default size, or nullptr.
TPageCodecRec* NewContext() {
  auto* ctx = static_cast<TPageCodecRec*>(std::calloc(1, sizeof(TPageCodecRec)));
  if (ctx == nullptr) return nullptr;
  CodecSizeChange(ctx, DEFAULT_PAGE_SIZE, 0);
  if (ctx->PageBuffer == nullptr) {
    CodecFree(ctx);
    return nullptr;
  }
  return ctx;
}

// The codec as the page transform of one database file; owns its context.
class TPageCodecTransform final : public TKySQLite3PageTransform {
public:
  explicit TPageCodecTransform(TPageCodecRec* ctx) : Rec(ctx) {}
  ~TPageCodecTransform() override { CodecFree(Rec); }
  TPageCodecTransform(const TPageCodecTransform&) = delete;
  TPageCodecTransform& operator=(const TPageCodecTransform&) = delete;

  int DecodePage(void* Page, int PageSize, uint32_t PageNo, bool) override {
    if (PageNo == LockBytePage(PageSize)) return SQLITE_OK;
    if (PageSize != Rec->PageSize) CodecSizeChange(Rec, PageSize, 0);
    CodecPage(Rec, Page, PageNo, MODE_READ);
    return SQLITE_OK;
  }

  const void* EncodePage(const void* Page, int PageSize, uint32_t PageNo, bool ToJournal) override {
    if (PageNo == LockBytePage(PageSize)) return Page;
    if (PageSize != Rec->PageSize) CodecSizeChange(Rec, PageSize, 0);
    Error = SQLITE_IOERR_NOMEM;
    if (!ToJournal && PageNo == 1 && Rec->MainEncryptionOn &&
        Refused(static_cast<const uint8_t*>(Page), PageSize)) {
      Error = SQLITE_IOERR_AUTH;
      return nullptr;
    }
    return CodecPage(Rec, const_cast<void*>(Page), PageNo,
                     ToJournal ? MODE_WRITE_JOURNAL : MODE_WRITE_DB);
  }

  int EncodeError() const override { return Error; }

  TPageCodecRec* const Rec;

private:
  // Page 1 of a keyed file that would take it where its pages can no longer be read as
  // they were encrypted: a switch to a write-ahead log (file format version 2), whose pages
  // would be stored in plain text, or a page size (bytes 16-17, 1 meaning 65536) other than
  // the size the pages are written and encrypted in, as a page-size-changing VACUUM copies
  // them.
  static bool Refused(const uint8_t* page1, int pageSize) {
    const int declared = (page1[16] << 8 | page1[17]) == 1 ? 65536 : page1[16] << 8 | page1[17];
    return page1[18] == 2 || page1[19] == 2 || declared != pageSize;
  }

  int Error = SQLITE_IOERR_NOMEM;
};

// The codec installed on a schema's database file, or nullptr.
TPageCodecRec* CodecOf(sqlite3* db, const char* schema) {
  auto* t = dynamic_cast<TPageCodecTransform*>(KySQLite3GetPageTransform(db, schema).get());
  return t != nullptr ? t->Rec : nullptr;
}

// Installs ctx (owned from here on) on the schema's file. Returns 0; 7 when memory runs out;
// 1 when the schema is a file outside the system's file layer. An in-memory database takes
// no codec (ctx is freed) and gives 0.
int Install(sqlite3* db, const char* schema, TPageCodecRec* ctx) {
  std::shared_ptr<TPageCodecTransform> t;
  try {
    t = std::make_shared<TPageCodecTransform>(ctx);
  } catch (const std::bad_alloc&) {
    CodecFree(ctx);
    return SQLITE_NOMEM;
  }
  if (KySQLite3SetPageTransform(db, schema, t) == SQLITE_OK) return SQLITE_OK;
  const char* file = sqlite3_db_filename(db, schema);
  return file == nullptr || *file == 0 ? SQLITE_OK : SQLITE_ERROR;
}

// ---------------------------------------------------------------------------
// Per-connection progress handlers and interrupts, as the application set them.

struct THooks {
  int Interval = 0;
  int (*Handler)(void*) = nullptr;
  void* Arg = nullptr;
  uint64_t Interrupts = 0;        // sqlite3_interrupt calls so far
  bool AttachKeyFunction = false; // the SQL function of keyed ATTACH is registered
};

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<sqlite3*, THooks>& Hooks() {
  static std::unordered_map<sqlite3*, THooks> hooks;
  return hooks;
}

THooks HooksOf(sqlite3* db) {
  std::lock_guard<std::mutex> guard(HooksLock());
  auto it = Hooks().find(db);
  return it != Hooks().end() ? it->second : THooks();
}

void ForgetHooks(sqlite3* db) {
  std::lock_guard<std::mutex> guard(HooksLock());
  Hooks().erase(db);
}

// The engine's statement entry points.
using TPrepareFunction = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
using TPrepareV3Function = int (*)(sqlite3*, const char*, int, unsigned int, sqlite3_stmt**,
                                   const char**);
using TPrepare16Function = int (*)(sqlite3*, const void*, int, sqlite3_stmt**, const void**);
using TPrepare16V3Function = int (*)(sqlite3*, const void*, int, unsigned int, sqlite3_stmt**,
                                     const void**);

// The engine's own entry point of that name.
template <typename F>
F Engine(const char* name) {
  auto f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  assert(f != nullptr);
  return f;
}

// ---------------------------------------------------------------------------
// Re-encryption

// A URI naming the file for a second connection that reads without taking locks.
std::string LockFreeUri(const char* path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char* p = path; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("/._-~", c) != nullptr)
      uri += static_cast<char>(c);
    else
      uri += {'%', digits[c >> 4], digits[c & 15]};
  }
  return uri + "?nolock=1";
}

bool InWalMode(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    wal = mode != nullptr && sqlite3_stricmp(mode, "wal") == 0;
  }
  sqlite3_finalize(stmt);
  return wal;
}

// Copies every page of the backup's source onto db's main database in one write
// transaction, checking the progress handler and interrupts before each page but the
// lock-byte page (ctx->PageSize is the page size once the first page was read). Returns 0
// once committed, else the failing code with the transaction still open, for
// sqlite3_backup_finish to roll back.
int CopyPages(sqlite3* db, sqlite3_backup* backup, const TPageCodecRec* ctx) {
  const uint64_t interrupts = HooksOf(db).Interrupts;
  int sinceHandler = 0;
  for (uint32_t next = 1;;) {
    if (next == 1 || next != LockBytePage(ctx->PageSize)) {
      const THooks hooks = HooksOf(db);
      if (hooks.Handler != nullptr && hooks.Interval > 0) {
        if (sinceHandler == hooks.Interval) {
          if (hooks.Handler(hooks.Arg) != 0) return SQLITE_ABORT;
          sinceHandler = 0;
        }
        ++sinceHandler;
      }
      if (HooksOf(db).Interrupts != interrupts) return SQLITE_INTERRUPT;
    }
    const int rc = sqlite3_backup_step(backup, 1);
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_OK) return rc;
    next = static_cast<uint32_t>(sqlite3_backup_pagecount(backup) -
                                 sqlite3_backup_remaining(backup) + 1);
  }
}

// ---------------------------------------------------------------------------
// ATTACH with a key
//
// The engine parses "ATTACH file AS name KEY key" and evaluates the key, but hands it to
// no codec: it opens the file and reads its schema as a plain one. So every ATTACH
// statement is prepared rewritten, its key (NULL when it has none) passed through the SQL
// function AttachKeyFunctionName, which the engine evaluates right before it opens the
// file. The function checks the key's kind and hands the codec the key asks for to the
// file layer, which installs it on the file the ATTACH opens next; what no file took is
// dropped when the statement's step ends. VACUUM attaches its temporary database with an
// ATTACH statement of its own ("ATTACH '' AS vacuum_db", or the file of VACUUM INTO), which
// is rewritten the same way, with a second argument 1 that marks it.

constexpr const char* AttachKeyFunctionName = "vellumor_attach_key";
constexpr const char* VacuumSchema = "vacuum_db";

// Set while a codec waits for the file of the ATTACH being stepped on this thread.
thread_local bool AttachKeyPending = false;

// Whether p is inside the text that ends at e (nullptr: at its NUL) and before a NUL.
bool In(const char* p, const char* e) {
  return (e == nullptr || p < e) && *p != 0;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// p past white space and comments.
const char* SkipSpace(const char* p, const char* e) {
  for (;;) {
    while (In(p, e) && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
      ++p;
    if (In(p, e) && In(p + 1, e) && p[0] == '-' && p[1] == '-') {
      while (In(p, e) && *p != '\n')
        ++p;
    } else if (In(p, e) && In(p + 1, e) && p[0] == '/' && p[1] == '*') {
      for (p += 2; In(p, e) && !(p[0] == '*' && In(p + 1, e) && p[1] == '/'); ++p) {
      }
      if (In(p, e)) p += 2;
    } else {
      return p;
    }
  }
}

// The end of the token that starts at p: a word, a quoted string or name, or one other
// character; p itself at the end of the text.
const char* TokenEnd(const char* p, const char* e) {
  if (!In(p, e)) return p;
  const char c = *p;
  const char close = c == '[' ? ']' : c;
  if (c == '\'' || c == '"' || c == '`' || c == '[') {
    for (++p; In(p, e); ++p)
      if (*p == close) {
        if (c != '[' && In(p + 1, e) && p[1] == c)
          ++p;
        else
          return p + 1;
      }
    return p;
  }
  if (IsWordChar(c)) {
    while (In(p, e) && IsWordChar(*p))
      ++p;
    return p;
  }
  return p + 1;
}

bool IsWord(const char* p, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) == n && sqlite3_strnicmp(p, word, static_cast<int>(n)) == 0;
}

// When the first statement of Sql (nByte bytes, or up to its NUL when negative) is an
// ATTACH: that statement rewritten to hand its key to the key function, in Rewritten, and
// the bytes of Sql it takes up to the start of the next statement, in Used. False for any
// other statement, after reading no more than its first word.
bool RewriteAttach(const char* Sql, int nByte, std::string& Rewritten, size_t& Used) {
  const char* e = nByte < 0 ? nullptr : Sql + nByte;
  const char* p = SkipSpace(Sql, e);
  if (!IsWord(p, TokenEnd(p, e), "ATTACH")) return false;
  // The top-level tokens AS and KEY (KEY not as the name right after AS), and the end of
  // the statement's last token.
  const char* as = nullptr;
  const char* key = nullptr;
  const char* keyEnd = nullptr;
  const char* last = p;
  int depth = 0, afterAs = -1;
  for (; In(p, e); p = SkipSpace(p, e)) {
    if (depth == 0 && *p == ';') {
      ++p;
      break;
    }
    const char* end = TokenEnd(p, e);
    if (*p == '(') ++depth;
    if (*p == ')' && depth > 0) --depth;
    if (depth == 0 && as != nullptr) ++afterAs;
    if (depth == 0 && as == nullptr && IsWord(p, end, "AS")) {
      as = p;
      afterAs = 0;
    } else if (depth == 0 && as != nullptr && key == nullptr && afterAs > 1 &&
               IsWord(p, end, "KEY")) {
      key = p;
      keyEnd = end;
    }
    last = end;
    p = end;
  }
  if (as == nullptr) return false;
  Used = static_cast<size_t>(p - Sql);
  // The name of VACUUM's database is the one token after AS.
  const char* name = SkipSpace(as + 2, e);
  const char* nameEnd = TokenEnd(name, e);
  const bool vacuum = IsWord(name, nameEnd, VacuumSchema) &&
                      (key != nullptr ? SkipSpace(nameEnd, e) == key : nameEnd == last);
  const std::string marker = vacuum ? ", 1)" : ")";
  if (key != nullptr)
    Rewritten = std::string(Sql, keyEnd) + " " + AttachKeyFunctionName + "(" +
                std::string(keyEnd, last) + marker;
  else
    Rewritten = std::string(Sql, last) + " KEY " + AttachKeyFunctionName + "(NULL" + marker;
  return true;
}

// The key function: "Invalid key value" for an integer or real key; for a text or blob
// key its bytes, for NULL the main database's key material, is the codec handed to the
// file layer for the file that the ATTACH opens next (an empty key or an unkeyed main
// database: none). A keyed connection keeps its temporary files in memory. With a second
// argument (VACUUM's database) and a keyed main database, a pending page-size change is
// dropped: the pages are encrypted at the size they have.
void AttachKey(sqlite3_context* Context, int Argc, sqlite3_value** Argv) {
  sqlite3* db = sqlite3_context_db_handle(Context);
  uint8_t material[PAGE_CODEC_KEY_SIZE];
  bool keyed = false;
  switch (sqlite3_value_type(Argv[0])) {
  case SQLITE_INTEGER:
  case SQLITE_FLOAT:
    sqlite3_result_error(Context, "Invalid key value", -1);
    return;
  case SQLITE_NULL: {
    void* mainKey = nullptr;
    int length = 0;
    sqlite3CodecGetKey(db, 0, &mainKey, &length);
    keyed = mainKey != nullptr;
    if (keyed) std::memcpy(material, mainKey, sizeof material);
    break;
  }
  default: {
    const int length = sqlite3_value_bytes(Argv[0]);
    keyed = length > 0;
    if (keyed) PageCodecDeriveKey(sqlite3_value_blob(Argv[0]), length, material);
    break;
  }
  }
  sqlite3_result_null(Context);
  if (!keyed) return;
  const char* settings = Argc > 1 && CodecOf(db, "main") != nullptr
                             ? "PRAGMA temp_store = MEMORY; PRAGMA main.page_size = 0"
                             : "PRAGMA temp_store = MEMORY";
  const int rc = sqlite3_exec(db, settings, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_result_error(Context, sqlite3_errmsg(db), -1);
    sqlite3_result_error_code(Context, rc);
    return;
  }
  TPageCodecRec* ctx = NewContext();
  if (ctx == nullptr) {
    sqlite3_result_error_nomem(Context);
    return;
  }
  std::memcpy(ctx->KeyMaterial, material, sizeof material);
  ctx->MainEncryptionOn = ctx->JournalEncryptionOn = ctx->DecryptionOn = 1;
  BuildSchedules(*ctx);
  try {
    KySQLite3SetNextOpenTransform(std::make_shared<TPageCodecTransform>(ctx));
  } catch (const std::bad_alloc&) {
    CodecFree(ctx);
    sqlite3_result_error_nomem(Context);
    return;
  }
  AttachKeyPending = true;
}

// Registers the key function on db once. Returns the engine result code.
int RegisterAttachKey(sqlite3* db) {
  {
    std::lock_guard<std::mutex> guard(HooksLock());
    if (Hooks()[db].AttachKeyFunction) return SQLITE_OK;
  }
  for (int args : {1, 2}) {
    const int rc =
        sqlite3_create_function_v2(db, AttachKeyFunctionName, args, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   nullptr, AttachKey, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  std::lock_guard<std::mutex> guard(HooksLock());
  Hooks()[db].AttachKeyFunction = true;
  return SQLITE_OK;
}

// Prepares the first statement of Sql through Prepare (the engine's entry point, given the
// text, its length and the tail pointer), an ATTACH rewritten for its key; Tail, when
// given, points into Sql as the engine's own would.
template <typename TPrepare>
int PrepareWithKeys(sqlite3* db, const char* Sql, int nByte, const char** Tail,
                    const TPrepare& Prepare) {
  std::string rewritten;
  size_t used = 0;
  if (db == nullptr || Sql == nullptr || !RewriteAttach(Sql, nByte, rewritten, used))
    return Prepare(Sql, nByte, Tail);
  const int rc = RegisterAttachKey(db);
  if (rc != SQLITE_OK) return rc;
  const int prepared = Prepare(rewritten.c_str(), -1, nullptr);
  if (Tail != nullptr) *Tail = Sql + used;
  return prepared;
}

// The same for UTF-16 text: an ATTACH goes through the UTF-8 entry point Prepare8, any
// other statement through Prepare16.
template <typename TPrepare8, typename TPrepare16>
int PrepareWithKeys16(sqlite3* db, const void* Sql, int nByte, const void** Tail,
                      const TPrepare8& Prepare8, const TPrepare16& Prepare16) {
  if (db == nullptr || Sql == nullptr) return Prepare16(Sql, nByte, Tail);
  const auto* text = static_cast<const char16_t*>(Sql);
  size_t units = 0;
  const size_t limit = nByte < 0 ? SIZE_MAX : static_cast<size_t>(nByte) / 2;
  // Most statements tell at their first character that they are no ATTACH.
  while (units < limit && (text[units] == u' ' || (text[units] >= u'\t' && text[units] <= u'\r')))
    ++units;
  if (units == limit || std::u16string_view(u"aA-/").find(text[units]) == std::u16string_view::npos)
    return Prepare16(Sql, nByte, Tail);
  while (units < limit && text[units] != 0)
    ++units;
  const std::string utf8 = WideToUtf8(std::u16string_view(text, units));
  std::string rewritten;
  size_t used = 0;
  if (!RewriteAttach(utf8.c_str(), static_cast<int>(utf8.size()), rewritten, used))
    return Prepare16(Sql, nByte, Tail);
  const int rc = RegisterAttachKey(db);
  if (rc != SQLITE_OK) return rc;
  const int prepared = Prepare8(rewritten.c_str(), -1, nullptr);
  if (Tail != nullptr) *Tail = text + Utf8ToWide(std::string_view(utf8).substr(0, used)).size();
  return prepared;
}

} // namespace

// ---------------------------------------------------------------------------
// Codec context

void PageCodecDeriveKey(const void* password, int length, uint8_t* material) {
  Pbkdf2HmacSha256(static_cast<const uint8_t*>(password), static_cast<uint32_t>(length),
                   PageCodecSalt, sizeof PageCodecSalt, PAGE_CODEC_ITERATIONS, material,
                   PAGE_CODEC_KEY_SIZE);
}

void* CodecPage(void* context, void* data, uint32_t pageNo, int mode) {
  auto* ctx = static_cast<TPageCodecRec*>(context);
  uint8_t iv[16];
  PageIv(pageNo, iv);
  auto* page = static_cast<uint8_t*>(data);
  switch (mode) {
  case 0:
  case 2:
  case MODE_READ:
    if (ctx->DecryptionOn) AesCbcDecrypt(page, page, ctx->PageSize, iv, ctx->DecryptionSchedule);
    return data;
  case MODE_WRITE_DB:
    if (!ctx->MainEncryptionOn) return data;
    if (ctx->PageBuffer == nullptr) return nullptr;
    AesCbcEncrypt(page, ctx->PageBuffer, ctx->PageSize, iv, ctx->MainSchedule);
    return ctx->PageBuffer;
  case MODE_WRITE_JOURNAL:
    if (!ctx->JournalEncryptionOn) return data;
    if (ctx->PageBuffer == nullptr) return nullptr;
    AesCbcEncrypt(page, ctx->PageBuffer, ctx->PageSize, iv, ctx->JournalSchedule);
    return ctx->PageBuffer;
  default:
    return nullptr;
  }
}

void CodecSizeChange(void* context, int pageSize, int) {
  auto* ctx = static_cast<TPageCodecRec*>(context);
  if (pageSize == ctx->PageSize && ctx->PageBuffer != nullptr) return;
  ctx->PageSize = pageSize;
  std::free(ctx->PageBuffer);
  ctx->PageBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pageSize)));
}

void CodecFree(void* context) {
  auto* ctx = static_cast<TPageCodecRec*>(context);
  if (ctx == nullptr) return;
  std::free(ctx->PageBuffer);
  std::free(ctx);
}

// ---------------------------------------------------------------------------
// Keys

int sqlite3CodecAttach(sqlite3* db, int nDb, const void* pKey, int nKey) {
  const char* schema = db != nullptr ? sqlite3_db_name(db, nDb) : nullptr;
  if (schema == nullptr) return SQLITE_OK;
  if (pKey == nullptr || (nKey <= 0 && nKey != -PAGE_CODEC_KEY_SIZE)) {
    KySQLite3SetPageTransform(db, schema, nullptr);
    return SQLITE_OK;
  }
  // Temporary files (statement journals, sorts, temporary tables) stay in memory.
  const int rc = sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  TPageCodecRec* ctx = NewContext();
  if (ctx == nullptr) return SQLITE_NOMEM;
  if (nKey > 0)
    PageCodecDeriveKey(pKey, nKey, ctx->KeyMaterial);
  else
    std::memcpy(ctx->KeyMaterial, pKey, PAGE_CODEC_KEY_SIZE);
  ctx->MainEncryptionOn = ctx->JournalEncryptionOn = ctx->DecryptionOn = 1;
  BuildSchedules(*ctx);
  const int installed = Install(db, schema, ctx);
  if (installed != SQLITE_OK) return installed;
  sqlite3_db_release_memory(db);
  return SQLITE_OK;
}

void sqlite3CodecGetKey(sqlite3* db, int nDb, void** pKey, int* nKey) {
  const char* schema = db != nullptr ? sqlite3_db_name(db, nDb) : nullptr;
  TPageCodecRec* ctx = schema != nullptr ? CodecOf(db, schema) : nullptr;
  *pKey = ctx != nullptr ? ctx->KeyMaterial : nullptr;
  *nKey = ctx != nullptr ? -PAGE_CODEC_KEY_SIZE : 0;
}

int PageCodecPassword(sqlite3* db, const void* pKey, int nKey) {
  int hits = 0, misses = 0, highwater = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &highwater, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highwater, 0);
  return hits + misses == 0 ? sqlite3_key(db, pKey, nKey) : sqlite3_rekey(db, pKey, nKey);
}

int sqlite3_key(sqlite3* db, const void* pKey, int nKey) {
  return sqlite3CodecAttach(db, 0, pKey, nKey);
}

int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey) {
  if (db == nullptr) return SQLITE_MISUSE;
  TPageCodecRec* ctx = CodecOf(db, "main");
  const bool oldKeyed = ctx != nullptr && ctx->MainEncryptionOn;
  const bool newKeyed = pKey != nullptr && nKey > 0;
  uint8_t material[PAGE_CODEC_KEY_SIZE] = {};
  if (newKeyed) PageCodecDeriveKey(pKey, nKey, material);
  if (oldKeyed && newKeyed && std::memcmp(material, ctx->KeyMaterial, sizeof material) == 0)
    return SQLITE_OK;
  if (!oldKeyed && !newKeyed) return SQLITE_OK;

  const char* path = sqlite3_db_filename(db, "main");
  if (path == nullptr || *path == 0) return SQLITE_OK; // in memory: nothing is stored
  if (!sqlite3_get_autocommit(db) || InWalMode(db)) return SQLITE_ERROR;

  // The reading side: the same file under the old key, without locks of its own, so that it
  // does not hold off the commit of the writing side.
  sqlite3* source = nullptr;
  int rc = sqlite3_open_v2(LockFreeUri(path).c_str(), &source,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, KySQLite3VfsName);
  if (rc == SQLITE_OK && oldKeyed)
    rc = sqlite3CodecAttach(source, 0, ctx->KeyMaterial, -PAGE_CODEC_KEY_SIZE);
  if (rc != SQLITE_OK) {
    sqlite3_close(source);
    return rc;
  }

  if (ctx == nullptr) {
    ctx = NewContext();
    rc = ctx != nullptr ? Install(db, "main", ctx) : SQLITE_NOMEM;
    if (rc != SQLITE_OK) {
      sqlite3_close(source);
      return rc;
    }
  }
  ctx->MainEncryptionOn = newKeyed;
  if (newKeyed) AesEncryptKey256(material, ctx->MainSchedule);

  sqlite3_backup* backup = sqlite3_backup_init(db, "main", source, "main");
  rc = backup != nullptr ? CopyPages(db, backup, ctx) : sqlite3_errcode(db);
  if (rc != SQLITE_OK) {
    // The rollback writes journalled pages back: under the old key again.
    ctx->MainEncryptionOn = oldKeyed;
    if (oldKeyed) AesEncryptKey256(ctx->KeyMaterial, ctx->MainSchedule);
  }
  if (backup != nullptr) sqlite3_backup_finish(backup);
  sqlite3_close(source);

  if (rc == SQLITE_OK) {
    ctx->JournalEncryptionOn = ctx->DecryptionOn = newKeyed;
    if (newKeyed) {
      std::memcpy(ctx->KeyMaterial, material, sizeof material);
      BuildSchedules(*ctx);
    }
  }
  if (!ctx->MainEncryptionOn && !ctx->DecryptionOn) KySQLite3SetPageTransform(db, "main", nullptr);
  return rc;
}

// ---------------------------------------------------------------------------
// The engine's entry points that the codec needs to observe.

extern "C" {

void sqlite3_progress_handler(sqlite3* db, int nOps, int (*xProgress)(void*), void* pArg) {
  {
    std::lock_guard<std::mutex> guard(HooksLock());
    THooks& hooks = Hooks()[db];
    hooks.Interval = nOps;
    hooks.Handler = xProgress;
    hooks.Arg = pArg;
  }
  static const auto next =
      Engine<void (*)(sqlite3*, int, int (*)(void*), void*)>("sqlite3_progress_handler");
  next(db, nOps, xProgress, pArg);
}

void sqlite3_interrupt(sqlite3* db) {
  {
    std::lock_guard<std::mutex> guard(HooksLock());
    ++Hooks()[db].Interrupts;
  }
  static const auto next = Engine<void (*)(sqlite3*)>("sqlite3_interrupt");
  next(db);
}

int sqlite3_prepare(sqlite3* db, const char* zSql, int nByte, sqlite3_stmt** ppStmt,
                    const char** pzTail) {
  static const auto next = Engine<TPrepareFunction>("sqlite3_prepare");
  return PrepareWithKeys(db, zSql, nByte, pzTail, [&](const char* sql, int n, const char** tail) {
    return next(db, sql, n, ppStmt, tail);
  });
}

int sqlite3_prepare_v2(sqlite3* db, const char* zSql, int nByte, sqlite3_stmt** ppStmt,
                       const char** pzTail) {
  static const auto next = Engine<TPrepareFunction>("sqlite3_prepare_v2");
  return PrepareWithKeys(db, zSql, nByte, pzTail, [&](const char* sql, int n, const char** tail) {
    return next(db, sql, n, ppStmt, tail);
  });
}

int sqlite3_prepare_v3(sqlite3* db, const char* zSql, int nByte, unsigned int prepFlags,
                       sqlite3_stmt** ppStmt, const char** pzTail) {
  static const auto next = Engine<TPrepareV3Function>("sqlite3_prepare_v3");
  return PrepareWithKeys(db, zSql, nByte, pzTail, [&](const char* sql, int n, const char** tail) {
    return next(db, sql, n, prepFlags, ppStmt, tail);
  });
}

int sqlite3_prepare16(sqlite3* db, const void* zSql, int nByte, sqlite3_stmt** ppStmt,
                      const void** pzTail) {
  static const auto next = Engine<TPrepare16Function>("sqlite3_prepare16");
  return PrepareWithKeys16(
      db, zSql, nByte, pzTail,
      [&](const char* sql, int n, const char** tail) {
        static const auto next8 = Engine<TPrepareFunction>("sqlite3_prepare");
        return next8(db, sql, n, ppStmt, tail);
      },
      [&](const void* sql, int n, const void** tail) { return next(db, sql, n, ppStmt, tail); });
}

int sqlite3_prepare16_v2(sqlite3* db, const void* zSql, int nByte, sqlite3_stmt** ppStmt,
                         const void** pzTail) {
  static const auto next = Engine<TPrepare16Function>("sqlite3_prepare16_v2");
  return PrepareWithKeys16(
      db, zSql, nByte, pzTail,
      [&](const char* sql, int n, const char** tail) {
        static const auto next8 = Engine<TPrepareFunction>("sqlite3_prepare_v2");
        return next8(db, sql, n, ppStmt, tail);
      },
      [&](const void* sql, int n, const void** tail) { return next(db, sql, n, ppStmt, tail); });
}

int sqlite3_prepare16_v3(sqlite3* db, const void* zSql, int nByte, unsigned int prepFlags,
                         sqlite3_stmt** ppStmt, const void** pzTail) {
  static const auto next = Engine<TPrepare16V3Function>("sqlite3_prepare16_v3");
  return PrepareWithKeys16(
      db, zSql, nByte, pzTail,
      [&](const char* sql, int n, const char** tail) {
        static const auto next8 = Engine<TPrepareV3Function>("sqlite3_prepare_v3");
        return next8(db, sql, n, prepFlags, ppStmt, tail);
      },
      [&](const void* sql, int n, const void** tail) {
        return next(db, sql, n, prepFlags, ppStmt, tail);
      });
}

int sqlite3_step(sqlite3_stmt* pStmt) {
  static const auto next = Engine<int (*)(sqlite3_stmt*)>("sqlite3_step");
  const int rc = next(pStmt);
  // A codec that no file of the ATTACH took (an in-memory or temporary database, or an
  // ATTACH that failed before opening its file) is dropped.
  if (AttachKeyPending) {
    AttachKeyPending = false;
    KySQLite3SetNextOpenTransform(nullptr);
  }
  return rc;
}

int sqlite3_close(sqlite3* db) {
  static const auto next = Engine<int (*)(sqlite3*)>("sqlite3_close");
  const int rc = next(db);
  if (rc == SQLITE_OK) ForgetHooks(db);
  return rc;
}

int sqlite3_close_v2(sqlite3* db) {
  static const auto next = Engine<int (*)(sqlite3*)>("sqlite3_close_v2");
  ForgetHooks(db);
  return next(db);
}
}
