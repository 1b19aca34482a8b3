// The framework's clipboard over the window system's.
#include "platform/framework/Clipbrd.h"

#include "platform/framework/Forms.h"

#include "platform/rtl/SysUtils.h"

#include <cstring>

// Wraps the system clipboard in one shared object whose Open and Close nest by a counter: the
// first Open takes the system clipboard, the last Close releases it, and Clear and the text
// methods open it for themselves.
TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

void TClipboard::Open() {
  if (FOpenRefCount == 0) {
    if (!OpenClipboard(Application->GetHandle()))
      throw EClipboardException("Cannot open clipboard");
    FEmptied = false;
  }
  ++FOpenRefCount;
}

void TClipboard::Close() {
  if (FOpenRefCount == 0) return;
  if (--FOpenRefCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  // Remembered until the next outermost Open, so that a SetAsText in the same run does not empty
  // the clipboard again.
  FEmptied = true;
  Close();
}

bool TClipboard::HasFormat(UINT format) {
  return IsClipboardFormatAvailable(format) != 0;
}

std::string TClipboard::GetAsText() {
  Open();
  std::string r;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) r = WideToAnsi(p);
    GlobalUnlock(h);
  }
  Close();
  return r;
}

void TClipboard::SetAsText(const std::string& value) {
  // The text goes in as Unicode, so that nothing outside the ANSI code page is lost.
  std::u16string w = AnsiToWide(value);
  Open();
  if (!FEmptied) EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(char16_t));
  if (auto* p = static_cast<char16_t*>(GlobalLock(mem))) {
    // One char16_t beyond the length carries the terminating zero: "abc" takes 8 bytes.
    std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    GlobalUnlock(mem);
  }
  SetClipboardData(CF_UNICODETEXT, mem);
  Close();
}
