// Tests of wide text drawing on device contexts and canvases, and of the shell bindings.
#include "widgets/UcGraphics.h"
#include "widgets/UcShlObj.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The pixels of a bitmap after draw ran on its canvas (white background, black text).
template <class Draw>
std::vector<uint32_t> Pixels(Draw draw) {
  TBitmap bitmap;
  bitmap.SetSize(200, 30);
  TCanvas* canvas = bitmap.GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(RECT{0, 0, 200, 30});
  canvas->GetFont()->SetColor(clBlack);
  draw(canvas);
  std::vector<uint32_t> pixels;
  // The rows are copied one at a time because a bitmap's scan lines need not follow each other
  // downwards in memory. Reading 200 values of 32 bits from a row relies on the bitmap having 32
  // bits per pixel.
  for (int y = 0; y < 30; ++y) {
    const auto* row = static_cast<const uint32_t*>(bitmap.GetScanLine(y));
    pixels.insert(pixels.end(), row, row + 200);
  }
  return pixels;
}

TEST(WideCanvasText, StartsAtXOrLeftOfItOnARightToLeftCanvas) {
  TBitmap bitmap;
  bitmap.SetSize(100, 20);
  TCanvas* canvas = bitmap.GetCanvas();
  std::u16string text = u"\u4E2Dab";
  int width = WideCanvasTextWidth(canvas, text);
  EXPECT_GT(width, 0);
  EXPECT_EQ(WideCanvasTextWidth(canvas, u""), 0);
  EXPECT_GT(WideCanvasTextHeight(canvas, text), 0);
  WideCanvasTextOut(canvas, 10, 5, text);
  EXPECT_EQ(canvas->GetPenPos().x, 10 + width);
  EXPECT_EQ(canvas->GetPenPos().y, 5);
  canvas->SetCanvasOrientation(TCanvasOrientation::coRightToLeft);
  WideCanvasTextOut(canvas, 10, 5, text);
  // The expected position holds the width twice: the start moves right by the width and one pixel,
  // then the pen advances by the width. With a width of 20 the pen ends at 51, where the
  // left-to-right call left it at 30.
  EXPECT_EQ(canvas->GetPenPos().x, 10 + width + 1 + width);
}

TEST(WideDrawText, CountMinusOneDrawsUpToTheZero) {
  const char16_t text[] = u"\u0416\u0443\u043A text\0hidden";
  auto whole = Pixels([&](TCanvas* c) {
    RECT r{0, 0, 200, 30};
    WideDrawText(c->GetHandle(), text, -1, &r, DT_LEFT | DT_SINGLELINE);
  });
  auto counted = Pixels([&](TCanvas* c) {
    RECT r{0, 0, 200, 30};
    // Eight units are the three Cyrillic letters, the space and "text", so this call ends where
    // the zero stands and "hidden" stays out of both pictures.
    WideDrawText(c->GetHandle(), text, 8, &r, DT_LEFT | DT_SINGLELINE);
  });
  auto blank = Pixels([](TCanvas*) {});
  EXPECT_EQ(whole, counted);
  // Rules out that the two pictures are equal just because neither call drew anything.
  EXPECT_NE(whole, blank);
}

TEST(WideDrawText, TheAnsiFallbackDrawsTheSameText) {
  // Under the default UTF-8 code page the ANSI path loses nothing.
  const char16_t text[] = u"Caf\u00E9 \u0416";
  auto wide = Pixels([&](TCanvas* c) {
    RECT r{0, 0, 200, 30};
    WideDrawText(c->GetHandle(), text, -1, &r, DT_LEFT);
    WideExtTextOut(c->GetHandle(), 0, 15, 0, nullptr, text, 6, nullptr);
  });
  WideApiAvailable = false;
  auto ansi = Pixels([&](TCanvas* c) {
    RECT r{0, 0, 200, 30};
    WideDrawText(c->GetHandle(), text, -1, &r, DT_LEFT);
    WideExtTextOut(c->GetHandle(), 0, 15, 0, nullptr, text, 6, nullptr);
  });
  // The flag is global, so it is set back before the comparison; otherwise later tests would run
  // on the ANSI path too.
  WideApiAvailable = true;
  if (GetACP() == 65001) {
    EXPECT_EQ(wide, ansi);
  }
}

TEST(IsIntResource, OnlyValuesBelow65536) {
  EXPECT_TRUE(IsIntResource(reinterpret_cast<const void*>(0)));
  EXPECT_TRUE(IsIntResource(reinterpret_cast<const void*>(0xFFFF)));
  // 0xFFFF is the last value taken as a resource number; from 0x10000 on the value counts as a
  // pointer to a name.
  EXPECT_FALSE(IsIntResource(reinterpret_cast<const void*>(0x10000)));
  EXPECT_FALSE(IsIntResource(u"MAINMENU"));
}

TEST(ShellBinding, MakesAnItemFromAPath) {
  IShellItem* item = nullptr;
  HRESULT hr = WideSHCreateItemFromParsingName(u"/tmp", nullptr, IID_IShellItem,
                                               reinterpret_cast<void**>(&item));
  ASSERT_EQ(hr, S_OK);
  ASSERT_NE(item, nullptr);
  LPWSTR name = nullptr;
  ASSERT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"/tmp");
  // The shell allocates the name and leaves it to the caller to free with the COM task allocator.
  CoTaskMemFree(name);
  item->Release();
}

} // namespace
