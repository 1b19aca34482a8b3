// Wide text on the framework's canvas.
#include "widgets/UcGraphics.h"

#include "widgets/UcWindows.h"

// Draws and measures UTF-16 text on a canvas, with width and height both taken from one extent
// measurement. Output is bracketed by Changing and Changed, and RequiredState comes first so that
// handle and font are ready; the measured width then shifts x on a right-to-left canvas and
// advances the pen.
void WideCanvasTextOut(TCanvas* canvas, int x, int y, const std::u16string& text) {
  canvas->Changing();
  canvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
  int width = WideCanvasTextWidth(canvas, text);
  if (canvas->GetCanvasOrientation() == TCanvasOrientation::coRightToLeft) x += width + 1;
  WideExtTextOut(canvas->GetHandle(), x, y, static_cast<UINT>(canvas->TextFlags), nullptr,
                 text.c_str(), static_cast<UINT>(text.size()), nullptr);
  canvas->MoveTo(x + width, y);
  canvas->Changed();
}

SIZE WideCanvasTextExtent(TCanvas* canvas, const std::u16string& text) {
  canvas->RequiredState(csHandleValid | csFontValid);
  return WideGetTextExtent(canvas->GetHandle(), text);
}

int WideCanvasTextWidth(TCanvas* canvas, const std::u16string& text) {
  return WideCanvasTextExtent(canvas, text).cx;
}

int WideCanvasTextHeight(TCanvas* canvas, const std::u16string& text) {
  return WideCanvasTextExtent(canvas, text).cy;
}
