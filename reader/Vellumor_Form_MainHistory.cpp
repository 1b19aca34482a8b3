// The history of visited URLs, back and forward, the page on the wiki's own site, and the
// keys of the window and its search box.
#include "reader/Vellumor_Form_Main.h"

#include "platform/win/WinUser.h"
#include "wiki/urlutil.h"

namespace Vellumor_Form_Main {

// CurrentUrl changes on each call, the list only when Append is set. GoToTitle passes Position < 0
// here: a followed link (-1) adds an entry, while a return to position 1200 just changes the
// current address.
void TfrmMain::AddHistory(const std::string& Url, bool Append, bool CanBrowseOriginal) {
  CurrentUrl = Url;
  if (Append) {
    TrimHistory();
    History->Append(Url);
    UpdateNavButtons();
  }
  btnBrowseOriginal->SetEnabled(CanBrowseOriginal);
}

void TfrmMain::TrimHistory() {
  History->Trim();
}

void TfrmMain::ClearHistory() {
  History->Clear();
}

// Has to run while the viewer still shows the page being left, because the position is read from
// the viewer.
void TfrmMain::SaveHistoryPosition() {
  History->SavePosition(HtmlControl->GetDocPosition());
}

// The position is saved before the step, while the page being left is still the current entry.
void TfrmMain::GoBack() {
  if (!History->CanGoBack()) return;
  SaveHistoryPosition();
  History->StepBack();
  // A copy, because Navigate calls SaveHistoryPosition again before it uses the position given
  // here.
  const THistoryEntry entry = History->Current();
  Navigate(entry.Url, entry.Position, false);
  // A stored position of zero or more makes AddHistory skip its own button update, so it is done
  // here.
  UpdateNavButtons();
}

void TfrmMain::GoForward() {
  if (!History->CanGoForward()) return;
  SaveHistoryPosition();
  History->StepForward();
  const THistoryEntry entry = History->Current();
  Navigate(entry.Url, entry.Position, false);
  UpdateNavButtons();
}

void TfrmMain::UpdateNavButtons() {
  btnNavBack->SetEnabled(History->CanGoBack());
  btnNavForward->SetEnabled(History->CanGoForward());
}

void TfrmMain::btnNavBackClick(TObject*) {
  GoBack();
}

void TfrmMain::btnNavForwardClick(TObject*) {
  GoForward();
}

void TfrmMain::btnBrowseOriginal_Click(TObject*) {
  std::string protocol, user, password, host, port, path, parameters;
  ParseURL(WikiDb->BaseUrl, protocol, user, password, host, port, path, parameters);
  // The path comes from CurrentUrl, such as /wiki/Rome, which brings its own leading slash; the
  // path in BaseUrl is not used.
  OpenExternal(protocol + "://" + host + CurrentUrl);
}

void TfrmMain::frmMain_KeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // The history's keys go no further: the control with the focus would act on the arrow
  // too (the viewer scrolls sideways).
  if (Shift == ssAlt && Key == VK_LEFT) {
    GoBack();
    Key = 0;
  } else if (Shift == ssAlt && Key == VK_RIGHT) {
    GoForward();
    Key = 0;
  } else if (Shift == ssCtrl && Key == 'L') {
    edtSearch->SelectAll();
    edtSearch->SetFocus();
  } else {
    // FindKeyDown takes Key by value, so it cannot swallow the key as the history branches do.
    FindKeyDown(Key, Shift);
  }
}

void TfrmMain::HtmlControl_KeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (Key == VK_BACK) {
    // Shift alone goes forward; Backspace with no modifier or with another combination goes back.
    if (Shift == ssShift)
      GoForward();
    else
      GoBack();
  } else if (Shift == ssCtrl && Key == 'R') {
    Reload();
  }
}

void TfrmMain::edtSearchKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  switch (Key) {
  case VK_RETURN:
    if (Shift == ssCtrl)
      btnSearchClick(Sender);
    else
      btnGoClick(Sender);
    break;
  default:
    edtKeyDown_ScrollPage(Sender, Key, Shift);
    break;
  }
}

void TfrmMain::edtKeyDown_ScrollPage(TObject* Sender, WORD& Key, TShiftState Shift) {
  switch (Key) {
  case VK_PRIOR:
  case VK_NEXT:
  case VK_UP:
  case VK_DOWN:
    // The viewer scrolls while the focus stays in the edit box; clearing Key keeps the box from
    // acting on it too.
    SendMessageW(HtmlControl->GetHandle(), WM_KEYDOWN, Key, 0);
    Key = 0;
    break;
  default:
    edtKeyDown_SelectAll(Sender, Key, Shift);
    break;
  }
}

void TfrmMain::edtKeyDown_SelectAll(TObject* Sender, WORD& Key, TShiftState Shift) {
  // A sender that is no edit control gives a null cast and is ignored.
  if (Shift == ssCtrl && Key == 'A')
    if (auto* edit = dynamic_cast<TCustomEdit*>(Sender)) edit->SelectAll();
}

} // namespace Vellumor_Form_Main
