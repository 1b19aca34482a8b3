// The widget layer's wrappers of the platform's drawing functions (text on a device
// context, window texts) and the shell's folder functions, beside the file and module
// wrappers of UcWindowsFiles.h. Each takes wide text and calls the wide entry point while
// WideApiAvailable is set; otherwise it converts the text to the system ANSI code page and
// calls the ANSI entry point.
#pragma once

#include "platform/rtl/WinBase.h"
#include "platform/win/CommDlg.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"
#include "widgets/UcWindowsFiles.h"

#include <string>

// ---------------------------------------------------------------------------
// Drawing and window texts

// ExtTextOutW; the ANSI fallback draws the text up to its first zero in ANSI, with its
// ANSI length as count.
BOOL WideExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                    const INT* dx);
// DrawTextW; the ANSI fallback draws the first count characters (-1: up to the zero) in
// ANSI with DrawTextA.
int WideDrawText(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
BOOL WideSetWindowText(HWND wnd, const std::u16string& text);
// The extent of the whole text (0 by 0 for an empty one).
SIZE WideGetTextExtent(HDC dc, const std::u16string& text);

// Whether a pointer-sized value is a resource or atom number rather than a name (its high
// bits above the low 16 are 0).
bool IsIntResource(const void* value);

// ---------------------------------------------------------------------------
// Shell folder functions

// The folder browser with a wide record.
LPITEMIDLIST WideSHBrowseForFolder(BROWSEINFOW* info);
// The path of an item-id list into buffer (260 characters); FALSE for none.
BOOL WideSHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPWSTR buffer);
