// The screen measurement and the viewer's palette.
#include "htmlview/HtmlPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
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

// The viewer measures the screen once per process: each depth is measured in a process of
// its own, in which the screen reports that depth before the viewer first asks. The child
// writes what it found wrong and exits with 1, or exits with 0.
class HtmlPlatformDeathTest : public ::testing::Test {
protected:
  static void ExpectMeasuredAs(int bitsPerPixel, void (*check)(std::string& wrong)) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          SetScreenColorDepthForTesting(bitsPerPixel);
          std::string wrong;
          check(wrong);
          std::fputs(wrong.c_str(), stderr);
          std::exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << bitsPerPixel << " bits per pixel";
  }
};

TEST_F(HtmlPlatformDeathTest, ScreenOf256ColoursGetsTheViewersPalette) {
  ExpectMeasuredAs(8, [](std::string& wrong) {
    auto expect = [&wrong](bool ok, const std::string& what) {
      if (!ok) wrong += what + "\n";
    };
    expect(ScreenColorBits() == 8, "colour bits " + std::to_string(ScreenColorBits()));
    expect(PaletteFlag() == 0x02000000, "palette flag " + std::to_string(PaletteFlag()));
    HPALETTE palette = ScreenPalette();
    expect(palette != nullptr, "no palette");
    if (!palette) return;
    expect(GetPaletteEntries(palette, 0, 0, nullptr) == 256, "not 256 entries");
    TPaletteEntries p{}, system{};
    GetPaletteEntries(palette, 0, 256, p.data());
    HDC screen = GetDC(nullptr);
    GetSystemPaletteEntries(screen, 0, 256, system.data());
    ReleaseDC(nullptr, screen);
    auto same = [](const PALETTEENTRY& a, int r, int g, int b) {
      return a.peRed == r && a.peGreen == g && a.peBlue == b && a.peFlags == 0;
    };
    auto at = [](size_t i) { return "entry " + std::to_string(i); };
    // The screen's static colours stay where the system has them: black first, white last.
    expect(same(p[0], 0, 0, 0) && same(p[255], 255, 255, 255), "black and white");
    for (size_t i : {0u, 1u, 9u, 246u, 250u, 255u})
      expect(same(p[i], system[i].peRed, system[i].peGreen, system[i].peBlue), at(i));
    // The cube, red running fastest, then green, then blue, without white.
    const int levels[6] = {55, 115, 165, 205, 235, 255};
    size_t n = 10;
    for (int b : levels)
      for (int g : levels)
        for (int r : levels) {
          if (r == 255 && g == 255 && b == 255) continue;
          expect(same(p[n], r, g, b), at(n));
          ++n;
        }
    expect(n == 225, "cube ends at " + std::to_string(n));
    // The greys the cube lacks, then the near-white.
    for (int i = 1; i <= 23; ++i) {
      if (i == 7 || i == 15 || i == 21) continue;
      expect(same(p[n], 5 * i + 130, 5 * i + 130, 5 * i + 130), at(n));
      ++n;
    }
    expect(n == 245, "greys end at " + std::to_string(n));
    expect(same(p[245], 255, 255, 254), at(245));
  });
}

TEST_F(HtmlPlatformDeathTest, OtherDepthsMakeNoPalette) {
  // 16 colours: palette-relative colours, but no palette of the viewer's; 16 bits: neither.
  ExpectMeasuredAs(4, [](std::string& wrong) {
    if (ScreenColorBits() != 4) wrong += "colour bits not 4\n";
    if (ScreenPalette()) wrong += "a palette\n";
    if (PaletteFlag() != 0x02000000) wrong += "no palette flag\n";
  });
  ExpectMeasuredAs(16, [](std::string& wrong) {
    if (ScreenColorBits() != 24) wrong += "colour bits not 24\n";
    if (ScreenPalette()) wrong += "a palette\n";
    if (PaletteFlag() != 0) wrong += "a palette flag\n";
  });
}

} // namespace
