// Benchmark of the free-form date parser: strings of the kinds #time receives, parsed
// and converted to Unix seconds, and one long text of mixed tokens. Prints one line per
// figure; each rate also as a share of a plain byte-by-byte pass over the same text.
#include "bench/BenchReference.h"
#include "datelib/DateLib.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const char* const kTexts[] = {
    "now",
    "+1 week 2 days ago",
    "2008-07-01T10:30:15.25+02:00",
    "4 July 2008 10:30 CEST",
    "next monday",
    "third friday of next month",
    "@1234567890",
    "July 4th, 2008 10:30pm",
    "04/Jul/2008:10:30:15 +0200",
    "last day of february 2008",
};

using bench::Seconds;

} // namespace

int main() {
  const int rounds = 20000;
  int64_t checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (const char* text : kTexts) {
      DateLibTime* t = DateLibStrToTime(text, int32_t(std::char_traits<char>::length(text)),
                                        nullptr, &DateLibBuiltinDb);
      checksum += t->Year;
      DateLibFreeTime(t);
    }
  }
  double parsed = double(rounds) * std::size(kTexts);
  std::string all;
  for (const char* text : kTexts)
    all += text;
  // Strings a byte-by-byte pass would look at per second.
  const double scanned = bench::ScanRate(all) * 1e6 / double(all.size()) * std::size(kTexts);
  double rate = parsed / Seconds(start);
  std::printf("strings parsed per second: %.0f, %.4f of a byte scan\n", rate, rate / scanned);

  DateLibTime* now = DateLibNewTime();
  DateLibUnixToGmt(now, 1215180000);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (const char* text : kTexts) {
      DateLibTime* t = DateLibStrToTime(text, int32_t(std::char_traits<char>::length(text)),
                                        nullptr, &DateLibBuiltinDb);
      DateLibFillHoles(t, now, 0);
      DateLibUpdateUnixTime(t, nullptr);
      checksum += t->UnixSeconds;
      DateLibFreeTime(t);
    }
  }
  rate = parsed / Seconds(start);
  std::printf("strings parsed and converted per second: %.0f, %.4f of a byte scan\n", rate,
              rate / scanned);
  DateLibFreeTime(now);

  std::string text;
  while (text.size() < (1 << 20))
    text += "2008-07-04 10:30 +1 day next monday xyz ";
  start = std::chrono::steady_clock::now();
  DateLibTime* t = DateLibStrToTime(text.data(), int32_t(text.size()), nullptr, &DateLibBuiltinDb);
  checksum += t->Year;
  DateLibFreeTime(t);
  const double textRate = double(text.size()) / Seconds(start);
  std::printf("megabytes of mixed text parsed per second: %.1f, %.4f of a byte scan\n",
              textRate / (1 << 20), textRate / (bench::ScanRate(text) * 1e6));
  std::printf("checksum: %lld\n", static_cast<long long>(checksum));
  return 0;
}
