// The widget layer's wide file and path functions: path splitting and joining, full
// path names, creating and opening files, existence tests, directory listings, the
// program's module name and the system's error texts; the layer's platform flags and
// exceptions; and the general wide-string routines the other units share.
//
// Paths follow this platform: "/" is the only path delimiter and there are no drive
// letters, so "\" and ":" are ordinary characters of a file name. Positions are 1-based,
// 0 meaning "none".
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Set when the layer starts: the platform offers the wide entry points (NT family).
// Every wrapper of the layer calls the wide entry point while it is set.
extern bool WideApiAvailable;
// Set when the layer starts: the platform's version is 5.1 or later.
extern bool WinVersionAtLeast51;

// Bad input handed to the layer (for instance invalid UTF-7).
VELLUMOR_DECLARE_EXCEPTION(EUcGeneralError, Exception);
// A state the layer's own code should never reach.
VELLUMOR_DECLARE_EXCEPTION(EUcInternalError, Exception);

using TWideFileName = std::u16string;

// The state of one directory listing; the caller owns it and ends it with WideFindClose.
struct TSearchRecW {
  int32_t Time = 0; // DOS date (high word) and time (low word) of the last write, local
  int64_t Size = 0;
  uint32_t Attr = 0;
  TWideFileName Name;
  uint32_t ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW FindData{};
};

constexpr char16_t WidePathDelim = u'/';
constexpr char16_t WideExtensionSeparator = u'.';

// ---------------------------------------------------------------------------
// Paths

// Whether the character at index (1-based) occurs in delimiters; false outside the text.
bool WideIsDelimiter(std::u16string_view delimiters, std::u16string_view text, int32_t index);
bool WideIsPathDelimiter(std::u16string_view text, int32_t index);
// Position of the last character of text (up to its first zero) found in delimiters.
int32_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view text);
// name followed by "/" unless it ends with one; the empty name gives "/".
std::u16string WideIncludeTrailingPathDelimiter(std::u16string_view name);
// The name up to and including its last "/"; empty without one.
std::u16string WideExtractFilePath(std::u16string_view name);
// From the last "." to the end when no "/" follows that dot; else empty.
std::u16string WideExtractFileExt(std::u16string_view name);
// name without its extension, followed by extension.
std::u16string WideChangeFileExt(std::u16string_view name, std::u16string_view extension);
// The absolute form of name ("." and ".." resolved, relative to the current folder);
// empty when it cannot be formed. Any length.
std::u16string WideExpandFileName(std::u16string_view name);

// ---------------------------------------------------------------------------
// Files

// Creates or truncates a file for reading and writing, not shared; INVALID_HANDLE_VALUE
// on failure with the last error set.
HANDLE WideFileCreate(std::u16string_view name);
// Opens an existing file with the framework's open mode (access in the low two bits:
// read, write, read-write; sharing in bits 4 to 7: compatible, exclusive, deny write,
// deny read, deny none); INVALID_HANDLE_VALUE on failure or for a mode outside these.
HANDLE WideFileOpen(std::u16string_view name, uint16_t mode);
// The entry's attributes, INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD WideFileGetAttr(std::u16string_view name);
// Whether the one name given is an existing entry that is not a folder ("*" and "?" are
// ordinary characters).
bool WideFileExists(std::u16string_view name);
bool WideDirectoryExists(std::u16string_view name);

// Begins a listing of the entries that path (a folder, "/", and a pattern with "*" and
// "?") matches. Hidden, system and folder entries are skipped unless attr asks for
// them. Returns 0 with the first entry in rec, else the system error code (the search
// is then closed).
int32_t WideFindFirst(std::u16string_view path, uint32_t attr, TSearchRecW& rec);
// The next entry: 0, or the system error code (ERROR_NO_MORE_FILES at the end).
int32_t WideFindNext(TSearchRecW& rec);
void WideFindClose(TSearchRecW& rec);

// The file name of a module (null: the program); raises EOSError when the system
// cannot tell it.
std::u16string WideModuleFileName(HMODULE module = nullptr);
// The system's text for an error code, with its trailing line break; for a code
// without text "Unspecified error (<code>) from system.".
std::u16string WideSysErrorMessage(DWORD errorCode);
// The same for a module's messages (module may be null for the system's).
std::u16string WideModuleErrorMessage(std::u16string_view moduleName, HMODULE module,
                                      DWORD errorCode);

// Raise EOSError for the last system error when value is 0 or null; else return it.
template <class T>
T RaiseLastErrorIfZero(T value) {
  if (value == 0) RaiseLastOSError();
  return value;
}
template <class T>
T* RaiseLastErrorIfNil(T* value) {
  if (!value) RaiseLastOSError();
  return value;
}

// ---------------------------------------------------------------------------
// General wide-string routines

// Removes count characters from index (1-based) on; nothing for an empty text, an index
// outside it or a count below 1; a count past the end removes to the end.
void WideDeleteChars(std::u16string& text, int32_t index, int32_t count);
// Position of the first occurrence of sub that begins after the first offset
// characters of text; 0 when none (or sub is empty).
int32_t WidePosFrom(std::u16string_view sub, std::u16string_view text, int32_t offset);
std::u16string WideUpperCaseText(std::u16string_view text);
// WidePosFrom on the upper-cased texts.
int32_t WideTextPos(std::u16string_view sub, std::u16string_view text);
int32_t WideTextPosFrom(std::u16string_view sub, std::u16string_view text, int32_t offset);

enum TTextLineBreakStyle { tlbsLF = 0, tlbsCRLF = 1, tlbsCR = 2 };
// Replaces every CR LF, lone CR, lone LF and U+2028 by one line break of style.
std::u16string WideAdjustLineBreaks(std::u16string_view text, TTextLineBreakStyle style);

// The characters from cursor (0-based index into text) up to the next delimiter; the
// cursor moves past the delimiter, or to the end of text when there is none.
std::u16string WideNextField(std::u16string_view text, size_t& cursor, char16_t delimiter);
// The fields of text up to its first empty field.
std::vector<std::u16string> WideSplitText(std::u16string_view text, char16_t delimiter);
