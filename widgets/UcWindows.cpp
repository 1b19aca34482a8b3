// Wide wrappers of the platform's drawing and shell functions with their ANSI fallback.
#include "widgets/UcWindows.h"

#include "widgets/UcSysUtils.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Drawing and window texts

BOOL WideExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                    const INT* dx) {
  if (WideApiAvailable) return ExtTextOutW(dc, x, y, options, rect, text, count, dx);
  std::string ansi = WideToAnsi(WideStrFromBuffer(text, -1));
  return ExtTextOutA(dc, x, y, options, rect, ansi.c_str(), static_cast<UINT>(ansi.size()), dx);
}

int WideDrawText(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (WideApiAvailable) return DrawTextW(dc, text, count, rect, format);
  std::string ansi = WideToAnsi(WideStrFromBuffer(text, count));
  return DrawTextA(dc, ansi.c_str(), -1, rect, format);
}

BOOL WideSetWindowText(HWND wnd, const std::u16string& text) {
  if (WideApiAvailable) return SetWindowTextW(wnd, text.c_str());
  return SetWindowTextA(wnd, WideToAnsi(text).c_str());
}

SIZE WideGetTextExtent(HDC dc, const std::u16string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

bool IsIntResource(const void* value) {
  return (reinterpret_cast<uintptr_t>(value) >> 16) == 0;
}

// ---------------------------------------------------------------------------
// Shell folder functions

// The platform links its shell in: the wide entry points are always there, so they are
// called directly rather than looked up in a module on first use.
LPITEMIDLIST WideSHBrowseForFolder(BROWSEINFOW* info) {
  return SHBrowseForFolderW(info);
}

BOOL WideSHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPWSTR buffer) {
  return SHGetPathFromIDListW(list, buffer);
}
