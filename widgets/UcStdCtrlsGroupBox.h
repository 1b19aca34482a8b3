// The widget layer's group box: the framework's group box in a Unicode window of the
// framework's own class, with a wide caption and hint, the accelerator of the wide
// caption, and the wide caption painted over the frame (the classic look).
#pragma once

#include "platform/framework/StdCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"

#include <string>
#include <vector>

class TUcCustomGroupBox : public TGroupBox, public IWidePublished {
public:
  explicit TUcCustomGroupBox(TComponent* owner) : TGroupBox(owner) {}
  std::u16string GetHint() { return GetControlWideHint(this); }
  void SetHint(const std::u16string& value) { SetControlWideHint(this, value); }

  void DefineProperties(TFiler* filer) { DefineWideProperties(filer, this); }
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  // CM_DIALOGCHAR: the wide caption's accelerator focuses the first child; WM_PAINT
  // draws the frame, the wide caption and the graphic controls inside.
  void WndProc(TMessage& message) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override { return WideActionLinkClassFor(this); }

private:
  // The frame starts half the height of "0" below the top: with the 3D look a highlight
  // frame offset by one pixel under a shadow frame, without it one frame in the
  // window-frame colour; the caption 8 pixels from the left on the box's own colour.
  void PaintFrame(HDC dc);
};

class TUcGroupBox : public TUcCustomGroupBox {
public:
  explicit TUcGroupBox(TComponent* owner) : TUcCustomGroupBox(owner) {}
  std::u16string GetCaption() { return GetControlWideText(this); }
  void SetCaption(const std::u16string& value) { SetControlWideText(this, value); }
};
