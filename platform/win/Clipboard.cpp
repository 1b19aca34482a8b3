// The clipboard: opening and closing it, and its text in the ANSI and Unicode formats,
// kept by the backend; the blocks handed out while it is open are freed when it closes.
#include "platform/win/WinInternal.h"

#include "platform/rtl/SysUtils.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace vwin;

namespace {

// OpenClipboard and CloseClipboard hold this lock while they test and flip gClipOpen, so two
// threads opening at once get one TRUE and one FALSE.
std::mutex gClipMutex;
bool gClipOpen = false;
// Blocks returned by GetClipboardData since the last close. They stay this module's property: a
// caller copies what it needs before CloseClipboard and must not free them.
std::vector<HGLOBAL> gClipHandedOut;

std::u16string BlockText(HGLOBAL mem, bool unicode) {
  if (!mem) return {};
  const auto* bytes = static_cast<const char*>(GlobalLock(mem));
  const size_t size = GlobalSize(mem);
  if (unicode) {
    // Halving the size drops an odd last byte, so 7 bytes give 3 units.
    std::u16string s(size / 2, u'\0');
    std::memcpy(s.data(), bytes, s.size() * 2);
    // The block may be larger than its text, so the text is cut at the first zero. Without a zero,
    // find gives npos and the whole block is kept.
    return s.substr(0, s.find(u'\0'));
  }
  std::string s(bytes, size);
  return AnsiToWide(s.substr(0, s.find('\0')));
}

} // namespace

BOOL OpenClipboard(HWND) {
  std::lock_guard lock(gClipMutex);
  if (gClipOpen) return FALSE;
  gClipOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard lock(gClipMutex);
  if (!gClipOpen) return FALSE;
  gClipOpen = false;
  for (HGLOBAL h : gClipHandedOut)
    GlobalFree(h);
  gClipHandedOut.clear();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!gClipOpen) return FALSE;
  CurrentBackend().SetClipboardText(u"");
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!gClipOpen || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  CurrentBackend().SetClipboardText(BlockText(data, format == CF_UNICODETEXT));
  // The text has been copied by now, so the block is released, and the returned handle only
  // signals success.
  GlobalFree(data);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!gClipOpen || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  std::u16string text;
  if (!CurrentBackend().GetClipboardText(text)) return nullptr;
  HGLOBAL h;
  if (format == CF_UNICODETEXT) {
    // The terminator is included: "Hi" takes 6 bytes here and 3 in the ANSI branch.
    h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
  } else {
    auto a = WideToAnsi(text);
    h = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
    std::memcpy(GlobalLock(h), a.c_str(), a.size() + 1);
  }
  gClipHandedOut.push_back(h);
  return h;
}

// Needs no open clipboard. Both formats get the same answer, since GetClipboardData converts the
// one stored text to either.
BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT && format != CF_UNICODETEXT) return FALSE;
  std::u16string text;
  return CurrentBackend().GetClipboardText(text) && !text.empty();
}
