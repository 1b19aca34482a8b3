// The widget layer's bit button: the framework's owner-drawn glyph button in a Unicode
// BUTTON window, painting its glyph and wide caption itself (the classic, unthemed look).
#pragma once

#include "platform/framework/ExtCtrls.h"
#include "platform/win/WinCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcClasses.h"
#include "widgets/UcControls.h"
#include "widgets/UcWideControl.h"

#include <string>
#include <vector>

// Ends a paint silently.
VELLUMOR_DECLARE_EXCEPTION(EAbortPaint, EAbort);

// Access to a button's glyph images and to the making of them.
class IUcGlyphButton {
public:
  virtual ~IUcGlyphButton() = default;
  virtual TButtonGlyph* GetButtonGlyph() = 0;
  // Lets the framework paint the button once (which makes its glyph images), then
  // invalidates it and ends the current paint with EAbortPaint.
  virtual void UpdateInternalGlyphList() = 0;
};

// The object's IUcGlyphButton; EUcInternalError "Internal Error: Control does not support
// IUcGlyphButton." for any other object.
IUcGlyphButton* GetUcGlyphButton(TObject* object);

// Where glyph and caption go within a button's area.
struct TUcButtonPlacement {
  POINT GlyphPos;
  RECT TextBounds;
};

// Places glyph (glyphSize, (0, 0) without one) and the caption measured on dc within
// area, moved by offset (the text bounds only when moveText): across the layout axis both
// are centred; along it margin and spacing (-1: automatic) share the room; the glyph goes
// left, right, top or bottom of the caption (left and right swapped for right-to-left
// reading, biDiFlags holding DT_RTLREADING).
TUcButtonPlacement CalcButtonLayout(HDC dc, const RECT& area, POINT offset,
                                    const std::u16string& caption, TButtonLayout layout,
                                    int32_t margin, int32_t spacing, SIZE glyphSize, bool wordWrap,
                                    UINT biDiFlags, bool moveText);

class TUcBitBtn : public TUcWideCaptioned<TUcWideWindowed<TBitBtn, kUcButtonClass>>,
                  public IUcGlyphButton {
public:
  explicit TUcBitBtn(TComponent* owner) : TUcWideCaptioned(owner) {}
  TButtonGlyph* GetButtonGlyph() override { return TBitBtn::GetButtonGlyph(); }
  void UpdateInternalGlyphList() override;

protected:
  void WndProc(TMessage& message) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  // Paints the button for an owner-draw notification: frame, glyph of the state and the
  // wide caption (embossed when disabled), the focus rectangle.
  virtual void DrawItem(const DRAWITEMSTRUCT& drawItem);

private:
  bool FInheritedPaint = false;
  bool FMouseInControl = false;
};
