// Multiple-document forms: the client window of an MDI frame and its place in the frame,
// the document windows created through it, their activation with the merging of their
// menus into the frame's, the arrangement commands and the window menu, and the message
// loop's keys for the document windows.
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinMdi.h"

#include "platform/rtl/SysUtils.h"

namespace {

// The command of the first document window's entry in the window menu; the menus'
// own commands are numbered from 1 and stay below it.
constexpr UINT kFirstMDIChildCommand = 0xFF00;

} // namespace

// Every document window needs the main form's MDI client as its parent. A missing main form, one
// of another style or one without its client window ends in an exception, so callers can use the
// result without a null check.
HWND TCustomForm::MDIClientOfMainForm() {
  TCustomForm* main = Application->GetMainForm();
  if (!main || main->FFormStyle != TFormStyle::fsMDIForm || !main->GetHandle() ||
      !main->FClientHandle)
    throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  return main->FClientHandle;
}

void TCustomForm::CreateWindowHandle(const TCreateParams& params) {
  if (FFormStyle != TFormStyle::fsMDIChild) {
    TWinControl::CreateWindowHandle(params);
    SetLayeredAttribs();
    return;
  }
  HWND client = MDIClientOfMainForm();
  // CW_USEDEFAULT lets the client choose the place of the new document. The width and height still
  // come from params.
  const bool byDefault =
      FPosition == TPosition::poDefault || FPosition == TPosition::poDefaultPosOnly;
  // The window procedure already gets messages while CreateMDIWindowA runs, before FHandle is set,
  // so the form is named as the control being created for just that span. It is cleared before the
  // check below, so that an exception does not leave it set.
  SetCreationControl(this);
  HWND wnd = CreateMDIWindowA(
      params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
      byDefault ? CW_USEDEFAULT : params.X, byDefault ? CW_USEDEFAULT : params.Y, params.Width,
      params.Height, client, params.WindowClass.hInstance, reinterpret_cast<LPARAM>(params.Param));
  SetCreationControl(nullptr);
  if (!wnd) RaiseLastOSError();
  FHandle = wnd;
  // An MDI client shows its documents as it creates them, so the field has to follow the window.
  FVisible = true;
  // Messages the form leaves unhandled must end in the MDI child procedure: activation, maximizing
  // and the window menu depend on it.
  SetDefWndProc(DefMDIChildProcA);
}

void TCustomForm::CreateClientWindow() {
  RegisterStandardControls();
  // The client numbers the documents upward from the given command: the first gets 0xFF00, the
  // second 0xFF01. The window menu may still be null here; SetWindowMenu hands it over later.
  CLIENTCREATESTRUCT ccs{FWindowMenu ? FWindowMenu->GetHandle() : nullptr, kFirstMDIChildCommand};
  // The client scrolls to the documents that reach beyond it.
  FClientHandle = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE |
                                      WS_HSCROLL | WS_VSCROLL,
                                  0, 0, 0, 0, FHandle, nullptr, nullptr, &ccs);
  if (!FClientHandle) RaiseLastOSError();
  // The client was created with an empty rectangle and gets its real bounds only here.
  AlignControls();
}

void TCustomForm::DefaultHandler(TMessage& m) {
  // Without a living client this is a plain window. Children are destroyed before their parent's
  // WM_NCDESTROY, so the frame's last message takes this branch and forgets the client handle.
  if (!FHandle || !FClientHandle || !IsWindow(FClientHandle)) {
    if (m.Msg == WM_NCDESTROY) FClientHandle = nullptr;
    TWinControl::DefaultHandler(m);
    return;
  }
  // DefFrameProc answers WM_SIZE by stretching the client over the whole frame, which would cover
  // the aligned controls. That one message goes to DefWindowProc, and AlignControls places the
  // client instead.
  m.Result = m.Msg == WM_SIZE ? DefWindowProcA(FHandle, m.Msg, m.WParam, m.LParam)
                              : DefFrameProcA(FHandle, FClientHandle, m.Msg, m.WParam, m.LParam);
}

// The base class must place the controls first, since the space for the client is computed from
// their final bounds. In a frame 600 high, a bar at the top ending at 30 and one at the bottom
// starting at 580 leave the client 550 high from y = 30.
void TCustomForm::AlignControls() {
  TWinControl::AlignControls();
  if (!FClientHandle || !FHandle || !IsWindow(FClientHandle)) return;
  // The client takes what the aligned controls leave.
  RECT r = GetClientRect();
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* c = GetControl(i);
    if (!c->GetVisible()) continue;
    const RECT b = c->GetBoundsRect();
    switch (c->GetAlign()) {
    case TAlign::alTop:
      // With several bars on one side the innermost edge counts: top bars ending at 30 and 55 give
      // 55, in whatever order they come.
      r.top = std::max(r.top, b.bottom);
      break;
    case TAlign::alBottom:
      r.bottom = std::min(r.bottom, b.top);
      break;
    case TAlign::alLeft:
      r.left = std::max(r.left, b.right);
      break;
    case TAlign::alRight:
      r.right = std::min(r.right, b.left);
      break;
    default:
      break;
    }
  }
  // The client goes to the bottom of the z-order, so sibling controls stay above it. Bars that
  // overlap in a small frame would give a negative size, which is cut to 0.
  SetWindowPos(FClientHandle, HWND_BOTTOM, r.left, r.top, std::max<LONG>(0, r.right - r.left),
               std::max<LONG>(0, r.bottom - r.top), SWP_NOACTIVATE);
}

void TCustomForm::MergeMenu(bool merge) {
  TCustomForm* main = Application->GetMainForm();
  if (!main || main == this || !main->FMenu || !FMenu) return;
  // Unmerging happens only while this form's menu is the merged one. If another document has
  // merged its menu in the meantime, a late deactivation leaves that menu in place.
  if (merge)
    main->FMenu->Merge(FMenu);
  else if (main->FMenu->GetItems()->GetMerged() == FMenu->GetItems())
    main->FMenu->Unmerge(FMenu);
}

// The menus are merged or unmerged before the event runs, so a handler already finds the frame's
// menu in its new state. The focus comes last and goes to the control read after OnActivate, which
// may have changed it.
void TCustomForm::MDIActivated(bool active) {
  if (active) {
    MergeMenu(true);
    if (OnActivate) OnActivate(this);
    if (FActiveControl && FActiveControl->CanFocus() && FActiveControl->HandleAllocated())
      ::SetFocus(FActiveControl->GetHandle());
  } else {
    MergeMenu(false);
    if (OnDeactivate) OnDeactivate(this);
  }
}

int32_t TCustomForm::GetMDIChildCount() const {
  int32_t n = 0;
  if (FFormStyle != TFormStyle::fsMDIForm) return 0;
  // Only documents with a window count. GetMDIChildren applies the same test in the same order, so
  // the indexes from 0 to count - 1 are valid there.
  for (TCustomForm* f : Screen->FForms)
    if (f->FFormStyle == TFormStyle::fsMDIChild && f->HandleAllocated()) ++n;
  return n;
}

TCustomForm* TCustomForm::GetMDIChildren(int32_t index) const {
  if (FFormStyle == TFormStyle::fsMDIForm)
    for (TCustomForm* f : Screen->FForms)
      if (f->FFormStyle == TFormStyle::fsMDIChild && f->HandleAllocated() && index-- == 0) return f;
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

TCustomForm* TCustomForm::GetActiveMDIChild() const {
  if (FFormStyle != TFormStyle::fsMDIForm || !FClientHandle) return nullptr;
  auto active = reinterpret_cast<HWND>(SendMessageW(FClientHandle, WM_MDIGETACTIVE, 0, 0));
  // The cast gives null when the active window does not belong to a form.
  return dynamic_cast<TCustomForm*>(FindControl(active));
}

void TCustomForm::Cascade() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDICASCADE, 0, 0);
}

void TCustomForm::Tile() {
  if (FClientHandle)
    SendMessageW(FClientHandle, WM_MDITILE,
                 FTileMode == TTileMode::tbHorizontal ? MDITILE_HORIZONTAL : MDITILE_VERTICAL, 0);
}

void TCustomForm::ArrangeIcons() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDIICONARRANGE, 0, 0);
}

void TCustomForm::Next() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDINEXT, 0, 0);
}

void TCustomForm::Previous() {
  // A zero window handle means the active document; the nonzero last argument reverses the
  // direction that Next takes.
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDINEXT, 0, 1);
}

void TCustomForm::SetWindowMenu(TMenuItem* value) {
  if (value == FWindowMenu) return;
  FWindowMenu = value;
  // The form asks to be told when the item is destroyed, because it holds the item without owning
  // it.
  if (value) value->FreeNotification(this);
  if (FClientHandle && value)
    SendMessageW(FClientHandle, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(value->GetHandle()));
}

bool TApplication::IsMDIMsg(MSG& msg) {
  if (!FMainForm || FMainForm->GetFormStyle() != TFormStyle::fsMDIForm ||
      !FMainForm->GetClientHandle())
    return false;
  // True means the key, such as Ctrl+F4 or Ctrl+F6, was turned into a system command and must not
  // be dispatched again.
  return TranslateMDISysAccel(FMainForm->GetClientHandle(), &msg) != FALSE;
}
