// The "vellumor" file layer: a thin shell over the engine's default layer that exchanges
// the header string of main database files and applies an optional page transform. Each
// open file is a TKyFile placed in the memory the engine gives the layer, with the
// default layer's own file object right behind it.
#include "database/KySQLite3Vfs.h"

#include "database/KySQLite3Codec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr unsigned char StockHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                           'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr int HeaderSize = 16;

enum class TFileKind { MainDb, MainJournal, Other };

struct TKyFile {
  sqlite3_file Base;  // the engine's view; first member
  sqlite3_file* Real; // the default layer's file, right behind this object
  TFileKind Kind = TFileKind::Other;
  TKyFile* Db = nullptr;                              // a journal's database file
  std::shared_ptr<TKySQLite3PageTransform> Transform; // database files only
  int PageSize = 0;            // database files: size of the last whole-page access, 0 unknown
  sqlite3_int64 KnownSize = 0; // database files: the bytes the file is known to hold
  sqlite3_int64 RecordAt = -1; // journals: offset and value of the last 4-byte write
  uint32_t RecordValue = 0;
  sqlite3_int64 ChecksumAt = -1; // journals: offset of the checksum after the last page image
  uint32_t ChecksumDelta = 0;    // what the stored page adds to the engine's checksum
};

std::atomic<TKySQLite3KeyFunction> KeyFunction{PageCodecPassword};

// The transform for the next main database file this thread opens.
thread_local std::shared_ptr<TKySQLite3PageTransform> NextOpenTransform;

constexpr size_t RealOffset = (sizeof(TKyFile) + 15) & ~size_t(15);

sqlite3_vfs* DefaultVfs(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

TKyFile* AsKy(sqlite3_file* file) {
  return reinterpret_cast<TKyFile*>(file);
}

bool Ok(int rc) {
  return rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ;
}

// Exchanges the two header strings in h (16 bytes); any other content stays.
void ExchangeHeader(unsigned char* h) {
  const auto* ours = reinterpret_cast<const unsigned char*>(KySQLite3FileHeader);
  if (std::memcmp(h, ours, HeaderSize) == 0)
    std::memcpy(h, StockHeader, HeaderSize);
  else if (std::memcmp(h, StockHeader, HeaderSize) == 0)
    std::memcpy(h, ours, HeaderSize);
}

// One whole page: a power of two from 512 to 65536 bytes at a multiple of its size.
bool IsPageAccess(int amt, sqlite3_int64 off) {
  return amt >= 512 && amt <= 65536 && (amt & (amt - 1)) == 0 && off % amt == 0;
}

uint32_t PageNoAt(sqlite3_int64 off, int pageSize) {
  return static_cast<uint32_t>(off / pageSize + 1);
}

uint32_t GetBigEndian(const void* buf) {
  const auto* b = static_cast<const unsigned char*>(buf);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

void PutBigEndian(void* buf, uint32_t value) {
  auto* b = static_cast<unsigned char*>(buf);
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

int RealRead(TKyFile* f, void* buf, int amt, sqlite3_int64 off) {
  return f->Real->pMethods->xRead(f->Real, buf, amt, off);
}

int RealWrite(TKyFile* f, const void* buf, int amt, sqlite3_int64 off) {
  return f->Real->pMethods->xWrite(f->Real, buf, amt, off);
}

// Reads one whole page of the database file in its in-memory form. A page cut short by
// the end of the file is left as the zero-filled bytes the default layer gives.
int ReadPage(TKyFile* f, void* buf, int pageSize, sqlite3_int64 off) {
  const int rc = RealRead(f, buf, pageSize, off);
  if (rc != SQLITE_OK) return rc;
  return f->Transform->DecodePage(buf, pageSize, PageNoAt(off, pageSize), false);
}

int WritePage(TKyFile* f, const void* buf, int pageSize, sqlite3_int64 off) {
  const void* out = f->Transform->EncodePage(buf, pageSize, PageNoAt(off, pageSize), false);
  if (out == nullptr) return f->Transform->EncodeError();
  return RealWrite(f, out, pageSize, off);
}

// Reads the in-memory form of the database file's bytes [off, off + amt), header string
// not yet exchanged.
int ReadPlain(TKyFile* f, void* buf, int amt, sqlite3_int64 off) {
  if (!f->Transform) return RealRead(f, buf, amt, off);
  if (IsPageAccess(amt, off)) {
    f->PageSize = amt;
    return ReadPage(f, buf, amt, off);
  }
  const int ps = f->PageSize;
  if (ps == 0) return RealRead(f, buf, amt, off);
  std::vector<unsigned char> page(static_cast<size_t>(ps));
  auto* out = static_cast<unsigned char*>(buf);
  int result = SQLITE_OK;
  for (sqlite3_int64 pos = off; pos < off + amt;) {
    const sqlite3_int64 start = pos - pos % ps;
    const sqlite3_int64 end = std::min<sqlite3_int64>(start + ps, off + amt);
    const int rc = ReadPage(f, page.data(), ps, start);
    if (!Ok(rc)) return rc;
    if (rc != SQLITE_OK) result = rc;
    std::memcpy(out + (pos - off), page.data() + (pos - start), static_cast<size_t>(end - pos));
    pos = end;
  }
  return result;
}

// Writes the in-memory form of bytes [off, off + amt) of the database file.
int WritePlain(TKyFile* f, const void* buf, int amt, sqlite3_int64 off) {
  if (!f->Transform) return RealWrite(f, buf, amt, off);
  if (IsPageAccess(amt, off)) {
    f->PageSize = amt;
    return WritePage(f, buf, amt, off);
  }
  const int ps = f->PageSize;
  if (ps == 0) return RealWrite(f, buf, amt, off);
  std::vector<unsigned char> page(static_cast<size_t>(ps));
  const auto* in = static_cast<const unsigned char*>(buf);
  for (sqlite3_int64 pos = off; pos < off + amt;) {
    const sqlite3_int64 start = pos - pos % ps;
    const sqlite3_int64 end = std::min<sqlite3_int64>(start + ps, off + amt);
    if (pos != start || end != start + ps) {
      const int rc = ReadPage(f, page.data(), ps, start);
      if (!Ok(rc)) return rc;
    }
    std::memcpy(page.data() + (pos - start), in + (pos - off), static_cast<size_t>(end - pos));
    const int rc = WritePage(f, page.data(), ps, start);
    if (rc != SQLITE_OK) return rc;
    pos = end;
  }
  return SQLITE_OK;
}

// True when the database file's bytes up to End ought to be there: it held them when it
// was opened or this connection wrote them (and has not cut them off since), or they lie
// within the pages its header records (when the file begins with a database header and
// that count is valid: the change counter at offset 24 equals the version-valid-for
// number at 92).
bool ShouldHold(TKyFile* f, sqlite3_int64 End) {
  if (End <= f->KnownSize) return true;
  unsigned char h[100];
  if (ReadPlain(f, h, sizeof h, 0) != SQLITE_OK) return false;
  const auto* ours = reinterpret_cast<const unsigned char*>(KySQLite3FileHeader);
  if (std::memcmp(h, ours, HeaderSize) != 0 && std::memcmp(h, StockHeader, HeaderSize) != 0)
    return false;
  const sqlite3_int64 pageSize = h[16] == 0 && h[17] == 1 ? 65536 : h[16] << 8 | h[17];
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return false;
  const uint32_t pages = GetBigEndian(h + 28);
  return pages != 0 && GetBigEndian(h + 24) == GetBigEndian(h + 92) && End <= pages * pageSize;
}

// A read of the database file. The default layer fills what lies past the end of the file
// with zeros and reports a short read, which the engine takes as a page of zeros: right
// for the part of a file being written that is not written yet, but for bytes the file
// ought to hold it would read another page's remains, or nothing, as valid content. Those
// are lost bytes: the file was cut while it was open, and the read fails as damage
// (SQLITE_IOERR_CORRUPTFS).
int DbRead(TKyFile* f, void* buf, int amt, sqlite3_int64 off) {
  const int rc = ReadPlain(f, buf, amt, off);
  if (rc == SQLITE_IOERR_SHORT_READ && ShouldHold(f, off + amt)) return SQLITE_IOERR_CORRUPTFS;
  if (!Ok(rc) || off >= HeaderSize) return rc;
  auto* out = static_cast<unsigned char*>(buf);
  if (off == 0 && amt >= HeaderSize) {
    ExchangeHeader(out);
    return rc;
  }
  unsigned char header[HeaderSize];
  const int rc2 = ReadPlain(f, header, HeaderSize, 0);
  if (rc2 == SQLITE_IOERR_SHORT_READ && ShouldHold(f, HeaderSize)) return SQLITE_IOERR_CORRUPTFS;
  if (!Ok(rc2)) return rc2;
  ExchangeHeader(header);
  const int n = static_cast<int>(std::min<sqlite3_int64>(HeaderSize - off, amt));
  std::memcpy(out, header + off, static_cast<size_t>(n));
  return rc;
}

int DbWrite(TKyFile* f, const void* buf, int amt, sqlite3_int64 off) {
  if (off >= HeaderSize) return WritePlain(f, buf, amt, off);
  const auto* in = static_cast<const unsigned char*>(buf);
  // The header as the engine sees it after this write, then as it goes to the file.
  unsigned char logical[HeaderSize];
  bool wasExchanged = false; // the bytes kept from the file differ from the engine's view
  if (off != 0 || amt < HeaderSize) {
    const int rc = ReadPlain(f, logical, HeaderSize, 0);
    if (!Ok(rc)) return rc;
    unsigned char stored[HeaderSize];
    std::memcpy(stored, logical, HeaderSize);
    ExchangeHeader(logical);
    wasExchanged = std::memcmp(stored, logical, HeaderSize) != 0;
  }
  const int n = static_cast<int>(std::min<sqlite3_int64>(HeaderSize - off, amt));
  std::memcpy(logical + off, in, static_cast<size_t>(n));
  unsigned char stored[HeaderSize];
  std::memcpy(stored, logical, HeaderSize);
  ExchangeHeader(stored);
  if (!wasExchanged && std::memcmp(stored, logical, HeaderSize) == 0)
    return WritePlain(f, buf, amt, off);
  const sqlite3_int64 total = std::max<sqlite3_int64>(HeaderSize, off + amt);
  std::vector<unsigned char> out(static_cast<size_t>(total));
  std::memcpy(out.data(), stored, HeaderSize);
  if (off + amt > HeaderSize)
    std::memcpy(out.data() + HeaderSize, in + (HeaderSize - off),
                static_cast<size_t>(off + amt - HeaderSize));
  return WritePlain(f, out.data(), static_cast<int>(total), 0);
}

// A page image of a rollback journal: a page-sized access at a record position. The
// journal's headers lie at multiples of the sector size and its page images 4 bytes after
// the start of a record, so at 4 modulo 8; every other field is 4 bytes long, except the
// name of a super-journal. The database's page size is not needed, so a hot journal is
// recognised before the engine has read a page of the database.
bool IsJournalPage(TKyFile* f, int amt, sqlite3_int64 off) {
  return f->Db != nullptr && f->Db->Transform && amt >= 512 && amt <= 65536 &&
         (amt & (amt - 1)) == 0 && off % 8 == 4;
}

int JournalPageNo(TKyFile* f, sqlite3_int64 off, uint32_t& pageNo) {
  if (f->RecordAt == off - 4) {
    pageNo = f->RecordValue;
    return SQLITE_OK;
  }
  unsigned char b[4];
  const int rc = RealRead(f, b, 4, off - 4);
  if (rc != SQLITE_OK) return rc;
  pageNo = GetBigEndian(b);
  return SQLITE_OK;
}

// The engine's journal checksum of a page image adds every 200th byte, counted back from
// the end of the page. The layer stores the checksum of the page image as it is stored, so
// a journal reads as a valid one whatever transform (or none) it is played back through:
// played back under another key, or none, the stored pages go back to the file unchanged.
uint32_t ChecksumSample(const unsigned char* page, int size) {
  uint32_t sum = 0;
  for (int i = size - 200; i > 0; i -= 200)
    sum += page[i];
  return sum;
}

int JournalRead(TKyFile* f, void* buf, int amt, sqlite3_int64 off) {
  const int rc = RealRead(f, buf, amt, off);
  if (rc == SQLITE_OK && amt == 4 && off == f->ChecksumAt)
    PutBigEndian(buf, GetBigEndian(buf) - f->ChecksumDelta);
  if (rc != SQLITE_OK || !IsJournalPage(f, amt, off)) return rc;
  uint32_t pageNo = 0;
  const int rc2 = JournalPageNo(f, off, pageNo);
  if (rc2 != SQLITE_OK) return rc2;
  auto* page = static_cast<unsigned char*>(buf);
  const uint32_t stored = ChecksumSample(page, amt);
  const int rc3 = f->Db->Transform->DecodePage(buf, amt, pageNo, true);
  if (pageNo == 1) ExchangeHeader(page);
  f->ChecksumAt = off + amt;
  f->ChecksumDelta = stored - ChecksumSample(page, amt);
  return rc3;
}

int JournalWrite(TKyFile* f, const void* buf, int amt, sqlite3_int64 off) {
  if (amt == 4) {
    f->RecordAt = off;
    f->RecordValue = GetBigEndian(buf);
    if (off != f->ChecksumAt) return RealWrite(f, buf, amt, off);
    unsigned char checksum[4];
    PutBigEndian(checksum, f->RecordValue + f->ChecksumDelta);
    return RealWrite(f, checksum, amt, off);
  }
  if (!IsJournalPage(f, amt, off)) return RealWrite(f, buf, amt, off);
  uint32_t pageNo = 0;
  const int rc = JournalPageNo(f, off, pageNo);
  if (rc != SQLITE_OK) return rc;
  // Page 1 is journalled as the file holds it, with the system's header string.
  const auto* page = static_cast<const unsigned char*>(buf);
  std::vector<unsigned char> first;
  if (pageNo == 1) {
    first.assign(page, page + amt);
    ExchangeHeader(first.data());
    page = first.data();
  }
  const void* out = f->Db->Transform->EncodePage(page, amt, pageNo, true);
  if (out == nullptr) return f->Db->Transform->EncodeError();
  f->ChecksumAt = off + amt;
  f->ChecksumDelta = ChecksumSample(static_cast<const unsigned char*>(out), amt) -
                     ChecksumSample(static_cast<const unsigned char*>(buf), amt);
  return RealWrite(f, out, amt, off);
}

// ---------------------------------------------------------------------------
// I/O methods

int KyClose(sqlite3_file* file) {
  TKyFile* f = AsKy(file);
  const int rc = f->Real->pMethods->xClose(f->Real);
  f->~TKyFile();
  file->pMethods = nullptr;
  return rc;
}

int KyRead(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
  TKyFile* f = AsKy(file);
  try {
    switch (f->Kind) {
    case TFileKind::MainDb:
      return DbRead(f, buf, amt, off);
    case TFileKind::MainJournal:
      return JournalRead(f, buf, amt, off);
    case TFileKind::Other:
      break;
    }
    return RealRead(f, buf, amt, off);
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
}

int KyWrite(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
  TKyFile* f = AsKy(file);
  try {
    switch (f->Kind) {
    case TFileKind::MainDb: {
      const int rc = DbWrite(f, buf, amt, off);
      if (rc == SQLITE_OK) f->KnownSize = std::max(f->KnownSize, off + amt);
      return rc;
    }
    case TFileKind::MainJournal:
      return JournalWrite(f, buf, amt, off);
    case TFileKind::Other:
      break;
    }
    return RealWrite(f, buf, amt, off);
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
}

int KyTruncate(sqlite3_file* file, sqlite3_int64 size) {
  TKyFile* f = AsKy(file);
  const int rc = f->Real->pMethods->xTruncate(f->Real, size);
  if (rc == SQLITE_OK) f->KnownSize = std::min(f->KnownSize, size);
  return rc;
}

int KySync(sqlite3_file* file, int flags) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xSync(r, flags);
}

int KyFileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xFileSize(r, size);
}

int KyLock(sqlite3_file* file, int lock) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xLock(r, lock);
}

int KyUnlock(sqlite3_file* file, int lock) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xUnlock(r, lock);
}

int KyCheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xCheckReservedLock(r, out);
}

int KyFileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xFileControl(r, op, arg);
}

int KySectorSize(sqlite3_file* file) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xSectorSize(r);
}

int KyDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* r = AsKy(file)->Real;
  return r->pMethods->xDeviceCharacteristics(r);
}

int KyShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* r = AsKy(file)->Real;
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmMap == nullptr) return SQLITE_IOERR_SHMMAP;
  return r->pMethods->xShmMap(r, region, size, extend, out);
}

int KyShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* r = AsKy(file)->Real;
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmLock == nullptr) return SQLITE_IOERR_SHMLOCK;
  return r->pMethods->xShmLock(r, offset, n, flags);
}

void KyShmBarrier(sqlite3_file* file) {
  sqlite3_file* r = AsKy(file)->Real;
  if (r->pMethods->iVersion >= 2 && r->pMethods->xShmBarrier != nullptr)
    r->pMethods->xShmBarrier(r);
}

int KyShmUnmap(sqlite3_file* file, int deleteFlag) {
  sqlite3_file* r = AsKy(file)->Real;
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmUnmap == nullptr) return SQLITE_OK;
  return r->pMethods->xShmUnmap(r, deleteFlag);
}

// Version 2: shared memory, but no xFetch/xUnfetch, so the engine never maps the file.
const sqlite3_io_methods KyIoMethods = {2,
                                        KyClose,
                                        KyRead,
                                        KyWrite,
                                        KyTruncate,
                                        KySync,
                                        KyFileSize,
                                        KyLock,
                                        KyUnlock,
                                        KyCheckReservedLock,
                                        KyFileControl,
                                        KySectorSize,
                                        KyDeviceCharacteristics,
                                        KyShmMap,
                                        KyShmLock,
                                        KyShmBarrier,
                                        KyShmUnmap,
                                        nullptr,
                                        nullptr};

TKyFile* KyFileOf(sqlite3_file* file) {
  return file != nullptr && file->pMethods == &KyIoMethods ? AsKy(file) : nullptr;
}

// ---------------------------------------------------------------------------
// The layer

// The system's open call of the default layer, and the error of the first open call that
// failed on this thread since FirstOpenError was last cleared (0 for none). The default
// layer tries a file it cannot open for writing once more for reading only, and that
// second failure (the file not being there, when it could not be made) would hide the
// first one (a full disk or folder): the first is the reason.
using TSystemOpen = int (*)(const char*, int, int);
std::atomic<TSystemOpen> SystemOpen{nullptr};
thread_local int FirstOpenError = 0;

int RecordingOpen(const char* path, int flags, int mode) {
  const int fd = SystemOpen.load()(path, flags, mode);
  if (fd < 0 && FirstOpenError == 0) FirstOpenError = errno;
  return fd;
}

int KyOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  auto* f = new (file) TKyFile();
  f->Base.pMethods = nullptr;
  f->Real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RealOffset);
  f->Real->pMethods = nullptr;
  FirstOpenError = 0;
  const int rc = real->xOpen(real, name, f->Real, flags, outFlags);
  if (rc != SQLITE_OK) {
    const int reason = FirstOpenError;
    if (f->Real->pMethods != nullptr) f->Real->pMethods->xClose(f->Real);
    f->~TKyFile();
    file->pMethods = nullptr;
    // The default layer's last error is the system's error number as it stands when the
    // engine asks for it: the first failure's.
    if (reason != 0) errno = reason;
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->Kind = TFileKind::MainDb;
    f->Transform = std::move(NextOpenTransform);
    NextOpenTransform = nullptr;
    if (f->Real->pMethods->xFileSize(f->Real, &f->KnownSize) != SQLITE_OK) f->KnownSize = 0;
  } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name != nullptr) {
    f->Kind = TFileKind::MainJournal;
    f->Db = KyFileOf(sqlite3_database_file_object(name));
  }
  f->Base.pMethods = &KyIoMethods;
  return SQLITE_OK;
}

int KyDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xDelete(real, name, syncDir);
}

int KyAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xAccess(real, name, flags, out);
}

int KyFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xFullPathname(real, name, n, out);
}

void* KyDlOpen(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xDlOpen(real, name);
}

void KyDlError(sqlite3_vfs* vfs, int n, char* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  real->xDlError(real, n, out);
}

void (*KyDlSym(sqlite3_vfs* vfs, void* lib, const char* sym))(void) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xDlSym(real, lib, sym);
}

void KyDlClose(sqlite3_vfs* vfs, void* lib) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  real->xDlClose(real, lib);
}

int KyRandomness(sqlite3_vfs* vfs, int n, char* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xRandomness(real, n, out);
}

int KySleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xSleep(real, microseconds);
}

int KyCurrentTime(sqlite3_vfs* vfs, double* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xCurrentTime(real, out);
}

int KyGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xGetLastError ? real->xGetLastError(real, n, out) : 0;
}

int KyCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* real = DefaultVfs(vfs);
  return real->xCurrentTimeInt64(real, out);
}

int Register() {
  sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  if (real == nullptr) return SQLITE_ERROR;
  // The default layer's open call is watched for the reason of a failed open (RecordingOpen).
  if (real->iVersion >= 3 && real->xGetSystemCall != nullptr && real->xSetSystemCall != nullptr)
    if (const auto open = reinterpret_cast<TSystemOpen>(real->xGetSystemCall(real, "open"))) {
      SystemOpen = open;
      real->xSetSystemCall(real, "open", reinterpret_cast<sqlite3_syscall_ptr>(RecordingOpen));
    }
  static sqlite3_vfs vfs;
  vfs.iVersion = 2;
  vfs.szOsFile = static_cast<int>(RealOffset) + real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = KySQLite3VfsName;
  vfs.pAppData = real;
  vfs.xOpen = KyOpen;
  vfs.xDelete = KyDelete;
  vfs.xAccess = KyAccess;
  vfs.xFullPathname = KyFullPathname;
  vfs.xDlOpen = KyDlOpen;
  vfs.xDlError = KyDlError;
  vfs.xDlSym = KyDlSym;
  vfs.xDlClose = KyDlClose;
  vfs.xRandomness = KyRandomness;
  vfs.xSleep = KySleep;
  vfs.xCurrentTime = KyCurrentTime;
  vfs.xGetLastError = KyGetLastError;
  vfs.xCurrentTimeInt64 = real->iVersion >= 2 ? KyCurrentTimeInt64 : nullptr;
  if (vfs.xCurrentTimeInt64 == nullptr) vfs.iVersion = 1;
  return sqlite3_vfs_register(&vfs, 0);
}

TKyFile* DbFileOf(sqlite3* db, const char* schema) {
  sqlite3_file* file = nullptr;
  if (db == nullptr || sqlite3_file_control(db, schema ? schema : "main", SQLITE_FCNTL_FILE_POINTER,
                                            &file) != SQLITE_OK)
    return nullptr;
  TKyFile* f = KyFileOf(file);
  return f != nullptr && f->Kind == TFileKind::MainDb ? f : nullptr;
}

} // namespace

int KySQLite3VfsRegister() {
  static const int rc = Register();
  return rc;
}

int KySQLite3SetPageTransform(sqlite3* Db, const char* Schema,
                              std::shared_ptr<TKySQLite3PageTransform> Transform) {
  TKyFile* f = DbFileOf(Db, Schema);
  if (f == nullptr) return SQLITE_NOTFOUND;
  f->Transform = std::move(Transform);
  return SQLITE_OK;
}

std::shared_ptr<TKySQLite3PageTransform> KySQLite3GetPageTransform(sqlite3* Db,
                                                                   const char* Schema) {
  TKyFile* f = DbFileOf(Db, Schema);
  return f != nullptr ? f->Transform : nullptr;
}

void KySQLite3SetNextOpenTransform(std::shared_ptr<TKySQLite3PageTransform> Transform) {
  NextOpenTransform = std::move(Transform);
}

TKySQLite3KeyFunction KySQLite3SetKeyFunction(TKySQLite3KeyFunction Function) {
  return KeyFunction.exchange(Function);
}

int KySQLite3Key(sqlite3* Db, const void* Key, int KeyLength) {
  const TKySQLite3KeyFunction function = KeyFunction.load();
  if (function != nullptr) return function(Db, Key, KeyLength);
  return Key == nullptr || KeyLength == 0 ? SQLITE_OK : SQLITE_ERROR;
}
