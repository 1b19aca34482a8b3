// The wide standard controls driven off-screen with injected keys and mouse input:
// typing, selecting, cutting and pasting text beyond the ANSI code page in the edit and
// the memo, the wide password character, and memo lines added, replaced and read back.
#include "widgets/UcStdCtrls.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Filer.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "widgets/UcGraphics.h"

#include "platform/framework/tests/FormFixture.h"
#include "platform/framework/tests/HandledInput.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three characters in four UTF-16 units: U+0416 and U+4E2D take one unit each, U+1F600 a surrogate
// pair of two. Lengths and selection positions in the tests count units, so this text has length 4
// and the pair begins at unit 2.
const std::u16string kWide = u"\u0416\u4E2D\U0001F600";

class UcStdCtrls : public TFormFixture {
protected:
  // Runs before each test, so no control or text carries over from one test to the next. The form
  // is shown and its queue emptied before a test adds controls and types, so the messages of its
  // first showing don't mix with the injected input.
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(20, 20, 420, 300);
    FForm->Show();
    HandleQueued();
  }
};

TEST_F(UcStdCtrls, EditTypesSelectsCutsAndPastesWideText) {
  auto* edit = Add<TUcEdit>(10, 10, 200, 24);
  auto* other = Add<TUcEdit>(10, 40, 200, 24);
  edit->SetFocus();
  HandleQueued();
  TypeAndHandle(u"ab" + kWide);
  EXPECT_EQ(edit->GetWideText(), u"ab" + kWide);
  // Four units to the left: the emoji is a surrogate pair of two units.
  for (int i = 0; i < 4; ++i)
    PressAndHandle(VK_LEFT, {VK_SHIFT});
  // The caret stood at unit 6, after "ab" and the four wide units. Extending left by four units
  // leaves the start at 2. A selection counted in characters would have needed only three steps.
  EXPECT_EQ(edit->GetWideSelStart(), 2);
  EXPECT_EQ(edit->GetWideSelLength(), 4);
  EXPECT_EQ(edit->GetWideSelText(), kWide);
  TypeAndHandle(u"\x18"); // Ctrl+X
  EXPECT_EQ(edit->GetWideText(), u"ab");
  other->SetFocus();
  HandleQueued();
  // The closing bracket shows where the paste leaves the caret: it must land behind the pasted
  // text, not replace it or come before it. The cut text reaches the second edit only through the
  // clipboard, so it must be stored there without loss.
  TypeAndHandle(u"<\x16>"); // Ctrl+V between two characters
  EXPECT_EQ(other->GetWideText(), u"<" + kWide + u">");
  // A selection over the surrogate pair has length 2.
  other->SetWideSelStart(3);
  // The units are "<" at 0, U+0416 at 1, U+4E2D at 2, the pair at 3 and 4, and ">" at 5. Start 3
  // with length 2 therefore takes exactly the pair.
  other->SetWideSelLength(2);
  EXPECT_EQ(other->GetWideSelText(), u"\U0001F600");
  // The qualified call reads the framework's narrow text. It must stay the ANSI conversion of the
  // wide text after typing, cutting and pasting, since framework code reads this one.
  EXPECT_EQ(other->TCustomEdit::GetText(), WideToAnsi(other->GetWideText()));
}

TEST_F(UcStdCtrls, EditShowsAWidePasswordCharacter) {
  auto* edit = Add<TUcEdit>(10, 10, 200, 24);
  edit->SetWideText(u"geheim");
  edit->SetPasswordChar(u'\u25CF');
  // The framework's password character is a single char and can't hold U+25CF, so it reports an
  // asterisk, while the window itself is given the full wide character. The two values differ on
  // purpose.
  EXPECT_EQ(edit->TCustomEdit::GetPasswordChar(), '*');
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  // It survives a new window.
  edit->SetCharCase(TEditCharCase::ecUpperCase);
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  // The upper-case setting leaves text already in the edit alone: it comes through the change of
  // window in lower case.
  EXPECT_EQ(edit->GetWideText(), u"geheim");
  // A change made through the framework directly wins.
  edit->TCustomEdit::SetPasswordChar('#');
  // The wide getter must notice that the narrow value was changed behind it and answer with that
  // one, not with the U+25CF it was given earlier.
  EXPECT_EQ(edit->GetPasswordChar(), u'#');
  // Zero turns masking off, and the window has to be told: it reports 0 instead of keeping the
  // previous character.
  edit->SetPasswordChar(0);
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(UcStdCtrls, MemoLinesAreAddedReplacedAndReadBack) {
  auto* memo = Add<TUcMemo>(10, 10, 380, 200);
  // Without wrapping, a line ends only at a line break, so line numbers and counts below don't
  // depend on the memo's width.
  memo->WordWrap = false;
  TUcStrings* lines = memo->GetLines();
  struct Case {
    const char* name;
    std::u16string text;
    std::function<void(TUcStrings*)> change;
    std::u16string result;
  };
  std::vector<Case> cases = {
      {"add after a last line without break", u"a" + kWide,
       [](TUcStrings* l) { l->Add(u"\u4E2D"); }, u"a" + kWide + u"\r\n\u4E2D"},
      {"add after a final break", u"a\r\n", [](TUcStrings* l) { l->Add(kWide); },
       u"a\r\n" + kWide + u"\r\n"},
      {"insert before a line", u"a\r\nb", [](TUcStrings* l) { l->Insert(1, kWide); },
       u"a\r\n" + kWide + u"\r\nb"},
      {"replace a line", u"a\r\nb\r\nc", [](TUcStrings* l) { l->Put(1, kWide); },
       u"a\r\n" + kWide + u"\r\nc"},
      {"replace a missing line", u"a", [](TUcStrings* l) { l->Put(5, kWide); }, u"a"},
      {"delete a line", u"a\r\n\u0416\r\nc", [](TUcStrings* l) { l->Delete(0); }, u"\u0416\r\nc"},
      {"delete the last line", u"\u0416\r\nc", [](TUcStrings* l) { l->Delete(1); }, u"\u0416\r\n"},
      // The framework's own line list changes lines in place too: the other lines never
      // pass through the ANSI code page.
      {"the framework inserts", u"\u0416\r\nc",
       [memo](TUcStrings*) { memo->GetAnsiLines()->Insert(1, "b"); }, u"\u0416\r\nb\r\nc"},
      {"the framework appends", u"\u0416", [memo](TUcStrings*) { memo->GetAnsiLines()->Add("b"); },
       u"\u0416\r\nb"},
      {"the framework replaces", u"\u0416\r\nc",
       [memo](TUcStrings*) { memo->GetAnsiLines()->Put(1, "b"); }, u"\u0416\r\nb"},
      {"clear", u"\u0416\r\nc", [](TUcStrings* l) { l->Clear(); }, u""},
      {"lone line feeds become CR LF", u"", [](TUcStrings* l) { l->SetTextStr(u"x\ny\rz"); },
       u"x\r\ny\r\nz"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the starting text afresh, so no case depends on what the one before it left. The same
    // lines object serves all the cases and must follow the memo's current text rather than keep a
    // copy of its own.
    memo->SetWideText(c.text);
    c.change(lines);
    EXPECT_EQ(memo->GetWideText(), c.result);
  }
  // Two breaks in a row make an empty middle line, which counts: three lines, not two.
  memo->SetWideText(u"eins \u0416\r\n\r\n" + kWide);
  EXPECT_EQ(lines->GetCount(), 3);
  EXPECT_EQ(lines->Get(0), u"eins \u0416");
  EXPECT_EQ(lines->Get(1), u""); // a line of no characters
  EXPECT_EQ(lines->Get(2), kWide);
  // An index past the last line reads as an empty string and doesn't throw, unlike the list box
  // items tested further down.
  EXPECT_EQ(lines->Get(7), u"");
  EXPECT_EQ(lines->GetTextStr(), memo->GetWideText());
  // Setting the same text again changes nothing.
  int changes = 0;
  // Hooked up only after the text is in place, so the counter sees nothing but the assignment that
  // follows.
  memo->OnChange = [&](TObject*) { ++changes; };
  // The argument has single line feeds where the memo holds CR LF. It can count as the same text
  // only if the breaks are converted before the comparison; comparing the raw strings would find a
  // difference and fire the change event.
  lines->SetTextStr(u"eins \u0416\n\n" + kWide);
  EXPECT_EQ(changes, 0);
}

TEST_F(UcStdCtrls, MemoTakesTypedLinesAndSelectsInUnits) {
  auto* memo = Add<TUcMemo>(10, 10, 380, 200);
  memo->SetFocus();
  HandleQueued();
  TypeAndHandle(kWide + u"\r" + u"zwei");
  EXPECT_EQ(memo->GetLines()->Get(0), kWide);
  EXPECT_EQ(memo->GetLines()->Get(1), u"zwei");
  // Unit 1 with length 1 is U+4E2D alone. Cutting it must join the characters around it and leave
  // the surrogate pair whole.
  memo->SetWideSelStart(1);
  memo->SetWideSelLength(1);
  EXPECT_EQ(memo->GetWideSelStart(), 1);
  EXPECT_EQ(memo->GetWideSelLength(), 1);
  TypeAndHandle(u"\x18");
  EXPECT_EQ(memo->GetLines()->Get(0), u"\u0416\U0001F600");
  // The cut has to offer the Unicode format; with ANSI text alone the character could be lost on
  // the clipboard.
  ASSERT_TRUE(Clipboard()->HasFormat(CF_UNICODETEXT));
}

} // namespace

namespace {

// The pixels of a label painted on a bitmap of its size.
std::vector<uint32_t> Painted(TUcLabel* label) {
  TBitmap b;
  b.SetSize(label->GetWidth(), label->GetHeight());
  // A label has no window of its own. Passing a device context as the first parameter of WM_PAINT
  // makes it paint there, which gives the test its pixels without a screen.
  label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(b.GetCanvas()->GetHandle()), 0);
  return b.ReadPixels();
}

// The pixels of text drawn with DrawTextW and flags on the label's background and font.
std::vector<uint32_t> Drawn(TUcLabel* label, const std::u16string& text, UINT flags) {
  TBitmap b;
  b.SetSize(label->GetWidth(), label->GetHeight());
  TCanvas* c = b.GetCanvas();
  // Filled in the label's own colour, so that the comparison with the label's painted pixels
  // covers the background as well as the letters.
  c->GetBrush()->SetColor(label->GetColor());
  RECT r{0, 0, label->GetWidth(), label->GetHeight()};
  c->FillRect(r);
  // A clear brush lets the text be drawn over the filled background without a box of its own
  // behind the letters.
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  c->SetFont(label->GetFont());
  DrawTextW(c->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r, flags);
  return b.ReadPixels();
}

TEST_F(UcStdCtrls, LabelShortensItsTextWithEachEllipsis) {
  auto* label = Add<TUcLabel>(10, 10, 10, 10);
  // Must come before the bounds are set: a label that sizes itself would grow to fit its caption,
  // and there would be nothing to shorten.
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 90, 16);
  // Has both separators and blanks, so shortening by path, at the end and by word each has a place
  // to act, and is far too long for a width of 90.
  const std::u16string path = u"/heim/\u0416\u0416\u0416/ordner/datei mit langem namen.txt";
  struct Case {
    TEllipsisPosition position;
    UINT flag;
  };
  for (auto c : {Case{TEllipsisPosition::epPathEllipsis, DT_PATH_ELLIPSIS},
                 Case{TEllipsisPosition::epEndEllipsis, DT_END_ELLIPSIS},
                 Case{TEllipsisPosition::epWordEllipsis, DT_WORD_ELLIPSIS}}) {
    SCOPED_TRACE(static_cast<int>(c.position));
    label->SetCaption(path);
    label->SetEllipsisPosition(c.position);
    auto painted = Painted(label);
    // The label must match the system's own drawing with the same flag, pixel for pixel. The
    // second check proves the text really was shortened: if it fitted, drawing with and without
    // the flag would give the same picture and the first check would mean nothing.
    EXPECT_EQ(painted, Drawn(label, path, c.flag));
    EXPECT_NE(painted, Drawn(label, path, 0));
  }
}

TEST_F(UcStdCtrls, WrappedLabelLosesWholeWordsUntilTheRestFits) {
  auto* label = Add<TUcLabel>(10, 10, 10, 10);
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetEllipsisPosition(TEllipsisPosition::epEndEllipsis);
  TBitmap measure;
  // The label's own font is used for measuring, because the widths worked out below decide which
  // words fit.
  measure.GetCanvas()->SetFont(label->GetFont());
  int dots = WideCanvasTextWidth(measure.GetCanvas(), u"...");
  int height = WideCanvasTextHeight(measure.GetCanvas(), u"W");
  // Room for "eins zwei..." beside the width of "...", not for "eins zwei drei...".
  int width = WideCanvasTextWidth(measure.GetCanvas(), u"eins zwei...") + dots + 2;
  // Guards the set-up. The room left is width minus dots, that is the width of "eins zwei..." plus
  // 2 pixels. If a font made "eins zwei drei..." fit into it too, the expected text below would be
  // wrong.
  ASSERT_GT(WideCanvasTextWidth(measure.GetCanvas(), u"eins zwei drei..."), width - dots);
  // The height is that of one line. The wrapped caption therefore can't escape into a second line,
  // and words have to go.
  label->SetBounds(10, 10, width, height);
  label->SetCaption(u"eins zwei drei \u0416\u0416 f\u00FCnf sechs");
  // Words drop from the end one by one, first "sechs", then the word before it, until "eins
  // zwei..." is left. The dots follow a whole word, where plain end shortening could cut inside
  // one.
  EXPECT_EQ(Painted(label),
            Drawn(label, u"eins zwei...", DT_EXPANDTABS | DT_WORDBREAK | DT_END_ELLIPSIS));
}

TEST_F(UcStdCtrls, AutoSizedLabelsMeasureOneLineWhenEmptyAndTheAmpersandAsABlank) {
  auto* label = Add<TUcLabel>(10, 10, 10, 10);
  TBitmap measure;
  measure.GetCanvas()->SetFont(label->GetFont());
  TCanvas* c = measure.GetCanvas();
  label->SetCaption(u"");
  // An empty caption would measure as no height at all, so the height of one line is used and the
  // label doesn't collapse.
  EXPECT_EQ(label->GetHeight(), WideCanvasTextHeight(c, u"W"));
  label->SetCaption(u"&");
  // A lone ampersand marks an accelerator with no letter after it. It would show nothing, so the
  // width of a blank is taken.
  EXPECT_EQ(label->GetWidth(), WideCanvasTextWidth(c, u" "));
  label->ShowAccelChar = false;
  // The caption is "&" already. Going through another text makes the next assignment a real
  // change, so the width is measured with the ampersand now taken literally.
  label->SetCaption(u"&&");
  label->SetCaption(u"&");
  EXPECT_EQ(label->GetWidth(), WideCanvasTextWidth(c, u"&"));
  label->SetCaption(u"\u4E2D\u6587");
  EXPECT_EQ(label->GetWidth(), WideCanvasTextWidth(c, u"\u4E2D\u6587"));
}

TEST_F(UcStdCtrls, DisabledLabelIsDrawnEmbossed) {
  auto* label = Add<TUcLabel>(10, 10, 10, 10);
  label->SetCaption(u"\u0416 Grau");
  // Pixels lighter than the button face (the highlight copy) and near black.
  auto lighter = [](const std::vector<uint32_t>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
      return ((p >> 16) & 0xFF) > 0xE8 && ((p >> 8) & 0xFF) > 0xE8 && (p & 0xFF) > 0xE8;
    });
  };
  auto dark = [](const std::vector<uint32_t>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(),
                         [](uint32_t p) { return (p & 0xFFFFFF) < 0x404040; });
  };
  auto enabled = Painted(label);
  // The same label is painted before and after, at the same size, so the enabled state is the only
  // thing that can make the pixels differ.
  label->SetEnabled(false);
  auto disabled = Painted(label);
  // Enabled text has dark pixels and no light ones. Embossed text is the reverse: a highlight copy
  // lighter than the face and nothing near black. Checking both counts both times rules out a
  // label that merely gains a highlight or merely fades.
  EXPECT_EQ(lighter(enabled), 0);
  EXPECT_GT(dark(enabled), 5);
  EXPECT_GT(lighter(disabled), 5);
  EXPECT_EQ(dark(disabled), 0);
}

TEST_F(UcStdCtrls, AcceleratorsOfWideCaptionsClickFocusAndToggle) {
  auto* edit = Add<TUcEdit>(200, 10, 100, 24);
  auto* label = Add<TUcLabel>(10, 10, 100, 20);
  label->SetCaption(u"&\u0428rift");
  // A label can't take the focus itself, so its accelerator hands the focus to this control.
  label->FocusControl = edit;
  auto* button = Add<TUcButton>(10, 40, 100, 25);
  button->SetCaption(u"&\u0414\u0430\u0442\u0430");
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* check = Add<TUcCheckBox>(10, 70, 100, 20);
  check->SetCaption(u"\u0426 &\u0424");
  auto* radio = Add<TUcRadioButton>(10, 100, 100, 20);
  radio->SetCaption(u"&\u042F");
  // The form has no menu: characters typed while a control that takes none has the focus
  // are accelerators, as in a dialog.
  button->SetFocus();
  HandleQueued();
  TypeAndHandle(u"\u0434"); // lower case matches the upper-case accelerator
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->Focused());
  TypeAndHandle(u"\u0444");
  EXPECT_TRUE(check->Focused());
  EXPECT_TRUE(check->GetChecked());
  TypeAndHandle(u"\u044F");
  EXPECT_TRUE(radio->Focused());
  // The accelerator only moves the focus to the radio button and doesn't choose it, while the
  // check box above was both focused and toggled.
  EXPECT_FALSE(radio->GetChecked());
  TypeAndHandle(u"\u0426"); // the first letter of "Ц &Ф" is no accelerator
  EXPECT_TRUE(radio->Focused());
  EXPECT_TRUE(check->GetChecked());
  // A disabled control must ignore its accelerator altogether: neither the focus nor the check
  // mark may change.
  check->SetEnabled(false);
  TypeAndHandle(u"\u0444");
  EXPECT_TRUE(radio->Focused());
  EXPECT_TRUE(check->GetChecked());
  TypeAndHandle(u"\u0448");
  EXPECT_TRUE(edit->Focused());
  // Typed into the edit the character is text; with Alt it is the accelerator.
  TypeAndHandle(u"\u0434");
  // The button's accelerator letter was just typed into the edit. The click count stays at 1
  // because the edit wants characters and so takes the letter before it is tried as an
  // accelerator.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->GetWideText(), u"\u0434");
  // Alt is held down over the typed character and released afterwards; without the release, later
  // input would still count as typed with Alt. The letter must then click the button and not also
  // appear in the edit.
  WinDriver::Key(VK_MENU, true);
  TypeAndHandle(u"\u0434");
  WinDriver::Key(VK_MENU, false);
  HandleQueued();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(edit->GetWideText(), u"\u0434");
  EXPECT_EQ(button->TControl::GetCaption(), WideToAnsi(u"&\u0414\u0430\u0442\u0430"));
}

} // namespace

namespace {

// Reads the items one at a time through the list's public access, in order, so a test can compare
// a whole list at once and sees lost, doubled or misplaced items.
std::vector<std::u16string> Items(TUcStrings* list) {
  std::vector<std::u16string> r;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    r.push_back(list->Get(i));
  return r;
}

TEST_F(UcStdCtrls, ListAndComboItemsWithWideTextsSurviveANewWindow) {
  const std::vector<std::u16string> texts = {u"\u0416\u0443\u043A", kWide, u"\u4E2D\u6587 b"};
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  for (auto& t : texts) {
    combo->GetItems()->Add(t);
    list->GetItems()->Add(t);
  }
  combo->SetItemIndex(1);
  // Matches none of the items, so it can't be rebuilt from the selected one. The typed text and
  // item index 1 must each be carried over to the new window separately.
  combo->SetWideText(u"eigener \u0416 Text");
  list->SetItemIndex(2);
  combo->SetStyle(TComboBoxStyle::csSimple); // a new window
  list->SetMultiSelect(true);                // a new window
  EXPECT_EQ(Items(combo->GetItems()), texts);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetWideText(), u"eigener \u0416 Text");
  EXPECT_EQ(Items(list->GetItems()), texts);
  EXPECT_EQ(list->GetItemIndex(), 2);
  // Found without regard to case; a list box item that does not exist is an error.
  EXPECT_EQ(combo->GetItems()->IndexOf(u"\u0436\u0423\u043A"), 0);
  // The last letter differs only in case from the stored item, which is enough for a match here
  // too.
  EXPECT_EQ(list->GetItems()->IndexOf(u"\u4E2D\u6587 B"), 2);
  EXPECT_EQ(combo->GetItems()->Get(9), u"");
  EXPECT_THROW(list->GetItems()->Get(9), EStringListError);
  combo->GetItems()->Clear();
  EXPECT_EQ(combo->GetItems()->GetCount(), 0);
  // Clearing the items leaves the edit field alone: what the user typed isn't part of the list.
  EXPECT_EQ(combo->GetWideText(), u"eigener \u0416 Text");
}

// What the window itself holds: the memo's whole text, the combo box's items.
std::u16string WindowText(HWND window) {
  // One unit more than the length, because the system also writes a terminating zero. The call
  // answers the number of units copied without it, so the resize cuts it off; an empty window
  // gives a buffer of one unit and then an empty string.
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

// Asks the window by message instead of the control's item list, so a test notices when the two
// differ. As with the window text, each buffer has one unit for the terminating zero, trimmed off
// by the length the message answers.
std::vector<std::u16string> ComboWindowItems(HWND combo) {
  std::vector<std::u16string> r;
  const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (WPARAM i = 0; i < WPARAM(count); ++i) {
    std::u16string t(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, u'\0');
    t.resize(size_t(SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(t.data()))));
    r.push_back(t);
  }
  return r;
}

TEST_F(UcStdCtrls, AssignedWideListsBecomeTheMemoLinesAndTheComboItems) {
  auto* memo = Add<TUcMemo>(10, 10, 380, 120);
  memo->WordWrap = false;
  auto* combo = Add<TUcComboBox>(10, 140, 200, 24);
  TObject marks[3];
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    std::u16string memoText; // the memo's text afterwards
  } cases[] = {
      {"wide lines",
       {u"eins \u0416", kWide, u"\u05E9\u05DC\u05D5\u05DD end"},
       u"eins \u0416\r\n" + kWide + u"\r\n\u05E9\u05DC\u05D5\u05DD end\r\n"},
      {"an empty line between", {u"\u4E2D", u"", u"b"}, u"\u4E2D\r\n\r\nb\r\n"},
      {"one line", {kWide}, kWide + u"\r\n"},
      {"no line", {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content is there to be replaced. Four old items are more than the three lines of the
    // longest case, so an assignment that only overwrote and never removed would leave some
    // behind.
    memo->SetWideText(u"old \u0416\r\nlines");
    combo->GetItems()->Clear();
    for (const char16_t* old : {u"old", u"\u0416 items", u"three", u"four"})
      combo->GetItems()->Add(old);
    combo->SetWideText(u"typed \u4E2D");
    // Lives for one round only, so each assignment starts from a new source. The marks are
    // declared outside the loop and stay valid as the items' objects.
    TUcStringList source;
    for (size_t i = 0; i < c.lines.size(); ++i)
      source.AddObject(c.lines[i], &marks[i]);

    memo->SetLines(&source);
    combo->SetItems(&source);

    EXPECT_EQ(Items(memo->GetLines()), c.lines);
    // After an assignment every line ends with a break, the last one too: one line gives its text
    // plus CR LF. An empty list gives an empty text, not a lone break.
    EXPECT_EQ(memo->GetWideText(), c.memoText);
    // Compares the window's own text as well, so a right answer from the control can't hide a
    // window that was never updated.
    EXPECT_EQ(WindowText(memo->GetHandle()), c.memoText);
    EXPECT_EQ(Items(combo->GetItems()), c.lines);
    EXPECT_EQ(ComboWindowItems(combo->GetHandle()), c.lines);
    ASSERT_EQ(combo->GetAnsiItems()->GetCount(), int32_t(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The framework's own list holds the items' ANSI forms and their objects.
      EXPECT_EQ(combo->GetAnsiItems()->Get(int32_t(i)), WideToAnsi(c.lines[i]));
      EXPECT_EQ(combo->GetItems()->GetObject(int32_t(i)), &marks[i]);
    }
    // The text typed into the combo box stays.
    EXPECT_EQ(combo->GetWideText(), u"typed \u4E2D");
    // The source list is left as it was.
    EXPECT_EQ(Items(&source), c.lines);
  }
  // One memo's lines copied into another control.
  auto* other = Add<TUcMemo>(10, 180, 380, 80);
  // This text has no break at its end, yet the memo it is assigned to gets one: assigning copies
  // lines, not the raw text.
  memo->GetLines()->SetTextStr(u"a \u0416\r\n" + kWide);
  other->SetLines(memo->GetLines());
  combo->SetItems(memo->GetLines());
  EXPECT_EQ(other->GetWideText(), u"a \u0416\r\n" + kWide + u"\r\n");
  EXPECT_EQ(ComboWindowItems(combo->GetHandle()),
            (std::vector<std::u16string>{u"a \u0416", kWide}));
}

TEST_F(UcStdCtrls, SortedListsOrderItemsByTheirWideTexts) {
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  // The combo box sorts while items are added, the list box only once they are all in. Both ways
  // must end in the same order.
  combo->SetSorted(true);
  const std::vector<std::u16string> added = {
      u"\u0436\u0443\u043A", u"b", u"\u0430\u0438\u0441\u0442", u"\u0411\u0435\u0433", u"a"};
  for (auto& t : added) {
    combo->GetItems()->Add(t);
    list->GetItems()->Add(t);
  }
  // The unsorted list box is sorted afterwards (a new window).
  list->SetSorted(true);
  // Case doesn't count: the word with the capital U+0411 stands after the one beginning with
  // U+0430, though its code is lower. A comparison by code units, or of ANSI forms with lost
  // characters, would give another order.
  const std::vector<std::u16string> sorted = {u"a", u"b", u"\u0430\u0438\u0441\u0442",
                                              u"\u0411\u0435\u0433", u"\u0436\u0443\u043A"};
  EXPECT_EQ(Items(combo->GetItems()), sorted);
  EXPECT_EQ(Items(list->GetItems()), sorted);
  // An item added later goes to its place, and the index answered is that place.
  EXPECT_EQ(combo->GetItems()->Add(u"\u0432"), 4);
  EXPECT_EQ(list->GetItems()->Add(u"\u0432"), 4);
  EXPECT_EQ(combo->GetItems()->Get(4), u"\u0432");
  // The framework's own list follows the window's order.
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(combo->GetAnsiItems()->Get(i), WideToAnsi(combo->GetItems()->Get(i)));
    EXPECT_EQ(list->GetAnsiItems()->Get(i), WideToAnsi(list->GetItems()->Get(i)));
  }
  combo->SetStyle(TComboBoxStyle::csDropDownList); // a new window keeps the order
  EXPECT_EQ(combo->GetItems()->Get(5), u"\u0436\u0443\u043A");
}

TEST_F(UcStdCtrls, ListBoxExchangeMoveAndPutKeepObjectsAndSelection) {
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  TObject a, b, c;
  list->GetItems()->AddObject(u"\u0430", &a);
  list->GetItems()->AddObject(u"\u0431", &b);
  list->GetItems()->AddObject(u"\u0432", &c);
  list->SetItemIndex(0);
  // The text, the object and the selection travel together: the selected first item ends at index
  // 2, and the selection follows it there.
  list->GetItems()->Exchange(0, 2);
  EXPECT_EQ(Items(list->GetItems()),
            (std::vector<std::u16string>{u"\u0432", u"\u0431", u"\u0430"}));
  EXPECT_EQ(list->GetItems()->GetObject(2), &a);
  EXPECT_EQ(list->GetItemIndex(), 2);
  // Takes the first item out and puts it in at index 1, so the second moves up to 0. The selected
  // item at 2 is outside the range and keeps its index.
  list->GetItems()->Move(0, 1);
  EXPECT_EQ(Items(list->GetItems()),
            (std::vector<std::u16string>{u"\u0431", u"\u0432", u"\u0430"}));
  EXPECT_EQ(list->GetItems()->GetObject(1), &c);
  // Replaces the text only. A list box window has no message to change an item's text in place, so
  // the object and the selection have to be kept on purpose.
  list->GetItems()->Put(1, kWide);
  EXPECT_EQ(list->GetItems()->Get(1), kWide);
  EXPECT_EQ(list->GetItems()->GetObject(1), &c);
  EXPECT_EQ(list->GetItemIndex(), 2);
}

TEST_F(UcStdCtrls, VirtualListBoxAsksOnDataForItsTexts) {
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  list->SetStyle(TListBoxStyle::lbVirtual);
  // The count can be set only in the virtual style, so the style comes first. The window then
  // stores no texts and must ask for each one.
  list->SetCount(3);
  HWND h = list->GetHandle();
  char16_t buffer[32] = {};
  EXPECT_EQ(SendMessageW(h, LB_GETTEXTLEN, 1, 0), LB_ERR); // no handler
  list->OnData = [](TWinControl*, int32_t index, std::u16string& data) {
    data = u"\u0417\u0430\u043F\u0438\u0441\u044C " +
           std::u16string(1, static_cast<char16_t>(u'0' + index));
  };
  // Six letters, a blank and the digit make 8 units.
  EXPECT_EQ(SendMessageW(h, LB_GETTEXTLEN, 1, 0), 8);
  EXPECT_EQ(SendMessageW(h, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 8);
  EXPECT_EQ(std::u16string(buffer), u"\u0417\u0430\u043F\u0438\u0441\u044C 2");
  // The valid indexes are 0 to 2. The handler would answer 3 without complaint, so the range has
  // to be checked before it is asked; the same holds for -1.
  EXPECT_EQ(SendMessageW(h, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
  EXPECT_EQ(SendMessageW(h, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0), LB_ERR);
}

TEST_F(UcStdCtrls, ComboTypeAheadSelectsWithinThePause) {
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  // This style has no edit field, so typed letters search the items instead of becoming text.
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  for (auto t : {u"\u0410\u043B\u044C\u0444\u0430", u"\u0411\u0435\u0442\u0430",
                 u"\u0411\u0435\u0440\u043D", u"\u042D\u0445\u043E"})
    combo->GetItems()->Add(t);
  int selects = 0;
  combo->OnSelect = [&](TObject*) { ++selects; };
  combo->SetFocus();
  HandleQueued();
  TypeAndHandle(u"\u0431"); // Б...: the first item beginning with it
  EXPECT_EQ(combo->GetItemIndex(), 1);
  WinDriver::AdvanceClock(1000);
  TypeAndHandle(u"\u0435\u0440"); // "бер" within the pause
  EXPECT_EQ(combo->GetItemIndex(), 2);
  // Three letters were typed but only two selections made. The first letter picks item 1, the
  // second still fits item 1 and changes nothing, the third moves on to item 2.
  EXPECT_EQ(selects, 2);
  // The clock is advanced by hand, so nothing really waits. A gap of 1000 still continued the
  // search above; 1250 starts a new one. Continued, the search would look for four letters that no
  // item begins with.
  WinDriver::AdvanceClock(1250);
  TypeAndHandle(u"\u044D"); // a pause: the search starts again from this letter alone
  EXPECT_EQ(combo->GetItemIndex(), 3);
  EXPECT_EQ(combo->GetWideText(), u"\u042D\u0445\u043E");
}

TEST_F(UcStdCtrls, ComboEditFieldCompletesToTheFirstMatchingItem) {
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  for (auto t : {u"\u0411\u0435\u0442\u0430", u"\u0411\u0435\u0440\u043D", u"Echo"})
    combo->GetItems()->Add(t);
  combo->SetFocus();
  HandleQueued();
  TypeAndHandle(u"\u0431\u0435"); // completed, the added part selected
  // The two typed letters keep their lower case though the item begins with a capital; only the
  // missing rest is taken from the item. It is selected from 2 to 4, so the next key replaces it.
  EXPECT_EQ(combo->GetWideText(), u"\u0431\u0435\u0442\u0430");
  DWORD a = 0, b = 0;
  SendMessageW(combo->GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a),
               reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 4u);
  // Replaces the selected rest, which leaves three letters. These no longer fit the first item,
  // and the second one completes them.
  TypeAndHandle(u"\u0440");
  EXPECT_EQ(combo->GetWideText(), u"\u0431\u0435\u0440\u043D");
  EXPECT_EQ(combo->GetItemIndex(), 1);
  // If the text were completed again after a backspace, the removed letter would come straight
  // back and the user could never shorten the text.
  TypeAndHandle(u"\b"); // backspace is never consumed: it removes the selected completion
  EXPECT_EQ(combo->GetWideText(), u"\u0431\u0435\u0440");
  TypeAndHandle(u"x");
  EXPECT_EQ(combo->GetWideText(), u"\u0431\u0435\u0440x");
}

} // namespace

namespace {

TEST_F(UcStdCtrls, OwnerDrawnComboBoxesDrawEachItemThroughDrawItem) {
  auto* combo = Add<TUcComboBox>(10, 10, 200, 24);
  combo->SetStyle(TComboBoxStyle::csOwnerDrawVariable);
  std::vector<int32_t> measured;
  combo->OnMeasureItem = [&](TWinControl* control, int32_t index, int32_t& height) {
    EXPECT_EQ(control, combo);
    measured.push_back(index);
    // Gives the rows heights of 16, 20 and 24, so a row drawn at another row's height or place
    // shows up below.
    height = 16 + 4 * index;
  };
  const std::u16string texts[] = {u"\u0416\u0443\u043A \u03A9", u"\u05E2\u05D1\u05E8\u05D9\u05EA",
                                  kWide};
  for (const auto& t : texts)
    combo->GetItems()->Add(t);
  combo->SetItemIndex(1);
  EXPECT_EQ(measured, (std::vector<int32_t>{0, 1, 2}));
  combo->SetDroppedDown(true);
  HandleQueued();
  RECT wr{};
  GetWindowRect(combo->GetHandle(), &wr);
  // The dropped list is a window of its own, found by a point just under the combo box. The check
  // after it makes sure that the point didn't hit the combo box itself.
  HWND drop = WindowFromPoint(POINT{wr.left + 100, wr.bottom + 5});
  ASSERT_NE(drop, combo->GetHandle());
  SavePictureToLookAt("uc-combo-owner-drawn-list", drop);
  // The default drawing writes each item's wide text on its row.
  int w = 0, h = 0;
  std::vector<uint32_t> shown = WinDriver::Capture(drop, w, h);
  // The step adds the height of the row just finished before the row number goes up, so the tops
  // are 0, 16 and 36. The other order would add the next row's height.
  for (int row = 0, top = 0; row < 3; top += 16 + 4 * row, ++row) {
    int ink = 0;
    // Taken from the right end of each row, not once for the list: the selected row has a
    // background of its own and would otherwise count as ink throughout.
    const uint32_t background = shown[static_cast<size_t>(top * w + w - 1)] & 0xFFFFFF;
    for (int y = top; y < top + 16 + 4 * row && y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((shown[static_cast<size_t>(y * w + x)] & 0xFFFFFF) != background) ++ink;
    EXPECT_GT(ink, 10) << row;
  }
  struct Call {
    int32_t index;
    RECT rect;
    TOwnerDrawState state;
  };
  std::vector<Call> calls;
  combo->OnDrawItem = [&](TWinControl*, int32_t index, RECT rect, TOwnerDrawState state) {
    calls.push_back({index, rect, state});
  };
  // The list was already drawn before the handler was set. Both windows are marked for redrawing
  // so that the handler sees the items of the list and the edit field's item.
  InvalidateRect(drop, nullptr, TRUE);
  InvalidateRect(combo->GetHandle(), nullptr, TRUE);
  HandleQueued();
  std::vector<Call> list, field;
  // One handler serves both windows, and the state flag alone tells the field's item from the
  // list's rows.
  for (const Call& c : calls)
    (c.state & odComboBoxEdit ? field : list).push_back(c);
  ASSERT_EQ(list.size(), 3u);
  // From the top of the dropped list's client area, inside its one-pixel frame.
  for (int32_t i = 0, top = 0; i < 3; top += 16 + 4 * i, ++i) {
    EXPECT_EQ(list[i].index, i);
    EXPECT_EQ(list[i].rect.top, top);
    EXPECT_EQ(list[i].rect.bottom - list[i].rect.top, 16 + 4 * i);
    EXPECT_EQ((list[i].state & odSelected) != 0, i == 1);
  }
  ASSERT_FALSE(field.empty());
  // The field may be drawn more than once, so only the last call counts: it must show the selected
  // item.
  EXPECT_EQ(field.back().index, 1);
  combo->SetDroppedDown(false);
  HandleQueued();
}

TEST_F(UcStdCtrls, OwnerDrawnListItemsAreDrawnWithTheirWideTexts) {
  auto* list = Add<TUcListBox>(10, 10, 150, 80);
  list->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
  list->GetItems()->Add(u"\u0416\u0443\u043A \u03A9");
  list->GetItems()->Add(u"\u05E2\u05D1\u05E8\u05D9\u05EA");
  HandleQueued();
  int w = 0, h = 0;
  std::vector<uint32_t> shown = WinDriver::Capture(FForm->GetHandle(), w, h);
  // Item 1 as the list shows it, against its text drawn by hand at 2 pixels in.
  RECT item = list->ItemRect(1);
  // Both points are in screen coordinates; their difference is the item's place in the form's
  // client area.
  POINT origin = list->ClientToScreen(POINT{item.left, item.top});
  POINT formOrigin = FForm->ClientToScreen(POINT{0, 0});
  TBitmap expected;
  expected.SetSize(item.right - item.left, item.bottom - item.top);
  TCanvas* c = expected.GetCanvas();
  c->GetBrush()->SetColor(list->GetColor());
  RECT r{0, 0, item.right - item.left, item.bottom - item.top};
  c->FillRect(r);
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  c->SetFont(list->GetFont());
  // Moved in only after the fill, so the background still covers the item's full width.
  r.left += 2;
  DrawTextW(c->GetHandle(), u"\u05E2\u05D1\u05E8\u05D9\u05EA", 5, &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  std::vector<uint32_t> want = expected.ReadPixels();
  int differing = 0;
  for (int y = 0; y < expected.GetHeight(); ++y)
    for (int x = 0; x < expected.GetWidth(); ++x) {
      int fx = origin.x - formOrigin.x + x, fy = origin.y - formOrigin.y + y;
      // Masks off the top byte, which holds no colour, so that only red, green and blue are
      // compared.
      if ((want[static_cast<size_t>(y * expected.GetWidth() + x)] & 0xFFFFFF) !=
          (shown[static_cast<size_t>(fy * w + fx)] & 0xFFFFFF))
        ++differing;
    }
  EXPECT_EQ(differing, 0);
}

} // namespace

namespace {

TEST_F(UcStdCtrls, LabelShowsTheShortPartOfItsWideHint) {
  auto* label = Add<TUcLabel>(10, 10, 100, 20);
  label->SetHint(
      u"\u041A\u0440\u0430\u0442\u043A\u043E \u03A9|\u0414\u043B\u0438\u043D\u043D\u043E");
  // Filled in by hand as the application would do before showing a hint, which tests the label's
  // answer without mouse moves or waiting.
  THintInfo info;
  info.HintControl = label;
  info.HintWindowClass = THintWindowClassOf<THintWindow>{};
  // Starts with the whole narrow hint, both parts. The label must cut it at the bar, and it passes
  // the wide text along in the hint data, since the narrow string can't hold it.
  info.HintStr = label->TControl::GetHint();
  label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, WideToAnsi(u"\u041A\u0440\u0430\u0442\u043A\u043E \u03A9"));
  EXPECT_TRUE(IsLayerHintData(info.HintData));
}

} // namespace

namespace {

// Reads a form stream's properties into a wide edit (its stream properties only).
class EditReader : public IStreamPersist {
public:
  explicit EditReader(TUcEdit* edit) : FEdit(edit) {}
  // Passes the filer straight to the edit, so the test runs the edit's own definitions of its
  // stored properties.
  void DefineProperties(TFiler* filer) override { FEdit->DefineProperties(filer); }
  bool ReadProperty(TReader&, const std::string&) override { return false; }
  void WriteProperties(TWriter&) override {}

private:
  TUcEdit* FEdit;
};

TEST_F(UcStdCtrls, StoredWidePasswordCharacterIsReadIntoTheEdit) {
  auto* edit = Add<TUcEdit>(10, 10, 100, 24);
  // Writes a small property list: each name is followed by its value, and an empty name ends the
  // list. The position goes back to the start before reading. The second property must be read
  // past without reaching the edit's text, which the last check of the test confirms.
  auto read = [&](const std::u16string& value) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteName("PasswordCharW");
    writer.WriteWideString(value);
    writer.WriteName("TextW");
    writer.WriteString("dropped");
    writer.WriteName("");
    stream.SetPosition(0);
    TReader reader(&stream);
    EditReader target(edit);
    reader.ReadProperties(&target);
  };
  read(u"\u25CF");
  EXPECT_EQ(edit->GetPasswordChar(), u'\u25CF');
  EXPECT_EQ(SendMessageW(edit->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  // An empty string stands for no password character. A string of two characters has no meaning
  // here and is refused with a read error.
  read(u"");
  EXPECT_EQ(edit->GetPasswordChar(), 0);
  EXPECT_THROW(read(u"ab"), EReadError);
  EXPECT_EQ(edit->GetWideText(), u"");
}

} // namespace

namespace {

TEST_F(UcStdCtrls, ComboEditKeysReachTheFrameworkBeforeTheEditField) {
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  // Completion would add text of its own to the field and blur which keys got through.
  combo->AutoComplete = false;
  std::vector<int> previewed, pressed;
  FForm->SetKeyPreview(true);
  FForm->OnKeyPress = [&](TObject*, char& key) {
    // char may be signed, and 255 would then be recorded as -1; the cast keeps it comparable.
    previewed.push_back(static_cast<unsigned char>(key));
    if (key == '#') key = 0; // the form takes it
  };
  combo->OnKeyPress = [&](TObject*, char& key) {
    pressed.push_back(static_cast<unsigned char>(key));
    if (key == 'x') key = 0; // the combo box takes it
  };
  combo->SetFocus();
  HandleQueued();
  TypeAndHandle(u"a#\u4E2Dx");
  // A character beyond the ANSI range reaches the framework as 255 and the field whole.
  EXPECT_EQ(previewed, (std::vector<int>{'a', '#', 255, 'x'}));
  // The form sees the key first, and a key it sets to zero goes no further, so "#" is missing
  // here. The "x" gets this far but is stopped before the field, which leaves only "a" and U+4E2D
  // as text.
  EXPECT_EQ(pressed, (std::vector<int>{'a', 255, 'x'}));
  EXPECT_EQ(combo->GetWideText(), u"a\u4E2D");
  HWND edit = combo->GetEditHandle();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(IsWindowUnicode(edit));
  // An input method's character is typed as WM_CHAR; the text messages pass straight on.
  SendMessageW(edit, WM_IME_CHAR, u'\u0416', 0);
  EXPECT_EQ(combo->GetWideText(), u"a\u4E2D\u0416");
  // Shows that the input method's character took the same way through the key event as a typed
  // one, and didn't slip into the field directly.
  EXPECT_EQ(pressed.back(), 255);
  char16_t buffer[16] = {};
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"a\u4E2D\u0416");
  // A new window keeps the field Unicode and its keys going through the framework.
  combo->SetStyle(TComboBoxStyle::csSimple);
  EXPECT_TRUE(IsWindowUnicode(combo->GetEditHandle()));
  combo->SetFocus();
  HandleQueued();
  // Puts the caret behind the existing text, so the result doesn't depend on where the new window
  // left it.
  PressAndHandle(VK_END);
  TypeAndHandle(u"\u0431x");
  EXPECT_EQ(combo->GetWideText(), u"a\u4E2D\u0416\u0431");
}

// A combo box whose own handling asks for its window to go while the window is already
// being destroyed.
class ReenteringCombo : public TUcComboBox {
public:
  using TUcComboBox::TUcComboBox;
  // Switched on only around the change of style, so the combo box is destroyed in the usual way
  // when the form goes.
  bool Reenter = false;

protected:
  void WndProc(TMessage& message) override {
    // Asks for the destruction before the base class has handled the message, so the clean-up is
    // entered a second time while the first is still under way.
    if (message.Msg == WM_DESTROY && Reenter) DestroyWnd();
    TUcComboBox::WndProc(message);
  }
};

TEST_F(UcStdCtrls, ComboBoxWindowGoingAwayKeepsItemsOnce) {
  auto* combo = Add<ReenteringCombo>(10, 10, 150, 24);
  for (auto t : {u"\u0430", u"\u0431", u"\u0432"})
    combo->GetItems()->Add(t);
  combo->SetItemIndex(2);
  combo->SetWideText(u"\u0432");
  combo->Reenter = true;
  combo->SetStyle(TComboBoxStyle::csDropDownList); // a new window
  combo->Reenter = false;
  // The items are saved when the window goes and put back into the new one. Saved twice they would
  // be doubled, and saved again after the window was emptied they would be lost.
  EXPECT_EQ(Items(combo->GetItems()),
            (std::vector<std::u16string>{u"\u0430", u"\u0431", u"\u0432"}));
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetWideText(), u"\u0432");
}

TEST_F(UcStdCtrls, VirtualListBoxFallsBackToTheAnsiDataEvent) {
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  list->SetStyle(TListBoxStyle::lbVirtual);
  list->SetCount(2);
  // The qualified name reaches the framework's narrow event, which the wide event of the same name
  // hides.
  list->TCustomListBox::OnData = [](TWinControl*, int32_t index, std::string& data) {
    data = "Zeile " + std::to_string(index);
  };
  char16_t buffer[32] = {};
  EXPECT_EQ(SendMessageW(list->GetHandle(), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 7);
  EXPECT_EQ(std::u16string(buffer), u"Zeile 1");
  list->OnData = [](TWinControl*, int32_t, std::u16string& data) { data = u"\u0416"; };
  EXPECT_EQ(SendMessageW(list->GetHandle(), LB_GETTEXTLEN, 0, 0), 1); // the wide one wins
}

TEST_F(UcStdCtrls, VirtualListBoxFindsAndGivesObjectsThroughTheFrameworksEvents) {
  auto* list = Add<TUcListBox>(10, 50, 150, 100);
  list->SetStyle(TListBoxStyle::lbVirtual);
  list->SetCount(5);
  TObject objects[5];
  std::vector<std::string> asked;
  list->OnData = [](TWinControl*, int32_t index, std::u16string& data) {
    data = u"\u0417 " + std::u16string(1, static_cast<char16_t>(u'0' + index));
  };
  list->OnDataObject = [&](TWinControl*, int32_t index, TObject*& object) {
    object = &objects[index];
  };
  // A virtual list has no stored texts to search, so the search is handed to this event, with the
  // text in its narrow form. The answer is the index, or -1 when there is no such item.
  list->OnDataFind = [&](TWinControl*, const std::string& find) {
    asked.push_back(find);
    return find == WideToAnsi(u"\u0417 3") ? 3 : -1;
  };
  TUcStrings* items = list->GetItems();
  EXPECT_EQ(items->GetCount(), 5);
  EXPECT_EQ(items->Get(3), u"\u0417 3");
  EXPECT_EQ(items->GetObject(4), &objects[4]);
  EXPECT_EQ(items->IndexOf(u"\u0417 3"), 3);
  EXPECT_EQ(items->IndexOf(u"none"), -1);
  // Each search asks the event exactly once and in order, including the one that finds nothing.
  EXPECT_EQ(asked, (std::vector<std::string>{WideToAnsi(u"\u0417 3"), "none"}));
}

// A list box that records whether its window's items change during a move.
class MoveWatchingList : public TUcListBox {
public:
  using TUcListBox::TUcListBox;
  std::vector<bool> MovingSeen;

protected:
  void WndProc(TMessage& message) override {
    // Noted before the base class handles the message, so the entry is the flag's value at the
    // moment the item is changed.
    if (message.Msg == LB_DELETESTRING || message.Msg == LB_INSERTSTRING)
      MovingSeen.push_back(GetMoving());
    TUcListBox::WndProc(message);
  }
};

TEST_F(UcStdCtrls, ListItemsMoveWithTheMovingFlagAndCopyWhole) {
  auto* list = Add<MoveWatchingList>(10, 50, 150, 100);
  TObject a, b;
  list->GetItems()->AddObject(u"\u0416 a", &a);
  list->GetItems()->AddObject(u"\u4E2D b", &b);
  // Drops anything recorded while the items were added, so that only the move is looked at.
  list->MovingSeen.clear();
  list->GetItems()->Move(0, 1);
  // A move is one deletion and one insertion, and the flag must be up for both, so that a list box
  // can tell a move from an item really going away. It is down again afterwards.
  EXPECT_EQ(list->MovingSeen, (std::vector<bool>{true, true}));
  EXPECT_FALSE(list->GetMoving());
  // After the move the item with object b is first, so this removes it and leaves the one with
  // object a. A plain deletion must not carry the flag.
  list->GetItems()->Delete(0);
  EXPECT_EQ(list->MovingSeen.back(), false);
  // The selection goes to another list control with its wide text and object.
  auto* combo = Add<TUcComboBox>(10, 10, 150, 24);
  list->SetItemIndex(0);
  list->CopySelection(combo);
  ASSERT_EQ(combo->GetItems()->GetCount(), 1);
  EXPECT_EQ(combo->GetItems()->Get(0), u"\u0416 a");
  EXPECT_EQ(combo->GetItems()->GetObject(0), &a);
  auto* multi = Add<TUcListBox>(200, 50, 150, 100);
  multi->SetMultiSelect(true);
  for (auto t : {u"\u0430", u"\u0431", u"\u0432"})
    multi->GetItems()->Add(t);
  multi->SetSelected(0, true);
  multi->SetSelected(2, true);
  // Copies the selected items 0 and 2 in order and skips the one between. They are added behind
  // what the target already holds.
  multi->CopySelection(list);
  EXPECT_EQ(Items(list->GetItems()),
            (std::vector<std::u16string>{u"\u0416 a", u"\u0430", u"\u0432"}));
  combo->SetItemIndex(0);
  combo->CopySelection(multi);
  // The target had three items, so the copied one stands at index 3.
  EXPECT_EQ(multi->GetItems()->Get(3), u"\u0416 a");
}

} // namespace
