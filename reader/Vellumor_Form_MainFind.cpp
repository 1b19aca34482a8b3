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

void TfrmMain::BuildFindPanel() {
  pnlFind = new TUcPanel(this);
  pnlFind->SetName("pnlFind");
  pnlFind->SetBounds(0, 432, 740, 28);
  pnlFind->SetAlign(TAlign::alBottom);
  pnlFind->SetBevelOuter(TBevelCut::bvNone);
  pnlFind->SetParent(tabHtml);
  btnFindClose = new TUcButton(this);
  btnFindClose->SetName("btnFindClose");
  btnFindClose->SetCaption(u"x");
  btnFindClose->SetBounds(2, 2, 24, 24);
  btnFindClose->SetParent(pnlFind);
  lblFind = new TUcLabel(this);
  lblFind->SetName("lblFind");
  lblFind->SetCaption(u"Find:");
  lblFind->SetBounds(32, 6, 34, 16);
  lblFind->SetParent(pnlFind);
  edtFind = new TUcEdit(this);
  edtFind->SetName("edtFind");
  edtFind->SetBounds(70, 3, 220, 23);
  edtFind->SetParent(pnlFind);
  btnFindNext = new TUcButton(this);
  btnFindNext->SetName("btnFindNext");
  btnFindNext->SetCaption(u"Next");
  btnFindNext->SetBounds(296, 2, 70, 24);
  btnFindNext->SetParent(pnlFind);
  btnFindPrevious = new TUcButton(this);
  btnFindPrevious->SetName("btnFindPrevious");
  btnFindPrevious->SetCaption(u"Previous");
  btnFindPrevious->SetBounds(370, 2, 80, 24);
  btnFindPrevious->SetParent(pnlFind);
  cbxMatchCase = new TUcCheckBox(this);
  cbxMatchCase->SetName("cbxMatchCase");
  cbxMatchCase->SetCaption(u"Match Case");
  cbxMatchCase->SetBounds(458, 5, 110, 19);
  cbxMatchCase->SetParent(pnlFind);
  for (TWinControl* control : std::initializer_list<TWinControl*>{btnFindClose, btnFindNext,
                                                            btnFindPrevious, cbxMatchCase})
    control->SetTabStop(false);

  btnFindClose->OnClick = [this](TObject*) { CloseFindPanel(); };
  btnFindNext->OnClick = [this](TObject* sender) { btnFindNextClick(sender); };
  btnFindPrevious->OnClick = [this](TObject* sender) { btnFindPreviousClick(sender); };
  edtFind->OnChange = [this](TObject* sender) { edtFindChange(sender); };
  edtFind->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    edtFind_KeyDown(sender, key, shift);
  };
}

void TfrmMain::ShowFindPanel() {
  pnlFind->SetVisible(true);
  edtFind->SelectAll();
  edtFind->SetFocus();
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
