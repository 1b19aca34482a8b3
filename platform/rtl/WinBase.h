// Kernel services of the platform with their Windows names: last error, tick counts
// and sleeping, code pages and their conversions, wide and ANSI file functions, the
// version record. The system's code calls these where it was written against Windows.
//
// Sources by job: WinBase.cpp (errors and their texts, clock, version, memory status),
// WinCodePages.cpp, WinFiles.cpp (files, handles, directory searches), WinLocale.cpp
// (locale, case, comparison, character types), WinProcesses.cpp (modules, command line,
// processes and pipes).
#pragma once

#include "platform/rtl/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// The character after p in a text of the code page (CP_ACP: the system ANSI code page):
// past a lead byte and its trail byte in double-byte code pages, past a whole UTF-8
// sequence (as far as its continuation bytes go) in CP_UTF8, else one byte; p itself at
// the terminating zero.
LPSTR CharNextExA(WORD codePage, LPCSTR p, DWORD flags);

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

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

// ---------------------------------------------------------------------------
// File handles, directory searches, modules, command line, message texts, locale
// services. Handles are the process's own kernel objects over POSIX descriptors; the
// sharing modes of CreateFile are enforced between the handles of this process.

constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 100-nanosecond intervals since 1601-01-01 (UTC unless converted to local time).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 44 + MAX_PATH + 14 + 2);

// Opens or creates a file. The disposition decides as on Windows (CREATE_ALWAYS
// truncates, OPEN_EXISTING fails with ERROR_FILE_NOT_FOUND...); a request that conflicts
// with the access or sharing of a handle of this process already open on the same file
// fails with ERROR_SHARING_VIOLATION. A folder cannot be opened (ERROR_ACCESS_DENIED).
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// Reads up to count bytes (fewer only at the end of the file); overlapped must be null.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, LPVOID overlapped);
// Moves the file pointer; the 64-bit distance is (*distanceHigh << 32) | distance when
// distanceHigh is given, else the sign-extended distance. Returns the low half of the new
// position (and its high half in *distanceHigh), INVALID_SET_FILE_POINTER with the last
// error set on failure (a position before the start: ERROR_NEGATIVE_SEEK).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* newPosition, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LONGLONG* size);
// Cuts or extends the file at the current file pointer.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// Closes a file handle (a search handle is closed by FindClose).
BOOL CloseHandle(HANDLE handle);

// Lists the entries of the folder that the name's last component matches; "*" and "?"
// in that component are wildcards matched without letter case ("*.*" matches every
// name). Entries come in byte order of their names, "." and ".." first. A name without
// wildcards finds that one entry. No entry: INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND.
HANDLE FindFirstFileW(LPCWSTR name, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* data);
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// Packs a time into DOS form: date (year - 1980) << 9 | month << 5 | day, time
// hour << 11 | minute << 5 | second / 2; FALSE for years outside 1980 to 2107.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime);

// The ANSI form of GetFullPathNameW (names in the system ANSI code page).
DWORD GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

// Loads a shared library (dlopen); null with ERROR_MOD_NOT_FOUND when it cannot.
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// The file name of a module (null: the program). When the buffer is too small the name
// is cut to size - 1 characters plus a zero, size is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER; 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The process's command line: its arguments joined by blanks, each quoted the Windows
// way when it holds a blank, a control character or a double quote, or is empty (inside
// quotes a double quote is written \" and backslashes before a quote or the closing
// quote are doubled). Built once from the arguments the process was started with.
LPCWSTR GetCommandLineW();
LPCSTR GetCommandLineA();
// Joins arguments the way GetCommandLineW does.
std::u16string JoinCommandLine(const std::u16string* args, size_t count);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;

// The system's text of an error code, with its trailing CR LF, into buffer (size in
// characters, zero-terminated); returns its length. Only FORMAT_MESSAGE_FROM_SYSTEM is
// served (a module's own messages are not): 0 with ERROR_MR_MID_NOT_FOUND for a code the
// system has no text for, with ERROR_INSUFFICIENT_BUFFER when the text does not fit.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, void* arguments);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);

using LCID = DWORD;
using LANGID = WORD;
using HKL = void*;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr DWORD LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
constexpr DWORD NORM_IGNORECASE = 0x1;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;
constexpr DWORD MB_USEGLYPHCHARS = 0x04;

// Locale information as text: LOCALE_IDEFAULTANSICODEPAGE gives the Windows ANSI code
// page of the language ("1252" for English); the user and system default locales give
// the system ANSI code page. Returns the characters written with the zero, or the size
// needed when size is 0; 0 with the last error set on failure.
int GetLocaleInfoA(LCID locale, DWORD type, LPSTR data, int size);
// The keyboard layout in force: its low word is the language identifier (0x0409,
// English, until another layout is activated).
HKL GetKeyboardLayout(DWORD threadId);
// Makes layout the one in force (as the user switching the keyboard's language does);
// returns the one before, or nullptr for a null layout (nothing changes then).
HKL ActivateKeyboardLayout(HKL layout, UINT flags);
// Compares two strings the way the user's locale sorts text: by base letters first
// (blanks and punctuation before digits, digits before letters; a Latin letter with a
// diacritic counts as its base letter; other characters by their lower-case code
// point), then by diacritics (the plain letter first), then, unless NORM_IGNORECASE is
// given, a lower-case letter before its capital, each at the first place the strings
// differ. A length of -1 means zero-terminated. Returns CSTR_LESS_THAN, CSTR_EQUAL or
// CSTR_GREATER_THAN.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen);
// Upper-cases length characters in place by the Unicode case mapping; returns length.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// ---------------------------------------------------------------------------
// Memory status

// The machine's memory in bytes (64-bit figures). dwLength must be set to the size of the
// record before the call.
struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad; // percentage of physical memory in use, 0 to 100
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile; // physical memory plus swap space
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual; // the process's user address space
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual; // always 0
};

// Fills status from the system's memory counters (/proc/meminfo: MemTotal, MemAvailable,
// or MemFree + Buffers + Cached on systems without it, SwapTotal, SwapFree; the process's
// VmSize). FALSE with ERROR_INVALID_PARAMETER when status is null or its dwLength is not
// sizeof(MEMORYSTATUSEX); FALSE with the system's error when the counters cannot be read.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// ---------------------------------------------------------------------------
// Processes and pipes

constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// An anonymous pipe: ReadFile on the read end returns what is there (at least one byte,
// waiting for it) and fails with ERROR_BROKEN_PIPE once every write end is closed and the
// data is read. Writing to a pipe nobody reads fails instead of ending the process.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, LPSECURITY_ATTRIBUTES security, DWORD size);

// Splits a command line into arguments by the Windows rules (blanks separate, double
// quotes group, 2n backslashes before a quote are n and the quote groups, 2n + 1 are n and
// a literal quote); the inverse of JoinCommandLine.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// Starts a program with an argument vector split from the command line, never through a
// shell. The program (appName, else the first argument) without a folder is searched in
// the caller's program folder, the current folder and the search path (PATH); a name that
// is not found is tried without a ".exe" ending and then in lower case. With
// STARTF_USESTDHANDLES the child's standard input, output and error are the given
// handles (a missing one reads and writes nothing); otherwise it shares the caller's.
// The window flags mean nothing for the programs started here. Fails with
// ERROR_FILE_NOT_FOUND for a program that is not found.
BOOL CreateProcessW(LPCWSTR appName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                    LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCWSTR folder, STARTUPINFOW* startup,
                    PROCESS_INFORMATION* info);
BOOL CreateProcessA(LPCSTR appName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                    LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCSTR folder, STARTUPINFOA* startup,
                    PROCESS_INFORMATION* info);
// Waits for a process (or its thread handle) to end: WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED for a handle that is not a process.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while running; the exit status, the code given to TerminateProcess, or
// 128 + the signal's number for a program a signal ended.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Ends the process at once; its exit code becomes exitCode. A process that has already
// ended gives ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// ---------------------------------------------------------------------------
// Character types

constexpr DWORD CT_CTYPE1 = 1;
constexpr DWORD CT_CTYPE2 = 2;
constexpr DWORD CT_CTYPE3 = 4;
constexpr WORD C1_UPPER = 0x0001;
constexpr WORD C1_LOWER = 0x0002;
constexpr WORD C1_DIGIT = 0x0004;
constexpr WORD C1_SPACE = 0x0008;
constexpr WORD C1_PUNCT = 0x0010;
constexpr WORD C1_CNTRL = 0x0020;
constexpr WORD C1_BLANK = 0x0040;
constexpr WORD C1_XDIGIT = 0x0080;
constexpr WORD C1_ALPHA = 0x0100;
constexpr WORD C1_DEFINED = 0x0200;
constexpr WORD C2_NOTAPPLICABLE = 0;
constexpr WORD C2_LEFTTORIGHT = 1;
constexpr WORD C2_RIGHTTOLEFT = 2;
constexpr WORD C2_EUROPENUMBER = 3;
constexpr WORD C2_EUROPESEPARATOR = 4;
constexpr WORD C2_EUROPETERMINATOR = 5;
constexpr WORD C2_ARABICNUMBER = 6;
constexpr WORD C2_COMMONSEPARATOR = 7;
constexpr WORD C2_BLOCKSEPARATOR = 8;
constexpr WORD C2_SEGMENTSEPARATOR = 9;
constexpr WORD C2_WHITESPACE = 10;
constexpr WORD C2_OTHERNEUTRAL = 11;
constexpr WORD C3_NONSPACING = 0x0001;
constexpr WORD C3_DIACRITIC = 0x0002;
constexpr WORD C3_SYMBOL = 0x0008;
constexpr WORD C3_KATAKANA = 0x0010;
constexpr WORD C3_HIRAGANA = 0x0020;
constexpr WORD C3_HALFWIDTH = 0x0040;
constexpr WORD C3_FULLWIDTH = 0x0080;
constexpr WORD C3_IDEOGRAPH = 0x0100;
constexpr WORD C3_KASHIDA = 0x0200;
constexpr WORD C3_ALPHA = 0x8000;

// The type flags of each UTF-16 unit of text (count -1: up to the terminating zero; the
// two units of a surrogate pair get the flags of their character): CT_CTYPE1 the
// character classes, CT_CTYPE2 the reading direction classes, CT_CTYPE3 marks, symbols,
// scripts and widths. The locale does not change the answer.
BOOL GetStringTypeExW(LCID locale, DWORD infoType, LPCWSTR text, int count, WORD* types);
// The same for a text of the system ANSI code page, one entry per byte.
BOOL GetStringTypeExA(LCID locale, DWORD infoType, LPCSTR text, int count, WORD* types);
