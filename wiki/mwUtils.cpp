// Slice primitives, TmwList, UTF-8 and the name tables of the wiki engine.
#include "wiki/mwUtils.h"

#include "database/KySQLite3Api.h"
#include "wiki/mwIs.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "wiki/mwCaseTables.inc"

// ---------------------------------------------------------------------------
// Scanners

uint32_t mwSkip(mwSliceRec& s, const mwRecogniser& r) {
  // The recogniser gives the length of its match at the start of S and 0 for none, so a failed
  // match leaves S where it was.
  uint32_t n = r(s);
  mwSliceAdvance(s, n);
  return n;
}

uint32_t mwSkipWhile(mwSliceRec& s, const mwRecogniser& r) {
  uint32_t total = 0;
  while (s.Len > 0) {
    uint32_t n = r(s);
    // A recogniser that matches nothing would not move S, so without this exit the loop would
    // never end.
    if (n == 0) break;
    mwSliceAdvance(s, n);
    total += n;
  }
  return total;
}

uint32_t mwSkipUntil(mwSliceRec& s, const mwRecogniser& r) {
  uint32_t total = 0;
  // Length is tested first, so the recogniser is not called on an empty slice here. Without any
  // match S ends up empty and the result is its whole former length.
  while (s.Len > 0 && r(s) == 0) {
    mwSliceNext(s);
    ++total;
  }
  return total;
}

uint32_t mwSkipSet(mwSliceRec& s, const mwCharSet& set) {
  uint32_t n = 0;
  // The bound is tested before the byte is read, so an empty slice with an absent Text is never
  // dereferenced. S moves once, after the count is complete.
  while (n < s.Len && set.Contains(s.Text[n]))
    ++n;
  mwSliceAdvance(s, n);
  return n;
}

uint32_t mwSkipChar(mwSliceRec& s, char c) {
  uint32_t n = 0;
  while (n < s.Len && s.Text[n] == c)
    ++n;
  mwSliceAdvance(s, n);
  return n;
}

// When C does not occur, the whole slice is consumed. The returned count alone does not tell that
// from a hit; a non-empty S afterwards does.
uint32_t mwSkipToChar(mwSliceRec& s, char c) {
  uint32_t n = 0;
  while (n < s.Len && s.Text[n] != c)
    ++n;
  mwSliceAdvance(s, n);
  return n;
}

uint32_t mwSkipToSet(mwSliceRec& s, const mwCharSet& set) {
  uint32_t n = 0;
  while (n < s.Len && !set.Contains(s.Text[n]))
    ++n;
  mwSliceAdvance(s, n);
  return n;
}

uint32_t mwEatChar(mwSliceRec& s, char c) {
  // Length must be checked before mwSliceNext, which decrements an unsigned Len: on an empty slice
  // it would wrap to 2^32 - 1.
  if (s.Len == 0 || s.Text[0] != c) return 0;
  mwSliceNext(s);
  return 1;
}

uint32_t mwEatCharInSet(mwSliceRec& s, const mwCharSet& set) {
  if (s.Len == 0 || !set.Contains(s.Text[0])) return 0;
  mwSliceNext(s);
  return 1;
}

uint32_t mwSkipToLineEnd(mwSliceRec& s) {
  // The scanner is built once from the end of the text. Advancing S adds to Text what it takes
  // from Len, so that end stays right for the whole loop.
  TmwCommentScanner scan(s.Text + s.Len);
  uint32_t total = 0;
  while (s.Len > 0 && s.Text[0] != '\r' && s.Text[0] != '\n') {
    // Only a "<" can open a comment. One that opens none gives 0 and is counted as an ordinary
    // byte below, so "a<b" gives 3; a real comment is passed in one step, together with any line
    // breaks inside it.
    uint32_t n = s.Text[0] == '<' ? scan.Comment(s.Text) : 0;
    if (n == 0) n = 1;
    mwSliceAdvance(s, n);
    total += n;
  }
  return total;
}

// ---------------------------------------------------------------------------
// Comparisons

namespace {

// The common walk of the byte comparisons; Fold maps both sides' bytes first.
template <class Fold>
int32_t CompareBytes(const char* a, uint32_t aLen, const char* b, uint32_t bLen, Fold fold) {
  uint32_t n = aLen < bLen ? aLen : bLen;
  for (uint32_t i = 0; i < n; ++i) {
    // The cast makes bytes from 0x80 up sort after ASCII even where char is signed: 0xC3 against
    // "z" gives 195 - 122 = 73, not a negative number.
    int32_t ca = static_cast<uint8_t>(fold(a[i]));
    int32_t cb = static_cast<uint8_t>(fold(b[i]));
    if (ca != cb) return ca - cb;
  }
  // Lengths differ by up to 2^32 - 1: keep the sign when the difference passes 32 bits.
  int64_t diff = static_cast<int64_t>(aLen) - bLen;
  // With a common prefix the length decides: "abc" against "ab" gives 1. A difference of
  // 3,000,000,000 is cut to INT32_MAX, and the lower bound is -INT32_MAX, so a caller can negate
  // the result without overflow.
  return diff > INT32_MAX ? INT32_MAX : diff < -INT32_MAX ? -INT32_MAX : static_cast<int32_t>(diff);
}

// The identity fold lets the exact comparisons share their loops with the forms that ignore ASCII
// case.
char Same(char c) {
  return c;
}

template <class Fold>
int32_t CompareZ(const char* text, uint32_t len, const char* z, Fold fold) {
  // An empty text equals both an absent and an empty Z and sorts before any other. This also keeps
  // an absent text out of the loop.
  if (!text || len == 0) return z && *z ? -1 : 0;
  if (!z) return 1;
  for (uint32_t i = 0;; ++i) {
    // The end of Z is tested before the end of the text, so texts that end together give 0 and Z
    // is not read past its NUL. "ab" against "abc" reaches i = 2 and gives -1; "abc" against "ab"
    // stops here with 1.
    if (z[i] == 0) return i == len ? 0 : 1;
    if (i == len) return -1;
    int32_t ct = static_cast<uint8_t>(fold(text[i]));
    int32_t cz = static_cast<uint8_t>(fold(z[i]));
    if (ct != cz) return ct - cz;
  }
}

} // namespace

int32_t mwCompareBuf(const char* a, uint32_t aLen, const char* b, uint32_t bLen) {
  return CompareBytes(a, aLen, b, bLen, Same);
}

int32_t mwSliceCompare(const mwSliceRec& a, const mwSliceRec& b) {
  return mwCompareBuf(a.Text, a.Len, b.Text, b.Len);
}

// Both slices are taken by value, so trimming moves only these copies and the caller's slices keep
// their bounds.
int32_t mwSliceCompareTrimmed(mwSliceRec a, mwSliceRec b, const mwCharSet& set) {
  mwTrimSlice(a, set);
  mwTrimSlice(b, set);
  return mwSliceCompare(a, b);
}

int32_t mwStrCompareBuf(const std::string& a, const char* b, uint32_t bLen) {
  return mwCompareBuf(a.data(), static_cast<uint32_t>(a.size()), b, bLen);
}

int32_t mwStrCompareSlice(const std::string& a, const mwSliceRec& b) {
  return mwStrCompareBuf(a, b.Text, b.Len);
}

int32_t mwCompareTextBuf(const char* a, uint32_t aLen, const char* b, uint32_t bLen) {
  // An absent pointer counts as empty whatever its length says, so the loop cannot dereference it.
  // Absent against "abc" gives -3. mwCompareBuf has no such test and relies on the lengths.
  if (!a) aLen = 0;
  if (!b) bLen = 0;
  return CompareBytes(a, aLen, b, bLen, mwAsciiUpper);
}

int32_t mwSliceCompareTextBuf(const mwSliceRec& a, const char* b, uint32_t bLen) {
  return mwCompareTextBuf(a.Text, a.Len, b, bLen);
}

int32_t mwStrCompareTextBuf(const std::string& a, const char* b, uint32_t bLen) {
  return mwCompareTextBuf(a.data(), static_cast<uint32_t>(a.size()), b, bLen);
}

int32_t mwStrCompareText(const std::string& a, const std::string& b) {
  return mwStrCompareTextBuf(a, b.data(), static_cast<uint32_t>(b.size()));
}

int32_t mwCompareStrZ(const char* text, uint32_t len, const char* z) {
  return CompareZ(text, len, z, Same);
}

int32_t mwSliceCompareStrZ(const mwSliceRec& s, const char* z) {
  return mwCompareStrZ(s.Text, s.Len, z);
}

int32_t mwCompareTextZ(const char* text, uint32_t len, const char* z) {
  return CompareZ(text, len, z, mwAsciiUpper);
}

int32_t mwSliceCompareTextZ(const mwSliceRec& s, const char* z) {
  return mwCompareTextZ(s.Text, s.Len, z);
}

// ---------------------------------------------------------------------------
// Searches and trims

uint32_t mwPosChar(const char* text, uint32_t len, char c) {
  if (len == 0) return 0;
  const void* p = std::memchr(text, c, len);
  return p ? static_cast<uint32_t>(static_cast<const char*>(p) - text) + 1 : 0;
}

uint32_t mwPosCharNth(const char* text, uint32_t len, char c, int32_t n) {
  if (n == 0 || len == 0) return 0;
  if (n > 0) {
    // N itself is the counter and runs towards 0. In "a|b|c" the bars are at 2 and 4: N = 2
    // returns 4, N = -2 returns 2, and N = 3 runs out and returns 0.
    for (uint32_t i = 0; i < len; ++i)
      if (text[i] == c && --n == 0) return i + 1;
  } else {
    // The index stays one above the byte it tests. It is therefore already the 1-based position,
    // and the unsigned value never has to go below 0.
    for (uint32_t i = len; i > 0; --i)
      if (text[i - 1] == c && ++n == 0) return i;
  }
  return 0;
}

uint32_t mwSlicePosCharNth(const mwSliceRec& s, char c, int32_t n) {
  return mwPosCharNth(s.Text, s.Len, c, n);
}

uint32_t mwLastPosChar(const char* text, uint32_t len, char c) {
  for (uint32_t i = len; i > 0; --i)
    if (text[i - 1] == c) return i;
  return 0;
}

uint32_t mwSliceLastPosChar(const mwSliceRec& s, char c) {
  return mwLastPosChar(s.Text, s.Len, c);
}

uint32_t mwPosBuf(const char* text, uint32_t textLen, const char* pattern, uint32_t patternLen) {
  // The view's find would report an empty pattern at offset 0, which would come out as position 1,
  // so it is refused here.
  if (patternLen == 0 || patternLen > textLen) return 0;
  size_t at = std::string_view(text, textLen).find(std::string_view(pattern, patternLen));
  return at == std::string_view::npos ? 0 : static_cast<uint32_t>(at) + 1;
}

uint32_t mwPosStr(const std::string& text, const std::string& pattern) {
  return mwPosBuf(text.data(), static_cast<uint32_t>(text.size()), pattern.data(),
                  static_cast<uint32_t>(pattern.size()));
}

// ---------------------------------------------------------------------------
// Copies

mwSliceRec mwNewSlice(const char* text, uint32_t len) {
  // No memory is taken for an empty copy; mwFreeSlice accepts the result all the same, as freeing
  // a null pointer does nothing.
  if (!text || len == 0) return {};
  char* p = static_cast<char*>(std::malloc(len));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, text, len);
  return {p, len};
}

mwSliceRec mwNewSliceTrimmed(const char* text, uint32_t len, const mwCharSet& set) {
  if (!text) return {};
  // The trim moves the local pointer and length before anything is copied. A text made up only of
  // bytes in the set ends with length 0 and gives an empty slice.
  mwTrimBuf(text, len, set);
  return mwNewSlice(text, len);
}

mwSliceRec mwCopySlice(const mwSliceRec& s) {
  return mwNewSlice(s.Text, s.Len);
}

mwSliceRec mwCopySliceTrimmed(const mwSliceRec& s, const mwCharSet& set) {
  return mwNewSliceTrimmed(s.Text, s.Len, set);
}

mwSliceRec mwNewSliceFromStr(const std::string& s) {
  return mwNewSlice(s.data(), static_cast<uint32_t>(s.size()));
}

mwSliceRec mwNewSliceFromStrTrimmed(const std::string& s, const mwCharSet& set) {
  return mwNewSliceTrimmed(s.data(), static_cast<uint32_t>(s.size()), set);
}

mwSliceRec mwNewSliceFromInt(int32_t value) {
  // The longest value, "-2147483648", has 11 characters, so the conversion cannot run out of room
  // and its error code need not be looked at. No NUL is written; the length comes from the end
  // pointer.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return mwNewSlice(digits, static_cast<uint32_t>(end - digits));
}

void mwFreeSlice(mwSliceRec& s) {
  // Text must still be the address malloc returned: a copy that a scanner or a left trim has moved
  // forward can't be released. Emptying S afterwards makes a second call do nothing, but other
  // slices into the same bytes are left dangling.
  std::free(const_cast<char*>(s.Text));
  s = {};
}

std::string mwSliceToStr(const mwSliceRec& s) {
  return std::string(mwSliceView(s));
}

// ---------------------------------------------------------------------------
// TmwList

bool TmwList::Find(const void* key, mwListCompare compare, int32_t& index) const {
  uint32_t lo = 0, count = static_cast<uint32_t>(GetCount());
  uint32_t hi = count; // one past the last candidate, so no index goes below 0
  while (lo < hi) {
    // Since lo < hi, the middle lies in lo..hi-1. In {B, D, F} the key E tests index 1 (D, so lo =
    // 2), then index 2 (F, so hi = 2), and ends with 2 as the insert position.
    uint32_t mid = (lo + hi - 1) / 2;
    int32_t c = compare(Get(static_cast<int32_t>(mid)), key);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      // Among several equal items this is whichever the halving meets first, not necessarily the
      // one with the lowest index; IndexOf gives that one.
      index = static_cast<int32_t>(mid);
      return true;
    }
  }
  index = static_cast<int32_t>(lo);
  return false;
}

int32_t TmwList::IndexOf(const void* key, mwListCompare compare) const {
  // A plain walk that asks only for equality, so it also works on a list that is not sorted under
  // Compare.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (compare(Get(i), key) == 0) return i;
  return -1;
}

int32_t mwCompareSliceItems(const void* item, const void* key) {
  // The casts are unchecked: both pointers must be to mwSliceRec. The order is by exact bytes, so
  // a list kept in it must not be searched with a comparison that ignores case.
  return mwSliceCompare(*static_cast<const mwSliceRec*>(item),
                        *static_cast<const mwSliceRec*>(key));
}

// ---------------------------------------------------------------------------
// UTF-8

// The database binding's codec with the old long forms (the one stored titles and their
// "UNIFOLD" index were read with), under the engine's contracts: a negative length for a
// malformed sequence, and nothing written from 0x7FFFFFFF up or into too small a buffer.

int32_t mwUtf8Decode(const char* p, uint32_t len, uint32_t& codePoint) {
  bool wellFormed;
  // No sequence is longer than six bytes, so the count fits the binding's int.
  const int n =
      Utf8DecodeCharChecked(p, static_cast<int>(std::min(len, 6u)), codePoint, wellFormed);
  // A count of 0 stays 0 when negated, so callers must test for a positive result, not just for a
  // negative one.
  return wellFormed ? n : -n;
}

uint32_t mwUtf8Encode(uint32_t codePoint, char* buf, uint32_t size) {
  if (codePoint >= 0x7FFFFFFF) return 0; // the binding would write 0x7FFFFFFF
  // The length is known only after encoding, so the bytes go to a local buffer first. U+20AC needs
  // 3 bytes; with Size 2 the result is 0 and Buf is untouched.
  char bytes[6];
  const auto n = static_cast<uint32_t>(Utf8EncodeChar(codePoint, bytes));
  if (size < n) return 0;
  std::memcpy(buf, bytes, n);
  return n;
}

// ---------------------------------------------------------------------------
// Case maps

uint32_t mwUpperCase(uint32_t codePoint) {
  if (codePoint > 0xFFFF) return codePoint;
  // Two-step lookup: the index has one entry for each run of 64 code points, and entry 0 marks a
  // run without mappings. U+00E9 is 233, so it uses index entry 3 and position 41 of that block.
  uint8_t block = mwUpperCaseIndex[codePoint / 64];
  return block ? mwUpperCaseBlocks[block][codePoint % 64] : codePoint;
}

uint32_t mwLowerCase(uint32_t codePoint) {
  if (codePoint > 0xFFFF) return codePoint;
  // Block numbers belong to their own table pair: one from the lower-case index must not be used
  // with the upper-case blocks.
  uint8_t block = mwLowerCaseIndex[codePoint / 64];
  return block ? mwLowerCaseBlocks[block][codePoint % 64] : codePoint;
}

// ---------------------------------------------------------------------------
// Names

const char* const mwShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed from 0, so month 3 is entry 2, "Mar". The extern declaration in the header is what gives
// these const arrays external linkage.
const char* const mwShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
