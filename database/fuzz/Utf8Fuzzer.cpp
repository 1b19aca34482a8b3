// Fuzz target for the binding's UTF-8 decoder and the UTF-8/UTF-16 conversions: any bytes
// decode within their bounds, and the conversions are stable after one round trip.
#include "database/KySQLite3Api.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int len = static_cast<int>(size);

  // The decoder consumes at least one byte and never more than it is offered.
  for (int pos = 0; pos < len;) {
    uint32_t cp = 0;
    const int used = Utf8DecodeChar(bytes.data() + pos, len - pos, cp);
    if (used < 1 || used > 6 || used > len - pos) abort();
    pos += used;
  }

  // Decoded text holds only valid units and pairs, so it survives a round trip.
  const std::u16string wide = Utf8ToWide(bytes);
  if (wide.size() > size) abort();
  if (Utf8ToWide(WideToUtf8(wide)) != wide) abort();

  // The bytes read as UTF-16 units: lone surrogates and the two non-characters come back
  // as U+FFFD, everything else unchanged.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string back = Utf8ToWide(WideToUtf8(units));
  if (back.size() != units.size()) abort();
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    const bool paired =
        (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ||
        (low && i > 0 && back[i - 1] == units[i - 1] && units[i - 1] >= 0xD800 &&
         units[i - 1] <= 0xDBFF);
    const char16_t want = ((high || low) && !paired) || u >= 0xFFFE ? u'\uFFFD' : u;
    if (back[i] != want) abort();
  }
  return 0;
}
