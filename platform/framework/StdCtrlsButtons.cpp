// The controls of the window system's BUTTON class: push buttons (the default and cancel
// buttons of a form), check boxes, radio buttons and group boxes.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinCtrls.h"

#include <algorithm>

// Wraps the BUTTON window class as push buttons, check boxes, radio buttons and group boxes. Each
// CreateParams picks a button style. Clicks arrive as BN_CLICKED in CNCommand, while form keys and
// accelerators arrive in WndProc; check boxes and radio buttons change state through one setter,
// which ends in Click. While a window exists it holds the check state; the fields carry that state
// across the window's destruction and re-creation.
TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  FParentColor = true;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

// Returns the factory function itself, not a link, so the caller decides when one is made.
TControlActionLinkClass TButtonControl::GetActionLinkClass() {
  return NewActionLink<TButtonActionLink>;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 75;
  FHeight = 25;
}

void TButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  p.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  if (WordWrap) p.Style |= BS_MULTILINE;
}

void TButton::SetDefault(bool value) {
  FDefault = value;
  // Restyles the existing window in place; without a window, CreateParams reads FDefault later.
  if (FHandle) SendMessageA(FHandle, BM_SETSTYLE, value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  // The form's result is set before the inherited Click, so code run from there can still replace
  // it.
  if (TCustomForm* f = GetParentForm(this); f && ModalResult != mrNone)
    f->SetModalResult(ModalResult);
  TButtonControl::Click();
}

void TButton::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

// With the focus in an edit, the default button answers Enter; with it on another TButton, this
// one declines even if it is the default.
bool TButton::IsActive() {
  TCustomForm* f = GetParentForm(this);
  TWinControl* focused = f ? f->GetActiveControl() : nullptr;
  if (focused == this) return true;
  if (dynamic_cast<TButton*>(focused)) return false;
  return FDefault;
}

void TButton::WndProc(TMessage& m) {
  if (m.Msg == CM_DIALOGKEY) {
    // Enter depends on the focus through IsActive, but Escape needs only FCancel.
    bool enter = m.WParam == VK_RETURN && IsActive();
    bool escape = m.WParam == VK_ESCAPE && FCancel;
    if ((enter || escape) && CanFocus()) {
      Click();
      m.Result = 1;
    }
    // The key goes no further here even when unused; Result is set to 1 only after a click.
    return;
  }
  if (m.Msg == CM_FOCUSCHANGED && FHandle) {
    // The default frame follows the focused push button; with the focus elsewhere it is
    // the default button's. (A button that draws itself shows its own.)
    const LONG_PTR type = GetWindowLongPtrA(FHandle, GWL_STYLE) & BS_TYPEMASK;
    const auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
    const bool active = dynamic_cast<const TButton*>(focused) ? focused == this : FDefault;
    // Only the two push button types are restyled, and only when the frame really changes; the
    // message then continues to the inherited handler.
    if ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && active != (type == BS_DEFPUSHBUTTON))
      SendMessageA(FHandle, BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
  FWidth = 97;
  FHeight = 17;
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  // BS_3STATE does not change its own check on a click, so Toggle alone decides the next state.
  p.Style |= BS_3STATE;
  // The text on the left of the box; right-to-left alignment mirrors the two.
  TAlignment alignment = Alignment;
  // Mirrors a local copy, leaving the Alignment property as set: the default taRightJustify
  // becomes taLeftJustify here and gets BS_LEFTTEXT.
  if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  if (alignment == TAlignment::taLeftJustify) p.Style |= BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // A new window starts unchecked. Sending the message directly instead of calling SetState
  // restores the state without a Click. The cast relies on the enum order matching the window's
  // values 0, 1 and 2.
  SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCheckBox::DestroyWnd() {
  // Must run before the inherited call, while the window can still be asked.
  if (FHandle) FState = static_cast<TCheckBoxState>(SendMessageA(FHandle, BM_GETCHECK, 0, 0));
  TButtonControl::DestroyWnd();
}

TCheckBoxState TCheckBox::GetState() {
  if (FHandle) FState = static_cast<TCheckBoxState>(SendMessageA(FHandle, BM_GETCHECK, 0, 0));
  return FState;
}

void TCheckBox::SetState(TCheckBoxState value) {
  // Setting the current state again ends here, so it causes no Click.
  if (value == GetState()) return;
  FState = value;
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  Click();
}

void TCheckBox::CNCommand(TMessage& m) {
  if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
}

void TCheckBox::WndProc(TMessage& m) {
  // The accelerator focuses the box and toggles it.
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    SetFocus();
    // Toggles only if the focus really arrived; the accelerator counts as handled either way.
    if (Focused()) Toggle();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

void TCheckBox::Toggle() {
  switch (GetState()) {
  case TCheckBoxState::cbUnchecked:
    SetState(TCheckBoxState::cbChecked);
    break;
  case TCheckBoxState::cbChecked:
    SetState(AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked);
    break;
  default:
    // A grayed box goes to unchecked even when AllowGrayed is false.
    SetState(TCheckBoxState::cbUnchecked);
    break;
  }
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TButtonControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  // Not the automatic style: SetChecked sets the mark and clears the siblings itself.
  p.Style |= BS_RADIOBUTTON;
  if (UseRightToLeftAlignment()) p.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, FChecked, 0);
}

void TRadioButton::DestroyWnd() {
  if (FHandle) FChecked = SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  TButtonControl::DestroyWnd();
}

bool TRadioButton::GetChecked() {
  if (FHandle) FChecked = SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return FChecked;
}

void TRadioButton::SetChecked(bool value) {
  if (value == GetChecked()) return;
  FChecked = value;
  if (FHandle) SendMessageA(FHandle, BM_SETCHECK, value, 0);
  // Unchecking stops here, so the calls made on the siblings below neither recurse further nor run
  // Click; only the newly checked button does.
  if (!value) return;
  if (FParent)
    for (int32_t i = 0; i < FParent->GetControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(FParent->GetControl(i)); r && r != this)
        r->SetChecked(false);
  Click();
}

void TRadioButton::CNCommand(TMessage& m) {
  // Clicking a button that is already checked changes nothing and runs no Click.
  if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
}

void TRadioButton::WndProc(TMessage& m) {
  // The accelerator focuses the button.
  if (m.Msg == CM_DIALOGCHAR && IsAccel(m.WParam, GetCaption()) && CanFocus()) {
    SetFocus();
    m.Result = 1;
    return;
  }
  TButtonControl::WndProc(m);
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls;
  FWidth = 185;
  FHeight = 105;
  FParentColor = true;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
}

void TGroupBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "BUTTON");
  // WS_CLIPCHILDREN keeps the box from painting over its children; WS_EX_CONTROLPARENT lets dialog
  // navigation reach them.
  p.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

RECT TGroupBox::GetClientRect() {
  // Inside the frame, below the caption.
  RECT r = TWinControl::GetClientRect();
  InflateRect(&r, -2, -2);
  // A negative font height is a character height in pixels; zero or positive adds nothing. At -11,
  // a client area of 185 by 105 gives left 2, top 2 + 11 + 2 = 15, right 183 and bottom 103.
  r.top += std::max(0, -FFont.GetHeight()) + 2;
  return r;
}
