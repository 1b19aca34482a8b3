// The widget layer's image control: the framework's image with a wide hint (it has no
// window of its own, so the hint is kept beside the framework's ANSI one).
#pragma once

#include "platform/framework/ExtCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"

#include <string>
#include <vector>

class TUcImage : public TImage, public IWidePublished {
public:
  explicit TUcImage(TComponent* owner) : TImage(owner) {}
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  // CM_HINTSHOW shows the wide hint.
  void WndProc(TMessage& message) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};
