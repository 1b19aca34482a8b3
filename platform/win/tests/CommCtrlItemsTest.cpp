// The item messages of the common controls in their ANSI and wide forms (tab control,
// header, list view columns and item texts): texts given in one form read back in the
// other, cut to the caller's buffer; and the font messages the controls answer alike,
// the list view handing its font on to its header.
#include "platform/rtl/SysUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/CommCtrlListView.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CommCtrlItems : public ::testing::Test {
protected:
  void SetUp() override {
    InitCommonControls();
    FParent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(FParent, nullptr);
  }
  void TearDown() override { DestroyWindow(FParent); }

  HWND Create(LPCWSTR cls, DWORD style = 0) {
    HWND w = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, FParent,
                             nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    return w;
  }

  HWND FParent = nullptr;
};

// "Größe" in the system code page (UTF-8 in the tests) and as wide text.
const std::string kAnsi = "Gr\xC3\xB6\xC3\x9F"
                          "e";
const std::u16string kWide = u"Größe";

TEST_F(CommCtrlItems, TabItemsCrossTheCharacterSets) {
  HWND tab = Create(WC_TABCONTROLW);
  std::string ansi = kAnsi;
  TCITEMA in{};
  in.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
  in.pszText = ansi.data();
  in.lParam = 42;
  in.iImage = 3;
  ASSERT_EQ(SendMessageW(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)), 0);

  char16_t wide[16] = {};
  TCITEMW out{};
  out.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
  out.pszText = wide;
  out.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(std::u16string(wide), kWide);
  EXPECT_EQ(out.lParam, 42);
  EXPECT_EQ(out.iImage, 3);

  // A short buffer takes what fits and the ending zero.
  out.cchTextMax = 3;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(std::u16string(wide), u"Gr");

  std::u16string renamed = u"Äpfel";
  TCITEMW set{};
  set.mask = TCIF_TEXT;
  set.pszText = renamed.data();
  ASSERT_TRUE(SendMessageW(tab, TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  char narrow[16] = {};
  TCITEMA back{};
  back.mask = TCIF_TEXT | TCIF_PARAM;
  back.pszText = narrow;
  back.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&back)));
  EXPECT_EQ(std::string(narrow), "\xC3\x84pfel");
  EXPECT_EQ(back.lParam, 42);
  // Beyond the last tab nothing is read or written.
  EXPECT_FALSE(SendMessageW(tab, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&back)));
}

TEST_F(CommCtrlItems, HeaderItemsCrossTheCharacterSets) {
  HWND header = Create(WC_HEADERW);
  std::string ansi = kAnsi;
  HDITEMA in{};
  in.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  in.pszText = ansi.data();
  in.cxy = 70;
  in.fmt = HDF_RIGHT;
  ASSERT_EQ(SendMessageW(header, HDM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)), 0);

  char16_t wide[16] = {};
  HDITEMW out{};
  out.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  out.pszText = wide;
  out.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&out)));
  EXPECT_EQ(std::u16string(wide), kWide);
  EXPECT_EQ(out.cxy, 70);
  EXPECT_EQ(out.fmt, HDF_RIGHT);

  std::u16string renamed = u"Äpfel";
  HDITEMW set{};
  set.mask = HDI_TEXT | HDI_WIDTH;
  set.pszText = renamed.data();
  set.cxy = 90;
  ASSERT_TRUE(SendMessageW(header, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  // The ANSI text is cut by bytes: four of them and the zero.
  char narrow[5] = {};
  HDITEMA back{};
  back.mask = HDI_TEXT | HDI_WIDTH;
  back.pszText = narrow;
  back.cchTextMax = 5;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&back)));
  EXPECT_EQ(std::string(narrow), "\xC3\x84pf");
  EXPECT_EQ(back.cxy, 90);
  EXPECT_FALSE(SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&out)));
}

TEST_F(CommCtrlItems, ListViewColumnsAndTextsCrossTheCharacterSets) {
  HWND list = Create(WC_LISTVIEWW, LVS_REPORT);
  std::string ansi = kAnsi;
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = ansi.data();
  column.cx = 80;
  ASSERT_EQ(SendMessageW(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);

  char16_t wide[16] = {};
  LVCOLUMNW wideColumn{};
  wideColumn.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  wideColumn.pszText = wide;
  wideColumn.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&wideColumn)));
  EXPECT_EQ(std::u16string(wide), kWide);
  EXPECT_EQ(wideColumn.cx, 80);
  EXPECT_EQ(wideColumn.iSubItem, 0);

  // The header shows the column as it is set in the other form.
  std::u16string renamed = u"Äpfel";
  LVCOLUMNW set{};
  set.mask = LVCF_TEXT;
  set.pszText = renamed.data();
  ASSERT_TRUE(SendMessageW(list, LVM_SETCOLUMNW, 0, reinterpret_cast<LPARAM>(&set)));
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  char narrow[16] = {};
  HDITEMA shown{};
  shown.mask = HDI_TEXT;
  shown.pszText = narrow;
  shown.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&shown)));
  EXPECT_EQ(std::string(narrow), "\xC3\x84pfel");

  LVITEMW item{};
  item.mask = LVIF_TEXT;
  std::u16string first = u"eins";
  item.pszText = first.data();
  ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  LVITEMA text{};
  text.pszText = ansi.data();
  ASSERT_TRUE(SendMessageW(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&text)));
  LVITEMW read{};
  read.pszText = wide;
  read.cchTextMax = 16;
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&read)),
            static_cast<LRESULT>(kWide.size()));
  EXPECT_EQ(std::u16string(wide), kWide);
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&text)));
}

// Each control keeps the font it is given; the list view's header takes it too.
TEST_F(CommCtrlItems, ControlsKeepTheirFont) {
  HFONT font = CreateFontW(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  struct Case {
    LPCWSTR cls;
    DWORD style;
  };
  const Case cases[] = {
      {STATUSCLASSNAMEW, 0}, {WC_TABCONTROLW, 0}, {WC_HEADERW, 0}, {WC_LISTVIEWW, LVS_REPORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.cls));
    HWND w = Create(c.cls, c.style);
    EXPECT_EQ(SendMessageW(w, WM_GETFONT, 0, 0), 0);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), font);
    // The whole control is drawn in WM_PAINT: erasing is left to it.
    EXPECT_EQ(SendMessageW(w, WM_ERASEBKGND, 0, 0), 1);
    if (c.style & LVS_REPORT) {
      HWND header = reinterpret_cast<HWND>(SendMessageW(w, LVM_GETHEADER, 0, 0));
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)), font);
    }
    DestroyWindow(w);
  }
  DeleteObject(font);
}

} // namespace
