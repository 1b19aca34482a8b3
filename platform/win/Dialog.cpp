// The dialog keyboard interface: tabbing between controls, the arrow keys within a group
// of controls, and the Enter and Escape keys of dialog-like windows, as IsDialogMessage
// provides it; the default frame that follows a focused push button; and where dialogs
// are placed.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinInternal.h"

#include <algorithm>

namespace {

// The command ids of the OK and Cancel buttons (IDOK, IDCANCEL).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Controls that Tab can reach, in tab order: children in z-order, descending into
// children marked WS_EX_CONTROLPARENT.
void TabStops(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    if (GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      TabStops(c, out);
    else if (style & WS_TABSTOP)
      out.push_back(c);
  }
}

// A push button of either kind (an owner-drawn one too), as its dialog code tells.
bool IsPushButton(HWND wnd) {
  return wnd &&
         (SendMessageW(wnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

// The push buttons among the descendants of parent that show the default frame or can
// take it (BS_PUSHBUTTON or BS_DEFPUSHBUTTON).
void FramedPushButtons(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG_PTR type = GetWindowLongPtrW(c, GWL_STYLE) & BS_TYPEMASK;
    if ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && IsPushButton(c))
      out.push_back(c);
    else
      FramedPushButtons(c, out);
  }
}

// The focused push button of dlg, else nullptr.
HWND FocusedPushButton(HWND dlg) {
  HWND focus = GetFocus();
  return focus && IsChild(dlg, focus) && IsPushButton(focus) ? focus : nullptr;
}

BOOL HandleDialogMessage(HWND dlg, MSG* msg, bool unicode) {
  if (!dlg || !msg || !IsWindow(dlg) || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)))
    return FALSE;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR;
  LRESULT code =
      key ? SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
  auto wParam = static_cast<WORD>(msg->wParam);
  if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
    if (wParam == VK_TAB && !(code & DLGC_WANTTAB)) {
      HWND next = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0);
      if (next) SetFocus(next);
      return TRUE;
    }
    if ((wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) &&
        !(code & DLGC_WANTARROWS)) {
      HWND next = GetNextDlgGroupItem(dlg, GetFocus(), wParam == VK_LEFT || wParam == VK_UP);
      if (next) {
        SetFocus(next);
        // Reaching a radio button checks it, as a click does.
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
          SendMessageW(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
      int id = kIdCancel;
      HWND button = nullptr;
      if (wParam == VK_RETURN) {
        // A focused push button is the one Enter presses; elsewhere the dialog's default.
        button = FocusedPushButton(dlg);
        LRESULT def = button ? 0 : SendMessageW(dlg, DM_GETDEFID, 0, 0);
        id = button ? GetDlgCtrlID(button)
             : HIWORD(static_cast<uintptr_t>(def)) == DC_HASDEFID
                 ? LOWORD(static_cast<uintptr_t>(def))
                 : kIdOk;
      }
      if (!button) button = GetDlgItem(dlg, id);
      // The notification code 0 is a button's BN_CLICKED.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(button));
      return TRUE;
    }
  }
  // The characters of keys the dialog handled do not reach the control.
  if (msg->message == WM_CHAR && !(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) &&
      ((wParam == u'\t' && !(code & DLGC_WANTTAB)) || wParam == u'\r' || wParam == 27))
    return TRUE;
  TranslateMessage(msg);
  if (unicode)
    DispatchMessageW(msg);
  else
    DispatchMessageA(msg);
  return TRUE;
}

BOOL DialogMessage(HWND dlg, MSG* msg, bool unicode) {
  if (!HandleDialogMessage(dlg, msg, unicode)) return FALSE;
  // The message may have moved the focus: by Tab, a click, or the dialog's own doing.
  if (IsWindow(dlg)) ShowDefaultPushButton(dlg);
  return TRUE;
}

} // namespace

void ShowDefaultPushButton(HWND dlg) {
  const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<uintptr_t>(def)) != DC_HASDEFID) return;
  HWND shown = FocusedPushButton(dlg);
  if (!shown) shown = GetDlgItem(dlg, LOWORD(static_cast<uintptr_t>(def)));
  std::vector<HWND> buttons;
  FramedPushButtons(dlg, buttons);
  for (HWND b : buttons) {
    const bool framed = (GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (framed != (b == shown))
      SendMessageW(b, BM_SETSTYLE, b == shown ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> stops;
  TabStops(dlg, stops);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), ctl);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  size_t i = static_cast<size_t>(it - stops.begin());
  size_t n = stops.size();
  return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  if (!ctl || !IsChild(dlg, ctl)) return nullptr;
  // The group: from the nearest sibling at or before ctl that starts one (WS_GROUP) up
  // to the next that starts another; the first sibling starts one in any case.
  HWND parent = GetParent(ctl);
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    siblings.push_back(c);
  auto at = std::find(siblings.begin(), siblings.end(), ctl);
  if (at == siblings.end()) return nullptr;
  auto starts = [](HWND c) { return (GetWindowLongPtrW(c, GWL_STYLE) & WS_GROUP) != 0; };
  auto first = at;
  while (first != siblings.begin() && !starts(*first))
    --first;
  auto last = at + 1;
  while (last != siblings.end() && !starts(*last))
    ++last;
  std::vector<HWND> group;
  for (auto it = first; it != last; ++it) {
    LONG_PTR style = GetWindowLongPtrW(*it, GWL_STYLE);
    if (*it == ctl || ((style & WS_VISIBLE) && !(style & WS_DISABLED))) group.push_back(*it);
  }
  size_t i = static_cast<size_t>(std::find(group.begin(), group.end(), ctl) - group.begin());
  size_t n = group.size();
  return group[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND DialogOwner(HWND owner) {
  const HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (top && IsWindowVisible(top)) return owner;
  const HWND active = GetActiveWindow();
  return active && IsWindowVisible(active) ? active : owner;
}

POINT DialogPosition(HWND owner, int width, int height) {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  RECT r{};
  if (top && IsWindowVisible(top) && !IsIconic(top) && GetWindowRect(top, &r) && r.right > r.left &&
      r.bottom > r.top)
    area = r;
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  x = std::max<int>(work.left, std::min<int>(x, work.right - width));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
  return POINT{x, y};
}

BOOL IsDialogMessageW(HWND dlg, MSG* msg) {
  return DialogMessage(dlg, msg, true);
}
BOOL IsDialogMessageA(HWND dlg, MSG* msg) {
  return DialogMessage(dlg, msg, false);
}
