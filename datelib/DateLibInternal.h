// Helpers shared by the sources of the date and time library; not part of its interface
// (DateLib.h is). Saturating 64-bit arithmetic, text copies and byte classes.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace datelib_detail {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Clamps a 128-bit value into the Int64 range.
inline int64_t Clamp(__int128 v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<int64_t>(v);
}

inline int64_t SatAdd(int64_t a, int64_t b) {
  return Clamp(static_cast<__int128>(a) + b);
}
inline int64_t SatSub(int64_t a, int64_t b) {
  return Clamp(static_cast<__int128>(a) - b);
}
inline int64_t SatMul(int64_t a, int64_t b) {
  return Clamp(static_cast<__int128>(a) * b);
}
inline int64_t SatNeg(int64_t a) {
  return a == kMin ? kMax : -a;
}

// Division and remainder rounding towards minus infinity (remainder in 0..b-1, b > 0).
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t FloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// New NUL-terminated copy of n bytes at text (freed with delete[]).
inline char* CopyText(const char* text, size_t n) {
  char* copy = new char[n + 1];
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}
inline char* CopyText(const char* text) {
  return CopyText(text, std::strlen(text));
}

inline bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool IsLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

// ASCII and Latin-1 letters folded to upper case (0xE0..0xFE except 0xF7).
inline unsigned char FoldUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

// Case-blind comparison of n bytes of a with the NUL-terminated b: true when equal.
inline bool SameWord(const char* a, size_t n, const char* b) {
  for (size_t i = 0; i < n; ++i)
    if (b[i] == 0 || FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  return b[n] == 0;
}

} // namespace datelib_detail
