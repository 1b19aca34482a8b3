// Forms, the form control base and the per-paragraph list of controls: what every control
// reads from its element and its style, how it reports focus, blur, clicks and changes to
// the document's event copies, and how a form collects, submits and resets its controls'
// values and keeps its radio groups in step.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"
#include "htmlview/HtmlParser.h"
#include "htmlview/HtmlSelects.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// The control base

TFormControlObj::TFormControlObj(TSectionList* document, TAttributeList* attributes,
                                 int32_t charPos)
    : TFormControlObj(document, attributes, charPos, false) {}

// Reads the element's attributes into the control but does not yet make it known to its form or
// document; Enlist does that. The control keeps its position in the paragraph's text as TextPos,
// which the lookups of TFormControlList search by.
TFormControlObj::TFormControlObj(TSectionList* document, TAttributeList* attributes,
                                 int32_t charPos, bool hiddenInput)
    : TextPos(charPos), Document(document), HiddenInput(hiddenInput) {
  // A control met while no form is open gets a form without attributes. It stays in
  // HtmlParse.form, so the controls that follow join the same form, and its constructor enters it
  // in the document's FormList like one from the page.
  if (!HtmlParse.form) HtmlParse.form = new ThtmlForm(document, nullptr);
  Form = HtmlParse.form;
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      switch (a->symbol) {
      case symTitle:
        Title = a->text;
        break;
      case symNameAttr:
        Name = a->text;
        break;
      case symValueAttr:
        Value = a->text;
        break;
      case symOnclickAttr:
        OnClickScript = a->text;
        break;
      case symIdAttr:
        Id = a->text;
        break;
      case symOnfocusAttr:
        OnFocusScript = a->text;
        break;
      case symOnblurAttr:
        OnBlurScript = a->text;
        break;
      case symOnchangeAttr:
        OnChangeScript = a->text;
        break;
      // The attribute disables by being there, whatever its text, except for "no" and "0" in any
      // letter case: disabled="false" still disables.
      case symDisabledAttr: {
        const std::string v = LowerCase(a->text);
        Disabled = v != "no" && v != "0";
        break;
      }
      case symReadonly:
        ReadOnly = true;
        break;
      case symTabindexAttr:
        FTabIndex = a->value;
        break;
      default:
        break;
      }
    }
    FIdName = attributes->GetId();
    AttributeText = attributes->CreateStringList();
  } else {
    AttributeText = std::make_unique<TStringList>();
  }
}

// Enters the control in its form, the document's list, the tab queue and the id names. To be
// called once per control, as a second call would list it twice and so submit its values twice.
// The form comes first because it needs no document; the other lists are the document's.
void TFormControlObj::Enlist() {
  Form->AddControl(this);
  if (!Document) return;
  Document->FormControls.Add(this);
  if (FTabIndex >= 1) {
    TStringList& queue = Document->TabOrderQueue;
    // The key is the tab index in five digits followed by the queue's length in three, so that
    // comparing keys as text orders by tab index and, among equals, by order of entry. Tab index 2
    // entered as the fourth gives "00002003", which sorts before "00010000". Indexes below 1 are
    // not queued.
    queue.AddObject(Format("%.5d%.3d", {FTabIndex, queue.GetCount()}), this);
  }
  if (!FIdName.empty() && Document->IDNames) Document->IDNames->AddObject(FIdName, this);
}

// Owns the window handed to AdoptControl. The handlers set there capture this object, so they are
// taken off before the window is detached and deleted: an event raised on the way, such as the
// loss of the focus, then finds no handler.
TFormControlObj::~TFormControlObj() {
  if (Control) {
    Control->OnEnter = nullptr;
    Control->OnExit = nullptr;
    Control->OnClick = nullptr;
    Control->OnMouseMove = nullptr;
    Control->OnKeyDown = nullptr;
    Control->OnKeyPress = nullptr;
    Control->SetParent(nullptr);
    delete Control;
  }
}

// Takes ownership of the window and routes its events to this object. With click false, OnClick is
// left for the control itself to deal with.
void TFormControlObj::AdoptControl(TWinControl* control, bool click) {
  Control = control;
  // Moved off the page before it gets a parent, so that the window does not flash up at the page's
  // corner before DrawInLine gives it its place.
  control->SetLeft(-4000);
  if (Document && Document->PaintPanel) control->SetParent(Document->PaintPanel);
  control->OnEnter = [this](TObject*) { HandleEnter(); };
  control->OnExit = [this](TObject*) { HandleExit(); };
  control->OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) {
    ForwardMouseMove(shift, x, y);
  };
  if (click) control->OnClick = [this](TObject*) { HandleClick(); };
  control->SetEnabled(!Disabled);
}

// Converts with the control's own code page when UseWideText holds and with the system's ANSI code
// page otherwise. FromWide makes the same choice, so that text survives the way there and back.
std::u16string TFormControlObj::ToWide(const std::string& text) const {
  return ToWideWithCodePage(UseWideText() ? CodePage : static_cast<int32_t>(CP_ACP), text);
}

std::string TFormControlObj::FromWide(const std::u16string& text) const {
  return FromWideWithCodePage(UseWideText() ? CodePage : static_cast<int32_t>(CP_ACP), text);
}

// Places the control's window on the line, or paints its image when printing, and returns the
// width it takes up including the space at both sides. The caller's y values are page coordinates;
// a control without a window takes no width.
int32_t TFormControlObj::DrawInLine(TSectionList* drawing, TCanvas* canvas, int32_t x,
                                    int32_t paintY, int32_t textBottom, int32_t textHeight,
                                    int32_t maxDescent) {
  TWinControl* window = GetControl();
  if (!window) return 0;
  const int32_t h = window->GetHeight();
  int32_t top;
  switch (ObjAlign) {
  case akTop:
    top = paintY + VSpaceT;
    break;
  case akMiddle:
    // Centres the window on the text: with textBottom 100, textHeight 20 and a window 10 high, top
    // is 85, so the window spans 85 to 95 around the text's middle at 90.
    top = textBottom - (textHeight + h) / 2;
    break;
  case akBaseline:
    // Raised by the line's descent, so that the window's bottom rests on the baseline rather than
    // on the bottom of the text.
    top = textBottom - h - VSpaceB - maxDescent;
    break;
  default:
    top = textBottom - h - VSpaceB;
    break;
  }
  // From page to window coordinates; the alignment above has to be finished in page coordinates
  // first.
  top -= drawing->ScrollY;
  auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(this);
  if (radio)
    top += 2;
  else if (dynamic_cast<TCheckBoxFormControlObj*>(this))
    top += 1;
  const int32_t left = x + HSpaceL;
  if (drawing->PrintCopy) {
    DrawForPrint(canvas, left, top);
  } else {
    // Tells ShowControlsOffscreen that this window has its place in the visible page and must not
    // be moved away.
    ShownByDraw = true;
    // A radio button's window takes the colour behind it: that of its cell, else the document's,
    // else the one it has already.
    if (radio) {
      const TCellBasic* cell = radio->HomeCell;
      window->SetColor(cell && cell->HasBackground           ? cell->BackgroundColor
                       : drawing->BackgroundColor != NoColor ? drawing->BackgroundColor
                                                             : window->GetColor());
    }
    window->Show();
    window->SetBounds(left, top, window->GetWidth(), h);
    if (Active && !drawing->NoFocusRect) {
      // The box of a focused check box or radio button is framed on the page around its
      // window (a radio button's frame is a little wider on a high-resolution screen).
      RECT frame{};
      if (radio && Screen->GetPixelsPerInch() > 100)
        frame = RECT{left - 2, top - 2, left + 18, top + 18};
      else if (radio)
        frame = RECT{left - 3, top - 2, left + 16, top + 16};
      else if (dynamic_cast<TCheckBoxFormControlObj*>(this))
        frame = RECT{left - 3, top - 3, left + 16, top + 16};
      // The frame is still empty for the other kinds of control, which get no frame here.
      if (!IsRectEmpty(&frame)) DrawFocusFrame(canvas, frame);
    }
  }
  return HSpaceL + window->GetWidth() + HSpaceR;
}

// The same sum DrawInLine returns; the two must agree, or text after the control would be drawn at
// another place than it was measured for.
int32_t TFormControlObj::InlineWidth() {
  return Control ? HSpaceL + Control->GetWidth() + HSpaceR : 0;
}

int32_t TFormControlObj::ControlWidth() {
  return Control ? Control->GetWidth() : 0;
}
int32_t TFormControlObj::ControlHeight() {
  return Control ? Control->GetHeight() : 0;
}

// Takes spacing, borders, size, alignment and background from the style. Borders are added to the
// spacing, so the line keeps room for them around the window: a left margin of 4 with a border of
// 2 makes HSpaceL 6. HSpaceL and HSpaceR are not reset first, so the style should be applied once
// per control.
void TFormControlObj::ApplyStyle(TProperties* properties) {
  TBoxValues box;
  properties->CopyBoxValues(box);
  TBoxLengths lengths{};
  // Percentages resolve against 100, so a percentage comes out as its own number; the width below
  // depends on this.
  ResolveInlineBoxLengths(box, 100, properties->emSize, properties->exSize, lengths);
  VSpaceT = VSpaceB = 1;
  // Lengths the style leaves unset keep the target's present value: 1 for the vertical spaces,
  // whatever the control had for the horizontal ones.
  const auto take = [&](int index, int32_t& target) {
    if (lengths[index] != NotSet) target = ClampStyleLength(lengths[index]);
  };
  take(piMarginLeft, HSpaceL);
  take(piMarginRight, HSpaceR);
  take(piMarginTop, VSpaceT);
  take(piMarginBottom, VSpaceB);
  if (properties->HasBorderStyle()) {
    StyleBorder = true;
    HSpaceL += ClampStyleLength(lengths[piBorderLeftWidth]);
    HSpaceR += ClampStyleLength(lengths[piBorderRightWidth]);
    BorderTop = ClampStyleLength(lengths[piBorderTopWidth]);
    BorderBottom = ClampStyleLength(lengths[piBorderBottomWidth]);
    VSpaceT += BorderTop;
    VSpaceB += BorderBottom;
  }
  const int32_t width = lengths[piWidth];
  if (width != NotSet && width != AutoLength && width > 0) {
    // A width of 40% arrives as 40 and is stored as that number with PercentWidth set, to be
    // resolved when the available width is known. A percentage above 100 is not taken, and
    // SpecWidth keeps its former value.
    if (!box[piWidth].IsPercentage()) {
      SpecWidth = ClampStyleLength(width);
      PercentWidth = false;
    } else if (width <= 100) {
      SpecWidth = width;
      PercentWidth = true;
    } else {
      PercentWidth = false;
    }
  }
  const int32_t height = lengths[piHeight];
  // The style's height includes the borders while SpecHeight is the window's alone: 30 with
  // borders of 2 above and below leaves 26.
  if (height != NotSet && height != AutoLength && height > 0)
    SpecHeight = ClampStyleLength(height) - BorderTop - BorderBottom;
  AlignKind align;
  if (properties->GetVerticalAlign(align)) ObjAlign = align;
  const StyleValue& background = properties->values[piBackgroundColor];
  BackgroundColor = background.IsInteger() ? background.AsInteger() : NoColor;
}

// Marks the control as focused, which makes DrawInLine frame it, and tells the document. The
// contents are remembered last, after the focus event, as the state HandleExit compares with.
// Controls of a print copy ignore the focus.
void TFormControlObj::HandleEnter() {
  if (!Document || Document->PrintCopy) return;
  Active = true;
  if (Document->PaintPanel) Document->PaintPanel->Invalidate();
  if (Document->OnControlEnter) Document->OnControlEnter(this);
  if (Document->OnObjectFocus && !OnFocusScript.empty())
    Document->OnObjectFocus(Document->Viewer, this, OnFocusScript);
  if (!OnChangeScript.empty()) RememberContents();
}

// The change is reported before the blur, so the page hears of a new value first and of the lost
// focus after it. Active is cleared even without a document.
void TFormControlObj::HandleExit() {
  Active = false;
  if (!Document) return;
  if (!OnChangeScript.empty()) NotifyIfChanged();
  if (Document->OnObjectBlur && !OnBlurScript.empty())
    Document->OnObjectBlur(Document->Viewer, this, OnBlurScript);
  if (Document->PaintPanel) Document->PaintPanel->Invalidate();
}

// Unlike focus and blur, a click is reported even when the element has no script for it.
void TFormControlObj::HandleClick() {
  if (Document && Document->OnObjectClick)
    Document->OnObjectClick(Document->Viewer, this, OnClickScript);
}

void TFormControlObj::ForwardMouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (Document && Document->OnControlMouseMove) Document->OnControlMouseMove(this, shift, x, y);
}

void TFormControlObj::FireChange() {
  if (Document && Document->OnObjectChange)
    Document->OnObjectChange(Document->Viewer, this, OnChangeScript);
}

// Callers ask with index 0, 1, 2 and so on until the answer is false, so a control may give
// several texts or none. A hidden input gives one, such as "id=7" for the name id and the value 7.
bool THiddenFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index != 0) return false;
  text = Name + "=" + Value;
  return true;
}

void THiddenFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  Value = text;
}

// ---------------------------------------------------------------------------
// The controls of a paragraph

int32_t TFormControlList::IndexAtOrAfter(int32_t charPos) const {
  // Finds the first control at or after the position by halving, and gives the count when there is
  // none. It relies on TextPos ascending through the list: with controls at 3 and 8, position 5
  // gives 1 and position 9 gives 2.
  int32_t lo = 0, hi = GetCount();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (Items(mid)->TextPos < charPos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

TFormControlObj* TFormControlList::ControlAt(int32_t charPos) const {
  const int32_t i = IndexAtOrAfter(charPos);
  return i < GetCount() && Items(i)->TextPos == charPos ? Items(i) : nullptr;
}

// Gives -1, and leaves align untouched, when no control stands at the position or the one there
// has no window.
int32_t TFormControlList::HeightAt(int32_t charPos, AlignKind& align) const {
  TFormControlObj* control = ControlAt(charPos);
  if (!control || !control->GetControl()) return -1;
  align = control->ObjAlign;
  return control->GetControl()->GetHeight();
}

int32_t TFormControlList::WidthAt(int32_t charPos, int32_t& hSpaceL, int32_t& hSpaceR) const {
  TFormControlObj* control = ControlAt(charPos);
  if (!control || !control->GetControl()) return -1;
  hSpaceL = control->HSpaceL;
  hSpaceR = control->HSpaceR;
  return control->GetControl()->GetWidth();
}

// The distance is 0 on a control itself. 9999 stands for no further control, so callers can take
// the smaller of this and other limits.
int32_t TFormControlList::DistanceToNext(int32_t charPos) const {
  const int32_t i = IndexAtOrAfter(charPos);
  return i < GetCount() ? Items(i)->TextPos - charPos : 9999;
}

// Closes the gap after a character is taken out of the text: removing position 4 moves a control
// at 7 to 6 and leaves one at 2 alone. The search starts one further on, so a control at the
// position itself does not move.
void TFormControlList::RemoveChar(int32_t charPos) {
  for (int32_t i = IndexAtOrAfter(charPos + 1); i < GetCount(); ++i)
    --Items(i)->TextPos;
}

// ---------------------------------------------------------------------------
// The form

ThtmlForm::ThtmlForm(TSectionList* document, TAttributeList* attributes) : Document(document) {
  if (attributes) {
    for (int32_t i = 0; i < attributes->GetCount(); ++i) {
      const TAttribute* a = attributes->Items(i);
      switch (a->symbol) {
      case symMethodAttr:
        Method = a->text;
        break;
      case symActionAttr:
        Action = a->text;
        break;
      case symTargetAttr:
        Target = a->text;
        break;
      case symEnctypeAttr:
        EncType = a->text;
        break;
      default:
        break;
      }
    }
  }
  // The place in FormList identifies the form when GetFormData and SetFormData save and restore
  // values.
  if (document) document->FormList.Add(this);
}

// A control's place in Controls is the number CollectValues stores with its texts, so controls
// must keep their order between saving and restoring.
void ThtmlForm::AddControl(TFormControlObj* control) {
  Controls.Add(control);
  if (!control->HiddenInput) ++VisibleCount;
}

// Collects the texts of the enabled controls in form order, then Extra, and hands the list over to
// the document's event, which owns it from then on. Without a handler nothing is collected.
void ThtmlForm::Submit(const std::string& extra) {
  if (!Document || !Document->OnSubmitForm) return;
  auto results = std::make_unique<TStringList>();
  for (int32_t i = 0; i < Controls.GetCount(); ++i) {
    auto* control = static_cast<TFormControlObj*>(Controls.Get(i));
    if (control->Disabled) continue;
    std::string text;
    // An empty text is left out but does not end the control's turn; only a false answer does.
    for (int32_t index = 0; control->SubmissionText(index, text); ++index)
      if (!text.empty()) results->Add(text);
  }
  if (!extra.empty()) results->Add(extra);
  Document->OnSubmitForm(Document->Viewer, Action, Target, EncType, Method, std::move(results));
}

void ThtmlForm::ResetAll() {
  for (int32_t i = 0; i < Controls.GetCount(); ++i)
    static_cast<TFormControlObj*>(Controls.Get(i))->ResetContents();
}

// Unlike Submit, this takes in disabled controls as well, since it saves the state of the form
// rather than what would be sent.
std::unique_ptr<TStringList> ThtmlForm::CollectValues() {
  auto values = std::make_unique<TStringList>();
  for (int32_t i = 0; i < Controls.GetCount(); ++i) {
    auto* control = static_cast<TFormControlObj*>(Controls.Get(i));
    std::string text;
    // Each text carries the number of its control in the form, for RestoreValues.
    for (int32_t index = 0; control->SubmissionText(index, text); ++index)
      values->AddObject(text, reinterpret_cast<TObject*>(static_cast<intptr_t>(i)));
  }
  return values;
}

// Clears every control and then feeds the saved texts back, so a control that saved no text stays
// cleared instead of showing the page's default.
void ThtmlForm::RestoreValues(const TStringList& values) {
  const int32_t count = Controls.GetCount();
  for (int32_t i = 0; i < count; ++i)
    static_cast<TFormControlObj*>(Controls.Get(i))->ClearData();
  std::vector<int32_t> restored(static_cast<size_t>(count), 0);
  for (int32_t line = 0; line < values.GetCount(); ++line) {
    const auto i = static_cast<int32_t>(reinterpret_cast<intptr_t>(values.GetObject(line)));
    const std::string& text = values.Get(line);
    // Split at the first equals sign, so the value may hold more of them: "a=b=c" restores "b=c"
    // to the control named a. The name has to match in full.
    const size_t equals = text.find('=');
    if (i < 0 || i >= count || equals == std::string::npos) continue;
    auto* control = static_cast<TFormControlObj*>(Controls.Get(i));
    // A text that no longer fits its control (the page changed) is left out.
    if (text.compare(0, equals, control->Name) != 0) continue;
    // Numbers the texts given back to each control: a list saved as "a=x" and "a=y" gets x with
    // index 0 and y with index 1.
    control->RestoreValue(restored[static_cast<size_t>(i)]++, text.substr(equals + 1));
  }
}

void ThtmlForm::SizeControls(TCanvas* canvas) {
  for (int32_t i = 0; i < Controls.GetCount(); ++i)
    static_cast<TFormControlObj*>(Controls.Get(i))->SizeControl(canvas);
}

// Unchecks the rest of a radio group and takes its buttons out of the Tab sequence; the given
// button is left as it is. Groups go by the name in upper case, so "Size" and "SIZE" are one
// group, and a button without a name belongs to none.
void ThtmlForm::UncheckOthers(TRadioButtonFormControlObj* radio) {
  if (radio->Name.empty()) return;
  const auto group = RadioGroups.find(UpperCase(radio->Name));
  if (group == RadioGroups.end()) return;
  for (TRadioButtonFormControlObj* other : group->second) {
    if (other == radio) continue;
    other->Radio()->SetChecked(false);
    other->Radio()->SetTabStop(false);
    other->NotifyIfChanged();
  }
}

// Arrow keys on a radio button move within its group and are not passed on to the document; other
// keys go to the document's handler.
void ThtmlForm::ControlKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  auto* window = dynamic_cast<TFormRadioButton*>(sender);
  // The codes of left, up, right and down follow each other, so this range covers just the four
  // arrows.
  if (window && key >= VK_LEFT && key <= VK_DOWN) {
    // The group of the sender, in form order.
    std::string group;
    for (int32_t i = 0; i < Controls.GetCount(); ++i) {
      auto* control = static_cast<TFormControlObj*>(Controls.Get(i));
      if (control->GetControl() == window) group = control->Name;
    }
    std::vector<TRadioButtonFormControlObj*> members;
    int32_t at = -1;
    for (int32_t i = 0; i < Controls.GetCount(); ++i) {
      auto* radio =
          dynamic_cast<TRadioButtonFormControlObj*>(static_cast<TObject*>(Controls.Get(i)));
      if (!radio || !SameText(radio->Name, group)) continue;
      if (radio->GetControl() == window) at = static_cast<int32_t>(members.size());
      members.push_back(radio);
    }
    // The button the focus lands on is checked, as a click would check it: the group's
    // other buttons are unchecked and the page hears of the click.
    const int32_t next = key == VK_LEFT || key == VK_UP ? at - 1 : at + 1;
    // The ends do not wrap: Left on the first button gives -1 and nothing happens. The test of At
    // matters too, as a sender that was not found would otherwise move to button 0.
    if (at >= 0 && next >= 0 && next < static_cast<int32_t>(members.size())) {
      TFormRadioButton* target = members[static_cast<size_t>(next)]->Radio();
      target->SetFocus();
      target->SetChecked(true);
    }
    return;
  }
  if (Document && Document->OnControlKeyDown) Document->OnControlKeyDown(key, shift);
}

void ThtmlForm::ControlKeyPress(TObject* sender, char& key) {
  // Enter in a single-line edit field submits the form; the key is then zeroed so that the field
  // does not handle it as well.
  if (key == '\r' && dynamic_cast<TUcEdit*>(sender)) {
    Submit(std::string());
    key = 0;
  }
}

// ---------------------------------------------------------------------------
// Controls in a paragraph

TFormControlObj* TSection::InsertFormControl(THtmlSymbol symbol, TSectionList* document,
                                             TProperties* properties, int32_t sourceIndex,
                                             TCellBasic* cell, TAttributeList* attributes) {
  // The length of the text before the placeholder is added is the position the placeholder will
  // have. Each control put in the paragraph's list therefore needs its FmCtlChar appended at once,
  // as Place does; otherwise TextPos would point at other text.
  const int32_t pos = static_cast<int32_t>(Text.size());
  const char flag = NoBreak || dynamic_cast<TPreFormated*>(this) ? 'n' : 'y';
  const auto place = [&](TFormControlObj* c, char f) {
    FormControls.Add(c);
    AppendRaw(FmCtlChar, sourceIndex, f);
  };
  TFormControlObj* control = nullptr;
  if (symbol == symInput) {
    TAttribute* a = nullptr;
    const std::string type =
        attributes && attributes->Find(symTypeAttr, a) ? LowerCase(a->text) : std::string();
    if (type == "submit" || type == "reset" || type == "button") {
      control = NewFormControl<TButtonFormControlObj>(document, properties, type, attributes, pos);
      place(control, flag);
    } else if (type == "radio") {
      control = NewFormControl<TRadioButtonFormControlObj>(document, cell, attributes, pos);
      place(control, flag);
    } else if (type == "checkbox") {
      control = NewFormControl<TCheckBoxFormControlObj>(document, properties, attributes, pos);
      place(control, flag);
    } else if (type == "hidden") {
      // A hidden input takes no character and is not put in the paragraph's list, so it has no
      // part in measuring or drawing the line.
      control = NewFormControl<THiddenFormControlObj>(document, attributes, pos);
    } else if (type == "image") {
      auto* input = NewFormControl<TImageFormControlObj>(document, attributes, pos);
      // The image stands in the text in place of a control window; the two objects point at each
      // other so that each can reach its partner.
      TImageObj* image = InsertImage(attributes, cell, sourceIndex);
      image->FormControl = input;
      input->Image = image;
      control = input;
    } else if (type == "file") {
      // A file input becomes two controls side by side: with 10 characters of text before it, the
      // edit field is at 10 and the browse button at 11. The button must be created with pos + 1,
      // since the field's placeholder goes in first.
      auto* edit = NewFormControl<TEditFormControlObj>(document, properties, type, attributes, pos);
      place(edit, 'n');
      auto* browse =
          NewFormControl<TButtonFormControlObj>(document, properties, type, attributes, pos + 1);
      browse->BrowseTarget = edit;
      place(browse, 'n');
      // The browse button's creation entered it under the element's id: the id is the edit
      // field's.
      if (document && document->IDNames && attributes) {
        const std::string id = attributes->GetId();
        if (!id.empty()) document->IDNames->AddObject(id, edit);
      }
      // A file field starts empty, whatever value attribute the element carries.
      edit->Value.clear();
      edit->Edit()->SetWideText(std::u16string());
      control = edit;
    } else {
      // A missing or unknown type ends up here as an edit field, which is passed the type to tell
      // the variants apart.
      control = NewFormControl<TEditFormControlObj>(document, properties, type, attributes, pos);
      place(control, flag);
    }
  } else if (symbol == symSelect) {
    TAttribute* a = nullptr;
    const bool multiple = attributes && attributes->Find(symMultipleAttr, a);
    // A size of 1 without the multiple attribute still makes a drop-down list; from 2 on it is a
    // list box.
    const bool sized = attributes && attributes->Find(symSizeAttr, a) && a->value > 1;
    if (multiple || sized)
      control = NewFormControl<TListBoxFormControlObj>(document, properties, attributes, pos);
    else
      control = NewFormControl<TComboFormControlObj>(document, properties, attributes, pos);
    place(control, flag);
  } else {
    control = NewFormControl<TTextAreaFormControlObj>(document, properties, attributes, pos);
    place(control, flag);
  }
  if (document && properties->GetBorderStyle() != bssNone)
    document->TrackInline(sourceIndex, properties, true);
  return control;
}

// ---------------------------------------------------------------------------
// The document's controls

void TSectionList::ClearControlLists() {
  Panels.Clear();
  FormControls.Clear();
}

// Resets the marks before a drawing pass: DrawInLine sets them again for the controls it reaches,
// and ShowControlsOffscreen then deals with the rest.
void TSectionList::MarkControlsHidden() {
  for (int32_t i = 0; i < FormControls.GetCount(); ++i)
    static_cast<TFormControlObj*>(FormControls.Get(i))->ShownByDraw = false;
  for (int32_t i = 0; i < Panels.GetCount(); ++i)
    static_cast<TPanelObj*>(Panels.Get(i))->ShownByDraw = false;
}

// Moves the windows the last drawing did not reach off the page. They stay shown rather than
// hidden because a hidden window cannot take the focus, and Tab could then not get to controls
// outside the visible part.
void TSectionList::ShowControlsOffscreen() {
  if (PrintCopy || !PaintPanel || !PaintPanel->IsShowing()) return;
  for (int32_t i = 0; i < FormControls.GetCount(); ++i) {
    auto* control = static_cast<TFormControlObj*>(FormControls.Get(i));
    TWinControl* window = control->GetControl();
    if (!window || !window->HandleAllocated() || control->ShownByDraw) continue;
    window->Show();
    window->SetLeft(-4000);
  }
}

// One list of texts per form, in the order of FormList, each handed over to the returned list. A
// document without forms gives null.
std::unique_ptr<TFreeList> TSectionList::GetFormData() {
  if (FormList.GetCount() == 0) return nullptr;
  auto data = std::make_unique<TFreeList>();
  for (int32_t i = 0; i < FormList.GetCount(); ++i)
    data->Add(static_cast<ThtmlForm*>(FormList.Get(i))->CollectValues().release());
  return data;
}

// Forms and saved lists are matched by position, and what one side has in excess is ignored: three
// saved lists and two forms restore the first two.
void TSectionList::SetFormData(const TFreeList& data) {
  const int32_t count = std::min(FormList.GetCount(), data.GetCount());
  for (int32_t i = 0; i < count; ++i)
    static_cast<ThtmlForm*>(FormList.Get(i))
        ->RestoreValues(*static_cast<const TStringList*>(data.Get(i)));
}

// Sizes the controls of each form, then turns the queued tab indexes into the windows' tab order.
// The queue is emptied afterwards, so a later call only sizes unless new entries were queued.
void TSectionList::PrepareFormControls(TCanvas* canvas) {
  for (int32_t i = 0; i < FormList.GetCount(); ++i)
    static_cast<ThtmlForm*>(FormList.Get(i))->SizeControls(canvas);
  if (TabOrderQueue.GetCount() == 0) return;
  int32_t order = 0;
  for (int32_t i = 0; i < TabOrderQueue.GetCount(); ++i) {
    // Form controls and the focus windows of links.
    TObject* entry = TabOrderQueue.GetObject(i);
    TWinControl* window = nullptr;
    if (auto* control = dynamic_cast<TFormControlObj*>(entry))
      window = control->GetControl();
    else if (auto* run = dynamic_cast<TFontObj*>(entry))
      window = run->TabControl;
    // Numbers run without gaps, and an entry without a window uses none up: tab indexes 5 and 20
    // become 0 and 1.
    if (window) window->SetTabOrder(order++);
  }
  TabOrderQueue.Clear();
}
