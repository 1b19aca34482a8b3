// The reader's window controls driven as a user drives them: the find panel (F3 and
// Shift+F3 with their wrap, match case, incremental find, the not-found colours, clearing
// and Esc), the read-only wiki source view, the options menu, the font choices and the
// status bar's texts (the link under the mouse, the drawing progress of a long page), a
// form of the page submitted, long text in the search box, and the mouse on the page: the
// wheel's steps, a drag that selects nothing, a right click that follows no link; and the
// globe on the button that opens the page on the web, in colour or greyed.
#include "reader/ReaderDriver.h"

#include "platform/framework/Clipbrd.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/tests/TempFolder.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinUser.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwUriCommand.h"
#include "wiki/tests/support/TestWikiFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr WORD F3 = VK_F1 + 2;

// A page of 400 paragraphs, with a link in the first: long enough to scroll and to report
// the progress of its drawing.
std::string LongText() {
  std::string text = "Start at [[Cities]] here.\n\n";
  for (int i = 1; i <= 400; ++i)
    text += "Paragraph " + std::to_string(i) + " of the long page, with a few more words.\n\n";
  return text;
}

class ReaderControls : public ::testing::Test {
protected:
  void SetUp() override {
    FDatabase = Folder() + "cities.dorv";
    WriteTestWikiFile(FDatabase, TestWikiSite(),
                      {{1, "Cities", "Paris one. paris two.\nPARIS three.\n\n London\n"},
                       {3, "Links", "Go to [[Cities]] now.\n"},
                       {2, "Code", "Text\n\n code line\n"},
                       {4, "Long", LongText()}});
  }
  void TearDown() override { FReader.reset(); }
  std::string Folder() const { return FFolder.string() + "/"; }
  void Start(const std::u16string& title = u"Cities") {
    FReader = std::make_unique<TReaderDriver>(std::vector<std::u16string>{
        SystemNameToWide(Folder() + "Vellumor"), SystemNameToWide(FDatabase), title});
  }
  Vellumor_Form_Main::TfrmMain& Form() { return FReader->Form(); }
  TProgramDriver& Driver() { return FReader->Driver(); }
  THtmlControl* Viewer() { return Form().HtmlControl; }
  // The match selected: its start and text.
  std::pair<int32_t, std::u16string> Match() {
    const int32_t length = Viewer()->GetSelectionLength();
    const int32_t start = Viewer()->CaretPosition + std::min(length, 0);
    return {start, Viewer()->GetSelectedText()};
  }
  bool FindBoxRed() { return Form().edtFind->GetColor() == 0x6666FF; }
  void OpenFind() {
    Driver().PressKey('F', ssCtrl);
    ASSERT_TRUE(Driver().Showing("edtFind"));
  }

  TempFolder FTemp;
  const fs::path& FFolder = FTemp.Path();
  std::string FDatabase;
  std::unique_ptr<TReaderDriver> FReader;
};

TEST_F(ReaderControls, TheFindPanelStartsHiddenAndOpensOnlyWithCtrlFOnThePage) {
  Start();
  EXPECT_FALSE(Driver().Showing("pnlFind"));
  struct Case {
    TShiftState Shift;
    bool Shows;
  };
  for (const Case& c : {Case{ssShift | ssCtrl, false}, Case{ssAlt, false}, Case{ssCtrl, true}}) {
    Driver().PressKey('F', c.Shift);
    EXPECT_EQ(Driver().Showing("pnlFind"), c.Shows);
  }
  EXPECT_EQ(GetFocus(), Form().edtFind->GetHandle());
  EXPECT_EQ(Driver().Text("lblFind"), u"Find:");
  EXPECT_EQ(Driver().Text("btnFindNext"), u"Next");
  EXPECT_EQ(Driver().Text("btnFindPrevious"), u"Previous");
  EXPECT_EQ(Driver().Text("cbxMatchCase"), u"Match Case");
  // Esc closes it and gives the page the focus; on the source tab Ctrl+F does nothing.
  Driver().PressKey(VK_ESCAPE);
  EXPECT_FALSE(Driver().Showing("pnlFind"));
  EXPECT_EQ(GetFocus(), Viewer()->GetHandle());
  Form().PageControl->SetActivePage(Form().tabSource);
  Driver().PressKey('F', ssCtrl);
  EXPECT_FALSE(Form().pnlFind->GetVisible());
  Form().PageControl->SetActivePage(Form().tabHtml);
  OpenFind();
  Driver().Click("btnFindClose");
  EXPECT_FALSE(Driver().Showing("pnlFind"));
}

TEST_F(ReaderControls, F3VisitsEveryMatchAndWrapsShiftF3GoesBack) {
  Start();
  OpenFind();
  Driver().TypeText("edtFind", u"paris");
  const std::pair<int32_t, std::u16string> first = Match();
  EXPECT_EQ(first.second, u"Paris");
  std::vector<std::pair<int32_t, std::u16string>> forward{first};
  for (int i = 0; i < 3; ++i) {
    Driver().PressKey(F3);
    forward.push_back(Match());
  }
  EXPECT_EQ(forward[1].second, u"paris");
  EXPECT_EQ(forward[2].second, u"PARIS");
  EXPECT_LT(forward[0].first, forward[1].first);
  EXPECT_LT(forward[1].first, forward[2].first);
  EXPECT_EQ(forward[3], forward[0]) << "the fourth F3 wraps to the first match";
  // Backwards: from the first match to the last, then the second.
  Driver().PressKey(F3, ssShift);
  EXPECT_EQ(Match(), forward[2]);
  Driver().PressKey(F3, ssShift);
  EXPECT_EQ(Match(), forward[1]);
  // Enter in the find box and the buttons find too.
  Driver().PressKey(VK_RETURN);
  EXPECT_EQ(Match(), forward[2]);
  Driver().Click("btnFindPrevious");
  EXPECT_EQ(Match(), forward[1]);
  Driver().Click("btnFindNext");
  EXPECT_EQ(Match(), forward[2]);
  EXPECT_FALSE(FindBoxRed());
  // F3 with any shift state but Shift alone finds forwards, also from the page.
  SetFocus(Viewer()->GetHandle());
  struct Case {
    TShiftState Shift;
    size_t Expected;
  };
  for (const Case& c : {Case{ssCtrl, 0}, Case{ssAlt, 1}, Case{ssShift | ssCtrl, 2},
                        Case{ssShift, 1}, Case{TShiftState(), 2}}) {
    Driver().PressKey(F3, c.Shift);
    EXPECT_EQ(Match(), forward[c.Expected]) << c.Expected;
  }
}

TEST_F(ReaderControls, MatchCaseNotFoundColoursAndClearing) {
  Start();
  OpenFind();
  struct Case {
    bool MatchCase;
    std::u16string Text;
    std::u16string Selected; // empty: not found
  };
  const std::vector<Case> cases = {
      {false, u"PARIS", u"Paris"}, {true, u"PARIS", u"PARIS"},    {true, u"pARIS", u""},
      {false, u"Berlin", u""},     {false, u"London", u"London"},
  };
  for (const Case& c : cases) {
    Form().cbxMatchCase->SetChecked(c.MatchCase);
    Viewer()->SetCaretPosition(0);
    Viewer()->SetSelectionLength(0);
    Driver().TypeText("edtFind", c.Text);
    EXPECT_EQ(Viewer()->GetSelectedText(), c.Selected) << WideToUtf8(c.Text);
    EXPECT_EQ(FindBoxRed(), c.Selected.empty()) << WideToUtf8(c.Text);
    EXPECT_EQ(Form().edtFind->GetFont()->GetColor(),
              c.Selected.empty() ? TColor(0xFFFFFF) : clWindowText);
  }
  // A text found nowhere leaves the page where it was; clearing the box removes the
  // selection and brings back the normal colours.
  Driver().TypeText("edtFind", u"Paris");
  Driver().TypeText("edtFind", u"Nowhere");
  EXPECT_TRUE(FindBoxRed());
  EXPECT_EQ(Viewer()->GetSelectionLength(), 0);
  Driver().TypeText("edtFind", u"Paris");
  Driver().TypeText("edtFind", u"");
  EXPECT_EQ(Viewer()->GetSelectionLength(), 0);
  EXPECT_FALSE(FindBoxRed());
  EXPECT_EQ(Form().edtFind->GetColor(), clWindow);
}

TEST_F(ReaderControls, TypingExtendsTheCurrentMatchWhileItStillMatches) {
  Start();
  OpenFind();
  // Move to the second "paris" first, then type a longer text: it stays on that match
  // while it fits, then moves on to the next that fits.
  Driver().TypeText("edtFind", u"p");
  Driver().PressKey(F3);
  const auto second = Match();
  ASSERT_EQ(second.second, u"p");
  struct Step {
    char16_t Typed;
    std::u16string Selected;
    bool SameStart;
  };
  for (const Step& s :
       {Step{u'a', u"pa", true}, Step{u'r', u"par", true}, Step{u'i', u"pari", true},
        Step{u's', u"paris", true}, Step{u' ', u"paris ", true}, Step{u't', u"paris t", true}}) {
    WinDriver::Text(std::u16string(1, s.Typed));
    Driver().Pump();
    EXPECT_EQ(Viewer()->GetSelectedText(), s.Selected);
    EXPECT_EQ(Match().first == second.first, s.SameStart) << WideToUtf8(s.Selected);
  }
  // A letter that breaks the match everywhere turns the box red.
  WinDriver::Text(u"x");
  Driver().Pump();
  EXPECT_TRUE(FindBoxRed());
  EXPECT_EQ(Viewer()->GetSelectionLength(), 0);
}

TEST_F(ReaderControls, FindBoxKeysScrollThePageAndSelectAll) {
  std::string text;
  for (int i = 0; i < 120; ++i)
    text += "Line " + std::to_string(i) + "\n\n";
  WriteTestWikiFile(FDatabase, TestWikiSite(), {{1, "Long", text}});
  Start(u"Long");
  OpenFind();
  Driver().TypeText("edtFind", u"abc");
  Viewer()->SetVScrollPos(0);
  Driver().Pump();
  const int32_t top = Viewer()->GetVScrollPos();
  Driver().PressKey(VK_NEXT);
  EXPECT_GT(Viewer()->GetVScrollPos(), top);
  EXPECT_EQ(GetFocus(), Form().edtFind->GetHandle());
  EXPECT_EQ(Form().edtFind->GetWideText(), u"abc");
  Form().edtFind->SetSelLength(0);
  Driver().PressKey('A', ssCtrl);
  EXPECT_EQ(Form().edtFind->GetSelLength(), 3);
}

TEST_F(ReaderControls, TheSourceViewShowsTheWikiTextReadOnly) {
  Start();
  Form().PageControl->SetActivePage(Form().tabSource);
  Driver().Pump();
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"Cities");
  EXPECT_EQ(Form().SourceMemo->GetWideText(),
            u"Paris one. paris two.\r\nPARIS three.\r\n\r\n London\r\n");
  EXPECT_TRUE(Form().SourceMemo->GetReadOnly());
  Form().SourceMemo->SetFocus();
  Driver().Pump();
  const HWND memo = Form().SourceMemo->GetHandle();
  // Typing, Shift with the arrows, Ctrl+A and the clipboard keys change, select and copy
  // nothing.
  Clipboard()->SetAsText("before");
  WinDriver::Text(u"typed");
  Driver().PressKey(VK_DOWN, ssShift);
  Driver().PressKey(VK_END, ssShift);
  Driver().PressKey('A', ssCtrl);
  EXPECT_EQ(Form().SourceMemo->GetSelLength(), 0);
  Driver().PressKey('C', ssCtrl);
  Driver().PressKey(VK_INSERT, ssCtrl);
  SendMessageW(memo, WM_COPY, 0, 0);
  Driver().Pump();
  EXPECT_EQ(Form().SourceMemo->GetSelLength(), 0);
  EXPECT_EQ(Clipboard()->GetAsText(), "before");
  // Even a selection made by the program cannot be copied or cut by the keys.
  Form().SourceMemo->SelectAll();
  Driver().PressKey('C', ssCtrl);
  Driver().PressKey(VK_INSERT, ssCtrl);
  Driver().PressKey('X', ssCtrl);
  Driver().PressKey(VK_DELETE, ssShift);
  Driver().PressKey('V', ssCtrl);
  Driver().PressKey(VK_INSERT, ssShift);
  EXPECT_EQ(Clipboard()->GetAsText(), "before");
  Form().SourceMemo->SetSelLength(0);
  EXPECT_EQ(Form().SourceMemo->GetWideText().substr(0, 5), u"Paris");
  // No context menu opens, by the mouse or the keys.
  int menus = 0;
  SetDialogHook([&](HWND) {
    ++menus;
    WinDriver::Key(VK_ESCAPE, true);
    WinDriver::Key(VK_ESCAPE, false);
  });
  Driver().RightClickAt("SourceMemo", 20, 20);
  Driver().PressKey(VK_F10, ssShift);
  Driver().PressKey(VK_APPS);
  SetDialogHook({});
  EXPECT_EQ(menus, 0);
  // A double click selects no word; plain arrows move the caret.
  WinDriver::MouseButton(memo, 10, 5, 0, true);
  WinDriver::MouseButton(memo, 10, 5, 0, false);
  SendMessageW(memo, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 5));
  Driver().Pump();
  EXPECT_EQ(Form().SourceMemo->GetSelLength(), 0);
  // Dragging with the mouse and Shift with a click select nothing either.
  WinDriver::MouseButton(memo, 10, 5, 0, true);
  WinDriver::MouseMove(memo, 200, 60);
  WinDriver::MouseButton(memo, 200, 60, 0, false);
  Driver().Pump();
  EXPECT_EQ(Form().SourceMemo->GetSelLength(), 0);
  SendMessageW(memo, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(200, 60));
  SendMessageW(memo, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(200, 60));
  Driver().Pump();
  EXPECT_EQ(Form().SourceMemo->GetSelLength(), 0);
  const int32_t before = Form().SourceMemo->GetSelStart();
  Driver().PressKey(VK_DOWN);
  EXPECT_GT(Form().SourceMemo->GetSelStart(), before);
  // A page without a source (the welcome page) empties the view.
  Form().mnuHelp->Click();
  Driver().Pump();
  EXPECT_EQ(Form().SourceMemo->GetWideText(), u"");
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"");
}

TEST_F(ReaderControls, TheSourceViewIsFilledWhenItsTabIsShownForThePage) {
  Start();
  // The tabs as the user clicks them, at the top of the page control, each click a few
  // pixels from the one before (so that no two make a double click).
  int y = 8;
  const auto showTab = [this, &y](int x) {
    y = 24 - y;
    Driver().ClickAt("PageControl", x, y);
    Driver().Pump();
  };
  constexpr int HtmlTab = 25, SourceTab = 100;
  // Hidden, the view holds nothing yet; the title box shows the page's title at once.
  EXPECT_EQ(Form().SourceMemo->GetWideText(), u"");
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"Cities");
  showTab(SourceTab);
  ASSERT_EQ(Form().PageControl->GetActivePage(), Form().tabSource);
  EXPECT_EQ(Driver().Text("SourceMemo"),
            u"Paris one. paris two.\r\nPARIS three.\r\n\r\n London\r\n");
  // Shown again for the same page, the view keeps its place.
  Form().SourceMemo->SetFocus();
  Driver().PressKey(VK_DOWN);
  const int32_t place = Form().SourceMemo->GetSelStart();
  EXPECT_GT(place, 0);
  showTab(HtmlTab);
  showTab(SourceTab);
  EXPECT_EQ(Form().SourceMemo->GetSelStart(), place);
  // Another page: the view waits for its tab again, then shows that page's source.
  Form().Navigate("/wiki/Code", -1, false);
  EXPECT_EQ(Form().PageControl->GetActivePage(), Form().tabHtml);
  EXPECT_EQ(Driver().Text("edtSourceTitleUnicode"), u"Code");
  EXPECT_EQ(Form().SourceMemo->GetWideText(), u"");
  showTab(SourceTab);
  ASSERT_EQ(Form().PageControl->GetActivePage(), Form().tabSource);
  EXPECT_EQ(Driver().Text("SourceMemo"), u"Text\r\n\r\n code line\r\n");
  // The source shown by the program's own call while its tab is showing.
  Form().ShowSource("a\nb");
  EXPECT_EQ(Driver().Text("SourceMemo"), u"a\r\nb");
}

TEST_F(ReaderControls, TheOptionsMenuHoldsItsItemsInOrder) {
  Start();
  std::vector<std::u16string> captions;
  TMenuItem* items = Form().mnuPopup->GetItems();
  for (int32_t i = 0; i < items->GetCount(); ++i)
    captions.push_back(static_cast<TUcMenuItem*>(items->GetItem(i))->GetCaption());
  const std::vector<std::u16string> expected = {u"Help",
                                                u"-",
                                                u"Show Math Formulas (slow)",
                                                u"-",
                                                u"Proportional Font ...",
                                                u"Monospace Font ...",
                                                u"-",
                                                u"Random Page",
                                                u"-",
                                                u"https://www.vellumor.org/"};
  EXPECT_EQ(captions, expected);
  // Opening the menu checks the formula item by the setting.
  Form().ShowMath = true;
  Form().mnuPopup->OnPopup(Form().mnuPopup);
  EXPECT_TRUE(Form().mnuShowMath->GetChecked());
  Form().ShowMath = false;
  Form().mnuPopup->OnPopup(Form().mnuPopup);
  EXPECT_FALSE(Form().mnuShowMath->GetChecked());
}

TEST_F(ReaderControls, FontChoicesRenderThePageAgainAndAreStoredAtExit) {
  Start(u"Code");
  const int32_t size = Form().FontSize;
  struct Choice {
    const char* Item;
    std::string Name;
    int32_t Size;
    bool Confirm;
    // The dialog's start values, and the settings after the choice.
    std::string StartName;
    int32_t StartSize;
    std::string Prop, Mono;
    int32_t FontSize;
  };
  const std::vector<Choice> choices = {
      {"mnuPopPropFont", "Tahoma", size + 2, false, "Arial", size, "Arial", "Courier New", size},
      {"mnuPopPropFont", "Liberation Serif", size + 3, true, "Arial", size, "Liberation Serif",
       "Courier New", size + 3},
      {"mnuPopMonoFont", "DejaVu Sans Mono", size + 9, true, "Courier New", size + 3,
       "Liberation Serif", "DejaVu Sans Mono", size + 3},
      // The monospace dialog starts with the face only: the size is the one left in it.
      {"mnuPopMonoFont", "Tahoma", size, false, "DejaVu Sans Mono", size + 9, "Liberation Serif",
       "DejaVu Sans Mono", size + 3},
  };
  for (const Choice& c : choices) {
    std::string startName;
    int32_t startSize = 0;
    Form().ExecuteFontDialog = [&](TFontDialog& dialog) {
      startName = dialog.GetFont()->GetName();
      startSize = dialog.GetFont()->GetSize();
      dialog.GetFont()->SetName(c.Name);
      dialog.GetFont()->SetSize(c.Size);
      return c.Confirm;
    };
    Form().SetStatusText(1, u"");
    Driver().PickMenuItem(c.Item);
    EXPECT_EQ(startName, c.StartName) << c.Item;
    EXPECT_EQ(startSize, c.StartSize) << c.Item;
    EXPECT_EQ(Form().PropFontName, c.Prop);
    EXPECT_EQ(Form().MonoFontName, c.Mono);
    EXPECT_EQ(Form().FontSize, c.FontSize);
    EXPECT_EQ(Viewer()->DefFontName, c.Prop);
    EXPECT_EQ(Viewer()->GetDefPreFontName(), c.Mono);
    EXPECT_EQ(Form().SourceMemo->GetFont()->GetName(), c.Mono);
    EXPECT_EQ(Form().SourceMemo->GetFont()->GetSize(), c.FontSize);
    // A confirmed choice renders the article again (its timings are written anew).
    EXPECT_EQ(Driver().PanelText("StatusBar", 1).empty(), !c.Confirm) << c.Item;
  }
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Code");
  // The preformatted line is drawn in the monospace font: another face moves its end.
  const auto lineWidth = [&] {
    TSectionList* document = Viewer()->GetDocument();
    const int32_t at = document->SearchForward(0, u"code line", false);
    int32_t x0 = 0, x1 = 0, y = 0;
    EXPECT_TRUE(document->PointOfPosition(nullptr, at, x0, y));
    EXPECT_TRUE(document->PointOfPosition(nullptr, at + 8, x1, y));
    return x1 - x0;
  };
  const int32_t monoWidth = lineWidth();
  Form().ExecuteFontDialog = [](TFontDialog& dialog) {
    dialog.GetFont()->SetName("Liberation Serif");
    return true;
  };
  Driver().PickMenuItem("mnuPopMonoFont");
  EXPECT_LT(lineWidth(), monoWidth);
  Form().ExecuteFontDialog = [](TFontDialog& dialog) {
    dialog.GetFont()->SetName("DejaVu Sans Mono");
    return true;
  };
  Driver().PickMenuItem("mnuPopMonoFont");
  EXPECT_EQ(lineWidth(), monoWidth);
  FReader.reset();
  TIniFile ini(Folder() + "Vellumor.ini");
  EXPECT_EQ(ini.ReadString("Options", "PropFontName", ""), "Liberation Serif");
  EXPECT_EQ(ini.ReadString("Options", "MonoFontName", ""), "DejaVu Sans Mono");
  EXPECT_EQ(ini.ReadInteger("Options", "FontSize", 0), size + 3);
}

TEST_F(ReaderControls, TheRealFontDialogCancelledChangesNothingConfirmedRendersAgain) {
  Start(u"Code");
  const std::string prop = Form().PropFontName;
  const int32_t size = Form().FontSize;
  struct Case {
    const char16_t* Button;
    bool Rendered;
  };
  for (const Case& c : {Case{u"Cancel", false}, Case{u"OK", true}}) {
    Form().SetStatusText(1, u"");
    Driver().AnswerDialog(c.Button);
    Driver().PickMenuItem("mnuPopPropFont");
    EXPECT_EQ(Driver().PendingAnswers(), 0u);
    // The dialog started with the settings, at the family that answers the face's name
    // ("Arial" is drawn with "Liberation Sans"): confirming it keeps the size and takes
    // the face it showed.
    EXPECT_EQ(Form().PropFontName, c.Rendered ? "Liberation Sans" : prop);
    EXPECT_EQ(Form().FontSize, size);
    EXPECT_EQ(!Driver().PanelText("StatusBar", 1).empty(), c.Rendered);
  }
}

TEST_F(ReaderControls, FontDialogsOfferScalableAnsiFontsAndMonospaceOnesForTheMonospaceFont) {
  Start(u"Code");
  const TFontDialogOptions common =
      fdAnsiOnly | fdForceFontExist | fdNoVectorFonts | fdScalableOnly;
  const struct {
    const char* Item;
    TFontDialogOptions Options;
  } cases[] = {{"mnuPopPropFont", common},
               {"mnuPopMonoFont", common | fdFixedPitchOnly},
               {"mnuPopPropFont", common}};
  for (const auto& c : cases) {
    TFontDialogOptions options = 0;
    Form().ExecuteFontDialog = [&](TFontDialog& dialog) {
      options = dialog.Options;
      return false;
    };
    Driver().PickMenuItem(c.Item);
    EXPECT_EQ(options, c.Options) << c.Item;
  }
  // The real monospace dialog, as the user sees it.
  Form().ExecuteFontDialog = [](TFontDialog& dialog) { return dialog.Execute(); };
  SavePictureToLookAt("reader-mono-font-dialog",
                      [this](const std::string& file) { Driver().SaveNextDialog(file); });
  Driver().AnswerDialog(u"Cancel");
  Driver().PickMenuItem("mnuPopMonoFont");
  EXPECT_EQ(Driver().PendingAnswers(), 0u);
}

TEST_F(ReaderControls, StatusPanelsFollowTheWidthTheLinkUnderTheMouseAndTheDrawing) {
  Start();
  for (int width : {750, 900, 620}) {
    Form().SetWidth(width);
    Driver().Pump();
    EXPECT_EQ(Form().StatusBar->GetPanels()->GetItem(0)->GetWidth(),
              Form().StatusBar->GetWidth() - 310)
        << width;
  }
  // Hovering a link shows its address, as wide text; leaving it empties the panel.
  Form().HtmlControl->OnHotSpotCovered(Viewer(), "/wiki/Caf\xC3\xA9");
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"/wiki/Caf\u00e9");
  Form().HtmlControl->OnHotSpotCovered(Viewer(), "");
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"");
  // The mouse moved onto a link of the page and off it again.
  Form().Navigate("/wiki/Links", -1, false);
  TSectionList* document = Viewer()->GetDocument();
  const int32_t at = document->SearchForward(0, u"cities", false);
  ASSERT_GE(at, 0);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(document->PointOfPosition(nullptr, at + 2, x, y));
  const HWND panel = Viewer()->GetPaintPanel()->GetHandle();
  std::u16string shown;
  for (int32_t dy : {2, 6, 10, -2}) {
    WinDriver::MouseMove(panel, x, y + dy - document->ScrollY);
    Driver().Pump();
    shown = Driver().PanelText("StatusBar", 0);
    if (!shown.empty()) break;
  }
  EXPECT_EQ(shown, u"/wiki/Cities");
  WinDriver::MouseMove(panel, 600, 300);
  Driver().Pump();
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"");
  // Drawing shows its progress and ends with an empty panel: the message shown before it
  // belonged to the page left.
  Form().SetStatusText(0, u"Earlier message");
  struct Step {
    TProgressStage Stage;
    int32_t Percent;
    std::u16string Text;
  };
  for (const Step& s : {Step{TProgressStage::psStarting, 0, u"Drawing: 0 %"},
                        Step{TProgressStage::psRunning, 57, u"Drawing: 57 %"},
                        Step{TProgressStage::psEnding, 100, u""}}) {
    Viewer()->OnProgress(Viewer(), s.Stage, s.Percent);
    EXPECT_EQ(Driver().PanelText("StatusBar", 0), s.Text);
  }
  // A title not found leaves the page as it is, with the message; the next page drawn
  // starts with an empty panel.
  Form().Navigate("/wiki/Nowhere", -1, false);
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"Nowhere not found");
  Driver().Pump();
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"Nowhere not found");
  Form().Reload();
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"");
}

} // namespace

namespace {

// The form control Index of the page shown: its window.
TWinControl* FormControlWindow(THtmlControl* viewer, int32_t index) {
  auto* control = static_cast<TFormControlObj*>(viewer->GetDocument()->FormControls.Get(index));
  return control->GetControl();
}

} // namespace

TEST_F(ReaderControls, APageWithAFormGoesToTheUrlItSubmits) {
  Start(u"Code");
  // A form whose method is "Get" goes to its URL: the search box's text with "go".
  Viewer()->LoadHtmlString("<html><body><form action=\"/wiki/Special:Search\" method=\"Get\">"
                           "<input type=text name=search> <input type=hidden name=go value=Go> "
                           "<input type=submit value=Find></form>"
                           "<form action=\"/wiki/Special:Search\" method=\"GET\">"
                           "<input type=hidden name=search value=Links> "
                           "<input type=submit value=Other></form></body></html>",
                           "");
  Driver().Pump();
  TWinControl* field = FormControlWindow(Viewer(), 0);
  WinDriver::Click(field->GetHandle(), 4, 4);
  Driver().Pump();
  ASSERT_EQ(GetFocus(), field->GetHandle());
  WinDriver::Text(u"cities");
  Driver().Pump();
  ASSERT_EQ(GetControlWideText(field), u"cities");
  // Any other spelling of the method does nothing.
  WinDriver::Click(FormControlWindow(Viewer(), 4)->GetHandle(), 4, 4);
  Driver().Pump();
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Code");
  WinDriver::Click(FormControlWindow(Viewer(), 2)->GetHandle(), 4, 4);
  Driver().Pump();
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Cities");
  EXPECT_NE(FReader->ViewerHtml().find("<h1>Cities</h1>"), std::string::npos);
  EXPECT_EQ(FReader->HistoryUrls(), (std::vector<std::string>{"/wiki/Code", "/wiki/Cities"}));
}

TEST_F(ReaderControls, ASubmittedValueArrivesWhole) {
  Start(u"Code");
  Viewer()->LoadHtmlString("<html><body><form action=\"/wiki/Special:Search\" method=\"Get\">"
                           "<input type=text name=search> "
                           "<input type=hidden name=fulltext value=Search> "
                           "<input type=submit value=Find></form></body></html>",
                           "");
  Driver().Pump();
  TWinControl* field = FormControlWindow(Viewer(), 0);
  WinDriver::Click(field->GetHandle(), 4, 4);
  Driver().Pump();
  WinDriver::Text(u"A&B x+y");
  WinDriver::Click(FormControlWindow(Viewer(), 2)->GetHandle(), 4, 4);
  Driver().Pump();
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Special:Search?search=A%26B+x%2By&fulltext=Search");
  EXPECT_EQ(Driver().Text("frmMain"),
            u"Vellumor 1.1.0 | cities.dorv | Search results for: A&B x+y");
  EXPECT_NE(FReader->ViewerHtml().find("<p><b>Search results for: A&amp;B x+y</b>"),
            std::string::npos);
}

TEST_F(ReaderControls, LongTextReachesTheSearchBoxMeasuredOnce) {
  Start();
  // The window's whole answer to the typing (the box, its notifications, the paints) is
  // counted in text units measured: a few per character, at any length.
  for (size_t count : {5000u, 40000u}) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
      text += static_cast<char16_t>(i % 9 == 8 ? u' ' : u'a' + i % 26);
    const uint64_t before = WinDriver::MeasuredTextUnits();
    Driver().TypeText("edtSearch", text);
    const uint64_t units = WinDriver::MeasuredTextUnits() - before;
    EXPECT_EQ(Form().edtSearch->GetWideText(), text);
    EXPECT_LT(units, 4 * count) << count << " characters";
  }
}

TEST_F(ReaderControls, HoveringALinkShowsItsAddressAndLeavingItEmptiesThePanel) {
  Start(u"Links");
  FReader->HoverLink(u"Cities");
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"/wiki/Cities");
  // Onto plain text of the page: the address goes.
  Driver().MoveMouse("HtmlControl", 600, 300);
  EXPECT_EQ(Driver().PanelText("StatusBar", 0), u"");
  // A right click on the link neither follows it nor selects anything.
  FReader->HoverLink(u"Cities");
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(Viewer()->GetHandle(), &at);
  Driver().RightClickAt("HtmlControl", at.x, at.y);
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Links");
  EXPECT_EQ(FReader->SelectedText(), u"");
}

TEST_F(ReaderControls, EachWheelNotchScrollsThreeLinesOf16Pixels) {
  Start(u"Long");
  ASSERT_EQ(FReader->ScrollPosition(), 0);
  Driver().Wheel("HtmlControl", -120);
  EXPECT_EQ(FReader->ScrollPosition(), 48);
  // The size of the turn does not matter, only its direction.
  Driver().Wheel("HtmlControl", -360);
  EXPECT_EQ(FReader->ScrollPosition(), 96);
  Driver().Wheel("HtmlControl", 120);
  EXPECT_EQ(FReader->ScrollPosition(), 48);
  Driver().Wheel("HtmlControl", 240);
  Driver().Wheel("HtmlControl", 240);
  EXPECT_EQ(FReader->ScrollPosition(), 0);
}

TEST_F(ReaderControls, TheWheelScrollsThePageUnderThePointerWhileTheSearchBoxKeepsTheFocus) {
  // Sixty lakes: their titles make a results page longer than the window.
  std::vector<TestWikiPage> lakes;
  for (int i = 1; i <= 60; ++i)
    lakes.push_back(TestWikiPage{i, "Lake " + std::to_string(i), "Water.\n"});
  WriteTestWikiFile(FDatabase, TestWikiSite(), lakes);
  Start(u"Lake 1");
  Driver().TypeText("edtSearch", u"Lake");
  Driver().PressKey(VK_RETURN);
  ASSERT_EQ(FReader->CurrentUrl(), BuildSearchUrl("Lake", false));
  ASSERT_EQ(GetFocus(), Form().edtSearch->GetHandle());
  ASSERT_EQ(FReader->ScrollPosition(), 0);
  Driver().Wheel("HtmlControl", -120);
  EXPECT_EQ(FReader->ScrollPosition(), 48);
  EXPECT_EQ(GetFocus(), Form().edtSearch->GetHandle());
}

// The page moves under a pointer that rests on it: the status bar shows what comes under
// the pointer (another link, or none), as a move of the mouse to that point would, for
// every way of scrolling the person has there: the wheel and the keys.
TEST_F(ReaderControls, TheStatusBarFollowsWhatTheScrolledPageBringsUnderTheRestingPointer) {
  std::string links;
  for (int i = 1; i <= 80; ++i)
    links += "[[Lake " + std::to_string(i) + "]]\n\n";
  WriteTestWikiFile(FDatabase, TestWikiSite(), {{1, "Lakes", links}});
  struct TScroll {
    const char* Name;
    std::function<void(HWND panel, POINT at)> Step;
  } const scrolls[] = {
      {"wheel", [](HWND panel, POINT at) { WinDriver::MouseWheel(panel, at.x, at.y, -120); }},
      {"down arrow", [this](HWND, POINT) { Driver().PressKey(VK_DOWN); }},
      {"page down", [this](HWND, POINT) { Driver().PressKey(VK_NEXT); }},
  };
  for (const TScroll& scroll : scrolls) {
    SCOPED_TRACE(scroll.Name);
    Start(u"Lakes");
    ASSERT_EQ(GetFocus(), Viewer()->GetHandle());
    TSectionList* document = Viewer()->GetDocument();
    const int32_t at = document->SearchForward(0, u"lake 3", false);
    ASSERT_GE(at, 0);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(document->PointOfPosition(nullptr, at + 2, x, y));
    const HWND panel = Viewer()->GetPaintPanel()->GetHandle();
    POINT point{x, 0};
    std::u16string shown;
    for (int32_t dy : {2, 6, 10, -2}) {
      point.y = y + dy - document->ScrollY;
      WinDriver::MouseMove(panel, point.x, point.y);
      Driver().Pump();
      shown = Driver().PanelText("StatusBar", 0);
      if (!shown.empty()) break;
    }
    ASSERT_EQ(shown, u"/wiki/Lake_3");
    // Step by step until another thing lies under the pointer; each time the status bar
    // already shows what a move of the mouse to the same point shows.
    const std::u16string first = shown;
    for (int step = 0; step < 20 && shown == first; ++step) {
      SCOPED_TRACE(step);
      const int32_t before = FReader->ScrollPosition();
      scroll.Step(panel, point);
      Driver().Pump();
      ASSERT_GT(FReader->ScrollPosition(), before);
      shown = Driver().PanelText("StatusBar", 0);
      WinDriver::MouseMove(panel, point.x, point.y);
      Driver().Pump();
      ASSERT_EQ(UTF8Encode(shown), UTF8Encode(Driver().PanelText("StatusBar", 0)));
    }
    EXPECT_NE(shown, first) << "nothing else came under the pointer";
    FReader.reset();
  }
}

TEST_F(ReaderControls, DraggingOverTheTextSelectsNothing) {
  Start(u"Long");
  const int32_t height = Viewer()->GetPaintPanel()->GetClientHeight();
  Driver().Drag("HtmlControl", 20, 20, 400, height / 2);
  EXPECT_EQ(FReader->SelectedText(), u"");
  EXPECT_EQ(Viewer()->GetSelectionLength(), 0);
  // Backwards, and beyond the bottom of the page (the viewer scrolls along).
  Driver().Drag("HtmlControl", 400, height / 2, 5, height + 40);
  EXPECT_EQ(FReader->SelectedText(), u"");
  EXPECT_EQ(FReader->CurrentUrl(), "/wiki/Long");
  // The find bar still selects through the program.
  Driver().PressKey('F', ssCtrl);
  Driver().TypeText("edtFind", u"Paragraph 3 ");
  EXPECT_EQ(FReader->SelectedText(), u"Paragraph 3 ");
}

TEST_F(ReaderControls, ALongPageShowsTheProgressOfItsDrawingThenAnEmptyPanel) {
  Start(u"Cities");
  Form().SetStatusText(0, u"Earlier message");
  Driver().RecordPanel("StatusBar", 0);
  Form().Navigate("/wiki/Long", -1, false);
  Driver().Pump();
  const std::vector<std::u16string> shown = Driver().RecordedPanel("StatusBar", 0);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.front(), u"Earlier message");
  EXPECT_EQ(shown[1], u"Drawing: 0 %");
  // The message belonged to the page left: the drawn page starts with an empty panel.
  EXPECT_EQ(shown.back(), u"");
  // Between them the percentages rise, some of them strictly between 0 and 100.
  int previous = 0, between = 0;
  for (size_t i = 1; i + 1 < shown.size(); ++i) {
    ASSERT_TRUE(shown[i].starts_with(u"Drawing: ") && shown[i].ends_with(u" %"))
        << UTF8Encode(shown[i]);
    const int percent = std::stoi(UTF8Encode(shown[i].substr(9)));
    EXPECT_GE(percent, previous);
    previous = percent;
    if (percent > 0 && percent < 100) ++between;
  }
  EXPECT_GT(between, 0);
}

// The button that opens the page on the wiki's site shows a globe of four images and no
// caption. Enabled on an article, the globe is drawn in colour in the middle of the
// button; disabled on the welcome page, the button shows greys only, the globe still
// drawn (embossed).
TEST_F(ReaderControls, TheWebButtonShowsAGlobeInTheMiddleGreyedWhileNoArticleShows) {
  Start(u"Cities");
  TUcBitBtn& button = *Form().btnBrowseOriginal;
  EXPECT_EQ(button.GetCaption(), u"");
  EXPECT_EQ(button.GetNumGlyphs(), 4);
  EXPECT_EQ(button.GetMargin(), 0);
  EXPECT_EQ(button.GetGlyph()->GetWidth(), 4 * button.GetGlyph()->GetHeight());
  // The captured pixels are 0xRRGGBB.
  const auto shown = [](COLORREF c) {
    return static_cast<uint32_t>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  };
  const uint32_t face = shown(GetSysColor(COLOR_BTNFACE));
  const uint32_t shadowColour = shown(GetSysColor(COLOR_BTNSHADOW));
  const auto grey = [](uint32_t p) {
    return (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF);
  };
  const auto drawn = [&](const char* name) {
    Driver().Pump();
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = WinDriver::Capture(button.GetHandle(), width, height);
    EXPECT_EQ(width, 25);
    EXPECT_EQ(height, 25);
    for (uint32_t& p : pixels)
      p &= 0xFFFFFF;
    SavePictureToLookAt(name, pixels, width, height);
    return pixels;
  };
  ASSERT_TRUE(Driver().Enabled("btnBrowseOriginal"));
  const std::vector<uint32_t> enabled = drawn("reader-web-button-enabled");
  // The coloured pixels (the frame is in greys) are the globe's.
  const auto globe = [&](const std::vector<uint32_t>& pixels) {
    RECT r{25, 25, -1, -1};
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 25; ++x)
        if (const uint32_t p = pixels[static_cast<size_t>(y * 25 + x)]; p != face && !grey(p)) {
          r.left = std::min<LONG>(r.left, x);
          r.right = std::max<LONG>(r.right, x);
          r.top = std::min<LONG>(r.top, y);
          r.bottom = std::max<LONG>(r.bottom, y);
        }
    return r;
  };
  // Its bounds stand as far from the left edge as from the right, and from the top as
  // from the bottom.
  const RECT up = globe(enabled);
  ASSERT_GE(up.right - up.left, 12) << "no globe drawn";
  EXPECT_EQ(up.left, 24 - up.right);
  EXPECT_EQ(up.top, 24 - up.bottom);
  // Held down, the button shows the same globe one pixel lower. It keeps its columns: the
  // pressed face moves one pixel right, but its frame is one pixel thinner than the raised
  // one, and at margin 0 the globe stands at the face's left edge.
  SendMessageW(button.GetHandle(), BM_SETSTATE, TRUE, 0);
  const RECT down = globe(drawn("reader-web-button-down"));
  SendMessageW(button.GetHandle(), BM_SETSTATE, FALSE, 0);
  EXPECT_EQ(down.left, up.left);
  EXPECT_EQ(down.top, up.top + 1);
  EXPECT_EQ(down.right, up.right);
  EXPECT_EQ(down.bottom, up.bottom + 1);

  Form().Navigate("help://help", -1, false);
  ASSERT_FALSE(Driver().Enabled("btnBrowseOriginal"));
  const std::vector<uint32_t> disabled = drawn("reader-web-button-disabled");
  EXPECT_NE(disabled, enabled);
  EXPECT_TRUE(std::all_of(disabled.begin(), disabled.end(),
                          [&](uint32_t p) { return p == face || grey(p); }));
  // Inside the frame (two pixels wide) the globe's lines are in the button shadow colour.
  size_t shadow = 0;
  for (int y = 2; y < 23; ++y)
    for (int x = 2; x < 23; ++x)
      shadow += disabled[static_cast<size_t>(y * 25 + x)] == shadowColour;
  EXPECT_GE(shadow, 40u) << "the disabled globe is not drawn";
}
