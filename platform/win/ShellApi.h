// The shell's verbs: "open" hands a document, folder or address to the desktop's opener,
// xdg-open, started with an argument vector (never through a shell) and not waited for.
#pragma once

#include "platform/win/WinUser.h"

#include <string>

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// The request of ShellExecuteExW and what it answers (hInstApp, hProcess).
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  HANDLE hProcess;
};

// Answers a value above 32 when the opener started; SE_ERR_FNF when there is nothing to
// open or no opener, SE_ERR_NOASSOC for a verb other than "open" (or none, which means
// "open"). Parameters, folder and show command are not used by the opener.
HINSTANCE ShellExecuteW(HWND wnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                        int showCommand);
HINSTANCE ShellExecuteA(HWND wnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        int showCommand);
// The same request with its answer in the record: TRUE when the opener started, with the
// opener's process in hProcess when SEE_MASK_NOCLOSEPROCESS is set (the caller closes
// it; its exit code says whether the opener did its work). FALSE with the last error set
// (ERROR_FILE_NOT_FOUND when there is nothing to open, the system's error when the opener
// cannot be started, ERROR_NO_ASSOCIATION for another verb) and hInstApp as
// ShellExecuteW answers. No message is shown in any case.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// The name of the program that carries out "open", for messages about it.
std::u16string ShellOpenerName();
// What an exit code of that program means (its documented codes: 1 to 4), empty for
// another code.
std::u16string ShellOpenerExitMeaning(DWORD exitCode);
