// Forms, hint windows, the application with its message loop and the screen.
#include "platform/framework/Forms.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/Menus.h"
#include "platform/win/CommDlg.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinMdi.h"
#include "platform/win/WinMenu.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <utility>

// Application and Screen are created in this order during static initialization. The constructor
// of a form uses both, so no form may be constructed before this point.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  ControlStyle |= csAcceptsControls | csClickEvents | csSetCaption | csDoubleClicks;
  // A form starts hidden, unlike a control that appears with its parent; SetVisible places and
  // shows it.
  FVisible = false;
  FColor = clBtnFace;
  FBrush.SetColor(FColor);
  FParentFont = false;
  FLeft = 100;
  FTop = 100;
  FWidth = 320;
  FHeight = 240;
  FText = ClassName();
  FBiDiMode = Application->GetBiDiMode();
  // A form floats as its own window.
  FFloatingDockSiteClass = nullptr;
  // Screen keeps a plain pointer that does not own the form. The destructor takes it out again.
  Screen->FForms.push_back(this);
}

// A docked form follows its parent, a top-level one the application.
TBiDiMode TCustomForm::InheritedBiDiMode() const {
  return FParent ? TWinControl::InheritedBiDiMode() : Application->GetBiDiMode();
}

void TCustomForm::BiDiModeChanged() {
  TWinControl::BiDiModeChanged();
  // Menus are reached through the owned components, since the base class is only asked to handle
  // the form as a control.
  for (int32_t i = 0; i < GetComponentCount(); ++i)
    if (auto* menu = dynamic_cast<TMenu*>(GetComponent(i))) menu->ParentBiDiModeChanged();
}

TCustomForm::~TCustomForm() {
  // OnDestroy runs first, while the form's members, its menu and its place in the screen's list
  // are still intact for the handler.
  DoDestroy();
  MergeMenu(false);
  auto& f = Screen->FForms;
  f.erase(std::remove(f.begin(), f.end(), this), f.end());
  // Code that asks for the main form later gets null instead of a pointer to a destroyed form.
  if (Application->FMainForm == this) Application->FMainForm = nullptr;
  // The menu bar is owned by the form; it goes with the other components.
  FMenuBar = nullptr;
}

void TCustomForm::DoDestroy() {
  // OnDestroy is paired with DoCreate: a form that never got that far is destroyed without the
  // event.
  if (!FCreated) return;
  // Taking the handler out before calling it means it runs at most once, even if DoDestroy is
  // entered again. The exception is handled here because one that leaves a destructor would end
  // the program.
  if (auto handler = std::exchange(OnDestroy, nullptr)) {
    try {
      handler(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
}

void TCustomForm::AfterConstruction() {
  // With OldCreateOrder set, DoCreate has to be called from elsewhere. Whichever call comes first
  // raises OnCreate, and FCreated turns later ones into no-ops.
  if (!OldCreateOrder) DoCreate();
}

void TCustomForm::DoCreate() {
  if (FCreated) return;
  // Set before the handler runs, so a nested call does nothing, and OnDestroy is still raised if
  // OnCreate throws.
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The form points at components it may not own. The setters ask for a free notification, and the
  // pointers are dropped here so that none outlives its component.
  if (operation != TOperation::opRemove) return;
  if (component == FMenu) {
    FMenu = nullptr;
    if (FMenuBar) FMenuBar->SetMenu(nullptr);
  }
  if (component == FMenuBar) FMenuBar = nullptr;
  if (component == FWindowMenu) FWindowMenu = nullptr;
  if (component == FActiveControl) FActiveControl = nullptr;
  if (component == FFocusedControl) FFocusedControl = nullptr;
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  if (FParent) {
    // Docked: a child window without a frame.
    p.Style |= WS_CLIPCHILDREN;
    return;
  }
  // WS_TABSTOP has the same bit value as WS_MAXIMIZEBOX, so it must go before the border styles
  // are added, or a dialog would gain a maximize box. WS_VISIBLE goes because SetVisible shows the
  // window itself, with the right show command.
  p.Style &= ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  p.Style |= WS_CLIPCHILDREN;
  p.WndParent = nullptr;
  switch (FBorderStyle) {
  case TFormBorderStyle::bsNone:
    p.Style |= WS_POPUP;
    break;
  case TFormBorderStyle::bsSingle:
    p.Style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    break;
  case TFormBorderStyle::bsSizeable:
    p.Style |= WS_OVERLAPPEDWINDOW;
    break;
  case TFormBorderStyle::bsDialog:
    p.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
    p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    break;
  case TFormBorderStyle::bsToolWindow:
    p.Style |= WS_CAPTION | WS_SYSMENU;
    p.ExStyle |= WS_EX_TOOLWINDOW;
    break;
  case TFormBorderStyle::bsSizeToolWin:
    p.Style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    p.ExStyle |= WS_EX_TOOLWINDOW;
    break;
  }
  if (FFormStyle == TFormStyle::fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (this == Application->GetMainForm() && Application->MainFormOnTaskBar)
    p.ExStyle |= WS_EX_APPWINDOW;
  if (FAlphaBlend || FTransparentColor) p.ExStyle |= WS_EX_LAYERED;
  // A window owned by another stays above it. The owner's window is used only if it exists
  // already, so creating this one does not force the other into being.
  if (auto* owner = dynamic_cast<TCustomForm*>(GetOwner()); owner && owner->HandleAllocated())
    p.WndParent = owner->GetHandle();
}

void TCustomForm::SetAlphaBlend(bool value) {
  if (value == FAlphaBlend) return;
  FAlphaBlend = value;
  SetLayeredAttribs();
}

void TCustomForm::SetAlphaBlendValue(BYTE value) {
  if (value == FAlphaBlendValue) return;
  FAlphaBlendValue = value;
  SetLayeredAttribs();
}

void TCustomForm::SetTransparentColor(bool value) {
  if (value == FTransparentColor) return;
  FTransparentColor = value;
  SetLayeredAttribs();
}

void TCustomForm::SetTransparentColorValue(TColor value) {
  if (value == FTransparentColorValue) return;
  FTransparentColorValue = value;
  SetLayeredAttribs();
}

void TCustomForm::SetLayeredAttribs() {
  // Layering is applied to top-level forms only. Without a window there is nothing to change yet,
  // and the fields keep the values.
  if (!HandleAllocated() || FParent) return;
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_EXSTYLE));
  if (FAlphaBlend || FTransparentColor) {
    // The style has to be set first, because SetLayeredWindowAttributes fails on a window that is
    // not layered.
    if (!(exStyle & WS_EX_LAYERED))
      SetWindowLongPtrA(FHandle, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    // Both values are passed, but the flags choose which count: with only FAlphaBlend set, the
    // color key is ignored.
    SetLayeredWindowAttributes(FHandle, ColorToRGB(FTransparentColorValue), FAlphaBlendValue,
                               (FAlphaBlend ? LWA_ALPHA : 0) |
                                   (FTransparentColor ? LWA_COLORKEY : 0));
  } else if (exStyle & WS_EX_LAYERED) {
    SetWindowLongPtrA(FHandle, GWL_EXSTYLE, exStyle & ~WS_EX_LAYERED);
    // The window and its children must be painted afresh once the layered style is gone, the frame
    // included.
    RedrawWindow(FHandle, nullptr, nullptr,
                 RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TCustomForm::CreateWnd() {
  // The base class creates FHandle, which the menu and the MDI client below need.
  TWinControl::CreateWnd();
  if (FMenuBar) FMenuBar->HandleNeeded();
  // A child window cannot carry a menu of its own, so an MDI document is left out.
  if (FMenu && FFormStyle != TFormStyle::fsMDIChild) ::SetMenu(FHandle, FMenu->GetHandle());
  if (FFormStyle == TFormStyle::fsMDIForm) CreateClientWindow();
}

void TCustomForm::PlaceWindow() {
  // Placement happens once, at the first show. A form that the user or the program moved
  // afterwards keeps its position when it is hidden and shown again.
  if (FPlaced) return;
  FPlaced = true;
  RECT area{0, 0, Screen->GetWidth(), Screen->GetHeight()};
  TCustomForm* center = nullptr;
  switch (FPosition) {
  case TPosition::poScreenCenter:
  case TPosition::poDesktopCenter:
    break;
  case TPosition::poMainFormCenter:
    center = Application->GetMainForm();
    break;
  case TPosition::poOwnerFormCenter:
    center = dynamic_cast<TCustomForm*>(GetOwner());
    if (!center) center = Application->GetMainForm();
    break;
  default:
    return;
  }
  // A form cannot be centered on itself, which would come up when the main form has
  // poMainFormCenter. It is centered on the screen instead.
  if (center == this) center = nullptr;
  if (center) area = center->GetBoundsRect();
  // On a 1920 by 1080 screen a form of 320 by 240 lands at x = (1920 - 320) / 2 = 800 and y =
  // (1080 - 240) / 2 = 420. A form larger than the area can give a negative result, which the
  // maximum below turns into 0.
  int x = area.left + (area.right - area.left - FWidth) / 2;
  int y = area.top + (area.bottom - area.top - FHeight) / 2;
  SetBounds(std::max(0, x), std::max(0, y), FWidth, FHeight);
}

void TCustomForm::Show() {
  SetVisible(true);
  // SetVisible returns early for a form already on screen, so raising it is done here.
  if (FHandle) BringWindowToTop(FHandle);
}

void TCustomForm::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  // The window changes kind (top-level, child): it is made again when needed.
  if (!FParent || !parent) DestroyHandle();
  TWinControl::SetParent(parent);
}

void TCustomForm::SetVisible(bool value) {
  if (FParent) {
    TWinControl::SetVisible(value);
    return;
  }
  // Asking to show a form marked visible goes on if its window is missing or hidden, so the flag
  // alone does not block the show.
  if (value == FVisible && (!value || (FHandle && IsWindowVisible(FHandle)))) return;
  if (value && FFormStyle == TFormStyle::fsMDIChild) {
    // A document window shows in its frame's client and becomes its active one.
    FVisible = true;
    HandleNeeded();
    ShowWindow(FHandle, SW_SHOW);
    // The parent of a document window is the MDI client, which is the window that handles
    // activation.
    SendMessageW(::GetParent(FHandle), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(FHandle), 0);
    DoShow();
  } else if (value) {
    // The position is settled before HandleNeeded, so that a new window is created with its final
    // bounds.
    PlaceWindow();
    FVisible = true;
    HandleNeeded();
    int cmd = FWindowState == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
              : FWindowState == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                          : SW_SHOWNORMAL;
    ShowWindow(FHandle, cmd);
    SetActiveWindow(FHandle);
    DoShow();
    // The active control (or the first in tab order) takes the focus.
    TWinControl* c = FActiveControl;
    // Starting from null gives the first control in tab order. If none can take the focus, the
    // form's own window gets it, so that keys still arrive.
    if (!c || !c->CanFocus()) c = FindNextControl(nullptr, true, true, false);
    if (c)
      c->SetFocus();
    else
      ::SetFocus(FHandle);
    if (FMenu && FMenu->AutoMerge) MergeMenu(true);
  } else {
    if (FMenu && FMenu->AutoMerge) MergeMenu(false);
    FVisible = false;
    if (FHandle) {
      // OnHide runs while the window is still on screen, and only for a form that has one.
      DoHide();
      ShowWindow(FHandle, SW_HIDE);
    }
  }
  Perform(CM_VISIBLECHANGED, value, 0);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

TModalResult TCustomForm::ShowModal() {
  // The form must be hidden, enabled and not modal already, since the loop below shows it itself
  // and relies on FModalResult being its own.
  if (FVisible || !FEnabled || FModal)
    throw EInvalidOperation("Cannot make a visible window modal");
  // Whatever holds the mouse capture, such as a drag in progress, is told to stop first; its
  // window may be about to be disabled.
  if (GetCapture()) SendMessageA(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  HWND previous = GetActiveWindow();
  // Every other top-level window of the application is disabled while the form is modal.
  std::vector<HWND> disabled;
  for (TCustomForm* f : Screen->FForms)
    if (f != this && f->HandleAllocated() && IsWindowEnabled(f->GetHandle())) {
      // Only windows that were enabled are disabled and remembered. When a second modal form opens
      // over a first, closing it enables the first again but leaves the windows the first had
      // disabled as they are.
      EnableWindow(f->GetHandle(), FALSE);
      disabled.push_back(f->GetHandle());
    }
  // While modal, a form of no shown owner is owned by the window that was active: the
  // window manager keeps it above that window, and a click there brings it forward.
  HandleNeeded();
  const HWND ownerBefore = GetWindow(GetHandle(), GW_OWNER);
  // IsWindowVisible gives false for a null handle, so a form without an owner window counts here
  // like one whose owner is hidden.
  const bool adopted = !IsWindowVisible(ownerBefore) && previous && previous != GetHandle() &&
                       IsWindowVisible(previous);
  // For a top-level window GWL_HWNDPARENT sets the owner, not the parent.
  if (adopted) SetWindowLongPtrA(GetHandle(), GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(previous));
  FModal = true;
  FModalResult = mrNone;
  ++Application->FModalLevel;
  // Undoes the modal state on both the normal and the exceptional way out. Handles are tested with
  // IsWindow because a form may be destroyed while the loop runs.
  auto restore = [&] {
    --Application->FModalLevel;
    FModal = false;
    if (adopted && HandleAllocated())
      SetWindowLongPtrA(GetHandle(), GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerBefore));
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, TRUE);
    if (previous && IsWindow(previous)) SetActiveWindow(previous);
  };
  try {
    Show();
    // Any code run from HandleMessage ends the loop by setting FModalResult. CloseModal may then
    // set it back to mrNone, in which case the form stays open and the loop goes on.
    while (FModalResult == mrNone) {
      Application->HandleMessage();
      if (Application->GetTerminated()) FModalResult = mrCancel;
      if (FModalResult != mrNone) CloseModal();
    }
    Hide();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return FModalResult;
}

void TCustomForm::CloseModal() {
  // Starting from caNone makes a refusal by CloseQuery and a caNone chosen in OnClose take the
  // same path below.
  TCloseAction action = TCloseAction::caNone;
  if (CloseQuery()) {
    action = TCloseAction::caHide;
    DoClose(action);
  }
  switch (action) {
  case TCloseAction::caNone:
    // Refusing to close has no effect once the application is terminating; otherwise the modal
    // loop could keep the program alive after the quit message was taken.
    if (!Application->GetTerminated()) FModalResult = mrNone;
    break;
  case TCloseAction::caFree:
    // Release only posts a message, so the form still exists when ShowModal hides it and returns
    // its result.
    Release();
    break;
  default:
    break;
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  if (FModal) {
    // Only the result is set. The modal loop sees it and runs CloseQuery and OnClose through
    // CloseModal, so they are not called twice.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // A document window is minimized unless OnClose says otherwise.
  TCloseAction action = this == Application->GetMainForm()     ? TCloseAction::caFree
                        : FFormStyle == TFormStyle::fsMDIChild ? TCloseAction::caMinimize
                                                               : TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  // For the main form every action but caNone ends the program, whichever one OnClose picked.
  if (this == Application->GetMainForm()) {
    Hide();
    Application->Terminate();
    return;
  }
  if (action == TCloseAction::caHide)
    Hide();
  else if (action == TCloseAction::caMinimize)
    SetWindowState(TWindowState::wsMinimized);
  else
    Release();
}

void TCustomForm::Release() {
  // Deletion is posted rather than done at once, so an event handler of the form can call this and
  // still return into a live object. WndProc deletes the form when the message arrives.
  PostMessageA(GetHandle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (value == FFormStyle) return;
  // Both the old and the new style are checked, because leaving an MDI style changes the kind of
  // window just as entering one does.
  const bool mdi = value == TFormStyle::fsMDIChild || value == TFormStyle::fsMDIForm ||
                   FFormStyle == TFormStyle::fsMDIChild || FFormStyle == TFormStyle::fsMDIForm;
  FFormStyle = value;
  if (FMenuBar) FMenuBar->SetVisible(FMenu && value != TFormStyle::fsMDIChild && !FMenu->AutoMerge);
  if (mdi) {
    // The window is made again, as a frame with a client or as a document window.
    RecreateWnd();
    return;
  }
  if (FHandle)
    SetWindowPos(FHandle, value == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState value) {
  if (value == FWindowState) return;
  FWindowState = value;
  if (FHandle && FFormStyle == TFormStyle::fsMDIChild) {
    // A document window goes through the system command, as if the user had picked it, so that the
    // MDI client's own handling takes part.
    SendMessageW(FHandle, WM_SYSCOMMAND,
                 value == TWindowState::wsMaximized   ? SC_MAXIMIZE
                 : value == TWindowState::wsMinimized ? SC_MINIMIZE
                                                      : SC_RESTORE,
                 0);
    return;
  }
  // For a hidden form only the field changes; SetVisible turns it into the show command later.
  if (FHandle && FVisible)
    ShowWindow(FHandle, value == TWindowState::wsMaximized   ? SW_MAXIMIZE
                        : value == TWindowState::wsMinimized ? SW_MINIMIZE
                                                             : SW_RESTORE);
}

void TCustomForm::SetMenu(TMainMenu* value) {
  if (value == FMenu) return;
  FMenu = value;
  // If the menu is destroyed first, Notification clears FMenu.
  if (value) value->FreeNotification(this);
  if (value && !FMenuBar) {
    // The bar is created with the first menu and reused for later ones. Setting null afterwards
    // hides it and keeps it.
    FMenuBar = new TMenuBar(this, value);
    FMenuBar->SetParent(this);
    FMenuBar->SendToBack();
  } else if (FMenuBar) {
    FMenuBar->SetMenu(value);
  }
  // A document window's menu and an AutoMerge form's show in the main form's bar.
  if (FMenuBar)
    FMenuBar->SetVisible(value && FFormStyle != TFormStyle::fsMDIChild && !value->AutoMerge);
  if (FHandle && FFormStyle != TFormStyle::fsMDIChild)
    ::SetMenu(FHandle, value ? value->GetHandle() : nullptr);
  // The bar may have appeared or gone, which changes the room left for the other controls.
  AlignControls();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl) return;
  // The control must lie inside this form, and the form itself is not accepted.
  if (control && (!ContainsControl(control) || control == this))
    throw EInvalidOperation("Invalid control for the form's active control");
  FActiveControl = control;
  if (control) control->FreeNotification(this);
  // In a hidden form the control is only remembered. SetVisible gives it the focus when the form
  // is shown.
  if (control && FVisible && control->CanFocus()) control->SetFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (!control->CanFocus()) {
    // A control that cannot take the focus yet is remembered if the form is hidden. In a visible
    // form the request is dropped.
    if (!FVisible) FActiveControl = control;
    if (!FVisible) control->FreeNotification(this);
    return;
  }
  FActiveControl = control;
  control->FreeNotification(this);
  if (control->GetHandle()) ::SetFocus(control->GetHandle());
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  // FFocusedControl is cleared only when the control is going away; one that is merely hidden or
  // disabled still gets its exit through SetFocusedControl.
  if (removing && control->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
  if (control->ContainsControl(FActiveControl)) {
    // The successor is looked up while FActiveControl still marks the starting point. One inside
    // the control that is losing the focus is no use, and the form's window takes the focus then.
    TWinControl* next = FindNextControl(FActiveControl, true, true, false);
    FActiveControl = nullptr;
    if (next && !control->ContainsControl(next))
      next->SetFocus();
    else if (FHandle)
      ::SetFocus(FHandle);
  }
}

void TCustomForm::ControlRemoved(TControl* control) {
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    if (w->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (w->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
  }
}

void TCustomForm::SetFocusedControl(TWinControl* control) {
  if (control == FFocusedControl) {
    FActiveControl = control;
    return;
  }
  TWinControl* old = FFocusedControl;
  // The fields are updated before anyone is told, so handlers of the broadcast and of DoExit
  // already see the new control as focused.
  FFocusedControl = control;
  FActiveControl = control;
  if (control) control->FreeNotification(this);
  TMessage changed{CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control), 0};
  Broadcast(changed);
  if (old) old->DoExit();
  // A handler above may have moved the focus again. The test keeps DoEnter from running on a
  // control that no longer has it.
  if (control && control == FFocusedControl) control->DoEnter();
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (FActiveControl && FActiveControl->CanFocus())
    FActiveControl->SetFocus();
  else if (FHandle)
    ::SetFocus(FHandle);
}

// Offers the key to OnShortCut, then to the form's menu, then to its action lists, and stops at
// the first that takes it.
bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
  bool handled = false;
  if (OnShortCut) OnShortCut(key, shift, handled);
  if (handled) return true;
  if (FMenu && FMenu->IsShortCut(key, shift)) return true;
  TShortCut sc = ShortCut(key, shift);
  // The action lists owned by this form.
  for (TCustomActionList* list : AllActionLists()) {
    if (list->GetOwner() != this) continue;
    if (TCustomAction* a = list->FindShortCut(sc)) {
      // Updating first gives the action a chance to refresh its enabled state, which may date from
      // the last idle time. A disabled action does not end the search through the other lists.
      a->Update();
      if (a->GetEnabled()) {
        a->Execute();
        return true;
      }
    }
  }
  return false;
}

bool TCustomForm::DialogChar(WPARAM key, LPARAM keyData, bool system) {
  // With Alt held, the menu bar's hot keys come before those of the controls. A plain character
  // counts as a hot key only in a form without a menu.
  if (system) {
    if (TMenuBar* bar = ShownMenuBar(); bar && bar->OpenByHotkey(key)) return true;
  } else if (FMenu) {
    return false;
  }
  return Perform(CM_DIALOGCHAR, key, keyData) != 0;
}

TMenuBar* TCustomForm::ShownMenuBar() {
  if (FMenuBar && FMenuBar->GetVisible()) return FMenuBar;
  // A form inside another window (an MDI document, whose menu merges into the frame's bar,
  // or a docked form) has its menu shown by the top-level form around it.
  HWND top = FHandle ? GetAncestor(FHandle, GA_ROOT) : nullptr;
  auto* form = top && top != FHandle ? dynamic_cast<TCustomForm*>(FindControl(top)) : nullptr;
  return form && form->FMenuBar && form->FMenuBar->GetVisible() ? form->FMenuBar : nullptr;
}

bool TCustomForm::DispatchCommand(UINT command) {
  return FMenu && FMenu->DispatchCommand(command);
}

bool TCustomForm::DoKeyDown(TMessage& m) {
  return TWinControl::DoKeyDown(m);
}
bool TCustomForm::DoKeyUp(TMessage& m) {
  return TWinControl::DoKeyUp(m);
}
bool TCustomForm::DoKeyPress(TMessage& m) {
  return TWinControl::DoKeyPress(m);
}

void TCustomForm::DialogKey(TMessage& m) {
  auto key = static_cast<WORD>(m.WParam);
  // GetKeyState is negative while a key is down, so this block is for keys pressed without Alt.
  if (GetKeyState(VK_MENU) >= 0) {
    if (key == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
      // The fourth key state decides the direction: Tab moves forward, Shift+Tab backward.
      // Ctrl+Tab does not come here and is broadcast below.
      SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
      m.Result = 1;
      return;
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      if (FActiveControl) {
        // Between the controls of one group (siblings), the arrows move as Tab does.
        TWinControl* parent = FActiveControl->GetParent();
        if (parent) {
          TWinControl* next = parent->FindNextControl(
              FActiveControl, key == VK_RIGHT || key == VK_DOWN, false, true);
          if (next) next->SetFocus();
        }
        // The arrow key counts as used even when no sibling could take the focus.
        m.Result = 1;
        return;
      }
    }
  }
  // Enter and Escape go to the default and cancel buttons.
  Broadcast(m);
}

void TCustomForm::PaintWindow(HDC dc) {
  if (!OnPaint) return;
  // The canvas borrows the caller's device context for the length of OnPaint only. It is detached
  // on both ways out, since the context is not the canvas's to keep or free.
  FCanvas.FreeHandle();
  FCanvas.SetHandle(dc);
  try {
    OnPaint(this);
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    throw;
  }
  FCanvas.SetHandle(nullptr);
}

// Cases that return have dealt with the message completely. Those that break let the base class
// handle it as well.
void TCustomForm::WndProc(TMessage& m) {
  switch (m.Msg) {
  case WM_CLOSE:
    Close();
    return;
  case WM_SIZE:
    // The window manager may minimize, maximize or restore the shown form.
    if (FHandle && IsWindowVisible(FHandle) &&
        (m.WParam == SIZE_MINIMIZED || m.WParam == SIZE_MAXIMIZED || m.WParam == SIZE_RESTORED))
      FWindowState = m.WParam == SIZE_MINIMIZED   ? TWindowState::wsMinimized
                     : m.WParam == SIZE_MAXIMIZED ? TWindowState::wsMaximized
                                                  : TWindowState::wsNormal;
    break;
  case CM_RELEASE:
    // No member may be touched after this, hence the immediate return without the base class.
    delete this;
    return;
  case WM_ENTERSIZEMOVE:
  case WM_MOVING:
  case WM_EXITSIZEMOVE:
  case WM_DESTROY:
    FollowTitleBarMove(m);
    break;
  case WM_MDIACTIVATE:
    if (FFormStyle == TFormStyle::fsMDIChild) {
      // The message names the window being activated in LParam, so comparing it with FHandle tells
      // activation from deactivation.
      MDIActivated(reinterpret_cast<HWND>(m.LParam) == FHandle);
      return;
    }
    break;
  case CM_DIALOGKEY:
    DialogKey(m);
    return;
  case WM_ACTIVATE:
    if (LOWORD(m.WParam) != WA_INACTIVE) {
      if (OnActivate) OnActivate(this);
      // Returning here skips the default handling, which would put the focus on the form's window
      // instead of its active control.
      if (FActiveControl && FActiveControl->CanFocus() && FActiveControl->HandleAllocated()) {
        ::SetFocus(FActiveControl->GetHandle());
        return;
      }
    } else if (OnDeactivate) {
      OnDeactivate(this);
    }
    break;
  case WM_MENUBARCHANGED:
    if (FMenuBar) FMenuBar->Invalidate();
    return;
  case WM_SYSCOMMAND:
    // Alt alone or F10, pressed in any window of the form's (its documents' included).
    if ((m.WParam & 0xFFF0) == SC_KEYMENU && m.LParam == 0 && FMenuBar && FMenuBar->GetVisible()) {
      FMenuBar->OpenItem(0, true);
      return;
    }
    break;
  default:
    break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// Hints

std::string GetShortHint(const std::string& hint) {
  // For "Open|Opens a file" this gives "Open" and GetLongHint gives "Opens a file". Without a bar
  // both return the whole text.
  auto bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint) {
  auto bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  FVisible = false;
  FColor = clInfoBk;
  FBrush.SetColor(FColor);
  FParentFont = false;
  FFont.Assign(Screen->GetHintFont());
  FParentFont = false;
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  // The styles are replaced, not added to, so nothing of the base class's child window remains.
  // WS_EX_TOOLWINDOW keeps the hint off the taskbar.
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  p.WndParent = nullptr;
  p.WindowClass.style |= CS_SAVEBITS;
}

RECT THintWindow::CalcHintRect(int maxWidth, const std::string& text, void*) {
  // DT_CALCRECT draws nothing and only fits the rectangle to the text, wrapped at maxWidth. Text
  // measuring 100 by 13 gives 106 by 15 after the margins.
  RECT r{0, 0, maxWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FFont.GetHandle());
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX |
                DrawTextBiDiModeFlagsReadingOnly());
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const RECT& rect, const std::string& text) {
  FText = text;
  // The window's one-pixel frame (WS_BORDER) and room below the text: the rectangle that
  // CalcHintRect measured grows by 4 pixels downwards.
  RECT r = rect;
  r.bottom += 4;
  int sw = Screen->GetWidth(), sh = Screen->GetHeight();
  // A hint from 1900 to 2006 on a screen 1920 wide moves left by 86, to 1814 and 1920. The left
  // and top edges are corrected last, so a hint larger than the screen shows its beginning.
  if (r.right > sw) OffsetRect(&r, sw - r.right, 0);
  if (r.bottom > sh) OffsetRect(&r, 0, sh - r.bottom);
  if (r.left < 0) OffsetRect(&r, -r.left, 0);
  if (r.top < 0) OffsetRect(&r, 0, -r.top);
  FLeft = r.left;
  FTop = r.top;
  FWidth = r.right - r.left;
  FHeight = r.bottom - r.top;
  HandleNeeded();
  SetWindowTextA(FHandle, text.c_str());
  // The hint is shown without being activated, so the window the user is typing in keeps the
  // focus.
  SetWindowPos(FHandle, HWND_TOPMOST, r.left, r.top, FWidth, FHeight,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FVisible = true;
  Invalidate();
}

void THintWindow::ActivateHintData(const RECT& rect, const std::string& text, void*) {
  // The extra data is ignored here. A descendant can override this method to use the HintData that
  // CM_HINTSHOW supplied.
  ActivateHint(rect, text);
}

void THintWindow::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  c->GetBrush()->SetColor(FColor);
  c->FillRect(r);
  c->GetFont()->Assign(&FFont);
  // The text is drawn over the filled background without a box of its own. The same wrapping flags
  // as in CalcHintRect are used, so the text fits what was measured.
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  // Two pixels of room inside the frame, left and above the text.
  r.left += 2;
  r.top += 2;
  HDC dc = c->GetHandle();
  std::string text = GetText();
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DrawTextBiDiModeFlagsReadingOnly());
}

// ---------------------------------------------------------------------------
// TApplication

LRESULT ApplicationWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return Application->AppWndProc(wnd, msg, wp, lp);
}

LRESULT TApplication::AppWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  try {
    // The newest hook is asked first, and the first one that returns true decides the result.
    for (auto it = FHooks.rbegin(); it != FHooks.rend(); ++it)
      if (it->second(m)) return m.Result;
  } catch (...) {
    // An exception must not travel through the window manager that called this procedure, so it is
    // reported here.
    HandleException(this);
    return 0;
  }
  // An action nobody else executed goes to the controls of the forms (a status bar shows a
  // hint action); one nobody executes or updates stays unhandled.
  if (msg == CM_ACTIONEXECUTE) {
    std::vector<TControl*> pending;
    for (int32_t i = 0; i < Screen->GetFormCount(); ++i)
      pending.push_back(Screen->GetForm(i));
    // Walks the forms and their controls with an explicit stack. The first control that answers
    // with a nonzero result ends the search.
    while (!pending.empty()) {
      TControl* c = pending.back();
      pending.pop_back();
      if (c->Perform(CM_ACTIONEXECUTE, wp, lp)) return 1;
      if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int32_t i = 0; i < w->GetControlCount(); ++i)
          pending.push_back(w->GetControl(i));
    }
    return 0;
  }
  if (msg == CM_ACTIONUPDATE) return 0;
  return DefWindowProcA(wnd, msg, wp, lp);
}

int TApplication::HookMainWindow(TWindowHook hook) {
  // Identifiers count upwards and are not reused, so removing one hook leaves the identifiers of
  // the others valid.
  FHooks.emplace_back(++FNextHook, std::move(hook));
  return FNextHook;
}

void TApplication::UnhookMainWindow(int id) {
  FHooks.erase(
      std::remove_if(FHooks.begin(), FHooks.end(), [id](const auto& h) { return h.first == id; }),
      FHooks.end());
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  char exe[1024] = {};
  GetModuleFileNameA(nullptr, exe, sizeof(exe));
  // A program file named Demo.exe gives the title "Demo".
  FTitle = ChangeFileExt(ExtractFileName(exe), "");
}

TApplication::~TApplication() {
  if (FHandle && IsWindow(FHandle)) DestroyWindow(FHandle);
}

HWND TApplication::GetHandle() {
  // The window is made on first use, with no size and not shown. Its class is registered only if
  // that has not been done yet.
  if (!FHandle) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "TApplication", &wc)) {
      wc.lpfnWndProc = ApplicationWndProc;
      wc.lpszClassName = "TApplication";
      RegisterClassA(&wc);
    }
    FHandle = CreateWindowExA(WS_EX_TOOLWINDOW, "TApplication", FTitle.c_str(), WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, nullptr, nullptr);
  }
  return FHandle;
}

void TApplication::SetTitle(const std::string& value) {
  FTitle = value;
  if (FHandle) SetWindowTextA(FHandle, value.c_str());
}

bool TApplication::HelpContext(int32_t context) {
  return HelpCommand(HELP_CONTEXT, context);
}

bool TApplication::HelpCommand(WORD command, intptr_t data) {
  return OnHelp && OnHelp(command, data);
}

void TApplication::SetHint(const std::string& value) {
  // Idle sets the hint each time it runs, so an unchanged text has to return cheaply.
  if (value == FHint) return;
  FHint = value;
  if (OnHint) {
    OnHint(this);
    return;
  }
  // Without an OnHint handler the text travels as an action that lives only for this call.
  THintAction action(this);
  action.SetHint(value);
  action.Execute();
}

void TApplication::SetBiDiMode(TBiDiMode value) {
  if (value == FBiDiMode) return;
  FBiDiMode = value;
  // The list is copied because a form reacting to the change could create or destroy forms.
  std::vector<TCustomForm*> forms;
  for (int32_t i = 0; i < Screen->GetFormCount(); ++i)
    forms.push_back(Screen->GetForm(i));
  for (TCustomForm* form : forms)
    form->Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}

void TApplication::SetShowHint(bool value) {
  FShowHint = value;
  if (!value) CancelHint();
}

void TApplication::Run() {
  if (FMainForm && ShowMainForm) FMainForm->Show();
  // The flag is set when ProcessMessage takes WM_QUIT from the queue.
  while (!FTerminated)
    HandleMessage();
}

void TApplication::Terminate() {
  // Only asks for the end. Messages already posted are still handled before WM_QUIT comes out, and
  // GetTerminated stays false until then.
  PostQuitMessage(0);
}

bool TApplication::IsKeyMsg(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  TWinControl* c = FindControl(msg.hwnd);
  if (!c || !c->HandleAllocated()) return false;
  // The control whose window has the key, or its nearest ancestor control.
  return SendMessageA(c->GetHandle(), CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

bool TApplication::IsDlgMsg(MSG& msg) {
  if (!FDialogHandle) return false;
  // The A or W variant is chosen by the window the message is for, so that characters are read in
  // the right encoding.
  return IsWindowUnicode(msg.hwnd) ? IsDialogMessageW(FDialogHandle, &msg) != FALSE
                                   : IsDialogMessageA(FDialogHandle, &msg) != FALSE;
}

// Returns true when a message was taken, whoever handled it, and false when the queue was empty,
// which HandleMessage takes as the sign to idle.
bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  if (handled) return true;
  if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
      msg.message == WM_NCMOUSEMOVE)
    HintMouseMessage(FindControl(msg.hwnd), msg);
  // Each of these may consume the message. A key consumed here is not translated, so no character
  // message follows from it.
  if (IsMDIMsg(msg) || IsKeyMsg(msg) || IsDlgMsg(msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::Idle(const MSG&) {
  // The control under the mouse becomes the hint's, and its long hint the application's.
  POINT p;
  GetCursorPos(&p);
  TControl* c = nullptr;
  if (TWinControl* w = FindControl(WindowFromPoint(p))) {
    c = w;
    POINT cp = w->ScreenToClient(p);
    // Controls without a window are found only through the parent that draws them.
    if (TControl* g = w->ControlAtPos(cp, true)) c = g;
  }
  SetHint(c ? GetLongHint(c->GetHint()) : "");
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    // Iterates over a copy, since an update handler may add or remove action lists.
    for (TCustomActionList* list : std::vector<TCustomActionList*>(AllActionLists()))
      list->UpdateActions();
    // The top-level items of the shown forms' main menus let their actions update them.
    for (int32_t i = 0; i < Screen->GetFormCount(); ++i) {
      TCustomForm* form = Screen->GetForm(i);
      if (!form->IsShowing() || !form->GetMenu()) continue;
      TMenuItem* items = form->GetMenu()->GetItems();
      for (int32_t k = 0; k < items->GetCount(); ++k)
        items->GetItem(k)->InitiateAction();
    }
  } catch (...) {
    HandleException(this);
  }
  // Sleeps until the next message arrives. An OnIdle handler that sets done to false is called
  // again at once if the queue is still empty.
  if (done) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

// Must be called from inside a catch block, because it rethrows the current exception to find its
// type. EAbort ends silently, and a standard exception is wrapped so that OnException gets one
// type.
void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (EAbort&) {
  } catch (Exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  } catch (std::exception& e) {
    Exception ex(e.what());
    if (OnException)
      OnException(sender, ex);
    else
      ShowException(ex);
  }
}

void TApplication::ShowException(const Exception& e) {
  std::string text = e.GetMessage();
  // A period is added only if the last character sorts after it: "File not found" gains one,
  // "Done!" and a text that ends in a period do not.
  if (!text.empty() && text.back() > '.') text += '.';
  MessageBox(text, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  HWND owner = nullptr;
  // The active form becomes the owner, which keeps the box above it and blocks it meanwhile. With
  // no active form the box has no owner.
  if (TCustomForm* f = Screen->GetActiveForm(); f && f->HandleAllocated()) owner = f->GetHandle();
  // In the application's font (the framework's default font, which the program may set).
  TFont font;
  return MessageBoxWithFontW(owner, AnsiToWide(text).c_str(),
                             AnsiToWide(caption.empty() ? FTitle : caption).c_str(), flags,
                             font.GetHandle());
}

void TApplication::HintMouseMessage(TControl* control, MSG& msg) {
  if (!FShowHint) return;
  auto* w = dynamic_cast<TWinControl*>(control);
  TControl* target = control;
  POINT p = msg.pt;
  if (w && w->HandleAllocated()) {
    POINT cp = w->ScreenToClient(p);
    if (TControl* g = w->ControlAtPos(cp, true)) target = g;
  }
  // A click, the wheel or a move over the window frame ends the hint and the quick succession of
  // hints as well.
  if (msg.message != WM_MOUSEMOVE) {
    CancelHint();
    return;
  }
  // Moving within one control does not restart the waiting time.
  if (target == FHintControl) return;
  // HideHint leaves FHintActive set, so going from a control whose hint was shown to the next one
  // waits for HintShortPause only.
  HideHint();
  FHintControl = target;
  FHintCursor = p;
  if (!target) return;
  // A timer without a window gets a new identifier each time, so the old one would go on running
  // unless it is stopped first.
  if (FHintTimer) KillTimer(nullptr, FHintTimer);
  FHintTimer = SetTimer(nullptr, 0, static_cast<UINT>(FHintActive ? HintShortPause : HintPause),
                        [](HWND, UINT, UINT_PTR, DWORD) { Application->HintTimerExpired(); });
}

void TApplication::HintTimerExpired() {
  // Windows timers repeat, so each is stopped when it first fires. The same timer field serves
  // both the wait before a hint and the time until it hides; whether the hint window is visible
  // tells which one ran out.
  if (FHintTimer) KillTimer(nullptr, FHintTimer);
  FHintTimer = 0;
  if (FHintWindow && FHintWindow->GetVisible()) {
    HideHint();
    return;
  }
  ActivateHint(FHintCursor);
}

void TApplication::ActivateHint(POINT cursorPos) {
  TControl* c = FHintControl;
  if (!c || !FShowHint) return;
  if (!c->GetShowHint() || GetShortHint(c->GetHint()).empty()) return;
  THintInfo info;
  info.HintControl = c;
  info.HintPos = POINT{cursorPos.x, cursorPos.y + 20};
  info.HintMaxWidth = Screen->GetWidth();
  info.HintColor = HintColor;
  info.CursorPos = c->ScreenToClient(cursorPos);
  info.CursorRect = c->GetClientRect();
  info.HideTimeout = HintHidePause;
  info.HintStr = GetShortHint(c->GetHint());
  info.HintWindowClass = THintWindowClassOf<THintWindow>{};
  // The control gets a pointer to the information and may change it. A nonzero answer means that
  // no hint is wanted, though OnShowHint below is asked only if the control agreed.
  bool canShow = c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  // The action's shortcut follows the hint the control settled on.
  if (auto* a = dynamic_cast<TCustomAction*>(c->GetAction());
      a && HintShortCuts && a->GetShortCut())
    info.HintStr = Format("%s (%s)", {info.HintStr, ShortCutToText(a->GetShortCut())});
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  // The window of the class the hint information names (CM_HINTSHOW may change it).
  delete FHintWindow;
  FHintWindow = info.HintWindowClass ? info.HintWindowClass(this) : new THintWindow(this);
  FHintWindow->SetColor(info.HintColor);
  // The hint reads in the order of the control it is for.
  FHintWindow->SetBiDiMode(c->GetBiDiMode());
  RECT r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  // The measured rectangle starts at the origin and is moved to the hint position, by default 20
  // pixels below the cursor.
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  FHintWindow->ActivateHintData(r, info.HintStr, info.HintData);
  FHintActive = true;
  // With a timeout of zero or less the hint stays until the mouse leads to hiding it.
  if (info.HideTimeout > 0)
    FHintTimer = SetTimer(nullptr, 0, static_cast<UINT>(info.HideTimeout),
                          [](HWND, UINT, UINT_PTR, DWORD) { Application->HintTimerExpired(); });
}

void TApplication::HideHint() {
  // The hint window gives its window back until the next hint.
  if (FHintWindow && FHintWindow->HandleAllocated()) {
    FHintWindow->ReleaseHandle();
    FHintWindow->SetVisible(false);
  }
}

void TApplication::CancelHint() {
  // Unlike HideHint this also stops the timer and forgets the control, so the next hint waits for
  // the full HintPause.
  if (FHintTimer) KillTimer(nullptr, FHintTimer);
  FHintTimer = 0;
  HideHint();
  FHintActive = false;
  FHintControl = nullptr;
}

// ---------------------------------------------------------------------------
// TScreen

int32_t TScreen::GetWidth() const {
  return GetSystemMetrics(SM_CXSCREEN);
}

int32_t TScreen::GetHeight() const {
  return GetSystemMetrics(SM_CYSCREEN);
}

RECT TScreen::GetWorkAreaRect() const {
  // Starts as the whole screen, which remains the answer if the system call fails.
  RECT r{0, 0, GetWidth(), GetHeight()};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

TCustomForm* TScreen::GetActiveForm() const {
  // Gives null when the active window is not a form, for example while a system dialog is active.
  HWND a = GetActiveWindow();
  for (TCustomForm* f : FForms)
    if (f->HandleAllocated() && f->GetHandle() == a) return f;
  return nullptr;
}

TWinControl* TScreen::GetActiveControl() const {
  TCustomForm* f = GetActiveForm();
  return f ? f->GetActiveControl() : nullptr;
}

void TScreen::SetCursor(TCursor value) {
  FCursor = value;
  ::SetCursor(value == crDefault ? LoadCursorW(nullptr, IDC_ARROW) : CursorHandle(value));
}

const std::vector<std::string>& TScreen::GetFonts() {
  // The list is built on first use and kept, so fonts installed later do not appear in it.
  if (FFonts.empty())
    for (const auto& f : FontDialogFamilies())
      FFonts.push_back(WideToAnsi(f));
  return FFonts;
}
