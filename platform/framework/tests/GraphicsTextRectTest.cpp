// A canvas's TextRect writes its text at the point it is given and shows only what falls
// inside the rectangle: the same pixels as TextOut at that point within the rectangle, the
// background untouched outside it; with a solid brush the rectangle is filled first.
#include "platform/framework/Graphics.h"

#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 120, kHeight = 40;
const RECT kClip{20, 10, 70, 24};
const std::string kText = "Wide text WWW";

// A white bitmap with the canvas's font set for the test.
void Blank(TBitmap& bitmap) {
  std::vector<uint32_t> white(kWidth * kHeight, 0xFFFFFF);
  bitmap.SetPixels(kWidth, kHeight, white.data());
  bitmap.GetCanvas()->GetFont()->SetName("Arial");
  bitmap.GetCanvas()->GetFont()->SetHeight(-18);
  bitmap.GetCanvas()->GetFont()->SetColor(clBlack);
}

bool Inside(int x, int y) {
  return x >= kClip.left && x < kClip.right && y >= kClip.top && y < kClip.bottom;
}

TEST(GraphicsTextRect, TextStartsAtThePointAndIsClippedToTheRectangle) {
  // The text starts left of and above the rectangle and runs past its right edge.
  const int x = 8, y = 4;
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid brush" : "clear brush");
    const uint32_t back = solid ? 0xFFFF00 : 0xFFFFFF;
    // What TextOut at the same point draws over the rectangle's background.
    TBitmap whole;
    Blank(whole);
    whole.GetCanvas()->GetBrush()->SetColor(static_cast<TColor>(RGB(255, 255, 0)));
    if (solid) whole.GetCanvas()->FillRect(kClip);
    whole.GetCanvas()->GetBrush()->SetStyle(TBrushStyle::bsClear);
    whole.GetCanvas()->TextOut(x, y, kText);
    const std::vector<uint32_t> unclipped = whole.ReadPixels();

    TBitmap clipped;
    Blank(clipped);
    TCanvas* canvas = clipped.GetCanvas();
    if (solid)
      canvas->GetBrush()->SetColor(static_cast<TColor>(RGB(255, 255, 0)));
    else
      canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
    canvas->TextRect(kClip, x, y, kText);
    const std::vector<uint32_t> drawn = clipped.ReadPixels();
    SavePictureToLookAt(solid ? "text_rect_solid" : "text_rect_clear", drawn, kWidth, kHeight);
    int inkInside = 0, inkOutside = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        const size_t i = static_cast<size_t>(py * kWidth + px);
        if (!Inside(px, py)) {
          inkOutside += unclipped[i] != 0xFFFFFF;
          ASSERT_EQ(drawn[i], 0xFFFFFFu) << px << "," << py;
        } else {
          inkInside += unclipped[i] != back;
          ASSERT_EQ(drawn[i], unclipped[i]) << px << "," << py;
        }
      }
    // The text has ink on both sides of the rectangle's edges, so the clip is what hides it.
    EXPECT_GT(inkInside, 20);
    EXPECT_GT(inkOutside, 20);
  }
}

} // namespace
