// The mouse paths of menus, the tool bar and the list view with real input on an X server
// (CTest runs them on the SDL2 backend under Xvfb, without and with a window manager): a
// click on the bare desktop ends a pop-up menu, and the next click counts; a click on a
// tool button's arrow opens its menu right below the button, where a click on an item
// chooses it, its outermost pixels the raised frame over the grey form, and after a menu
// ended by a key the next click on the bar counts; the extended combo box drops its list
// right under its field; the dropped lists of both combo boxes are framed over a white list
// view; a click on a column header of a report sorts it. Skipped elsewhere.
#include "platform/framework/ComCtrlsComboBoxEx.h"
#include "platform/framework/ComCtrlsListView.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/ToolBar.h"
#include "platform/framework/tests/XFormFixture.h"

#include "platform/win/CommCtrlListView.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/XScreen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

class SdlX11ToolControls : public TXFormFixture {
protected:
  SdlX11ToolControls() : TXFormFixture("Tool controls") {}
  void TearDown() override {
    SetDialogHook({});
    TXFormFixture::TearDown();
  }
  // Clicks point p of control's client area through the X server.
  void ClickAt(TControl* control, POINT p) {
    const POINT s = control->ClientToScreen(p);
    FX->Click(s.x, s.y);
  }
  // A tool bar with captions on the form, holding a drop-down button "Open" whose menu has
  // the items captions; choosing one puts its caption in chosen.
  TToolButton* AddDropDownButton(std::initializer_list<const char*> captions, std::string& chosen) {
    auto* bar = new TToolBar(FForm.get());
    bar->SetParent(FForm.get());
    bar->SetShowCaptions(true);
    auto* menu = new TPopupMenu(FForm.get());
    for (const char* caption : captions) {
      auto* item = new TMenuItem(FForm.get());
      item->SetCaption(caption);
      item->OnClick = [&chosen, caption](TObject*) { chosen = caption; };
      menu->GetItems()->Add(item);
    }
    auto* button = new TToolButton(FForm.get());
    button->SetParent(bar);
    button->SetStyle(TToolButtonStyle::tbsDropDown);
    button->SetCaption("Open");
    button->SetDropdownMenu(menu);
    return button;
  }
};

// A point of the bare desktop: right of and below the form and any frame around it.
constexpr POINT kDesktop{1000, 800};
// How long a pop-up is left to settle where the X server shows it, and how long a menu
// may take to end after a click.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kEnding = std::chrono::seconds(3);

TEST_F(SdlX11ToolControls, AClickOnTheDesktopEndsAPopUpMenuAndTheNextClickCounts) {
  bool chosen = false;
  TPopupMenu* menu = AddOneItemMenu(chosen);
  auto* button = Add<TButton>(20, 200, 120, 28);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Show();
  enum { Opening, Clicked, Stuck } step = Opening;
  uintptr_t shownMenu = 0;
  bool shownAfterClick = false;
  std::chrono::steady_clock::time_point first{}, clickedAt{};
  // The menu's loop calls the hook whenever it is idle: once the menu shows, the desktop is
  // clicked; a menu still there a while later is closed the test's own way.
  SetDialogHook([&](HWND window) {
    const auto now = std::chrono::steady_clock::now();
    if (first == std::chrono::steady_clock::time_point{}) first = now;
    if (step == Opening && now - first >= kSettle) {
      step = Clicked;
      clickedAt = now;
      shownMenu = WinDriver::NativeWindow(window);
      FX->SendClick(kDesktop.x, kDesktop.y);
    } else if (step == Clicked && now - clickedAt > kEnding) {
      step = Stuck;
      shownAfterClick = FX->Shows(shownMenu);
      SavePictureToLookAt("menu-after-desktop-click", *FX);
      PressKey(VK_ESCAPE);
    }
  });
  const POINT at = FForm->ClientToScreen(POINT{40, 40});
  menu->Popup(at.x, at.y);
  SetDialogHook({});
  TXScreen::Settle();
  ASSERT_NE(step, Opening) << "no menu opened";
  EXPECT_EQ(step, Clicked) << "the menu stayed open"
                           << (shownAfterClick ? ", the X server showing it" : "");
  EXPECT_FALSE(FX->Shows(shownMenu)) << "the X server still shows the menu";
  EXPECT_FALSE(chosen);
  // The click ended the menu and reached nothing else: under a window manager the desktop
  // did not take the keyboard away from the program.
  EXPECT_TRUE(FX->HasFocus(WinDriver::NativeWindow(FForm->GetHandle())))
      << "the click on the desktop reached it";
  SavePictureToLookAt("menu-ended-by-desktop-click", *FX);
  ClickAt(button, POINT{button->GetWidth() / 2, button->GetHeight() / 2});
  TXScreen::Settle();
  EXPECT_EQ(clicks, 1) << "the click after the menu did not reach the program";
}

TEST_F(SdlX11ToolControls, AToolButtonsArrowOpensItsMenuBelowItWhereAClickChooses) {
  std::string chosen;
  TToolButton* button = AddDropDownButton({"First", "Second", "Third"}, chosen);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Show();
  RECT shown{}, placed{};
  bool opened = false;
  // The menu's loop calls the hook whenever it is idle: once the menu has settled where the
  // X server shows it, it is measured and clicked.
  std::chrono::steady_clock::time_point first{};
  SetDialogHook([&](HWND window) {
    if (opened) return;
    const auto now = std::chrono::steady_clock::now();
    if (first == std::chrono::steady_clock::time_point{}) first = now;
    if (now - first < std::chrono::milliseconds(500)) return;
    opened = true;
    GetWindowRect(window, &placed);
    ShownWindowRect(window, shown);
    // The second of three items: the middle of the menu. The menu's loop takes the click.
    FX->SendClick((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
  });
  ClickAt(button,
          POINT{button->GetWidth() - TToolButton::DropDownArrowWidth / 2, button->GetHeight() / 2});
  TXScreen::Settle();
  ASSERT_TRUE(opened) << "no menu opened";
  const POINT below = button->ClientToScreen(POINT{0, button->GetHeight()});
  EXPECT_EQ(placed.left, below.x);
  EXPECT_EQ(placed.top, below.y);
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(shown.left, below.x, 2) << "where the X server shows it";
  EXPECT_NEAR(shown.top, below.y, 2);
  EXPECT_EQ(chosen, "Second");
  // The button's own part is a button.
  ClickAt(button, POINT{6, button->GetHeight() / 2});
  TXScreen::Settle();
  EXPECT_EQ(clicks, 1);
}

// The pixel colour the screen shows for the system colour index.
uint32_t ShownColor(int index) {
  const COLORREF c = GetSysColor(index);
  return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
}

// The tool button's menu over the grey bar and form: its outermost pixels on the X server's
// screen are the raised frame, light above and left, dark below and right, not the grey
// of the menu or of what lies behind it.
TEST_F(SdlX11ToolControls, ADropDownMenuShowsItsRaisedFrameOverTheGreyForm) {
  std::string chosen;
  TToolButton* button = AddDropDownButton({"First", "Second", "Third"}, chosen);
  Show();
  RECT shown{};
  std::vector<uint32_t> pixels;
  std::chrono::steady_clock::time_point first{};
  SetDialogHook([&](HWND window) {
    if (!pixels.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (first == std::chrono::steady_clock::time_point{}) first = now;
    if (now - first < kSettle) return;
    if (ShownWindowRect(window, shown)) pixels = FX->Pixels(shown);
    SavePictureToLookAt("tool-button-menu-frame", *FX);
    FX->SendChord({XK_Escape});
  });
  ClickAt(button,
          POINT{button->GetWidth() - TToolButton::DropDownArrowWidth / 2, button->GetHeight() / 2});
  SetDialogHook({});
  TXScreen::Settle();
  const int width = shown.right - shown.left, height = shown.bottom - shown.top;
  ASSERT_GT(width, 8) << "no menu showed";
  ASSERT_GT(height, 8);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height));
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  const int mx = width / 2, my = height / 2, r = width - 1, b = height - 1;
  struct TEdge {
    const char* Name;
    int X, Y, Color;
  } const edges[] = {
      {"outer top", mx, 0, COLOR_3DLIGHT},
      {"outer left", 0, my, COLOR_3DLIGHT},
      {"outer bottom", mx, b, COLOR_3DDKSHADOW},
      {"outer right", r, my, COLOR_3DDKSHADOW},
      {"inner top", mx, 1, COLOR_BTNHIGHLIGHT},
      {"inner left", 1, my, COLOR_BTNHIGHLIGHT},
      {"inner bottom", mx, b - 1, COLOR_BTNSHADOW},
      {"inner right", r - 1, my, COLOR_BTNSHADOW},
      {"inside", 2, 2, COLOR_MENU},
  };
  for (const TEdge& e : edges)
    EXPECT_EQ(at(e.X, e.Y), ShownColor(e.Color)) << e.Name;
  // The bottom and right lines set the menu off from the grey behind it.
  EXPECT_NE(at(mx, b), ShownColor(COLOR_BTNFACE));
  EXPECT_NE(at(r, my), ShownColor(COLOR_BTNFACE));
}

// A drop-down menu ended by a key (Escape, or Down and Return to choose): the next click
// on the bar reaches the button clicked.
TEST_F(SdlX11ToolControls, AfterADropDownMenuEndedByAKeyTheNextClickOnTheBarCounts) {
  std::string chosen;
  TToolButton* drop = AddDropDownButton({"First", "Second"}, chosen);
  auto* push = new TToolButton(FForm.get());
  push->SetParent(drop->GetToolBar());
  push->SetCaption("Push");
  drop->GetToolBar()->ArrangeButtons();
  int dropClicks = 0, pushClicks = 0;
  drop->OnClick = [&](TObject*) { ++dropClicks; };
  push->OnClick = [&](TObject*) { ++pushClicks; };
  Show();
  const struct {
    const char* name;
    std::vector<unsigned long> keys;
    const char* chosen;
  } cases[] = {{"Escape", {XK_Escape}, ""}, {"Down and Return", {XK_Down, XK_Return}, "First"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chosen.clear();
    pushClicks = dropClicks = 0;
    bool opened = false;
    std::chrono::steady_clock::time_point first{};
    SetDialogHook([&](HWND) {
      if (opened) return;
      const auto now = std::chrono::steady_clock::now();
      if (first == std::chrono::steady_clock::time_point{}) first = now;
      if (now - first < kSettle) return;
      opened = true;
      for (unsigned long key : c.keys)
        FX->SendChord({key});
    });
    ClickAt(drop,
            POINT{drop->GetWidth() - TToolButton::DropDownArrowWidth / 2, drop->GetHeight() / 2});
    SetDialogHook({});
    TXScreen::Settle();
    ASSERT_TRUE(opened) << "no menu opened";
    EXPECT_EQ(chosen, c.chosen);
    ClickAt(push, POINT{push->GetWidth() / 2, push->GetHeight() / 2});
    TXScreen::Settle();
    EXPECT_EQ(pushClicks, 1) << "the click after the menu was lost";
    EXPECT_EQ(dropClicks, 0);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// The extended combo box drops its list right under its selection field, as the plain
// combo box does, where a click chooses an item.
TEST_F(SdlX11ToolControls, AnExtendedComboBoxDropsItsListRightUnderItsField) {
  auto* images = new TImageList(FForm.get());
  AddSquareImages(images, 16, 2, {clNavy, clTeal, clMaroon});
  for (const TComboBoxExStyle style :
       {TComboBoxExStyle::csExDropDownList, TComboBoxExStyle::csExDropDown}) {
    SCOPED_TRACE(style == TComboBoxExStyle::csExDropDown ? "drop-down" : "drop-down list");
    auto* box = Add<TComboBoxEx>(20, 40, 200, 24);
    box->SetStyle(style);
    box->SetImages(images);
    for (const char* caption : {"Library", "Books", "Maps"})
      box->GetItemsEx()->AddItem(caption, 0, 1, -1, 0, nullptr);
    Show();
    ClickAt(box, POINT{box->GetWidth() - 6, box->GetHeight() / 2});
    TXScreen::SettleFor(400);
    ASSERT_TRUE(box->GetDroppedDown());
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    RECT shown{};
    ASSERT_TRUE(ShownWindowRect(list, shown));
    const POINT below = box->ClientToScreen(POINT{0, box->GetHeight()});
    EXPECT_NEAR(shown.left, below.x, 2);
    EXPECT_NEAR(shown.top, below.y, 2) << "the list is detached from the box";
    SavePictureToLookAt("combo-ex-dropped", *FX);
    // The second item, in the middle of the list's second row.
    const int itemHeight =
        static_cast<int>(SendMessageA(box->GetComboHandle(), CB_GETITEMHEIGHT, 0, 0));
    FX->Click(shown.left + 40, shown.top + 1 + itemHeight + itemHeight / 2);
    TXScreen::Settle();
    EXPECT_FALSE(box->GetDroppedDown());
    EXPECT_EQ(box->GetItemIndex(), 1);
    delete box;
  }
}

// The dropped lists of the plain and the extended combo box over a white list view: their
// outermost pixels on the X server's screen are a one-pixel frame in the window frame's
// colour, so that the list's edge shows against the white behind it.
TEST_F(SdlX11ToolControls, TheDroppedListsOfBothComboBoxesAreFramedOverAWhiteListView) {
  auto* lv = Add<TListView>(0, 50, 420, 250);
  lv->SetViewStyle(TViewStyle::vsList);
  auto* plain = Add<TComboBox>(20, 20, 180, 24);
  plain->SetStyle(TComboBoxStyle::csDropDownList);
  auto* extended = Add<TComboBoxEx>(220, 20, 180, 24);
  extended->SetStyle(TComboBoxExStyle::csExDropDownList);
  for (const char* caption : {"Library", "Books", "Maps"}) {
    plain->GetItems()->Add(caption);
    extended->GetItemsEx()->AddItem(caption, -1, -1, -1, 0, nullptr);
  }
  Show();
  for (TWinControl* box : std::initializer_list<TWinControl*>{plain, extended}) {
    SCOPED_TRACE(box == plain ? "combo box" : "extended combo box");
    ClickAt(box, POINT{box->GetWidth() - 6, box->GetHeight() / 2});
    TXScreen::SettleFor(400);
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr) << "no list dropped";
    RECT shown{};
    ASSERT_TRUE(ShownWindowRect(list, shown));
    SavePictureToLookAt(box == plain ? "combo-dropped-framed" : "combo-ex-dropped-framed", *FX);
    const std::vector<uint32_t> pixels = FX->Pixels(shown);
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height));
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
    const int r = width - 1, b = height - 1;
    const POINT frame[] = {{width / 2, 0}, {0, height / 2}, {width / 2, b}, {r, height / 2},
                           {0, 0},         {r, 0},          {0, b},         {r, b}};
    for (const POINT& p : frame)
      EXPECT_EQ(at(p.x, p.y), ShownColor(COLOR_WINDOWFRAME)) << "at " << p.x << "," << p.y;
    // Inside the frame the last item's row shows the list's white.
    EXPECT_EQ(at(width / 2, b - 2), ShownColor(COLOR_WINDOW));
    FX->PressKey(XK_Escape);
    TXScreen::Settle();
  }
}

TEST_F(SdlX11ToolControls, AClickOnAColumnHeaderSortsTheReport) {
  auto* lv = Add<TListView>(10, 10, 380, 200);
  lv->SetViewStyle(TViewStyle::vsReport);
  for (const char* caption : {"Name", "Size"}) {
    TListColumn* c = lv->GetColumns()->Add();
    c->SetCaption(caption);
    c->SetWidth(120);
  }
  const std::pair<const char*, const char*> rows[] = {
      {"Gamma", "30"}, {"Alpha", "200"}, {"Beta", "4"}};
  for (const auto& row : rows) {
    TListItem* item = lv->GetItems()->Add();
    item->SetCaption(row.first);
    item->GetSubItems()->Add(row.second);
  }
  int column = -1;
  lv->OnColumnClick = [&](TObject*, TListColumn* c) {
    column = c->GetIndex();
    lv->AlphaSort();
  };
  lv->OnCompare = [&](TObject*, TListItem* a, TListItem* b, int32_t, int32_t& result) {
    result = column == 0
                 ? a->GetCaption().compare(b->GetCaption())
                 : std::stoi(a->GetSubItems()->Get(0)) - std::stoi(b->GetSubItems()->Get(0));
  };
  Show();
  HWND header = reinterpret_cast<HWND>(SendMessageA(lv->GetHandle(), LVM_GETHEADER, 0, 0));
  auto clickHeader = [&](int index) {
    RECT r{};
    SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(header, &p);
    FX->Click(p.x, p.y);
    TXScreen::Settle();
  };
  auto captions = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < lv->GetItems()->GetCount(); ++i)
      out.push_back(lv->GetItems()->GetItem(i)->GetCaption());
    return out;
  };
  clickHeader(1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  clickHeader(0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

} // namespace
