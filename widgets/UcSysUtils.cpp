// Wide file and path functions, platform flags and general wide-string routines.
#include "widgets/UcSysUtils.h"

#include "platform/rtl/Classes.h"
#include "widgets/UcWindowsFiles.h"

#include <algorithm>
#include <vector>

namespace {
// GetVersionExA reads the structure's size field to learn which layout the caller passed, so that
// field is set before the call; the other fields start zeroed.
OSVERSIONINFOA PlatformVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info;
}

// Must stay above the two platform flags. Globals of one source file are initialised in the order
// they are defined, and both flags read this one.
const OSVERSIONINFOA gVersion = PlatformVersion();

// Path delimiters of this platform: the folder delimiter, and the set searched for an
// extension.
constexpr std::u16string_view kPathDelimiters = u"/";
// The folder delimiter is in this set so that a backward search stops at it, which keeps a dot in
// a folder name from counting as an extension.
constexpr std::u16string_view kExtensionDelimiters = u"./";
} // namespace

bool WideApiAvailable = gVersion.dwPlatformId == VER_PLATFORM_WIN32_NT;
// A higher major version passes whatever its minor number: 6.0 and 5.1 give true, 5.0 gives false.
bool WinVersionAtLeast51 = gVersion.dwMajorVersion > 5 ||
                           (gVersion.dwMajorVersion == 5 && gVersion.dwMinorVersion >= 1);

// ---------------------------------------------------------------------------
// Paths

bool WideIsDelimiter(std::u16string_view delimiters, std::u16string_view text, int32_t index) {
  // The test for an index below 1 comes first, since a negative index cast to size_t would turn
  // into a huge number.
  if (index < 1 || static_cast<size_t>(index) > text.size()) return false;
  return delimiters.find(text[static_cast<size_t>(index) - 1]) != std::u16string_view::npos;
}

bool WideIsPathDelimiter(std::u16string_view text, int32_t index) {
  return WideIsDelimiter(kPathDelimiters, text, index);
}

int32_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view text) {
  // Without a zero, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  for (size_t i = text.size(); i > 0; --i)
    if (delimiters.find(text[i - 1]) != std::u16string_view::npos) return static_cast<int32_t>(i);
  return 0;
}

std::u16string WideIncludeTrailingPathDelimiter(std::u16string_view name) {
  std::u16string result(name);
  // The size is also the 1-based position of the last character. For an empty name it is 0, which
  // never counts as a delimiter, so the slash is added.
  if (!WideIsPathDelimiter(name, static_cast<int32_t>(name.size()))) result += WidePathDelim;
  return result;
}

// The 1-based position of the last slash equals the number of characters to keep: in "a/b.txt" it
// is 2, giving "a/". Without a slash it is 0 and the result is empty.
std::u16string WideExtractFilePath(std::u16string_view name) {
  return std::u16string(
      name.substr(0, static_cast<size_t>(WideLastDelimiter(kPathDelimiters, name))));
}

std::u16string WideExtractFileExt(std::u16string_view name) {
  int32_t i = WideLastDelimiter(kExtensionDelimiters, name);
  // The last delimiter found may be the slash, so it is checked to be a dot. "a/b.txt" finds the
  // dot at 4 and returns ".txt"; "a.b/c" finds the slash at 4 and returns nothing.
  if (i > 0 && name[static_cast<size_t>(i) - 1] == WideExtensionSeparator)
    return std::u16string(name.substr(static_cast<size_t>(i) - 1));
  return std::u16string();
}

// Cuts by the length of the old extension: "a/b.txt" has 7 characters less 4, so "a/b" is kept.
// The new extension is appended as given, so the caller supplies its dot.
std::u16string WideChangeFileExt(std::u16string_view name, std::u16string_view extension) {
  size_t keep = name.size() - WideExtractFileExt(name).size();
  return std::u16string(name.substr(0, keep)) + std::u16string(extension);
}

std::u16string WideExpandFileName(std::u16string_view name) {
  // A string view need not end in a zero, which the platform call requires, hence the copy.
  std::u16string z(name);
  std::vector<WCHAR> buffer(MAX_PATH);
  DWORD n =
      WideGetFullPathName(z.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  // On success the call returns the length without the closing zero; when the buffer is too small
  // it returns the size needed, zero included. A result that reaches the buffer size therefore
  // means nothing usable was written.
  if (n >= buffer.size()) {
    // the platform asked for a bigger buffer: long paths are as good as short ones
    buffer.resize(n);
    n = WideGetFullPathName(z.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) return std::u16string();
  }
  // A failed call returns 0, which makes this the empty string.
  return std::u16string(buffer.data(), n);
}

// ---------------------------------------------------------------------------
// Files

HANDLE WideFileCreate(std::u16string_view name) {
  std::u16string z(name);
  return WideCreateFile(z.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE WideFileOpen(std::u16string_view name, uint16_t mode) {
  DWORD access, share;
  if (!FileModeToAccess(mode, access, share)) {
    // Sets the error here because no system call has run, so callers can read the last error as
    // after a failed open.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string z(name);
  return WideCreateFile(z.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
}

DWORD WideFileGetAttr(std::u16string_view name) {
  std::u16string z(name);
  return WideGetFileAttributes(z.c_str());
}

bool WideFileExists(std::u16string_view name) {
  DWORD attr = WideFileGetAttr(name);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool WideDirectoryExists(std::u16string_view name) {
  DWORD attr = WideFileGetAttr(name);
  // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit included, so without the first test a
  // missing entry would pass for a folder.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {
// Steps to the first entry, from the current one on, whose attributes share no bit with
// ExcludeAttr, and fills the record from it: 0, or the system error code.
int32_t FindMatchingFile(TSearchRecW& rec) {
  // The entry already in FindData is tested before the search advances, so both the first and the
  // later entries can be handed in freshly read.
  while (rec.FindData.dwFileAttributes & rec.ExcludeAttr)
    if (!WideFindNextFile(rec.FindHandle, rec.FindData))
      return static_cast<int32_t>(GetLastError());
  FILETIME local;
  WORD date = 0, time = 0;
  if (FileTimeToLocalFileTime(&rec.FindData.ftLastWriteTime, &local))
    FileTimeToDosDateTime(&local, &date, &time);
  // If the time conversion fails, date and time keep their zeros and Time is 0.
  rec.Time = static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  rec.Size = static_cast<int64_t>((static_cast<uint64_t>(rec.FindData.nFileSizeHigh) << 32) |
                                  rec.FindData.nFileSizeLow);
  rec.Attr = rec.FindData.dwFileAttributes;
  rec.Name = WideStrFromBuffer(rec.FindData.cFileName, -1);
  return 0;
}
} // namespace

int32_t WideFindFirst(std::u16string_view path, uint32_t attr, TSearchRecW& rec) {
  constexpr uint32_t kSpecial =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  // Keeps the special bits the caller did not ask for. Asking for folders alone leaves hidden and
  // system to be skipped; ordinary files are never filtered out.
  rec.ExcludeAttr = ~attr & kSpecial;
  std::u16string z(path);
  rec.FindHandle = WideFindFirstFile(z.c_str(), rec.FindData);
  if (rec.FindHandle == INVALID_HANDLE_VALUE) return static_cast<int32_t>(GetLastError());
  int32_t result = FindMatchingFile(rec);
  // The error code is already held in result, so closing the search cannot overwrite it.
  if (result != 0) WideFindClose(rec);
  return result;
}

int32_t WideFindNext(TSearchRecW& rec) {
  // The search stays open on failure, also at the end of the listing, so the caller still has to
  // close it.
  if (!WideFindNextFile(rec.FindHandle, rec.FindData)) return static_cast<int32_t>(GetLastError());
  return FindMatchingFile(rec);
}

void WideFindClose(TSearchRecW& rec) {
  if (rec.FindHandle != INVALID_HANDLE_VALUE) {
    FindClose(rec.FindHandle);
    // Resetting the handle makes a second close, or one after a failed WideFindFirst, do nothing.
    rec.FindHandle = INVALID_HANDLE_VALUE;
  }
}

std::u16string WideModuleFileName(HMODULE module) {
  std::vector<WCHAR> buffer(MAX_PATH);
  DWORD n;
  // a name that fills the buffer may have been cut: try again with more room
  while ((n = RaiseLastErrorIfZero(WideGetModuleFileName(
              module, buffer.data(), static_cast<DWORD>(buffer.size())))) >= buffer.size() - 1)
    buffer.resize(buffer.size() * 2);
  return WideStrFromBuffer(buffer.data(), -1);
}

std::u16string WideSysErrorMessage(DWORD errorCode) {
  return WideModuleErrorMessage(u"system", nullptr, errorCode);
}

std::u16string WideModuleErrorMessage(std::u16string_view moduleName, HMODULE module,
                                      DWORD errorCode) {
  // No arguments are passed, so inserts such as %1 must be left in the text unexpanded. With a
  // module, its message table is searched as well as the system's.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                FORMAT_MESSAGE_IGNORE_INSERTS | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  std::u16string text;
  if (WideApiAvailable) {
    WCHAR buffer[256];
    DWORD n = FormatMessageW(flags, module, errorCode, 0, buffer, 256, nullptr);
    text.assign(buffer, n);
  } else {
    CHAR buffer[256];
    DWORD n = FormatMessageA(flags, module, errorCode, 0, buffer, 256, nullptr);
    text = AnsiToWide(std::string_view(buffer, n));
  }
  // Also true for an empty text, so a failed lookup, which returns length 0, gets the fallback
  // text just like one made up only of spaces and control characters.
  bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 32; });
  if (blank)
    text = u"Unspecified error (" + UTF8Decode(IntToStr(errorCode)) + u") from " +
           std::u16string(moduleName) + u".";
  return text;
}

// ---------------------------------------------------------------------------
// General wide-string routines

void WideDeleteChars(std::u16string& text, int32_t index, int32_t count) {
  if (text.empty() || index < 1 || static_cast<size_t>(index) > text.size() || count < 1) return;
  text.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

// The result can serve as the next offset to walk through the matches: "a" in "abca" gives 1 from
// offset 0, then 4 from offset 1.
int32_t WidePosFrom(std::u16string_view sub, std::u16string_view text, int32_t offset) {
  if (sub.empty() || offset < 0 || static_cast<size_t>(offset) > text.size()) return 0;
  size_t p = text.find(sub, static_cast<size_t>(offset));
  return p == std::u16string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::u16string WideUpperCaseText(std::u16string_view text) {
  std::u16string result(text);
  if (WideApiAvailable) {
    CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
    return result;
  }
  // the ANSI upper-casing: the text as the system ANSI code page holds it
  result = AnsiToWide(WideToAnsi(result));
  CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
  // Upper-casing can yield a letter outside the code page, so the result passes through the page
  // once more.
  return AnsiToWide(WideToAnsi(result));
}

int32_t WideTextPos(std::u16string_view sub, std::u16string_view text) {
  return WideTextPosFrom(sub, text, 0);
}

int32_t WideTextPosFrom(std::u16string_view sub, std::u16string_view text, int32_t offset) {
  return WidePosFrom(WideUpperCaseText(sub), WideUpperCaseText(text), offset);
}

std::u16string WideAdjustLineBreaks(std::u16string_view text, TTextLineBreakStyle style) {
  constexpr char16_t kLineSeparator = 0x2028;
  auto breakAt = [&](size_t i) -> size_t { // the length of the line break at i, or 0
    char16_t c = text[i];
    // CR LF must be taken as one break of length 2; otherwise it would come out as two line
    // breaks.
    if (c == u'\r') return (i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    return (c == u'\n' || c == kLineSeparator) ? 1 : 0;
  };
  std::u16string_view lineBreak = style == tlbsLF ? u"\n" : style == tlbsCRLF ? u"\r\n" : u"\r";
  size_t length = 0;
  // The first pass only measures, so that the second can fill the result without reallocating.
  // Both must step in the same way for the length to fit.
  for (size_t i = 0; i < text.size();) {
    size_t n = breakAt(i);
    length += n ? lineBreak.size() : 1;
    i += n ? n : 1;
  }
  std::u16string result;
  result.reserve(length);
  for (size_t i = 0; i < text.size();) {
    size_t n = breakAt(i);
    if (n)
      result += lineBreak;
    else
      result += text[i];
    i += n ? n : 1;
  }
  return result;
}

// Call it repeatedly with the same cursor: "a,b" yields "a" and moves it to 2, then "b" and moves
// it to 3, the end. From there on the result is empty, just as for an empty field, so compare the
// cursor with the size to tell them apart.
std::u16string WideNextField(std::u16string_view text, size_t& cursor, char16_t delimiter) {
  if (cursor >= text.size()) {
    cursor = text.size();
    return std::u16string();
  }
  size_t p = text.find(delimiter, cursor);
  if (p == std::u16string_view::npos) {
    std::u16string field(text.substr(cursor));
    cursor = text.size();
    return field;
  }
  std::u16string field(text.substr(cursor, p - cursor));
  cursor = p + 1;
  return field;
}

std::vector<std::u16string> WideSplitText(std::u16string_view text, char16_t delimiter) {
  std::vector<std::u16string> fields;
  size_t cursor = 0;
  for (;;) {
    std::u16string field = WideNextField(text, cursor, delimiter);
    // An empty field and the end of the text both stop the loop here: "a,,b" gives only "a", and
    // an empty text gives no fields.
    if (field.empty()) return fields;
    fields.push_back(std::move(field));
  }
}
