// Wide text on the framework's canvas: drawing at a point and measuring, with the
// canvas's font, brush, text options and reading direction.
#pragma once

#include "platform/framework/Graphics.h"

#include <string>

// Draws text at (x, y) with the canvas's text flags; on a right-to-left canvas x is moved
// right by the text's width plus 1 first. The pen ends at the drawing start plus the width.
void WideCanvasTextOut(TCanvas* canvas, int x, int y, const std::u16string& text);
SIZE WideCanvasTextExtent(TCanvas* canvas, const std::u16string& text);
int WideCanvasTextWidth(TCanvas* canvas, const std::u16string& text);
int WideCanvasTextHeight(TCanvas* canvas, const std::u16string& text);
