// Remembering computed styles. Pages repeat their elements: the links of a paragraph, the
// items of a list, the cells of a table are styled from the same rules, the same parent
// and the same ancestors. What an element's style is computed from is taken down here, so
// that a later element computed from the same can take the result instead of computing it
// again, with exactly the same outcome.
#pragma once

#include "htmlview/CssStyle.h"

#include <string>
#include <vector>

// What the style of an element depends on besides its title and style attribute (titles
// take no part in styling; an element with a style attribute is not remembered): the
// rules (by the style list's version), the element's names, the PropStack entry it
// inherits from (by content) and the names of the entries below that (which descendant
// rules match). Ids count only where a rule names them.
class TStyleInputs {
public:
  // Takes down the inputs of an element of Tag, ClassName, Id and Pseudo styled by Styles
  // that inherits from the PropStack entry at ParentIndex.
  void Capture(const TStyleList* styles, const std::string& tag, const std::string& className,
               const std::string& id, const std::string& pseudo, int32_t parentIndex);
  // True when the same inputs were taken down.
  bool Matches(const TStyleList* styles, const std::string& tag, const std::string& className,
               const std::string& id, const std::string& pseudo, int32_t parentIndex) const;

private:
  struct TNames {
    std::string tag, className, id, pseudo;
  };
  const TStyleList* FStyles = nullptr;
  uint64_t FVersion = 0;
  TNames FElement;
  std::vector<TNames> FAncestors;  // the entries from the root up to the parent
  std::array<StyleValue, PropCount> FParentValues;
  std::array<bool, PropCount> FParentOwn{};
  std::string FParentFont;
  int32_t FParentTextBackground = 0, FParentCodePage = 0, FParentEmSize = 0;
  uint8_t FParentCharset = 0;
  bool FParentInLink = false;
  bool FParentHasLinkStates = false;
  TFontInfoArray FParentLinkStates;
};
