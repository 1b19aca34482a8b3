// Character references of HTML 4.01. The named lookup decides on the position of the
// ";" first (names are 2 to 8 bytes long) and then looks the name up in the run-time's
// table, so no string is built.
#include "wiki/mwEntities.h"

#include "platform/rtl/HtmlEntities.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <string_view>

uint32_t mwDecodeNamedEntity(const char* text, uint32_t len, uint32_t& codePoint) {
  if (len < 4 || text[0] != '&') return 0;
  uint32_t limit = std::min(len, static_cast<uint32_t>(MaxHtmlEntityName) + 2);
  const void* semi = std::memchr(text + 1, ';', limit - 1);
  if (!semi) return 0;
  uint32_t nameLen = static_cast<uint32_t>(static_cast<const char*>(semi) - text) - 1;
  char32_t code = FindHtmlEntity(std::string_view(text + 1, nameLen));
  if (!code) return 0;
  codePoint = code;
  return nameLen + 2;
}

uint32_t mwDecodeNumericEntity(const char* text, uint32_t len, uint32_t& codePoint) {
  if (len < 4 || text[0] != '&' || text[1] != '#') return 0;
  bool hex = text[2] == 'x' || text[2] == 'X';
  uint32_t i = hex ? 3 : 2;
  uint32_t base = hex ? 16 : 10;
  auto digit = [&](char c) {
    int d = HexDigitValue(c);
    return d >= 0 && static_cast<uint32_t>(d) < base ? d : -1;
  };
  if (i >= len || digit(text[i]) < 0) return 0;
  uint32_t value = 0;
  while (i < len) {
    int d = digit(text[i]);
    if (d < 0) break;
    value = value * base + static_cast<uint32_t>(d);
    if (value > 0x10FFFF) return 0;
    ++i;
  }
  if (i >= len || text[i] != ';') return 0;
  codePoint = value;
  return i + 1;
}

uint32_t mwDecodeEntity(const char* text, uint32_t len, uint32_t& codePoint) {
  uint32_t n = mwDecodeNamedEntity(text, len, codePoint);
  return n ? n : mwDecodeNumericEntity(text, len, codePoint);
}
