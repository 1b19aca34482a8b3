// The widget layer's panel: the framework's panel in a Unicode window of its own class,
// its wide caption drawn with the wide text functions (the classic, unthemed look).
#pragma once

#include "platform/framework/ExtCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <string>
#include <vector>

class TUcCustomPanel : public TUcWideWindowed<TCustomPanel, kUcOwnClass> {
public:
  explicit TUcCustomPanel(TComponent* owner) : TUcWideWindowed(owner) {}

protected:
  // Outer bevel, border in the panel's colour, inner bevel, the face, and the wide caption
  // centred vertically on one line's height and placed by the alignment.
  void Paint() override;
};

class TUcPanel : public TUcWideCaptioned<TUcCustomPanel> {
public:
  explicit TUcPanel(TComponent* owner) : TUcWideCaptioned(owner) {}
};
