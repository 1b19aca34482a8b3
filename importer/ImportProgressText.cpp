// The progress texts of an import.
#include "importer/ImportProgressText.h"

#include "database/KySQLite3Api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns an import's counts and times into figures and display lines. RemainingTime and
// FormatDuration share 0xFFFFFFFF as the mark of an unknown time, which ProgressSpeedText passes
// through unchanged. Numbers are built as narrow strings and widened byte by byte, which is right
// for ASCII alone, so page titles go through Utf8ToWide instead.
std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

} // namespace

std::u16string FormatDuration(uint32_t Milliseconds) {
  if (Milliseconds == 0xFFFFFFFFu) return u"days";
  if (Milliseconds < 1000) return u"0 s ";
  std::string text;
  // 3605000 ms gives 1 hour, 0 minutes and 5 seconds, hence "1 h 5 s ".
  const uint32_t hours = Milliseconds / 3600000, minutes = Milliseconds % 3600000 / 60000,
                 seconds = Milliseconds % 60000 / 1000;
  if (hours != 0) text += std::to_string(hours) + " h ";
  if (minutes != 0) text += std::to_string(minutes) + " m ";
  if (seconds != 0) text += std::to_string(seconds) + " s ";
  return Ascii(text);
}

uint32_t ImportSpeed(uint32_t Pages, uint32_t ElapsedMs) {
  const double speed = std::nearbyint(static_cast<double>(Pages) / std::max(ElapsedMs, 1u) * 1000);
  // Capped before the cast, since converting a double outside the range of uint32_t is undefined.
  return speed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(speed);
}

uint32_t RemainingTime(uint32_t SinceStartMs, double Percent) {
  if (Percent == 0) return 0xFFFFFFFFu;
  // 60000 ms at 25 percent leave 60000 x 75 / 25 = 180000 ms.
  const double remaining = std::nearbyint(SinceStartMs * (100 - Percent) / Percent);
  // Written as a negation so that NaN also gives 0, as does a Percent above 100.
  if (!(remaining > 0)) return 0;
  // The cap stays one below the unknown mark, so a huge estimate is not shown as "days".
  return remaining >= 4294967294.0 ? 0xFFFFFFFEu : static_cast<uint32_t>(remaining);
}

std::u16string ProgressStageText(const TProgressDetails& Details) {
  switch (Details.Stage) {
  case 0:
    return u"Inserting page: " + Utf8ToWide(Details.Title);
  case 1:
    return u"Creating indexes ...";
  default:
    return u"Committing memory to disk ...";
  }
}

std::u16string ProgressSpeedText(uint32_t Speed, uint32_t RemainingMs) {
  return u"Current speed: " + Ascii(std::to_string(Speed)) + u" pages per second, " +
         FormatDuration(RemainingMs) + u" remaining";
}

std::u16string ProgressMemoryText(int64_t MemoryUsed, int64_t MemoryHighwater) {
  char text[96];
  std::snprintf(text, sizeof text, "Database RAM in use: %.2f, max: %.2f",
                static_cast<double>(MemoryUsed) / 1048576,
                static_cast<double>(MemoryHighwater) / 1048576);
  return Ascii(text);
}

std::u16string CompletionText(uint32_t PageCount, uint32_t ElapsedMs) {
  return Ascii(std::to_string(PageCount)) + u" pages imported in " + FormatDuration(ElapsedMs);
}
