// Kernel services of the platform with their Windows names: last error, tick counts
// and sleeping, code pages and their conversions, wide and ANSI file functions, the
// version record. The system's code calls these where it was written against Windows.
#pragma once

#include "platform/rtl/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Errors

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

DWORD GetLastError();
void SetLastError(DWORD code);
// The Windows error code for a C errno value.
DWORD ErrnoToWinError(int err);

// ---------------------------------------------------------------------------
// Time

// Milliseconds since an arbitrary start, wrapping at 2^32 like the Windows counter.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The milliseconds of the multimedia clock (same source as the tick count).
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
// Replaces the clock behind GetTickCount64 (the off-screen window backend installs a
// virtual clock that tests advance); an empty function restores the real clock.
void SetTickCountSource(std::function<ULONGLONG()> source);

// ---------------------------------------------------------------------------
// Code pages

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

constexpr UINT MAX_DEFAULTCHAR = 2;
constexpr UINT MAX_LEADBYTES = 12;

struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};

// The system ANSI code page: 65001 unless VELLUMOR_ACP names another (read once).
UINT GetACP();
UINT GetOEMCP();
// Overrides the ANSI code page for the rest of the process (tests of the ANSI paths).
void SetACPForTesting(UINT codePage);
BOOL IsValidCodePage(UINT codePage);
BOOL GetCPInfo(UINT codePage, CPINFO* info);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

// Windows semantics: a length of -1 means zero-terminated (the terminator is converted
// too); an output size of 0 asks for the size needed; the result is the count written
// or 0 with the last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst,
                        int dstLen, LPCSTR defaultChar, BOOL* usedDefaultChar);

// The same conversions for whole strings: never fail; bytes that do not decode become
// U+FFFD (U+30FB in 932, as Windows does), characters the code page lacks become '?'.
std::u16string CodePageToWide(UINT codePage, std::string_view s);
std::string WideToCodePage(UINT codePage, std::u16string_view w, bool* usedDefault = nullptr);

// ---------------------------------------------------------------------------
// Files. Wide names are UTF-16; the file system takes names as UTF-8.

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

std::string WideNameToSystem(std::u16string_view name);
std::u16string SystemNameToWide(std::string_view name);

BOOL DeleteFileW(LPCWSTR name);
BOOL DeleteFileA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
DWORD GetFileAttributesA(LPCSTR name);
// Writes the full path with its terminating zero into buffer when it fits (result: the
// units written without the zero); otherwise returns the size needed including the zero.
DWORD GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// ---------------------------------------------------------------------------
// Version

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Reports an NT-family system of version 6.1: the platform is Unicode throughout.
BOOL GetVersionExA(OSVERSIONINFOA* info);
