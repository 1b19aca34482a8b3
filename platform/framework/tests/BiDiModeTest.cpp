// The reading order of controls: the mode followed from the parent (a form's from the
// application) and announced with CM_BIDIMODECHANGED, the drawing flags, alignment and
// window styles each mode gives, the Middle-East locale read from the environment, and
// right-to-left menus, status bars and labels as the window system shows them.
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"

#include "platform/framework/tests/HandledInput.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Counts the CM_BIDIMODECHANGED each control receives.
struct TChangeCounter {
  std::map<TControl*, int> counts;
  void Watch(TControl* control) {
    TWndMethod inner = control->WindowProc;
    control->WindowProc = [this, control, inner](TMessage& m) {
      if (m.Msg == CM_BIDIMODECHANGED) ++counts[control];
      inner(m);
    };
  }
};

TEST(BiDiMode, ControlsFollowTheirParentAndFormsTheApplicationUntilGivenTheirOwn) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* button = new TButton(form.get());
  button->SetParent(panel);
  auto* label = new TLabel(form.get());
  label->SetParent(panel);
  TChangeCounter counter;
  for (TControl* c : {static_cast<TControl*>(form.get()), static_cast<TControl*>(panel),
                      static_cast<TControl*>(button), static_cast<TControl*>(label)})
    counter.Watch(c);
  form->Show();
  HandleQueued();

  // The application's mode reaches the form and everything on it, each told once.
  Application->SetBiDiMode(TBiDiMode::bdRightToLeft);
  for (TControl* c : {static_cast<TControl*>(form.get()), static_cast<TControl*>(panel),
                      static_cast<TControl*>(button), static_cast<TControl*>(label)}) {
    EXPECT_EQ(c->GetBiDiMode(), TBiDiMode::bdRightToLeft) << c->ClassName();
    EXPECT_EQ(counter.counts[c], 1) << c->ClassName();
    EXPECT_TRUE(c->GetParentBiDiMode());
  }
  // A form made now starts in the application's mode.
  {
    TForm later(nullptr);
    EXPECT_EQ(later.GetBiDiMode(), TBiDiMode::bdRightToLeft);
  }
  Application->SetBiDiMode(TBiDiMode::bdLeftToRight);
  EXPECT_EQ(button->GetBiDiMode(), TBiDiMode::bdLeftToRight);

  // A mode of its own stops the following; the children follow the panel.
  panel->SetBiDiMode(TBiDiMode::bdRightToLeftReadingOnly);
  EXPECT_FALSE(panel->GetParentBiDiMode());
  form->SetBiDiMode(TBiDiMode::bdRightToLeftNoAlign);
  EXPECT_EQ(panel->GetBiDiMode(), TBiDiMode::bdRightToLeftReadingOnly);
  EXPECT_EQ(button->GetBiDiMode(), TBiDiMode::bdRightToLeftReadingOnly);
  // Setting the same mode again announces nothing.
  const int before = counter.counts[button];
  panel->SetBiDiMode(TBiDiMode::bdRightToLeftReadingOnly);
  EXPECT_EQ(counter.counts[button], before);
  // Following again takes the parent's mode at once.
  panel->SetParentBiDiMode(true);
  EXPECT_EQ(panel->GetBiDiMode(), TBiDiMode::bdRightToLeftNoAlign);
  EXPECT_EQ(label->GetBiDiMode(), TBiDiMode::bdRightToLeftNoAlign);
  // A control put on a parent takes its mode.
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  EXPECT_EQ(edit->GetBiDiMode(), TBiDiMode::bdRightToLeftNoAlign);
}

TEST(BiDiMode, EachModeGivesItsFlagsAlignmentAndWindowStyles) {
  struct Case {
    TBiDiMode mode;
    bool reading, alignment, scrollBar;
    UINT left, right, centre;    // DrawTextBiDiModeFlags of DT_LEFT, DT_RIGHT, DT_CENTER
    DWORD leftStyle, rightStyle; // a left-aligned and a right-aligned panel's extended styles
  };
  const DWORD all = WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR | WS_EX_RIGHT;
  const Case cases[] = {
      {TBiDiMode::bdLeftToRight, false, false, false, DT_LEFT, DT_RIGHT, DT_CENTER, 0, 0},
      {TBiDiMode::bdRightToLeft, true, true, true, DT_RIGHT | DT_RTLREADING,
       DT_LEFT | DT_RTLREADING, DT_CENTER | DT_RTLREADING,
       WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR | WS_EX_RIGHT,
       WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR},
      {TBiDiMode::bdRightToLeftNoAlign, true, false, true, DT_LEFT | DT_RTLREADING,
       DT_RIGHT | DT_RTLREADING, DT_CENTER | DT_RTLREADING, WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR,
       WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR},
      {TBiDiMode::bdRightToLeftReadingOnly, true, false, false, DT_LEFT | DT_RTLREADING,
       DT_RIGHT | DT_RTLREADING, DT_CENTER | DT_RTLREADING, WS_EX_RTLREADING, WS_EX_RTLREADING},
  };
  auto form = std::make_unique<TForm>(nullptr);
  auto* left = new TPanel(form.get());
  left->SetAlignment(TAlignment::taLeftJustify);
  left->SetParent(form.get());
  auto* right = new TPanel(form.get());
  right->SetAlignment(TAlignment::taRightJustify);
  right->SetParent(form.get());
  form->Show();
  HandleQueued();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    form->SetBiDiMode(c.mode);
    EXPECT_EQ(left->UseRightToLeftReading(), c.reading);
    EXPECT_EQ(left->UseRightToLeftAlignment(), c.alignment);
    EXPECT_EQ(left->UseRightToLeftScrollBar(), c.scrollBar);
    EXPECT_EQ(left->DrawTextBiDiModeFlags(DT_LEFT), c.left);
    EXPECT_EQ(left->DrawTextBiDiModeFlags(DT_RIGHT), c.right);
    EXPECT_EQ(left->DrawTextBiDiModeFlags(DT_CENTER), c.centre);
    EXPECT_EQ(left->DrawTextBiDiModeFlagsReadingOnly(), c.reading ? DT_RTLREADING : 0u);
    // The windows take the styles at once; a new window is created with them.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(left->GetHandle(), GWL_EXSTYLE)) & all,
              c.leftStyle);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(right->GetHandle(), GWL_EXSTYLE)) & all,
              c.rightStyle);
    left->RecreateWnd();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(left->GetHandle(), GWL_EXSTYLE)) & all,
              c.leftStyle);
    // The application answers for its own mode the same way.
    Application->SetBiDiMode(c.mode);
    EXPECT_EQ(Application->UseRightToLeftReading(), c.reading);
    EXPECT_EQ(Application->UseRightToLeftAlignment(), c.alignment);
    EXPECT_EQ(Application->UseRightToLeftScrollBar(), c.scrollBar);
  }
  Application->SetBiDiMode(TBiDiMode::bdLeftToRight);
}

TEST(BiDiMode, TheMiddleEastLocaleIsReadFromTheEnvironment) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::string> saved;
  for (const char* n : names)
    if (const char* v = std::getenv(n)) saved[n] = v;
  struct Case {
    const char *all, *messages, *lang;
    bool middleEast;
  };
  const Case cases[] = {
      {nullptr, nullptr, "he_IL.UTF-8", true},
      {nullptr, nullptr, "ar", true},
      {nullptr, nullptr, "fa_IR.UTF-8@persian", true},
      {nullptr, nullptr, "ur_PK", true},
      {nullptr, nullptr, "iw_IL", true},
      {nullptr, nullptr, "yi_US.UTF-8", true},
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "hr_HR.UTF-8", false}, // begins like Hebrew, is not
      {nullptr, nullptr, "arn_CL", false},      // begins like Arabic, is not
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {"ar_EG.UTF-8", nullptr, "en_US.UTF-8", true}, // LC_ALL first
      {"en_GB.UTF-8", "he_IL.UTF-8", "he_IL.UTF-8", false},
      {nullptr, "he_IL.UTF-8", "en_US.UTF-8", true}, // then LC_MESSAGES
      {"", "", "he_IL.UTF-8", true},                 // empty values do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    const char* values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(SysLocaleMiddleEast(), c.middleEast);
  }
  for (const char* n : names) {
    if (saved.count(n))
      setenv(n, saved[n].c_str(), 1);
    else
      unsetenv(n);
  }
}

// The first and last columns of dark ink in a band of the form's picture, relative to
// the control's client area.
std::pair<int, int> InkColumns(TForm* form, TControl* control, int top, int bottom) {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(form->GetHandle(), w, h);
  RECT wr;
  GetWindowRect(form->GetHandle(), &wr);
  POINT o = control->ClientToScreen(POINT{0, 0});
  int dx = o.x - wr.left, dy = o.y - wr.top;
  std::vector<uint32_t> band;
  const int cw = control->GetClientWidth();
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < cw; ++x)
      band.push_back(pixels[static_cast<size_t>((dy + y) * w + dx + x)]);
  return WinDriver::DarkColumns(band, cw, 0, bottom - top);
}

TEST(BiDiMode, MenusStatusBarsAndLabelsShowTheirTextsFromTheRight) {
  for (TBiDiMode mode : {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeft}) {
    const bool rtl = mode == TBiDiMode::bdRightToLeft;
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 240);
    auto* menu = new TMainMenu(form.get());
    for (const char* caption : {"&File", "&Edit", "&Help"}) {
      auto* item = new TMenuItem(form.get());
      item->SetCaption(caption);
      auto* sub = new TMenuItem(form.get());
      sub->SetCaption("Open");
      item->Add(sub);
      menu->GetItems()->Add(item);
    }
    form->SetMenu(menu);
    auto* bar = new TStatusBar(form.get());
    bar->SetParent(form.get());
    bar->GetPanels()->Add()->SetWidth(200);
    bar->GetPanels()->GetItem(0)->SetText("Ready");
    auto* label = new TLabel(form.get());
    label->SetBounds(100, 60, 200, 20);
    label->SetCaption("A label"); // sized to its text
    label->SetParent(form.get());
    const int labelRight = label->GetLeft() + label->GetWidth();
    form->SetBiDiMode(mode);
    form->Show();
    HandleQueued();
    SavePictureToLookAt(std::string("bidi-framework-") + (rtl ? "rtl" : "ltr"), form->GetHandle());

    // The menu's entries read right to left, and the bar orders them from its right edge.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu->GetHandle(), 0, TRUE, &info));
    EXPECT_EQ(info.fType & (MFT_RIGHTORDER | MFT_RIGHTJUSTIFY),
              rtl ? MFT_RIGHTORDER | MFT_RIGHTJUSTIFY : 0u);
    TMenuBar* menuBar = form->GetMenuBar();
    const int barWidth = menuBar->GetClientWidth();
    const int first = menuBar->ItemAtX(rtl ? barWidth - 5 : 5);
    EXPECT_EQ(first, 0);
    auto [menuFirst, menuLast] = InkColumns(form.get(), menuBar, 2, menuBar->GetHeight() - 2);
    if (rtl)
      EXPECT_GT(menuLast, barWidth - 20);
    else
      EXPECT_LT(menuFirst, 20);

    // The status bar's panel text stands at the panel's right, read right to left.
    LRESULT length = SendMessageW(bar->GetHandle(), SB_GETTEXTLENGTHW, 0, 0);
    EXPECT_EQ(HIWORD(length) & SBT_RTLREADING, rtl ? SBT_RTLREADING : 0u);
    auto [barFirst, barLast] = InkColumns(form.get(), bar, 3, bar->GetHeight() - 3);
    if (rtl)
      EXPECT_GT(barLast, 200 - 20);
    else
      EXPECT_LT(barFirst, 20);

    // A label sized to its text keeps its right edge when aligned right to left.
    label->SetCaption("A longer label");
    if (rtl)
      EXPECT_EQ(label->GetLeft() + label->GetWidth(), labelRight);
    else
      EXPECT_EQ(label->GetLeft(), 100);

    // A popup level of a right-to-left menu opens to the left of the point.
    menu->GetItems()->GetItem(0)->GetItem(0)->SetCaption("Open a file");
    HWND shown = nullptr;
    RECT shownRect{};
    SetDialogHook([&](HWND popup) {
      if (shown) return;
      shown = popup;
      GetWindowRect(popup, &shownRect);
      SavePictureToLookAt(std::string("bidi-framework-popup-") + (rtl ? "rtl" : "ltr"), popup);
      PressKey(VK_ESCAPE);
    });
    menuBar->OpenItem(0, true);
    SetDialogHook(nullptr);
    ASSERT_NE(shown, nullptr);
    POINT o = menuBar->ClientToScreen(POINT{0, 0});
    if (rtl)
      EXPECT_EQ(shownRect.right, o.x + barWidth);
    else
      EXPECT_EQ(shownRect.left, o.x);

    // A popup menu of a right-to-left control opens to the left of the point.
    auto* popup = new TPopupMenu(form.get());
    auto* entry = new TMenuItem(form.get());
    entry->SetCaption("Copy");
    popup->GetItems()->Add(entry);
    popup->PopupComponent = label;
    shown = nullptr;
    SetDialogHook([&](HWND popupWnd) {
      if (shown) return;
      shown = popupWnd;
      GetWindowRect(popupWnd, &shownRect);
      PressKey(VK_ESCAPE);
    });
    popup->Popup(300, 100);
    SetDialogHook(nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(rtl ? shownRect.right : shownRect.left, 300);
  }
}

} // namespace
