// Feeds arbitrary bytes to the HTML tokenizer as a page, with the document in the code page
// the first byte chooses and, for odd first bytes, an include handler; reads every symbol to
// the end. Character-set names in CHARSET and CONTENT attributes switch the code page, and
// HREF and SRC values go through the address helpers. No input may crash, read outside its
// text, loop, or take more than linear work.
#include "htmlview/HtmlParser.h"
#include "htmlview/UrlHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kCodePages[] = {1252, 65001, 932, 1251, 20866};

void ExerciseAttributes() {
  TAttribute* a = nullptr;
  TAttributeList& list = *HtmlScan.attributes;
  if (list.Find(symCharsetAttr, a) || list.Find(symContentAttr, a)) {
    uint8_t charset = 0;
    int32_t codePage = 0;
    if (FindCharsetName(a->text, charset, codePage) && codePage != 0)
      PropStack.Top()->codePage = codePage;
  }
  if (list.Find(symHrefAttr, a)) {
    std::string protocol, user, password, host, port, path;
    ParseUrl(a->text, protocol, user, password, host, port, path);
    if (!IsFullUrl(a->text)) CombineUrl(BaseOfUrl("http://host/dir/page.htm"), a->text);
  }
  if (list.Find(symSrcAttr, a)) FileUrlToPath(a->text);
  list.GetClass();
  list.GetId();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  // A heap copy of exactly the input, so any read beyond it is caught.
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  PropStack.Clear();
  auto* root = new TProperties;
  root->codePage = kCodePages[(mode >> 1) % 5];
  PropStack.Add(root);
  TIDNameList ids(nullptr);
  int includes = 0;
  try {
    BeginScan(text);
    HtmlScan.idNames = &ids;
    HtmlScan.rawMode = (mode & 0x80) != 0;
    if (mode & 1) {
      HtmlScan.onInclude = [&](TObject*, const std::string& command,
                               std::unique_ptr<TStringList> params, std::string& included) {
        if (++includes <= 4) included = command + params->GetText();
      };
    }
    // Positions count the prepared source (UTF-16 pages become UTF-8, a mark is skipped).
    const auto lastPos = static_cast<int32_t>(HtmlScan.source.size()) + 3;
    ReadCharSkipping();
    for (NextSymbol(); HtmlScan.symbol != symEof; NextSymbol()) {
      if (HtmlScan.symbol == symText) {
        const std::u16string& token = HtmlScan.token.AsWideString();
        for (int32_t i = 0; i < HtmlScan.token.Count(); ++i) {
          int32_t pos = HtmlScan.token.positions[static_cast<size_t>(i)];
          if (pos < -1 || pos > lastPos) std::abort();
        }
        if (static_cast<int32_t>(token.size()) != HtmlScan.token.Count()) std::abort();
      } else if (HtmlScan.attributes && HtmlScan.attributes->GetCount() > 0) {
        ExerciseAttributes();
      }
    }
  } catch (const EParseError&) {
  }
  // Included text adds at most four texts of its own, none longer than the input; a UTF-16
  // page grows by half at most when it becomes UTF-8.
  if (HtmlScan.steps > 64 * static_cast<int64_t>(size) + 65536) std::abort();
  EndScan();
  PropStack.Clear();
  return 0;
}
