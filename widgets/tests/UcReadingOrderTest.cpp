// The reading order of the wide controls off-screen: each control drawn left to right,
// reading right to left without the alignment, and right to left, with its text (or
// glyph) on the side and in the reading order the mode gives, an edit box's text too;
// the menus' first entries put back in a Middle-East locale; the message dialog in the
// application's reading order with its layout mirrored.
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcDialogsMessage.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include "platform/framework/tests/HandledInput.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Latin, then Hebrew: read left to right the Latin word stands left, read right to left
// it stands right of the Hebrew one.
const std::u16string kMixed = u"Abc \u05D0\u05D1\u05D2\u05D3";

// The marked pixels (dark ink, or the red of a glyph) of a control's area as the form
// shows it, with their first and last columns.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> marked;
  int first = -1, last = -1;
  // The same marks moved left by dx: equal to other's.
  bool EqualsShifted(const Ink& other, int dx) const {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int ox = x - dx;
        bool theirs = ox >= 0 && ox < width && other.marked[static_cast<size_t>(y * width + ox)];
        if (marked[static_cast<size_t>(y * width + x)] != theirs) return false;
      }
    return true;
  }
};

bool IsDark(uint32_t p) {
  return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
}
bool IsRed(uint32_t p) {
  return (p & 0xFFFFFF) == 0xFF0000;
}

Ink InkOf(TForm* form, TControl* control, const RECT& area, bool (*mark)(uint32_t)) {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(form->GetHandle(), w, h);
  RECT wr;
  GetWindowRect(form->GetHandle(), &wr);
  POINT origin = control->ClientToScreen(POINT{area.left, area.top});
  Ink ink;
  ink.width = area.right - area.left;
  ink.height = area.bottom - area.top;
  ink.marked.assign(static_cast<size_t>(ink.width * ink.height), false);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      int px = origin.x - wr.left + x, py = origin.y - wr.top + y;
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      if (!mark(pixels[static_cast<size_t>(py * w + px)])) continue;
      ink.marked[static_cast<size_t>(y * ink.width + x)] = true;
      if (ink.first < 0 || x < ink.first) ink.first = x;
      ink.last = std::max(ink.last, x);
    }
  return ink;
}

// A glyph of one image, 12 by 12: a red square of 8 by 8 on olive (transparent).
void RedGlyph(TBitmap* glyph) {
  std::vector<uint32_t> pixels(12 * 12, 0x808000);
  for (int y = 2; y < 10; ++y)
    for (int x = 2; x < 10; ++x)
      pixels[static_cast<size_t>(y * 12 + x)] = 0xFF0000;
  glyph->SetPixels(12, 12, pixels.data());
}

enum class Side { Left, Right };

TEST(UcReadingOrder, ControlsDrawTheirTextsOnTheSideAndInTheOrderOfTheirMode) {
  struct Case {
    const char* name;
    // Makes the control on the form; gives the area (client coordinates) to look at.
    std::function<TControl*(TForm*, RECT&)> make;
    Side sides[3]; // left to right, right-to-left reading only, right to left
    bool glyph;    // the red glyph is looked at, not the text
    // Right to left is right-to-left reading moved to the other side (nothing else moves).
    bool alignmentOnlyMoves;
  };
  const Case cases[] = {
      {"label",
       [](TForm* form, RECT& area) {
         auto* label = new TUcLabel(form);
         label->SetAutoSize(false);
         label->SetBounds(10, 10, 300, 24);
         label->SetCaption(kMixed);
         label->SetParent(form);
         area = RECT{0, 0, 300, 24};
         return label;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       true},
      {"list-box",
       [](TForm* form, RECT& area) {
         auto* list = new TUcListBox(form);
         list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
         list->SetBounds(10, 10, 300, 100);
         list->SetParent(form);
         list->GetItems()->Add(kMixed);
         // The item's text, inside the focus rectangle the focused list draws round it.
         area = RECT{2, 1, list->GetClientWidth() - 2, list->GetItemHeight() - 1};
         return list;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       true},
      {"panel",
       [](TForm* form, RECT& area) {
         auto* panel = new TUcPanel(form);
         panel->SetBounds(10, 10, 300, 40);
         panel->SetAlignment(TAlignment::taLeftJustify);
         panel->SetCaption(kMixed);
         panel->SetParent(form);
         area = RECT{2, 4, 298, 36};
         return panel;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       true},
      {"group-box",
       [](TForm* form, RECT& area) {
         auto* box = new TUcGroupBox(form);
         box->SetBounds(10, 10, 300, 80);
         box->SetCaption(kMixed);
         box->SetParent(form);
         area = RECT{2, 0, 298, 12};
         return box;
       },
       {Side::Left, Side::Right, Side::Right},
       false,
       true},
      {"status-bar",
       [](TForm* form, RECT& area) {
         auto* bar = new TUcStatusBar(form);
         bar->SetParent(form);
         bar->GetPanels()->Add()->SetWidth(300);
         bar->GetPanels()->Add();
         bar->GetPanels()->GetItem(0)->SetText(kMixed);
         area = RECT{2, 2, 296, bar->GetHeight() - 2};
         return bar;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       true},
      {"check-box",
       [](TForm* form, RECT& area) {
         auto* box = new TUcCheckBox(form);
         box->SetBounds(10, 10, 300, 20);
         box->SetCaption(kMixed);
         box->SetParent(form);
         area = RECT{16, 0, 284, 20}; // the caption, without the box at either end
         return box;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       false},
      {"edit",
       [](TForm* form, RECT& area) {
         auto* edit = new TUcEdit(form);
         edit->AutoSelect = false; // the text drawn as it reads, not as a selection
         edit->SetBounds(10, 10, 300, 24);
         edit->SetParent(form);
         edit->SetWideText(u"\u05E9\u05DC\u05D5\u05DD world 123");
         area = RECT{0, 0, edit->GetClientWidth(), edit->GetClientHeight()};
         return edit;
       },
       {Side::Left, Side::Left, Side::Right},
       false,
       true},
      {"tab",
       [](TForm* form, RECT& area) {
         auto* pages = new TUcPageControl(form);
         pages->SetBounds(10, 10, 300, 100);
         pages->SetParent(form);
         auto* sheet = new TUcTabSheet(form);
         sheet->SetPageControl(pages);
         sheet->SetCaption(kMixed);
         area = RECT{4, 4, 296, 20};
         return pages;
       },
       {Side::Left, Side::Left, Side::Left},
       false,
       true},
      {"bit-button",
       [](TForm* form, RECT& area) {
         auto* button = new TUcBitBtn(form);
         button->SetBounds(10, 10, 200, 30);
         RedGlyph(button->GetGlyph());
         button->SetMargin(4);
         button->SetCaption(u"\u05D0\u05D1\u05D2");
         button->SetParent(form);
         area = RECT{0, 0, 200, 30};
         return button;
       },
       {Side::Left, Side::Right, Side::Right},
       true,
       false},
  };
  const TBiDiMode modes[] = {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeftNoAlign,
                             TBiDiMode::bdRightToLeft};
  const char* const modeNames[] = {"ltr", "rtl-reading", "rtl"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ink inks[3];
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(modeNames[m]);
      auto form = std::make_unique<TUcForm>(nullptr);
      form->SetBounds(0, 0, 360, 160);
      RECT area{};
      TControl* control = c.make(form.get(), area);
      // The mode is the form's: the control follows its parent.
      form->SetBiDiMode(modes[m]);
      EXPECT_EQ(control->GetBiDiMode(), modes[m]);
      form->Show();
      HandleQueued();
      HandleQueued();
      SavePictureToLookAt(std::string("reading-order-") + c.name + "-" + modeNames[m],
                          form->GetHandle());
      inks[m] = InkOf(form.get(), control, area, c.glyph ? IsRed : IsDark);
      const Ink& ink = inks[m];
      ASSERT_GE(ink.first, 0) << "nothing drawn";
      if (c.sides[m] == Side::Left)
        EXPECT_LT(ink.first, ink.width / 3) << ink.first << ".." << ink.last;
      else
        EXPECT_GT(ink.last, ink.width * 2 / 3) << ink.first << ".." << ink.last;
    }
    if (c.glyph) continue;
    // Reading right to left puts the words in another order: not the same ink moved.
    EXPECT_FALSE(inks[1].EqualsShifted(inks[0], inks[1].first - inks[0].first));
    if (c.alignmentOnlyMoves) {
      EXPECT_TRUE(inks[2].EqualsShifted(inks[1], inks[2].first - inks[1].first));
    }
  }
}

// The hint window reads in the order of the control it shows the hint of.
TEST(UcReadingOrder, HintsReadInTheOrderOfTheirControl) {
  Ink inks[2];
  const TBiDiMode modes[] = {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeft};
  for (int m = 0; m < 2; ++m) {
    auto form = std::make_unique<TUcForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* button = new TUcButton(form.get());
    button->SetBounds(20, 20, 100, 30);
    button->SetHint(kMixed);
    button->SetShowHint(true);
    button->SetParent(form.get());
    button->SetBiDiMode(modes[m]);
    form->Show();
    HandleQueued();
    WinDriver::MouseMove(form->GetHandle(), 250, 150);
    HandleQueued();
    WinDriver::MouseMove(button->GetHandle(), 50, 15);
    HandleQueued();
    WinDriver::AdvanceClock(static_cast<DWORD>(Application->HintPause + 10));
    HandleQueued();
    THintWindow* hint = Application->GetHintWindow();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->HandleAllocated());
    EXPECT_EQ(hint->GetBiDiMode(), modes[m]);
    SavePictureToLookAt(m ? "reading-order-hint-rtl" : "reading-order-hint-ltr", hint->GetHandle());
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = WinDriver::Capture(hint->GetHandle(), w, h);
    inks[m].width = w;
    inks[m].height = h;
    inks[m].marked.assign(pixels.size(), false);
    for (size_t i = 0; i < pixels.size(); ++i)
      inks[m].marked[i] = IsDark(pixels[i]);
    auto [first, last] = WinDriver::DarkColumns(pixels, w, 2, h - 2);
    inks[m].first = first;
    inks[m].last = last;
    Application->CancelHint();
    HandleQueued();
  }
  ASSERT_EQ(inks[0].width, inks[1].width);
  EXPECT_FALSE(inks[1].EqualsShifted(inks[0], inks[1].first - inks[0].first));
}

// The menus' first top-level entries get their wide texts back after a change of reading
// order (every menu of the form), a move of the window (the main menu) and the start of a
// popup menu's loop, in a Middle-East locale only.
// Puts LC_ALL back as it was when the test ends, however it ends.
struct TLocaleGuard {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  ~TLocaleGuard() {
    if (saved)
      setenv("LC_ALL", keep.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
};

TEST(UcReadingOrder, FirstTopLevelEntriesAreRefreshedInAMiddleEastLocale) {
  TLocaleGuard guard;
  struct Case {
    const char* name;
    const char* locale;
    // 0 reading order (a popup menu of the form that keeps its own mode, so that only the
    // refresh puts its text back), 1 window moved (the main menu), 2 popup menu loop.
    int trigger;
    bool refreshed;
  };
  const Case cases[] = {
      {"hebrew, reading order", "he_IL.UTF-8", 0, true},
      {"arabic, window moved", "ar_EG.UTF-8", 1, true},
      {"persian, popup loop", "fa_IR", 2, true},
      {"english, reading order", "en_US.UTF-8", 0, false},
      {"english, window moved", "en_US.UTF-8", 1, false},
      {"english, popup loop", "C", 2, false},
  };
  const std::u16string wide = u"\u05E7\u05D5\u05D1\u05E5";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LC_ALL", c.locale, 1);
    auto form = std::make_unique<TUcForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    TMenu* menu = nullptr;
    if (c.trigger != 1) {
      menu = new TUcPopupMenu(form.get());
      menu->SetBiDiMode(TBiDiMode::bdRightToLeft);
    } else {
      auto* main = new TUcMainMenu(form.get());
      form->SetMenu(main);
      menu = main;
    }
    auto* hidden = new TUcMenuItem(form.get());
    hidden->SetCaption(u"hidden");
    hidden->SetVisible(false);
    menu->GetItems()->Add(hidden);
    auto* first = new TUcMenuItem(form.get());
    first->SetCaption(wide);
    menu->GetItems()->Add(first);
    auto* second = new TUcMenuItem(form.get());
    second->SetCaption(u"second");
    menu->GetItems()->Add(second);
    form->Show();
    HandleQueued();
    ASSERT_EQ(first->GetShownText(), wide);
    // The entries are built anew from other texts, as the window system may do.
    HMENU h = menu->GetHandle();
    for (TMenuItem* item : {static_cast<TMenuItem*>(first), static_cast<TMenuItem*>(second)}) {
      std::u16string other = u"built anew";
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_TYPE;
      info.dwTypeData = other.data();
      info.cch = static_cast<UINT>(other.size());
      ASSERT_TRUE(SetMenuItemInfoW(h, item->GetCommand(), FALSE, &info));
    }
    if (c.trigger == 0)
      form->Perform(CM_BIDIMODECHANGED, 0, 0);
    else if (c.trigger == 1)
      form->SetBounds(20, 30, 320, 200);
    else
      SendMessageW(UcPopupList()->GetWindow(), WM_ENTERMENULOOP, TRUE, 0);
    EXPECT_EQ(first->GetShownText(), c.refreshed ? wide : u"built anew");
    // Only the first visible one.
    EXPECT_EQ(second->GetShownText(), u"built anew");
  }
}

// The message dialog reads in the application's order; read right to left, the icon
// stands at the right margin and the message left of it, aligned right.
TEST(UcReadingOrder, MessageDialogTakesTheApplicationsOrderAndMirrorsItsLayout) {
  struct Side {
    int imageLeft, imageRight, messageLeft, messageRight, clientWidth;
  } sides[2];
  const TBiDiMode modes[] = {TBiDiMode::bdLeftToRight, TBiDiMode::bdRightToLeft};
  for (int m = 0; m < 2; ++m) {
    Application->SetBiDiMode(modes[m]);
    std::unique_ptr<TUcMessageForm> form(BuildWideMessageForm(
        u"\u05D4\u05D0\u05DD \u05DC\u05DB\u05EA\u05D5\u05D1 \u05E2\u05DC "
        u"\u05D4\u05E7\u05D5\u05D1\u05E5 123?",
        TMsgDlgType::mtConfirmation,
        MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbCancel), TMsgDlgBtn::mbCancel));
    Application->SetBiDiMode(TBiDiMode::bdLeftToRight);
    EXPECT_EQ(form->GetBiDiMode(), modes[m]);
    auto* image = dynamic_cast<TControl*>(form->FindComponent("Image"));
    auto* message = dynamic_cast<TControl*>(form->FindComponent("Message"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetBiDiMode(), modes[m]);
    sides[m] = {image->GetLeft(), image->GetLeft() + image->GetWidth(), message->GetLeft(),
                message->GetLeft() + message->GetWidth(), form->GetClientWidth()};
    form->Show();
    HandleQueued();
    SavePictureToLookAt(m ? "reading-order-message-rtl" : "reading-order-message-ltr",
                        form->GetHandle());
    form->Hide();
  }
  EXPECT_LT(sides[0].imageRight, sides[0].messageLeft);
  EXPECT_LT(sides[1].messageRight, sides[1].imageLeft);
  // Mirrored: the same distances from the other edge.
  const int clientWidth = sides[0].clientWidth;
  EXPECT_EQ(sides[1].clientWidth, clientWidth);
  EXPECT_EQ(sides[1].imageLeft, clientWidth - sides[0].imageRight);
  EXPECT_EQ(sides[1].messageLeft, clientWidth - sides[0].messageRight);
}

} // namespace
