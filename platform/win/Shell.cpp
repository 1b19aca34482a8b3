// The shell's "open" through xdg-open.
#include "platform/win/ShellApi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <string>

namespace {

constexpr char16_t kOpener[] = u"xdg-open";

HINSTANCE ErrorResult(int code) {
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

// Starts the opener for file with the verb; the opener's process in *process when asked
// for, else its handle closed. Returns the answer of ShellExecuteW, with the last error
// set when it is a failure.
HINSTANCE Open(const std::u16string& verb, const std::u16string& file, HANDLE* process) {
  std::u16string v = verb;
  CharLowerBuffW(v.data(), static_cast<DWORD>(v.size()));
  if (!v.empty() && v != u"open") {
    SetLastError(ERROR_NO_ASSOCIATION);
    return ErrorResult(SE_ERR_NOASSOC);
  }
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return ErrorResult(SE_ERR_FNF);
  }
  const std::u16string args[] = {kOpener, file};
  std::u16string line = JoinCommandLine(args, 2);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // The opener's own output does not belong to the program's.
  si.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return ErrorResult(SE_ERR_FNF);
  CloseHandle(pi.hThread);
  if (process)
    *process = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return ErrorResult(42);
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  return Open(verb ? std::u16string(verb) : u"", file ? std::u16string(file) : u"", nullptr);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  return Open(verb ? AnsiToWide(verb) : u"", file ? AnsiToWide(file) : u"", nullptr);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  const bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  info->hInstApp =
      Open(info->lpVerb ? std::u16string(info->lpVerb) : u"",
           info->lpFile ? std::u16string(info->lpFile) : u"", keep ? &info->hProcess : nullptr);
  return reinterpret_cast<intptr_t>(info->hInstApp) > 32;
}

std::u16string ShellOpenerName() {
  return kOpener;
}

std::u16string ShellOpenerExitMeaning(DWORD exitCode) {
  switch (exitCode) {
  case 1:
    return u"error in its command line";
  case 2:
    return u"the file to open does not exist";
  case 3:
    return u"a program it needs was not found";
  case 4:
    return u"opening failed";
  default:
    return u"";
  }
}
