// Extended combo boxes driven with the mouse and the keyboard: items with images and
// indents in the three styles, the list dropped by the button and an item chosen in it,
// the arrows stepping through the items, the edit field behind the current item's image,
// and pictures of the box and its open list compared with stored ones.
#include "platform/framework/ComCtrlsComboBoxEx.h"

#include "platform/framework/tests/FormFixture.h"

#include "platform/win/CommCtrlListView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a visible form with one focused drop-down-list box of four items, then checks extended
// combo boxes in two ways: by messages that ask the window what it holds, and by simulated mouse
// and keyboard input. Queued input is handled before a result is read. Every box comes from the
// same factory method, which gives it the same images and items and records its selections in one
// list shared by all the boxes of a test.
class ComboBoxExes : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 300, 260);
    FImages = new TImageList(FForm.get());
    AddSquareImages(FImages, 16, 2, {clNavy, clTeal, clMaroon, clYellow});
    FBox = Make(10, 10, TComboBoxExStyle::csExDropDownList);
    FForm->Show();
    FBox->SetFocus();
    HandleQueued();
  }
  TComboBoxEx* Make(int x, int y, TComboBoxExStyle style) {
    auto* box = Add<TComboBoxEx>(x, y, 200, 24);
    box->SetStyle(style);
    box->SetImages(FImages);
    TComboExItems* items = box->GetItemsEx();
    // The first two numbers after the caption are the normal and the selected image, the fourth is
    // the indent: "History" has image 2, selected image 3 and indent 2, as the first test reads
    // back from the window.
    items->AddItem("Library", 0, 0, -1, 0, nullptr);
    items->AddItem("Books", 1, 1, -1, 1, nullptr);
    items->AddItem("History", 2, 3, -1, 2, nullptr);
    items->AddItem("Maps", 1, 1, -1, 1, nullptr);
    // The index is read when the event fires, so the list holds the item current at each
    // selection, in order.
    box->OnSelect = [this, box](TObject*) { FSelected.push_back(box->GetItemIndex()); };
    return box;
  }
  TImageList* FImages;
  TComboBoxEx* FBox;
  std::vector<int> FSelected;
};

TEST_F(ComboBoxExes, ItemsKeepTheirImagesAndIndentsInTheWindow) {
  ASSERT_EQ(FBox->GetItemsEx()->GetCount(), 4);
  COMBOBOXEXITEMA ci{};
  char text[32];
  ci.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT;
  ci.iItem = 2;
  ci.pszText = text;
  ci.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessageA(FBox->GetHandle(), CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ci)));
  EXPECT_STREQ(text, "History");
  EXPECT_EQ(ci.iImage, 2);
  EXPECT_EQ(ci.iSelectedImage, 3);
  EXPECT_EQ(ci.iIndent, 2);
  FBox->GetItemsEx()->GetItem(2)->SetIndent(3);
  FBox->GetItemsEx()->GetItem(2)->SetCaption("Past");
  // The structure still names item 2 and the same buffer, so this reads what the two setters
  // passed on to the existing window.
  ASSERT_TRUE(SendMessageA(FBox->GetHandle(), CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ci)));
  EXPECT_STREQ(text, "Past");
  EXPECT_EQ(ci.iIndent, 3);
  // The items come back when the window is made again.
  FBox->SetItemIndex(1);
  FBox->SetStyle(TComboBoxExStyle::csExDropDown);
  EXPECT_EQ(SendMessageA(FBox->GetHandle(), CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(FBox->GetItemIndex(), 1);
  FBox->GetItemsEx()->Delete(0);
  EXPECT_EQ(SendMessageA(FBox->GetHandle(), CB_GETCOUNT, 0, 0), 3);
}

TEST_F(ComboBoxExes, TheArrowsStepThroughTheItems) {
  // No item is current at first, so the first Down goes to item 0 and the second to 1; End then
  // goes to 3 and Up to 2, and each step raises OnSelect once.
  PressAndHandle(VK_DOWN);
  PressAndHandle(VK_DOWN);
  EXPECT_EQ(FBox->GetItemIndex(), 1);
  PressAndHandle(VK_END);
  EXPECT_EQ(FBox->GetItemIndex(), 3);
  PressAndHandle(VK_UP);
  EXPECT_EQ(FSelected, (std::vector<int>{0, 1, 3, 2}));
}

TEST_F(ComboBoxExes, TheButtonDropsTheListAndAClickChoosesAnItem) {
  HWND combo = FBox->GetComboHandle();
  RECT r;
  GetClientRect(combo, &r);
  WinDriver::Click(combo, r.right - 5, 8);
  HandleQueued();
  ASSERT_TRUE(FBox->GetDroppedDown());
  RECT dropped{};
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const int itemHeight = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_GE(itemHeight, 16) << "items are as high as the images";
  // The list is the window under the box; its third item.
  RECT box;
  GetWindowRect(combo, &box);
  // The middle of the third row: two and a half rows below the box's bottom edge. With 16-pixel
  // rows that is 1 + 32 + 8 = 41 pixels down.
  const POINT screen{dropped.left + 40, box.bottom + 1 + itemHeight * 2 + itemHeight / 2};
  HWND list = WindowFromPoint(screen);
  ASSERT_NE(list, combo);
  POINT local = screen;
  ScreenToClient(list, &local);
  WinDriver::Click(list, local.x, local.y);
  HandleQueued();
  EXPECT_FALSE(FBox->GetDroppedDown());
  EXPECT_EQ(FBox->GetItemIndex(), 2);
  EXPECT_EQ(FSelected, (std::vector<int>{2}));
}

TEST_F(ComboBoxExes, TheEditFieldStandsBehindTheCurrentItemsImage) {
  TComboBoxEx* edit = Make(10, 50, TComboBoxExStyle::csExDropDown);
  HandleQueued();
  HWND field = edit->GetEditHandle();
  ASSERT_NE(field, nullptr);
  RECT fr;
  GetWindowRect(field, &fr);
  POINT origin{fr.left, fr.top};
  // Converted to the combo's client area, the field's left edge can be compared with the image
  // width.
  ScreenToClient(edit->GetComboHandle(), &origin);
  EXPECT_GE(origin.x, FImages->GetWidth()) << "room for the image in front";
  edit->SetItemIndex(1);
  edit->SetFocus();
  HandleQueued();
  EXPECT_EQ(edit->GetText(), "Books");
  // End puts the caret behind the text and drops any selection, so the typed letter is appended
  // instead of replacing or splitting the word.
  PressAndHandle(VK_END);
  WinDriver::Text(u"x");
  HandleQueued();
  EXPECT_EQ(edit->GetText(), "Booksx");
  EXPECT_EQ(FBox->GetEditHandle(), nullptr) << "a drop-down list has no edit";
}

TEST_F(ComboBoxExes, IndentedItemsWithImagesLookAsStored) {
  Make(10, 50, TComboBoxExStyle::csExDropDown)->SetItemIndex(2);
  Make(10, 90, TComboBoxExStyle::csExSimple)->SetItemIndex(1);
  FBox->SetItemIndex(1);
  HandleQueued();
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), FrameworkPicture("comboboxex.png")));
  SendMessageA(FBox->GetComboHandle(), CB_SHOWDROPDOWN, TRUE, 0);
  HandleQueued();
  // Moves the highlight in the open list from item 1 to item 2 before the picture is compared.
  PressAndHandle(VK_DOWN);
  RECT dropped{};
  SendMessageA(FBox->GetComboHandle(), CB_GETDROPPEDCONTROLRECT, 0,
               reinterpret_cast<LPARAM>(&dropped));
  HWND list = WindowFromPoint(POINT{dropped.left + 20, dropped.bottom - 5});
  EXPECT_TRUE(MatchesStoredPicture(list, FrameworkPicture("comboboxex-list.png")));
  PressAndHandle(VK_ESCAPE);
}

} // namespace
