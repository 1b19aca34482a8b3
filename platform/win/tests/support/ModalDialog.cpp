// The window system's modal dialogs opened by kind, for the tests of where they land and
// how they take their owner's input.
#include "platform/win/tests/support/ModalDialog.h"

#include "platform/win/CommDlg.h"
#include "platform/win/WinDialogs.h"

// Opens one system dialog and blocks until it closes, so onShown, hooked in beforehand, is the
// test's way to act on it. Every kind reduces its own result to one bool.
bool RunModalDialog(TModalDialog kind, HWND owner, const std::function<void(HWND)>& onShown) {
  SetDialogHook(onShown);
  bool chosen = false;
  // Starts empty, so the file dialogs propose no name; the path chosen is written here and dropped
  // on return.
  char16_t file[260] = {0};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.lpstrTitle = u"Modal file dialog";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  switch (kind) {
  case TModalDialog::Open:
    chosen = GetOpenFileNameW(&ofn);
    break;
  case TModalDialog::Save:
    chosen = GetSaveFileNameW(&ofn);
    break;
  case TModalDialog::Folder: {
    BROWSEINFOW info{};
    char16_t name[260];
    info.hwndOwner = owner;
    info.pszDisplayName = name;
    info.lpszTitle = u"Modal folder dialog";
    LPITEMIDLIST folder = SHBrowseForFolderW(&info);
    chosen = folder != nullptr;
    // The caller owns the returned item list; after a cancel it is null, which CoTaskMemFree
    // ignores.
    CoTaskMemFree(folder);
    break;
  }
  case TModalDialog::MessageBox:
    chosen = MessageBoxW(owner, u"Modal message", u"Modal box", MB_OKCANCEL) == IDOK;
    break;
  case TModalDialog::Font: {
    LOGFONTW font{};
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &font;
    chosen = ChooseFontW(&cf);
    break;
  }
  }
  // Cleared so that a later dialog cannot call onShown after what it captured is gone.
  SetDialogHook({});
  return chosen;
}
