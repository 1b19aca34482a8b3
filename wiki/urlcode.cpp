// "%" escapes of URLs (see urlcode.h).
#include "wiki/urlcode.h"

#include "platform/rtl/SysUtils.h"

// Decoding and encoding each take one left-to-right pass, and the URL forms only fix the delimiter
// and the byte set. Decoded bytes are not scanned again, so "%2541" becomes "%41", and a second
// call would change it further.
std::string DecodeTriplet(const std::string& value, char delimiter) {
  std::string result;
  result.reserve(value.size());
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    const char c = value[i];
    if (c != delimiter) {
      result += c;
      ++i;
      continue;
    }
    // For "a%4", i is 1 and n is 3, so the loop stops with "a". This test also keeps the reads of
    // the next two bytes in range.
    if (i + 2 >= n) break; // a delimiter without two bytes after it ends the text
    const char a = value[i + 1];
    if (a == '\r' || a == '\n') {
      i += 2;
      const char other = a == '\r' ? '\n' : '\r';
      if (value[i] == other) ++i;
      continue;
    }
    const int hi = HexDigitValue(a);
    const int lo = HexDigitValue(value[i + 2]);
    if (hi >= 0 && lo >= 0) {
      result += static_cast<char>(hi * 16 + lo);
      i += 3;
    } else {
      // Only the delimiter is consumed, so the bytes after it are examined afresh: "%%41" gives
      // "%A".
      result += c;
      ++i;
    }
  }
  return result;
}

std::string DecodeURL(const std::string& value) {
  return DecodeTriplet(value, '%');
}

std::string EncodeTriplet(const std::string& value, char delimiter, const mwCharSet& specials) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    if (specials.Contains(c)) {
      // Unsigned, because a negative char would shift to a negative index into Hex.
      const auto b = static_cast<uint8_t>(c);
      result += delimiter;
      result += Hex[b >> 4];
      result += Hex[b & 15];
    } else {
      result += c;
    }
  }
  return result;
}

std::string EncodeURL(const std::string& value) {
  return EncodeTriplet(value, '%', mwUrlSpecialChars);
}
