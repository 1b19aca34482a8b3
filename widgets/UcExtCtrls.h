// The widget layer's panel: the framework's panel in a Unicode window of its own class,
// its wide caption drawn with the wide text functions (the classic, unthemed look).
#pragma once

#include "platform/framework/ExtCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"

#include <string>
#include <vector>

class TUcCustomPanel : public TCustomPanel, public IWidePublished {
public:
  explicit TUcCustomPanel(TComponent* owner) : TCustomPanel(owner) {}
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  // Outer bevel, border in the panel's colour, inner bevel, the face, and the wide caption
  // centred vertically on one line's height and placed by the alignment.
  void Paint() override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }
};

class TUcPanel : public TUcCustomPanel {
public:
  explicit TUcPanel(TComponent* owner) : TUcCustomPanel(owner) {}
  std::u16string GetCaption() { return GetControlWideText(this); }
  void SetCaption(const std::u16string& value) { SetControlWideText(this, value); }
};
