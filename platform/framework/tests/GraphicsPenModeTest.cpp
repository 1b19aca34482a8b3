// Pen modes reach the device context as their binary raster operations: a copy pen draws
// its colour over any background, an XOR pen inverts what it crosses.
#include "platform/framework/Graphics.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GraphicsPenMode, LinesDrawWithTheirPenMode) {
  TBitmap b;
  std::vector<uint32_t> white(10 * 4, 0xFFFFFF);
  b.SetPixels(10, 4, white.data());
  TCanvas* c = b.GetCanvas();
  c->GetPen()->SetColor(clRed);
  c->MoveTo(0, 1);
  c->LineTo(10, 1);
  EXPECT_EQ(c->GetPixel(5, 1), clRed);
  c->GetPen()->SetMode(TPenMode::pmXor);
  c->GetPen()->SetColor(clWhite);
  c->MoveTo(0, 2);
  c->LineTo(10, 2);
  EXPECT_EQ(c->GetPixel(5, 2), clBlack);
  EXPECT_EQ(GetROP2(c->GetHandle()), R2_XORPEN);
}
