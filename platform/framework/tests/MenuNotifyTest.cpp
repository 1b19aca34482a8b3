// Tests of what menu loops report (WM_ENTERMENULOOP, WM_MENUSELECT, WM_EXITMENULOOP),
// owner-drawn menu items, and the application's hint reaching status bars through the
// hint action.
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/Menus.h"

#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The menu messages a popup list window receives.
class TRecordingList : public TPopupList {
public:
  std::vector<TMessage> seen;

protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_ENTERMENULOOP || m.Msg == WM_MENUSELECT || m.Msg == WM_EXITMENULOOP)
      seen.push_back(m);
    TPopupList::WndProc(m);
  }
};

class MenuNotify : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(10, 10, 300, 200);
    FForm->Show();
    HandleQueued();
    FPopup = new TPopupMenu(FForm.get());
    FFirst = Add(FPopup->GetItems(), "First");
    FSub = Add(FPopup->GetItems(), "Sub");
    Add(FSub, "Inner");
  }
  void TearDown() override {
    SetDialogHook({});
    FForm.reset();
    HandleQueued();
  }
  TMenuItem* Add(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(FForm.get());
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }
  // Opens the popup menu, pressing the keys from the menu loop's idle time.
  // Pops the menu up at (X, Y), first selecting its first item when SelectFirst, lets Look
  // see the open menu's window and closes the menu with Escape.
  void PopupAndLook(int x, int y, bool selectFirst, const std::function<void(HWND)>& look) {
    bool selecting = selectFirst;
    SetDialogHook([&](HWND menu) {
      if (selecting) {
        selecting = false;
        WinDriver::Key(VK_DOWN, true);
        return;
      }
      look(menu);
      WinDriver::Key(VK_ESCAPE, true);
    });
    FPopup->Popup(x, y);
    SetDialogHook({});
  }
  void Run(std::vector<WORD> keys) {
    size_t at = 0;
    SetDialogHook([&](HWND) { WinDriver::Key(at < keys.size() ? keys[at++] : VK_ESCAPE, true); });
    FPopup->Popup(50, 50);
    SetDialogHook({});
  }
  std::unique_ptr<TForm> FForm;
  TPopupMenu* FPopup;
  TMenuItem *FFirst, *FSub;
};

TEST_F(MenuNotify, ThePopupListHearsOfEachSelectionAndOfTheEnd) {
  TRecordingList list;
  TPopupList* saved = PopupList;
  PopupList = &list;
  Run({VK_DOWN, VK_DOWN, VK_ESCAPE});
  PopupList = saved;
  ASSERT_EQ(list.seen.size(), 5u);
  EXPECT_EQ(list.seen[0].Msg, static_cast<UINT>(WM_ENTERMENULOOP));
  HMENU menu = FPopup->GetItems()->GetHandle();
  EXPECT_EQ(list.seen[1].Msg, static_cast<UINT>(WM_MENUSELECT));
  EXPECT_EQ(LOWORD(list.seen[1].WParam), FFirst->GetCommand());
  EXPECT_EQ(reinterpret_cast<HMENU>(list.seen[1].LParam), menu);
  // An item with a submenu is reported by its position, with MF_POPUP.
  EXPECT_EQ(LOWORD(list.seen[2].WParam), 1);
  EXPECT_TRUE(HIWORD(list.seen[2].WParam) & MF_POPUP);
  EXPECT_EQ(FPopup->FindItem(GetSubMenu(menu, 1)), FSub);
  EXPECT_EQ(HIWORD(list.seen[3].WParam), 0xFFFF);
  EXPECT_EQ(list.seen[3].LParam, 0);
  EXPECT_EQ(list.seen[4].Msg, static_cast<UINT>(WM_EXITMENULOOP));
}

TEST_F(MenuNotify, OwnerDrawnItemsMeasureAndDrawThemselves) {
  FPopup->OwnerDraw = true;
  int measured = 0;
  std::vector<TOwnerDrawState> drawn;
  FFirst->OnMeasureItem = [&](TObject*, TCanvas*, int& w, int& h) {
    ++measured;
    w = 200;
    h = 40;
  };
  FFirst->OnAdvancedDrawItem = [&](TObject*, TCanvas* c, const RECT& r, TOwnerDrawState state) {
    drawn.push_back(state);
    EXPECT_EQ(r.bottom - r.top, 40);
    c->GetBrush()->SetColor(clRed);
    c->FillRect(r);
  };
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  PopupAndLook(50, 50, true, [&](HWND menu) { pixels = WinDriver::Capture(menu, width, height); });
  EXPECT_GE(measured, 1);
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(drawn.back() & odSelected);
  ASSERT_GE(width, 200);
  EXPECT_EQ(pixels[static_cast<size_t>(10 * width + 100)] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(MenuNotify, AnItemsOnDrawItemDrawsItInItsRectangleWithItsSelection) {
  FPopup->OwnerDraw = true;
  struct Call {
    RECT rect;
    bool selected;
  };
  std::vector<Call> calls;
  FFirst->OnDrawItem = [&](TObject* sender, TCanvas* c, const RECT& r, bool selected) {
    EXPECT_EQ(sender, FFirst);
    calls.push_back({r, selected});
    c->GetBrush()->SetColor(selected ? clBlue : clRed);
    c->FillRect(r);
  };
  RECT client{};
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  PopupAndLook(50, 50, true, [&](HWND menu) {
    GetClientRect(menu, &client);
    pixels = WinDriver::Capture(menu, width, height);
  });
  ASSERT_GE(calls.size(), 2u);
  EXPECT_FALSE(calls.front().selected);
  EXPECT_TRUE(calls.back().selected);
  // The whole first row of the popup, across its client width inside the menu's frame of
  // 3 pixels.
  const RECT& r = calls.back().rect;
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, client.right - 3);
  EXPECT_GT(r.bottom, 10);
  EXPECT_EQ(pixels[static_cast<size_t>(5 * width + width / 2)] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(MenuNotify, ItemTextsBeginAfterTheColumnOfTheMenusImagesOrCheckMarks) {
  EXPECT_EQ(MenuGlyphColumnWidth(FPopup), GetSystemMetrics(SM_CXMENUCHECK) + 4);
  auto* images = new TImageList(FForm.get());
  images->SetSize(32, 32);
  TBitmap red;
  red.SetSize(32, 32);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(RECT{0, 0, 32, 32});
  images->Add(&red, nullptr);
  FPopup->SetImages(images);
  EXPECT_EQ(MenuGlyphColumnWidth(FPopup), 36);
  FFirst->ImageIndex = 0;
  // A menu with images is owner-drawn: its entries hold no text.
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(FPopup->GetHandle(), FFirst->GetCommand(), FALSE, &info));
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_EQ(FFirst->GetShownText(), u"First");
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  PopupAndLook(50, 50, false, [&](HWND menu) {
    pixels = WinDriver::Capture(menu, width, height);
    SavePictureToLookAt("menu-with-images", menu);
  });
  ASSERT_GT(height, 36);
  // The image fills the glyph column of the first row (36 high, inside the menu's frame
  // of 3 pixels), the text begins after it.
  EXPECT_EQ(pixels[static_cast<size_t>(21 * width + 5)] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pixels[static_cast<size_t>(21 * width + 36)] & 0xFFFFFF, 0xFF0000u);
  auto [first, last] = WinDriver::DarkColumns(pixels, width, 3, 39);
  EXPECT_GE(first, 39);
  EXPECT_LE(first, 42);
  // Freeing the image list leaves the menu without images.
  delete images;
  EXPECT_EQ(FPopup->GetImages(), nullptr);
  EXPECT_EQ(MenuGlyphColumnWidth(FPopup), GetSystemMetrics(SM_CXMENUCHECK) + 4);
}

TEST_F(MenuNotify, APopupMenusAlignmentPlacesItAtThePoint) {
  struct Case {
    TPopupAlignment alignment;
    int expectedEdge; // 0 left, 1 right, 2 middle at x
  } cases[] = {
      {TPopupAlignment::paLeft, 0}, {TPopupAlignment::paRight, 1}, {TPopupAlignment::paCenter, 2}};
  for (const auto& c : cases) {
    FPopup->Alignment = c.alignment;
    RECT wr{};
    PopupAndLook(400, 60, false, [&](HWND menu) { GetWindowRect(menu, &wr); });
    int at = c.expectedEdge == 0   ? wr.left
             : c.expectedEdge == 1 ? wr.right
                                   : (wr.left + wr.right) / 2;
    EXPECT_NEAR(at, 400, 1) << c.expectedEdge;
    EXPECT_EQ(wr.top, 60);
  }
}

TEST_F(MenuNotify, TheApplicationsHintReachesAutoHintStatusBars) {
  auto* status = new TStatusBar(FForm.get());
  status->SetParent(FForm.get());
  status->GetPanels()->Add()->SetWidth(100);
  status->AutoHint = true;
  auto* other = new TStatusBar(FForm.get());
  other->SetParent(FForm.get());
  other->SetSimplePanel(true);
  Application->SetHint("Opens a file");
  EXPECT_EQ(status->GetPanels()->GetItem(0)->GetText(), "Opens a file");
  EXPECT_EQ(other->GetSimpleText(), "");
  Application->SetHint("");
  EXPECT_EQ(status->GetPanels()->GetItem(0)->GetText(), "");
}

} // namespace
