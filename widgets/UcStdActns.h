// The wide hint action: the framework's hint action with a wide Hint, which the wide
// application executes in place of the framework's so that wide status bars showing the
// application's hints get the wide text.
#pragma once

#include "platform/framework/ActnList.h"
#include "widgets/UcActnList.h"

#include <string>

class TUcHintAction : public THintAction, public IWideAction, public IWidePublished {
public:
  explicit TUcHintAction(TComponent* owner) : THintAction(owner) {}
  std::u16string GetHint() { return GetActionWideHint(this); }
  void SetHint(const std::u16string& value) { SetActionWideHint(this, value); }
  // Takes the wide caption and hint of an action or a control.
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;
};
