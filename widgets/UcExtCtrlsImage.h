// The widget layer's image control: the framework's image with a wide hint (it has no
// window of its own, so the hint is kept beside the framework's ANSI one), whose picture
// is the layer's picture class.
#pragma once

#include "platform/framework/ExtCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <string>
#include <vector>

// The layer's picture: the picture object of every TUcImage.
class TUcPicture : public TPicture {};

class TUcImage : public TUcWideControl<TImage> {
public:
  // The image with a TUcPicture in place of the framework's picture; the new picture takes
  // over the old one's change handler and the old one is freed.
  explicit TUcImage(TComponent* owner);

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  // CM_HINTSHOW shows the wide hint.
  void WndProc(TMessage& message) override;
};
