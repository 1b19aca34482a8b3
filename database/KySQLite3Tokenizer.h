// The "UNIFOLD" full-text tokenizer: splits a UTF-8 text into words of word characters
// (IsNonWordChar) and hands each out case-folded (FoldChar), for the engine's full-text
// module (FTS3).
//
// The words of a stored full-text index are those this tokenizer produced when the file was
// written, so its output, including the way it cuts long words (see UnifoldTokenizerNext),
// is part of the database file format.
#pragma once

#include <cstdint>

// The engine's tokenizer interface (module version 0), in the engine's own layout.
struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer {
  const sqlite3_tokenizer_module* pModule; // filled in by the engine
};
struct sqlite3_tokenizer_cursor {
  sqlite3_tokenizer* pTokenizer; // filled in by the engine after open
};
struct sqlite3_tokenizer_module {
  int iVersion;
  int (*xCreate)(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);
  int (*xDestroy)(sqlite3_tokenizer* pTokenizer);
  int (*xOpen)(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes,
               sqlite3_tokenizer_cursor** ppCursor);
  int (*xClose)(sqlite3_tokenizer_cursor* pCursor);
  int (*xNext)(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes,
               int* piStartOffset, int* piEndOffset, int* piPosition);
};

// One text being tokenized; made by UnifoldTokenizerOpen, freed by UnifoldTokenizerClose.
struct TUnifoldTokenizerCursorRec {
  sqlite3_tokenizer_cursor base;
  const char* input;               // start of the UTF-8 input
  const char* readPos;             // next byte to read
  int32_t bytesLeft;               // bytes from readPos to the end of the input
  int32_t tokenCounter;            // position number of the next token, from 0
  char* tokenBuffer;               // the cursor's one token buffer (nullptr until the first token)
  int32_t capacity;                // allocated bytes of tokenBuffer; grows by 32, never shrinks
  bool (*isNonWordChar)(uint32_t); // the word test: IsNonWordChar
  uint32_t (*foldChar)(uint32_t);  // the fold: FoldChar
};

// Makes a tokenizer object (the engine's base record alone; there are no settings, the
// arguments are ignored). Returns 0 (SQLITE_OK), or 7 (SQLITE_NOMEM) and hands out nothing.
int UnifoldTokenizerCreate(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);

// Frees a tokenizer object made by UnifoldTokenizerCreate. Returns 0.
int UnifoldTokenizerDestroy(sqlite3_tokenizer* pTokenizer);

// Opens a cursor over nBytes bytes at pInput; a negative nBytes means up to the first NUL
// byte, a null pInput an empty text. Returns 0, or 7 and hands out nothing.
int UnifoldTokenizerOpen(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes,
                         sqlite3_tokenizer_cursor** ppCursor);

// Frees the cursor and its token buffer. Returns 0.
int UnifoldTokenizerClose(sqlite3_tokenizer_cursor* pCursor);

// Hands out the next word: the folded token (valid until the next call on the cursor), its
// byte length, the byte offsets of the raw word in the input (start, and just past its last
// character) and its position (0, 1, ...). Returns 0, 101 (SQLITE_DONE) when no word is left,
// or 7 when the token buffer cannot grow.
//
// The token buffer grows by 32 bytes whenever a character is to be written with fewer than 6
// bytes of room left, and writing then goes on at the offset equal to the room that was
// left; so a word longer than the buffer keeps its first bytes up to that room and then the
// rest of the word, and a later long word of the same text meets a larger buffer.
int UnifoldTokenizerNext(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes,
                         int* piStartOffset, int* piEndOffset, int* piPosition);

// The constant module record of the tokenizer, to be registered under the name "UNIFOLD".
const sqlite3_tokenizer_module* GetUnifoldTokenizerModule();
