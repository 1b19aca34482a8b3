// The window system's modal dialogs shown from a test: the dialog of a kind is opened with
// an owner, and the test sees each dialog window as it shows and ends it by input.
#pragma once

#include "platform/win/WinUser.h"

#include <functional>

enum class TModalDialog { Open, Save, Folder, MessageBox, Font };

// Shows the dialog of Kind owned by Owner (nullptr: none) and returns when it has closed:
// true when it was answered with a choice (a file, folder or font chosen, the box's OK).
// OnShown runs each time a dialog window shows while it runs (the dialog itself, and a
// message box it opens), with that window, and whenever the dialog's loop is idle; it must
// end the dialog, e.g. by pressing Escape. The open and save dialogs ask for an existing
// file.
bool RunModalDialog(TModalDialog kind, HWND owner, const std::function<void(HWND)>& onShown);
