// Remembering computed styles. Pages repeat their elements: the links of a paragraph, the
// items of a list, the cells of a table are styled from the same rules, the same parent
// and the same ancestors. What an element's style is computed from is taken down here, so
// that a later element computed from the same can take the result instead of computing it
// again, with exactly the same outcome.
#pragma once

#include "htmlview/CssStyle.h"

#include <string>

// What the style of an element depends on besides its title and style attribute (titles
// take no part in styling; an element with a style attribute is not remembered): the
// rules (by the style list's version), the element's names, and the PropStack entry it
// inherits from, by its identity (which stands for its style and the names of every entry
// below it, so that descendant rules match the same) and its em size. Ids count only where
// a rule names them.
class TStyleInputs {
public:
  // Takes down the inputs of an element of Tag, ClassName, Id and Pseudo styled by Styles
  // that inherits from the PropStack entry at ParentIndex.
  void Capture(const TStyleList* styles, const std::string& tag, const std::string& className,
               const std::string& id, const std::string& pseudo, int32_t parentIndex);
  // False when the entry the element inherits from is not the one taken down: the quick
  // test that rules out most remembered styles before Matches.
  bool SameParent(const TProperties& parent) const {
    return FParentIdentity == parent.identity && FParentEmSize == parent.emSize;
  }
  // True when the same inputs were taken down.
  bool Matches(const TStyleList* styles, const std::string& tag, const std::string& className,
               const std::string& id, const std::string& pseudo, int32_t parentIndex) const;

private:
  const TStyleList* FStyles = nullptr;
  uint64_t FVersion = 0;
  uint64_t FParentIdentity = 0;
  int32_t FParentEmSize = 0;
  std::string FTag, FClassName, FId, FPseudo;
};

// Empties the ids known to be named by the rules of the style list met last.
void ForgetNamedIds();
