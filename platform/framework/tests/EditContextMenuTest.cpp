// The edit control's own context menu: Undo, Cut, Copy, Paste, Delete and Select All, each
// enabled by the control's state, opened by the right button at the mouse and by the
// keyboard at the middle of the control; a chosen command reaches the control as its
// message.
#include "platform/framework/Clipbrd.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/tests/FormFixture.h"

#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The items the menu selects in turn as Down is pressed, with whether each is enabled:
// the menu's owner is told of each one (WM_MENUSELECT).
struct TShownItem {
  std::u16string Text;
  bool Enabled;
  bool operator==(const TShownItem&) const = default;
};

void PrintTo(const TShownItem& item, std::ostream* os) {
  *os << std::string(item.Text.begin(), item.Text.end()) << (item.Enabled ? "" : " (grayed)");
}

class EditContextMenu : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(100, 100, 400, 300);
    FEdit = Add<TEdit>(20, 30, 200, 24);
    FMemo = Add<TMemo>(20, 70, 200, 100);
    FForm->Show();
    Application->ProcessMessages();
    Clipboard()->Clear();
  }
  void TearDown() override {
    SetDialogHook({});
    TFormFixture::TearDown();
  }

  // Opens the context menu of control (right button at (x, y), or Shift+F10 when x < 0),
  // walks its items with Down and closes it with Escape (or types key in it, when given).
  // Returns the items shown; shown gets the menu's window rectangle.
  std::vector<TShownItem> Walk(TCustomEdit* control, int x, int y, char16_t key = 0,
                               RECT* shown = nullptr) {
    std::vector<TShownItem> items;
    TWndMethod old = control->WindowProc;
    control->WindowProc = [&](TMessage& m) {
      if (m.Msg == WM_MENUSELECT && m.LParam && HIWORD(m.WParam) != 0xFFFF) {
        auto menu = reinterpret_cast<HMENU>(m.LParam);
        const UINT id = LOWORD(m.WParam);
        std::u16string text(64, u'\0');
        text.resize(static_cast<size_t>(GetMenuStringW(menu, id, text.data(), 64, MF_BYCOMMAND)));
        items.push_back({text, !(HIWORD(m.WParam) & MF_GRAYED)});
      }
      old(m);
    };
    int opened = 0;
    SetDialogHook([&](HWND menu) {
      if (opened++) return;
      if (shown) GetWindowRect(menu, shown);
      if (key) {
        WinDriver::Text(std::u16string(1, key));
        return;
      }
      for (int i = 0; i < 6; ++i) {
        WinDriver::Key(VK_DOWN, true);
        WinDriver::Key(VK_DOWN, false);
      }
      WinDriver::Key(VK_ESCAPE, true);
      WinDriver::Key(VK_ESCAPE, false);
    });
    if (x >= 0) {
      WinDriver::MouseButton(control->GetHandle(), x, y, 1, true);
      WinDriver::MouseButton(control->GetHandle(), x, y, 1, false);
    } else {
      control->SetFocus();
      WinDriver::Key(VK_SHIFT, true);
      WinDriver::Key(VK_F10, true);
      WinDriver::Key(VK_F10, false);
      WinDriver::Key(VK_SHIFT, false);
    }
    Application->ProcessMessages();
    SetDialogHook({});
    control->WindowProc = old;
    EXPECT_EQ(opened, 1) << "the menu opens once";
    return items;
  }

  TEdit* FEdit;
  TMemo* FMemo;
};

struct TStateCase {
  const char* Name;
  const char* Clipboard; // nullptr: empty
  bool ReadOnly, Password, Typed;
  int SelStart, SelLength;
  // Enabled: Undo, Cut, Copy, Paste, Delete, Select All.
  bool Enabled[6];
};

TEST_F(EditContextMenu, EachItemIsEnabledWhenItsCommandCanAct) {
  const TStateCase cases[] = {
      {"nothing selected, empty clipboard",
       nullptr,
       false,
       false,
       false,
       2,
       0,
       {false, false, false, false, false, true}},
      {"a selection and text on the clipboard",
       "clip",
       false,
       false,
       false,
       1,
       2,
       {false, true, true, true, true, true}},
      {"after typing, all selected",
       nullptr,
       false,
       false,
       true,
       0,
       99,
       {true, true, true, false, true, false}},
      {"read-only with a selection",
       "clip",
       true,
       false,
       true,
       1,
       2,
       {false, false, true, false, false, true}},
      {"password with a selection",
       "clip",
       false,
       true,
       false,
       1,
       2,
       {false, false, false, true, true, true}},
  };
  const std::u16string names[] = {u"&Undo",  u"Cu&t",    u"&Copy",
                                  u"&Paste", u"&Delete", u"Select &All"};
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FEdit->SetReadOnly(false);
    FEdit->SetPasswordChar(c.Password ? '*' : '\0');
    FEdit->SetText("text");
    if (c.Typed) {
      FEdit->SetFocus();
      FEdit->SetSelStart(4);
      WinDriver::Text(u"s");
      Application->ProcessMessages();
    }
    FEdit->SetReadOnly(c.ReadOnly);
    if (c.Clipboard)
      Clipboard()->SetAsText(c.Clipboard);
    else
      Clipboard()->Clear();
    FEdit->SetSelStart(c.SelStart);
    FEdit->SetSelLength(c.SelLength);
    std::vector<TShownItem> expected;
    for (int i = 0; i < 6; ++i)
      expected.push_back({names[i], c.Enabled[i]});
    EXPECT_EQ(Walk(FEdit, 10, 10), expected);
  }
}

TEST_F(EditContextMenu, OpensAtTheMouseOrFromTheKeyboardAtTheMiddleOfTheControl) {
  FMemo->SetText("memo");
  RECT shown{};
  Walk(FMemo, 30, 40, 0, &shown);
  const POINT mouse = FMemo->ClientToScreen(POINT{30, 40});
  EXPECT_EQ(shown.left, mouse.x);
  EXPECT_EQ(shown.top, mouse.y);
  EXPECT_EQ(GetFocus(), FMemo->GetHandle()) << "the right button focuses the control";
  Walk(FEdit, -1, -1, 0, &shown);
  RECT client;
  GetClientRect(FEdit->GetHandle(), &client);
  const POINT middle = FEdit->ClientToScreen(POINT{client.right / 2, client.bottom / 2});
  EXPECT_EQ(shown.left, middle.x);
  EXPECT_EQ(shown.top, middle.y);
}

struct TCommandCase {
  char16_t Key;
  const char* Text;      // the text after the command
  const char* Clipboard; // the clipboard after it
  int SelStart, SelLength;
};

TEST_F(EditContextMenu, AChosenCommandActsOnTheControl) {
  // "one two" with "two" selected and "clip" on the clipboard; the memo's text was typed
  // at its end ("one tw" then "o"), so Undo takes the "o" back.
  const TCommandCase cases[] = {
      {u't', "one ", "two", 4, 0},      {u'c', "one two", "two", 4, 3},
      {u'p', "one clip", "clip", 8, 0}, {u'd', "one ", "clip", 4, 0},
      {u'a', "one two", "clip", 0, 7},  {u'u', "one tw", "clip", 6, 0},
  };
  for (const TCommandCase& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.Key)));
    FMemo->SetText("one tw");
    FMemo->SetFocus();
    FMemo->SetSelStart(6);
    WinDriver::Text(u"o");
    Application->ProcessMessages();
    FMemo->SetSelStart(4);
    FMemo->SetSelLength(3);
    Clipboard()->SetAsText("clip");
    Walk(FMemo, 10, 10, c.Key);
    EXPECT_EQ(FMemo->GetText(), c.Text);
    EXPECT_EQ(Clipboard()->GetAsText(), c.Clipboard);
    EXPECT_EQ(FMemo->GetSelStart(), c.SelStart);
    EXPECT_EQ(FMemo->GetSelLength(), c.SelLength);
  }
}

TEST_F(EditContextMenu, IsDrawnWithItsSeparatorsAndGrayedItems) {
  FEdit->SetText("some text");
  FEdit->SetSelStart(0);
  FEdit->SetSelLength(4);
  Clipboard()->Clear();
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  SetDialogHook([&](HWND menu) {
    if (!pixels.empty()) return;
    pixels = WinDriver::Capture(menu, width, height);
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
  });
  WinDriver::MouseButton(FEdit->GetHandle(), 10, 10, 1, true);
  WinDriver::MouseButton(FEdit->GetHandle(), 10, 10, 1, false);
  Application->ProcessMessages();
  // Six items of 20 pixels and two separators of 8 inside the menu's frame of 3 pixels.
  const int items = 6 * 20 + 2 * 8, border = (height - items) / 2;
  ASSERT_EQ(border, 3) << height;
  // "&Copy" (the third item, after a separator) shows dark ink, "&Undo" grayed ink only.
  const int copy = border + 20 + 8 + 20;
  EXPECT_GE(WinDriver::DarkColumns(pixels, width, copy, copy + 20).first, 0);
  EXPECT_EQ(WinDriver::DarkColumns(pixels, width, border, border + 20).first, -1);
}

} // namespace
