// The demo's scripted run on a real X server (framedemo --script DIR).
#pragma once

#include "platform/win/WinUser.h"

// Switches the pages back and forth, drops the combo box and picks an item, and opens the
// message box, with SDL mouse events. At each checkpoint it writes DIR/NAME.png (the
// window as drawn) and DIR/NAME.ready (the window's screen rectangle) and waits for
// DIR/NAME.done from the checking script. Returns 0 when every step showed what it should.
int RunScript(const char* dir, HWND form, HWND pages, HWND combo, HWND messageButton);
