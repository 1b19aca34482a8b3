// Characters as UTF-16 code units: surrogate pairs made and read.
#include "platform/rtl/Utf16.h"

size_t Utf16Next(const char16_t* p, size_t n, char32_t& cp) {
  if (IsHighSurrogate(p[0]) && n > 1 && IsLowSurrogate(p[1])) {
    // A high surrogate without a low one after it falls through and consumes only itself, so the
    // next unit is decoded afresh.
    cp = CombineSurrogates(p[0], p[1]);
    return 2;
  }
  cp = IsSurrogate(p[0]) ? 0xFFFD : p[0];
  return 1;
}

size_t PutUtf16(char32_t cp, char16_t* out) {
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // For U+1F600, cp - 0x10000 is 0xF600: its upper bits give 0xD83D, its low ten bits 0xDE00.
  out[0] = HighSurrogateOf(cp);
  out[1] = LowSurrogateOf(cp);
  return 2;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  char16_t units[2];
  out.append(units, PutUtf16(cp, units));
}
