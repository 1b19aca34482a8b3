// A focus rectangle drawn on a window's device context (while painting, and through
// GetDC) is the same, pixel for pixel, as one drawn on a memory bitmap.
#include "platform/framework/Forms.h"

#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 41, kHeight = 23;
const RECT kFocus{3, 2, kWidth - 4, kHeight - 3};

// White with a dotted focus rectangle, on any canvas.
void DrawBox(TCanvas* canvas) {
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(RECT{0, 0, kWidth, kHeight});
  canvas->DrawFocusRect(kFocus);
}

class TFocusBox : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override { DrawBox(GetCanvas()); }
};

TEST(FocusRect, OnAWindowsPaintAndGetDcItMatchesTheMemoryBitmap) {
  TBitmap memory;
  std::vector<uint32_t> blank(kWidth * kHeight, 0);
  memory.SetPixels(kWidth, kHeight, blank.data());
  DrawBox(memory.GetCanvas());
  std::vector<uint32_t> expected = memory.ReadPixels();
  for (uint32_t& p : expected)
    p &= 0xFFFFFF;
  // Dots every other pixel along the frame, inverting white to black.
  ASSERT_EQ(expected[static_cast<size_t>(2 * kWidth + 4)], 0x000000u);
  ASSERT_EQ(expected[static_cast<size_t>(2 * kWidth + 5)], 0xFFFFFFu);

  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(30, 30, 200, 120);
  auto* box = new TFocusBox(form.get());
  box->SetBounds(13, 7, kWidth, kHeight); // away from the form's corner, at odd offsets
  box->SetParent(form.get());
  form->Show();
  Application->ProcessMessages();
  auto shown = [&] {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = WinDriver::Capture(box->GetHandle(), w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    for (uint32_t& p : pixels)
      p &= 0xFFFFFF;
    return pixels;
  };
  SavePictureToLookAt("focus-rect", form->GetHandle());
  EXPECT_EQ(shown(), expected) << "painted";

  // Drawn again over the painted one through GetDC, it first clears the rectangle.
  HDC dc = GetDC(box->GetHandle());
  EXPECT_TRUE(DrawFocusRect(dc, &kFocus));
  ReleaseDC(box->GetHandle(), dc);
  std::vector<uint32_t> white(blank.size(), 0xFFFFFF);
  EXPECT_EQ(shown(), white) << "cleared through GetDC";
  dc = GetDC(box->GetHandle());
  DrawFocusRect(dc, &kFocus);
  ReleaseDC(box->GetHandle(), dc);
  EXPECT_EQ(shown(), expected) << "drawn through GetDC";
}

} // namespace
