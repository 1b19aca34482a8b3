// The base of the layer's dialogs with a window procedure of their own.
#include "widgets/UcDialogsCommon.h"

#include "platform/framework/Dialogs.h"

// The identifier is assigned by the window system at run time, so it cannot be a case label. The
// static keeps the first call's value for all later calls.
UINT CommonDialogHelpMessage() {
  static const UINT message = RegisterWindowMessageA("commdlg_help");
  return message;
}

TUcCommonDialog::TUcCommonDialog(TComponent* owner) : TComponent(owner) {
  // The window system needs a plain procedure address, so the member call is wrapped in one. The
  // wrapper captures this and must not be called after the component is gone.
  FObjectInstance = MakeObjectInstance([this](TMessage& message) { MainWndProc(message); });
}

TUcCommonDialog::~TUcCommonDialog() {
  // A window still bound keeps its own procedure from now on.
  if (FHandle && IsWindow(FHandle))
    SetWindowLongA(FHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
  // Freed only after the window has its own procedure back, or its next message would jump into
  // released memory.
  FreeObjectInstance(FObjectInstance);
}

void TUcCommonDialog::AttachWindow(HWND wnd) {
  FHandle = wnd;
  FDefWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongA(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FObjectInstance)));
}

void TUcCommonDialog::MainWndProc(TMessage& message) {
  try {
    WndProc(message);
  } catch (...) {
    // An exception must not unwind through the window system's frames that called this procedure.
    Application->HandleException(this);
  }
}

void TUcCommonDialog::WndProc(TMessage& message) {
  switch (message.Msg) {
  case WM_INITDIALOG:
    if (OnShow) OnShow(this);
    message.Result = 0;
    return;
  case WM_DESTROY:
    DefaultHandler(message);
    if (OnClose) OnClose(this);
    return;
  case WM_NCDESTROY:
    DefaultHandler(message);
    // Cleared last, because DefaultHandler needs the handle; the destructor then finds nothing to
    // restore.
    FHandle = nullptr;
    return;
  default:
    DefaultHandler(message);
  }
}

void TUcCommonDialog::DefaultHandler(TMessage& message) {
  if (FHandle)
    message.Result =
        CallWindowProcA(FDefWndProc, FHandle, message.Msg, message.WParam, message.LParam);
}

bool TUcCommonDialog::MessageHook(TMessage& message) {
  if (message.Msg != CommonDialogHelpMessage() || HelpContext == 0) return false;
  Application->HelpContext(HelpContext);
  return true;
}

BOOL TUcCommonDialog::TaskModalDialog(const std::function<BOOL()>& func) {
  struct TUnhook {
    int Id;
    // A destructor does the unhooking so that it also happens when func throws.
    ~TUnhook() { Application->UnhookMainWindow(Id); }
  } unhook{Application->HookMainWindow([this](TMessage& message) { return MessageHook(message); })};
  return TaskModal(func);
}
