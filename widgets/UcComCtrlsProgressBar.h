// The widget layer's progress bar: the framework's progress bar in a Unicode window of
// the class "msctls_progress32", switched to Unicode notifications, with a wide hint.
#pragma once

#include "platform/framework/ComCtrls.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <vector>

class TUcProgressBar
    : public TUcWideWindowed<TProgressBar, kUcProgressBarClass, CreateUnicodeCommonControlHandle> {
public:
  explicit TUcProgressBar(TComponent* owner) : TUcWideWindowed(owner) {}

  std::vector<TWidePropInfo> GetWidePublishedProperties() override;
};
