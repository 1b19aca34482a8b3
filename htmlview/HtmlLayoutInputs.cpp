// The controls of INPUT elements: text, password and file fields (a Unicode edit), submit,
// reset, plain and browse buttons, check boxes, radio buttons, image inputs and hidden
// fields. Each makes its window control off-screen, sizes it before a layout, answers its
// name=value texts for a submission, resets and restores its contents and paints its look
// on a printer canvas.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlLayoutImages.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>

namespace {

// The element's font for a window control.
void TakeElementFont(TControl* control, TProperties* properties) {
  // The font made here lives only until the function returns, so the control's own font object is
  // given its settings and the pointer is not handed on.
  std::unique_ptr<TMyFont> font = properties->MakeFont();
  control->GetFont()->Assign(font.get());
}

// Canvas in the font of Control; answers the height of "A" in it.
int32_t SelectControlFont(TCanvas* canvas, TControl* control) {
  // The canvas keeps the control's font afterwards. The buttons' SizeControl and DrawForPrint
  // count on that when they measure the caption through the raw handle.
  canvas->GetFont()->Assign(control->GetFont());
  canvas->RequiredState(csHandleValid | csFontValid);
  return canvas->TextHeight("A");
}

} // namespace

// Draws one line of a control's text, cut at Clip, for the edits and for buttons on a monochrome
// printer. X and Y are where the text starts, not the corner of Clip, so callers centre or indent
// the text themselves.
void PrintControlText(TCanvas* canvas, const RECT& clip, int32_t x, int32_t y,
                      const std::u16string& text) {
  // The raw calls below draw with whatever font the device context holds, so the canvas must have
  // put its font there first.
  canvas->RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas->GetHandle();
  // Y is the top of the text, whatever alignment the paragraph drawing left selected.
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  // Only the glyphs are painted, so the frame or fill the caller has already drawn stays visible
  // behind them. The old mode and alignment go back at the end because later drawing shares this
  // context.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  if (UseWideText()) {
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, reinterpret_cast<LPCWSTR>(text.data()),
                static_cast<UINT>(text.size()), nullptr);
  } else {
    // This branch passes through the system's ANSI code page, so a character that page lacks
    // cannot print as itself.
    canvas->TextRect(clip, x, y, FromWideWithCodePage(CP_ACP, text));
  }
  SetBkMode(dc, oldMode);
  SetTextAlign(dc, oldAlign);
}

// ---------------------------------------------------------------------------
// Image inputs

TImageFormControlObj::TImageFormControlObj(TSectionList* document, TAttributeList* attributes,
                                           int32_t charPos)
    : TFormControlObj(document, attributes, charPos) {
  // The picture itself is no window, so a 1 by 1 button off-screen stands in for it: it can take
  // the focus, and its click runs the same PictureClicked.
  auto* button = new TUcButton(nullptr);
  button->SetBounds(-4000, 0, 1, 1);
  AdoptControl(button, false);
  button->OnClick = [this](TObject*) { PictureClicked(); };
}

void TImageFormControlObj::ApplyStyle(TProperties* properties) {
  if (Image) TImageObj::ApplyStyle(Image, properties);
}

// Submits the form with the point that was clicked. The point is not passed to Submit: it is left
// in SubmitX and SubmitY for SubmissionText, so both must be set before the call.
void TImageFormControlObj::PictureClicked() {
  if (Control->CanFocus()) Control->SetFocus();
  HandleClick();
  SubmitX = ClickX;
  SubmitY = ClickY;
  if (!Disabled) Form->Submit(std::string());
}

// Answers two texts, x for index 0 and y for index 1, and none while SubmitX is negative, which
// means the picture was not clicked. With the name "map" and a click at 12, 7 they are "map.x=12"
// and "map.y=7"; without a name, "x=12" and "y=7".
bool TImageFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index > 1 || SubmitX < 0) return false;
  text = Name.empty() ? std::string() : Name + ".";
  if (index == 0) {
    text += "x=" + std::to_string(SubmitX);
  } else {
    text += "y=" + std::to_string(SubmitY);
    // The point is used up once y is read, so a later submission by another button sends no stale
    // coordinates. This needs index 0 to be asked before index 1.
    SubmitX = -1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Edits

TEditFormControlObj::TEditFormControlObj(TSectionList* document, TProperties* properties,
                                         const std::string& typeName, TAttributeList* attributes,
                                         int32_t charPos)
    : TFormControlObj(document, attributes, charPos) {
  CodePage = properties->codePage;
  TAttribute* a = nullptr;
  if (attributes && attributes->Find(symSizeAttr, a)) {
    // A positive number is taken as it is. Otherwise the text must hold both a blank and a comma,
    // and the part before the earlier one is read: "40, 3" has its comma at 2 and its blank at 3,
    // so "40" gives 40. A part that is no number gives 20; with either separator absent SizeChars
    // keeps its value.
    if (a->value > 0) {
      SizeChars = a->value;
    } else {
      const size_t blank = a->text.find(' ');
      const size_t comma = a->text.find(',');
      if (blank != std::string::npos && comma != std::string::npos)
        SizeChars = StrToIntDef(a->text.substr(0, std::min(blank, comma)), 20);
    }
  }
  auto* edit = new TUcEdit(nullptr);
  edit->SetBounds(-4000, 0, 120, edit->GetHeight());
  // DrawForPrint reads this border style back to choose between a frame and a plain fill.
  if (properties->HasBorderStyle()) edit->SetBorderStyle(TBorderStyle::bsNone);
  std::unique_ptr<TMyFont> font = properties->MakeFont();
  edit->GetFont()->Assign(font.get());
  CharWidth = font->averageCharWidth;
  // Read after the border and font are set, so that any height the edit takes from them counts.
  // SizeControl never goes below it.
  SpecHeight = edit->GetHeight();
  edit->SetWideText(ToWide(Value));
  if (attributes && attributes->Find(symMaxlengthAttr, a))
    edit->SetMaxLength(std::max(0, a->value));
  if (typeName == "password") edit->SetPasswordChar(u'*');
  edit->SetReadOnly(ReadOnly);
  AdoptControl(edit, true);
  edit->OnKeyPress = [this](TObject* sender, char& key) { Form->ControlKeyPress(sender, key); };
}

void TEditFormControlObj::ApplyStyle(TProperties* properties) {
  TFormControlObj::ApplyStyle(properties);
  if (BackgroundColor != NoColor) Edit()->SetColor(BackgroundColor);
}

// Sets the edit's size from the style, or from the character count when SpecWidth is below 10.
// With CharWidth 7 and SizeChars 20 the width is 7 * 20 + 23 = 163. The product is taken in 64
// bits and capped at MaxStyleLength, so a huge size attribute cannot overflow.
void TEditFormControlObj::SizeControl(TCanvas* canvas) {
  const int32_t textHeight = SelectControlFont(canvas, Edit());
  int32_t width;
  if (PercentWidth) {
    // A percentage cannot be worked out here, so the edit waits off-screen with a provisional
    // width of 10.
    Edit()->SetLeft(-4000);
    width = 10;
  } else {
    width = SpecWidth >= 10 ? SpecWidth
                            : static_cast<int32_t>(std::min<int64_t>(
                                  int64_t{CharWidth} * SizeChars + 23, MaxStyleLength));
  }
  Edit()->SetBounds(Edit()->GetLeft(), Edit()->GetTop(), width,
                    std::max(SpecHeight, std::max(textHeight, 10)));
}

void TEditFormControlObj::ResetContents() {
  Edit()->SetWideText(ToWide(Value));
}

void TEditFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  Edit()->SetWideText(ToWide(text));
}

// An edit has one text, at index 0, and answers it even when it is empty, as "Name=". A password
// is answered as typed, since the mask character affects only what is shown.
bool TEditFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index != 0) return false;
  text = Name + "=" + FromWide(Edit()->GetWideText());
  return true;
}

void TEditFormControlObj::RememberContents() {
  Saved = FromWide(Edit()->GetWideText());
}

// Compares with the text kept by RememberContents, which must therefore run first. Saved is not
// renewed here, so a second call without it would fire again for the same change.
void TEditFormControlObj::NotifyIfChanged() {
  if (FromWide(Edit()->GetWideText()) != Saved) FireChange();
}

void TEditFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  TUcEdit* edit = Edit();
  const int32_t w = edit->GetWidth(), h = edit->GetHeight();
  const bool border = edit->GetBorderStyle() != TBorderStyle::bsNone;
  const bool mono = Document && Document->PrintMonochromeBlack;
  if (border)
    FormControlFrame(canvas, x, y, x + w, y + h, false, mono, false, edit->GetColor());
  else
    FillRectangle(canvas, x, y, x + w, y + h, edit->GetColor());
  // The inset is full on the left and half on the right: a bordered edit 120 wide at x = 100 has
  // its text start at 104 and cut at 218.
  const int32_t b = border ? 4 : 2;
  canvas->GetFont()->Assign(edit->GetFont());
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  TEXTMETRICW metrics{};
  canvas->RequiredState(csHandleValid | csFontValid);
  GetTextMetricsW(canvas->GetHandle(), &metrics);
  // Centres the line by the font's full height: 21 high with a 16 high font puts the text 2 below
  // y.
  int32_t top = y + (h - metrics.tmHeight) / 2;
  if (!UseWideText()) --top;
  std::u16string text = edit->GetWideText();
  // The edit answers its real text, so the mask has to be applied again here or a password would
  // be printed readable.
  if (edit->GetPasswordChar() != 0) text.assign(text.size(), edit->GetPasswordChar());
  PrintControlText(canvas, RECT{x + b, y, x + w - b / 2, y + h}, x + b, top, text);
}

// ---------------------------------------------------------------------------
// Buttons

TButtonFormControlObj::TButtonFormControlObj(TSectionList* document, TProperties* properties,
                                             const std::string& typeName,
                                             TAttributeList* attributes, int32_t charPos)
    : TFormControlObj(document, attributes, charPos) {
  if (typeName == "submit") {
    Kind = bkSubmit;
    if (Value.empty()) Value = "Submit";
  } else if (typeName == "reset") {
    Kind = bkReset;
    if (Value.empty()) Value = "Reset";
  } else if (typeName == "file") {
    // The button beside a file field sends nothing under the element's name; the edit it fills,
    // BrowseTarget, does. Dropping the name and id keeps the two from both answering to them.
    Kind = bkBrowse;
    Value.clear();
    Name.clear();
    Id.clear();
  } else {
    Kind = bkButton;
    if (Value.empty()) Value = "Button";
  }
  auto* button = new TUcButton(nullptr);
  button->SetLeft(-4000);
  TakeElementFont(button, properties);
  button->SetCaption(Kind == bkBrowse ? u"Browse..."
                                      : ToWideWithCodePage(properties->codePage, Value));
  AdoptControl(button, false);
  button->OnClick = [this](TObject*) { ButtonPressed(); };
}

// HandleClick runs first for each kind, before the form is reset or submitted. A plain button does
// nothing beyond it.
void TButtonFormControlObj::ButtonPressed() {
  HandleClick();
  switch (Kind) {
  case bkReset:
    Form->ResetAll();
    break;
  case bkSubmit:
    // The pressed button hands its own pair to Submit, "go=Submit" for one named "go" with the
    // default value; a nameless one hands over an empty string.
    Form->Submit(Name.empty() ? std::string() : Name + "=" + Value);
    break;
  case bkBrowse: {
    auto* edit = BrowseTarget ? dynamic_cast<TUcEdit*>(BrowseTarget->GetControl()) : nullptr;
    if (Document && Document->OnFileBrowse && edit) {
      // The handler gets the edit's present text and may change it in place; whatever it leaves in
      // name is written back. Without a handler or a target edit the press has no further effect.
      std::string name = BrowseTarget->FromWide(edit->GetWideText());
      Document->OnFileBrowse(Document->Viewer, BrowseTarget, name);
      edit->SetWideText(BrowseTarget->ToWide(name));
    }
    break;
  }
  default:
    break;
  }
}

void TButtonFormControlObj::SizeControl(TCanvas* canvas) {
  const int32_t textHeight = SelectControlFont(canvas, Button());
  // A given height is kept unless the text is taller: text 13 high with SpecHeight 0 gives 21,
  // while SpecHeight 30 stays 30.
  const int32_t height = SpecHeight < textHeight ? textHeight + 8 : SpecHeight;
  int32_t width = SpecWidth;
  // A missing, tiny or percentage width falls back to the caption's width plus 20.
  if (SpecWidth < 10 || PercentWidth) {
    const std::u16string caption = Button()->GetCaption();
    width =
        ::TextWidth(canvas->GetHandle(), caption.data(), static_cast<int32_t>(caption.size())) + 20;
  }
  Button()->SetBounds(Button()->GetLeft(), Button()->GetTop(), width, height);
}

void TButtonFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  TUcButton* button = Button();
  const int32_t w = button->GetWidth(), h = button->GetHeight();
  // Needs both the document's setting and a device of one bit per pixel, unlike the edits and
  // check boxes, which go by the setting alone.
  const bool mono =
      Document && Document->PrintMonochromeBlack &&
      GetDeviceCaps(canvas->GetHandle(), BITSPIXEL) * GetDeviceCaps(canvas->GetHandle(), PLANES) ==
          1;
  if (mono) {
    FormControlFrame(canvas, x, y, x + w, y + h, true, true, false, clWhite);
    const int32_t textHeight = SelectControlFont(canvas, button);
    canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
    const std::u16string caption = button->GetCaption();
    const int32_t textWidth =
        ::TextWidth(canvas->GetHandle(), caption.data(), static_cast<int32_t>(caption.size()));
    PrintControlText(canvas, RECT{x, y, x + w, y + h}, x + (w - textWidth) / 2,
                     y + (h - textHeight) / 2, caption);
    return;
  }
  try {
    // The button's picture is made once and reused by later calls. It is stored only after PaintTo
    // succeeds, so a failure leaves PrintImage empty and the next call tries again.
    if (!PrintImage) {
      auto image = std::make_unique<TBitmap>();
      image->SetWidth(w);
      image->SetHeight(h);
      button->PaintTo(image->GetCanvas(), 0, 0);
      PrintImage = std::move(image);
    }
    PrintBitmap(canvas, x, y, w, h, PrintImage->GetHandle());
  } catch (const Exception&) {
    // A button that cannot be pictured is left out of the print.
  }
}

// ---------------------------------------------------------------------------
// Check boxes

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* document, TProperties* properties,
                                                 TAttributeList* attributes, int32_t charPos)
    : TFormControlObj(document, attributes, charPos) {
  CodePage = properties->codePage;
  if (Value.empty()) Value = "on";
  ObjAlign = akBaseline;
  TAttribute* a = nullptr;
  // The attribute's mere presence checks the box, whatever its value.
  InitChecked = attributes && attributes->Find(symCheckedAttr, a);
  auto* box = new TFormCheckBox(nullptr);
  box->SetBounds(-4000, 0, 13, 13);
  box->SetChecked(InitChecked);
  AdoptControl(box, true);
  box->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    Form->ControlKeyDown(sender, key, shift);
  };
}

void TCheckBoxFormControlObj::ResetContents() {
  CheckBox()->SetChecked(InitChecked);
}
// Unchecks the box even if it started checked, where ResetContents goes back to the initial state.
void TCheckBoxFormControlObj::ClearData() {
  CheckBox()->SetChecked(false);
}

// Only ever checks the box, when the text matches its value regardless of case. A box that must
// end unchecked has to be cleared beforehand.
void TCheckBoxFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  if (SameText(text, Value)) CheckBox()->SetChecked(true);
}

// An unchecked box answers nothing at all; a checked one without a value of its own sends
// "Name=on".
bool TCheckBoxFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index != 0 || !CheckBox()->GetChecked()) return false;
  text = Name + "=" + Value;
  return true;
}

void TCheckBoxFormControlObj::RememberContents() {
  SavedChecked = CheckBox()->GetChecked();
}

void TCheckBoxFormControlObj::NotifyIfChanged() {
  if (CheckBox()->GetChecked() != SavedChecked) FireChange();
}

void TCheckBoxFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  const int32_t w = Control->GetWidth(), h = Control->GetHeight();
  const bool mono = Document && Document->PrintMonochromeBlack;
  FormControlFrame(canvas, x, y, x + w, y + h, false, mono, Disabled, clWhite);
  if (!CheckBox()->GetChecked()) return;
  TPen* pen = canvas->GetPen();
  const TColor oldColour = pen->GetColor();
  pen->SetColor(clBlack);
  // The tick's offsets suit the 13 by 13 box set in the constructor: with h = 13 the stroke runs
  // from (3, 6) down to (5, 8) and up to (9, 4), relative to x and y.
  const int32_t m = y + h / 2;
  canvas->MoveTo(x + 3, m);
  canvas->LineTo(x + 5, m + 2);
  canvas->LineTo(x + 9, m - 2);
  pen->SetColor(oldColour);
}

// ---------------------------------------------------------------------------
// Radio buttons

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* document, TCellBasic* homeCell,
                                                       TAttributeList* attributes, int32_t charPos)
    : TFormControlObj(document, attributes, charPos), HomeCell(homeCell) {
  auto* radio = new TFormRadioButton(nullptr);
  // At 96 pixels per inch the button is 13 by 14, at 120 it is 16 by 16.
  if (Screen->GetPixelsPerInch() <= 100)
    radio->SetBounds(-4000, 0, 13, 14);
  else
    radio->SetBounds(-4000, 0, 16, 16);
  ObjAlign = akBaseline;
  TAttribute* a = nullptr;
  InitChecked = attributes && attributes->Find(symCheckedAttr, a);
  AdoptControl(radio, false);
  radio->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    Form->ControlKeyDown(sender, key, shift);
  };
  // The group so far: an unchecked button is the group's tab stop only when it is the
  // first; a checked one unchecks the earlier ones.
  std::vector<TRadioButtonFormControlObj*>& group = Form->RadioGroups[UpperCase(Name)];
  // Must be read before this button joins the group. The group's key is the upper-cased name, so
  // names that differ only in case share one group.
  const bool first = group.empty();
  if (InitChecked)
    for (TRadioButtonFormControlObj* other : group) {
      // The initial state is cleared too, so that a reset checks only the last button marked
      // checked. With A unchecked, then B and C checked, B takes the tab stop from A and C then
      // takes both check and tab stop from B.
      other->InitChecked = false;
      other->Radio()->SetChecked(false);
      other->Radio()->SetTabStop(false);
    }
  group.push_back(this);
  radio->SetTabStop(InitChecked || first);
  radio->SetChecked(InitChecked);
  // Attached after the initial SetChecked, so that no click it might raise reaches RadioPressed
  // while the form is still being built.
  radio->OnClick = [this](TObject*) { RadioPressed(); };
}

// The other buttons are unchecked before HandleClick, so that whatever it runs sees the group
// already settled.
void TRadioButtonFormControlObj::RadioPressed() {
  Form->UncheckOthers(this);
  HandleClick();
}

void TRadioButtonFormControlObj::ResetContents() {
  Radio()->SetChecked(InitChecked);
}

void TRadioButtonFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  if (SameText(text, Value)) Radio()->SetChecked(true);
}

// Each button of a group is asked, but only the checked one answers, so the group sends one pair
// or none.
bool TRadioButtonFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index != 0 || !Radio()->GetChecked()) return false;
  text = Name + "=" + Value;
  return true;
}

void TRadioButtonFormControlObj::RememberContents() {
  SavedChecked = Radio()->GetChecked();
}

void TRadioButtonFormControlObj::NotifyIfChanged() {
  if (Radio()->GetChecked() != SavedChecked) FireChange();
}

// Paints a circle of fixed size 14, whatever the control's own size: a filled disc, two half rings
// for the sunken look, and the dot if checked. The pen and brush are shared with other drawing, so
// their settings are kept and put back.
void TRadioButtonFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  const bool mono =
      Document && Document->PrintMonochromeBlack &&
      GetDeviceCaps(canvas->GetHandle(), BITSPIXEL) * GetDeviceCaps(canvas->GetHandle(), PLANES) ==
          1;
  TPen* pen = canvas->GetPen();
  TBrush* brush = canvas->GetBrush();
  const TColor oldPen = pen->GetColor(), oldBrush = brush->GetColor();
  const int32_t oldWidth = pen->GetWidth();
  const TBrushStyle oldStyle = brush->GetStyle();
  brush->SetStyle(TBrushStyle::bsSolid);
  brush->SetColor(Disabled && !mono ? clBtnFace : clWhite);
  pen->SetColor(clWhite);
  canvas->Ellipse(x, y, x + 14, y + 14);
  pen->SetWidth(mono ? 1 : 2);
  pen->SetColor(mono ? clBlack : clBtnShadow);
  // Arcs run counter-clockwise by default, so going from the top right corner to the bottom left
  // one draws the upper left half, the shadowed side. The next arc swaps the ends and draws the
  // lower right half.
  canvas->Arc(x, y, x + 14, y + 14, x + 14, y, x, y + 14);
  pen->SetColor(mono ? clBlack : clSilver);
  canvas->Arc(x, y, x + 14, y + 14, x, y + 14, x + 14, y);
  if (Radio()->GetChecked()) {
    pen->SetWidth(1);
    pen->SetColor(clBlack);
    brush->SetColor(clBlack);
    // The dot spans 5 to 9 in both directions, centred on the circle's middle at 7.
    canvas->Ellipse(x + 5, y + 5, x + 9, y + 9);
  }
  pen->SetColor(oldPen);
  pen->SetWidth(oldWidth);
  brush->SetColor(oldBrush);
  // The style goes back after the colour, so that setting a colour cannot leave a clear brush
  // solid.
  brush->SetStyle(oldStyle);
}
