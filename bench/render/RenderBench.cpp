// Convert and render throughput: turns generated pages of 2 KB to 2 MB into a parse tree
// and writes it as HTML with the reader's flags and tag extensions, and prints one line
// per page size with the speed of both stages together in MB/s, the median and 99th
// percentile of the time per page, and the speed of the HTML stage alone; beside the speed,
// its share of a plain byte-by-byte pass over the same page and its ratio to the smallest
// page's speed (1 while the cost follows the page's size).
#include "bench/BenchReference.h"
#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pieces of a page; each "@" becomes a word. Together they use every kind of node the
// tree writer has its own rule for: headings of three levels (for the table of
// contents), quotes, internal, external and language links, references with and without
// names and their list, formulas, program text, placeholders, lists, tables, images,
// magic links, HTML elements and categories.
const char* const kPieces[] = {
    "\n== @ @ ==\n",
    "\n=== @ ===\n",
    "\n==== @ & @ ====\n",
    "@ @ @ @ @ @ @ @ @ @ @ @. ",
    "@ '''@''' ''@ @'' @ @ @. ",
    "[[@ @]] [[@|@ @]] @ [[@#@]]. ",
    "[http://example.org/@ @] [http://example.org/@] @. ",
    "@<ref>@ [[@]] ''@''.</ref> @<ref name=\"@\">@ @.</ref> @<ref name=\"@\"/>. ",
    "<math>@^2+\\frac{@}{2}</math> @ &lt;@&gt; &amp; @&nbsp;@. ",
    "\n<source lang=\"c\">int @ = 1 < 2;</source>\n",
    "\n* @ @\n** [[@]]\n# @\n;@ : @\n",
    "\n{| class=\"wikitable\" style=\"x\"\n|+ @\n|-\n! @ !! @\n|-\n| @ || nowrap | @\n|}\n",
    "[[Image:@.png|thumb|@ @]] [[Image:@.jpg]] ISBN 0123456789 @. ",
    "<span class=\"@\">@</span><br>@ <div>@</div> {{@}} ",
    "<imagemap>Image:@.png</imagemap><inputbox>@</inputbox>",
    "\n\n",
};

// A deterministic page of at least Size bytes; Seed varies words and pieces.
std::string Page(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                                       "eta",   "theta", "Größe", "kappa", "lambda",  "mu"};
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto expand = [&](std::string& text, const char* piece) {
    for (const char* p = piece; *p; ++p)
      if (*p == '@')
        text += kWords[next() % std::size(kWords)];
      else
        text += *p;
  };
  std::string text;
  while (text.size() < size)
    expand(text, kPieces[next() % std::size(kPieces)]);
  expand(text, "\n[[Category:@]]\n[[Category:Pages|@]]\n[[de:@]]\n");
  return text;
}

} // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  TmwWiki wiki;
  TmwPageExtensions extensions;
  double firstSpeed = 0;
  for (size_t size = 2048; size <= 2 * 1024 * 1024; size *= 4) {
    const std::string text = Page(size, static_cast<uint32_t>(size));
    const int rounds = std::max(static_cast<int>(32 * 1024 * 1024 / text.size()), 20);
    std::vector<double> perPage;
    perPage.reserve(rounds);
    double renderMs = 0;
    size_t htmlBytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      TMediaWikiConverter conv;
      conv.Wiki = &wiki;
      mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
      const auto t1 = Clock::now();
      TmwWriter writer(-static_cast<int32_t>(3 * text.size()));
      RenderTree(root, wiki, writer, extensions.All, rfPage, "Page");
      renderMs += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
      mwFreeTree(root);
      htmlBytes = writer.Length();
      perPage.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    double total = 0;
    for (double ms : perPage)
      total += ms;
    std::sort(perPage.begin(), perPage.end());
    const double median = perPage[perPage.size() / 2];
    const double p99 = perPage[std::min(perPage.size() - 1, perPage.size() * 99 / 100)];
    const double mb = static_cast<double>(text.size()) * rounds / (1024.0 * 1024.0);
    const double speed = mb / (total / 1000.0);
    if (firstSpeed == 0) firstSpeed = speed;
    const double scan = bench::ScanRate(text) * 1e6 / (1024.0 * 1024.0);
    std::printf("convert+render %8zu bytes/page: %7.1f MB/s (%.4f of a byte scan, %.2f x the "
                "smallest page's speed), median %8.3f ms, p99 %8.3f ms; render alone %7.1f MB/s "
                "(%zu bytes HTML)\n",
                text.size(), speed, speed / scan, speed / firstSpeed, median, p99,
                mb / (renderMs / 1000.0), htmlBytes);
  }
  return 0;
}
