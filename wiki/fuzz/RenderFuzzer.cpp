// Feeds arbitrary bytes to the markup converter and writes the tree as HTML: with the
// reader's flags and five extensions, with heading anchors only, and without extensions
// or flags under a page title made of the input. No input may crash, read outside its
// text or the tree, or loop, and every tag in the HTML must be one the writer makes: page
// text never opens a tag of its own.
#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWriter.h"

#include "wiki/mwTags.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborts when the HTML holds a tag that is neither one of the known HTML tags nor one the
// writer and the extensions write themselves.
void CheckTags(const std::string& html) {
  static const char* const own[] = {"a",       "tbody", "sup", "img", "redirect", "magicword",
                                    "h1",      "h2",    "h3",  "h4",  "h5",       "h6",
                                    "caption", "dd",    "dl",  "dt"};
  for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) {
    size_t start = i + 1 + (i + 1 < html.size() && html[i + 1] == '/');
    size_t end = start;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])))
      ++end;
    const uint32_t len = static_cast<uint32_t>(end - start);
    if (mwTagIndex(html.data() + start, len) >= 0) continue;
    bool known = false;
    for (const char* name : own)
      known = known || (std::strlen(name) == len && html.compare(start, len, name) == 0);
    if (!known) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  TmwWiki wiki;
  TmwPageExtensions extensions;
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
  for (mwRenderFlags flags : {rfPage, mwRenderFlags(rfHeadingAnchors)}) {
    TmwWriter writer;
    RenderTree(root, wiki, writer, extensions.All, flags, "Page");
    CheckTags(writer.GetAsString());
  }
  {
    TmwWriter writer;
    RenderTree(root, wiki, writer, {}, 0, text);
    CheckTags(writer.GetAsString());
  }
  mwFreeTree(root);
  return 0;
}
