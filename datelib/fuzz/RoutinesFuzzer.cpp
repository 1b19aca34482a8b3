// Fuzz target for the reading routines, parse by format and the zone loader: arbitrary
// bytes as the text of every reader, split into a format and a text, and as the compiled
// data of a zone database entry.
#include "datelib/DateLib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Runs reader over a NUL-terminated copy of text and checks it stays inside the text.
template <typename F>
void Read(const std::string& text, F reader) {
  const char* p = text.c_str();
  reader(&p);
  if (p < text.c_str() || p > text.c_str() + text.size()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Read(text, [](const char** p) { DateLibGetNumber(p, 24); });
  Read(text, [](const char** p) { DateLibGetSignedNumber(p, 24); });
  Read(text, [](const char** p) { DateLibGetFraction(p, 9); });
  Read(text, [](const char** p) { DateLibMeridian(p, 12); });
  Read(text, [](const char** p) { DateLibMeridianStrict(p, 7); });
  Read(text, [](const char** p) { DateLibGetMonth(p); });
  Read(text, [](const char** p) { DateLibSkipDaySuffix(p); });
  Read(text, [](const char** p) { DateLibEatUntilSeparator(p); });
  Read(text, [](const char** p) { DateLibReadOffset(p); });
  Read(text, [](const char** p) {
    int32_t mode = 0;
    DateLibGetRelativeText(p, &mode);
  });
  Read(text, [](const char** p) {
    int32_t dst = 0, found = 0;
    char* word = nullptr;
    DateLibLookupAbbr(p, &dst, &word, &found);
    DateLibFreeText(word);
  });
  Read(text, [](const char** p) {
    DateLibTime* t = DateLibNewTime();
    DateLibScanner s{};
    s.Result = t;
    DateLibSetRelative(p, INT64_MAX, 1, &s);
    int32_t notFound = 0;
    DateLibReadZone(p, &t->Dst, t, &DateLibBuiltinDb, &notFound);
    DateLibFreeTime(t);
  });

  size_t half = text.find('\n');
  std::string format = text.substr(0, half == std::string::npos ? 0 : half);
  std::string rest = half == std::string::npos ? text : text.substr(half + 1);
  DateLibErrors* errors = nullptr;
  DateLibTime* t =
      DateLibParseByFormat(format.c_str(), rest.c_str(), 0, &DateLibBuiltinDb, &errors);
  DateLibFreeErrors(errors);
  DateLibFreeZoneInfo(t->ZoneInfo);
  DateLibFreeTime(t);

  const DateLibZoneIndexEntry entries[] = {{"Fuzz/Zone", 0}};
  DateLibZoneDb db = {"fuzz", 1, entries, data, static_cast<uint32_t>(size)};
  if (DateLibZoneInfo* zone = DateLibParseZone("fuzz/zone", &db)) {
    for (int64_t instant : {INT64_MIN, int64_t(-1), int64_t(0), int64_t(1) << 31, INT64_MAX}) {
      DateLibFreeZoneOffset(DateLibZoneOffsetAt(zone, instant));
      DateLibIsDstAt(zone, instant);
    }
    DateLibTime* local = DateLibNewTime();
    local->Year = 2008;
    local->Month = 7;
    local->Day = 1;
    DateLibUpdateUnixTime(local, zone);
    DateLibUnixToLocal(local, local->UnixSeconds);
    DateLibFreeTime(local);
    DateLibFreeZoneInfo(zone);
  }
  return 0;
}
