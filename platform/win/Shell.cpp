// The shell's "open" through xdg-open.
#include "platform/win/ShellApi.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <string>

namespace {

HINSTANCE ErrorResult(int code) {
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}

HINSTANCE Open(const std::u16string& verb, const std::u16string& file) {
  std::u16string v = verb;
  CharLowerBuffW(v.data(), static_cast<DWORD>(v.size()));
  if (!v.empty() && v != u"open") return ErrorResult(SE_ERR_NOASSOC);
  if (file.empty()) return ErrorResult(SE_ERR_FNF);
  const std::u16string args[] = {u"xdg-open", file};
  std::u16string line = JoinCommandLine(args, 2);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // The opener's own output does not belong to the program's.
  si.dwFlags = STARTF_USESTDHANDLES;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      nullptr))
    return ErrorResult(SE_ERR_FNF);
  return ErrorResult(42);
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  return Open(verb ? std::u16string(verb) : u"", file ? std::u16string(file) : u"");
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  return Open(verb ? AnsiToWide(verb) : u"", file ? AnsiToWide(file) : u"");
}
