// Benchmark of "UNIFOLD": collation comparisons per second over title pairs (as an index
// build and a lookup meet them) and tokenizer throughput in MB of UTF-8 input per second.
// Prints one line per figure.

#include "bench/BenchReference.h"
#include "database/KySQLite3Tokenizer.h"
#include "wiki/mwIs.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;

// Deterministic word material: Latin, Greek, Cyrillic and CJK letters with mixed case.
struct Words {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
  std::string Word() {
    static const char* const alphabets[][4] = {
        {"a", "B", "c", "D"},
        {"\xCE\xB1", "\xCE\x92", "\xCE\xB3", "\xCE\x94"},
        {"\xD0\xB0", "\xD0\x91", "\xD0\xB2", "\xD0\x93"},
        {"\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B"},
    };
    const auto& alphabet = alphabets[Next() % 10 < 7 ? 0 : 1 + Next() % 3];
    std::string word;
    for (uint32_t n = 2 + Next() % 9; n > 0; --n)
      word += alphabet[Next() % 4];
    return word;
  }
  std::string Text(size_t words) {
    std::string text;
    for (size_t i = 0; i < words; ++i)
      text += (i ? " " : "") + Word();
    return text;
  }
};

using bench::Seconds;

void BenchCollation(Words& words) {
  std::vector<std::string> titles;
  for (int i = 0; i < 4096; ++i)
    titles.push_back(words.Text(1 + words.Next() % 4));
  // Pairs that share a prefix, as neighbours in a sorted index do.
  for (int i = 0; i < 4096; ++i)
    titles.push_back(titles[size_t(i)] + " " + words.Word());
  // Comparisons per second over the same pairs with Compare, run for Duration seconds.
  int64_t sink = 0;
  auto rate = [&](auto compare, double duration) {
    uint64_t comparisons = 0;
    auto start = Clock::now();
    while (Seconds(start) < duration) {
      for (size_t i = 0; i < 4096; ++i) {
        const std::string& a = titles[i];
        // odd steps: a title and its longer neighbour; even steps: two unrelated titles
        const std::string& b = i % 2 ? titles[4096 + i] : titles[(i * 7 + 1) % 4096];
        sink += compare(a, b);
      }
      comparisons += 4096;
    }
    return double(comparisons) / Seconds(start);
  };
  const double collation = rate(
      [](const std::string& a, const std::string& b) {
        return UnifoldCompare(nullptr, int(a.size()), a.data(), int(b.size()), b.data());
      },
      1.0);
  // The reference: the same pairs compared byte by byte, as a binary collation does.
  const double binary =
      rate([](const std::string& a, const std::string& b) { return a.compare(b); }, 0.2);
  std::printf("collation: %.0f comparisons/s, %.4f of a byte comparison (check %lld)\n", collation,
              collation / binary, static_cast<long long>(sink % 10));
}

void BenchTokenizer(Words& words) {
  std::string text = words.Text(200000);
  const sqlite3_tokenizer_module* m = GetUnifoldTokenizerModule();
  sqlite3_tokenizer* tokenizer = nullptr;
  m->xCreate(0, nullptr, &tokenizer);
  uint64_t bytes = 0, tokens = 0;
  auto start = Clock::now();
  while (Seconds(start) < 1.0) {
    sqlite3_tokenizer_cursor* cursor = nullptr;
    m->xOpen(tokenizer, text.data(), int(text.size()), &cursor);
    const char* token;
    int n, s, e, p;
    while (m->xNext(cursor, &token, &n, &s, &e, &p) == 0)
      ++tokens;
    m->xClose(cursor);
    bytes += text.size();
  }
  double elapsed = Seconds(start);
  m->xDestroy(tokenizer);
  const double speed = double(bytes) / 1e6 / elapsed;
  std::printf("tokenizer: %.1f MB/s, %.4f of a byte scan (%.0f tokens/s)\n", speed,
              speed / bench::ScanRate(text), double(tokens) / elapsed);
}

} // namespace

int main() {
  Words words;
  BenchCollation(words);
  BenchTokenizer(words);
  return 0;
}
