// What a window shows on the X server's screen, whatever its depth: CTest runs these tests
// under Xvfb with screens of 24 bits per pixel and of 8 (where pixels index the screen's
// colour map). A window shows the colours it draws, each the nearest the screen has, and
// the screen's device context reports the X screen's depth with its palette.
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// How far a shown component may lie from the drawn one: the screen of 8 bits shows the
// nearest of its colours (a cube of five levels, 64 apart, besides the static colours).
constexpr int kNearEnough = 32;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kOrange = RGB(230, 120, 40);
constexpr COLORREF kTeal = RGB(0, 128, 128);
constexpr RECT kRedBox{20, 20, 120, 80};
constexpr RECT kOrangeBox{140, 20, 240, 80};
constexpr RECT kTealBox{260, 20, 360, 80};
constexpr RECT kTextBox{20, 100, 360, 140};

LRESULT PaintProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcW(wnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  for (auto [box, colour] :
       {std::pair{kRedBox, kRed}, std::pair{kOrangeBox, kOrange}, std::pair{kTealBox, kTeal}}) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
  }
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT text = kTextBox;
  DrawTextW(dc, u"Dark text on a white window", -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE);
  EndPaint(wnd, &ps);
  return 0;
}

bool Near(uint32_t shown, COLORREF drawn) {
  return std::abs(static_cast<int>((shown >> 16) & 0xFF) - GetRValue(drawn)) <= kNearEnough &&
         std::abs(static_cast<int>((shown >> 8) & 0xFF) - GetGValue(drawn)) <= kNearEnough &&
         std::abs(static_cast<int>(shown & 0xFF) - GetBValue(drawn)) <= kNearEnough;
}

// How many of the pixels of box (client coordinates) of the shown client area (pixels of
// width per row) are near colour.
int NearCount(const std::vector<uint32_t>& pixels, int width, const RECT& box, COLORREF colour) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      n += Near(pixels[static_cast<size_t>(y) * width + x], colour) ? 1 : 0;
  return n;
}

TEST(SdlX11ScreenColours, AWindowShowsItsColoursAndTheScreenReportsItsDepth) {
  if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
  TXScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  const int depth = screen.Depth();

  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const bool paletted = depth <= 8;
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), paletted ? depth : 32);
  EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, paletted);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), paletted ? 1 << depth : 0);
  EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), paletted ? 20 : 0);
  ReleaseDC(nullptr, dc);

  WNDCLASSW c{};
  c.lpfnWndProc = PaintProc;
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  c.lpszClassName = u"ScreenColours";
  RegisterClassW(&c);
  HWND wnd = CreateWindowExW(0, u"ScreenColours", u"Screen colours", WS_POPUP | WS_VISIBLE, 100,
                             100, 400, 180, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  TXScreen::SettleFor(500);
  RECT shown;
  ASSERT_TRUE(screen.Rect(WinDriver::NativeWindow(wnd), shown));
  const int width = shown.right - shown.left;
  const std::vector<uint32_t> pixels = screen.Pixels(shown);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * (shown.bottom - shown.top));
  SavePictureToLookAt("screen-colours-" + std::to_string(depth), screen);

  const int boxArea = 100 * 60;
  EXPECT_EQ(NearCount(pixels, width, kRedBox, kRed), boxArea);
  EXPECT_EQ(NearCount(pixels, width, kOrangeBox, kOrange), boxArea);
  EXPECT_EQ(NearCount(pixels, width, kTealBox, kTeal), boxArea);
  // The white between the boxes, and dark text on it.
  EXPECT_EQ(NearCount(pixels, width, RECT{0, 0, 400, 20}, RGB(255, 255, 255)), 400 * 20);
  const auto [first, last] = WinDriver::DarkColumns(pixels, width, kTextBox.top, kTextBox.bottom);
  EXPECT_GE(first, kTextBox.left);
  EXPECT_GT(last - first, 100);
  EXPECT_GT(NearCount(pixels, width, kTextBox, RGB(255, 255, 255)), 340 * 40 / 2);

  DestroyWindow(wnd);
  WinDriver::ProcessMessages();

  // The colours the window system took leave other programs room for their own (a window
  // manager that finds none fails as it draws a frame).
  if (paletted) {
    EXPECT_GE(screen.FreeColourCells(), 16);
  }
}

} // namespace
