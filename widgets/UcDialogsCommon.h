// The widget layer's base for dialogs that run their own window procedure: a dialog
// window bound to the component hands every message to the virtual WndProc, whose default
// handling is the window's own procedure; the dialog tells when it shows and closes, and
// while it runs modally the application's help answers the common dialogs' help request
// ("commdlg_help") for the dialog's help context.
#pragma once

#include "platform/framework/Forms.h"

#include <cstdint>
#include <functional>

// The message the common dialogs send their owner when the user asks for help.
UINT CommonDialogHelpMessage();

class TUcCommonDialog : public TComponent {
public:
  explicit TUcCommonDialog(TComponent* owner);
  ~TUcCommonDialog() override;
  // The dialog's window while one is bound, else nullptr.
  HWND GetHandle() const { return FHandle; }
  // Kept as the form streams give it: every dialog of the window system has one look.
  bool Ctl3D = true;
  // The help context the help request of the running dialog shows (0: none).
  int32_t HelpContext = 0;
  TNotifyEvent OnClose;
  TNotifyEvent OnShow;

protected:
  // Binds the dialog window wnd: its messages go to WndProc from now on, and its own
  // window procedure becomes the default handling.
  void AttachWindow(HWND wnd);
  // WM_INITDIALOG fires OnShow (result 0); WM_DESTROY fires OnClose after the default
  // handling; WM_NCDESTROY forgets the window after it; everything else is the default.
  virtual void WndProc(TMessage& message);
  // The window's own procedure (CallWindowProcA) while the component has a window.
  void DefaultHandler(TMessage& message);
  // Answers the help request with HelpContext in the application's help, when the
  // context is not 0; true when it answered.
  bool MessageHook(TMessage& message);
  // Runs func with the other task windows disabled and the application window hooked by
  // MessageHook; the window states, the active window and the focus are restored on every
  // way out.
  BOOL TaskModalDialog(const std::function<BOOL()>& func);

private:
  // Where the bound window's messages arrive: WndProc, with an exception handed to the
  // application's HandleException.
  void MainWndProc(TMessage& message);
  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  WNDPROC FObjectInstance = nullptr;
};
