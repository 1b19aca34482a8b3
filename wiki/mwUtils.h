// Slice primitives of the wiki engine: scanners that advance a slice in place,
// comparisons, searches and trims on counted text, the few routines that copy text into
// memory of their own, the sorted list TmwList, the strict UTF-8 decoder and encoder,
// ASCII and Unicode case maps, English day and month abbreviations and tick differences.
//
// Positions are 1-based and 0 means "not found". Nothing here allocates except the copy
// routines, whose results are released with mwFreeSlice.
#pragma once

#include "platform/rtl/Lists.h"
#include "wiki/mwTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// A slice over the bytes of a string (the string must outlive it).
inline mwSliceRec mwMakeSlice(std::string_view s) {
  return {s.data(), static_cast<uint32_t>(s.size())};
}
// The bytes of a slice as a view (no copy).
inline std::string_view mwSliceView(const mwSliceRec& s) {
  return s.Len ? std::string_view(s.Text, s.Len) : std::string_view();
}

// ---------------------------------------------------------------------------
// Scanners: each advances S in place and returns the number of bytes it advanced.

inline void mwSliceNext(mwSliceRec& s) {
  ++s.Text;
  --s.Len;
}
// Advances by N bytes; N never exceeds S.Len.
inline void mwSliceAdvance(mwSliceRec& s, uint32_t n) {
  s.Text += n;
  s.Len -= n;
}
uint32_t mwSkip(mwSliceRec& s, const mwRecogniser& r);      // by one match of R
uint32_t mwSkipWhile(mwSliceRec& s, const mwRecogniser& r); // by matches of R while any
uint32_t mwSkipUntil(mwSliceRec& s, const mwRecogniser& r); // byte by byte up to a match of R
uint32_t mwSkipSet(mwSliceRec& s, const mwCharSet& set);    // over leading bytes in the set
uint32_t mwSkipChar(mwSliceRec& s, char c);                 // over a run of C
uint32_t mwSkipToChar(mwSliceRec& s, char c);               // up to (not over) the first C
uint32_t mwSkipToSet(mwSliceRec& s, const mwCharSet& set);  // up to the first byte in the set
uint32_t mwEatChar(mwSliceRec& s, char c);                  // 1 and one byte when S starts with C
uint32_t mwEatCharInSet(mwSliceRec& s, const mwCharSet& set);
// Up to the first CR or LF that is not inside a comment; comments are stepped over whole.
uint32_t mwSkipToLineEnd(mwSliceRec& s);

// ---------------------------------------------------------------------------
// Comparisons: negative, 0 or positive; bytes compare unsigned. The "Text" forms map the
// ASCII letters a-z onto A-Z on both sides first.

int32_t mwCompareBuf(const char* a, uint32_t aLen, const char* b, uint32_t bLen);
int32_t mwSliceCompare(const mwSliceRec& a, const mwSliceRec& b);
int32_t mwSliceCompareTrimmed(mwSliceRec a, mwSliceRec b, const mwCharSet& set);
int32_t mwStrCompareBuf(const std::string& a, const char* b, uint32_t bLen);
int32_t mwStrCompareSlice(const std::string& a, const mwSliceRec& b);
int32_t mwCompareTextBuf(const char* a, uint32_t aLen, const char* b, uint32_t bLen);
int32_t mwSliceCompareTextBuf(const mwSliceRec& a, const char* b, uint32_t bLen);
int32_t mwStrCompareTextBuf(const std::string& a, const char* b, uint32_t bLen);
int32_t mwStrCompareText(const std::string& a, const std::string& b);
// Text against the NUL-terminated Z: an absent or empty Text gives 0 against an absent Z
// and -1 otherwise; an absent Z against text gives 1; else the first differing byte pair
// gives their difference, and the text that ends first sorts first (-1 or 1).
int32_t mwCompareStrZ(const char* text, uint32_t len, const char* z);
int32_t mwSliceCompareStrZ(const mwSliceRec& s, const char* z);
int32_t mwCompareTextZ(const char* text, uint32_t len, const char* z);
int32_t mwSliceCompareTextZ(const mwSliceRec& s, const char* z);

// ---------------------------------------------------------------------------
// Searches (1-based positions, 0 for none) and trims.

uint32_t mwPosChar(const char* text, uint32_t len, char c);
// N > 0: the N-th occurrence from the start; N < 0: the (-N)-th from the end; 0 when there
// are fewer, for N = 0 and for an empty text.
uint32_t mwPosCharNth(const char* text, uint32_t len, char c, int32_t n);
uint32_t mwSlicePosCharNth(const mwSliceRec& s, char c, int32_t n);
uint32_t mwLastPosChar(const char* text, uint32_t len, char c);
uint32_t mwSliceLastPosChar(const mwSliceRec& s, char c);
// First occurrence of the pattern; 0 when it is longer than the text or empty.
uint32_t mwPosBuf(const char* text, uint32_t textLen, const char* pattern, uint32_t patternLen);
uint32_t mwPosStr(const std::string& text, const std::string& pattern);
// The trims are inline: expansion trims names and values of every call, most of them
// already trimmed, where the test of the first and last byte is all the work.
inline void mwTrimLeftBuf(const char*& text, uint32_t& len, const mwCharSet& set) {
  while (len > 0 && set.Contains(*text)) {
    ++text;
    --len;
  }
}
// Drops trailing bytes in the set; returns how many were dropped.
inline uint32_t mwTrimRightLen(const char* text, uint32_t& len, const mwCharSet& set) {
  uint32_t old = len;
  while (len > 0 && set.Contains(text[len - 1]))
    --len;
  return old - len;
}
inline void mwTrimBuf(const char*& text, uint32_t& len, const mwCharSet& set) {
  mwTrimLeftBuf(text, len, set);
  mwTrimRightLen(text, len, set);
}
inline void mwTrimSlice(mwSliceRec& s, const mwCharSet& set) {
  mwTrimBuf(s.Text, s.Len, set);
}

// ---------------------------------------------------------------------------
// Copies into memory of their own. Release a copy with mwFreeSlice; an empty result
// holds no memory (Text absent).

mwSliceRec mwNewSlice(const char* text, uint32_t len);
mwSliceRec mwNewSliceTrimmed(const char* text, uint32_t len, const mwCharSet& set);
mwSliceRec mwCopySlice(const mwSliceRec& s);
mwSliceRec mwCopySliceTrimmed(const mwSliceRec& s, const mwCharSet& set);
mwSliceRec mwNewSliceFromStr(const std::string& s);
mwSliceRec mwNewSliceFromStrTrimmed(const std::string& s, const mwCharSet& set);
mwSliceRec mwNewSliceFromInt(int32_t value); // decimal, "-" before negatives
// Releases the memory of a slice made by the copy routines and empties it.
void mwFreeSlice(mwSliceRec& s);
std::string mwSliceToStr(const mwSliceRec& s);

// ---------------------------------------------------------------------------
// TmwList: the engine's sorted pointer list.

// Compares a list item with a key: negative when the item sorts before the key.
using mwListCompare = int32_t (*)(const void* item, const void* key);

class TmwList : public TList {
public:
  using TList::IndexOf;
  // Binary search of a list sorted under Compare. True with Index at a matching item;
  // otherwise False with Index at the position where the key would be inserted.
  bool Find(const void* key, mwListCompare compare, int32_t& index) const;
  // The first index whose item compares equal to the key, or -1.
  int32_t IndexOf(const void* key, mwListCompare compare) const;
};

// mwListCompare for lists whose items and key are mwSliceRec pointers.
int32_t mwCompareSliceItems(const void* item, const void* key);

// ---------------------------------------------------------------------------
// UTF-8, case maps and names.

// Decodes one UTF-8 sequence (the historic forms of up to six bytes) at P, Len >= 1.
// Positive: the sequence length with CodePoint set; 0 or negative: malformed (overlong
// forms, surrogates, U+FFFE, U+FFFF, stray or missing continuation bytes).
int32_t mwUtf8Decode(const char* p, uint32_t len, uint32_t& codePoint);
// Writes the UTF-8 form of CodePoint (1 to 6 bytes) into Buf; returns the byte count, 0
// for values from 0x7FFFFFFF up and when Size is too small (nothing written then).
uint32_t mwUtf8Encode(uint32_t codePoint, char* buf, uint32_t size);

constexpr char mwAsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr char mwAsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Simple upper- and lower-case mappings (Unicode 4.0) of U+0000-U+FFFF; every other
// code point and every one without a mapping is returned unchanged.
uint32_t mwUpperCase(uint32_t codePoint);
uint32_t mwLowerCase(uint32_t codePoint);

// English abbreviations for date formatting, Sunday and January first.
extern const char* const mwShortDayNames[7];
extern const char* const mwShortMonthNames[12];

// Milliseconds from the tick count Start to Now, modulo 2^32, so a wrap of the counter
// between the two is counted correctly.
constexpr uint32_t TickDiff(uint32_t start, uint32_t now) {
  return now - start;
}
