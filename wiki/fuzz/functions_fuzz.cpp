// Feeds arbitrary bytes to the parser functions through the template expander: the first
// byte picks a function, the rest is its text after the ":" (with "|" separating its
// arguments). No input may crash a function, read outside its text, leak or hold an
// article, or make the expansion run away.
#include "wiki/mwFunctions.h"
#include "wiki/mwWiki.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const mwParserFunctionEntry& entry = mwParserFunctionTable[data[0] % 30];
  std::string page = "{{";
  page += entry.Name;
  page += ':';
  page.append(reinterpret_cast<const char*>(data + 1), size - 1);
  page += "}}";

  TmwWiki wiki;
  int held = 0;
  TmwArticle article;
  article.Text = "body";
  wiki.OnTitleExists = [](const char*, int32_t len) { return len % 2 == 0; };
  wiki.OnGetArticleByTitle = [&](const char*, int32_t len) -> TmwArticle* {
    if (len % 2 != 0) return nullptr;
    ++held;
    return &article;
  };
  wiki.OnReleaseArticle = [&](TmwArticle*, bool& handled) {
    --held;
    handled = true;
  };
  wiki.SetLanguage(data[0] & 0x80 ? "de" : "en");

  TmwTemplate tpl;
  tpl.Wiki = &wiki;
  tpl.Limits.MaxSize = size_t(1) << 22;
  TmwWriter writer;
  tpl.Expand("Fuzz", page, &writer);
  if (held != 0) std::abort();
  return 0;
}
