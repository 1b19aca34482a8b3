/*
 * Drives form controls as a user would and checks what they submit, look like and report. A test
 * loads a page through the fixture, finds controls by index, changes their windows with focus,
 * keys, clicks or direct setters, then compares the recorded submissions, events or window state
 * with literal values. Input travels through the message queue, so a focus change is followed by
 * HandleQueued before keys are sent. The tests share one large page whose control indexes are
 * written into their steps, so inserting a control there shifts the numbers used below. A list of
 * form controls without windows is tested at the end.
 */
#include "htmlview/tests/FormsFixture.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Graphics.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <typeinfo>

namespace {

// A page with a form of every kind of control; texts beyond the ANSI code page included.
const char* const kFullForm =
    "<form action=\"/find\" method=\"get\">"
    "Name: <input type=text name=q value=\"Stra\xC3\x9F"
    "e\"> "
    "Secret: <input type=password name=pw><br>"
    "<input type=checkbox name=c1> one "
    "<input type=checkbox name=c2 value=yes checked> two<br>"
    "<input type=radio name=r value=a checked> a "
    "<input type=radio name=r value=b> b "
    "<input type=radio name=s value=x> x<br>"
    "Pick: <select name=pick><option value=1>first<option selected>\xD0\x96\xD1\x83\xD0\xBA"
    "<option>third</select> "
    "Many: <select name=many multiple size=3><option>m1<option selected>m2<option>m3</select><br>"
    "<textarea name=t rows=2 cols=20>line one\nline two</textarea>"
    "<input type=hidden name=h value=\"\xE4\xB8\xAD\">"
    "<input type=file name=f><br>"
    "<input type=submit name=go value=Go> <input type=reset> <input type=button value=Press>"
    "</form>";

// Adds access by position within the first form. The index counts hidden inputs and the browse
// button of a file field, so in the large page 10 is the hidden input, 11 the file name edit, 12
// its browse button and 13 the submit button.
class FormPage : public FormsFixture {
protected:
  // The window of control Index of the page's first form.
  TWinControl* FirstFormWindow(int32_t index) const {
    // The form's list hands out its entries untyped, hence the cast. Index must not name a hidden
    // input where the caller uses the result, because such a control has no window.
    return static_cast<TFormControlObj*>(Form(0)->Controls.Get(index))->GetControl();
  }
};

TEST_F(FormPage, EveryControlKindIsBuiltAndPlacedInItsLine) {
  Load(kFullForm);
  ASSERT_EQ(doc->FormList.GetCount(), 1);
  ThtmlForm* form = Form(0);
  EXPECT_EQ(form->Action, "/find");
  EXPECT_EQ(form->Method, "get");
  // The expected classes stand in document order. The 15 elements of the page make 16 controls,
  // since the file input yields an edit followed by a button.
  const std::vector<const std::type_info*> kinds = {
      &typeid(TEditFormControlObj),        &typeid(TEditFormControlObj),
      &typeid(TCheckBoxFormControlObj),    &typeid(TCheckBoxFormControlObj),
      &typeid(TRadioButtonFormControlObj), &typeid(TRadioButtonFormControlObj),
      &typeid(TRadioButtonFormControlObj), &typeid(TComboFormControlObj),
      &typeid(TListBoxFormControlObj),     &typeid(TTextAreaFormControlObj),
      &typeid(THiddenFormControlObj),      &typeid(TEditFormControlObj),
      &typeid(TButtonFormControlObj),      &typeid(TButtonFormControlObj),
      &typeid(TButtonFormControlObj),      &typeid(TButtonFormControlObj)};
  // Stops the test on a wrong count, because the loop below uses the same index for both lists.
  ASSERT_EQ(form->Controls.GetCount(), static_cast<int32_t>(kinds.size()));
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto* control = static_cast<TFormControlObj*>(form->Controls.Get(static_cast<int32_t>(i)));
    // Compares the dynamic class exactly, so an object of a class derived from the expected one
    // would fail too.
    EXPECT_EQ(typeid(*control), *kinds[i]) << i;
  }
  EXPECT_EQ(form->VisibleCount, 15);
  // Every control with a window sits inside the panel, right of the text before it, and
  // the controls of one line do not overlap.
  int32_t placed = 0;
  // Goes through the paragraphs and not the form's list, which also shows that each control with a
  // window was handed to a paragraph. The running total would expose one that is missing or listed
  // twice.
  for (TSection* s : Paragraphs()) {
    for (int32_t c = 0; c < s->FormControls.GetCount(); ++c) {
      TFormControlObj* control = s->FormControls.Items(c);
      TWinControl* w = control->GetControl();
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(control->ShownByDraw);
      EXPECT_GE(w->GetLeft(), 0);
      EXPECT_LE(w->GetLeft() + w->GetWidth(), panel->GetWidth());
      EXPECT_GE(w->GetTop(), 0);
      if (c > 0) {
        TWinControl* before = s->FormControls.Items(c - 1)->GetControl();
        // A paragraph can break into several lines, so neighbours in its list need not stand side
        // by side. Two windows count as one line when their vertical ranges overlap: tops 10 and
        // 14 with heights of 20 do, tops 10 and 40 do not, and the left edges are then not
        // compared.
        if (before->GetTop() < w->GetTop() + w->GetHeight() &&
            w->GetTop() < before->GetTop() + before->GetHeight()) {
          EXPECT_GE(w->GetLeft(), before->GetLeft() + before->GetWidth()) << c;
        }
      }
      ++placed;
    }
  }
  EXPECT_EQ(placed, 15); // every control but the hidden one
  // "Name: " comes before the first edit.
  auto* name = static_cast<TFormControlObj*>(form->Controls.Get(0));
  TSection* first = Paragraphs()[0];
  // The width of the characters before the control's text position must equal its left edge in the
  // panel. No margin is added, so this holds only while the first line starts at x = 0.
  EXPECT_EQ(name->GetControl()->GetLeft(),
            first->TextRangeWidth(panel->GetCanvas(), 0, name->TextPos, false));
  // The combo box is wide enough for its widest option.
  auto* combo = static_cast<TComboFormControlObj*>(form->Controls.Get(7));
  EXPECT_GT(combo->MaxOptionWidth, 10);
  // The 10 pixels are the least room the window must have beyond the widest text, so larger system
  // metrics still pass.
  EXPECT_GE(combo->GetControl()->GetWidth(), combo->MaxOptionWidth + 10);

  SavePictureToLookAt("form-page", window->GetHandle());
}

TEST_F(FormPage, UserInputIsSubmittedAsNameValueTextsWithWideTextIntact) {
  Load(kFullForm);
  // Typing after the text already there.
  FirstFormWindow(0)->SetFocus();
  HandleQueued();
  // End puts the caret behind the loaded value, whatever focusing did to the caret or selection.
  // Without it the two typed characters could replace or precede the text, and the expected q
  // value would not match.
  PressAndHandle(VK_END);
  TypeAndHandle(u"\u0416\u4E2D");
  FirstFormWindow(1)->SetFocus();
  HandleQueued();
  TypeAndHandle(u"pw\u00E9");
  ClickOn(FirstFormWindow(2));    // ticks c1
  ClickOn(FirstFormWindow(3));    // unticks c2
  ClickOn(FirstFormWindow(5));    // radio b
  FirstFormWindow(7)->SetFocus(); // the drop-down list: the next option
  HandleQueued();
  // The page selects the second option, so one step down lands on "third". That option has no
  // value attribute, and its text is submitted in its place.
  PressAndHandle(VK_DOWN);
  ClickOn(FirstFormWindow(13)); // submit (12 is the file field's browse button)
  // Pairs come in document order. The unticked c2, the radio group s with nothing checked, the
  // reset button and the plain button add none, while the empty file field still sends "f=". A
  // ticked box without a value sends "on", and the line feed in the text area becomes CR LF. The q
  // literal is split before its "e" because a hex escape would otherwise take that letter as
  // another digit.
  const std::vector<std::string> expected = {"q=Stra\xC3\x9F"
                                             "e\xD0\x96\xE4\xB8\xAD",
                                             "pw=pw\xC3\xA9",
                                             "c1=on",
                                             "r=b",
                                             "pick=third",
                                             "many=m2",
                                             "t=line one\r\nline two",
                                             "h=\xE4\xB8\xAD",
                                             "f=",
                                             "go=Go"};
  EXPECT_EQ(LastSubmission(), expected);
  EXPECT_EQ(lastMethod, "get");
  // The password field shows stars and submits what was typed.
  EXPECT_EQ(static_cast<TUcEdit*>(FirstFormWindow(1))->GetPasswordChar(), u'*');
}

TEST_F(FormPage, ResetRestoresEveryControl) {
  Load(kFullForm);
  FirstFormWindow(0)->SetFocus();
  HandleQueued();
  TypeAndHandle(u"xyz");
  ClickOn(FirstFormWindow(2));
  // This is the single radio button of group s, which starts unchecked. Reset has to clear it
  // again, and the expected list therefore has no s pair.
  ClickOn(FirstFormWindow(6));
  FirstFormWindow(7)->SetFocus();
  HandleQueued();
  // Moves the selection from the second option to the first, so the reset has a change to undo:
  // the expected pick value is the second option's text again.
  PressAndHandle(VK_UP);
  ClickOn(FirstFormWindow(14)); // reset
  // Submitting through the form and not by a button leaves out the "go" pair, so the list shows
  // the restored controls alone.
  Form(0)->Submit(std::string());
  const std::vector<std::string> expected = {"q=Stra\xC3\x9F"
                                             "e",
                                             "pw=",
                                             "c2=yes",
                                             "r=a",
                                             "pick=\xD0\x96\xD1\x83\xD0\xBA",
                                             "many=m2",
                                             "t=line one\r\nline two",
                                             "h=\xE4\xB8\xAD",
                                             "f="};
  EXPECT_EQ(LastSubmission(), expected);
}

TEST_F(FormPage, EnterInATextFieldSubmitsWithoutTheButtonAndSkipsDisabledFields) {
  Load("<form><input name=q value=abc><input name=d value=zzz disabled>"
       "<input type=submit name=go value=Go></form>");
  // The click comes first to give a list with the button's own pair, against which the later
  // submission by Enter differs by exactly that pair. The disabled d is missing from both.
  ClickOn(Control(2)->GetControl());
  EXPECT_EQ(LastSubmission(), (std::vector<std::string>{"q=abc", "go=Go"}));
  Control(0)->GetControl()->SetFocus();
  HandleQueued();
  PressAndHandle(VK_RETURN);
  // Without this count, an Enter key that did nothing would show up just as a wrong list, since
  // the click's submission would still be the last one.
  ASSERT_EQ(submissions.size(), 2u);
  EXPECT_EQ(LastSubmission(), std::vector<std::string>{"q=abc"});
}

TEST_F(FormPage, SubmitButtonsAndCheckBoxesAddTheirPairs) {
  // An unnamed submit button adds no pair, and a named one without a value sends the caption
  // "Submit". A disabled check box adds nothing even when it is checked.
  struct Case {
    const char* html;
    std::vector<std::string> submitted;
  } const cases[] = {
      {"<input type=submit>", {}},
      {"<input type=submit name=go>", {"go=Submit"}},
      {"<input type=checkbox name=c checked><input type=submit>", {"c=on"}},
      {"<input type=checkbox name=c><input type=submit>", {}},
      {"<input type=checkbox name=c value=V checked disabled><input type=submit>", {}},
  };
  for (const Case& c : cases) {
    Load(std::string("<form>") + c.html + "</form>");
    // Empties the record kept from the previous case, so the count of one below belongs to this
    // page's click.
    submissions.clear();
    // Relies on the markup of each case ending with its submit button, which makes it the
    // document's last control.
    TFormControlObj* button = Control(doc->FormControls.GetCount() - 1);
    ClickOn(button->GetControl());
    ASSERT_EQ(submissions.size(), 1u) << c.html;
    EXPECT_EQ(submissions[0], c.submitted) << c.html;
  }
}

TEST_F(FormPage, ARadioGroupKeepsOneCheckedButtonAsItsTabStop) {
  // The names r and R form one group, so group names are compared without regard to case. The tab
  // stop of a group is its checked button, or its first button when none is checked, as with the
  // group "other".
  Load("<form><input type=radio name=r value=1><input type=radio name=R value=2 checked>"
       "<input type=radio name=other value=3></form>");
  auto* first = static_cast<TRadioButtonFormControlObj*>(Control(0));
  auto* second = static_cast<TRadioButtonFormControlObj*>(Control(1));
  auto* other = static_cast<TRadioButtonFormControlObj*>(Control(2));
  EXPECT_FALSE(first->Radio()->GetChecked());
  EXPECT_TRUE(second->Radio()->GetChecked());
  EXPECT_FALSE(first->Radio()->GetTabStop());
  EXPECT_TRUE(second->Radio()->GetTabStop());
  EXPECT_TRUE(other->Radio()->GetTabStop()); // first of its own group
  ClickOn(first->Radio());
  EXPECT_TRUE(first->Radio()->GetChecked());
  EXPECT_FALSE(second->Radio()->GetChecked());
  EXPECT_TRUE(first->Radio()->GetTabStop());
  EXPECT_FALSE(second->Radio()->GetTabStop());
  // The arrow keys move the focus within the group only, and check the button they land
  // on; the button left is unchecked and stops being the group's tab stop.
  EXPECT_TRUE(first->Radio()->Focused());
  PressAndHandle(VK_RIGHT);
  EXPECT_TRUE(second->Radio()->Focused());
  EXPECT_TRUE(second->Radio()->GetChecked());
  EXPECT_FALSE(first->Radio()->GetChecked());
  EXPECT_TRUE(second->Radio()->GetTabStop());
  EXPECT_FALSE(first->Radio()->GetTabStop());
  EXPECT_FALSE(other->Radio()->GetChecked()); // another group
  // The focus is on the last button of the group, so Down has nowhere to go: it neither wraps to
  // the first button nor enters the next group.
  PressAndHandle(VK_DOWN);
  EXPECT_TRUE(second->Radio()->Focused());
  EXPECT_TRUE(second->Radio()->GetChecked());
  PressAndHandle(VK_UP);
  EXPECT_TRUE(first->Radio()->Focused());
  EXPECT_TRUE(first->Radio()->GetChecked());
  EXPECT_FALSE(second->Radio()->GetChecked());
  // A later checked button unchecks the earlier ones of its group when the page is read.
  Load("<form><input type=radio name=r checked><input type=radio name=r checked></form>");
  EXPECT_FALSE(static_cast<TRadioButtonFormControlObj*>(Control(0))->Radio()->GetChecked());
  // The initial state is corrected along with the window, so the earlier button does not count as
  // initially checked although its markup says so.
  EXPECT_FALSE(static_cast<TRadioButtonFormControlObj*>(Control(0))->InitChecked);
  EXPECT_TRUE(static_cast<TRadioButtonFormControlObj*>(Control(1))->Radio()->GetChecked());
}

TEST_F(FormPage, TheRadioWindowLeavesGroupsToTheForm) {
  Load("<form><input name=t><input type=radio name=r value=1 checked>"
       "<input type=radio name=s value=2></form>");
  auto* checked = static_cast<TRadioButtonFormControlObj*>(Control(1))->Radio();
  auto* unchecked = static_cast<TRadioButtonFormControlObj*>(Control(2))->Radio();
  // Checking a button by itself leaves its siblings on the panel alone.
  unchecked->SetChecked(true);
  EXPECT_TRUE(checked->GetChecked());
  EXPECT_TRUE(unchecked->GetTabStop());
  unchecked->SetChecked(false);
  EXPECT_FALSE(unchecked->GetTabStop());
  // The focus arriving by Tab does not check the button.
  unchecked->SetTabStop(true);
  Control(0)->GetControl()->SetFocus();
  HandleQueued();
  PressAndHandle(VK_TAB);
  PressAndHandle(VK_TAB);
  EXPECT_TRUE(unchecked->Focused());
  EXPECT_FALSE(unchecked->GetChecked());
  // With exactly this answer the arrow keys reach the window as ordinary keys, and dialog handling
  // is not told that this is a radio button, so it does not move or check within a group by its
  // own rules.
  EXPECT_EQ(unchecked->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(FormPage, TabIndexOrdersTheControlsOnceAtTheFirstLayout) {
  // The expected order is c, a, d, b: ascending tabindex, document order between the two controls
  // with 3, and the one without a tabindex last. The hidden input has 2 but takes no place between
  // c and a.
  Load("<form><input name=a tabindex=3><input name=b><input name=c tabindex=1>"
       "<input name=d tabindex=3><input type=hidden name=h tabindex=2></form>");
  std::vector<TWinControl*> order;
  panel->GetTabOrderList(order);
  ASSERT_GE(order.size(), 4u);
  // Finds the control that owns a window and gives its name. A window that belongs to no form
  // control gives "?", which makes the comparison fail readably.
  const auto nameOf = [&](TWinControl* w) {
    for (int32_t i = 0; i < doc->FormControls.GetCount(); ++i)
      if (Control(i)->GetControl() == w) return Control(i)->Name;
    return std::string("?");
  };
  EXPECT_EQ(nameOf(order[0]), "c");
  EXPECT_EQ(nameOf(order[1]), "a");
  EXPECT_EQ(nameOf(order[2]), "d");
  EXPECT_EQ(nameOf(order[3]), "b");
  EXPECT_EQ(doc->TabOrderQueue.GetCount(), 0);
  // Tab walks the controls in that order.
  order[0]->SetFocus();
  HandleQueued();
  for (int i = 1; i < 4; ++i) {
    PressAndHandle(VK_TAB);
    // Translates the system's focus handle back to the window object, so this checks where the
    // focus really went and not just the computed order.
    EXPECT_EQ(nameOf(FindControl(GetFocus())), nameOf(order[static_cast<size_t>(i)]));
  }
}

// A key is the tabindex in five digits followed by the number of entries queued before it in
// three. The last input has tabindex 3 and comes after 12 others, which gives "00003" and "012".
// The zero padding makes text order agree with numeric order, so it sorts ahead of the entries
// with 9.
TEST_F(FormPage, TabIndexKeysCountTheEntriesAlreadyQueued) {
  std::string page = "<form>";
  for (int i = 0; i < 12; ++i)
    page += "<input tabindex=9>";
  page += "<input name=late tabindex=3></form>";
  // The page is prepared and parsed by hand because the fixture's load also lays it out, and the
  // first layout empties the queue that is examined here.
  doc->Clear();
  doc->ApplyDefaults("Arial", "Courier New", 12, 0, 0, 0, 0, 0xFFFFFF, false, true, 0, 5, 10);
  ParseHtmlDocument(page, doc.get(), THtmlParseEvents());
  ASSERT_EQ(doc->TabOrderQueue.GetCount(), 13);
  EXPECT_EQ(doc->TabOrderQueue.Get(0), "00003012");
  EXPECT_EQ(static_cast<TFormControlObj*>(doc->TabOrderQueue.GetObject(0))->Name, "late");
}

// The value is compared without regard to case, and an attribute with an empty value disables just
// as a bare one does. The flag and the window's enabled state must agree.
TEST_F(FormPage, DisabledTakesEveryValueButNoAndZero) {
  struct Case {
    const char* attribute;
    bool disabled;
  } const cases[] = {{"disabled", true},
                     {"disabled=\"\"", true},
                     {"disabled=yes", true},
                     {"disabled=no", false},
                     {"disabled=NO", false},
                     {"disabled=0", false},
                     {"", false}};
  for (const Case& c : cases) {
    Load(std::string("<input name=x ") + c.attribute + ">");
    EXPECT_EQ(Control(0)->Disabled, c.disabled) << c.attribute;
    EXPECT_EQ(Control(0)->GetControl()->GetEnabled(), !c.disabled) << c.attribute;
  }
}

TEST_F(FormPage, StyleAndSizeGiveTheControlsTheirWidths) {
  // A size that starts with a number uses it, so "4 ,2" gives 4 characters. Without a leading
  // number the comma decides: "x ,2" gives 20, while "x y" falls back to the default of 15. A
  // width of 150% is ignored and leaves the default, whereas 50% is taken and marked as a
  // percentage.
  struct Case {
    const char* html;
    int32_t width; // -1: the average character width times the count + 23
    int32_t chars;
    bool percent;
  } const cases[] = {
      {"<input>", -1, 15, false},
      {"<input size=30>", -1, 30, false},
      {"<input size=\"4 ,2\">", -1, 4, false},
      {"<input size=\"x ,2\">", -1, 20, false},
      {"<input size=\"x y\">", -1, 15, false},
      {"<input style=\"width:150%\">", -1, 15, false},
      {"<input style=\"width:120px\">", 120, 0, false},
      {"<input style=\"width:50%\">", 270, 0, true},
  };
  for (const Case& c : cases) {
    Load(c.html);
    auto* edit = static_cast<TEditFormControlObj*>(Control(0));
    EXPECT_EQ(edit->PercentWidth, c.percent) << c.html;
    // The character width depends on the font in use, so the expectation is computed from the
    // control: with a width of 7 and 4 characters it is 7 * 4 + 23 = 51. The 270 in the table
    // depends on the page width the fixture uses.
    const int32_t expected = c.width >= 0 ? c.width : edit->CharWidth * c.chars + 23;
    EXPECT_EQ(edit->GetControl()->GetWidth(), expected) << c.html;
  }
}

TEST_F(FormPage, ImageInputsSubmitTheClickedPointOnce) {
  Load("<form><input type=image name=map src=x.gif><input type=image src=y.gif></form>");
  auto* map = static_cast<TImageFormControlObj*>(Control(0));
  // The click point has to be set before PictureClicked, which submits the form with these
  // coordinates under the input's name.
  map->ClickX = 12;
  map->ClickY = 7;
  map->PictureClicked();
  EXPECT_EQ(LastSubmission(), (std::vector<std::string>{"map.x=12", "map.y=7"}));
  // The point was used up by the submission before, so a second one without a click carries no
  // coordinates.
  Form(0)->Submit(std::string());
  EXPECT_EQ(LastSubmission(), std::vector<std::string>{});
  auto* unnamed = static_cast<TImageFormControlObj*>(Control(1));
  unnamed->ClickX = 3;
  unnamed->ClickY = 4;
  // Without a name the pairs are plain "x" and "y", with no leading dot.
  unnamed->PictureClicked();
  EXPECT_EQ(LastSubmission(), (std::vector<std::string>{"x=3", "y=4"}));
}

TEST_F(FormPage, TheBrowseButtonAsksTheViewerForAFileName) {
  Load("<form><input type=file name=f id=pick value=ignored></form>");
  // One file input gives two controls, the edit and then its button. The name and the id belong to
  // the edit, and the value from the markup is dropped, so a page cannot preset a file name.
  auto* edit = static_cast<TEditFormControlObj*>(Control(0));
  auto* browse = static_cast<TButtonFormControlObj*>(Control(1));
  EXPECT_EQ(browse->Kind, TButtonFormControlObj::bkBrowse);
  EXPECT_EQ(browse->BrowseTarget, edit);
  EXPECT_EQ(browse->Button()->GetCaption(), u"Browse...");
  EXPECT_EQ(edit->Edit()->GetWideText(), u"");
  EXPECT_EQ(doc->IDNames->GetObject(doc->IDNames->IndexOf("pick")), edit);
  // Without a handler nothing changes.
  ClickOn(browse->Button());
  EXPECT_EQ(edit->Edit()->GetWideText(), u"");
  std::string seen = "unset";
  // The string goes both ways: it arrives holding the edit's present text and leaves holding the
  // chosen name. It is UTF-8 here and UTF-16 in the edit, which the Cyrillic letter checks.
  doc->OnFileBrowse = [&](TObject*, TObject* obj, std::string& s) {
    EXPECT_EQ(obj, edit);
    seen = s;
    s = "/home/\xD0\x96.txt";
  };
  edit->Edit()->SetWideText(u"old");
  ClickOn(browse->Button());
  EXPECT_EQ(seen, "old");
  EXPECT_EQ(edit->Edit()->GetWideText(), u"/home/\u0416.txt");
}

TEST_F(FormPage, FocusBlurClickAndChangeReachTheDocumentEvents) {
  std::vector<std::string> events;
  doc->OnObjectFocus = [&](TObject*, TObject*, const std::string& s) {
    events.push_back("focus " + s);
  };
  doc->OnObjectBlur = [&](TObject*, TObject*, const std::string& s) {
    events.push_back("blur " + s);
  };
  doc->OnObjectChange = [&](TObject*, TObject*, const std::string& s) {
    events.push_back("change " + s);
  };
  doc->OnObjectClick = [&](TObject*, TObject*, const std::string& s) {
    events.push_back("click " + s);
  };
  int entered = 0;
  doc->OnControlEnter = [&](TFormControlObj*) { ++entered; };
  // The check box has no onfocus, so its focus adds nothing to the list, although the enter event
  // still counts it.
  Load("<input name=a onfocus=F1 onblur=B1 onchange=C1><input type=checkbox onclick=K2>");
  Control(0)->GetControl()->SetFocus();
  HandleQueued();
  EXPECT_TRUE(Control(0)->Active);
  TypeAndHandle(u"x");
  // A single click makes the whole sequence: the edit reports its change, then its blur, and the
  // check box its click last. The enter count becomes 2, one for each control that got the focus.
  ClickOn(Control(1)->GetControl());
  EXPECT_FALSE(Control(0)->Active);
  EXPECT_EQ(events, (std::vector<std::string>{"focus F1", "change C1", "blur B1", "click K2"}));
  EXPECT_EQ(entered, 2);
}

TEST_F(FormPage, ControlsNotPlacedByADrawMoveOffThePage) {
  Load("<input name=a><p style=\"margin-top:2000px\"><input name=b>");
  EXPECT_GE(Control(1)->GetControl()->GetLeft(), 0);
  // Scrolling by 100 takes the first line out of view, while the second field lies about 2000
  // pixels down and is still below it. Neither is placed by the draw, which the flag records; the
  // windows are checked to be at -4000 after the separate call.
  doc->SetScrollY(100);
  EXPECT_FALSE(Control(0)->ShownByDraw);
  doc->ShowControlsOffscreen();
  EXPECT_EQ(Control(0)->GetControl()->GetLeft(), -4000);
  EXPECT_EQ(Control(1)->GetControl()->GetLeft(), -4000);
}

TEST_F(FormPage, APrintCopyPaintsTheLookOfTheControls) {
  Load(kFullForm);
  // Ticked before the copy is made and not in the markup, so the printed mark must come from the
  // live window's state.
  static_cast<TCheckBoxFormControlObj*>(Control(2))->CheckBox()->SetChecked(true);
  TSectionList copy(*doc);
  TBitmap page;
  page.SetWidth(panel->GetWidth());
  page.SetHeight(200);
  TCanvas* canvas = page.GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  // The page is filled with white first, so a pixel of another colour was painted by the copy. The
  // copy must be laid out before it is drawn, and the page has the panel's width so that its lines
  // break as on the screen.
  canvas->FillRect(RECT{0, 0, page.GetWidth(), page.GetHeight()});
  int32_t maxWidth = 0, cursor = 0;
  copy.Layout(canvas, 0, page.GetWidth(), page.GetHeight(), 0, maxWidth, cursor);
  const RECT clip{0, 0, page.GetWidth(), page.GetHeight()};
  copy.Draw(canvas, clip, 6000, 0, 0, 0, 0);
  const std::vector<uint32_t> pixels = page.ReadPixels();
  const auto at = [&](int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y * page.GetWidth() + x)] & 0xFFFFFF;
  };
  // The windows stay where the screen put them; the page shows frames in their place.
  for (int32_t i : {0, 2, 4, 7, 13}) {
    TWinControl* w = Control(i)->GetControl();
    EXPECT_NE(at(w->GetLeft(), w->GetTop() + w->GetHeight() / 2), 0xFFFFFFu) << i;
  }
  // The ticked check box shows its mark, the unticked radio button its empty circle.
  TWinControl* box = Control(2)->GetControl();
  // Counts pure black pixels two pixels inside the box, which keeps its frame from passing as the
  // mark.
  int32_t dark = 0;
  for (int32_t y = box->GetTop() + 2; y < box->GetTop() + box->GetHeight() - 2; ++y)
    for (int32_t x = box->GetLeft() + 2; x < box->GetLeft() + box->GetWidth() - 2; ++x)
      if (at(x, y) == 0) ++dark;
  EXPECT_GT(dark, 4);
  SavePictureToLookAt("form-print", pixels, page.GetWidth(), page.GetHeight());
}

TEST_F(FormPage, SavedValuesGoBackIntoTheSamePageLoadedAgain) {
  Load(kFullForm);
  static_cast<TUcEdit*>(Control(1)->GetControl())->SetWideText(u"secret");
  static_cast<TFormCheckBox*>(Control(2)->GetControl())->SetChecked(true);
  static_cast<TFormCheckBox*>(Control(3)->GetControl())->SetChecked(false);
  static_cast<TFormRadioButton*>(Control(5)->GetControl())->SetChecked(true);
  static_cast<TUcComboBox*>(Control(7)->GetControl())->SetItemIndex(2);
  auto* many = static_cast<TListBoxFormControlObj*>(Control(8))->ListBox();
  many->SetSelected(0, true);
  many->SetSelected(1, false);
  many->SetSelected(2, true);
  static_cast<TUcMemo*>(Control(9)->GetControl())->SetWideText(u"\u0416 one");
  // Looks up the form on each call, so the same lambda reads the reloaded page and the later,
  // different one.
  const auto texts = [&] {
    std::vector<std::string> out;
    std::unique_ptr<TStringList> values = Form(0)->CollectValues();
    for (int32_t i = 0; i < values->GetCount(); ++i)
      out.push_back(values->Get(i));
    return out;
  };
  const std::vector<std::string> changed = texts();
  std::unique_ptr<TFreeList> data = doc->GetFormData();
  ASSERT_NE(data, nullptr);
  Load(kFullForm);
  // Shows that the reloaded page starts with its own values. Otherwise the comparison after the
  // restore would pass even if nothing had been restored.
  ASSERT_NE(texts(), changed);
  doc->SetFormData(*data);
  EXPECT_EQ(texts(), changed);
  // Only the radio button restored is checked, and it is its group's tab stop.
  EXPECT_FALSE(static_cast<TFormRadioButton*>(Control(4)->GetControl())->GetChecked());
  EXPECT_FALSE(Control(4)->GetControl()->GetTabStop());
  EXPECT_TRUE(Control(5)->GetControl()->GetTabStop());
  // Texts whose names are not their controls' (another page) are left out.
  Load("<form><input name=other value=kept><input type=checkbox name=c1 checked></form>");
  doc->SetFormData(*data);
  // The text field keeps its value because the names differ. The check box ends up without a pair
  // although the markup checks it and its name occurs in the first page.
  EXPECT_EQ(texts(), (std::vector<std::string>{"other=kept"}));
}

// A text field whose construction fails once its window was made, as when the system
// can give the window no more resources.
class TFailingEditObj : public TEditFormControlObj {
public:
  // The base constructor has finished when the body throws, so C++ runs the base destructor but
  // not this class's own. By then the base has had its chance to enter the control in the lists of
  // the form and the document.
  TFailingEditObj(TSectionList* document, TProperties* properties, TAttributeList* attributes,
                  int32_t charPos)
      : TEditFormControlObj(document, properties, "text", attributes, charPos) {
    throw EOutOfResources("Out of system resources");
  }
};

TEST_F(FormPage, AControlThatCannotBeMadeLeavesNoTrace) {
  Load("<form><input name=a tabindex=2 id=first></form>");
  ThtmlForm* form = Form(0);
  // Parse state is global, so it has to be put back below. EXPECT_THROW does not end the test on
  // failure, so that line is reached either way.
  HtmlParse.form = form; // the control is made as inside the page's form
  TProperties properties;
  TAttributeList attributes;
  // These attributes give the control a tab order entry and an id to register, so that each of
  // those places can be checked for leftovers.
  attributes.Add(new TAttribute(symNameAttr, 0, "NAME", "b", CP_UTF8));
  attributes.Add(new TAttribute(symTabindexAttr, 1, "TABINDEX", "1", CP_UTF8));
  attributes.Add(new TAttribute(symIdAttr, 0, "ID", "second", CP_UTF8));
  const int32_t windows = panel->GetControlCount();
  EXPECT_THROW(NewFormControl<TFailingEditObj>(doc.get(), &properties, &attributes, 9),
               EOutOfResources);
  HtmlParse.form = nullptr;
  EXPECT_EQ(form->Controls.GetCount(), 1);
  EXPECT_EQ(form->VisibleCount, 1);
  EXPECT_EQ(doc->FormControls.GetCount(), 1);
  EXPECT_EQ(doc->TabOrderQueue.GetCount(), 0); // the first layout took the page's own
  EXPECT_EQ(doc->IDNames->IndexOf("second"), -1);
  EXPECT_EQ(panel->GetControlCount(), windows); // its window went with it
  // The next layout sizes only whole controls.
  LayoutAndPlace();
  EXPECT_EQ(Control(0)->Name, "a");
  ASSERT_TRUE(Control(0)->GetControl()->GetVisible());
}

// Needs neither panel nor page, since hidden inputs are controls without windows. A control is
// found only at its exact position. The distance runs to the nearest control at or after the
// position, so 3 gives 5 - 3 = 2, and 9999 stands for none.
TEST(FormControlList, AnswersByCharacterPosition) {
  TSectionList doc(nullptr);
  TFormControlList list;
  HtmlParse.form = nullptr;
  // Outside a parse the controls make one implicit form, which owns them.
  for (int32_t pos : {2, 5, 9})
    list.Add(NewFormControl<THiddenFormControlObj>(&doc, nullptr, pos));
  HtmlParse.form = nullptr;
  EXPECT_EQ(doc.FormList.GetCount(), 1);
  struct Case {
    int32_t pos;
    bool found;
    int32_t distance;
  } const cases[] = {{0, false, 2}, {2, true, 0}, {3, false, 2}, {9, true, 0}, {10, false, 9999}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.ControlAt(c.pos) != nullptr, c.found) << c.pos;
    EXPECT_EQ(list.DistanceToNext(c.pos), c.distance) << c.pos;
  }
  AlignKind align;
  int32_t l, r;
  EXPECT_EQ(list.HeightAt(2, align), -1); // hidden inputs have no window
  EXPECT_EQ(list.WidthAt(2, l, r), -1);
  // Removing the character at 5 moves just the controls behind it: 9 becomes 8, while the one at 5
  // itself stays.
  list.RemoveChar(5);
  EXPECT_EQ(list.Items(0)->TextPos, 2);
  EXPECT_EQ(list.Items(1)->TextPos, 5);
  EXPECT_EQ(list.Items(2)->TextPos, 8);
  EXPECT_EQ(TFormControlList().DistanceToNext(0), 9999);
}

} // namespace
