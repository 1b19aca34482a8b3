// Flat scroll bars: a window's standard scroll bars lose their raised edges while flat
// scroll bars are initialised for it, and get them back when they end.
#include "platform/win/FlatSB.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FlatScrollBar : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardControls();
    FWnd = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 10,
                           10, 240, 160, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(FWnd, nullptr);
    for (int bar : {SB_VERT, SB_HORZ}) {
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 20, 30, 0};
      SetScrollInfo(FWnd, bar, &si, TRUE);
    }
  }
  void TearDown() override { DestroyWindow(FWnd); }
  // How many pixels of the scroll bars have the colour of index.
  int BarPixels(int index, const std::string& picture) {
    WinDriver::ProcessMessages();
    SavePictureToLookAt("flat-scroll-bar-" + picture, FWnd);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = WinDriver::Capture(FWnd, w, h);
    RECT client{};
    GetClientRect(FWnd, &client);
    const COLORREF c = GetSysColor(index);
    const uint32_t want = static_cast<uint32_t>(GetRValue(c)) << 16 |
                          static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x >= client.right || y >= client.bottom) && px[static_cast<size_t>(y) * w + x] == want)
          ++n;
    return n;
  }
  HWND FWnd = nullptr;
};

TEST_F(FlatScrollBar, InitialisedScrollBarsAreDrawnFlatUntilUninitialised) {
  int style = 0;
  EXPECT_FALSE(FlatSB_GetScrollProp(FWnd, WSB_PROP_VSTYLE, &style));
  EXPECT_GT(BarPixels(COLOR_BTNHIGHLIGHT, "raised"), 0);

  ASSERT_TRUE(InitializeFlatSB(FWnd));
  ASSERT_TRUE(FlatSB_GetScrollProp(FWnd, WSB_PROP_HSTYLE, &style));
  EXPECT_EQ(style, FSB_FLAT_MODE);
  EXPECT_EQ(BarPixels(COLOR_BTNHIGHLIGHT, "flat"), 0);
  EXPECT_GT(BarPixels(COLOR_BTNSHADOW, "flat"), 0);

  EXPECT_EQ(UninitializeFlatSB(FWnd), S_OK);
  EXPECT_FALSE(FlatSB_GetScrollProp(FWnd, WSB_PROP_VSTYLE, &style));
  EXPECT_GT(BarPixels(COLOR_BTNHIGHLIGHT, "raised-again"), 0);
  // Ending what never began is no failure; a handle that is no window is.
  EXPECT_EQ(UninitializeFlatSB(FWnd), S_OK);
  EXPECT_FALSE(InitializeFlatSB(reinterpret_cast<HWND>(0x7fff0)));
  EXPECT_EQ(UninitializeFlatSB(reinterpret_cast<HWND>(0x7fff0)), E_FAIL);
}

} // namespace
