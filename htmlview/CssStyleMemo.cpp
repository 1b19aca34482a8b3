// Taking down and comparing what an element's computed style depends on.
#include "htmlview/CssStyleMemo.h"

#include "platform/rtl/SysUtils.h"

#include <set>

namespace {

// The ids that the keys of Styles name, lower-cased (the rules of an element are found
// without regard to case). Known per version of the list.
const std::set<std::string>& NamedIds(const TStyleList* styles) {
  static const TStyleList* known = nullptr;
  static uint64_t knownVersion = 0;
  static std::set<std::string> ids;
  if (known != styles || knownVersion != styles->version) {
    known = styles;
    knownVersion = styles->version;
    ids.clear();
    for (int32_t i = 0; i < styles->GetCount(); ++i) {
      const std::string& key = styles->Get(i);
      for (size_t at = key.find('#'); at != std::string::npos; at = key.find('#', at + 1)) {
        const size_t end = key.find_first_of(" .:#>", at + 1);
        ids.insert(LowerCase(key.substr(at + 1, end == std::string::npos ? end : end - at - 1)));
      }
    }
  }
  return ids;
}

// Id as far as rules can see it: itself when a rule names it, else empty.
bool SameVisibleId(const std::set<std::string>& named, const std::string& taken,
                   const std::string& id) {
  if (id.empty() || named.empty() || !named.count(LowerCase(id))) return taken.empty();
  return taken == id;
}

std::string VisibleId(const std::set<std::string>& named, const std::string& id) {
  return id.empty() || named.empty() || !named.count(LowerCase(id)) ? std::string() : id;
}

bool SameFontInfo(const ThtFontInfo& a, const ThtFontInfo& b) {
  return a.name == b.name && a.size == b.size && a.style == b.style && a.colour == b.colour &&
         a.textBackground == b.textBackground && a.charset == b.charset &&
         a.letterSpacing == b.letterSpacing;
}

} // namespace

void TStyleInputs::Capture(const TStyleList* styles, const std::string& tag,
                           const std::string& className, const std::string& id,
                           const std::string& pseudo, int32_t parentIndex) {
  const std::set<std::string>& ids = NamedIds(styles);
  FStyles = styles;
  FVersion = styles->version;
  FElement = {tag, className, VisibleId(ids, id), pseudo};
  FAncestors.clear();
  for (int32_t e = 0; e <= parentIndex; ++e) {
    const TProperties& entry = *PropStack.Items(e);
    FAncestors.push_back({entry.tag, entry.className, VisibleId(ids, entry.id), entry.pseudo});
  }
  const TProperties& parent = *PropStack.Items(parentIndex);
  FParentValues = parent.values;
  FParentOwn = parent.own;
  FParentFont = parent.defaultFontName;
  FParentTextBackground = parent.textBackground;
  FParentCodePage = parent.codePage;
  FParentEmSize = parent.emSize;
  FParentCharset = parent.charset;
  FParentInLink = parent.inLink;
  FParentHasLinkStates = parent.linkStates != nullptr;
  if (parent.linkStates) FParentLinkStates.Assign(*parent.linkStates);
}

bool TStyleInputs::Matches(const TStyleList* styles, const std::string& tag,
                           const std::string& className, const std::string& id,
                           const std::string& pseudo, int32_t parentIndex) const {
  if (FStyles != styles || FVersion != styles->version || FElement.tag != tag ||
      FElement.className != className || FElement.pseudo != pseudo ||
      FAncestors.size() != static_cast<size_t>(parentIndex) + 1)
    return false;
  const std::set<std::string>& ids = NamedIds(styles);
  if (!SameVisibleId(ids, FElement.id, id)) return false;
  for (int32_t e = parentIndex; e >= 0; --e) {
    const TNames& a = FAncestors[static_cast<size_t>(e)];
    const TProperties& entry = *PropStack.Items(e);
    if (a.tag != entry.tag || a.className != entry.className || a.pseudo != entry.pseudo ||
        !SameVisibleId(ids, a.id, entry.id))
      return false;
  }
  const TProperties& parent = *PropStack.Items(parentIndex);
  if (FParentTextBackground != parent.textBackground || FParentCodePage != parent.codePage ||
      FParentEmSize != parent.emSize || FParentCharset != parent.charset ||
      FParentInLink != parent.inLink || FParentHasLinkStates != (parent.linkStates != nullptr) ||
      FParentFont != parent.defaultFontName ||
      FParentOwn != parent.own || FParentValues != parent.values)
    return false;
  if (parent.linkStates)
    for (size_t i = 0; i < FParentLinkStates.info.size(); ++i)
      if (!SameFontInfo(FParentLinkStates.info[i], parent.linkStates->info[i])) return false;
  return true;
}
