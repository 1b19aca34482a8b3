// The BUTTON control (push buttons, check boxes, radio buttons, group boxes, owner-drawn
// buttons) and the STATIC text control, the helpers all standard controls share, and
// the registration of the standard classes.
#include "platform/win/CtrlInternal.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <cstring>
#include <mutex>

// Runs and paints the button and static text controls, and holds list, font and text helpers for
// the other standard controls. A message enters ButtonProc or StaticProc, which gets the window's
// state from AttachState and leaves the message to DefWindowProcW when there is none. Clicks from
// the mouse, the space key and BM_CLICK meet in Clicked, which updates the check state by
// BM_SETCHECK before the parent hears of it through WM_COMMAND. RegisterStandardControls has to
// run before windows of these classes can be created. ConvertControlText stands apart: it carries
// item texts between ANSI and UTF-16 around a control procedure.
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterScrollBarClass();
void RegisterMdiClientClass();

namespace vctl {

// Packs the control's id into the low word of wParam and the code into the high word. The message
// is sent, not posted, so the parent's handler has finished, and may even have destroyed the
// control, by the time this returns.
void NotifyParent(HWND wnd, WORD code) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), code),
               reinterpret_cast<LPARAM>(wnd));
}

// The fallback is chosen at drawing time and not stored, so a static control without a font of its
// own still answers null to WM_GETFONT.
HFONT ControlFont(HFONT set) {
  return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The metrics are those of the font selected in the device context, so the font is selected first,
// and the old one goes back before the context is released.
int FontHeight(HWND wnd, HFONT font) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return tm.tmHeight;
}

// Gives DrawTextW flags. DT_LEFT is zero, so a window without WS_EX_RIGHT gets left alignment by
// the absence of a bit.
UINT ReadingOrderFormat(HWND wnd) {
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE));
  return ((exStyle & WS_EX_RTLREADING) ? DT_RTLREADING : 0) |
         ((exStyle & WS_EX_RIGHT) ? DT_RIGHT : 0);
}

// The parent may set text and background colours in dc while it answers, so callers apply their
// own colour changes, such as grey for a disabled control, after this call. The brush stays the
// property of whoever answered and is not deleted here.
HBRUSH ParentColors(HWND wnd, HDC dc, UINT ctlColorMsg) {
  HWND parent = GetParent(wnd);
  LRESULT r = parent ? SendMessageW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(wnd))
                     : DefWindowProcW(wnd, ctlColorMsg, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(wnd));
  // A parent that answers zero has chosen no brush, so the default colours are used.
  if (!r)
    r = DefWindowProcW(wnd, ctlColorMsg, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(wnd));
  return reinterpret_cast<HBRUSH>(r);
}

void DrawSunkenEdge(HDC dc, RECT& r) {
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

// A sorted list ignores the index asked for and scans from the front past entries that compare
// lower or equal, so duplicates keep the order of their insertion: "b" added to "a", "b", "c"
// lands at 2. In an unsorted list a negative index appends, an index equal to the size also
// appends, and a larger one gives -1 with the list unchanged.
int InsertItem(std::vector<ListItem>& items, std::u16string text, int index, bool sorted) {
  int n = static_cast<int>(items.size());
  if (sorted) {
    index = 0;
    while (index < n &&
           LocaleCompareStrings(items[static_cast<size_t>(index)].text, text, false) <= 0)
      ++index;
  } else if (index < 0) {
    index = n;
  } else if (index > n) {
    return -1;
  }
  items.insert(items.begin() + index, ListItem{std::move(text), 0, false});
  return index;
}

// The index must be valid, as it is not checked. The selection cur keeps pointing at the same
// item: with cur 3, deleting item 1 makes it 2, deleting item 3 makes it -1, and deleting item 5
// leaves it alone.
void DeleteItem(std::vector<ListItem>& items, int index, int& cur) {
  items.erase(items.begin() + index);
  if (cur == index)
    cur = -1;
  else if (cur > index)
    --cur;
}

// The search begins after start, wraps round and tries start itself last: with 4 items and start 2
// the order is 3, 0, 1, 2. A negative start begins at item 0. An empty list never enters the loop,
// so there is no division by zero.
int FindItem(const std::vector<ListItem>& items, int start, const std::u16string& text,
             bool exact) {
  int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((start < 0 ? -1 : start) + k) % n;
    const auto& t = items[static_cast<size_t>(i)].text;
    std::u16string head = exact ? t : t.substr(0, text.size());
    // The length test rejects items shorter than the prefix, and in an exact search items of
    // another length. An empty prefix matches the first item tried.
    if (head.size() == text.size() && LocaleCompareStrings(head, text, false) == 0) return i;
  }
  return -1;
}

int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

} // namespace vctl

namespace {

constexpr LPCWSTR kButtonProp = u"VellumorButton";
constexpr LPCWSTR kStaticProp = u"VellumorStatic";

// pushed and tracking differ on purpose: dragging the mouse off the button clears pushed while
// tracking stays set, and the space key sets pushed without tracking. A null font means the
// default GUI font when painting.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;   // shown pressed
  bool tracking = false; // the mouse went down on the button
  bool focused = false;
  HFONT font = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so it is compared with == and
// never tested bit by bit. It is read afresh because BM_SETSTYLE can change it.
DWORD TypeOf(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)) & BS_TYPEMASK;
}

// The buffer has one unit more than the length for the terminator, and the final resize drops it
// again: "OK" takes a buffer of 3 and ends with size 2.
std::u16string TextOf(HWND wnd) {
  int n = GetWindowTextLengthW(wnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(wnd, t.data(), n + 1)));
  return t;
}

bool IsCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsRadioType(DWORD t) {
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

// Draws text with "&x" prefixes (the x underlined, "&&" one ampersand) in r.
void DrawCaption(HDC dc, const std::u16string& text, RECT r, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Draws the whole control from its state, style and text. Both ways out must call EndPaint, or the
// window stays invalid and WM_PAINT keeps coming.
void PaintButton(HWND wnd, ButtonState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  DWORD type = TypeOf(wnd);
  bool enabled = IsWindowEnabled(wnd);
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState =
        (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    di.hwndItem = wnd;
    di.hDC = dc;
    di.rcItem = r;
    // The parent draws into dc during this call, so it must be a sent message: the context is no
    // longer valid after EndPaint.
    if (HWND parent = GetParent(wnd))
      SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(di.CtlID),
                   reinterpret_cast<LPARAM>(&di));
    EndPaint(wnd, &ps);
    return;
  }
  HBRUSH bg = vctl::ParentColors(wnd, dc, WM_CTLCOLORBTN);
  FillRect(dc, &r, bg);
  HGDIOBJ oldFont = SelectObject(dc, vctl::ControlFont(s.font));
  SetBkMode(dc, TRANSPARENT);
  // Comes after ParentColors, so that grey wins over a text colour the parent set.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::u16string text = TextOf(wnd);
  // The reading order: the caption read right to left (WS_EX_RTLREADING), and the caption
  // of a check box, radio button or group box at the right (WS_EX_RIGHT).
  const UINT order = vctl::ReadingOrderFormat(wnd);
  const UINT reading = order & DT_RTLREADING;
  const bool rightText = (order & DT_RIGHT) != 0;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    RECT f = r;
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &f, GetSysColorBrush(COLOR_WINDOWFRAME));
      // The dark frame of the default button takes the outermost pixel, and the raised edge is
      // drawn inside it.
      InflateRect(&f, -1, -1);
    }
    if (s.pushed) {
      FrameRect(dc, &f, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      DrawEdge(dc, &f, EDGE_RAISED, BF_RECT);
    }
    RECT t = f;
    if (s.pushed) OffsetRect(&t, 1, 1);
    DrawCaption(dc, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | reading);
    if (s.focused) {
      RECT fr = f;
      InflateRect(&fr, -4, -4);
      DrawFocusRect(dc, &fr);
    }
  } else if (type == BS_GROUPBOX) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT frame = r;
    // Lowers the top edge to the middle of the caption line, so a text 16 pixels high has the line
    // at 8.
    frame.top += tm.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      SIZE sz{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
      RECT t{8, 0, 8 + sz.cx + 4, tm.tmHeight};
      // Mirrors the caption's place. With a text 40 wide in a control 200 wide, the left position
      // is 8 to 52; the shift of 140 makes it 148 to 192, again 8 from the border.
      if (rightText) OffsetRect(&t, r.right - 16 - (sz.cx + 4), 0);
      // Clears the etched line behind the caption, since the text is drawn with a transparent
      // background.
      FillRect(dc, &t, bg);
      t.left += 2;
      DrawCaption(dc, text, t, DT_LEFT | DT_SINGLELINE | reading);
    }
  } else {
    // Check box or radio button: a 13-pixel box and the caption beside it.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int box = 13;
    int top = (r.bottom - r.top - box) / 2;
    bool left = GetWindowLongPtrW(wnd, GWL_STYLE) & BS_LEFTTEXT;
    // BS_LEFTTEXT puts the caption left of the box. In a control 100 wide the box then spans 87 to
    // 100 and the caption ends at 83; otherwise the box spans 0 to 13 and the caption starts at
    // 17. The right side is filled in by the next statement.
    RECT b{left ? r.right - box : r.left, top, 0, top + box};
    b.right = b.left + box;
    HBRUSH field = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    if (IsRadioType(type)) {
      HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
      HGDIOBJ ob = SelectObject(dc, field);
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      if (s.check == BST_CHECKED) {
        // The returned brush is ignored because ob already holds the one to restore.
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
      }
      SelectObject(dc, ob);
      SelectObject(dc, op);
    } else {
      RECT in = b;
      DrawEdge(dc, &in, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      // The indeterminate state keeps the tick but shows it on a face-coloured field.
      FillRect(dc, &in, s.check == BST_INDETERMINATE ? GetSysColorBrush(COLOR_BTNFACE) : field);
      if (s.check != BST_UNCHECKED) {
        // A tick of two strokes.
        HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, in.left + 1, in.top + 4, nullptr);
        LineTo(dc, in.left + 3, in.top + 7);
        LineTo(dc, in.right - 2, in.top + 1);
        // A pen still selected in a context cannot be deleted, so the old one goes back first.
        SelectObject(dc, op);
        DeleteObject(pen);
      }
    }
    RECT t = r;
    if (left)
      t.right = b.left - 4;
    else
      t.left = b.right + 4;
    DrawCaption(dc, text, t,
                (rightText ? DT_RIGHT : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | reading);
    if (s.focused && !text.empty()) {
      SIZE sz{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
      int ty = (r.bottom - r.top - tm.tmHeight) / 2;
      const int tx = rightText ? t.right - sz.cx : t.left;
      RECT fr{tx - 1, ty - 1, tx + sz.cx + 1, ty + tm.tmHeight + 1};
      DrawFocusRect(dc, &fr);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(wnd, &ps);
}

// The automatic radio button unchecks the other automatic radio buttons of its group: the
// siblings between the nearest WS_GROUP window at or before it and the next one.
void UncheckGroup(HWND wnd) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  std::vector<HWND> sibs;
  // The child list is taken once in window order, so the group is worked out from positions in a
  // fixed list.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    sibs.push_back(c);
  size_t me = 0;
  while (me < sibs.size() && sibs[me] != wnd)
    ++me;
  if (me == sibs.size()) return;
  auto isGroup = [](HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP) != 0; };
  size_t first = me;
  // Without a WS_GROUP window before it, the group begins at the first sibling.
  while (first > 0 && !isGroup(sibs[first]))
    --first;
  for (size_t i = first; i < sibs.size(); ++i) {
    // The first window is exempt because its own WS_GROUP opens the group; the next one bearing
    // the style closes it. For siblings G, a, b, G with b clicked, indexes 0 to 2 are looked at.
    if (i > first && isGroup(sibs[i])) break;
    if (sibs[i] == wnd) continue;
    WCHAR cls[16];
    GetClassNameW(sibs[i], cls, 16);
    // The type bits mean something only for buttons, so the class is checked before them.
    if (std::u16string(cls) == u"BUTTON" && TypeOf(sibs[i]) == BS_AUTORADIOBUTTON)
      SendMessageW(sibs[i], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// A click: automatic check boxes and radio buttons change state, then BN_CLICKED.
void Clicked(HWND wnd, ButtonState& s) {
  // The check state changes before the parent is told, so its handler reads the new state with
  // BM_GETCHECK. The non-automatic types only notify and leave the change to the parent. A handler
  // may destroy the control, so s is not touched after the notification, here or in the callers.
  DWORD type = TypeOf(wnd);
  if (type == BS_AUTOCHECKBOX)
    SendMessageW(wnd, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  else if (type == BS_AUTO3STATE)
    SendMessageW(wnd, BM_SETCHECK, (s.check + 1) % 3, 0);
  else if (type == BS_AUTORADIOBUTTON) {
    SendMessageW(wnd, BM_SETCHECK, BST_CHECKED, 0);
    UncheckGroup(wnd);
  }
  vctl::NotifyParent(wnd, BN_CLICKED);
}

// The early return spares a repaint on each mouse move and each repeat of a held key.
void SetPushed(HWND wnd, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(wnd, nullptr, TRUE);
}

LRESULT ButtonProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* s = vctl::AttachState<ButtonState>(wnd, msg, kButtonProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  DWORD type = TypeOf(wnd);
  LRESULT answered = 0;
  // Painting and font messages go to the shared helper, which calls the lambda to paint and leaves
  // the result in answered.
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { PaintButton(wnd, *s); }, answered))
    return answered;
  switch (msg) {
  case WM_SETTEXT: {
    // The default procedure stores the text first; the repaint then reads it back through TextOf.
    LRESULT r = DefWindowProcW(wnd, msg, wp, lp);
    InvalidateRect(wnd, nullptr, TRUE);
    return r;
  }
  case WM_ENABLE:
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    // These codes tell dialog keyboard handling what the control is, such as which button is the
    // default one.
    if (type == BS_GROUPBOX) return DLGC_STATIC;
    if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    return DLGC_BUTTON;
  case WM_SETFOCUS:
    s->focused = true;
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_KILLFOCUS:
    s->focused = false;
    s->tracking = false;
    // A space key still held when the focus leaves does not click on its release, because pushed
    // is already cleared.
    SetPushed(wnd, *s, false);
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_LBUTTONDOWN:
  // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click. It
  // must count as a press, or fast clicking would lose every second click.
  case WM_LBUTTONDBLCLK:
    if (type == BS_GROUPBOX) return 0;
    if (GetFocus() != wnd) SetFocus(wnd);
    s->tracking = true;
    SetCapture(wnd);
    SetPushed(wnd, *s, true);
    return 0;
  case WM_MOUSEMOVE:
    if (s->tracking) {
      RECT r;
      GetClientRect(wnd, &r);
      // With the capture set, moves outside the window arrive too, with coordinates that can be
      // negative, hence the signed macros. The button pops up outside and goes down again on
      // return.
      SetPushed(wnd, *s, PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
    }
    return 0;
  case WM_LBUTTONUP:
    if (s->tracking) {
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: that case must find no press
      // to cancel. The pushed state is saved before it is reset, and Clicked runs last, when the
      // mouse is free for whatever the parent's handler opens.
      s->tracking = false;
      bool inside = s->pushed;
      SetPushed(wnd, *s, false);
      ReleaseCapture();
      if (inside) Clicked(wnd, *s);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Another window took the capture during a press, so the press ends without a click.
    if (s->tracking) {
      s->tracking = false;
      SetPushed(wnd, *s, false);
    }
    return 0;
  case WM_KEYDOWN:
    if (wp == VK_SPACE && type != BS_GROUPBOX) SetPushed(wnd, *s, true);
    return 0;
  case WM_KEYUP:
    if (wp == VK_SPACE) {
      // A release counts only if the press is still shown, so a key pressed in another window does
      // not click here.
      if (s->pushed) {
        SetPushed(wnd, *s, false);
        Clicked(wnd, *s);
      }
      return 0;
    }
    break; // the default asks for the context menu when the menu key is released
  case BM_CLICK:
    // Clicks at once, with no pressed look and no focus change; a disabled button ignores it.
    if (IsWindowEnabled(wnd) && type != BS_GROUPBOX) Clicked(wnd, *s);
    return 0;
  case BM_GETCHECK:
    return static_cast<LRESULT>(s->check);
  case BM_SETCHECK: {
    WPARAM v = wp;
    if (IsRadioType(type) && v == BST_INDETERMINATE) v = BST_CHECKED;
    // Push buttons, group boxes and owner-drawn buttons hold no check state.
    if (!IsCheckType(type) && !IsRadioType(type)) return 0;
    // Types with two states turn indeterminate into checked. No BN_CLICKED follows from this
    // message, so a program can set the state without setting off its own click handler.
    if (type != BS_3STATE && type != BS_AUTO3STATE && v == BST_INDETERMINATE) v = BST_CHECKED;
    if (s->check != v) {
      s->check = v;
      InvalidateRect(wnd, nullptr, TRUE);
    }
    return 0;
  }
  case BM_GETSTATE:
    // The check state sits in the low bits with the flags above it: checked with the focus is 1 +
    // 8 = 9.
    return static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0) |
           (s->focused ? BST_FOCUS : 0);
  case BM_SETSTATE:
    SetPushed(wnd, *s, wp != 0);
    return 0;
  case BM_SETSTYLE: {
    auto st = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
    // Replaces just the type and keeps the other style bits, such as BS_LEFTTEXT or WS_GROUP.
    st = (st & ~BS_TYPEMASK) | (static_cast<DWORD>(wp) & BS_TYPEMASK);
    SetWindowLongPtrW(wnd, GWL_STYLE, static_cast<LONG_PTR>(st));
    if (lp) InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  }
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

struct StaticState {
  HFONT font = nullptr;
};

LRESULT StaticProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  StaticState* s = vctl::AttachState<StaticState>(wnd, msg, kStaticProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  switch (msg) {
  case WM_SETTEXT: {
    LRESULT r = DefWindowProcW(wnd, msg, wp, lp);
    InvalidateRect(wnd, nullptr, TRUE);
    return r;
  }
  case WM_SETFONT:
    s->font = reinterpret_cast<HFONT>(wp);
    if (lp) InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(s->font);
  case WM_ERASEBKGND:
    // Claims the background as erased, because WM_PAINT fills the whole client area itself;
    // erasing as well would flicker.
    return 1;
  case WM_NCHITTEST:
    // Without SS_NOTIFY the mouse passes through to the window beneath, so the click case below is
    // meant for controls with that style.
    return (GetWindowLongPtrW(wnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
  case WM_LBUTTONDOWN:
    vctl::NotifyParent(wnd, 0); // STN_CLICKED
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    FillRect(dc, &r, vctl::ParentColors(wnd, dc, WM_CTLCOLORSTATIC));
    auto style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
    // BF_ADJUST shrinks r, which keeps the text inside the edge.
    if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(wnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    UINT fmt = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    // The reading order: read right to left (WS_EX_RTLREADING); a left-aligned text at
    // the right (WS_EX_RIGHT).
    const UINT order = vctl::ReadingOrderFormat(wnd);
    const DWORD type = style & SS_TYPEMASK;
    // DT_RIGHT is taken over only for left-aligned types; joined with DT_CENTER it would make
    // contradictory alignment flags.
    fmt |= (type == SS_LEFT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
               ? order
               : order & DT_RTLREADING;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      fmt |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      fmt |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
      fmt |= DT_SINGLELINE;
      break;
    default:
      fmt |= DT_WORDBREAK;
      break;
    }
    DrawCaption(dc, TextOf(wnd), r, fmt);
    SelectObject(dc, old);
    EndPaint(wnd, &ps);
    return 0;
  }
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

// May be called repeatedly and from several threads: call_once registers the classes once, and
// callers arriving meanwhile wait until that is done.
void RegisterStandardControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    vctl::RegisterCommonClass(u"BUTTON", ButtonProc, CS_DBLCLKS | CS_PARENTDC);
    vctl::RegisterCommonClass(u"STATIC", StaticProc, CS_DBLCLKS | CS_PARENTDC);
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterComboBoxClass();
    RegisterScrollBarClass();
    RegisterMdiClientClass();
  });
}

namespace vctl {

namespace {

// Says which way an item text travels: into the control, out to the caller's buffer, or out as a
// length alone.
enum class TextDir { None, In, Out, OutLength };

// A message not listed counts as None and is left unconverted, so a new message with item text
// needs an entry here.
TextDir DirectionOf(UINT msg) {
  switch (msg) {
  case LB_ADDSTRING:
  case LB_INSERTSTRING:
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
  case CB_ADDSTRING:
  case CB_INSERTSTRING:
  case CB_FINDSTRING:
  case CB_FINDSTRINGEXACT:
  case CB_SELECTSTRING:
  case EM_REPLACESEL:
    return TextDir::In;
  case LB_GETTEXT:
  case CB_GETLBTEXT:
    return TextDir::Out;
  case LB_GETTEXTLEN:
  case CB_GETLBTEXTLEN:
    return TextDir::OutLength;
  default:
    return TextDir::None;
  }
}

// The item's text from the procedure, in its own character set.
template <class S>
S ItemText(WNDPROC proc, HWND wnd, UINT lenMsg, UINT textMsg, WPARAM index, LRESULT& err) {
  // A negative answer, such as LB_ERR for a bad index, goes to err with an empty string returned.
  // An empty item also gives an empty string, but with err 0, so callers must test err.
  LRESULT len = proc(wnd, lenMsg, index, 0);
  if (len < 0) {
    err = len;
    return S();
  }
  S buf(static_cast<size_t>(len) + 1, 0);
  LRESULT got = proc(wnd, textMsg, index, reinterpret_cast<LPARAM>(buf.data()));
  if (got < 0) {
    err = got;
    return S();
  }
  buf.resize(static_cast<size_t>(got));
  err = 0;
  return buf;
}

} // namespace

// Returns false when the message needs no conversion and the caller must deliver it itself; true
// means proc has been called and result is set. procUnicode is the character set of proc, and the
// caller's text is taken to be in the other one.
bool ConvertControlText(WNDPROC proc, bool procUnicode, HWND wnd, UINT msg, WPARAM wParam,
                        LPARAM lParam, LRESULT& result) {
  TextDir dir = DirectionOf(msg);
  if (dir == TextDir::None) return false;
  // The items of an owner-drawn combo box without strings are item data, not texts.
  auto style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  // The message range is checked first, because the same style bits have other meanings in windows
  // that are not combo boxes.
  if (msg >= CB_GETEDITSEL && msg <= CB_SETDROPPEDWIDTH &&
      (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(style & CBS_HASSTRINGS))
    return false;
  if (dir == TextDir::In) {
    if (!lParam) {
      result = proc(wnd, msg, wParam, lParam);
    } else if (procUnicode) {
      // The converted text lives only until the call returns, so proc must copy what it wants to
      // keep.
      std::u16string w = AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
      result = proc(wnd, msg, wParam, reinterpret_cast<LPARAM>(w.c_str()));
    } else {
      std::string a = WideToAnsi(reinterpret_cast<LPCWSTR>(lParam));
      result = proc(wnd, msg, wParam, reinterpret_cast<LPARAM>(a.c_str()));
    }
    return true;
  }
  bool list = msg == LB_GETTEXT || msg == LB_GETTEXTLEN;
  UINT lenMsg = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  UINT textMsg = list ? LB_GETTEXT : CB_GETLBTEXT;
  LRESULT err = 0;
  // The caller's buffer holds the text in the caller's character set and a terminator.
  if (procUnicode) {
    // The text is fetched even when just its length is asked for, since lengths differ between the
    // sets: two Japanese characters are 2 UTF-16 units but 4 bytes in code page 932.
    std::string a = WideToAnsi(ItemText<std::u16string>(proc, wnd, lenMsg, textMsg, wParam, err));
    if (err) {
      result = err;
    } else if (dir == TextDir::OutLength) {
      result = static_cast<LRESULT>(a.size());
    } else {
      // The copy includes the terminator, though the result does not count it, so the caller's
      // buffer needs one unit more than the length answered.
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), a.c_str(), a.size() + 1);
      result = static_cast<LRESULT>(a.size());
    }
  } else {
    std::u16string w = AnsiToWide(ItemText<std::string>(proc, wnd, lenMsg, textMsg, wParam, err));
    if (err) {
      result = err;
    } else if (dir == TextDir::OutLength) {
      result = static_cast<LRESULT>(w.size());
    } else {
      if (lParam)
        std::memcpy(reinterpret_cast<char16_t*>(lParam), w.c_str(),
                    (w.size() + 1) * sizeof(char16_t));
      result = static_cast<LRESULT>(w.size());
    }
  }
  return true;
}

} // namespace vctl
