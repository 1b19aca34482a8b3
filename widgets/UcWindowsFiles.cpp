// Wide wrappers of the platform's file and module functions with their ANSI fallback.
#include "widgets/UcWindowsFiles.h"

#include "platform/rtl/SysUtils.h"
#include "widgets/UcSysUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// Gives file and module calls one wide interface over two sets of platform functions. While
// WideApiAvailable is set a call passes straight through; otherwise the name is converted to ANSI,
// the ANSI function runs, and text it returns is widened into the caller's record or buffer. The
// two find functions share one record conversion, and the two path functions share one routine
// that fits a result to the caller's size. A null name enters the ANSI conversion as an empty
// string.
std::string AnsiOf(LPCWSTR text) {
  return WideToAnsi(WideStrFromBuffer(text, -1));
}

// The bytes of an ANSI buffer up to its first zero or its end.
std::string_view AnsiField(const CHAR* p, size_t size) {
  // Without a zero, find returns the end of the field, so a completely filled field is taken whole
  // and nothing beyond it is read.
  return std::string_view(p, std::find(p, p + size, '\0') - p);
}
} // namespace

HANDLE WideCreateFile(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                      DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (WideApiAvailable)
    return CreateFileW(name, access, shareMode, security, disposition, flags, templateFile);
  // The converted string is a temporary that lives until the end of the full expression, so its
  // pointer is valid for the duration of the call.
  return CreateFileA(AnsiOf(name).c_str(), access, shareMode, security, disposition, flags,
                     templateFile);
}

HANDLE WideFindFirstFile(LPCWSTR name, WIN32_FIND_DATAW& data) {
  if (WideApiAvailable) return FindFirstFileW(name, &data);
  WIN32_FIND_DATAA ansi;
  HANDLE h = FindFirstFileA(AnsiOf(name).c_str(), &ansi);
  // On failure the ANSI record holds nothing usable, so the caller's data is left untouched.
  if (h != INVALID_HANDLE_VALUE) WideFindDataFromAnsi(ansi, data);
  return h;
}

BOOL WideFindNextFile(HANDLE search, WIN32_FIND_DATAW& data) {
  if (WideApiAvailable) return FindNextFileW(search, &data);
  WIN32_FIND_DATAA ansi;
  BOOL ok = FindNextFileA(search, &ansi);
  if (ok) WideFindDataFromAnsi(ansi, data);
  return ok;
}

DWORD WideGetFileAttributes(LPCWSTR name) {
  if (WideApiAvailable) return GetFileAttributesW(name);
  return GetFileAttributesA(AnsiOf(name).c_str());
}

DWORD WideGetFullPathName(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (WideApiAvailable) return GetFullPathNameW(name, size, buffer, filePart);
  // Cleared first, so that the early returns below and a result that does not fit leave it null.
  if (filePart) *filePart = nullptr;
  std::string ansiName = AnsiOf(name);
  // With a size of 0 the platform returns the room needed, including the zero.
  DWORD needed = GetFullPathNameA(ansiName.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return 0;
  std::vector<CHAR> ansi(needed);
  LPSTR ansiPart = nullptr;
  DWORD n = GetFullPathNameA(ansiName.c_str(), needed, ansi.data(), &ansiPart);
  // Success returns the length without the zero, which is below needed; a larger number means the
  // path no longer fits, as when the current directory changed between the calls.
  if (n == 0 || n >= needed) return 0;
  std::u16string wide = AnsiToWide(std::string_view(ansi.data(), n));
  DWORD result = FitAnsiResultToWideBuffer(wide, buffer, size, TAnsiResultFit::EmptyWhenTooSmall);
  // The result is below size only when the path was copied; otherwise it is the length plus one,
  // which exceeds size.
  if (filePart && ansiPart && result < size)
    *filePart = buffer + AnsiToWide(std::string_view(ansi.data(), ansiPart - ansi.data())).size();
  return result;
}

DWORD WideGetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
  if (WideApiAvailable) return GetModuleFileNameW(module, buffer, size);
  std::vector<CHAR> ansi(MAX_PATH);
  DWORD n;
  // A return equal to the buffer size means the name was cut, so the buffer doubles, from 260 to
  // 520 and on, until the name fits with its zero.
  while ((n = GetModuleFileNameA(module, ansi.data(), static_cast<DWORD>(ansi.size()))) ==
         ansi.size())
    ansi.resize(ansi.size() * 2);
  if (n == 0) return 0;
  return FitAnsiResultToWideBuffer(AnsiToWide(std::string_view(ansi.data(), n)), buffer, size,
                                   TAnsiResultFit::Truncate);
}

HMODULE WideLoadLibrary(LPCWSTR name) {
  if (WideApiAvailable) return LoadLibraryW(name);
  return LoadLibraryA(AnsiOf(name).c_str());
}

void WideFindDataFromAnsi(const WIN32_FIND_DATAA& ansi, WIN32_FIND_DATAW& wide) {
  static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44 &&
                offsetof(WIN32_FIND_DATAW, cFileName) == 44);
  // The assertion guarantees that both records have the same 44 bytes ahead of the names, which is
  // what permits a raw copy.
  std::memcpy(&wide, &ansi, 44);
  std::u16string name = AnsiToWide(AnsiField(ansi.cFileName, sizeof ansi.cFileName));
  std::u16string alternate =
      AnsiToWide(AnsiField(ansi.cAlternateFileName, sizeof ansi.cAlternateFileName));
  // Both names are cut to leave one element of their arrays for the zero: 259 of 260 here and 13
  // of 14 for the alternate name.
  name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
  alternate.resize(std::min<size_t>(alternate.size(), 13));
  std::copy(name.begin(), name.end(), wide.cFileName);
  wide.cFileName[name.size()] = 0;
  std::copy(alternate.begin(), alternate.end(), wide.cAlternateFileName);
  wide.cAlternateFileName[alternate.size()] = 0;
}

DWORD FitAnsiResultToWideBuffer(std::u16string_view text, LPWSTR buffer, DWORD size,
                                TAnsiResultFit mode) {
  // Strictly less, to leave room for the zero. With size 5, four characters are stored and 4 is
  // returned; for five, Truncate returns 5 and EmptyWhenTooSmall returns 6.
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  if (mode == TAnsiResultFit::Truncate) {
    std::copy_n(text.begin(), size, buffer);
    return size;
  }
  if (size != 0) buffer[0] = 0;
  return static_cast<DWORD>(text.size() + 1);
}

std::u16string WideStrFromBuffer(const WCHAR* p, int length) {
  if (!p) return std::u16string();
  // An explicit length keeps zeros within the text and requires that many readable characters at
  // p; a negative length relies on a terminating zero.
  if (length >= 0) return std::u16string(p, static_cast<size_t>(length));
  return std::u16string(p);
}
