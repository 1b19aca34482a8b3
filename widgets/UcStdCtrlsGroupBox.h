// The widget layer's group box: the framework's group box in a Unicode window of the
// framework's own class, with a wide caption and hint, the accelerator of the wide
// caption, and the wide caption painted over the frame (the classic look).
#pragma once

#include "platform/framework/StdCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <string>
#include <vector>

class TUcCustomGroupBox : public TUcWideWindowed<TGroupBox, kUcOwnClass> {
public:
  explicit TUcCustomGroupBox(TComponent* owner) : TUcWideWindowed(owner) {}

protected:
  // CM_DIALOGCHAR: the wide caption's accelerator focuses the first child; WM_PAINT
  // draws the frame, the wide caption and the graphic controls inside.
  void WndProc(TMessage& message) override;

private:
  // The frame starts half the height of "0" below the top: with the 3D look a highlight
  // frame offset by one pixel under a shadow frame, without it one frame in the
  // window-frame colour; the caption 8 pixels from the left on the box's own colour.
  void PaintFrame(HDC dc);
};

class TUcGroupBox : public TUcWideCaptioned<TUcCustomGroupBox> {
public:
  explicit TUcGroupBox(TComponent* owner) : TUcWideCaptioned(owner) {}
};
