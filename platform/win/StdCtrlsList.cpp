// The LISTBOX control: a list of strings with item data, kept sorted with LBS_SORT,
// single or multiple selection, a caret item moved with the keys, a vertical scroll bar,
// owner-drawn items of a fixed height and the LBN_ notifications.
#include "platform/win/CtrlInternal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LPCWSTR kProp = u"VellumorListBox";

using Item = vctl::ListItem;

// One window's state. top is the first row shown, and UpdateScroll brings it back into range, so
// handlers may set it roughly and then call Redraw. itemHeight is a cache in which 0 means not
// measured yet. cur is -1 when there is no caret item. In multiple selection the selected flags of
// the items are independent of cur.
struct ListState {
  std::vector<Item> items;
  int cur = -1; // the caret item (and the selected one in single selection)
  int top = 0;
  int itemHeight = 0;
  bool focused = false;
  HFONT font = nullptr;
};

DWORD StyleOf(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
}
bool MultiSel(HWND wnd) {
  return StyleOf(wnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
}

// Measures once and keeps the result until the font changes or LB_SETITEMHEIGHT replaces it. The
// height is never below 1, because VisibleCount and ItemAt divide by it.
int ItemHeight(HWND wnd, ListState& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  // Storing the font height before asking the parent also means that a message arriving during
  // WM_MEASUREITEM finds a usable height instead of measuring again. The parent receives it as the
  // default and may leave it as it is.
  s.itemHeight = std::max<int>(1, vctl::FontHeight(wnd, vctl::ControlFont(s.font)));
  if (StyleOf(wnd) & LBS_OWNERDRAWFIXED) {
    MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(wnd)), 0,
                         0,           static_cast<UINT>(s.itemHeight),      0};
    if (HWND parent = GetParent(wnd))
      SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    s.itemHeight = std::max<int>(1, static_cast<int>(mi.itemHeight));
  }
  return s.itemHeight;
}

// Counts whole rows only: a client height of 100 with rows of 16 gives 6. A window lower than one
// row still counts as 1, so paging and EnsureVisible keep working.
int VisibleCount(HWND wnd, ListState& s) {
  RECT r;
  GetClientRect(wnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / ItemHeight(wnd, s));
}

int Count(const ListState& s) {
  return static_cast<int>(s.items.size());
}

void UpdateScroll(HWND wnd, ListState& s) {
  int vis = VisibleCount(wnd, s);
  // The last page stays full: with 10 items and 6 visible rows, top can be at most 4. A list that
  // fits entirely is held at 0. This happens even without a scroll bar, since painting and hit
  // testing use top as well.
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - vis));
  if (!(StyleOf(wnd) & WS_VSCROLL)) return;
  // The range ends at the last index and the page is the visible count, so the thumb stops at the
  // same limit as top: 9 - 6 + 1 = 4 for 10 items and 6 rows. SIF_DISABLENOSCROLL greys the bar
  // instead of hiding it when everything fits.
  SCROLLINFO si{sizeof(SCROLLINFO),
                SIF_ALL | SIF_DISABLENOSCROLL,
                0,
                std::max(0, Count(s) - 1),
                static_cast<UINT>(vis),
                s.top,
                0};
  SetScrollInfo(wnd, SB_VERT, &si, TRUE);
}

void Redraw(HWND wnd, ListState& s) {
  UpdateScroll(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Scrolls by the least amount that shows row i whole. With 6 visible rows and top at 0, item 7
// moves top to 2. It only changes top, so callers follow it with Redraw.
void EnsureVisible(HWND wnd, ListState& s, int i) {
  if (i < 0) return;
  int vis = VisibleCount(wnd, s);
  if (i < s.top) s.top = i;
  if (i >= s.top + vis) s.top = i - vis + 1;
}

// Inserts text at index (-1: the end, or its sorted place with LBS_SORT); returns the index.
int Insert(HWND wnd, ListState& s, std::u16string text, int index, bool sorted) {
  index = vctl::InsertItem(s.items, std::move(text), index, sorted);
  if (index < 0) return static_cast<int>(LB_ERR);
  // The caret stays on the same item when a row goes in at or before it: caret 3 with an insertion
  // at 1 becomes 4. With no caret, -1 is below any index and stays.
  if (s.cur >= index) ++s.cur;
  Redraw(wnd, s);
  return index;
}

// Passing -1 clears both the selection and the caret. The index is stored in cur unchecked, so
// callers pass a valid index or -1.
void SelectOnly(ListState& s, int i) {
  for (auto& it : s.items)
    it.selected = false;
  if (i >= 0 && i < Count(s)) s.items[static_cast<size_t>(i)].selected = true;
  s.cur = i;
}

void Paint(HWND wnd, ListState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT cr;
  GetClientRect(wnd, &cr);
  HBRUSH bg = vctl::ParentColors(wnd, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &cr, bg);
  HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s.font));
  int h = ItemHeight(wnd, s);
  bool owner = StyleOf(wnd) & LBS_OWNERDRAWFIXED;
  // Read before the loop, because drawing a selected row changes the text colour of the DC and
  // later unselected rows need this one back.
  COLORREF text = GetTextColor(dc);
  // The focus shows on the caret item, or on the first row while there is none (nothing
  // chosen yet, or no items at all), so that a list reached with Tab shows it has the keys.
  const int focusItem = s.focused ? std::max(s.cur, 0) : -1;
  if (focusItem == 0 && Count(s) == 0 && !owner) {
    RECT r{0, 0, cr.right, h};
    DrawFocusRect(dc, &r);
  }
  // Runs until a row starts below the client area, so a partly visible last row is drawn although
  // VisibleCount leaves it out.
  for (int i = s.top; i < Count(s); ++i) {
    RECT r{0, (i - s.top) * h, cr.right, (i - s.top + 1) * h};
    if (r.top >= cr.bottom) break;
    const Item& it = s.items[static_cast<size_t>(i)];
    // The parent draws the whole row, including highlight and focus, from the state flags sent
    // here; none of the default drawing below runs for it.
    if (owner) {
      DRAWITEMSTRUCT di{ODT_LISTBOX,
                        static_cast<UINT>(GetDlgCtrlID(wnd)),
                        static_cast<UINT>(i),
                        ODA_DRAWENTIRE,
                        (it.selected ? ODS_SELECTED : 0u) | (i == focusItem ? ODS_FOCUS : 0u),
                        wnd,
                        dc,
                        r,
                        it.data};
      if (HWND parent = GetParent(wnd))
        SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    if (it.selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, it.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    RECT t = r;
    // The text is inset by 2 pixels on the side where reading starts: the right edge for
    // right-aligned order, otherwise the left. DT_NOPREFIX shows an ampersand as it is.
    const UINT order = vctl::ReadingOrderFormat(wnd);
    (order & DT_RIGHT ? t.right : t.left) += order & DT_RIGHT ? -2 : 2;
    DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | order);
    if (i == focusItem) DrawFocusRect(dc, &r);
  }
  SelectObject(dc, old);
  EndPaint(wnd, &ps);
}

// A user's choice of item i (click or key): selection, caret, notification.
void Choose(HWND wnd, ListState& s, int i, bool toggle) {
  if (i < 0 || i >= Count(s)) return;
  // A toggle request in a single selection list falls through to SelectOnly, so callers needn't
  // check the style first.
  if (toggle && MultiSel(wnd)) {
    auto& it = s.items[static_cast<size_t>(i)];
    it.selected = !it.selected;
    s.cur = i;
  } else {
    SelectOnly(s, i);
  }
  EnsureVisible(wnd, s, i);
  Redraw(wnd, s);
  // Sent last, so a parent that queries the list from its handler already sees the new selection
  // and caret. Messages such as LB_SETCURSEL bypass this function and therefore send no
  // LBN_SELCHANGE.
  if (StyleOf(wnd) & LBS_NOTIFY) vctl::NotifyParent(wnd, LBN_SELCHANGE);
}

// Maps a client y to an item, or -1 when no item is there. With top 4 and rows of 16, y = 40 gives
// 4 + 2 = 6. The test for negative y is needed because division truncates towards zero, which
// would place y = -5 on the top row.
int ItemAt(HWND wnd, ListState& s, int y) {
  int i = s.top + y / ItemHeight(wnd, s);
  return y >= 0 && i < Count(s) ? i : -1;
}

// Copies the terminating null too but returns the length without it, so the caller's buffer must
// hold one character more than LB_GETTEXTLEN reports.
LRESULT CopyText(const Item& it, LPARAM lp) {
  std::memcpy(reinterpret_cast<char16_t*>(lp), it.text.c_str(),
              (it.text.size() + 1) * sizeof(char16_t));
  return static_cast<LRESULT>(it.text.size());
}

LRESULT Find(const ListState& s, int start, const std::u16string& text, bool exact) {
  return vctl::FindItem(s.items, start, text, exact);
}

LRESULT ListProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListState* s = vctl::AttachState<ListState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  auto index = static_cast<int>(wp);
  // Meaningful only for messages that carry an item index in WParam. LB_SETSEL has its flag there
  // and checks its own index from LParam.
  bool valid = index >= 0 && index < Count(*s);
  LRESULT answered = 0;
  const auto fontSet = [&] {
    // A new font invalidates the cached height; the next ItemHeight call measures again and, for
    // owner-drawn lists, asks the parent again.
    s->itemHeight = 0;
    if (lp) Redraw(wnd, *s);
  };
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered, fontSet))
    return answered;
  switch (msg) {
  case WM_SIZE:
    UpdateScroll(wnd, *s);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    s->focused = msg == WM_SETFOCUS;
    InvalidateRect(wnd, nullptr, TRUE);
    if (StyleOf(wnd) & LBS_NOTIFY)
      vctl::NotifyParent(wnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
    return 0;
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    // SetFocus delivers WM_SETFOCUS before it returns, so the focus state is already current when
    // the click is handled.
    if (GetFocus() != wnd) SetFocus(wnd);
    int i = ItemAt(wnd, *s, GET_Y_LPARAM(lp));
    if (i < 0) return 0;
    // The first press of the double click has already made the selection, so only the notification
    // is left to send.
    if (msg == WM_LBUTTONDBLCLK) {
      if (StyleOf(wnd) & LBS_NOTIFY) vctl::NotifyParent(wnd, LBN_DBLCLK);
      return 0;
    }
    // With LBS_MULTIPLESEL every click toggles; with LBS_EXTENDEDSEL a plain click replaces the
    // selection and Ctrl toggles.
    bool toggle = (StyleOf(wnd) & LBS_MULTIPLESEL) || (wp & MK_CONTROL);
    Choose(wnd, *s, i, toggle);
    return 0;
  }
  case WM_KEYDOWN: {
    int vis = VisibleCount(wnd, *s);
    int i = s->cur;
    switch (wp) {
    case VK_UP:
      i = i < 0 ? 0 : i - 1;
      break;
    case VK_DOWN:
      i = i + 1;
      break;
    case VK_PRIOR:
      // Paging moves by one row less than a page, so one row stays as context: from item 10 with 6
      // visible rows, Page Up goes to 5.
      i = std::max(0, i - vis + 1);
      break;
    case VK_NEXT:
      i = i + vis - 1;
      break;
    case VK_HOME:
      i = 0;
      break;
    case VK_END:
      i = Count(*s) - 1;
      break;
    case VK_SPACE:
      if (StyleOf(wnd) & LBS_MULTIPLESEL) Choose(wnd, *s, s->cur, true);
      return 0;
    default:
      return 0;
    }
    i = std::clamp(i, 0, Count(*s) - 1);
    if (Count(*s) > 0 && i != s->cur) {
      // In this style the keys move the caret alone, without a notification; the selection changes
      // when Space toggles the caret item.
      if (StyleOf(wnd) & LBS_MULTIPLESEL) {
        s->cur = i;
        EnsureVisible(wnd, *s, i);
        Redraw(wnd, *s);
      } else {
        Choose(wnd, *s, i, false);
      }
    }
    return 0;
  }
  case WM_CHAR: {
    // Codes below 32 are control characters such as Enter, Tab and Backspace, which aren't
    // searched for.
    if (wp < 32 || Count(*s) == 0) return 0;
    LRESULT i = Find(*s, s->cur, std::u16string(1, static_cast<char16_t>(wp)), false);
    if (i != LB_ERR && !(StyleOf(wnd) & LBS_MULTIPLESEL))
      Choose(wnd, *s, static_cast<int>(i), false);
    return 0;
  }
  case WM_MOUSEWHEEL: {
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    s->top -= GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * static_cast<int>(lines);
    Redraw(wnd, *s);
    return 0;
  }
  case WM_VSCROLL: {
    int vis = VisibleCount(wnd, *s);
    switch (LOWORD(wp)) {
    case SB_LINEUP:
      --s->top;
      break;
    case SB_LINEDOWN:
      ++s->top;
      break;
    case SB_PAGEUP:
      s->top -= vis;
      break;
    case SB_PAGEDOWN:
      s->top += vis;
      break;
    case SB_TOP:
      s->top = 0;
      break;
    case SB_BOTTOM:
      // Deliberately past the end; Redraw pulls it back to the last full page.
      s->top = Count(*s);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      s->top = HIWORD(wp);
      break;
    default:
      break;
    }
    Redraw(wnd, *s);
    return 0;
  }
  case LB_ADDSTRING:
    return Insert(wnd, *s, reinterpret_cast<LPCWSTR>(lp), -1, StyleOf(wnd) & LBS_SORT);
  case LB_INSERTSTRING:
    // The given index is honoured even in a list with LBS_SORT.
    return Insert(wnd, *s, reinterpret_cast<LPCWSTR>(lp), index, false);
  case LB_DELETESTRING:
    if (!valid) return LB_ERR;
    vctl::DeleteItem(s->items, index, s->cur);
    Redraw(wnd, *s);
    return Count(*s);
  case LB_RESETCONTENT:
    s->items.clear();
    s->cur = -1;
    s->top = 0;
    Redraw(wnd, *s);
    return 0;
  case LB_GETCOUNT:
    return Count(*s);
  case LB_GETTEXT:
    return valid ? CopyText(s->items[static_cast<size_t>(index)], lp) : LB_ERR;
  case LB_GETTEXTLEN:
    return valid ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size()) : LB_ERR;
  case LB_GETITEMDATA:
    return valid ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].data) : LB_ERR;
  case LB_SETITEMDATA:
    if (!valid) return LB_ERR;
    s->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lp);
    return LB_OKAY;
  case LB_SETCURSEL:
    if (MultiSel(wnd)) return LB_ERR;
    // An index of -1 or out of range clears the selection, and the answer is then LB_ERR.
    SelectOnly(*s, valid ? index : -1);
    EnsureVisible(wnd, *s, s->cur);
    Redraw(wnd, *s);
    return valid ? index : LB_ERR;
  case LB_GETCURSEL:
    if (MultiSel(wnd)) return s->cur;
    // The caret can rest on an unselected item, for example after LB_SETCARETINDEX, so the flag
    // decides whether there is a current selection.
    return s->cur >= 0 && s->items[static_cast<size_t>(s->cur)].selected ? s->cur : LB_ERR;
  case LB_SETSEL: {
    // WParam: select or not; LParam: the item, -1 for all.
    if (!MultiSel(wnd)) return LB_ERR;
    auto i = static_cast<int>(lp);
    if (i == -1) {
      for (auto& it : s->items)
        it.selected = wp != 0;
    } else if (i >= 0 && i < Count(*s)) {
      s->items[static_cast<size_t>(i)].selected = wp != 0;
    } else {
      return LB_ERR;
    }
    Redraw(wnd, *s);
    return LB_OKAY;
  }
  case LB_GETSEL:
    return valid ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].selected) : LB_ERR;
  case LB_GETSELCOUNT:
    if (!MultiSel(wnd)) return LB_ERR;
    return std::count_if(s->items.begin(), s->items.end(),
                         [](const Item& it) { return it.selected; });
  case LB_GETTOPINDEX:
    return s->top;
  case LB_SETTOPINDEX:
    if (!valid) return LB_ERR;
    // A late index can't always become the top row: with 10 items and 6 visible, asking for 8 ends
    // at 4 once Redraw has clamped it.
    s->top = index;
    Redraw(wnd, *s);
    return LB_OKAY;
  case LB_GETCARETINDEX:
    return s->cur;
  case LB_SETCARETINDEX:
    if (!valid) return LB_ERR;
    s->cur = index;
    EnsureVisible(wnd, *s, index);
    Redraw(wnd, *s);
    return LB_OKAY;
  case LB_GETITEMHEIGHT:
    return ItemHeight(wnd, *s);
  case LB_SETITEMHEIGHT:
    // The lower limit of 1 also keeps 0 free as the mark for a height not yet measured.
    s->itemHeight = std::clamp(static_cast<int>(LOWORD(static_cast<uintptr_t>(lp))), 1, 255);
    Redraw(wnd, *s);
    return LB_OKAY;
  case LB_GETITEMRECT: {
    if (!valid) return LB_ERR;
    RECT cr;
    GetClientRect(wnd, &cr);
    // Rows scrolled out above get negative coordinates: item 2 with top 4 and rows of 16 starts at
    // -32.
    int h = ItemHeight(wnd, *s);
    *reinterpret_cast<RECT*>(lp) =
        RECT{0, (index - s->top) * h, cr.right, (index - s->top + 1) * h};
    return 1;
  }
  case LB_ITEMFROMPOINT: {
    int i = ItemAt(wnd, *s, GET_Y_LPARAM(lp));
    // The high word is 1 when no item lies at the point, and the low word then names the last
    // item, or 0 in an empty list.
    return i < 0 ? MAKELRESULT(std::max(0, Count(*s) - 1), 1) : MAKELRESULT(i, 0);
  }
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
    // The null test must come first, because building the search string from a null pointer is
    // undefined.
    if (Count(*s) == 0 || !lp) return LB_ERR;
    return Find(*s, index, reinterpret_cast<LPCWSTR>(lp), msg == LB_FINDSTRINGEXACT);
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterListBoxClass() {
  // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK, and
  // LBN_DBLCLK would never be sent.
  vctl::RegisterCommonClass(u"LISTBOX", ListProc, CS_DBLCLKS);
}
