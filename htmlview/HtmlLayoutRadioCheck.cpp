// The windows of form check boxes and radio buttons. Both want the arrow keys, which the
// form uses to move within a radio group. A form radio button keeps its own checked
// state: the form decides its group, so the window never checks itself when the focus
// arrives by Tab and never unchecks its siblings on the paint panel.
#include "htmlview/HtmlLayoutForms.h"

#include "platform/win/WinCtrls.h"
#include "platform/win/WinUser.h"

void TFormCheckBox::WndProc(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    message.Result = DLGC_WANTARROWS;
    return;
  }
  TUcCheckBox::WndProc(message);
}

void TFormRadioButton::SetChecked(bool value) {
  if (GetKeyState(VK_TAB) < 0 || value == FChecked) return;
  FChecked = value;
  SetTabStop(value);
  if (HandleAllocated())
    SendMessageW(GetHandle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (value) Click();
}

void TFormRadioButton::CreateWnd() {
  TUcRadioButton::CreateWnd();
  SendMessageW(GetHandle(), BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TFormRadioButton::WndProc(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    message.Result = DLGC_WANTARROWS;
    return;
  }
  TUcRadioButton::WndProc(message);
}
