// Selection lists and text areas: the options of a list and their values, the filling of
// the list box or drop-down list from them, the text of a text area, and for each how it
// is sized before a layout, what it submits, how saved values come back and how it looks
// on a printer canvas.
#include "htmlview/HtmlSelects.h"

#include "htmlview/HtmlLayout.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/WinUser.h"

#include <algorithm>

namespace {

// Canvas in Font; answers the height of "A" in it.
int32_t SelectFont(TCanvas* canvas, TFont* font) {
  // Assigning the font changes only the canvas object. RequiredState then selects it into the
  // handle, so that direct GDI calls made by the callers measure in this font too.
  canvas->GetFont()->Assign(font);
  canvas->RequiredState(csHandleValid | csFontValid);
  return canvas->TextHeight("A");
}

// A count of rows or columns from an attribute, kept where sizes stay in range.
int32_t RowsOrCols(const TAttribute* a) {
  // A negative count becomes 0 and 10000 becomes 4096, which bounds the later products with text
  // height and character width.
  return std::clamp(a->value, 0, 4096);
}

// Writes the lines of Items from First on into the box at (X, Y), one every LineHeight
// pixels, at most MaxLines.
void PrintLines(TCanvas* canvas, TUcStrings* items, int32_t first, int32_t maxLines, int32_t x,
                int32_t y, int32_t width, int32_t height, int32_t b, int32_t lineHeight) {
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  // Text starts b pixels inside the box and the clip ends 2b before its right and bottom edges.
  // For x = 0, width = 100 and b = 4, the clip runs from 4 to 92.
  const RECT clip{x + b, y + b, x + width - 2 * b, y + height - 2 * b};
  int32_t top = y + b;
  for (int32_t i = std::max(0, first); i < items->GetCount() && maxLines > 0; ++i, --maxLines) {
    PrintControlText(canvas, clip, x + b, top, items->Get(i));
    top += lineHeight;
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Options

ThtOptionStringList::~ThtOptionStringList() {
  // The list owns the option objects that AddOption puts in it. They are freed here, while the
  // base class still holds the entries.
  for (int32_t i = 0; i < GetCount(); ++i)
    delete GetObject(i);
}

std::string ThtOptionStringList::GetValue(int32_t index) const {
  if (index < 0 || index >= GetCount()) return std::string();
  return static_cast<TOptionObj*>(GetObject(index))->OptionValue;
}

bool ThtOptionStringList::GetSelected(int32_t index) const {
  if (index < 0 || index >= GetCount()) return false;
  return static_cast<TOptionObj*>(GetObject(index))->IsSelected;
}

// ---------------------------------------------------------------------------
// List boxes

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, TProperties* properties,
                                               TAttributeList* attributes, int32_t charPos)
    : TListBoxFormControlObj(document, properties, attributes, charPos, false) {}

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, TProperties* properties,
                                               TAttributeList* attributes, int32_t charPos,
                                               bool dropDown)
    : TFormControlObj(document, attributes, charPos) {
  // One constructor serves both kinds of list. For a drop-down list it makes a combo box and
  // returns early, so MULTIPLE and SIZE are not read. Control is then not a list box, and
  // ListBox() must not be used on it; this is why the drop-down class overrides each method that
  // calls ListBox().
  CodePage = properties->codePage;
  std::unique_ptr<TMyFont> font = properties->MakeFont();
  if (dropDown) {
    auto* combo = new TUcComboBox(nullptr);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    combo->GetFont()->Assign(font.get());
    // This points at the font owned by the window control, so it is valid only as long as the
    // control is. AddOption and SizeControl measure with it.
    ControlFont = combo->GetFont();
    AdoptControl(combo, true);
    return;
  }
  TAttribute* a = nullptr;
  auto* list = new TUcListBox(nullptr);
  if (attributes && attributes->Find(symMultipleAttr, a)) {
    list->SetMultiSelect(true);
    list->ExtendedSelect = true;
  }
  if (attributes && attributes->Find(symSizeAttr, a)) VisibleRows = std::clamp(a->value, 0, 4096);
  list->GetFont()->Assign(font.get());
  ControlFont = list->GetFont();
  AdoptControl(list, true);
}

void TListBoxFormControlObj::AddOption(const std::u16string& text, bool selected, int32_t codePage,
                                       std::unique_ptr<TStringList> attributes) {
  std::string bytes = FromWideWithCodePage(codePage, text);
  // An empty text is stored as a blank, so with the fallback below no option ends up with an empty
  // value. For the text "Red", a Value entry "r" gives the value "r", while a missing or empty one
  // gives "Red".
  if (bytes.empty()) bytes = " ";
  auto* option = new TOptionObj();
  const int32_t valueIndex = attributes ? attributes->IndexOfName("Value") : -1;
  const std::string value =
      valueIndex >= 0 ? attributes->GetValueFromIndex(valueIndex) : std::string();
  option->OptionValue = value.empty() ? bytes : value;
  option->IsSelected = selected;
  // The attributes are moved only after the value has been read from them; the pointer is empty
  // from here on.
  option->OptionAttributes = std::move(attributes);
  Options.AddObject(bytes, option);
  // Measured on the wide text, so characters beyond the page's code page count as shown.
  const std::u16string shown = text.empty() ? std::u16string(u" ") : text;
  // The width is taken on the screen's context, so options can be measured before any canvas for
  // the layout is at hand.
  HDC dc = GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  SelectFont(&canvas, ControlFont);
  const int32_t width =
      ::TextWidth(canvas.GetHandle(), shown.data(), static_cast<int32_t>(shown.size()));
  // The canvas gives up the handle before it is released, since the context belongs to the screen
  // and not to the canvas.
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  // This keeps the widest option so far, capped at MaxStyleLength. SizeControl derives the
  // control's width from it, so options have to be added before sizing.
  MaxOptionWidth = std::max(MaxOptionWidth, std::min(width, MaxStyleLength));
}

void TListBoxFormControlObj::FillItems(TUcStrings* items) {
  items->BeginUpdate();
  items->Clear();
  // Entries are added in option order, so a row index in the window is also the index into
  // Options. Submitting and restoring rely on this.
  for (int32_t i = 0; i < Options.GetCount(); ++i)
    items->Add(ToWide(Options.Get(i)));
  items->EndUpdate();
}

void TListBoxFormControlObj::ApplyStyle(TProperties* properties) {
  TFormControlObj::ApplyStyle(properties);
  // This goes through Control and not ListBox(), because drop-down lists inherit this method.
  if (BackgroundColor != NoColor) Control->SetColor(BackgroundColor);
}

void TListBoxFormControlObj::ResetContents() {
  TUcListBox* list = ListBox();
  FillItems(list->GetItems());
  // Without a window the selection remains in the options' flags, which SubmissionText reads in
  // that case.
  if (!HasWindow()) return;
  bool any = false;
  for (int32_t i = 0; i < Options.GetCount(); ++i) {
    const bool selected = Options.GetSelected(i);
    // In a single-selection list each selected option replaces the one before, so the last one
    // marked wins. In a multiple-selection list all marked options stay selected.
    any = any || selected;
    if (list->GetMultiSelect())
      list->SetSelected(i, selected);
    else if (selected)
      list->SetItemIndex(i);
  }
  // When no option is marked, the first one is selected, in multiple-selection lists as well.
  if (!any && Options.GetCount() > 0) {
    if (list->GetMultiSelect())
      list->SetSelected(0, true);
    else
      list->SetItemIndex(0);
  }
  // Selecting a row can scroll the list, so it is brought back to the top last.
  list->SetTopIndex(0);
}

bool TListBoxFormControlObj::SubmissionText(int32_t index, std::string& text) {
  TUcListBox* list = ListBox();
  // False means there are no more rows, while true with an empty text means that this row is not
  // selected. With the name "c" and only the second of three options selected, whose value is "2",
  // indexes 0 to 3 answer an empty text, "c=2", an empty text and false.
  if (index >= list->GetItems()->GetCount()) return false;
  const bool selected = !HasWindow()             ? Options.GetSelected(index)
                        : list->GetMultiSelect() ? list->GetSelected(index)
                                                 : list->GetItemIndex() == index;
  text = selected ? Name + "=" + Options.GetValue(index) : std::string();
  return true;
}

void TListBoxFormControlObj::RestoreValue(int32_t index, const std::string& text) {
  TUcListBox* list = ListBox();
  if (!HasWindow()) return;
  const int32_t count = list->GetItems()->GetCount();
  // The call with index 0 clears the old selection, and later calls add to it in a
  // multiple-selection list. Saved values therefore have to be given back starting at index 0. A
  // single-selection list falls back to its first row until a value matches.
  if (index == 0) {
    if (list->GetMultiSelect()) {
      for (int32_t i = 0; i < count; ++i)
        list->SetSelected(i, false);
    } else if (count > 0) {
      list->SetItemIndex(0);
    }
  }
  for (int32_t i = 0; i < Options.GetCount() && i < count; ++i) {
    // Values are compared without regard to case. If several options share a value, a
    // multiple-selection list selects them all and a single-selection list ends on the last. An
    // empty text matches no option made by AddOption.
    if (!SameText(Options.GetValue(i), text)) continue;
    if (list->GetMultiSelect())
      list->SetSelected(i, true);
    else
      list->SetItemIndex(i);
  }
  list->SetTopIndex(0);
}

void TListBoxFormControlObj::RememberContents() {
  TUcListBox* list = ListBox();
  if (!HasWindow()) return;
  // This is the state NotifyIfChanged compares with, so it has to be called before the user can
  // alter the list. The array bounds the copy to the first 51 rows.
  SavedCount = list->GetItems()->GetCount();
  for (int32_t i = 0; i < std::min<int32_t>(SavedCount, SavedSelection.size()); ++i)
    SavedSelection[static_cast<size_t>(i)] = list->GetSelected(i);
}

void TListBoxFormControlObj::NotifyIfChanged() {
  TUcListBox* list = ListBox();
  if (!HasWindow()) return;
  // A different number of entries already counts as a change, and the rows are then not compared.
  bool changed = list->GetItems()->GetCount() != SavedCount;
  for (int32_t i = 0; !changed && i < std::min<int32_t>(SavedCount, SavedSelection.size()); ++i)
    changed = list->GetSelected(i) != SavedSelection[static_cast<size_t>(i)];
  if (changed) FireChange();
}

void TListBoxFormControlObj::SizeControl(TCanvas* canvas) {
  TUcListBox* list = ListBox();
  const int32_t textHeight = SelectFont(canvas, ControlFont);
  // Without a SIZE the row count is settled at the first sizing: 3 options give 3 rows, 20 give 8,
  // and none give 1. The result is stored, so options added later do not alter it.
  if (VisibleRows == -1) VisibleRows = std::max(1, std::min(8, Options.GetCount()));
  list->SetClientHeight(SpecHeight >= 10 ? SpecHeight
                                         : std::min(textHeight * VisibleRows, MaxStyleLength));
  if (PercentWidth) {
    // No pixel width is worked out for a percentage here. The control is parked at -4000 with a
    // nominal width of 10.
    list->SetBounds(-4000, list->GetTop(), 10, list->GetHeight());
  } else if (SpecWidth >= 10) {
    list->SetWidth(SpecWidth);
  } else {
    // The client width leaves room for the scroll bar and a margin of 10. A 17-pixel scroll bar
    // and a widest option of 60 give 87.
    list->SetClientWidth(GetSystemMetrics(SM_CXVSCROLL) + MaxOptionWidth + 10);
  }
}

void TListBoxFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  TUcListBox* list = ListBox();
  const int32_t w = list->GetWidth(), h = list->GetHeight();
  const bool mono = Document && Document->PrintMonochromeBlack;
  // The text inset is 4 inside the frame drawn here. When the style supplies the border, only the
  // background is filled and the inset shrinks to 2.
  int32_t b = 4;
  if (!StyleBorder) {
    FormControlFrame(canvas, x, y, x + w, y + h, false, mono, false, list->GetColor());
  } else {
    FillRectangle(canvas, x, y, x + w, y + h, list->GetColor());
    b = 2;
  }
  canvas->GetFont()->Assign(list->GetFont());
  canvas->RequiredState(csHandleValid | csFontValid);
  TEXTMETRICW metrics{};
  GetTextMetricsW(canvas->GetHandle(), &metrics);
  // Printing starts at the row scrolled to the top of the window, so paper shows what the screen
  // shows. Without a window it starts at row 0.
  PrintLines(canvas, list->GetItems(), HasWindow() ? list->GetTopIndex() : 0,
             list->GetItems()->GetCount(), x, y, w, h, b, metrics.tmHeight);
}

// ---------------------------------------------------------------------------
// Drop-down lists

TComboFormControlObj::TComboFormControlObj(TSectionList* document, TProperties* properties,
                                           TAttributeList* attributes, int32_t charPos)
    : TListBoxFormControlObj(document, properties, attributes, charPos, true) {}

void TComboFormControlObj::ResetContents() {
  TUcComboBox* combo = ComboBox();
  FillItems(combo->GetItems());
  // The first option is the default and -1 stands for an empty list. The loop runs to the end, so
  // the last marked option wins.
  int32_t selected = Options.GetCount() > 0 ? 0 : -1;
  for (int32_t i = 0; i < Options.GetCount(); ++i)
    if (Options.GetSelected(i)) selected = i;
  combo->SetItemIndex(selected);
}

bool TComboFormControlObj::SubmissionText(int32_t index, std::string& text) {
  const int32_t selected = ComboBox()->GetItemIndex();
  // A drop-down list submits at most one pair, at index 0. It answers false when nothing is
  // selected, and never the empty text a list box gives for an unselected row.
  if (index != 0 || selected < 0) return false;
  text = Name + "=" + Options.GetValue(selected);
  return true;
}

void TComboFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  TUcComboBox* combo = ComboBox();
  const int32_t count = combo->GetItems()->GetCount();
  // The index is not needed, since there is a single selection. A text that matches no option
  // leaves the current entry alone, and among equal values the last one wins.
  for (int32_t i = 0; i < Options.GetCount() && i < count; ++i)
    if (SameText(Options.GetValue(i), text)) combo->SetItemIndex(i);
}

void TComboFormControlObj::RememberContents() {
  SavedIndex = ComboBox()->GetItemIndex();
}

void TComboFormControlObj::NotifyIfChanged() {
  if (ComboBox()->GetItemIndex() != SavedIndex) FireChange();
}

void TComboFormControlObj::SizeControl(TCanvas* canvas) {
  TUcComboBox* combo = ComboBox();
  SelectFont(canvas, ControlFont);
  // There is no height derived from rows here: without a specified height of at least 10 the combo
  // box keeps its own.
  if (SpecHeight > 9) combo->SetHeight(SpecHeight);
  if (PercentWidth)
    combo->SetBounds(-4000, combo->GetTop(), 10, combo->GetHeight());
  else if (SpecWidth >= 10)
    combo->SetWidth(SpecWidth);
  else
    combo->SetClientWidth(GetSystemMetrics(SM_CXVSCROLL) + MaxOptionWidth + 10);
}

void TComboFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  TUcComboBox* combo = ComboBox();
  const int32_t w = combo->GetWidth(), h = combo->GetHeight();
  const bool mono = Document && Document->PrintMonochromeBlack;
  FormControlFrame(canvas, x, y, x + w, y + h, false, mono, false, combo->GetColor());
  const int32_t selected = combo->GetItemIndex();
  // The frame is already drawn at this point, so an empty drop-down list still prints as an empty
  // box.
  if (selected < 0) return;
  canvas->GetFont()->Assign(combo->GetFont());
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  PrintControlText(canvas, RECT{x + 4, y + 4, x + w - 8, y + h - 3}, x + 4, y + 4,
                   combo->GetItems()->Get(selected));
}

// ---------------------------------------------------------------------------
// Text areas

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* document, TProperties* properties,
                                                 TAttributeList* attributes, int32_t charPos)
    : TFormControlObj(document, attributes, charPos) {
  CodePage = properties->codePage;
  TScrollStyle scrollBars = TScrollStyle::ssVertical;
  TAttribute* a = nullptr;
  if (attributes && attributes->Find(symColsAttr, a)) Cols = RowsOrCols(a);
  if (attributes && attributes->Find(symRowsAttr, a)) Rows = RowsOrCols(a);
  if (attributes && attributes->Find(symWrap, a)) {
    // The value is compared in lower case, and anything other than "off" or "hard" keeps soft
    // wrapping. Only "off" disables word wrap, so long lines then need the horizontal scroll bar
    // as well.
    const std::string wrap = LowerCase(a->text);
    if (wrap == "off") {
      WrapMode = wrapOff;
      scrollBars = TScrollStyle::ssBoth;
    } else if (wrap == "hard") {
      WrapMode = wrapHard;
    }
  }
  auto* memo = new TUcMemo(nullptr);
  memo->SetLeft(-4000);
  // The memo's own border is removed when the style defines one, so that two are not drawn.
  // DrawForPrint reads this setting back to decide whether to draw a frame.
  if (properties->HasBorderStyle()) memo->SetBorderStyle(TBorderStyle::bsNone);
  std::unique_ptr<TMyFont> font = properties->MakeFont();
  memo->GetFont()->Assign(font.get());
  memo->SetScrollBars(scrollBars);
  memo->WordWrap = WrapMode != wrapOff;
  memo->SetReadOnly(ReadOnly);
  AdoptControl(memo, true);
  // The handler captures this object and reads Form only when a key is pressed, so Form has to be
  // set by then and the object must outlive the memo's key events.
  memo->OnKeyPress = [this](TObject* sender, char& key) { Form->ControlKeyPress(sender, key); };
}

void TTextAreaFormControlObj::ApplyStyle(TProperties* properties) {
  TFormControlObj::ApplyStyle(properties);
  if (BackgroundColor != NoColor) Memo()->SetColor(BackgroundColor);
}

void TTextAreaFormControlObj::ResetContents() {
  Memo()->SetWideText(ToWide(InitialText));
  // A window made later starts with an empty selection anyway.
  if (Memo()->HandleAllocated()) {
    Memo()->SetWideSelStart(0);
    Memo()->SetWideSelLength(0);
  }
}

bool TTextAreaFormControlObj::SubmissionText(int32_t index, std::string& text) {
  if (index != 0) return false;
  std::u16string value;
  // With hard wrapping the memo's lines are joined one by one, so breaks made by word wrap are
  // submitted too: lines "ab" and "cd" give "ab", a CR LF pair, then "cd". Otherwise the text goes
  // out without them.
  if (WrapMode == wrapHard) {
    TUcStrings* lines = Memo()->GetLines();
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
      if (i > 0) value += u"\r\n";
      value += lines->Get(i);
    }
  } else {
    value = Memo()->GetWideText();
  }
  text = Name + "=" + FromWide(value);
  return true;
}

void TTextAreaFormControlObj::RestoreValue(int32_t /*index*/, const std::string& text) {
  Memo()->SetWideText(ToWide(text));
}

void TTextAreaFormControlObj::RememberContents() {
  Saved = FromWide(Memo()->GetWideText());
}

void TTextAreaFormControlObj::NotifyIfChanged() {
  // Both sides went through the same FromWide conversion, so a difference comes from the text
  // itself.
  if (FromWide(Memo()->GetWideText()) != Saved) FireChange();
}

void TTextAreaFormControlObj::SizeControl(TCanvas* canvas) {
  TUcMemo* memo = Memo();
  const int32_t textHeight = SelectFont(canvas, memo->GetFont());
  if (SpecHeight >= 10)
    memo->SetHeight(SpecHeight);
  else
    memo->SetClientHeight(textHeight * Rows + 5);
  if (PercentWidth) {
    memo->SetBounds(-4000, memo->GetTop(), 50, memo->GetHeight());
  } else if (SpecWidth >= 10) {
    memo->SetWidth(SpecWidth);
  } else {
    const std::u16string s = u"s";
    // The letter "s" stands for the average character and is measured in the font SelectFont has
    // just put on the canvas. At 6 pixels wide, 30 columns give 185.
    memo->SetClientWidth(::TextWidth(canvas->GetHandle(), s.data(), 1) * Cols + 5);
  }
}

void TTextAreaFormControlObj::DrawForPrint(TCanvas* canvas, int32_t x, int32_t y) {
  TUcMemo* memo = Memo();
  const int32_t w = memo->GetWidth(), h = memo->GetHeight();
  const bool mono = Document && Document->PrintMonochromeBlack;
  int32_t b = 4;
  if (memo->GetBorderStyle() != TBorderStyle::bsNone) {
    FormControlFrame(canvas, x, y, x + w, y + h, false, mono, false, memo->GetColor());
  } else {
    FillRectangle(canvas, x, y, x + w, y + h, memo->GetColor());
    b = 2;
  }
  const int32_t lineHeight = SelectFont(canvas, memo->GetFont());
  // At most Rows lines are printed, always from the first one; unlike a list box, the scroll
  // position is not followed.
  PrintLines(canvas, memo->GetLines(), 0, Rows, x, y, w, h, b, lineHeight);
}
