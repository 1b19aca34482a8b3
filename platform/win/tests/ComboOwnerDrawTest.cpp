// Owner-drawn COMBOBOX controls driven off-screen: the parent is asked for the height of
// the selection field and of each item (once for all, or item by item as they are added)
// and draws every item and the field; the dropped list stacks items of their own heights
// and the mouse picks the item under it. Without CBS_HASSTRINGS the items are item data.
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Recorded {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
};
Recorded* gRecorded = nullptr;

// The parent: item i is 14 + 6 * i pixels high, the field 22; each item is filled with a
// colour of its own (red, green, blue, ...), the field with yellow.
LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MEASUREITEM && gRecorded) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    gRecorded->measured.push_back(*mi);
    mi->itemHeight = static_cast<int>(mi->itemID) == -1 ? 22 : 14 + 6 * mi->itemID;
    return TRUE;
  }
  if (msg == WM_DRAWITEM && gRecorded) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    gRecorded->drawn.push_back(*di);
    static const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    COLORREF c = (di->itemState & ODS_COMBOBOXEDIT) ? RGB(255, 255, 0) : colours[di->itemID % 3];
    HBRUSH b = CreateSolidBrush(c);
    FillRect(di->hDC, &di->rcItem, b);
    DeleteObject(b);
    return TRUE;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

class ComboOwnerDraw : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardControls();
    static std::once_flag once;
    std::call_once(once, [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"ComboOwnerDrawParent";
      RegisterClassW(&wc);
    });
    gRecorded = &FRecorded;
    FParent = CreateWindowExW(0, u"ComboOwnerDrawParent", u"", WS_VISIBLE | WS_POPUP, 20, 20, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(FParent);
    WinDriver::ProcessMessages();
    gRecorded = nullptr;
  }
  HWND Combo(DWORD style) {
    return CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | style,
                           10, 10, 200, 30, FParent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(7)), nullptr, nullptr);
  }
  Recorded FRecorded;
  HWND FParent = nullptr;
};

TEST_F(ComboOwnerDraw, VariableItemsAreMeasuredOneByOneAndDrawnStackedInTheDroppedList) {
  HWND combo = Combo(CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS);
  for (const char16_t* t : {u"red \u0416", u"green", u"blue"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // One question per item as it is added, with the control's id.
  ASSERT_EQ(FRecorded.measured.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(FRecorded.measured[i].CtlType, ODT_COMBOBOX);
    EXPECT_EQ(FRecorded.measured[i].CtlID, 7u);
    EXPECT_EQ(FRecorded.measured[i].itemID, i);
  }
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 2, 0), 26);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 22);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  FRecorded.drawn.clear();
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  WinDriver::ProcessMessages();
  RECT dropped{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  RECT wr{};
  GetWindowRect(combo, &wr);
  EXPECT_EQ(dropped.bottom - wr.bottom, 14 + 20 + 26 + 2);
  // Each item once, its rectangle below the one before, the current one selected.
  std::vector<DRAWITEMSTRUCT> list;
  for (const auto& d : FRecorded.drawn)
    if (!(d.itemState & ODS_COMBOBOXEDIT)) list.push_back(d);
  ASSERT_EQ(list.size(), 3u);
  // From the top of the list's client area, which its one-pixel frame surrounds.
  int top = 0;
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].itemID, i);
    EXPECT_EQ(list[i].hwndItem, combo);
    EXPECT_EQ(list[i].rcItem.top, top);
    EXPECT_EQ(list[i].rcItem.bottom - list[i].rcItem.top, static_cast<LONG>(14 + 6 * i));
    EXPECT_EQ((list[i].itemState & ODS_SELECTED) != 0, i == 1);
    top = list[i].rcItem.bottom;
  }
  HWND drop = WindowFromPoint(POINT{wr.left + 20, wr.bottom + 40});
  ASSERT_NE(drop, combo);
  RECT frame{}, client{};
  GetWindowRect(drop, &frame);
  GetClientRect(drop, &client);
  MapWindowPoints(drop, nullptr, reinterpret_cast<POINT*>(&client), 2);
  EXPECT_EQ(client.left - frame.left, 1);
  EXPECT_EQ(client.top - frame.top, 1);
  EXPECT_EQ(frame.right - client.right, 1);
  EXPECT_EQ(frame.bottom - client.bottom, 1);
  SavePictureToLookAt("combo-owner-drawn-list", drop);
  // The third item begins 34 pixels down the list's client area.
  WinDriver::Click(drop, 20, 34 + 3);
  WinDriver::ProcessMessages();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  // The field is drawn by the parent too, as the selection field with the current item.
  FRecorded.drawn.clear();
  InvalidateRect(combo, nullptr, TRUE);
  WinDriver::ProcessMessages();
  ASSERT_FALSE(FRecorded.drawn.empty());
  EXPECT_TRUE(FRecorded.drawn.back().itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(FRecorded.drawn.back().itemID, 2u);
  SavePictureToLookAt("combo-owner-drawn-field", FParent);
}

TEST_F(ComboOwnerDraw, FixedItemsAreMeasuredOnceAndTheFieldApart) {
  HWND combo = Combo(CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
  for (const char16_t* t : {u"a", u"b", u"c"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 14);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 22);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 2, 0), 14);
  ASSERT_EQ(FRecorded.measured.size(), 2u);
  // The texts are kept.
  char16_t text[8] = {};
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 1);
  EXPECT_EQ(std::u16string(text), u"b");
}

TEST_F(ComboOwnerDraw, WithoutStringsTheItemsAreTheirItemData) {
  HWND combo = Combo(CBS_OWNERDRAWFIXED);
  // The value given is no text: neither the ANSI entry point nor the box reads it as one.
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, 0x5A5A), 0);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, 0x1234), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 0x5A5A);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 0x1234), 1);
  ULONG_PTR data = 0;
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(&data)),
            static_cast<LRESULT>(sizeof data));
  EXPECT_EQ(data, 0x1234u);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  FRecorded.drawn.clear();
  InvalidateRect(combo, nullptr, TRUE);
  WinDriver::ProcessMessages();
  ASSERT_FALSE(FRecorded.drawn.empty());
  EXPECT_EQ(FRecorded.drawn.back().itemData, 0x1234u);
}

} // namespace
