// Dialogs of the window system built from its own windows and standard controls: the
// message box. A dialog runs its own message loop until it is answered; tests of the
// off-screen backend answer it from the dialog hook, which each dialog calls with its
// window once it shows and whenever its loop finds no message waiting.
#pragma once

#include "platform/win/WinGdi.h"
#include "platform/win/WinUser.h"

#include <functional>

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows text with the buttons of type's MB_ type and returns the ID of the button chosen.
// Escape (or closing the box) answers IDCANCEL when there is a Cancel button, IDOK for a
// box with only OK, and nothing otherwise. The owner is disabled while the box shows.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The same box with its text and buttons in font, sized to it (the window system's default
// GUI font when font is null): the framework shows its message boxes in the application's
// font this way.
int MessageBoxWithFontW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, HFONT font);

// The window that owns a dialog or message box asked for with owner: owner itself when its
// top-level window shows; otherwise (none, or a hidden window such as the application's,
// which owns the dialogs a program opens without naming a form) the active window, the one
// the person is using, when it shows, else owner. Every dialog is thus above, and centred
// on, the window it was opened from, and clicking that window brings the dialog forward.
HWND DialogOwner(HWND owner);
// The top-left corner of a dialog or message box of the given outer size: centred on its
// owner's top-level window when that is shown (visible, not minimized, with an area),
// otherwise on the screen's work area; then moved so that it lies fully inside the work area
// (one larger than the work area keeps its top-left corner inside it).
POINT DialogPosition(HWND owner, int width, int height);

// The hook dialogs call (see above); an empty function removes it.
void SetDialogHook(std::function<void(HWND dialog)> hook);
// Calls the hook for dialog, if one is set (for dialogs built elsewhere on the layer).
void CallDialogHook(HWND dialog);
