// What the standard controls share: the selection of an edit field in ANSI characters, and
// the state of an owner-drawn item. Each control has its own source file: StdCtrlsEdit.cpp,
// StdCtrlsMemo.cpp, StdCtrlsButtons.cpp (push buttons, check boxes, radio buttons and group
// boxes), StdCtrlsLabel.cpp, StdCtrlsList.cpp, StdCtrlsCombo.cpp and StdCtrlsScroll.cpp.
#include "platform/framework/StdCtrlsInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <string>

namespace {

// The window's text as UTF-16.
std::u16string WideTextOf(HWND wnd) {
  int n = GetWindowTextLengthW(wnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(wnd, t.data(), n + 1)));
  return t;
}

// A position in UTF-16 units of wide as a position in ANSI characters.
int32_t WideToAnsiPos(const std::u16string& wide, size_t pos) {
  return static_cast<int32_t>(WideToAnsi(wide.substr(0, std::min(pos, wide.size()))).size());
}

} // namespace

namespace stdctrls_detail {

TAnsiSelection AnsiSelectionOf(HWND wnd, UINT getSelMessage) {
  DWORD a = 0, b = 0;
  SendMessageW(wnd, getSelMessage, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  std::u16string w = WideTextOf(wnd);
  return {WideToAnsiPos(w, a), WideToAnsiPos(w, b)};
}

TOwnerDrawState OwnerDrawStateOf(UINT itemState) {
  TOwnerDrawState state = 0;
  if (itemState & ODS_SELECTED) state |= odSelected;
  if (itemState & ODS_FOCUS) state |= odFocused;
  if (itemState & ODS_DISABLED) state |= odDisabled;
  if (itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
  return state;
}

} // namespace stdctrls_detail
