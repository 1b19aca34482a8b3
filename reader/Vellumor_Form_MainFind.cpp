// The find panel under the page: next, previous and incremental find with one wrap
// around the page, match case, and the find box's not-found colours.
#include "reader/Vellumor_Form_Main.h"

#include "platform/win/WinUser.h"

#include <limits>

namespace Vellumor_Form_Main {

namespace {

// The find box when the text occurs nowhere: light red (blue-green-red order) with white
// text.
constexpr TColor NotFoundBackground = 0x6666FF;
constexpr TColor NotFoundText = 0xFFFFFF;
// The key that finds again (forwards, with Shift backwards).
constexpr WORD FindAgainKey = VK_F1 + 2;

} // namespace

void TfrmMain::ShowFindPanel() {
  pnlFind->SetVisible(true);
  edtFind->SelectAll();
  edtFind->SetFocus();
}

void TfrmMain::btnFindCloseClick(TObject*) {
  CloseFindPanel();
}

void TfrmMain::CloseFindPanel() {
  pnlFind->SetVisible(false);
  SetActiveControl(HtmlControl);
}

void TfrmMain::SearchFindText(bool Backward) {
  const std::u16string text = edtFind->GetWideText();
  bool found = true;
  if (text.empty()) {
    HtmlControl->SetSelectionLength(0);
  } else {
    const bool matchCase = cbxMatchCase->GetChecked();
    found = HtmlControl->FindText(text, matchCase, Backward);
    if (!found) {
      // Once around: from the page's start (or end) again.
      HtmlControl->SetCaretPosition(Backward ? std::numeric_limits<int32_t>::max() : 0);
      found = HtmlControl->FindText(text, matchCase, Backward);
    }
    if (!found) HtmlControl->SetSelectionLength(0);
  }
  edtFind->SetColor(found ? clWindow : NotFoundBackground);
  edtFind->GetFont()->SetColor(found ? clWindowText : NotFoundText);
}

void TfrmMain::MoveCaretToSelection(bool ToEnd) {
  const int32_t length = HtmlControl->GetSelectionLength();
  if (ToEnd ? length > 0 : length < 0)
    HtmlControl->SetCaretPosition(HtmlControl->CaretPosition + length);
}

void TfrmMain::btnFindNextClick(TObject*) {
  MoveCaretToSelection(true);
  SearchFindText(false);
}

void TfrmMain::btnFindPreviousClick(TObject*) {
  MoveCaretToSelection(false);
  SearchFindText(true);
}

void TfrmMain::edtFindChange(TObject*) {
  // From the match's start, so that a match the longer text still fits stays selected.
  MoveCaretToSelection(false);
  SearchFindText(false);
}

void TfrmMain::edtFind_KeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  switch (Key) {
  case VK_RETURN:
    btnFindNextClick(Sender);
    break;
  case VK_ESCAPE:
    CloseFindPanel();
    break;
  default:
    edtKeyDown_ScrollPage(Sender, Key, Shift);
    break;
  }
}

void TfrmMain::FindKeyDown(WORD Key, TShiftState Shift) {
  if (Shift == ssCtrl && Key == 'F') {
    if (PageControl->GetActivePage() == tabHtml) ShowFindPanel();
  } else if (Key == FindAgainKey) {
    if (Shift == ssShift)
      btnFindPreviousClick(this);
    else
      btnFindNextClick(this);
  }
}

} // namespace Vellumor_Form_Main
