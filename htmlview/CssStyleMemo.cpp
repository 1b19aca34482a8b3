// Taking down and comparing what an element's computed style depends on.
#include "htmlview/CssStyleMemo.h"

#include "platform/rtl/SysUtils.h"

#include <set>

namespace {

// The ids that the keys of Styles name, lower-cased (the rules of an element are found
// without regard to case). Known per version of the list.
struct TNamedIds {
  const TStyleList* styles = nullptr;
  uint64_t version = 0;
  std::set<std::string> ids;
};
TNamedIds gNamedIds;

const std::set<std::string>& NamedIds(const TStyleList* styles) {
  std::set<std::string>& ids = gNamedIds.ids;
  if (gNamedIds.styles != styles || gNamedIds.version != styles->version) {
    gNamedIds.styles = styles;
    gNamedIds.version = styles->version;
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

// Whether a rule of Styles names Id. Most elements have no id: the names are looked at
// only for one that has.
bool NamedId(const TStyleList* styles, const std::string& id) {
  if (id.empty()) return false;
  const std::set<std::string>& named = NamedIds(styles);
  return !named.empty() && named.count(LowerCase(id));
}

// Id as far as rules can see it: itself when a rule names it, else empty.
bool SameVisibleId(const TStyleList* styles, const std::string& taken, const std::string& id) {
  if (!NamedId(styles, id)) return taken.empty();
  return taken == id;
}

std::string VisibleId(const TStyleList* styles, const std::string& id) {
  return NamedId(styles, id) ? id : std::string();
}

} // namespace

void ForgetNamedIds() {
  gNamedIds = TNamedIds{};
}

void TStyleInputs::Capture(const TStyleList* styles, const std::string& tag,
                           const std::string& className, const std::string& id,
                           const std::string& pseudo, int32_t parentIndex) {
  const TProperties& parent = *PropStack.Items(parentIndex);
  FStyles = styles;
  FVersion = styles->version;
  FParentIdentity = parent.identity;
  FParentEmSize = parent.emSize;
  FTag = tag;
  FClassName = className;
  FId = VisibleId(styles, id);
  FPseudo = pseudo;
}

bool TStyleInputs::Matches(const TStyleList* styles, const std::string& tag,
                           const std::string& className, const std::string& id,
                           const std::string& pseudo, int32_t parentIndex) const {
  const TProperties& parent = *PropStack.Items(parentIndex);
  // The parent's identity first: it tells most remembered styles apart at once.
  return FParentIdentity == parent.identity && FParentEmSize == parent.emSize &&
         FStyles == styles && FVersion == styles->version && FTag == tag &&
         FClassName == className && FPseudo == pseudo && SameVisibleId(styles, FId, id);
}
