// The framework's further controls, menus, actions, timers and dialogs driven off-screen:
// combo boxes, scroll bars, status bar panels, pages, progress and track bars, main and
// popup menus with the keyboard and the mouse, shortcuts through actions, the message box
// answered from the dialog hook, and a picture of a whole form against a stored PNG.
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/win/CommCtrl.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"

#include "platform/framework/tests/FormFixture.h"
#include "platform/framework/tests/HandledInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs steps one by one from the idle time of modal loops (menus, dialogs), so that
// each step's input arrives inside the loop it is meant for.
class Script {
public:
  explicit Script(std::vector<std::function<void(HWND)>> steps) : FSteps(std::move(steps)) {
    SetDialogHook([this](HWND dialog) { Next(dialog); });
  }
  ~Script() { SetDialogHook({}); }
  // Runs the next step; past the last one, Escape leaves whatever is still open, so that
  // a script that falls short fails instead of waiting for ever.
  void Next(HWND dialog) {
    if (FAt < FSteps.size())
      FSteps[FAt++](dialog);
    else
      WinDriver::Key(VK_ESCAPE, true);
  }
  bool Done() const { return FAt == FSteps.size(); }

private:
  std::vector<std::function<void(HWND)>> FSteps;
  size_t FAt = 0;
};

class ControlsTest : public TFormFixture {
protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(40, 40, 420, 320);
    FForm->SetCaption("Controls");
  }
};

TEST_F(ControlsTest, ComboBoxesChooseItemsByKeyMouseAndText) {
  auto* list = Add<TComboBox>(10, 10, 150, 21);
  list->SetStyle(TComboBoxStyle::csDropDownList);
  auto* edit = Add<TComboBox>(10, 40, 150, 21);
  for (auto* c : {list, edit})
    for (const char* s : {"red", "green", "blue"})
      c->GetItems()->Add(s);
  std::vector<std::string> log;
  list->OnChange = [&](TObject*) { log.push_back("list:" + list->GetText()); };
  edit->OnChange = [&](TObject*) { log.push_back("edit:" + edit->GetText()); };
  FForm->Show();
  list->SetFocus();
  PressAndHandle(VK_DOWN);
  PressAndHandle(VK_DOWN);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_EQ(list->GetText(), "green");
  // Dropped with the mouse, an item clicked in the list closes it and is chosen.
  WinDriver::Click(list->GetHandle(), 140, 10);
  HandleQueued();
  ASSERT_TRUE(list->GetDroppedDown());
  RECT dr;
  SendMessageA(list->GetHandle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dr));
  int ih = static_cast<int>(SendMessageA(list->GetHandle(), CB_GETITEMHEIGHT, 0, 0));
  POINT at{dr.left + 5, dr.top + 21 + 2 * ih + ih / 2};
  WinDriver::Click(list->GetHandle(), at.x - dr.left, at.y - dr.top);
  HandleQueued();
  EXPECT_FALSE(list->GetDroppedDown());
  EXPECT_EQ(list->GetText(), "blue");
  // A drop-down combo takes typed text; Escape closes a dropped list without a change.
  edit->SetFocus();
  WinDriver::Text(u"cyan");
  HandleQueued();
  EXPECT_EQ(edit->GetText(), "cyan");
  EXPECT_EQ(edit->GetItemIndex(), -1);
  PressAndHandle(VK_F4);
  EXPECT_TRUE(edit->GetDroppedDown());
  PressAndHandle(VK_DOWN);
  PressAndHandle(VK_ESCAPE);
  EXPECT_FALSE(edit->GetDroppedDown());
  EXPECT_EQ(edit->GetText(), "cyan");
  PressAndHandle(VK_DOWN);
  EXPECT_EQ(edit->GetText(), "red");
  EXPECT_EQ(log, (std::vector<std::string>{"list:red", "list:green", "list:blue", "edit:c",
                                           "edit:cy", "edit:cya", "edit:cyan", "edit:red"}));
  // Items and the choice survive a new window.
  list->SetSorted(true);
  EXPECT_EQ(list->GetItems()->GetText(), "blue\r\ngreen\r\nred\r\n");
  EXPECT_EQ(SendMessageA(list->GetHandle(), CB_GETCOUNT, 0, 0), 3);
}

TEST_F(ControlsTest, ScrollBarsAndTrackBarsMoveByLinePageThumbAndKeys) {
  auto* sb = Add<TScrollBar>(10, 10, 200, 17);
  sb->SetParams(0, 0, 100);
  sb->SetPageSize(10);
  sb->SmallChange = 1;
  sb->LargeChange = 10;
  std::vector<TScrollCode> codes;
  sb->OnScroll = [&](TObject*, TScrollCode c, int32_t&) { codes.push_back(c); };
  FForm->Show();
  WinDriver::Click(sb->GetHandle(), 195, 8); // right arrow
  HandleQueued();
  EXPECT_EQ(sb->GetPosition(), 1);
  WinDriver::Click(sb->GetHandle(), 150, 8); // page area right of the thumb
  HandleQueued();
  EXPECT_EQ(sb->GetPosition(), 11);
  // Dragging the thumb to the far end stops at Max - PageSize + 1.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  SendMessageA(sb->GetHandle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
  EXPECT_EQ(si.nPos, 11);
  int thumb = 17 + (200 - 34) * 11 / 91 + 3;
  WinDriver::MouseButton(sb->GetHandle(), thumb, 8, 0, true);
  HandleQueued();
  WinDriver::MouseMove(sb->GetHandle(), 400, 8);
  HandleQueued();
  WinDriver::MouseButton(sb->GetHandle(), 400, 8, 0, false);
  HandleQueued();
  EXPECT_EQ(sb->GetPosition(), 91);
  sb->SetFocus();
  PressAndHandle(VK_HOME);
  EXPECT_EQ(sb->GetPosition(), 0);
  EXPECT_EQ(codes.front(), TScrollCode::scLineDown);
  EXPECT_THROW(sb->SetPageSize(200), EInvalidOperation);

  auto* tb = Add<TTrackBar>(10, 40, 200, 30);
  tb->SetMax(20);
  int changes = 0;
  tb->OnChange = [&](TObject*) { ++changes; };
  tb->SetFocus();
  PressAndHandle(VK_RIGHT);
  PressAndHandle(VK_NEXT);
  EXPECT_EQ(tb->GetPosition(), 3);
  PressAndHandle(VK_END);
  EXPECT_EQ(tb->GetPosition(), 20);
  EXPECT_EQ(changes, 3);
}

TEST_F(ControlsTest, PagesShownAgainShowTheirOwnControls) {
  auto* pages = Add<TPageControl>(10, 10, 300, 200);
  TTabSheet* sheets[2];
  for (int i = 0; i < 2; ++i) {
    sheets[i] = new TTabSheet(FForm.get());
    sheets[i]->SetPageControl(pages);
    auto* block = new TPanel(FForm.get());
    block->SetBounds(20, 20, 60, 40);
    block->SetColor(i == 0 ? clRed : clBlue);
    block->SetParent(sheets[i]);
  }
  FForm->Show();
  HandleQueued();
  auto shot = [&] {
    int w = 0, h = 0;
    return WinDriver::Capture(FForm->GetHandle(), w, h);
  };
  std::vector<uint32_t> first = shot();
  pages->SetActivePage(sheets[1]);
  HandleQueued();
  std::vector<uint32_t> second = shot();
  EXPECT_NE(second, first);
  pages->SetActivePage(sheets[0]);
  HandleQueued();
  EXPECT_EQ(shot(), first);
  pages->SetActivePage(sheets[1]);
  HandleQueued();
  EXPECT_EQ(shot(), second);
  // A hidden form shown again is whole as well.
  FForm->Hide();
  HandleQueued();
  FForm->Show();
  HandleQueued();
  EXPECT_EQ(shot(), second);
}

TEST_F(ControlsTest, TheWheelReachesOnMouseWheelThenGoesUpTheParents) {
  auto* panel = Add<TPanel>(10, 10, 200, 150);
  auto* edit = new TEdit(FForm.get());
  edit->SetParent(panel);
  FForm->Show();
  HandleQueued();
  std::vector<std::string> seen;
  bool take = false;
  edit->OnMouseWheel = [&](TObject*, TShiftState shift, int delta, POINT, bool& handled) {
    seen.push_back("edit " + std::to_string(delta) + (shift & ssCtrl ? " ctrl" : ""));
    handled = take;
  };
  panel->OnMouseWheelDown = [&](TObject*, TShiftState, POINT, bool& handled) {
    seen.push_back("panel down");
    handled = true;
  };
  edit->SetFocus();
  WinDriver::Key(VK_CONTROL, true);
  WinDriver::MouseWheel(edit->GetHandle(), 5, 5, -WHEEL_DELTA);
  WinDriver::Key(VK_CONTROL, false);
  HandleQueued();
  take = true;
  WinDriver::MouseWheel(edit->GetHandle(), 5, 5, WHEEL_DELTA);
  HandleQueued();
  EXPECT_EQ(seen, (std::vector<std::string>{"edit -120 ctrl", "panel down", "edit 120"}));
}

// An owner-drawn list box whose OnDrawItem throws reports the exception and hands the
// item's device context back: drawing on its canvas afterwards reaches the window, instead
// of going to a context that painting has already released.
TEST_F(ControlsTest, AListBoxItemThatFailsToDrawLeavesTheCanvasDrawingOnTheWindow) {
  auto* list = Add<TListBox>(10, 10, 150, 80);
  list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
  for (const char* s : {"Alpha", "Beta"})
    list->GetItems()->Add(s);
  int failures = 0;
  list->OnDrawItem = [&](TWinControl*, int32_t, RECT, TOwnerDrawState) {
    ++failures;
    throw Exception("the item cannot be drawn");
  };
  std::vector<std::string> reported;
  Application->OnException = [&](TObject*, Exception& e) { reported.push_back(e.GetMessage()); };
  FForm->Show();
  HandleQueued();
  Application->OnException = nullptr;
  list->OnDrawItem = nullptr;
  ASSERT_GT(failures, 0);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "the item cannot be drawn");

  TCanvas* canvas = list->GetCanvas();
  canvas->GetBrush()->SetColor(clRed);
  canvas->FillRect(RECT{0, 0, 30, 12});
  int w = 0, h = 0;
  std::vector<uint32_t> shown = WinDriver::Capture(list->GetHandle(), w, h);
  ASSERT_GT(w * h, 0);
  EXPECT_EQ(shown[static_cast<size_t>(5 * w + 5)] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ControlsTest, PaintToDrawsAControlWithItsChildrenAsShown) {
  auto* panel = Add<TPanel>(20, 30, 120, 60);
  panel->SetColor(clYellow);
  auto* button = new TButton(FForm.get());
  button->SetCaption("Press");
  button->SetBounds(10, 10, 80, 25);
  button->SetParent(panel);
  FForm->Show();
  HandleQueued();
  TBitmap image;
  image.SetSize(140, 80);
  image.GetCanvas()->GetBrush()->SetColor(clBlue);
  image.GetCanvas()->FillRect(RECT{0, 0, 140, 80});
  panel->PaintTo(image.GetCanvas(), 10, 5);
  // The panel's pixels, as on the form, at (10, 5); the rest untouched.
  int w = 0, h = 0;
  std::vector<uint32_t> shown = WinDriver::Capture(FForm->GetHandle(), w, h);
  RECT pr, fr;
  GetWindowRect(panel->GetHandle(), &pr);
  GetWindowRect(FForm->GetHandle(), &fr);
  HDC img = image.GetCanvas()->GetHandle();
  int differing = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      uint32_t p = shown[static_cast<size_t>(pr.top - fr.top + y) * w + (pr.left - fr.left + x)];
      if (GetPixel(img, x + 10, y + 5) != RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF)) ++differing;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(GetPixel(img, 5, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(img, 10 + 5, 5 + 50), RGB(255, 255, 0));
  SavePictureToLookAt("paintto", img, 140, 80);
  // A hidden control draws nothing.
  panel->SetVisible(false);
  image.GetCanvas()->FillRect(RECT{0, 0, 140, 80});
  panel->PaintTo(image.GetCanvas(), 10, 5);
  EXPECT_EQ(GetPixel(img, 15, 55), RGB(0, 0, 255));
}

TEST_F(ControlsTest, AcceleratorsTypedWithAltOrInADialogReachTheControls) {
  auto* field = Add<TEdit>(200, 10, 100, 21);
  auto* other = Add<TEdit>(200, 40, 100, 21);
  auto* label = Add<TLabel>(10, 10, 80, 17);
  label->SetCaption("&Name");
  label->FocusControl = field;
  auto* go = Add<TButton>(10, 40, 80, 25);
  go->SetCaption("&Go");
  int clicks = 0;
  go->OnClick = [&](TObject*) { ++clicks; };
  auto* wrap = Add<TCheckBox>(10, 70, 80, 17);
  wrap->SetCaption("&Wrap");
  auto* left = Add<TRadioButton>(10, 90, 80, 17);
  left->SetCaption("&Left");
  auto* pages = Add<TPageControl>(10, 120, 300, 120);
  TTabSheet* sheets[2];
  for (int i = 0; i < 2; ++i) {
    sheets[i] = new TTabSheet(FForm.get());
    sheets[i]->SetPageControl(pages);
    sheets[i]->SetCaption(i == 0 ? "&First" : "&Second");
  }
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  FForm->Show();
  HandleQueued();
  auto type = [](char16_t c) {
    WinDriver::Text(std::u16string(1, c));
    HandleQueued();
  };
  other->SetFocus();
  PressAndHandle('N', {VK_MENU});
  EXPECT_TRUE(field->Focused());
  PressAndHandle('G', {VK_MENU});
  EXPECT_EQ(clicks, 1);
  PressAndHandle('W', {VK_MENU});
  EXPECT_TRUE(wrap->Focused());
  EXPECT_TRUE(wrap->GetChecked());
  PressAndHandle('L', {VK_MENU});
  EXPECT_TRUE(left->Focused());
  EXPECT_FALSE(left->GetChecked());
  PressAndHandle('S', {VK_MENU, VK_SHIFT}); // either case
  EXPECT_EQ(pages->GetActivePage(), sheets[1]);
  EXPECT_EQ(changes, 1);
  // A refused change keeps the page but still takes the key.
  pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
  PressAndHandle('F', {VK_MENU});
  EXPECT_EQ(pages->GetActivePage(), sheets[1]);
  pages->OnChanging = nullptr;
  PressAndHandle('Z', {VK_MENU}); // no accelerator
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(left->Focused());

  // This form has no menu, so it is a dialog: a plain character that the focused control
  // does not take (a radio button) is an accelerator; one typed into an edit is text.
  type(u'g');
  EXPECT_EQ(clicks, 2);
  other->SetFocus();
  type(u'g');
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(other->GetText(), "g");
  // A disabled label and a hidden button take no key.
  label->SetEnabled(false);
  go->SetVisible(false);
  PressAndHandle('N', {VK_MENU});
  PressAndHandle('G', {VK_MENU});
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, AltWithAMenusAcceleratorOpensTheMenuOthersGoToTheControls) {
  auto* menu = new TMainMenu(FForm.get());
  auto* file = new TMenuItem(FForm.get());
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  auto* open = new TMenuItem(FForm.get());
  open->SetCaption("&Open");
  int opened = 0;
  open->OnClick = [&](TObject*) { ++opened; };
  file->Add(open);
  FForm->SetMenu(menu);
  auto* go = Add<TButton>(10, 40, 80, 25);
  go->SetCaption("&Go");
  int clicks = 0;
  go->OnClick = [&](TObject*) { ++clicks; };
  FForm->Show();
  HandleQueued();
  go->SetFocus();
  {
    Script s({[](HWND) { WinDriver::Key(VK_RETURN, true); }});
    PressAndHandle('F', {VK_MENU});
    EXPECT_TRUE(s.Done());
  }
  EXPECT_EQ(opened, 1);
  PressAndHandle('G', {VK_MENU});
  EXPECT_EQ(clicks, 1);
  // A form with a main menu is no dialog: plain characters are no accelerators.
  WinDriver::Text(u"g");
  HandleQueued();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, StatusPanelsPagesAndProgressKeepTheirState) {
  auto* status = Add<TStatusBar>(0, 0, 0, 19);
  status->GetPanels()->Add()->SetWidth(100);
  status->GetPanels()->Add()->SetAlignment(TAlignment::taCenter);
  status->GetPanels()->GetItem(0)->SetText("ready");
  status->GetPanels()->GetItem(1)->SetText("middle");
  auto* pages = Add<TPageControl>(10, 10, 300, 200);
  auto* one = new TTabSheet(FForm.get());
  one->SetCaption("One");
  one->SetPageControl(pages);
  auto* two = new TTabSheet(FForm.get());
  two->SetCaption("Two");
  two->SetPageControl(pages);
  auto* onOne = new TEdit(FForm.get());
  onOne->SetParent(one);
  auto* progress = Add<TProgressBar>(10, 220, 200, 16);
  FForm->Show();
  HandleQueued();
  HWND sh = status->GetHandle();
  char buf[64] = {};
  LRESULT r = SendMessageA(sh, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::string(buf), "\tmiddle"); // centred: one leading tab
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(r)), 7);
  int parts[4] = {};
  EXPECT_EQ(SendMessageA(sh, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts)), 2);
  EXPECT_EQ(parts[0], 100);
  EXPECT_EQ(status->GetAlign(), TAlign::alBottom);
  EXPECT_EQ(status->GetTop(), FForm->GetClientHeight() - 19);

  EXPECT_EQ(pages->GetActivePage(), one);
  EXPECT_TRUE(one->GetVisible());
  EXPECT_FALSE(two->GetVisible());
  std::vector<std::string> changes;
  bool allow = true;
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  pages->OnChange = [&](TObject*) { changes.push_back(pages->GetActivePage()->GetCaption()); };
  RECT tab;
  SendMessageA(pages->GetHandle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  WinDriver::Click(pages->GetHandle(), tab.left + 3, tab.top + 3);
  HandleQueued();
  EXPECT_EQ(pages->GetActivePage(), two);
  allow = false;
  WinDriver::Click(pages->GetHandle(), 5, tab.top + 3);
  HandleQueued();
  EXPECT_EQ(pages->GetActivePage(), two); // refused by OnChanging
  allow = true;
  onOne->SetFocus(); // on a hidden page: not focusable
  pages->SetFocus();
  PressAndHandle(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(pages->GetActivePage(), one);
  EXPECT_EQ(changes, (std::vector<std::string>{"Two", "One"}));
  two->SetTabVisible(false);
  EXPECT_EQ(SendMessageA(pages->GetHandle(), TCM_GETITEMCOUNT, 0, 0), 1);
  two->SetTabVisible(true);
  delete one;
  EXPECT_EQ(pages->GetPageCount(), 1);
  EXPECT_EQ(pages->GetActivePage(), two);

  progress->SetStep(30);
  progress->StepIt();
  progress->StepIt();
  progress->StepIt();
  progress->StepIt(); // past the end: round to the start
  EXPECT_EQ(progress->GetPosition(), 20);
  progress->SetPosition(500);
  EXPECT_EQ(progress->GetPosition(), 100);
}

TEST_F(ControlsTest, MenusOpenWithKeysAndMouseAndShortcutsRunActions) {
  auto* menu = new TMainMenu(FForm.get());
  auto* file = new TMenuItem(FForm.get());
  file->SetCaption("&File");
  auto* edit = new TMenuItem(FForm.get());
  edit->SetCaption("&Edit");
  menu->GetItems()->Add(file);
  menu->GetItems()->Add(edit);
  std::vector<std::string> log;
  auto item = [&](TMenuItem* parent, const char* caption) {
    auto* m = new TMenuItem(FForm.get());
    m->SetCaption(caption);
    m->OnClick = [&log, caption](TObject*) { log.push_back(caption); };
    parent->Add(m);
    return m;
  };
  auto* open = item(file, "&Open");
  item(file, "-");
  auto* disabled = item(file, "&Disabled");
  disabled->SetEnabled(false);
  auto* quit = item(file, "&Quit");
  auto* copy = item(edit, "&Copy");
  auto* wrap = item(edit, "&Wrap");
  wrap->AutoCheck = true;
  // The Copy item shows an action: its caption, its shortcut and its execution.
  auto* actions = new TActionList(FForm.get());
  auto* copyAction = new TAction(FForm.get());
  copyAction->SetActionList(actions);
  copyAction->SetCaption("&Copy text");
  copyAction->SetShortCut(ShortCut('C', ssCtrl));
  copyAction->OnExecute = [&](TObject*) { log.push_back("copy action"); };
  copy->OnClick = nullptr;
  copy->SetAction(copyAction);
  EXPECT_EQ(copy->GetCaption(), "&Copy text");
  quit->SetShortCut(TextToShortCut("Ctrl+Q"));
  EXPECT_EQ(ShortCutToText(quit->GetShortCut()), "Ctrl+Q");
  FForm->SetMenu(menu);
  auto* field = Add<TEdit>(10, 40, 100, 21);
  FForm->Show();
  HandleQueued();
  ASSERT_NE(FForm->GetMenuBar(), nullptr);
  EXPECT_GT(field->GetTop() + 0, -1);
  EXPECT_EQ(FForm->GetMenuBar()->GetTop(), 0);

  {
    // Alt+F opens File; Down skips the separator and the disabled item needs Enter to
    // fail; Enter on Quit chooses it.
    Script s({[](HWND) { WinDriver::Key(VK_DOWN, true); },   // Open -> (separator skipped) Disabled
              [](HWND) { WinDriver::Key(VK_RETURN, true); }, // disabled: nothing
              [](HWND) { WinDriver::Key(VK_DOWN, true); },   // Quit
              [](HWND) { WinDriver::Key(VK_RETURN, true); }});
    FForm->GetMenuBar()->OpenByHotkey('f');
    EXPECT_TRUE(s.Done());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"&Quit"}));
  {
    // Right moves to the Edit menu; W (its accelerator) toggles Wrap.
    Script s({[](HWND) { WinDriver::Key(VK_RIGHT, true); }, [](HWND) { WinDriver::Text(u"w"); }});
    FForm->GetMenuBar()->OpenItem(0, true);
    EXPECT_TRUE(s.Done());
  }
  EXPECT_TRUE(wrap->GetChecked());
  {
    // With the mouse: click File, then Open.
    HWND bar = FForm->GetMenuBar()->GetHandle();
    Script s({[](HWND popup) { WinDriver::Click(popup, 20, 10); }});
    WinDriver::MouseMove(bar, 10, 5);
    WinDriver::MouseButton(bar, 10, 5, 0, true);
    HandleQueued();
    EXPECT_TRUE(s.Done());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"&Quit", "&Wrap", "&Open"}));
  // Shortcuts: the menu's (Ctrl+Q) and the action's through the menu item (Ctrl+C).
  field->SetFocus();
  PressAndHandle('Q', {VK_CONTROL});
  PressAndHandle('C', {VK_CONTROL});
  copyAction->SetEnabled(false);
  EXPECT_FALSE(copy->GetEnabled());
  PressAndHandle('C', {VK_CONTROL});
  EXPECT_EQ(log, (std::vector<std::string>{"&Quit", "&Wrap", "&Open", "&Quit", "copy action"}));
  EXPECT_EQ(menu->FindItem(open->GetCommand(), TFindItemKind::fkCommand), open);
  // A menu command from WM_COMMAND clicks its item.
  SendMessageA(FForm->GetHandle(), WM_COMMAND, open->GetCommand(), 0);
  EXPECT_EQ(log.back(), "&Open");

  // The menus live in menu handles: texts with shortcuts, states, submenus; a text written
  // into the handle is what the menu shows, until the item changes and is built again.
  HMENU bar = GetMenu(FForm->GetHandle());
  ASSERT_EQ(bar, menu->GetHandle());
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  HMENU fileMenu = GetSubMenu(bar, 0);
  EXPECT_EQ(fileMenu, file->GetHandle());
  char16_t buf[80] = {};
  GetMenuStringW(bar, quit->GetCommand(), buf, 80, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(buf), u"&Quit\tCtrl+Q");
  MENUITEMINFOW info{
      sizeof(info), MIIM_STATE | MIIM_FTYPE, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0,
      nullptr};
  ASSERT_TRUE(GetMenuItemInfoW(fileMenu, 1, TRUE, &info));
  EXPECT_EQ(info.fType, MFT_SEPARATOR);
  ASSERT_TRUE(GetMenuItemInfoW(bar, disabled->GetCommand(), FALSE, &info));
  EXPECT_EQ(info.fState & MFS_GRAYED, MFS_GRAYED);
  std::u16string wide = u"&\u00D6ffnen";
  MENUITEMINFOW set{sizeof(set), MIIM_TYPE, MFT_STRING, 0,           0, nullptr,
                    nullptr,     nullptr,   0,          wide.data(), 0, nullptr};
  ASSERT_TRUE(SetMenuItemInfoW(bar, open->GetCommand(), FALSE, &set));
  EXPECT_EQ(open->GetShownText(), wide);
  open->SetCaption("&Open again");
  EXPECT_EQ(open->GetShownText(), u"&Open again");
  EXPECT_EQ(GetMenuItemCount(fileMenu), 4);
  disabled->SetVisible(false);
  EXPECT_EQ(GetMenuItemCount(file->GetHandle()), 3);
}

TEST_F(ControlsTest, MessageBoxesAreAnsweredAndExceptionsReportedWithThem) {
  struct Case {
    UINT type;
    WORD key;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{MB_OK, VK_RETURN, IDOK},
                                         {MB_OK, VK_ESCAPE, IDOK},
                                         {MB_YESNO, VK_RETURN, IDYES},
                                         {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
                                         {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
                                         {MB_OKCANCEL, VK_TAB, IDCANCEL}}) {
    SCOPED_TRACE(c.type);
    std::vector<std::function<void(HWND)>> steps{[&c](HWND) { WinDriver::Key(c.key, true); }};
    if (c.key == VK_TAB) steps.push_back([](HWND) { WinDriver::Key(VK_RETURN, true); });
    Script s(steps);
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Title", c.type), c.expected);
  }
  // YES/NO without Cancel: Escape does nothing; a click on No answers.
  {
    Script s({[](HWND) { WinDriver::Key(VK_ESCAPE, true); },
              [](HWND box) { WinDriver::Click(GetDlgItem(box, IDNO), 5, 5); }});
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Title", MB_YESNO), IDNO);
  }
  // An exception in an event handler is shown in a message box with its text.
  std::string shown;
  Script s({[&shown](HWND box) {
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[16] = {}, buf[200] = {};
      GetClassNameA(c, cls, sizeof(cls));
      GetWindowTextA(c, buf, sizeof(buf));
      if (std::string(cls) == "STATIC") shown = buf;
    }
    WinDriver::Key(VK_RETURN, true);
  }});
  auto* b = Add<TButton>(10, 10, 75, 25);
  b->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
  FForm->Show();
  WinDriver::Click(b->GetHandle(), 5, 5);
  HandleQueued();
  EXPECT_EQ(shown, "'x' is not a valid integer value.");
  // EAbort is silent.
  b->OnClick = [](TObject*) { throw EAbort("Operation aborted"); };
  shown.clear();
  WinDriver::Click(b->GetHandle(), 5, 5);
  HandleQueued();
  EXPECT_EQ(shown, "");
}

TEST_F(ControlsTest, TimersFireOnTheVirtualClockAndStopWhenDisabled) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TObject*) {
    if (++ticks == 3) timer.SetEnabled(false);
  });
  WinDriver::AdvanceClock(250);
  HandleQueued();
  EXPECT_EQ(ticks, 2);
  WinDriver::AdvanceClock(1000);
  HandleQueued();
  EXPECT_EQ(ticks, 3);
}

TEST_F(ControlsTest, ActionLinksFollowTheActionAndClickRunsIt) {
  TAction action(nullptr);
  int runs = 0;
  action.OnExecute = [&](TObject*) { ++runs; };
  auto* b = Add<TButton>(10, 10, 75, 25);
  b->SetAction(&action);
  action.SetCaption("Run");
  action.SetHint("Runs it");
  EXPECT_EQ(b->GetCaption(), "Run");
  EXPECT_EQ(b->GetHint(), "Runs it");
  FForm->Show();
  WinDriver::Click(b->GetHandle(), 5, 5);
  HandleQueued();
  EXPECT_EQ(runs, 1);
  action.SetEnabled(false);
  EXPECT_FALSE(b->GetEnabled());
  EXPECT_FALSE(IsWindowEnabled(b->GetHandle()));
  WinDriver::Click(b->GetHandle(), 5, 5);
  HandleQueued();
  EXPECT_EQ(runs, 1);
  // An action without OnExecute goes to the application window's hooks.
  TAction orphan(nullptr);
  TBasicAction* seen = nullptr;
  int hook = Application->HookMainWindow([&seen](TMessage& m) {
    if (m.Msg != CM_ACTIONEXECUTE) return false;
    seen = reinterpret_cast<TBasicAction*>(m.LParam);
    m.Result = 1;
    return true;
  });
  EXPECT_TRUE(orphan.Execute());
  EXPECT_EQ(seen, &orphan);
  Application->UnhookMainWindow(hook);
  EXPECT_FALSE(orphan.Execute());
}

TEST_F(ControlsTest, HintsShowAfterThePauseAndTheLongHintBecomesTheApplications) {
  auto* b = Add<TButton>(10, 10, 75, 25);
  b->SetHint("Saves the file|Saves the current file under its name");
  b->SetShowHint(true);
  auto* plain = Add<TButton>(100, 10, 75, 25);
  std::string shown;
  TWndMethod old = b->WindowProc;
  b->WindowProc = [old, &shown](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) shown = reinterpret_cast<THintInfo*>(m.LParam)->HintStr;
    old(m);
  };
  FForm->Show();
  HandleQueued();
  WinDriver::MouseMove(b->GetHandle(), 10, 10);
  HandleQueued();
  Application->OnIdle = [](TObject*, bool& done) { done = false; };
  Application->HandleMessage(); // idle: the application's hint follows the mouse
  Application->OnIdle = nullptr;
  EXPECT_EQ(Application->GetHint(), "Saves the current file under its name");
  WinDriver::AdvanceClock(Application->HintPause + 10);
  HandleQueued();
  auto hintShown = [] {
    THintWindow* w = Application->GetHintWindow();
    return w && w->HandleAllocated() && IsWindowVisible(w->GetHandle());
  };
  ASSERT_NE(Application->GetHintWindow(), nullptr);
  EXPECT_TRUE(hintShown());
  EXPECT_EQ(Application->GetHintWindow()->GetText(), "Saves the file");
  EXPECT_EQ(shown, "Saves the file");
  // It goes after the hide pause, and at once when the mouse moves to a control without one.
  WinDriver::AdvanceClock(Application->HintHidePause + 10);
  HandleQueued();
  EXPECT_FALSE(hintShown());
  WinDriver::MouseMove(plain->GetHandle(), 10, 10);
  HandleQueued();
  WinDriver::AdvanceClock(Application->HintPause + 10);
  HandleQueued();
  EXPECT_FALSE(hintShown());
  Application->CancelHint();
}

// A form with one of each control, drawn off-screen, matches the stored picture. With
// VELLUMOR_UPDATE_PICTURES set the picture is written instead.
TEST_F(ControlsTest, TrackBarsDrawTicksPerFrequencyAndLookDisabled) {
  auto* tb = Add<TTrackBar>(4, 40, 404, 30);
  tb->Frequency = 32;
  tb->SetMax(480);
  tb->SetMin(32);
  tb->SetPosition(100);
  FForm->Show();
  HandleQueued();
  const COLORREF text = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW),
                 light = GetSysColor(COLOR_BTNHIGHLIGHT);
  auto bgr = [](COLORREF c) {
    return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  };
  auto look = [&](int& ticks, COLORREF tickColour, int& lightInThumb) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = WinDriver::Capture(tb->GetHandle(), w, h);
    SavePictureToLookAt(tb->GetEnabled() ? "trackbar-enabled" : "trackbar-disabled",
                        tb->GetHandle());
    ticks = 0;
    for (int x = 0; x < w; ++x)
      ticks += (px[static_cast<size_t>(26 * w + x)] & 0xFFFFFF) == bgr(tickColour);
    // The thumb's face, inside its frame, around the middle row.
    lightInThumb = 0;
    for (int x = 0; x < w; ++x)
      for (int y = 12; y <= 18; ++y)
        if ((px[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == bgr(light)) ++lightInThumb;
  };
  int ticks = 0, lit = 0;
  look(ticks, text, lit);
  // 32 and 480, and every 32 between: 15 ticks.
  EXPECT_EQ(ticks, 15);
  int enabledLit = lit;
  tb->SetEnabled(false);
  HandleQueued();
  look(ticks, shadow, lit);
  EXPECT_EQ(ticks, 15);           // grey now
  EXPECT_GT(lit, enabledLit + 8); // a light checkerboard on the thumb's face
}

TEST_F(ControlsTest, FormPictureMatchesTheStoredOne) {
  FForm->SetBounds(0, 0, 420, 300);
  auto* panel = Add<TPanel>(0, 0, 420, 30);
  panel->SetAlign(TAlign::alTop);
  panel->SetCaption("Panel");
  auto* label = Add<TLabel>(10, 40, 60, 17);
  label->SetCaption("Name:");
  auto* edit = Add<TEdit>(80, 38, 150, 21);
  edit->SetText("Vellumor");
  auto* check = Add<TCheckBox>(10, 70, 100, 17);
  check->SetCaption("Checked");
  check->SetChecked(true);
  auto* radio = Add<TRadioButton>(120, 70, 100, 17);
  radio->SetCaption("Radio");
  radio->SetChecked(true);
  auto* list = Add<TListBox>(10, 95, 120, 70);
  for (const char* s : {"Alpha", "Beta", "Gamma"})
    list->GetItems()->Add(s);
  list->SetItemIndex(1);
  auto* combo = Add<TComboBox>(140, 95, 120, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->GetItems()->Add("Choice");
  combo->SetItemIndex(0);
  auto* group = Add<TGroupBox>(270, 40, 140, 80);
  group->SetCaption("Group");
  auto* ok = Add<TButton>(140, 130, 75, 25);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  auto* progress = Add<TProgressBar>(10, 175, 200, 16);
  progress->SetPosition(40);
  auto* scroll = Add<TScrollBar>(10, 200, 200, 17);
  scroll->SetParams(30, 0, 100);
  auto* status = Add<TStatusBar>(0, 0, 0, 19);
  status->SetSimplePanel(true);
  status->SetSimpleText("Status");
  FForm->Show();
  edit->SelectAll();
  ok->SetFocus();
  HandleQueued();
  EXPECT_TRUE(MatchesStoredPicture(FForm->GetHandle(), FrameworkPicture("form.png")));
}

} // namespace
