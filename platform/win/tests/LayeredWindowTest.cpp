// Layered windows: the attributes a top-level window with WS_EX_LAYERED keeps (opacity and
// colour key), refused for other windows, cleared with the style, and shown in the
// pictures taken of the window over the desktop's colour.
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"

#include "platform/rtl/WinBase.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh 200 by 100 popup whose window procedure paints two known colours, so the
// expected value of a pixel follows from its place. One test sets and reads back the layered
// attributes while the style goes on and off. The other captures the window after each change and
// compares one red and one blue pixel with the paint colours, the desktop's colour or a blend of
// both.
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);

// A window painted red with a blue square in its middle.
LRESULT SquareProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    // The square spans x 80 to 119 and y 30 to 69, so the tests' sample (100, 50) is blue and (10,
    // 10) is red.
    RECT all{0, 0, 200, 100}, square{80, 30, 120, 70};
    HBRUSH red = CreateSolidBrush(Red), blue = CreateSolidBrush(Blue);
    FillRect(dc, &all, red);
    FillRect(dc, &square, blue);
    DeleteObject(red);
    DeleteObject(blue);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

class LayeredWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixture is built anew for each test but a window class stays registered, and registering
    // the same name twice would fail the assertion.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW c{};
      c.lpfnWndProc = SquareProc;
      c.lpszClassName = u"LayeredSquare";
      ASSERT_NE(RegisterClassW(&c), 0);
      registered = true;
    }
    // A plain popup has no frame, so picture coordinates match those SquareProc paints at.
    FWnd = CreateWindowExW(0, u"LayeredSquare", u"", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(FWnd, nullptr);
  }
  void TearDown() override { DestroyWindow(FWnd); }
  uint32_t Pixel(int x, int y) {
    // Lets a pending WM_PAINT run first, so that the picture holds the painted colours.
    WinDriver::ProcessMessages();
    int w = 0, h = 0;
    const std::vector<uint32_t> px = WinDriver::Capture(FWnd, w, h);
    // Rows lie one after another: with w = 200, (100, 50) is element 50 * 200 + 100 = 10100.
    return px[static_cast<size_t>(y) * w + x];
  }
  void SetLayeredStyle(bool on) {
    const auto ex = static_cast<DWORD>(GetWindowLongPtrW(FWnd, GWL_EXSTYLE));
    // Changes the one bit and keeps the other extended styles.
    SetWindowLongPtrW(FWnd, GWL_EXSTYLE, on ? ex | WS_EX_LAYERED : ex & ~WS_EX_LAYERED);
  }
  HWND FWnd = nullptr;
};

// 0x00RRGGBB of a colour.
uint32_t Pix(COLORREF c) {
  // A COLORREF holds red in its low byte, so Red, 0x0000FF, becomes 0xFF0000.
  return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 |
         GetBValue(c);
}

TEST_F(LayeredWindow, OnlyATopLevelLayeredWindowTakesAttributes) {
  SetLastError(0);
  EXPECT_FALSE(SetLayeredWindowAttributes(FWnd, 0, 128, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  BYTE alpha = 0;
  EXPECT_FALSE(GetLayeredWindowAttributes(FWnd, nullptr, &alpha, nullptr));
  HWND child = CreateWindowExW(WS_EX_LAYERED, u"LayeredSquare", u"", WS_CHILD | WS_VISIBLE, 0, 0,
                               20, 20, FWnd, nullptr, nullptr, nullptr);
  EXPECT_FALSE(SetLayeredWindowAttributes(child, 0, 128, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DestroyWindow(child);

  SetLayeredStyle(true);
  // The extra bit 0x10 is accepted but must not come back in the flags read below.
  ASSERT_TRUE(SetLayeredWindowAttributes(FWnd, Blue, 96, LWA_ALPHA | LWA_COLORKEY | 0x10));
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(FWnd, &key, &alpha, &flags));
  EXPECT_EQ(key, Blue);
  EXPECT_EQ(alpha, 96);
  EXPECT_EQ(flags, LWA_ALPHA | LWA_COLORKEY);
  // Without the style the attributes are gone.
  SetLayeredStyle(false);
  EXPECT_FALSE(GetLayeredWindowAttributes(FWnd, &key, &alpha, &flags));
  SetLayeredStyle(true);
  ASSERT_TRUE(GetLayeredWindowAttributes(FWnd, &key, &alpha, &flags));
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(alpha, 255);
}

TEST_F(LayeredWindow, PicturesShowTheOpacityAndLeaveTheColourKeyOut) {
  const uint32_t desktop = Pix(GetSysColor(COLOR_BACKGROUND));
  SavePictureToLookAt("layered-opaque", FWnd);
  EXPECT_EQ(Pixel(10, 10), Pix(Red));
  EXPECT_EQ(Pixel(100, 50), Pix(Blue));

  SetLayeredStyle(true);
  // The opacity of 0 goes without LWA_ALPHA, so it must have no effect: red stays fully opaque.
  ASSERT_TRUE(SetLayeredWindowAttributes(FWnd, Blue, 0, LWA_COLORKEY));
  SavePictureToLookAt("layered-color-key", FWnd);
  EXPECT_EQ(Pixel(10, 10), Pix(Red));
  EXPECT_EQ(Pixel(100, 50), desktop);

  ASSERT_TRUE(SetLayeredWindowAttributes(FWnd, Blue, 64, LWA_ALPHA | LWA_COLORKEY));
  SavePictureToLookAt("layered-alpha-color-key", FWnd);
  const uint32_t blended = Pixel(10, 10);
  for (int shift : {0, 8, 16}) {
    const int over = (Pix(Red) >> shift) & 0xFF, under = (desktop >> shift) & 0xFF;
    // Each channel is weighted 64 for the window and 255 - 64 = 191 for the desktop. Red's own
    // share is 255 * 64 / 255 = 64; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(static_cast<int>((blended >> shift) & 0xFF), (over * 64 + under * 191) / 255, 1)
        << shift;
  }
  EXPECT_EQ(Pixel(100, 50), desktop);

  // Taking the style away shows the window opaque again.
  SetLayeredStyle(false);
  EXPECT_EQ(Pixel(10, 10), Pix(Red));
  EXPECT_EQ(Pixel(100, 50), Pix(Blue));
}

} // namespace
