// List views driven with the mouse and the keyboard: a click on a column header sorts the
// report through OnColumnClick and OnCompare, Shift and Ctrl make ranges and toggle, the
// arrows, Home, End and Page keys move the focus, letters find items, F2 and a second click
// edit a caption, check boxes, wheel scrolling, owner data from OnData, the selection events,
// the selected item's icon drawn selected, and the four view styles compared with a stored
// picture.
#include "platform/framework/ComCtrlsListView.h"

#include "platform/framework/tests/FormFixture.h"

#include "platform/win/CommCtrlListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds modifier down while fn runs.
template <class Fn>
void With(WORD modifier, Fn fn) {
  WinDriver::Key(modifier, true);
  fn();
  WinDriver::Key(modifier, false);
  HandleQueued();
}

void PressWith(WORD modifier, WORD vk) {
  With(modifier, [vk] { PressAndHandle(vk); });
}

struct TRow {
  const char* name;
  const char* size;
  const char* kind;
};
const TRow kRows[] = {{"Gamma", "300", "Text"},  {"Alpha", "12", "Image"},   {"Delta", "7", "Text"},
                      {"Beta", "1200", "Sound"}, {"Epsilon", "45", "Image"}, {"Zeta", "9", "Text"}};

class ListViews : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 560, 420);
    FSmall = new TImageList(FForm.get());
    AddSquareImages(FSmall, 16, 2, {clRed, clGreen, clBlue, clOlive});
    FLarge = new TImageList(FForm.get());
    AddSquareImages(FLarge, 32, 4, {clRed, clGreen, clBlue, clOlive});
    FList = Make(10, 10, 300, 180, TViewStyle::vsReport);
    FForm->Show();
    FList->SetFocus();
    HandleQueued();
  }
  TListView* Make(int x, int y, int w, int h, TViewStyle style) {
    auto* lv = Add<TListView>(x, y, w, h);
    lv->SetViewStyle(style);
    lv->SetMultiSelect(true);
    lv->SetSmallImages(FSmall);
    lv->SetLargeImages(FLarge);
    const char* captions[] = {"Name", "Size", "Kind"};
    for (int c = 0; c < 3; ++c) {
      TListColumn* col = lv->GetColumns()->Add();
      col->SetCaption(captions[c]);
      col->SetWidth(c == 0 ? 110 : 70);
      if (c == 1) col->SetAlignment(TAlignment::taRightJustify);
    }
    int image = 0;
    for (const TRow& row : kRows) {
      TListItem* item = lv->GetItems()->Add();
      item->SetCaption(row.name);
      item->GetSubItems()->Add(row.size);
      item->GetSubItems()->Add(row.kind);
      item->SetImageIndex(image++ % 4);
    }
    return lv;
  }
  std::vector<std::string> Captions(TListView* lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv->GetItems()->GetCount(); ++i)
      out.push_back(lv->GetItems()->GetItem(i)->GetCaption());
    return out;
  }
  std::vector<int> SelectedIndexes(TListView* lv) {
    std::vector<int> out;
    for (TListItem* i = lv->GetSelected(); i; i = lv->GetNextSelected(i))
      out.push_back(i->GetIndex());
    return out;
  }
  // Clicks the middle of item index's label (apart from any click before: not the second
  // of a double click).
  void ClickItem(TListView* lv, int index) {
    WinDriver::AdvanceClock(GetDoubleClickTime() + 1);
    RECT r = lv->GetItems()->GetItem(index)->DisplayRect(LVIR_LABEL);
    WinDriver::Click(lv->GetHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HandleQueued();
  }
  // Sorts by the clicked column (by number for Size), as a program would.
  void SortByHeaderClicks(TListView* lv) {
    lv->OnColumnClick = [this, lv](TObject*, TListColumn* column) {
      FSortColumn = column->GetIndex();
      lv->AlphaSort();
    };
    lv->OnCompare = [this](TObject*, TListItem* a, TListItem* b, int32_t, int32_t& result) {
      if (FSortColumn == 0) {
        result = a->GetCaption().compare(b->GetCaption());
        return;
      }
      const std::string x = a->GetSubItems()->Get(FSortColumn - 1),
                        y = b->GetSubItems()->Get(FSortColumn - 1);
      result = FSortColumn == 1 ? std::stoi(x) - std::stoi(y) : x.compare(y);
    };
  }
  void ClickHeader(TListView* lv, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv->GetHandle(), LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&r));
    WinDriver::Click(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HandleQueued();
  }
  TImageList* FSmall;
  TImageList* FLarge;
  TListView* FList;
  int FSortColumn = 0;
};

TEST_F(ListViews, AClickOnAColumnHeaderSortsTheReport) {
  SortByHeaderClicks(FList);
  ClickHeader(FList, 1);
  EXPECT_EQ(FSortColumn, 1);
  EXPECT_EQ(Captions(FList),
            (std::vector<std::string>{"Delta", "Zeta", "Alpha", "Epsilon", "Gamma", "Beta"}));
  ClickHeader(FList, 0);
  EXPECT_EQ(Captions(FList),
            (std::vector<std::string>{"Alpha", "Beta", "Delta", "Epsilon", "Gamma", "Zeta"}));
  // The window shows the items in the new order.
  LVITEMA li{};
  char buffer[32];
  li.pszText = buffer;
  li.cchTextMax = sizeof buffer;
  li.iSubItem = 1;
  SendMessageA(FList->GetHandle(), LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&li));
  EXPECT_STREQ(buffer, "12");
  // With SortType stText, new items find their place at once.
  FList->OnCompare = nullptr;
  FList->SetSortType(TSortType::stText);
  FList->GetItems()->Add()->SetCaption("Charlie");
  EXPECT_EQ(FList->GetItems()->GetItem(2)->GetCaption(), "Charlie");
}

TEST_F(ListViews, DraggingAHeaderEdgeResizesTheColumnAndAutoSizeFitsTheTexts) {
  HWND header = reinterpret_cast<HWND>(SendMessageA(FList->GetHandle(), LVM_GETHEADER, 0, 0));
  TListColumn* name = FList->GetColumns()->GetItem(0);
  ASSERT_EQ(name->GetWidth(), 110);
  WinDriver::MouseButton(header, 110, 5, 0, true);
  WinDriver::MouseMove(header, 150, 5);
  WinDriver::MouseButton(header, 150, 5, 0, false);
  HandleQueued();
  EXPECT_EQ(name->GetWidth(), 150);
  RECT kind{};
  SendMessageA(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&kind));
  EXPECT_EQ(kind.left, 150 + 70) << "the columns after it move along";
  // A double click on the edge fits the column to its widest text.
  WinDriver::Click(header, 150, 5);
  WinDriver::Click(header, 150, 5);
  HandleQueued();
  const int fitted = name->GetWidth();
  EXPECT_LT(fitted, 110);
  EXPECT_GT(fitted, 40);
  // AutoSize keeps fitting as the texts change.
  TListColumn* kindColumn = FList->GetColumns()->GetItem(2);
  kindColumn->SetAutoSize(true);
  const int before = kindColumn->GetWidth();
  FList->GetItems()->GetItem(0)->GetSubItems()->Put(1, "A much longer kind of file");
  EXPECT_GT(kindColumn->GetWidth(), before + 40);
}

TEST_F(ListViews, ShiftClicksSelectARangeAndCtrlClicksToggle) {
  std::vector<std::pair<int, bool>> events;
  FList->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    events.push_back({item->GetIndex(), selected});
  };
  ClickItem(FList, 1);
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{1, true}}));
  With(VK_SHIFT, [&] { ClickItem(FList, 4); });
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(FList->GetItemFocused()->GetIndex(), 4);
  With(VK_CONTROL, [&] {
    ClickItem(FList, 2);
    ClickItem(FList, 5);
  });
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{1, 3, 4, 5}));
  // A plain click selects the one item; one on empty space clears the selection.
  ClickItem(FList, 0);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{0}));
  WinDriver::Click(FList->GetHandle(), 150, 170);
  HandleQueued();
  EXPECT_EQ(FList->GetSelCount(), 0);
  // Without MultiSelect a Shift click selects the one item.
  FList->SetMultiSelect(false);
  ClickItem(FList, 1);
  With(VK_SHIFT, [&] { ClickItem(FList, 3); });
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{3}));
}

TEST_F(ListViews, TheKeysMoveTheFocusAndShiftExtendsTheSelection) {
  ClickItem(FList, 0);
  PressAndHandle(VK_DOWN);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{1}));
  PressWith(VK_SHIFT, VK_DOWN);
  PressWith(VK_SHIFT, VK_DOWN);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{1, 2, 3}));
  PressWith(VK_SHIFT, VK_HOME);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{0, 1}));
  PressAndHandle(VK_END);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{5}));
  // Ctrl moves the focus alone; Ctrl+Space selects the focused item too.
  PressWith(VK_CONTROL, VK_UP);
  PressWith(VK_CONTROL, VK_UP);
  EXPECT_EQ(FList->GetItemFocused()->GetIndex(), 3);
  PressWith(VK_CONTROL, VK_SPACE);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{3, 5}));
  PressAndHandle(VK_PRIOR);
  EXPECT_EQ(SelectedIndexes(FList), (std::vector<int>{0}));
  PressAndHandle(VK_NEXT);
  EXPECT_GT(FList->GetItemFocused()->GetIndex(), 0);
}

TEST_F(ListViews, TypedLettersFindTheItemAndAPauseStartsAgain) {
  ClickItem(FList, 0);
  WinDriver::Text(u"de");
  HandleQueued();
  EXPECT_EQ(FList->GetSelected()->GetCaption(), "Delta");
  WinDriver::AdvanceClock(LVTypeAheadPause);
  WinDriver::Text(u"b");
  HandleQueued();
  EXPECT_EQ(FList->GetSelected()->GetCaption(), "Beta");
  // The same letter again steps to the next item that begins with it.
  WinDriver::AdvanceClock(LVTypeAheadPause);
  WinDriver::Text(u"e");
  WinDriver::Text(u"e");
  HandleQueued();
  EXPECT_EQ(FList->GetSelected()->GetCaption(), "Epsilon");
}

TEST_F(ListViews, F2AndASecondClickEditTheCaptionUnlessReadOnly) {
  std::string edited;
  FList->OnEdited = [&](TObject*, TListItem*, std::string& text) {
    edited = text;
    text += "!";
  };
  ClickItem(FList, 2);
  PressAndHandle(VK_F2);
  ASSERT_TRUE(FList->IsEditing());
  WinDriver::Text(u"Omega");
  PressAndHandle(VK_RETURN);
  EXPECT_FALSE(FList->IsEditing());
  EXPECT_EQ(edited, "Omega");
  EXPECT_EQ(FList->GetItems()->GetItem(2)->GetCaption(), "Omega!");
  // Escape leaves the caption.
  PressAndHandle(VK_F2);
  WinDriver::Text(u"Lost");
  PressAndHandle(VK_ESCAPE);
  EXPECT_EQ(FList->GetItems()->GetItem(2)->GetCaption(), "Omega!");
  // A click on the selected item's caption edits it once no double click follows.
  ClickItem(FList, 2);
  EXPECT_FALSE(FList->IsEditing());
  WinDriver::AdvanceClock(GetDoubleClickTime() + 1);
  HandleQueued();
  EXPECT_TRUE(FList->IsEditing());
  PressAndHandle(VK_ESCAPE);
  FList->SetReadOnly(true);
  FList->GetItems()->GetItem(2)->SetSelected(true);
  FList->GetItems()->GetItem(2)->SetFocused(true);
  FList->SetFocus();
  PressAndHandle(VK_F2);
  EXPECT_FALSE(FList->IsEditing());
}

TEST_F(ListViews, CheckBoxesToggleByClickAndSpace) {
  FList->SetCheckboxes(true);
  TListItem* item = FList->GetItems()->GetItem(1);
  EXPECT_FALSE(item->GetChecked());
  RECT r = item->DisplayRect(LVIR_BOUNDS);
  WinDriver::Click(FList->GetHandle(), r.left + 8, (r.top + r.bottom) / 2);
  HandleQueued();
  EXPECT_TRUE(item->GetChecked());
  EXPECT_FALSE(item->GetSelected()) << "the box is not the item";
  ClickItem(FList, 1);
  PressAndHandle(VK_SPACE);
  EXPECT_FALSE(item->GetChecked());
}

TEST_F(ListViews, OwnerDataComesFromOnDataAndTheWheelScrolls) {
  FList->SetOwnerData(true);
  int asked = 0;
  FList->OnData = [&](TObject*, TListItem* item) {
    ++asked;
    item->SetCaption("Row " + std::to_string(item->GetIndex()));
    item->GetSubItems()->Add(std::to_string(item->GetIndex() * 10));
  };
  FList->GetItems()->SetCount(1000);
  HandleQueued();
  EXPECT_GT(asked, 0);
  EXPECT_EQ(FList->GetItems()->GetCount(), 1000);
  EXPECT_EQ(FList->GetItems()->GetItem(42)->GetCaption(), "Row 42");
  const int shownBefore = asked;
  EXPECT_LT(shownBefore, 200) << "only the rows shown are asked for";
  WinDriver::MouseWheel(FList->GetHandle(), 50, 80, -WHEEL_DELTA);
  HandleQueued();
  EXPECT_EQ(SendMessageA(FList->GetHandle(), LVM_GETTOPINDEX, 0, 0), 3);
  FList->SetItemIndex(0);
  PressAndHandle(VK_END);
  EXPECT_EQ(FList->GetItemIndex(), 999);
  EXPECT_GT(SendMessageA(FList->GetHandle(), LVM_GETTOPINDEX, 0, 0), 900);
}

// The selected item of the icon view shows selected in its icon as in its label: the icon
// blended with the selection colour, the others' icons as they are.
TEST_F(ListViews, TheIconViewDrawsTheSelectedIconSelected) {
  FList->SetVisible(false);
  TListView* icons = Make(10, 10, 400, 200, TViewStyle::vsIcon);
  icons->SetFocus();
  ClickItem(icons, 1);
  ASSERT_EQ(SelectedIndexes(icons), (std::vector<int>{1}));
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = WinDriver::Capture(icons->GetHandle(), width, height);
  // The middle of an item's icon (0x00RRGGBB).
  auto iconMiddle = [&](int index) {
    const RECT r = icons->GetItems()->GetItem(index)->DisplayRect(LVIR_ICON);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height);
    return pixels.at(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
  };
  auto rgb = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
  // Item 0 is red, item 1 green, as the images were added.
  EXPECT_EQ(iconMiddle(0), rgb(clRed));
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF green = static_cast<COLORREF>(clGreen);
  const uint32_t blended = (((GetRValue(green) + GetRValue(highlight)) / 2) << 16) |
                           (((GetGValue(green) + GetGValue(highlight)) / 2) << 8) |
                           ((GetBValue(green) + GetBValue(highlight)) / 2);
  EXPECT_EQ(iconMiddle(1), blended) << "the selected item's icon is drawn as it is";
  SavePictureToLookAt("listview-icon-selected", icons->GetHandle());
}

TEST_F(ListViews, TheFourViewStylesLookAsStored) {
  FList->SetBounds(280, 10, 270, 200);
  SortByHeaderClicks(FList);
  ClickHeader(FList, 1);
  ClickItem(FList, 1);
  With(VK_SHIFT, [&] { ClickItem(FList, 3); });
  Make(10, 10, 260, 200, TViewStyle::vsIcon);
  Make(10, 220, 260, 150, TViewStyle::vsSmallIcon);
  Make(280, 220, 270, 150, TViewStyle::vsList);
  FList->SetFocus();
  HandleQueued();
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), FrameworkPicture("listviews.png")));
}

} // namespace
