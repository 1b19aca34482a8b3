/*
 * Checks how SELECT lists and TEXTAREA fields are built from a page, what they submit, and how
 * they restore, reset and report changes. A test loads a small form, picks controls by their index
 * in it, and compares the submitted name=value texts with a list whose order counts. Input goes
 * through the real controls: focus is set and the queue handled before keys are sent, so the keys
 * reach the intended control. Sizes are compared with text measured on the panel's canvas, which
 * needs the control's font assigned first.
 */
#include "htmlview/tests/FormsFixture.h"

#include <string>

namespace {

class Selects : public FormsFixture {
protected:
  // SELECT attributes and options; answers the control.
  TListBoxFormControlObj* Select(const std::string& attributes, int options) {
    std::string page = "<form><select name=n " + attributes + ">";
    for (int i = 0; i < options; ++i)
      page += "<option>o" + std::to_string(i);
    Load(page + "</select></form>");
    // The cast holds for a drop-down list too, so callers tell the two kinds apart with a
    // dynamic_cast.
    return static_cast<TListBoxFormControlObj*>(Control(0));
  }
  // Submits the first form anew at each call, so the answer reflects the controls as they are at
  // that moment.
  std::vector<std::string> Submitted() {
    Form(0)->Submit(std::string());
    return LastSubmission();
  }
};

TEST_F(Selects, SizeAndMultipleChooseTheKindAndTheVisibleRows) {
  // Without "multiple", a missing size or a size of 1 gives a drop-down list, whose rows of -1 are
  // never compared. An explicit size sets the rows of a list box. With "multiple" alone the rows
  // follow the options within 1 to 8: 5 options give 5, 12 give 8, none gives 1.
  struct Case {
    const char* attributes;
    int options;
    bool dropDown;
    int32_t rows;
  } const cases[] = {
      {"", 20, true, -1},        {"size=1", 4, true, -1},          {"size=3", 20, false, 3},
      {"", 5, true, -1},         {"multiple", 5, false, 5},        {"multiple", 12, false, 8},
      {"multiple", 0, false, 1}, {"size=2 multiple", 9, false, 2},
  };
  for (const Case& c : cases) {
    TListBoxFormControlObj* list = Select(c.attributes, c.options);
    EXPECT_EQ(dynamic_cast<TComboFormControlObj*>(list) != nullptr, c.dropDown) << c.attributes;
    if (c.dropDown) continue;
    EXPECT_EQ(list->VisibleRows, c.rows) << c.attributes << " " << c.options;
    TCanvas* canvas = panel->GetCanvas();
    canvas->GetFont()->Assign(list->ControlFont);
    // The client area holds whole rows exactly, with no part of a further row showing.
    EXPECT_EQ(list->GetControl()->GetClientHeight(), canvas->TextHeight("A") * c.rows)
        << c.attributes << " " << c.options;
  }
}

TEST_F(Selects, ADropDownListSubmitsTheChosenOptionsValue) {
  Load("<form><select name=n><option value=1 selected>a<option>b</select>"
       "<select name=empty></select></form>");
  auto* combo = static_cast<TComboFormControlObj*>(Control(0));
  // The empty second list adds no entry at all, not even "empty=".
  EXPECT_EQ(Submitted(), std::vector<std::string>{"n=1"});
  combo->GetControl()->SetFocus();
  HandleQueued();
  PressAndHandle(VK_DOWN);
  // The second option has no value attribute, so its text is submitted instead.
  EXPECT_EQ(Submitted(), std::vector<std::string>{"n=b"});
  // Saved values come back case-blind; the last matching option wins.
  combo->RestoreValue(0, "1");
  EXPECT_EQ(combo->ComboBox()->GetItemIndex(), 0);
  EXPECT_EQ(static_cast<TComboFormControlObj*>(Control(1))->ComboBox()->GetItemIndex(), -1);
}

TEST_F(Selects, AListBoxSubmitsOneTextPerSelectedOptionInListOrder) {
  Load("<form><select name=m multiple><option>x<option selected value=Y>y"
       "<option>z<option selected>w</select>"
       "<select name=s size=3><option selected>p<option selected>q<option>r</select></form>");
  // Option w has no value and submits its text. In the single-choice list both p and q are marked
  // selected, and the later one stays.
  EXPECT_EQ(Submitted(), (std::vector<std::string>{"m=Y", "m=w", "s=q"}));
  // The user adds x to the selection with a click and Ctrl.
  auto* multi = static_cast<TListBoxFormControlObj*>(Control(0));
  multi->ListBox()->SetSelected(0, true);
  EXPECT_EQ(Submitted(), (std::vector<std::string>{"m=x", "m=Y", "m=w", "s=q"}));
  std::string text;
  // The index counts options, not selected ones: 3 is w, the last option, and 4 lies past the end
  // and answers false.
  EXPECT_TRUE(multi->SubmissionText(3, text));
  EXPECT_EQ(text, "m=w");
  EXPECT_FALSE(multi->SubmissionText(4, text));
}

TEST_F(Selects, RestoringSavedValuesSelectsExactlyThose) {
  Load("<form><select name=m multiple><option value=x>1<option selected value=v>2"
       "<option value=y>3</select></form>");
  auto* list = static_cast<TListBoxFormControlObj*>(Control(0));
  list->RestoreValue(0, "X");
  list->RestoreValue(1, "y");
  // The option v, selected by the page, is gone, while the second restored value joins the first.
  // "X" matched without regard to case, yet the page's own spelling x is submitted.
  EXPECT_EQ(Submitted(), (std::vector<std::string>{"m=x", "m=y"}));
  std::unique_ptr<TFreeList> data = doc->GetFormData();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->GetCount(), 1);
  auto* values = static_cast<TStringList*>(data->Get(0));
  // Every entry has its text, the empty ones for unselected entries included.
  ASSERT_EQ(values->GetCount(), 3);
  EXPECT_EQ(values->Get(1), "");
}

TEST_F(Selects, TextAreasSubmitHardWrappedLinesAndSoftWrappedText) {
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
  Load("<form><textarea name=h wrap=hard cols=12 rows=3>" + text +
       "</textarea>"
       "<textarea name=s cols=12 rows=3>" +
       text +
       "</textarea>"
       "<textarea name=o wrap=off cols=12>" +
       text + "</textarea></form>");
  const std::vector<std::string> submitted = Submitted();
  ASSERT_EQ(submitted.size(), 3u);
  EXPECT_NE(submitted[0].find("\r\n"), std::string::npos) << submitted[0];
  std::string unwrapped = submitted[0];
  // Undoes the hard wrap: each line break becomes a space, then double spaces shrink to one, since
  // a wrapped line may keep the space before its break. "alpha \r\nbeta" thus becomes "alpha beta"
  // again.
  for (size_t p; (p = unwrapped.find("\r\n")) != std::string::npos;)
    unwrapped.replace(p, 2, " ");
  for (size_t p; (p = unwrapped.find("  ")) != std::string::npos;)
    unwrapped.erase(p, 1);
  EXPECT_EQ(unwrapped, "h=" + text);
  EXPECT_EQ(submitted[1], "s=" + text);
  EXPECT_EQ(submitted[2], "o=" + text);
  auto* off = static_cast<TTextAreaFormControlObj*>(Control(2));
  EXPECT_EQ(off->WrapMode, TTextAreaFormControlObj::wrapOff);
  EXPECT_FALSE(off->Memo()->WordWrap);
  // Reset brings the text back after the user changed it.
  auto* soft = static_cast<TTextAreaFormControlObj*>(Control(1));
  soft->GetControl()->SetFocus();
  HandleQueued();
  // The caret goes to the end first, so the typed characters are appended to the text.
  soft->Memo()->SetWideSelStart(static_cast<int32_t>(text.size()));
  TypeAndHandle(u"!\r");
  // The Enter key's single \r is submitted as the pair \r\n.
  EXPECT_EQ(Submitted()[1], "s=" + text + "!\r\n");
  Form(0)->ResetAll();
  EXPECT_EQ(Submitted()[1], "s=" + text);
}

TEST_F(Selects, TextAreasTakeTheirSizeFromRowsAndCols) {
  Load("<form><textarea rows=4 cols=10></textarea><textarea></textarea></form>");
  TCanvas* canvas = panel->GetCanvas();
  for (int32_t i = 0; i < 2; ++i) {
    auto* area = static_cast<TTextAreaFormControlObj*>(Control(i));
    canvas->GetFont()->Assign(area->Memo()->GetFont());
    // Height counts lines of the memo's own font and width counts the letter "s", each plus 5:
    // rows=4 gives four line heights plus 5.
    EXPECT_EQ(area->Memo()->GetClientHeight(), canvas->TextHeight("A") * area->Rows + 5);
    EXPECT_EQ(area->Memo()->GetClientWidth(), canvas->TextWidth("s") * area->Cols + 5);
  }
  // The second area names no size, so it gets the defaults of 5 rows and 30 columns.
  EXPECT_EQ(static_cast<TTextAreaFormControlObj*>(Control(1))->Rows, 5);
  EXPECT_EQ(static_cast<TTextAreaFormControlObj*>(Control(1))->Cols, 30);
}

TEST_F(Selects, OptionWidthsAreMeasuredOnTheWideText) {
  // A page in a code page without Cyrillic: the option's bytes would be question marks.
  doc->Clear();
  doc->ApplyDefaults("Arial", "Courier New", 12, 0, 0, 0, 0, 0xFFFFFF, false, true, 0, 5, 10);
  ParseHtmlDocument("<html><head><meta charset=windows-1252></head><body><select name=n>"
                    "<option>&#x416;&#x416;&#x416;&#x416;&#x416;&#x416;</select>",
                    doc.get(), THtmlParseEvents());
  auto* combo = static_cast<TComboFormControlObj*>(Control(0));
  EXPECT_EQ(combo->CodePage, 1252);
  TCanvas* canvas = panel->GetCanvas();
  canvas->GetFont()->Assign(combo->ControlFont);
  // The raw handle is used below, so the canvas must first have a valid handle with the assigned
  // font in it.
  canvas->RequiredState(csHandleValid | csFontValid);
  const std::u16string wide = u"\u0416\u0416\u0416\u0416\u0416\u0416";
  EXPECT_EQ(combo->MaxOptionWidth,
            ::TextWidth(canvas->GetHandle(), wide.data(), static_cast<int32_t>(wide.size())));
  // Guards the check above: it would prove nothing if six question marks were as wide as the six
  // Cyrillic letters.
  EXPECT_NE(combo->MaxOptionWidth, canvas->TextWidth("??????"));
}

TEST_F(Selects, EmptyOptionsShowABlankAndEmptyListsSubmitNothing) {
  Load("<form><select name=n><option value=v></select><select name=e></select>"
       "<select name=l size=4></select></form>");
  auto* combo = static_cast<TComboFormControlObj*>(Control(0));
  EXPECT_EQ(combo->Options.Get(0), " ");
  EXPECT_EQ(combo->ComboBox()->GetItems()->Get(0), u" ");
  // The empty drop-down list and the empty list box are both left out.
  EXPECT_EQ(Submitted(), std::vector<std::string>{"n=v"});
}

TEST_F(Selects, ChangesAreReportedWhenTheFocusLeaves) {
  std::vector<std::string> changes;
  doc->OnObjectChange = [&](TObject*, TObject*, const std::string& s) { changes.push_back(s); };
  Load("<form><select name=a onchange=A><option>1<option>2</select>"
       "<select name=b size=3 onchange=B><option>1<option>2</select>"
       "<textarea onchange=T></textarea><input name=z></form>");
  // First round: each control gains and loses the focus unchanged, which must report nothing.
  for (int32_t i = 0; i < 3; ++i) {
    Control(i)->GetControl()->SetFocus();
    HandleQueued();
    Control(3)->GetControl()->SetFocus();
    HandleQueued();
  }
  EXPECT_TRUE(changes.empty());
  // Second round: each control is changed and then left by focusing the next one, so the reports,
  // each carrying the onchange text, come in page order.
  Control(0)->GetControl()->SetFocus();
  HandleQueued();
  PressAndHandle(VK_DOWN);
  Control(1)->GetControl()->SetFocus();
  HandleQueued();
  PressAndHandle(VK_DOWN);
  Control(2)->GetControl()->SetFocus();
  HandleQueued();
  TypeAndHandle(u"x");
  Control(3)->GetControl()->SetFocus();
  HandleQueued();
  EXPECT_EQ(changes, (std::vector<std::string>{"A", "B", "T"}));
}

} // namespace
