// Flat scroll bars (a common-controls service): a window's standard scroll bars drawn flat,
// switched on and off per window.
#pragma once

#include "platform/win/CommDlg.h"
#include "platform/win/WinUser.h"

// After InitializeFlatSB the window's standard scroll bars are drawn flat (arrow buttons
// and thumb without raised edges, framed in the button shadow colour) until
// UninitializeFlatSB, which answers E_FAIL while one of its scroll bars is being dragged
// and S_OK otherwise (also for a window without flat scroll bars). Both fail for a handle
// that is no window.
BOOL InitializeFlatSB(HWND wnd);
HRESULT UninitializeFlatSB(HWND wnd);
// The style of the window's flat scroll bars (WSB_PROP_VSTYLE, WSB_PROP_HSTYLE):
// FSB_FLAT_MODE; FALSE for a window without flat scroll bars or another property.
constexpr int WSB_PROP_VSTYLE = 0x100;
constexpr int WSB_PROP_HSTYLE = 0x200;
constexpr int FSB_FLAT_MODE = 2;
BOOL FlatSB_GetScrollProp(HWND wnd, int index, int* value);
