// Fuzz target of the "UNIFOLD" tokenizer: any bytes, tokenized with one cursor, give tokens
// in ascending, non-overlapping input ranges with consecutive positions, and the cursor ends.

#include "database/KySQLite3Tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const sqlite3_tokenizer_module* m = GetUnifoldTokenizerModule();
  sqlite3_tokenizer* tokenizer = nullptr;
  if (m->xCreate(0, nullptr, &tokenizer) != 0) return 0;
  sqlite3_tokenizer_cursor* cursor = nullptr;
  if (m->xOpen(tokenizer, reinterpret_cast<const char*>(data), int(size), &cursor) == 0) {
    const char* token = nullptr;
    int bytes = 0, start = 0, end = 0, position = 0, previousEnd = 0, expected = 0;
    while (m->xNext(cursor, &token, &bytes, &start, &end, &position) == 0) {
      if (bytes <= 0 || start < previousEnd || end <= start || size_t(end) > size ||
          position != expected)
        std::abort();
      volatile char last = token[bytes - 1];
      (void)last;
      previousEnd = end;
      ++expected;
    }
    m->xClose(cursor);
  }
  m->xDestroy(tokenizer);
  return 0;
}
