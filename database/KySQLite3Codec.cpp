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

#include "database/KySQLite3Vfs.h"

#include <dlfcn.h>

#include <cassert>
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
  uint64_t Interrupts = 0; // sqlite3_interrupt calls so far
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
