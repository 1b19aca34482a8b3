// What the standard controls share: a window's text and positions in it between UTF-16
// units and ANSI characters, and the state of an owner-drawn item. Each control has its
// own source file: StdCtrlsEdit.cpp, StdCtrlsMemo.cpp, StdCtrlsButtons.cpp (push buttons,
// check boxes, radio buttons and group boxes), StdCtrlsLabel.cpp, StdCtrlsList.cpp,
// StdCtrlsCombo.cpp and StdCtrlsScroll.cpp.
#include "platform/framework/StdCtrlsInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace stdctrls_detail {

std::u16string WideTextOf(HWND wnd) {
  int n = GetWindowTextLengthW(wnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(wnd, t.data(), n + 1)));
  return t;
}

int32_t WideToAnsiPos(const std::u16string& wide, size_t pos) {
  return static_cast<int32_t>(WideToAnsi(wide.substr(0, std::min(pos, wide.size()))).size());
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
