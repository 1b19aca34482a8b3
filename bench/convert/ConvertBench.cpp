// Markup converter throughput: converts generated article-like pages of 2 KB to 2 MB
// (sections, paragraphs with bold, italic, links, categories, external links and
// references, lists, tables, preformatted text) and prints one line per page size with
// the speed in MB/s and the converter's work per byte; beside the speed, its share of a plain
// byte-by-byte pass over the same page and its ratio to the smallest page's speed (1 while
// the cost follows the page's size).
#include "bench/BenchReference.h"
#include "wiki/MediaWikiConv.h"
#include "wiki/mwWiki.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A deterministic article of at least Size bytes; Seed varies the words.
std::string Article(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "river", "valley",     "was",    "settled", "by",     "farmers", "in",
      "century", "town",  "population", "church", "railway", "bridge", "school",  "market"};
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  auto word = [&] { return std::string(kWords[next() % 16]); };
  std::string text;
  int section = 0;
  while (text.size() < size) {
    text += "== Section " + std::to_string(++section) + " ==\n";
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 60; ++w) {
        switch (next() % 24) {
        case 0:
          text += "[[" + word() + " " + word() + "]]";
          break;
        case 1:
          text += "[[" + word() + "|" + word() + "]]";
          break;
        case 2:
          text += "'''" + word() + "'''";
          break;
        case 3:
          text += "''" + word() + " " + word() + "''";
          break;
        case 4:
          text += "[http://example.org/" + word() + " " + word() + "]";
          break;
        case 5:
          text += "<ref name=\"r" + std::to_string(next() % 50) + "\">" + word() + "</ref>";
          break;
        case 6:
          text += "&nbsp;";
          break;
        default:
          text += word();
        }
        text += ' ';
      }
      text += "\n\n";
    }
    text += "* " + word() + "\n** [[" + word() + "]]\n# " + word() + "\n";
    text += "{| class=\"wikitable\"\n|-\n! " + word() + " !! " + word() + "\n|-\n| " + word() +
            " || style=\"x\" | " + word() + "\n|}\n";
    text += " preformatted " + word() + "\n\n";
  }
  text += "[[Category:" + word() + "]]\n";
  return text;
}

} // namespace

int main() {
  TmwWiki wiki;
  double firstSpeed = 0;
  for (size_t size = 2048; size <= 2 * 1024 * 1024; size *= 4) {
    std::string text = Article(size, static_cast<uint32_t>(size));
    int rounds = static_cast<int>(16 * 1024 * 1024 / text.size()) + 1;
    uint64_t steps = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
      TMediaWikiConverter conv;
      conv.Wiki = &wiki;
      mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
      mwFreeTree(root);
      steps = conv.GetSteps();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double mb = static_cast<double>(text.size()) * rounds / (1024.0 * 1024.0);
    const double speed = mb / seconds;
    if (firstSpeed == 0) firstSpeed = speed;
    const double scan = bench::ScanRate(text) * 1e6 / (1024.0 * 1024.0);
    std::printf("convert %8zu bytes/page: %7.1f MB/s, %.4f of a byte scan, %.2f x the smallest "
                "page's speed, %.2f steps/byte\n",
                text.size(), speed, speed / scan, speed / firstSpeed,
                static_cast<double>(steps) / static_cast<double>(text.size()));
  }
  return 0;
}
