// The wide hint action.
#include "widgets/UcStdActns.h"

#include "platform/framework/Controls.h"

// Copies the wide texts of an action or a control through CopyWideActionTexts, leaving any other
// source to the framework's Assign.
void TUcHintAction::Assign(TPersistent* source) {
  if (dynamic_cast<TBasicAction*>(source) || dynamic_cast<TControl*>(source)) {
    CopyWideActionTexts(this, source);
    return;
  }
  THintAction::Assign(source);
}

std::vector<TWidePropInfo> TUcHintAction::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, nullptr}};
}
