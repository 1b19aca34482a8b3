// Feeds arbitrary bytes to the template expander. The input is split at NUL bytes: the
// first piece is the page text, the others are the bodies of the templates "T0", "T1",
// ... (also reachable as "Template:T0" ...), so calls, parameters, loops and include
// sections meet each other. No input may crash, leak an article, pass the output budget
// or run unbounded.
#include "wiki/mwTemplate.h"
#include "wiki/mwWiki.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      pieces.emplace_back();
    else
      pieces.back() += static_cast<char>(data[i]);
  }
  std::vector<TmwArticle> articles(pieces.size() - 1);
  for (size_t i = 1; i < pieces.size(); ++i) {
    articles[i - 1].Title = "Template:T" + std::to_string(i - 1);
    articles[i - 1].Text = pieces[i];
  }

  TmwWiki wiki;
  wiki.FirstLetterCase = true;
  int held = 0;
  wiki.OnGetArticleByTitle = [&](const char* title, int32_t len) -> TmwArticle* {
    std::string name(title, static_cast<size_t>(len));
    for (TmwArticle& a : articles)
      if (a.Title == name) {
        ++held;
        return &a;
      }
    return nullptr;
  };
  wiki.OnReleaseArticle = [&](TmwArticle*, bool& handled) {
    --held;
    handled = true;
  };

  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  tpl.Limits.MaxDepth = 24;
  tpl.Limits.MaxExpansions = 2000;
  tpl.Limits.MaxSize = size_t(1) << 20;
  tpl.Limits.ScanBase = 1 << 20;
  tpl.Limits.ScanFactor = 64;
  TmwWriter writer;
  tpl.Expand("Fuzz page/sub", pieces[0], &writer);
  if (held != 0) std::abort();
  // Budgets hold: what passes them is written as escaped call text, bounded by the input.
  if (writer.Length() > tpl.Limits.MaxSize + 64 * (size + 16)) std::abort();
  return 0;
}
