// UTF-16 code units and the characters they stand for: the run-time's one place for
// surrogate pairs. Together with the UTF-8 helpers of SysUtils.h (UTF8Decode, UTF8Encode,
// Utf8Next, AppendUtf8) they follow one rule for malformed input: a lone surrogate becomes
// U+FFFD, and so does each maximal ill-formed part of UTF-8 (the longest start of a
// well-formed sequence that stops short, else one byte).
#pragma once

#include <cstddef>
#include <string>

constexpr bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The character a high and a low surrogate stand for together.
constexpr char32_t CombineSurrogates(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
         (static_cast<char32_t>(low) - 0xDC00);
}

// The two halves of a character beyond the Basic Multilingual Plane (U+10000 to U+10FFFF).
constexpr char16_t HighSurrogateOf(char32_t cp) {
  return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t cp) {
  return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
}

// Decodes one character at p (n units available, n >= 1): a surrogate pair or one unit;
// returns the units consumed and sets cp, U+FFFD for a lone surrogate.
size_t Utf16Next(const char16_t* p, size_t n, char32_t& cp);
// Writes the UTF-16 form of cp at out, which has room for two units (surrogates and values
// above U+10FFFF as U+FFFD); returns the units written, 1 or 2.
size_t PutUtf16(char32_t cp, char16_t* out);
// Appends the UTF-16 form of cp, as PutUtf16 writes it.
void AppendUtf16(std::u16string& out, char32_t cp);
