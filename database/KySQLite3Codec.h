// The page codec of the database library: AES-256 in CBC mode over each whole page of a
// database file and over the page images of its rollback journal, with a key derived from
// a password by PBKDF2-HMAC-SHA256.
//
// Page format. Every page is encrypted whole and at its own size (no bytes reserved), page
// 1 with its header string included. The initialisation vector of a page is its page number
// as an unsigned 32-bit little-endian value written four times. The key material is 60
// bytes: PBKDF2-HMAC-SHA256 of the password bytes with the fixed salt PageCodecSalt and
// 1024 iterations; its first 32 bytes are the AES-256 key.
//
// The engine has no codec interface of its own here, so the codec sits in the database
// file layer (KySQLite3Vfs.h) as the page transform of a main database file: pages are
// deciphered on their way from the file or the journal and enciphered on their way to
// them. ATTACH hands its key to the codec through a rewrite of the statement (see
// sqlite3_prepare_v2 below): a text or blob key attaches with its bytes, a missing or NULL
// key shares the main database's key material, an integer or real key fails with "Invalid
// key value"; VACUUM's own ATTACH is keyed the same way and drops a pending page-size
// change when the main database is keyed. A keyed connection keeps its temporary files in
// memory, and a keyed file refuses (SQLITE_IOERR_AUTH) a switch to a write-ahead log and
// any page 1 that declares a page size other than the one its pages are written in, so no
// page reaches a file unencrypted or encrypted in pieces of another size.
#pragma once

#include "database/KySQLite3Cipher.h"

#include <sqlite3.h>

#include <cstdint>

// The fixed salt of the key derivation, the same in both programs.
inline constexpr uint8_t PageCodecSalt[16] = {0x3e, 0x7a, 0x91, 0xc4, 0xd2, 0x08, 0x6b, 0xf5,
                                              0xa0, 0xc7, 0xe3, 0x19, 0x2d, 0x4b, 0x86, 0xfa};
inline constexpr int PAGE_CODEC_ITERATIONS = 1024;
inline constexpr int PAGE_CODEC_KEY_SIZE = 60;

// The codec context of one database file.
struct TPageCodecRec {
  int32_t MainEncryptionOn; // pages written to the database file are encrypted
  TAesKeySchedule MainSchedule;
  int32_t JournalEncryptionOn; // pages written to the journal are encrypted
  TAesKeySchedule JournalSchedule;
  int32_t DecryptionOn; // pages read are decrypted
  TAesKeySchedule DecryptionSchedule;
  uint8_t KeyMaterial[PAGE_CODEC_KEY_SIZE];
  int32_t PageSize;    // as last reported
  uint8_t* PageBuffer; // PageSize bytes for encrypted output, owned
};

// Derives the 60 bytes of key material from a password of length bytes (length above 0).
void PageCodecDeriveKey(const void* password, int length, uint8_t* material);

// Codes one page of context->PageSize bytes by mode: 3 (and 0, 2) decrypts a page read from
// the database file or a journal in place when decryption is on and returns data; 6 encrypts
// a page for the database file into the page buffer (when main encryption is on) and returns
// the buffer; 7 does the same for a journal with the journal schedule. data is never changed
// by modes 6 and 7. Returns nullptr for any other mode, or when the page buffer is missing.
void* CodecPage(void* context, void* data, uint32_t pageNo, int mode);
// The page size is now pageSize: stores it and reallocates the page buffer when it changed
// (the buffer is nullptr when that fails). reserved is ignored.
void CodecSizeChange(void* context, int pageSize, int reserved);
// Frees the page buffer and the context.
void CodecFree(void* context);

// The key operation behind the database object's Password (see KySQLite3Key). On a
// connection that has not read a page yet (just opened or created) it attaches the key as
// sqlite3_key does; on a connection in use it re-encrypts the main database under the new
// key (none for a nil key or a length of 0) with sqlite3_rekey, so that a file never holds
// pages under two keys. Returns the engine result code.
int PageCodecPassword(sqlite3* db, const void* pKey, int nKey);

extern "C" {

// Attaches, replaces or removes the codec of database nDb of the connection (0 is the main
// database). A nullptr key, or a length of 0 or less other than -60, removes the codec; a
// length of -60 takes 60 bytes of finished key material. Returns 0, 7 when memory runs
// out, or 1 when the database is a file that was not opened through the system's file
// layer and so cannot be encrypted.
int sqlite3CodecAttach(sqlite3* db, int nDb, const void* pKey, int nKey);

// The key material of database nDb's codec with the length -60, or nullptr and 0.
void sqlite3CodecGetKey(sqlite3* db, int nDb, void** pKey, int* nKey);

// sqlite3CodecAttach on the main database.
int sqlite3_key(sqlite3* db, const void* pKey, int nKey);

// The codec also wraps the engine's statement entry points (declared in sqlite3.h):
// sqlite3_prepare, sqlite3_prepare_v2, sqlite3_prepare_v3 and their UTF-16 forms prepare an
// ATTACH statement with its key (NULL when it gives none) handed to the codec's SQL
// function "vellumor_attach_key", which the engine evaluates right before it opens the
// attached file, and pass every other statement on unchanged (the tail points into the
// text given, as the engine's own would; sqlite3_sql gives an ATTACH's rewritten text);
// sqlite3_step drops, after each step, a codec that the step's ATTACH left unused (an
// in-memory or temporary database, or an ATTACH that failed before opening its file).

// Re-encrypts the main database under a new key (nullptr or a length of 0 or less: no key)
// in one write transaction, page by page. Calls the connection's progress handler every
// interval pages (a non-zero answer ends with 4, SQLITE_ABORT) and stops with 9
// (SQLITE_INTERRUPT) when the connection is interrupted. On any failure the old key and
// content stay in force. Returns 0 or the failing result code; 1 inside an open
// transaction or on a database in write-ahead-log mode.
int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey);
}
