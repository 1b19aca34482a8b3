// Feeds arbitrary bytes to the CSS parser, as an embedded sheet, a linked sheet and a STYLE
// attribute, then styles a few elements with the rules it made: nothing may crash, read
// outside its input or loop; an embedded sheet stops at a "<" or the end, and the work
// stays within the parser's budgets.
#include "htmlview/CssParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Opens an element inside the top of the property stack, styled by Styles.
void Open(TStyleList& styles, const char* tag, const char* cls, const char* id,
          const char* pseudo) {
  auto* p = new TProperties;
  p->InheritFrom(tag, *PropStack.Top());
  p->ApplyStyles(&styles, tag, cls, id, pseudo, "", nullptr, PropStack.GetCount() - 1);
  PropStack.Add(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input, so any read beyond it is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);

  TStyleList styles(nullptr);
  styles.LoadDefaults("Tahoma", "Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, true, 0, 5, 5);
  for (bool linked : {false, true}) {
    size_t at = 0;
    char first = text.empty() ? '\0' : text[at++];
    ParseStyleSheet(
        &styles, first, [&] { return at < text.size() ? text[at++] : '\0'; }, linked,
        linked ? "http://host/dir/" : "", [&] { return at < text.size() ? text[at] : '\0'; });
    const TCssParseStats& stats = LastCssParseStats();
    if (stats.charsRead > static_cast<int64_t>(size) + 1) std::abort();
    if (stats.storedBytes > 32 * stats.charsRead + 65536) std::abort();
    if (!linked && first != '\0' && first != '<') std::abort();
  }

  TProperties attribute;
  ParseStyleAttribute(text, &attribute);

  PropStack.Clear();
  auto* root = new TProperties;
  root->CopyValuesFrom(*styles.defaults);
  root->tag = "default";
  PropStack.Add(root);
  Open(styles, "div", "a.b", "x", "");
  Open(styles, "p", "c", "", "");
  Open(styles, "a", "a", "y", "link");
  Open(styles, "span", "", "", "");
  PropStack.Clear();
  // What styling remembers for later documents goes with the input, so that libFuzzer's
  // leak check finds every block the input allocated freed.
  ForgetStyleMemos();
  return 0;
}
