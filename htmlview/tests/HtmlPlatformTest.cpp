// The screen measurement and the viewer's palette.
#include "htmlview/HtmlPlatform.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

TEST(HtmlPlatform, ColourDepthClasses) {
  const std::pair<int, int> cases[] = {{1, 4},   {4, 4},   {5, 8},   {8, 8},
                                       {15, 24}, {16, 24}, {24, 24}, {32, 24}};
  for (auto [bits, expected] : cases)
    EXPECT_EQ(ColorBitsOfDepth(bits), expected) << bits;
}

TEST(HtmlPlatform, TrueColourScreenHasNoPaletteAndNoFlag) {
  EXPECT_EQ(ScreenColorBits(), 24);
  EXPECT_EQ(ScreenPalette(), nullptr);
  EXPECT_EQ(PaletteFlag(), 0);
  EXPECT_FALSE(IsWindows9xFamily());
  EXPECT_FALSE(IsOldWindows9x());
}

TEST(HtmlPlatform, ViewerPaletteLayout) {
  TPaletteEntries system{};
  for (size_t i = 0; i < system.size(); ++i)
    system[i] = PALETTEENTRY{static_cast<BYTE>(i), 1, 2, 3};
  TPaletteEntries p = MakeViewerPaletteEntries(system);
  auto rgb = [](const PALETTEENTRY& e) {
    return std::make_tuple(e.peRed, e.peGreen, e.peBlue, e.peFlags);
  };
  // The static colours stay the system's.
  for (size_t i : {0u, 9u, 246u, 255u})
    EXPECT_EQ(rgb(p[i]), rgb(system[i])) << i;
  // The cube: red runs fastest, white is left out.
  EXPECT_EQ(rgb(p[10]), std::make_tuple(55, 55, 55, 0));
  EXPECT_EQ(rgb(p[11]), std::make_tuple(115, 55, 55, 0));
  EXPECT_EQ(rgb(p[16]), std::make_tuple(55, 115, 55, 0));
  EXPECT_EQ(rgb(p[46]), std::make_tuple(55, 55, 115, 0));
  EXPECT_EQ(rgb(p[224]), std::make_tuple(235, 255, 255, 0));
  // The greys, without those the cube holds.
  EXPECT_EQ(rgb(p[225]), std::make_tuple(135, 135, 135, 0));
  EXPECT_EQ(rgb(p[244]), std::make_tuple(245, 245, 245, 0));
  std::set<int> greys;
  for (size_t i = 225; i <= 244; ++i) {
    EXPECT_EQ(p[i].peRed, p[i].peGreen);
    EXPECT_EQ(p[i].peRed, p[i].peBlue);
    greys.insert(p[i].peRed);
  }
  EXPECT_EQ(greys.size(), 20u);
  for (int g : {165, 205, 235})
    EXPECT_EQ(greys.count(g), 0u) << g;
  EXPECT_EQ(rgb(p[245]), std::make_tuple(255, 255, 254, 0));
  // All 236 entries of the viewer's own are different colours.
  std::set<std::tuple<int, int, int>> own;
  for (size_t i = 10; i <= 245; ++i)
    own.insert({p[i].peRed, p[i].peGreen, p[i].peBlue});
  EXPECT_EQ(own.size(), 236u);
}

} // namespace
