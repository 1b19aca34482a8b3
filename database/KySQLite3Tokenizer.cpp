// The "UNIFOLD" full-text tokenizer: one cursor per text, one token buffer per cursor, each
// character decoded, tested, folded and encoded in place.
//
// These functions are called by the database engine and never throw: failures are result
// codes (0 success, 7 out of memory, 101 no more tokens).

#include "database/KySQLite3Tokenizer.h"

#include <cstdlib>
#include <cstring>

#include "database/KySQLite3Api.h"
#include "database/KySQLite3TokenizerUtils.h"

namespace {

constexpr int kOk = 0;
constexpr int kNoMem = 7;
constexpr int kDone = 101;
constexpr int32_t kGrowStep = 32;
constexpr int32_t kMinRoom = 6; // the longest UTF-8 sequence the encoder writes

constexpr sqlite3_tokenizer_module UnifoldTokenizerModule = {
    0,
    UnifoldTokenizerCreate,
    UnifoldTokenizerDestroy,
    UnifoldTokenizerOpen,
    UnifoldTokenizerClose,
    UnifoldTokenizerNext,
};

} // namespace

int UnifoldTokenizerCreate(int, const char* const*, sqlite3_tokenizer** ppTokenizer) {
  auto* tokenizer = static_cast<sqlite3_tokenizer*>(std::calloc(1, sizeof(sqlite3_tokenizer)));
  if (tokenizer == nullptr) return kNoMem;
  *ppTokenizer = tokenizer;
  return kOk;
}

int UnifoldTokenizerDestroy(sqlite3_tokenizer* pTokenizer) {
  std::free(pTokenizer);
  return kOk;
}

int UnifoldTokenizerOpen(sqlite3_tokenizer*, const char* pInput, int nBytes,
                         sqlite3_tokenizer_cursor** ppCursor) {
  auto* cursor =
      static_cast<TUnifoldTokenizerCursorRec*>(std::calloc(1, sizeof(TUnifoldTokenizerCursorRec)));
  if (cursor == nullptr) return kNoMem;
  cursor->input = pInput;
  cursor->readPos = pInput;
  if (pInput == nullptr)
    cursor->bytesLeft = 0;
  else if (nBytes < 0)
    cursor->bytesLeft = static_cast<int32_t>(std::strlen(pInput));
  else
    cursor->bytesLeft = nBytes;
  cursor->isNonWordChar = IsNonWordChar;
  cursor->foldChar = FoldChar;
  *ppCursor = &cursor->base;
  return kOk;
}

int UnifoldTokenizerClose(sqlite3_tokenizer_cursor* pCursor) {
  auto* cursor = reinterpret_cast<TUnifoldTokenizerCursorRec*>(pCursor);
  std::free(cursor->tokenBuffer);
  std::free(cursor);
  return kOk;
}

int UnifoldTokenizerNext(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes,
                         int* piStartOffset, int* piEndOffset, int* piPosition) {
  auto* c = reinterpret_cast<TUnifoldTokenizerCursorRec*>(pCursor);
  uint32_t cp = 0;
  int len = 0;
  // Skip separators up to the first word character.
  for (;;) {
    if (c->bytesLeft <= 0) return kDone;
    len = Utf8DecodeChar(c->readPos, c->bytesLeft, cp);
    if (!c->isNonWordChar(cp)) break;
    c->readPos += len;
    c->bytesLeft -= len;
  }
  const char* tokenStart = c->readPos;
  int32_t w = 0;
  int32_t r = c->capacity;
  for (;;) {
    c->readPos += len;
    c->bytesLeft -= len;
    if (r < kMinRoom) {
      // Grow by one step and go on writing at the old room: this cut of long words is what
      // stored indexes hold, so it must stay exactly so.
      int32_t capacity = c->capacity + kGrowStep;
      auto* buffer = static_cast<char*>(std::realloc(c->tokenBuffer, size_t(capacity)));
      if (buffer == nullptr) return kNoMem;
      c->tokenBuffer = buffer;
      c->capacity = capacity;
      w = r;
      r = capacity - w;
    }
    int written = Utf8EncodeChar(c->foldChar(cp), c->tokenBuffer + w);
    w += written;
    r -= written;
    if (c->bytesLeft <= 0) break;
    len = Utf8DecodeChar(c->readPos, c->bytesLeft, cp);
    if (c->isNonWordChar(cp)) break;
  }
  *ppToken = c->tokenBuffer;
  *pnBytes = w;
  *piStartOffset = static_cast<int>(tokenStart - c->input);
  *piEndOffset = static_cast<int>(c->readPos - c->input);
  *piPosition = c->tokenCounter++;
  return kOk;
}

const sqlite3_tokenizer_module* GetUnifoldTokenizerModule() {
  return &UnifoldTokenizerModule;
}
