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

#include <algorithm>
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

// Sends msg for item index with an Item<Char> whose text field is text (its size the
// buffer's); returns the message's answer.
template <template <class> class Item, class Char>
LRESULT SendText(HWND w, UINT msg, WPARAM index, UINT textMask, std::basic_string<Char>& text) {
  Item<Char> item{};
  item.mask = textMask;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  return SendMessageW(w, msg, index, reinterpret_cast<LPARAM>(&item));
}

// The text of item 0 read through msg into a buffer of size units.
template <template <class> class Item, class Char>
std::basic_string<Char> ReadText(HWND w, UINT msg, UINT textMask, int size) {
  std::basic_string<Char> buffer(static_cast<size_t>(size), Char('?'));
  EXPECT_TRUE(SendText<Item>(w, msg, 0, textMask, buffer));
  return buffer.c_str();
}

// An item's text given in the ANSI form reads back in the wide form, and the other way
// round; a short buffer takes what fits (ANSI: bytes) and the ending zero.
struct TextMessages {
  UINT textMask, insertA, setW, getA, getW;
};
template <template <class> class Item>
void CheckTextsCross(HWND w, const TextMessages& m) {
  std::string ansi = kAnsi;
  ASSERT_EQ(SendText<Item>(w, m.insertA, 0, m.textMask, ansi), 0);
  EXPECT_EQ((ReadText<Item, char16_t>(w, m.getW, m.textMask, 16)), kWide);
  EXPECT_EQ((ReadText<Item, char16_t>(w, m.getW, m.textMask, 3)), u"Gr");
  std::u16string renamed = u"Äpfel";
  EXPECT_TRUE(SendText<Item>(w, m.setW, 0, m.textMask, renamed));
  EXPECT_EQ((ReadText<Item, char>(w, m.getA, m.textMask, 16)), "\xC3\x84pfel");
  EXPECT_EQ((ReadText<Item, char>(w, m.getA, m.textMask, 5)), "\xC3\x84pf");
  // Beyond the last item nothing is read.
  std::u16string none(4, u'?');
  EXPECT_FALSE(SendText<Item>(w, m.getW, 1, m.textMask, none));
  EXPECT_EQ(none, u"????");
}

TEST_F(CommCtrlItems, TabTextsCrossTheCharacterSets) {
  CheckTextsCross<TCITEMT>(Create(WC_TABCONTROLW),
                           {TCIF_TEXT, TCM_INSERTITEMA, TCM_SETITEMW, TCM_GETITEMA, TCM_GETITEMW});
}

TEST_F(CommCtrlItems, HeaderTextsCrossTheCharacterSets) {
  CheckTextsCross<HDITEMT>(Create(WC_HEADERW),
                           {HDI_TEXT, HDM_INSERTITEMA, HDM_SETITEMW, HDM_GETITEMA, HDM_GETITEMW});
}

TEST_F(CommCtrlItems, ColumnTextsCrossTheCharacterSetsAndShowInTheHeader) {
  HWND list = Create(WC_LISTVIEWW, LVS_REPORT);
  CheckTextsCross<LVCOLUMNT>(
      list, {LVCF_TEXT, LVM_INSERTCOLUMNA, LVM_SETCOLUMNW, LVM_GETCOLUMNA, LVM_GETCOLUMNW});
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ((ReadText<HDITEMT, char16_t>(header, HDM_GETITEMW, HDI_TEXT, 16)), u"Äpfel");
}

TEST_F(CommCtrlItems, TheOtherFieldsCrossTooWithTheText) {
  HWND tab = Create(WC_TABCONTROLW);
  std::string ansi = kAnsi;
  TCITEMA tabIn{TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE, 0, 0, ansi.data(), 0, 3, 42};
  ASSERT_EQ(SendMessageW(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tabIn)), 0);
  TCITEMW tabOut{TCIF_PARAM | TCIF_IMAGE, 0, 0, nullptr, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tabOut)));
  EXPECT_EQ(tabOut.lParam, 42);
  EXPECT_EQ(tabOut.iImage, 3);

  HWND header = Create(WC_HEADERW);
  HDITEMA headerIn{};
  headerIn.mask = HDI_WIDTH | HDI_FORMAT;
  headerIn.cxy = 70;
  headerIn.fmt = HDF_RIGHT;
  ASSERT_EQ(SendMessageW(header, HDM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&headerIn)), 0);
  HDITEMW headerOut{};
  headerOut.mask = HDI_WIDTH | HDI_FORMAT;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&headerOut)));
  EXPECT_EQ(headerOut.cxy, 70);
  EXPECT_EQ(headerOut.fmt, HDF_RIGHT);

  HWND list = Create(WC_LISTVIEWW, LVS_REPORT);
  LVCOLUMNA columnIn{LVCF_WIDTH, 0, 80, nullptr, 0, 0};
  ASSERT_EQ(SendMessageW(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&columnIn)), 0);
  LVCOLUMNW columnOut{LVCF_WIDTH | LVCF_SUBITEM, 0, 0, nullptr, 0, -1};
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&columnOut)));
  EXPECT_EQ(columnOut.cx, 80);
  EXPECT_EQ(columnOut.iSubItem, 0);
}

TEST_F(CommCtrlItems, AnItemTextSetInAnsiReadsWide) {
  HWND list = Create(WC_LISTVIEWW, LVS_REPORT);
  std::u16string first = u"eins";
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = first.data();
  ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  std::string ansi = kAnsi;
  EXPECT_TRUE((SendText<LVITEMT>(list, LVM_SETITEMTEXTA, 0, 0, ansi)));
  EXPECT_FALSE((SendText<LVITEMT>(list, LVM_SETITEMTEXTA, 1, 0, ansi)));
  std::u16string read(16, u'?');
  EXPECT_EQ((SendText<LVITEMT>(list, LVM_GETITEMTEXTW, 0, 0, read)),
            static_cast<LRESULT>(kWide.size()));
  EXPECT_EQ(std::u16string(read.c_str()), kWide);
}

// The parent of an owner-data list view: gives "Größe" for every text asked, counting.
int gTextsAsked = 0;
LRESULT OwnerDataParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_GETDISPINFOW) {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(lp);
    if (di->item.mask & LVIF_TEXT) {
      ++gTextsAsked;
      const size_t n = std::min(kWide.size(), static_cast<size_t>(di->item.cchTextMax - 1));
      kWide.copy(di->item.pszText, n);
      di->item.pszText[n] = 0;
    }
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// An owner-data list view asks its parent once for a text read in either form.
TEST_F(CommCtrlItems, AnOwnerDataTextIsAskedOnceInEitherForm) {
  WNDCLASSW c{};
  c.lpfnWndProc = OwnerDataParentProc;
  c.lpszClassName = u"OwnerDataParent";
  RegisterClassW(&c);
  HWND parent = CreateWindowExW(0, u"OwnerDataParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0,
                              300, 200, parent, nullptr, nullptr, nullptr);
  SendMessageW(list, LVM_SETITEMCOUNT, 3, 0);
  gTextsAsked = 0;
  std::string ansi(16, '?');
  EXPECT_EQ((SendText<LVITEMT>(list, LVM_GETITEMTEXTA, 1, 0, ansi)),
            static_cast<LRESULT>(kAnsi.size()));
  EXPECT_EQ(std::string(ansi.c_str()), kAnsi);
  EXPECT_EQ(gTextsAsked, 1);
  std::u16string wide(16, u'?');
  EXPECT_EQ((SendText<LVITEMT>(list, LVM_GETITEMTEXTW, 1, 0, wide)),
            static_cast<LRESULT>(kWide.size()));
  EXPECT_EQ(std::u16string(wide.c_str()), kWide);
  EXPECT_EQ(gTextsAsked, 2);
  DestroyWindow(parent);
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
