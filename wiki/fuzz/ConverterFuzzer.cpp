// Feeds arbitrary bytes to the markup converter, as a page and as a fragment, and checks
// the tree: every child points back at its parent, every slice lies inside the input
// (or is one of the converter's constant blank and line-feed texts), and the tree can be
// written out and freed. No input may crash, read outside its text or loop.
#include "wiki/MediaWikiConv.h"
#include "wiki/mwWiki.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const mwTreeNodeRec* first, const std::string& text) {
  const char* lo = text.data();
  const char* hi = lo + text.size();
  auto inside = [&](const mwSliceRec& s) {
    return !s.Len || (s.Text >= lo && s.Text + s.Len <= hi);
  };
  for (const mwTreeNodeRec* n = first; n; n = mwNextNode(n)) {
    for (const mwTreeNodeRec* c = n->FirstChild; c; c = c->NextSibling)
      if (c->Parent != n) std::abort();
    if (n->Kind == nkHeading) {
      if (mwHeadingLevel(n) < 1 || mwHeadingLevel(n) > 6) std::abort();
    } else if (!inside(n->Text) && !(n->Kind == nkText && n->Text.Len == 1)) {
      std::abort();
    }
    for (const mwTreeAttrRec* a = n->FirstAttribute; a; a = a->Next)
      if (a->Owner != n || !inside(a->Name) || !inside(a->Value)) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  TmwWiki wiki;
  {
    TMediaWikiConverter conv;
    conv.Wiki = &wiki;
    mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
    if (!root || root->Kind != nkDocument) std::abort();
    Check(root, text);
    mwTreeToString(root);
    mwFreeTree(root);
  }
  if (size > 1) {
    // A fragment never looks at the byte before it: give it none to look at.
    std::string tail = text.substr(1);
    TMediaWikiConverter conv;
    conv.Wiki = &wiki;
    mwTreeNodeRec* list = conv.ParseFragment(mwMakeSlice(tail));
    Check(list, tail);
    mwFreeTree(list);
  }
  return 0;
}
