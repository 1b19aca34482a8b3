// The widget layer's wrappers of the platform's file and module functions. Each takes
// wide text and calls the wide entry point while WideApiAvailable is set; otherwise it
// converts the text to the system ANSI code page, calls the ANSI entry point and widens
// what comes back. These wrappers are the only places where the layer's file and path
// routines reach the platform; they need no window system.
#pragma once

#include "platform/rtl/WinBase.h"

#include <string>
#include <string_view>

HANDLE WideCreateFile(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile);
// INVALID_HANDLE_VALUE when nothing matches; data holds the first entry otherwise.
HANDLE WideFindFirstFile(LPCWSTR name, WIN32_FIND_DATAW& data);
BOOL WideFindNextFile(HANDLE search, WIN32_FIND_DATAW& data);
DWORD WideGetFileAttributes(LPCWSTR name);
// The full path of name into buffer (size in characters): its length when it fits,
// else the size needed including the zero (0 on failure). filePart, when given, points
// at the file name within buffer, or is null when there is none or nothing was written.
DWORD WideGetFullPathName(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);
// The module's file name into buffer, cut to fit as GetModuleFileNameW does.
DWORD WideGetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE WideLoadLibrary(LPCWSTR name);

// Copies the fixed part of an ANSI find record (attributes, times, size, reserved words)
// and widens its two names, each up to its first zero byte.
void WideFindDataFromAnsi(const WIN32_FIND_DATAA& ansi, WIN32_FIND_DATAW& wide);

enum class TAnsiResultFit { Truncate, EmptyWhenTooSmall };

// Puts a widened result into the caller's buffer of size characters. Shorter than size:
// copied with a zero, the length is returned. Otherwise Truncate copies size characters
// without a zero and returns size; EmptyWhenTooSmall returns the length plus one and
// leaves an empty string in a buffer of at least one character.
DWORD FitAnsiResultToWideBuffer(std::u16string_view text, LPWSTR buffer, DWORD size,
                                TAnsiResultFit mode);

// The wide string of length characters at p, or up to the first zero when length is -1.
std::u16string WideStrFromBuffer(const WCHAR* p, int length);
