// The wide clipboard.
#include "widgets/UcClipBrd.h"

#include "platform/rtl/SysUtils.h"

#include <cstring>

void TUcClipboard::SetWideText(const std::u16string& Text) {
  Open();
  try {
    SetAsText(WideToAnsi(Text));
    // Two bytes for each UTF-16 unit and two for the terminating zero, which c_str() supplies:
    // "Hi" takes 6 bytes.
    const size_t bytes = 2 * Text.size() + 2;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (auto* p = static_cast<char16_t*>(GlobalLock(mem))) {
      std::memcpy(p, Text.c_str(), bytes);
      GlobalUnlock(mem);
    }
    // Once this call succeeds the system owns the memory, so it must not be freed here.
    SetClipboardData(CF_UNICODETEXT, mem);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

TUcClipboard* WideClipboard() {
  static TUcClipboard clipboard;
  return &clipboard;
}
