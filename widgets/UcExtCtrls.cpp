// The wide panel.
#include "widgets/UcExtCtrls.h"

#include "widgets/UcActnList.h"
#include "widgets/UcGraphics.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

namespace {

// A three-dimensional frame of width inside r, top-left in one colour and bottom-right in
// the other (exchanged for a lowered bevel); r shrinks by it.
void BevelFrame(TCanvas* canvas, RECT& r, TBevelCut cut, int width) {
  // bvNone keeps r as it is, whereas bvSpace draws nothing but still takes its width from r.
  if (cut == TBevelCut::bvNone) return;
  TColor topLeft = cut == TBevelCut::bvLowered ? clBtnShadow : clBtnHighlight;
  TColor bottomRight = cut == TBevelCut::bvLowered ? clBtnHighlight : clBtnShadow;
  // Each pass draws a ring one pixel thick, one pixel further in. With width 2, a rectangle 0, 0,
  // 100, 50 ends as 2, 2, 98, 48.
  for (int i = 0; i < width && cut != TBevelCut::bvSpace; ++i) {
    RECT top{r.left + i, r.top + i, r.right - i, r.top + i + 1};
    RECT left{r.left + i, r.top + i, r.left + i + 1, r.bottom - i};
    RECT bottom{r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i};
    RECT right{r.right - i - 1, r.top + i, r.right - i, r.bottom - i};
    canvas->GetBrush()->SetColor(topLeft);
    canvas->FillRect(top);
    canvas->FillRect(left);
    // Drawn second, so the top-right and bottom-left corner pixels get this colour.
    canvas->GetBrush()->SetColor(bottomRight);
    canvas->FillRect(bottom);
    canvas->FillRect(right);
  }
  InflateRect(&r, -width, -width);
}

} // namespace

void TUcCustomPanel::Paint() {
  if (!WideApiAvailable) {
    TCustomPanel::Paint();
    return;
  }
  TCanvas* canvas = GetCanvas();
  // Each step below shrinks r, so the order of the calls is the order of the layers from the edge
  // inwards.
  RECT r = TCustomControl::GetClientRect();
  BevelFrame(canvas, r, GetBevelOuter(), GetBevelWidth());
  // The border in the panel's colour.
  canvas->GetBrush()->SetColor(FColor);
  for (int i = 0; i < GetBorderWidth(); ++i) {
    canvas->FrameRect(r);
    InflateRect(&r, -1, -1);
  }
  BevelFrame(canvas, r, GetBevelInner(), GetBevelWidth());
  // Set again because the inner bevel may have left its own colour in the brush.
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  // Only after the fill, so that the caption is drawn without a background of its own.
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  canvas->SetFont(&FFont);
  int height = WideCanvasTextHeight(canvas, u"W");
  // From 2 to 48 with a line height of 13, the top becomes (50 - 13) / 2 = 18 and the bottom 31.
  r.top = (r.top + r.bottom - height) / 2;
  r.bottom = r.top + height;
  UINT flags = DrawTextBiDiModeFlags(DT_EXPANDTABS | DT_VCENTER |
                                     (GetAlignment() == TAlignment::taCenter         ? DT_CENTER
                                      : GetAlignment() == TAlignment::taRightJustify ? DT_RIGHT
                                                                                     : DT_LEFT));
  std::u16string caption = GetControlWideText(this);
  canvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
  WideDrawText(canvas->GetHandle(), caption.c_str(), static_cast<int>(caption.size()), &r, flags);
  // Skips TCustomPanel's Paint, which would draw the framework's own panel over this one.
  TCustomControl::Paint();
}
