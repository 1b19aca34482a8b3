// The file layer through which the binding opens every database file: a file system layer
// (VFS) of the engine, named "vellumor", over the engine's default one.
//
// File header. The database files of the system carry the 16 bytes "Vellumor DB 1.1" and
// a NUL at offset 0 where the engine's own format writes "SQLite format 3" and a NUL. The
// layer exchanges the two strings in bytes 0-15 of a main database file as they pass
// between the engine and the disk, in both directions. So the engine reads a file of the
// system as one of its own, writes its header as the system's, and sees the system's
// string in a stock database file, which it refuses on the first read with result code 26
// (SQLITE_NOTADB). Every other byte, every other file (journals, temporary files) and
// every other header passes unchanged: an empty file opens and gets the header with its
// first write. Locking and shared memory are forwarded to the default layer unchanged;
// memory-mapped I/O is never offered, so every page goes through the layer.
//
// Page transform. A main database file may carry a page transform (the seam for a page
// codec): an object that turns whole pages between their stored and their in-memory form.
// The layer recognises whole-page I/O by its shape and calls the transform:
// - main database file: a read or write of one page (a power of two from 512 to 65536
//   bytes at a multiple of that size; page number = offset / size + 1). Other reads and
//   writes of the main file (the engine's header probes) are served through the enclosing
//   whole pages once the page size is known from a whole-page access.
// - rollback journal of that file: each page image (a read or write of exactly one page
//   size at a record position); its page number is the 4-byte big-endian value stored
//   before it, as the journal format lays it out. A page 1 image keeps the system's header
//   string, and the checksum after each image is that of the stored bytes, so a journal
//   plays back whole through any transform or none.
// The header exchange works on the in-memory side of the transform: a page 1 is decoded
// before its header string is compared, and encoded after the string was exchanged.
// Statement journals, write-ahead logs and temporary files are not transformed.
//
// Cut files. The default layer answers a read past the end of a file with zeros and
// SQLITE_IOERR_SHORT_READ, which the engine takes as pages not written yet. For a main
// database file that holds for bytes it never had; bytes it had when it was opened, or
// that its connection wrote since (and did not cut off itself), or that lie within the
// pages its header records, were lost while it was open (a copy over it, a sync tool): such
// a read fails with SQLITE_IOERR_CORRUPTFS instead of handing the engine a page of zeros.
//
// Reasons. A file the layer cannot open leaves the system's error number of its first
// failed open call as the last error (sqlite3_system_errno), not that of the default
// layer's retry for reading only: a journal that cannot be made in a full folder is told
// as "No space left on device", not as the missing file of the retry.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>

// The header string of the system's database files (16 bytes with the NUL).
inline constexpr char KySQLite3FileHeader[16] = "Vellumor DB 1.1";

// The name under which the layer is registered with the engine.
inline constexpr const char* KySQLite3VfsName = "vellumor";

// Registers the layer with the engine (once; later calls return the first result). It is
// not made the default layer: the binding names it on every open. Returns the engine's
// result code.
int KySQLite3VfsRegister();

// The transform of the pages of one database file and its rollback journal. Its methods are
// called on the thread that uses the connection; they must not throw.
class TKySQLite3PageTransform {
public:
  virtual ~TKySQLite3PageTransform() = default;

  // Turns Page (PageSize bytes, page number PageNo, read from the database file or, with
  // FromJournal, from its journal) into its in-memory form, in place. Returns SQLITE_OK or
  // the engine result code to report for the read.
  virtual int DecodePage(void* Page, int PageSize, uint32_t PageNo, bool FromJournal) = 0;

  // The bytes to store for Page (PageSize bytes, page number PageNo) about to be written to
  // the database file or, with ToJournal, to its journal: Page itself when nothing changes,
  // else a buffer of the transform that stays valid until its next call. Page must not be
  // changed. nullptr fails the write with EncodeError().
  virtual const void* EncodePage(const void* Page, int PageSize, uint32_t PageNo,
                                 bool ToJournal) = 0;

  // The engine result code of a write whose EncodePage gave nullptr: out of memory, unless
  // the transform refused that page for a reason of its own.
  virtual int EncodeError() const { return SQLITE_IOERR_NOMEM; }
};

// Installs Transform (nullptr removes it) on the database file of the schema ("main",
// "temp" or an attached name; nullptr means "main") of the connection. The transform
// applies from the next read or write on; pages the engine already holds in its cache are
// not read again. Returns SQLITE_OK, or SQLITE_NOTFOUND when the schema has no file opened
// through this layer (an in-memory database, an unknown schema, a file of another layer).
int KySQLite3SetPageTransform(sqlite3* Db, const char* Schema,
                              std::shared_ptr<TKySQLite3PageTransform> Transform);

// The transform installed on that database file, or nullptr.
std::shared_ptr<TKySQLite3PageTransform> KySQLite3GetPageTransform(sqlite3* Db, const char* Schema);

// Installs Transform on the next main database file that the calling thread opens through
// the layer (nullptr: none), before the engine reads a byte of it; once installed, it
// applies to that file only. The engine's ATTACH opens a file and reads its schema in one
// call: this is how a page codec reaches an attached file in time.
void KySQLite3SetNextOpenTransform(std::shared_ptr<TKySQLite3PageTransform> Transform);

// The key operation of the page codec: attaches (Key of KeyLength bytes), replaces or, with
// a nil Key or a length of 0, removes the codec of the connection's main database, and
// returns an engine result code. It is the page codec's PageCodecPassword (a key for a
// connection that has read nothing yet, a re-encryption for one in use) unless replaced
// with KySQLite3SetKeyFunction; the binding calls it through KySQLite3Key for a database's
// password.
using TKySQLite3KeyFunction = int (*)(sqlite3* Db, const void* Key, int KeyLength);
// Installs Function (nullptr removes it) and returns the one installed before.
TKySQLite3KeyFunction KySQLite3SetKeyFunction(TKySQLite3KeyFunction Function);
// Calls the installed key operation; without one a key cannot be honoured and the result
// is SQLITE_ERROR (a nil key or a length of 0 then succeeds: there is nothing to remove).
int KySQLite3Key(sqlite3* Db, const void* Key, int KeyLength);
