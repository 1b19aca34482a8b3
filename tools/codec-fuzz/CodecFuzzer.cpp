// Fuzz target of the page codec: any bytes, stored as a keyed database file (and in one
// mode with a hot journal beside it), are read through the file layer and the codec
// without a crash, whatever the engine then reports.
//
// The first byte chooses the mode and the page size. Mode 0 encrypts the rest page by page
// under the key, so the engine sees the bytes as the plain database image; mode 1 stores
// the rest as it is (cipher text of no key); mode 2 encrypts the first half as the database
// and stores the second half as its rollback journal.
#include "database/KySQLite3Codec.h"
#include "database/KySQLite3Vfs.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const uint8_t* KeyMaterial() {
  static uint8_t material[PAGE_CODEC_KEY_SIZE];
  static const bool derived = (PageCodecDeriveKey("fuzz", 4, material), true);
  (void)derived;
  return material;
}

// data padded to whole pages, each encrypted with its page number as the codec stores it.
std::vector<uint8_t> Encrypt(const uint8_t* data, size_t size, int pageSize) {
  std::vector<uint8_t> file(data, data + size);
  file.resize((size + pageSize - 1) / pageSize * pageSize);
  TPageCodecRec ctx{};
  ctx.MainEncryptionOn = 1;
  AesEncryptKey256(KeyMaterial(), ctx.MainSchedule);
  CodecSizeChange(&ctx, pageSize, 0);
  for (size_t at = 0; at < file.size(); at += pageSize) {
    const auto* out = static_cast<uint8_t*>(
        CodecPage(&ctx, file.data() + at, static_cast<uint32_t>(at / pageSize + 1), 6));
    std::copy(out, out + pageSize, file.begin() + at);
  }
  std::free(ctx.PageBuffer);
  return file;
}

void Store(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void Run(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
    for (int rows = 0; rows < 1000 && sqlite3_step(stmt) == SQLITE_ROW; ++rows) {
    }
  sqlite3_finalize(stmt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18) || KySQLite3VfsRegister() != SQLITE_OK) return 0;
  static const std::string path = "/tmp/vellumor-codec-fuzz-" + std::to_string(getpid()) + ".dorv";
  const std::string journal = path + "-journal";
  const int mode = data[0] % 3;
  const int pageSize = 512 << ((data[0] >> 2) % 4);
  ++data, --size;
  std::remove(journal.c_str());
  if (mode == 1) {
    Store(path, data, size);
  } else {
    const size_t dbSize = mode == 2 ? size / 2 : size;
    const std::vector<uint8_t> file = Encrypt(data, dbSize, pageSize);
    Store(path, file.data(), file.size());
    if (mode == 2) Store(journal, data + dbSize, size - dbSize);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, KySQLite3VfsName) == SQLITE_OK &&
      sqlite3_key(db, KeyMaterial(), -PAGE_CODEC_KEY_SIZE) == SQLITE_OK) {
    Run(db, "PRAGMA integrity_check");
    Run(db, "SELECT * FROM sqlite_master");
  }
  sqlite3_close(db);
  std::remove(path.c_str());
  std::remove(journal.c_str());
  return 0;
}
