// Benchmark of the parser functions: pages full of {{#time:...}} and {{#expr:...}} calls
// expanded by the template expander, and the expression evaluator on its own. Prints one
// line per figure; each rate also as a share of a plain byte-by-byte pass over the same
// text (calls or expressions looked at once, byte by byte, per second).
#include "bench/BenchReference.h"
#include "wiki/mwExpression.h"
#include "wiki/mwTemplate.h"
#include "wiki/mwUtils.h"
#include "wiki/mwWiki.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const char* const kTimeCalls[] = {
    "{{#time:Y-m-d|2008-07-04}}",
    "{{#time:l, j F Y H:i|4 July 2008 10:30 CEST}}",
    "{{#time:D W z|+1 week 2 days ago}}",
    "{{#time:xrY c|2008-07-01T10:30:15+02:00}}",
    "{{#time:U}}",
};

const char* const kExprCalls[] = {
    "{{#expr:1+2*3}}",
    "{{#expr:(1.5 + 2.25) / 3 round 2}}",
    "{{#expr:2^10 mod 7 - abs -3}}",
    "{{#expr:sin pi/2 + ln e * floor 2.7}}",
    "{{#expr:0.1 + 0.2 = 0.3 and 3 > 2}}",
};

using bench::Seconds;

// Expands a page of Rounds copies of the calls and prints the calls per second.
template <size_t N>
size_t ExpandCalls(TmwWiki& wiki, const char* const (&calls)[N], int rounds, const char* label) {
  std::string page;
  for (int i = 0; i < rounds; ++i)
    for (const char* call : calls)
      page.append(call).append("\n");
  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  TmwWriter writer;
  auto start = std::chrono::steady_clock::now();
  tpl.Expand("Bench", page, &writer);
  const double count = double(rounds) * N;
  const double rate = count / Seconds(start);
  const double scanned = bench::ScanRate(page) * 1e6 / double(page.size()) * count;
  std::printf("%s calls per second: %.0f, %.4f of a byte scan\n", label, rate, rate / scanned);
  return writer.Length();
}

} // namespace

int main() {
  TmwWiki wiki;
  size_t checksum = 0;
  checksum += ExpandCalls(wiki, kTimeCalls, 20000, "#time");
  checksum += ExpandCalls(wiki, kExprCalls, 20000, "#expr");

  const std::string expression = "(1.5 + 2.25) / 3 round 2 + sin pi/2 * 2^10 mod 7";
  const int evaluations = 1000000;
  long double sum = 0;
  std::string message;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < evaluations; ++i) {
    long double value = 0;
    if (mwEvaluateExpression(mwMakeSlice(expression), value, message)) sum += value;
  }
  const double rate = evaluations / Seconds(start);
  std::printf("expressions evaluated per second: %.0f, %.4f of a byte scan\n", rate,
              rate * double(expression.size()) / (bench::ScanRate(expression) * 1e6));

  std::string wide;
  while (wide.size() < (1 << 20))
    wide += "1+2*3-4/5^2+";
  wide += "1";
  start = std::chrono::steady_clock::now();
  long double value = 0;
  mwEvaluateExpression(mwMakeSlice(wide), value, message);
  const double wideRate = double(wide.size()) / Seconds(start);
  std::printf("megabytes of expression evaluated per second: %.1f, %.4f of a byte scan\n",
              wideRate / (1 << 20), wideRate / (bench::ScanRate(wide) * 1e6));
  sum += value;
  std::printf("checksum: %zu %.3Lf\n", checksum, sum);
  return 0;
}
