// The widget layer's progress bar: the framework's progress bar in a Unicode window of
// the class "msctls_progress32", switched to Unicode notifications, with a wide hint.
#pragma once

#include "platform/framework/ComCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"

#include <string>
#include <vector>

class TUcProgressBar : public TProgressBar, public IWidePublished {
public:
  explicit TUcProgressBar(TComponent* owner) : TProgressBar(owner) {}
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};
