// Tests of wide menus: captions and accelerators, shortcut texts from key names, wide
// texts in menu handles, menu hints, owner-drawn items and actions reaching items.
#include "widgets/UcMenus.h"
#include "widgets/UcActnList.h"
#include "widgets/UcForms.h"

#include "platform/framework/ImgList.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMenu.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each caption goes through three functions that have to agree on where the accelerator is. A
// doubled mark stands for a literal "&" and is skipped, a mark at the very end selects nothing but
// is still stripped, and of several marks the last one counts: "&a&b" gives "b".
TEST(MenuCaptions, AcceleratorsAndMarks) {
  struct Case {
    std::u16string caption;
    // Counted from 1 and pointing at the letter after the mark, so 0 is free to mean "no
    // accelerator". In "Save && &Quit" the mark is character 9 and the Q is 10.
    int32_t pos;
    std::u16string hotKey, stripped;
  } cases[] = {
      {u"&\u0424\u0430\u0439\u043B", 2, u"\u0424", u"\u0424\u0430\u0439\u043B"},
      {u"\u4E2D&\u6587", 3, u"\u6587", u"\u4E2D\u6587"},
      {u"Save && &Quit", 10, u"Q", u"Save & Quit"},
      {u"A&&B", 0, u"", u"A&B"},
      {u"End&", 0, u"", u"End"},
      {u"&a&b", 4, u"b", u"ab"},
      {u"", 0, u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotKeyCharPos(c.caption), c.pos);
    EXPECT_EQ(HotKeyCharOf(c.caption), c.hotKey);
    EXPECT_EQ(RemoveHotKeyMarks(c.caption), c.stripped);
  }
  // Marks are left out of the comparison but letter case is not; the second function also folds
  // case, for Cyrillic letters too.
  EXPECT_TRUE(CaptionsMatch(u"&Open", u"Op&en"));
  EXPECT_FALSE(CaptionsMatch(u"&Open", u"&open"));
  EXPECT_TRUE(CaptionsMatchIgnoringCase(u"&\u0416\u0443\u043A", u"\u0436&\u0443\u043A"));
}

// Under a double-byte (Far-East) system code page an accelerator written in parentheses
// after the caption, "(&F)", goes with its parentheses when the marks are removed, and the
// wide caption takes the whole group back where the ANSI caption has it.
TEST(MenuCaptions, AFarEastLocaleWritesAcceleratorsInParentheses) {
  const UINT saved = GetACP();
  // Puts the code page back on leaving the test, because the cases below change it for whatever
  // runs afterwards.
  struct Restore {
    UINT cp;
    ~Restore() { SetACPForTesting(cp); }
  } restore{saved};
  struct Case {
    UINT codePage;
    std::u16string caption, stripped;
  } cases[] = {
      {932, u"\u30D5\u30A1\u30A4\u30EB(&F)", u"\u30D5\u30A1\u30A4\u30EB"},
      {932, u"(&F)", u""},
      {932, u"Open(&O", u"Open(O"}, // no closing parenthesis
      {932, u"A && B(&B)", u"A & B"},
      {1252, u"File(&F)", u"File(F)"},
      {CP_UTF8, u"File(&F)", u"File(F)"},
  };
  // The same "(&F)" loses its whole group under 932 but just the mark under 1252 and UTF-8. Under
  // 932 an unclosed "(&O" falls back to losing the mark alone, and a caption that is nothing but
  // the group becomes empty.
  for (const auto& c : cases) {
    SetACPForTesting(c.codePage);
    EXPECT_EQ(RemoveHotKeyMarks(c.caption), c.stripped) << c.codePage;
  }

  SetACPForTesting(932);
  // The two captions differ only in their marks: the wide one takes the ANSI one's.
  std::u16string wide = u"&Save As(&S)";
  // Under 932 both captions strip to "Save As", so they count as the same text and the mark at the
  // front of the wide one is dropped.
  SyncHotKeyPosition(u"Save As(&S)", wide);
  EXPECT_EQ(wide, u"Save As(&S)");
  // Here the wide caption has no group at all: the inner mark goes and "(&S)" is appended, which
  // works because "Save &As" also strips to "Save As".
  wide = u"Save &As";
  SyncHotKeyPosition(u"Save As(&S)", wide);
  EXPECT_EQ(wide, u"Save As(&S)");
}

// Modifiers come first, joined by "+", then the key's name. VK_OEM_PLUS shows as "=", the
// character the key gives without Shift, and a key without a name yields an empty text instead of
// a bare modifier or a placeholder.
TEST(ShortCutTexts, ComeFromTheKeyboardsKeyNames) {
  struct Case {
    TShortCut shortCut;
    std::u16string text;
  } cases[] = {
      {ShortCut('O', ssCtrl), u"Ctrl+O"},
      {ShortCut(VK_F1, ssCtrl | ssShift), u"Ctrl+Shift+F1"},
      {ShortCut(VK_DELETE, ssAlt), u"Alt+Delete"},
      {ShortCut(VK_NEXT, 0), u"Page down"},
      {ShortCut(VK_ESCAPE, 0), u"Esc"},
      {ShortCut(VK_BACK, 0), u"Backspace"},
      {ShortCut(VK_RETURN, ssCtrl | ssAlt), u"Ctrl+Alt+Enter"},
      {ShortCut(VK_LEFT, 0), u"Left"},
      {ShortCut('5', ssCtrl), u"Ctrl+5"},
      {ShortCut(VK_OEM_PLUS, ssCtrl), u"Ctrl+="},
      {ShortCut(0x07, 0), u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutToWideText(c.shortCut), c.text);
}

// Builds a form whose menu bar holds FFile and FHelp, with FOpen, a separator and FQuit under
// FFile. Tests change the items and then compare their properties with what the native menu really
// contains.
class WideMenus : public ::testing::Test {
protected:
  void SetUp() override {
    FForm = std::make_unique<TUcForm>(nullptr);
    FForm->SetBounds(20, 20, 400, 240);
    FMenu = new TUcMainMenu(FForm.get());
    FFile =
        Item(FMenu->GetItems(), u"&\u0424\u0430\u0439\u043B", u"\u0424\u0430\u0439\u043B|Files");
    FOpen =
        Item(FFile, u"\u4E2D&\u6587 \u0416", u"Opens|\u041E\u0442\u043A\u0440\u044B\u0442\u044C");
    FOpen->SetShortCut(ShortCut('O', ssCtrl));
    Item(FFile, u"-", u"");
    FQuit = Item(FFile, u"&Quit \u00E9", u"");
    FHelp = Item(FMenu->GetItems(), u"&\u03B2\u03BF\u03AE\u03B8\u03B5\u03B9\u03B1", u"");
    FForm->SetMenu(FMenu);
  }
  // The form goes first and the queue is emptied after it, so messages left over from its
  // destruction are not delivered during the next test.
  void TearDown() override {
    FForm.reset();
    HandleQueued();
  }
  // The form is passed as owner and the item is then added to its parent, so tests keep plain
  // pointers and do not delete items themselves.
  TUcMenuItem* Item(TMenuItem* parent, const std::u16string& caption, const std::u16string& hint) {
    auto* item = new TUcMenuItem(FForm.get());
    item->SetCaption(caption);
    item->SetHint(hint);
    parent->Add(item);
    return item;
  }
  // Asks the native menu for the text instead of the item, so a caption that was stored but never
  // passed on shows up as a difference. The lookup is by command id. The zeroed buffer yields an
  // empty string if the item is not found, and texts over 127 characters are cut.
  static std::u16string Shown(TMenuItem* parent, TMenuItem* item) {
    HMENU h = parent->GetHandle();
    char16_t buffer[128] = {};
    GetMenuStringW(h, item->GetCommand(), buffer, 128, MF_BYCOMMAND);
    return buffer;
  }
  // Owns the form, and through it the menu and items below; those pointers dangle once TearDown
  // has reset it.
  std::unique_ptr<TUcForm> FForm;
  TUcMainMenu* FMenu;
  TUcMenuItem *FFile, *FOpen, *FQuit, *FHelp;
};

TEST_F(WideMenus, WideKeepsCaptionsAndShortcutTextsInTheMenuHandles) {
  EXPECT_EQ(Shown(FMenu->GetItems(), FFile), u"&\u0424\u0430\u0439\u043B");
  EXPECT_EQ(Shown(FMenu->GetItems(), FHelp), u"&\u03B2\u03BF\u03AE\u03B8\u03B5\u03B9\u03B1");
  // A tab separates caption and shortcut text in the native item. FQuit has no shortcut, so its
  // text has no tab either.
  EXPECT_EQ(Shown(FFile, FOpen), u"\u4E2D&\u6587 \u0416\tCtrl+O");
  EXPECT_EQ(Shown(FFile, FQuit), u"&Quit \u00E9");
  // A change of the item keeps the wide text in the rebuilt handle.
  FOpen->SetChecked(true);
  FOpen->SetCaption(u"\u6587&\u4E2D");
  EXPECT_EQ(Shown(FFile, FOpen), u"\u6587&\u4E2D\tCtrl+O");
  EXPECT_EQ(FOpen->GetShownText(), u"\u6587&\u4E2D\tCtrl+O");
  // A picture of the menu bar to look at.
  FForm->Show();
  HandleQueued();
  SavePictureToLookAt("wide-menu-bar", FForm->GetHandle());
}

TEST_F(WideMenus, WideKeepsCharactersWhenTheFrameworkMovesTheAccelerator) {
  FQuit->SetCaption(u"\u0416\u0443&\u043A");
  // The framework gives the ANSI caption its accelerator elsewhere.
  std::string ansi = WideToAnsi(u"\u0416\u0443\u043A");
  // The qualified call reaches the framework's ANSI setter, not the wide one. As the new text
  // differs from the wide caption in the mark alone, the wide characters stay and the mark moves
  // from the third letter to the first.
  FQuit->TMenuItem::SetCaption("&" + ansi);
  EXPECT_EQ(FQuit->GetCaption(), u"&\u0416\u0443\u043A");
  // A caption changed to other text is taken as it is.
  FQuit->TMenuItem::SetCaption("Other");
  EXPECT_EQ(FQuit->GetCaption(), u"Other");
}

TEST_F(WideMenus, SelectingMainMenuItemsSetsTheWideApplicationHint) {
  FForm->Show();
  HandleQueued();
  HWND wnd = FForm->GetHandle();
  // For a plain item the low word of WPARAM is the command id and LPARAM is the menu containing
  // it. The hint "Opens|Открыть" has a short and a long part, and the application hint takes the
  // one after the bar.
  SendMessageW(wnd, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(FOpen->GetCommand()), 0),
               reinterpret_cast<LPARAM>(FFile->GetHandle()));
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"\u041E\u0442\u043A\u0440\u044B\u0442\u044C");
  // With MF_POPUP the low word is a position, not a command id: 0 is FFile, the first item of the
  // bar, whose long hint is "Files".
  SendMessageW(wnd, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP),
               reinterpret_cast<LPARAM>(FMenu->GetItems()->GetHandle()));
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"Files");
  // Flags of 0xFFFF with a null menu handle are how Windows reports that the menu was closed,
  // which has to clear the hint.
  SendMessageW(wnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"");
}

// Runs steps one by one from the idle time of the menu loop.
class Script {
public:
  // The hook captures this object, so a Script has to exist before the menu is opened and stay in
  // place until it closes. When the steps run out, each further call presses Escape, so that a
  // menu left open by a failing test does not block it for good.
  explicit Script(std::vector<std::function<void(HWND)>> steps) : FSteps(std::move(steps)) {
    SetDialogHook([this](HWND dialog) {
      // FAt is advanced before the step runs, so a hook call made from inside a step gets the next
      // step and not the same one again.
      if (FAt < FSteps.size())
        FSteps[FAt++](dialog);
      else
        WinDriver::Key(VK_ESCAPE, true);
    });
  }
  // Removes the hook, which would otherwise keep calling into a destroyed object when the next
  // menu opens.
  ~Script() { SetDialogHook({}); }

private:
  std::vector<std::function<void(HWND)>> FSteps;
  size_t FAt = 0;
};

TEST_F(WideMenus, PopupMenuItemsSetTheWideHintAndLeavingClearsIt) {
  auto* popup = new TUcPopupMenu(FForm.get());
  auto* first = new TUcMenuItem(FForm.get());
  first->SetCaption(u"\u0416 first");
  first->SetHint(u"short|\u0414\u043B\u0438\u043D\u043D\u0430\u044F");
  popup->GetItems()->Add(first);
  auto* second = new TUcMenuItem(FForm.get());
  second->SetCaption(u"second");
  second->SetShortCut(ShortCut('S', ssCtrl));
  popup->GetItems()->Add(second);
  EXPECT_EQ(Shown(popup->GetItems(), second), u"second\tCtrl+S");
  FForm->Show();
  HandleQueued();
  std::u16string hintWhileSelected;
  HWND menuWindow = nullptr;
  {
    // Two steps are needed because the Down key takes effect after the first one returns to the
    // menu loop; the hint can be read at the following idle time, while the item is still
    // selected.
    Script script({
        [](HWND) { WinDriver::Key(VK_DOWN, true); },
        [&](HWND menu) {
          hintWhileSelected = UnicodeApplication()->GetHint();
          menuWindow = menu;
          WinDriver::Key(VK_ESCAPE, true);
        },
    });
    // Does not return until the menu has closed, so the script must be installed beforehand and
    // the results are checked afterwards.
    popup->Popup(100, 100);
  }
  EXPECT_EQ(hintWhileSelected, u"\u0414\u043B\u0438\u043D\u043D\u0430\u044F");
  EXPECT_NE(menuWindow, nullptr);
  EXPECT_EQ(UnicodeApplication()->GetHint(), u"");
  // The framework's global list must still be the one belonging to the wide list after a popup has
  // been shown and closed.
  EXPECT_EQ(PopupList, UcPopupList()->GetFrameworkList());
}

TEST_F(WideMenus, AltAndANonAnsiLetterOpensTheMainMenuItemAndTheLetterChoosesInIt) {
  int opened = 0, quits = 0;
  FOpen->OnClick = [&](TObject*) { ++opened; };
  FQuit->OnClick = [&](TObject*) { ++quits; };
  FForm->Show();
  FForm->SetFocus();
  HandleQueued();
  HWND menuWindow = nullptr;
  {
    // Alt with the lower-case letter of "&Файл" opens that menu; the accelerator 文 of
    // its first item then chooses it.
    Script script({[&](HWND menu) {
      menuWindow = menu;
      WinDriver::Text(u"\u6587");
    }});
    // The letter has to arrive while Alt is held down to count as a menu accelerator. It is lower
    // case while the caption has a capital, so the match must ignore case beyond ASCII.
    WinDriver::Key(VK_MENU, true);
    WinDriver::Text(u"\u0444");
    WinDriver::Key(VK_MENU, false);
    HandleQueued();
  }
  EXPECT_NE(menuWindow, nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(quits, 0);
}

TEST_F(WideMenus, AnOwnerDrawnItemDrawsItsWideCaption) {
  auto* popup = new TUcPopupMenu(FForm.get());
  popup->OwnerDraw = true;
  auto* item = new TUcMenuItem(FForm.get());
  item->SetCaption(u"\u0416\u0443\u0440\u043D\u0430\u043B \u03B1\u03B2\u03B3");
  item->SetShortCut(ShortCut('J', ssCtrl));
  item->Default = true;
  popup->GetItems()->Add(item);
  auto* plain = new TUcMenuItem(FForm.get());
  plain->SetCaption(u"plain");
  plain->SetEnabled(false);
  popup->GetItems()->Add(plain);
  FForm->Show();
  HandleQueued();
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  {
    Script script({
        [&](HWND menu) {
          pixels = WinDriver::Capture(menu, width, height);
          SavePictureToLookAt("wide-owner-drawn", menu);
          WinDriver::Key(VK_ESCAPE, true);
        },
    });
    popup->Popup(100, 100);
  }
  ASSERT_GT(width, 40);
  // The wide caption is drawn after the glyph column in the menu text colour.
  int dark = 0;
  // Looks at no more than the top 20 rows, or fewer if the picture is lower, and starts right of
  // the glyph column so that a glyph cannot pass for text. The mask drops the top byte before
  // comparing: black 0x000000 counts as dark, grey 0x808080 does not.
  for (int y = 0; y < std::min(height, 20); ++y)
    for (int x = MenuGlyphColumnWidth(popup); x < width; ++x)
      if ((pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) < 0x404040) ++dark;
  EXPECT_GT(dark, 20);
}

TEST_F(WideMenus, AnActionsWideCaptionAndHintFollowIntoAMenuItem) {
  auto* action = new TUcAction(FForm.get());
  action->SetCaption(u"\u4E2D action");
  action->SetHint(u"\u4E2D|\u6587 hint");
  FQuit->SetAction(action);
  EXPECT_EQ(FQuit->GetCaption(), u"\u4E2D action");
  EXPECT_EQ(FQuit->GetHint(), u"\u4E2D|\u6587 hint");
  // The link stays live: changing the action later updates the item's caption and also the text in
  // the native menu, without assigning the action again.
  action->SetCaption(u"\u6587 changed");
  EXPECT_EQ(FQuit->GetCaption(), u"\u6587 changed");
  EXPECT_EQ(Shown(FFile, FQuit), u"\u6587 changed");
  // Returns the whole hint with both parts, unlike the application hint, which shows the part
  // after the bar.
  EXPECT_EQ(GetMenuItemWideHint(FQuit), u"\u4E2D|\u6587 hint");
}

// Opens popup at (x, 100), captures its window (saved as the picture png to look at) and
// closes it.
std::vector<uint32_t> CapturePopup(TPopupMenu* popup, int& width, int& height,
                                   const std::string& png, int x = 100) {
  // Keys reach the menu loop through the shown form.
  if (auto* form = dynamic_cast<TCustomForm*>(popup->GetOwner()); form && !form->GetVisible()) {
    form->Show();
    HandleQueued();
  }
  std::vector<uint32_t> pixels;
  // If the menu never opens, this step does not run: the pixels stay empty and width and height
  // keep the caller's values. Callers therefore start them at 0 and assert a minimum size before
  // indexing the pixels.
  Script script({[&](HWND menu) {
    pixels = WinDriver::Capture(menu, width, height);
    SavePictureToLookAt(png, menu);
    WinDriver::Key(VK_ESCAPE, true);
  }});
  popup->Popup(x, 100);
  return pixels;
}

// Makes a list holding one solid red square. Red is easy to tell from dark text, since 0xFF0000
// lies far above the 0x404040 limit used for dark pixels.
TImageList* RedImages(TComponent* owner, int size) {
  auto* images = new TImageList(owner);
  images->SetSize(size, size);
  TBitmap red;
  red.SetSize(size, size);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(RECT{0, 0, size, size});
  images->Add(&red, nullptr);
  return images;
}

// Checks where the first caption starts or ends for each alignment. The second, longer caption
// makes the menu wider than the first needs, so that left, centred and right-aligned text land in
// clearly different places.
TEST_F(WideMenus, OwnerDrawnWideCaptionsFollowTheGlyphColumnAndTheMenusAlignment) {
  struct Case {
    const char* name;
    int imageSize; // 0: no images
    TPopupAlignment alignment;
    bool rightToLeft;
  } cases[] = {
      {"left", 0, TPopupAlignment::paLeft, false},
      {"images", 32, TPopupAlignment::paLeft, false},
      {"right", 0, TPopupAlignment::paRight, false},
      {"centre", 0, TPopupAlignment::paCenter, false},
      {"rtl", 24, TPopupAlignment::paLeft, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* popup = new TUcPopupMenu(FForm.get());
    popup->OwnerDraw = true;
    popup->Alignment = c.alignment;
    popup->SetBiDiMode(c.rightToLeft ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight);
    if (c.imageSize) popup->SetImages(RedImages(FForm.get(), c.imageSize));
    auto* item = new TUcMenuItem(FForm.get());
    item->SetCaption(u"\u0416\u0443\u0440 Wide");
    popup->GetItems()->Add(item);
    auto* longer = new TUcMenuItem(FForm.get());
    longer->SetCaption(u"A much longer \u0436 caption");
    popup->GetItems()->Add(longer);
    int width = 0, height = 0;
    // Menus that are not left-aligned extend to the left of the given point, so they open at 600
    // instead of 100 to have room there.
    std::vector<uint32_t> pixels =
        CapturePopup(popup, width, height, std::string("wide-owner-drawn-") + c.name,
                     c.alignment == TPopupAlignment::paLeft ? 100 : 600);
    ASSERT_GT(width, 100);
    const int column = MenuGlyphColumnWidth(popup);
    // The column is the image width plus 4, with 16 assumed when there is no image list: 20
    // without images, 36 for size 32, 28 for size 24.
    EXPECT_EQ(column, (c.imageSize ? c.imageSize : 16) + 4);
    int rowHeight = height / 2;
    // The items lie inside the menu's frame of kFrame pixels.
    constexpr int kFrame = 3;
    // Gives the first and last column holding dark pixels within the upper half, which is the
    // first of the two items. A first column of -1 means none was found, hence the assertion
    // before the positions are compared.
    auto [first, last] = WinDriver::DarkColumns(pixels, width, 0, rowHeight);
    ASSERT_GE(first, 0);
    if (c.rightToLeft) {
      // The glyph column is on the right; the caption ends just before it.
      EXPECT_LE(last, width - kFrame - column - 1);
      EXPECT_GE(last, width - kFrame - column - 4);
      // Samples the middle of the glyph column, halfway down the first row. With a width of 200
      // and a column of 28 that is x = 200 - 3 - 14 = 183. Having an image list must not draw
      // image 0 for an item without an index.
      EXPECT_NE(pixels[static_cast<size_t>(rowHeight / 2 * width + width - kFrame - column / 2)] &
                    0xFFFFFF,
                0xFF0000u)
          << "no image was given to the item";
    } else if (c.alignment == TPopupAlignment::paLeft) {
      // Text may start up to 3 pixels after the column, leaving room for the first letter's own
      // side space: x = 23 to 26 without images, 39 to 42 with images of size 32.
      EXPECT_GE(first, kFrame + column);
      EXPECT_LE(first, kFrame + column + 3);
    } else if (c.alignment == TPopupAlignment::paRight) {
      // Right-aligned text keeps a margin of 10 pixels inside the frame, so with a width of 200 it
      // ends between x = 183 and 187.
      EXPECT_LE(last, width - kFrame - 10);
      EXPECT_GE(last, width - kFrame - 14);
    } else {
      // The caption is centred between the glyph column and the right margin, not in the whole
      // window: a width of 200 gives (20 + 200 - 10) / 2 = 105.
      int middle = (column + width - 10) / 2;
      EXPECT_NEAR((first + last) / 2, middle, 3);
    }
    // The form owns the popup, but freeing it here keeps popups of earlier passes from piling up
    // until TearDown.
    delete popup;
  }
}

// Shows the item states together, once in each reading direction, mainly for the saved pictures.
// The one thing asserted about the drawing is that the first item's check mark appears on the
// correct side.
TEST_F(WideMenus, APictureOfOwnerDrawnItemsCheckedWithImagesDefaultAndDisabled) {
  for (bool rtl : {false, true}) {
    auto* popup = new TUcPopupMenu(FForm.get());
    popup->SetBiDiMode(rtl ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight);
    popup->SetImages(RedImages(FForm.get(), 16));
    auto add = [&](const std::u16string& caption) {
      auto* item = new TUcMenuItem(FForm.get());
      item->SetCaption(caption);
      popup->GetItems()->Add(item);
      return item;
    };
    TUcMenuItem* checked = add(u"&Checked \u2713 \u0416");
    checked->SetChecked(true);
    TUcMenuItem* glyph = add(u"With &image \u4E2D\u6587");
    glyph->ImageIndex = 0;
    glyph->SetShortCut(ShortCut('O', ssCtrl));
    TUcMenuItem* both = add(u"Checked with image");
    both->ImageIndex = 0;
    both->SetChecked(true);
    add(u"-");
    TUcMenuItem* def = add(u"Default \u03B1\u03B2");
    def->Default = true;
    TUcMenuItem* off = add(u"Disabled \u05E9\u05DC\u05D5\u05DD");
    off->SetEnabled(false);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels =
        CapturePopup(popup, width, height,
                     rtl ? "wide-owner-drawn-rtl-picture" : "wide-owner-drawn-picture", 400);
    ASSERT_GT(height, 100);
    // The check mark of the first item is drawn in the glyph column, on the menu's side.
    const int column = MenuGlyphColumnWidth(popup);
    // Images of size 16 make the column 20 wide, so the scan covers x = 0 to 19, or the last 20
    // columns when reading right to left. Red image pixels do not count as dark.
    int x0 = rtl ? width - column : 0;
    int marks = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = x0; x < x0 + column; ++x)
        if ((pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) < 0x404040) ++marks;
    EXPECT_GT(marks, 5);
    delete popup;
  }
}

TEST_F(WideMenus, AnOwnerDrawnWideItemWithOnDrawItemIsDrawnByItsHandler) {
  auto* popup = new TUcPopupMenu(FForm.get());
  popup->OwnerDraw = true;
  auto* item = new TUcMenuItem(FForm.get());
  item->SetCaption(u"\u0416\u0416\u0416\u0416\u0416\u0416");
  popup->GetItems()->Add(item);
  std::vector<RECT> rects;
  // Fills the item with red and draws no text, so any dark pixel found later must come from the
  // default drawing, which the handler is meant to replace. Painting can happen more than once, so
  // the rectangles are collected and the latest is checked.
  item->OnDrawItem = [&](TObject*, TCanvas* canvas, const RECT& r, bool) {
    rects.push_back(r);
    canvas->GetBrush()->SetColor(clRed);
    canvas->FillRect(r);
  };
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = CapturePopup(popup, width, height, "wide-on-draw-item");
  ASSERT_FALSE(rects.empty());
  // The popup's whole client area inside its frame of 3 pixels.
  EXPECT_EQ(rects.back().left, 3);
  EXPECT_EQ(rects.back().right, width - 3);
  EXPECT_EQ(WinDriver::DarkColumns(pixels, width, 1, rects.back().bottom).first, -1)
      << "the wide caption was drawn";
}

// A wide menu item whose ignore flag a test can set.
class TIgnoringMenuItem : public TUcMenuItem {
public:
  using TUcMenuItem::TUcMenuItem;
  // Sets the inherited flag directly, which takes a derived class.
  void SetIgnoring(bool value) { FIgnoreMenuChanged = value; }
};

TEST_F(WideMenus, WhileAnItemIgnoresMenuChangesItsChangesDoNotReachTheMenu) {
  auto* item = new TIgnoringMenuItem(FForm.get());
  item->SetCaption(u"\u0416 before");
  FFile->Add(item);
  int changes = 0;
  FMenu->OnChange = [&](TObject*) { ++changes; };
  item->SetIgnoring(true);
  // The property takes the new caption, but the flag keeps the change from the menu: OnChange is
  // not called and the native text stays at "before".
  item->SetCaption(u"\u0416 during");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Shown(FFile, item), u"\u0416 before");
  item->SetIgnoring(false);
  // Clearing the flag sends nothing by itself in this test; the next change does, and it carries
  // the caption that was set in the meantime.
  item->SetChecked(true);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(Shown(FFile, item), u"\u0416 during");
  // The handler refers to a local counter while the menu lives on until TearDown, so it must be
  // detached before the test returns.
  FMenu->OnChange = nullptr;
}

TEST_F(WideMenus, SwitchingTheKeyboardLayoutRewritesTheShortcutTextsAtTheNextActionUpdate) {
  HMENU h = FFile->GetHandle();
  // Writes into the native menu behind the item's back. As the item does not know of it, the
  // planted text disappears only when the item really rewrites its entry. The copy is needed
  // because the structure takes a pointer to non-const text.
  auto overwrite = [&](const std::u16string& text) {
    std::u16string t = text;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = t.data();
    ASSERT_TRUE(SetMenuItemInfoW(h, FOpen->GetCommand(), FALSE, &info));
  };
  overwrite(u"stale");
  // With the layout unchanged, an action update must not rewrite anything, so the planted text
  // survives.
  FOpen->InitiateAction();
  EXPECT_EQ(Shown(FFile, FOpen), u"stale");
  // Returns the layout that was active before, kept to switch back to later.
  HKL before = ActivateKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04190419)), 0);
  // Updating the parent is enough: it rewrites the text of FOpen, its child.
  FFile->InitiateAction();
  EXPECT_EQ(Shown(FFile, FOpen), u"\u4E2D&\u6587 \u0416\tCtrl+O");
  // The forms' idle time updates the items of their main menus.
  overwrite(u"stale again");
  // Going back is a layout change as well, so it sets up the second rewrite while restoring the
  // original state.
  ActivateKeyboardLayout(before, 0);
  FForm->Show();
  HandleQueued();
  // Leaving done false keeps HandleMessage from waiting for a message once the queue is empty,
  // which could hang the test.
  Application->OnIdle = [](TObject*, bool& done) { done = false; };
  Application->HandleMessage(); // idle: actions are updated
  Application->OnIdle = nullptr;
  EXPECT_EQ(Shown(FFile, FOpen), u"\u4E2D&\u6587 \u0416\tCtrl+O");
}

TEST_F(WideMenus, AnItemReadFromAFormStreamShowsItsWideCaptionOnceLoaded) {
  auto* item = new TUcMenuItem(FForm.get());
  FFile->Add(item);
  TMemoryStream stream;
  {
    TUcMenuItem source(nullptr);
    source.SetCaption(u"\u8AAD&\u307F \u0416");
    source.SetHint(u"\u0425\u0438\u043D\u0442");
    // The inner block ends the writer before the stream is rewound, so anything it still buffers
    // has been written by the time reading starts.
    TWriter writer(&stream);
    writer.WriteProperties(&source);
  }
  stream.SetPosition(0);
  std::vector<std::u16string> whileReading;
  // Reading sets properties one at a time, and each change may notify the menu. The handler
  // records the native text at those moments, and skips changes made outside the reading.
  FMenu->OnChange = [&](TObject*) {
    if (item->IsReading()) whileReading.push_back(Shown(FFile, item));
  };
  TReader reader(&stream);
  reader.ReadProperties(item);
  FMenu->OnChange = nullptr;
  EXPECT_FALSE(item->IsReading());
  EXPECT_EQ(item->GetCaption(), u"\u8AAD&\u307F \u0416");
  EXPECT_EQ(item->GetHint(), u"\u0425\u0438\u043D\u0442");
  EXPECT_EQ(Shown(FFile, item), u"\u8AAD&\u307F \u0416");
  // While being read the item left the menu handle to the framework's ANSI text.
  ASSERT_FALSE(whileReading.empty());
  // The expected text is the caption after a round trip through the ANSI code page, so the check
  // holds whether or not that code page can represent the characters.
  EXPECT_EQ(whileReading.back(), AnsiToWide(WideToAnsi(u"\u8AAD&\u307F \u0416")));
}

TEST_F(WideMenus, AnOwnerDrawnItemIsMeasuredByItsWideTexts) {
  auto* popup = new TUcPopupMenu(FForm.get());
  popup->OwnerDraw = true;
  auto* item = new TUcMenuItem(FForm.get());
  const std::u16string caption = u"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587";
  item->SetCaption(caption);
  popup->GetItems()->Add(item);
  std::vector<int> widths;
  // Records the width proposed to the handler and leaves it unchanged, so the test sees the item's
  // own measurement.
  item->OnMeasureItem = [&](TObject*, TCanvas*, int& w, int&) { widths.push_back(w); };
  int width = 0, height = 0;
  CapturePopup(popup, width, height, "wide-measured");
  ASSERT_EQ(widths.size(), 1u);
  HDC dc = GetDC(nullptr);
  // The reference width must be taken in the menu font. The previous font is selected back before
  // the screen DC is released.
  HGDIOBJ old = SelectObject(dc, Screen->GetMenuFont()->GetHandle());
  SIZE size{};
  GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The glyph column, the caption, and the arrow column with its margin.
  EXPECT_EQ(widths[0], MenuGlyphColumnWidth(popup) + size.cx + 20);
}

} // namespace
