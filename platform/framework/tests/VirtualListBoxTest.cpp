// List boxes of the virtual styles: their items come from OnData, OnDataObject and
// OnDataFind, Count says how many there are, the window shows and finds them, and they
// cannot be changed through Items.
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a shown form with a list box of 1000 virtual items, whose texts and objects are worked
// out from the index when asked for and whose searches are logged in FFound. The tests reach the
// same items by two routes, the Items object and messages to the window, and expect both to agree.
// The events and the count are set before the form shows, and pending messages are then processed,
// so each test starts with a live window.
class VirtualListBox : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 300, 300);
    FList = Add<TListBox>(10, 10, 200, 200);
    FList->SetStyle(TListBoxStyle::lbVirtual);
    // Sized once, before any address is handed out: a later resize could move the elements and
    // leave the list box with dangling pointers.
    FObjects.resize(1000);
    FList->SetCount(1000);
    FList->OnData = [](TWinControl*, int32_t index, std::string& data) {
      data = "Item " + std::to_string(index);
    };
    FList->OnDataObject = [this](TWinControl*, int32_t index, TObject*& object) {
      object = &FObjects[static_cast<size_t>(index)];
    };
    FList->OnDataFind = [this](TWinControl*, const std::string& find) {
      FFound.push_back(find);
      // The rfind from position 0 is a prefix test. "Item 42" passes and its text from position 5,
      // "42", gives 42; "Other" gives -1, the answer for not found.
      return find.rfind("Item ", 0) == 0 ? std::stoi(find.substr(5)) : -1;
    };
    FForm->Show();
    Application->ProcessMessages();
  }
  TListBox* FList;
  std::vector<TObject> FObjects;
  std::vector<std::string> FFound;
};

TEST_F(VirtualListBox, ItemsComeFromTheDataEvents) {
  TStrings* items = FList->GetItems();
  EXPECT_EQ(items->GetCount(), 1000);
  EXPECT_EQ(FList->GetCount(), 1000);
  EXPECT_EQ(items->Get(7), "Item 7");
  EXPECT_EQ(items->GetObject(999), &FObjects[999]);
  EXPECT_EQ(items->IndexOf("Item 42"), 42);
  EXPECT_EQ(items->IndexOf("Other"), -1);
  // Shows that each IndexOf asked the event once, with the text unchanged. It has to stand before
  // the window's searches, which go through the same handler.
  EXPECT_EQ(FFound, (std::vector<std::string>{"Item 42", "Other"}));
  EXPECT_THROW(items->Get(1000), EStringListError);
  // The window finds and reads them through the same events.
  const HWND h = FList->GetHandle();
  EXPECT_EQ(SendMessageA(h, LB_GETCOUNT, 0, 0), 1000);
  // A start of -1 makes the search begin at the first item.
  EXPECT_EQ(SendMessageA(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("Item 512")),
            512);
  EXPECT_EQ(
      SendMessageA(h, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Nothing")),
      LB_ERR);
  // "Item 123" has 8 characters; the length leaves out the closing zero, for which the buffer
  // below has room.
  EXPECT_EQ(SendMessageA(h, LB_GETTEXTLEN, 123, 0), 8);
  char buffer[16] = {};
  EXPECT_EQ(SendMessageA(h, LB_GETTEXT, 123, reinterpret_cast<LPARAM>(buffer)), 8);
  EXPECT_EQ(std::string(buffer), "Item 123");
  EXPECT_EQ(SendMessageA(h, LB_GETTEXT, 1000, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
  // Without the events: empty texts, no objects, nothing found.
  FList->OnData = nullptr;
  FList->OnDataObject = nullptr;
  FList->OnDataFind = nullptr;
  EXPECT_EQ(items->Get(3), "");
  EXPECT_EQ(items->GetObject(3), nullptr);
  EXPECT_EQ(items->IndexOf("Item 3"), -1);
}

TEST_F(VirtualListBox, ItsItemsCannotBeChangedButCountEmptiesIt) {
  TStrings* items = FList->GetItems();
  EXPECT_THROW(items->Add("new"), EStringListError);
  EXPECT_THROW(items->Insert(0, "new"), EStringListError);
  EXPECT_THROW(items->Delete(0), EStringListError);
  EXPECT_THROW(items->Put(0, "new"), EStringListError);
  EXPECT_THROW(items->PutObject(0, nullptr), EStringListError);
  EXPECT_EQ(items->GetCount(), 1000);
  // The count survives a new window, and Clear sets it to 0.
  FList->SetMultiSelect(true);
  // The handle is fetched anew, since one taken before the change may belong to the old window.
  EXPECT_EQ(SendMessageA(FList->GetHandle(), LB_GETCOUNT, 0, 0), 1000);
  items->Clear();
  EXPECT_EQ(FList->GetCount(), 0);
  EXPECT_EQ(SendMessageA(FList->GetHandle(), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(VirtualListBox, ShowsTheTextsOfOnDataOrHasOnDrawItemDrawThem) {
  FList->SetTopIndex(500);
  Application->ProcessMessages();
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(FList->GetHandle(), width, height);
  // The first row shows a text.
  const RECT first = FList->ItemRect(500);
  EXPECT_GE(WinDriver::DarkColumns(pixels, width, first.top + 2, first.bottom + 2).first, 0);
  std::vector<int32_t> drawn;
  FList->SetStyle(TListBoxStyle::lbVirtualOwnerDraw);
  // The handler only records the indexes, in the order in which the rows are drawn.
  FList->OnDrawItem = [&](TWinControl*, int32_t index, RECT, TOwnerDrawState) {
    drawn.push_back(index);
  };
  FList->SetTopIndex(500);
  FList->Invalidate();
  Application->ProcessMessages();
  // Fatal on failure, because front() must not be called on an empty vector.
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), 500);
}

} // namespace
