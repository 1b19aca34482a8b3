// The viewer's measure of the X server's screen (CTest runs this under Xvfb with screens of
// 24 and of 8 bits per pixel): on a screen of 256 colours it makes its palette and makes
// its colours palette-relative; on one of true colour it does neither.
#include "htmlview/HtmlPlatform.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

namespace {

TEST(SdlX11HtmlPlatform, TheViewerMeasuresTheXScreenAndMakesItsPaletteOn256Colours) {
  if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
  TXScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  const bool paletted = screen.Depth() <= 8;
  EXPECT_EQ(ScreenColorBits(), paletted ? ColorBitsOfDepth(screen.Depth()) : 24);
  EXPECT_EQ(ScreenPalette() != nullptr, ScreenColorBits() == 8);
  EXPECT_EQ(PaletteFlag(), paletted ? 0x02000000 : 0);
}

} // namespace
