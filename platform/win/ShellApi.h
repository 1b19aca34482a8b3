// The shell's verbs: "open" hands a document, folder or address to the desktop's opener,
// xdg-open, started with an argument vector (never through a shell) and not waited for.
#pragma once

#include "platform/win/WinUser.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

// Answers a value above 32 when the opener started; SE_ERR_FNF when there is nothing to
// open or no opener, SE_ERR_NOASSOC for a verb other than "open" (or none, which means
// "open"). Parameters, folder and show command are not used by the opener.
HINSTANCE ShellExecuteW(HWND wnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                        int showCommand);
HINSTANCE ShellExecuteA(HWND wnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        int showCommand);
