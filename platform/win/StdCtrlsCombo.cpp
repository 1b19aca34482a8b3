// The COMBOBOX control: a list of strings with item data and one current item, shown as
// a simple combo (an edit above a list that is always there), a drop-down (an edit and a
// list that drops down) or a drop-down list (the current item's text and a list that
// drops down). The dropped list is a popup window that holds the mouse capture until an
// item is chosen or the list is left.
//
// Owner-drawn combo boxes (CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE) ask their parent for
// item heights (WM_MEASUREITEM: once for all items, or once per item as it is added, and
// once for the selection field, item -1) and let it draw every item and the field of a
// drop-down list (WM_DRAWITEM). Without CBS_HASSTRINGS such a box keeps no texts: the
// value given for an item is its item data.
#include "platform/win/CtrlInternal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr LPCWSTR kProp = u"VellumorCombo";
constexpr LPCWSTR kListProp = u"VellumorComboList";
constexpr LPCWSTR kEditHookProp = u"VellumorComboEditProc";
constexpr LPCWSTR kListClass = u"VellumorComboList";
constexpr int kButtonWidth = 16;
constexpr int kDropItems = 8;
// The dropped list is a bordered pop-up: the window system draws its one-pixel frame.
constexpr DWORD kDropStyle = WS_POPUP | WS_BORDER;
constexpr DWORD kDropExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

using Item = vctl::ListItem;

struct ComboState {
  std::vector<Item> items;
  int cur = -1; // the current item
  int hot = -1; // the highlighted item of the dropped list
  int top = 0;  // first item shown in the list
  HWND edit = nullptr;
  HWND drop = nullptr; // the dropped list window, while dropped
  HFONT font = nullptr;
  int itemHeight = 0;       // the list items' (of a variable owner-drawn box: the default)
  int fieldHeight = 0;      // the selection field's item, of an owner-drawn box
  std::vector<int> heights; // each item's, of a variable owner-drawn box
  int dropWidth = 0;
  bool focused = false;
};

DWORD Kind(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)) & 3;
}

DWORD Style(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
}

bool OwnerDrawn(HWND wnd) {
  return Style(wnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
}

bool Variable(HWND wnd) {
  return Style(wnd) & CBS_OWNERDRAWVARIABLE;
}

// The items hold texts (else each item is only its item data).
bool HasStrings(HWND wnd) {
  return !OwnerDrawn(wnd) || (Style(wnd) & CBS_HASSTRINGS);
}

int Count(const ComboState& s) {
  return static_cast<int>(s.items.size());
}

// The height of a line of the control's font, with a pixel above and below.
int FontItemHeight(HWND wnd, ComboState& s) {
  return vctl::FontHeight(wnd, vctl::ControlFont(s.font)) + 2;
}

// Asks the parent for the height of item (-1: the selection field), offering height.
int MeasureItem(HWND wnd, int item, ULONG_PTR data, int height) {
  RECT r;
  GetClientRect(wnd, &r);
  MEASUREITEMSTRUCT mi{ODT_COMBOBOX,
                       static_cast<UINT>(GetDlgCtrlID(wnd)),
                       static_cast<UINT>(item),
                       static_cast<UINT>(r.right),
                       static_cast<UINT>(height),
                       data};
  if (HWND parent = GetParent(wnd))
    SendMessageW(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  return std::max(1, static_cast<int>(mi.itemHeight));
}

// The height of the list items (an owner-drawn box asks its parent once).
int ItemHeight(HWND wnd, ComboState& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  s.itemHeight = FontItemHeight(wnd, s);
  if (OwnerDrawn(wnd) && !Variable(wnd)) s.itemHeight = MeasureItem(wnd, 0, 0, s.itemHeight);
  return s.itemHeight;
}

// The height of item i of the list.
int HeightOf(HWND wnd, ComboState& s, int i) {
  if (Variable(wnd) && i >= 0 && i < static_cast<int>(s.heights.size()))
    return s.heights[static_cast<size_t>(i)];
  return ItemHeight(wnd, s);
}

// The total height of rows items from item first on.
int RowsHeight(HWND wnd, ComboState& s, int first, int rows) {
  int h = 0;
  for (int i = first; i < first + rows; ++i)
    h += HeightOf(wnd, s, i);
  return h;
}

// The item of the list shown at y pixels below the list's first shown item, or Count.
int IndexAt(HWND wnd, ComboState& s, int y) {
  int i = s.top;
  for (int bottom = HeightOf(wnd, s, i); i < Count(s) && y >= bottom; bottom += HeightOf(wnd, s, i))
    ++i;
  return i;
}

// The height of the selection field (edit or static part).
int FieldHeight(HWND wnd, ComboState& s) {
  if (!OwnerDrawn(wnd)) return ItemHeight(wnd, s) + 6;
  if (s.fieldHeight <= 0) s.fieldHeight = MeasureItem(wnd, -1, 0, FontItemHeight(wnd, s));
  return s.fieldHeight + 6;
}

// Lets the parent draw item (-1: none) into r of dc with the ODS_ state.
void DrawOwnerItem(HWND wnd, ComboState& s, HDC dc, int item, const RECT& r, UINT state) {
  HWND parent = GetParent(wnd);
  if (!parent) return;
  if (!IsWindowEnabled(wnd)) state |= ODS_DISABLED;
  DRAWITEMSTRUCT di{ODT_COMBOBOX,
                    static_cast<UINT>(GetDlgCtrlID(wnd)),
                    static_cast<UINT>(item),
                    ODA_DRAWENTIRE,
                    state,
                    wnd,
                    dc,
                    r,
                    item >= 0 && item < Count(s) ? s.items[static_cast<size_t>(item)].data : 0};
  int saved = SaveDC(dc);
  SendMessageW(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  RestoreDC(dc, saved);
}

// The list area of a simple combo box, in its client coordinates.
RECT SimpleListRect(HWND wnd, ComboState& s) {
  RECT r;
  GetClientRect(wnd, &r);
  r.top = FieldHeight(wnd, s) + 2;
  return r;
}

void Notify(HWND wnd, WORD code) {
  vctl::NotifyParent(wnd, code);
}

void SyncEdit(HWND wnd, ComboState& s) {
  if (!s.edit) return;
  std::u16string t = s.cur >= 0 ? s.items[static_cast<size_t>(s.cur)].text : u"";
  SetPropW(wnd, u"VellumorComboSync", reinterpret_cast<HANDLE>(1));
  SetWindowTextW(s.edit, t.c_str());
  RemovePropW(wnd, u"VellumorComboSync");
  SendMessageW(s.edit, EM_SETSEL, 0, -1);
}

void Redraw(HWND wnd, ComboState& s) {
  InvalidateRect(wnd, nullptr, TRUE);
  if (s.drop) InvalidateRect(s.drop, nullptr, TRUE);
}

void EnsureVisible(ComboState& s, int i, int visible) {
  if (i < 0) return;
  if (i < s.top) s.top = i;
  if (i >= s.top + visible) s.top = i - visible + 1;
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - visible));
}

// Where the dropped list's items lie: its client area, inside its frame.
RECT DropItemsRect(HWND drop) {
  RECT r;
  GetClientRect(drop, &r);
  return r;
}

// The number of items that fit in the list from its first shown item on (at least 1).
int VisibleItems(HWND wnd, ComboState& s) {
  const RECT r = s.drop ? DropItemsRect(s.drop) : SimpleListRect(wnd, s);
  int room = r.bottom - r.top;
  if (!Variable(wnd)) return std::max(1, room / ItemHeight(wnd, s));
  int n = 0;
  for (int i = s.top, used = 0; i < Count(s); ++i) {
    used += HeightOf(wnd, s, i);
    if (used > room) break;
    ++n;
  }
  return std::max(1, n);
}

// Makes item i current because of the user: the field follows, CBN_SELCHANGE.
void UserSelect(HWND wnd, ComboState& s, int i) {
  if (i < 0 || i >= Count(s) || i == s.cur) return;
  s.cur = i;
  s.hot = i;
  EnsureVisible(s, i, VisibleItems(wnd, s));
  SyncEdit(wnd, s);
  Redraw(wnd, s);
  Notify(wnd, CBN_SELCHANGE);
}

void DrawItems(HWND wnd, ComboState& s, HDC dc, RECT area, int highlight) {
  HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s.font));
  FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  int y = area.top;
  for (int i = s.top; i < Count(s); ++i) {
    RECT r{area.left, y, area.right, y + HeightOf(wnd, s, i)};
    if (r.top >= area.bottom) break;
    y = r.bottom;
    bool hl = i == highlight;
    if (OwnerDrawn(wnd)) {
      DrawOwnerItem(wnd, s, dc, i, r, hl ? ODS_SELECTED : 0);
      continue;
    }
    if (hl) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(hl ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const UINT order = vctl::ReadingOrderFormat(wnd);
    (order & DT_RIGHT ? r.right : r.left) += order & DT_RIGHT ? -2 : 2;
    const auto& t = s.items[static_cast<size_t>(i)].text;
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r,
              DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | order);
  }
  SelectObject(dc, old);
}

void CloseUp(HWND wnd, ComboState& s, bool ok) {
  if (!s.drop) return;
  HWND d = s.drop;
  s.drop = nullptr;
  if (GetCapture() == d) ReleaseCapture();
  DestroyWindow(d);
  if (ok && s.hot >= 0 && s.hot != s.cur) UserSelect(wnd, s, s.hot);
  Notify(wnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(wnd, CBN_CLOSEUP);
  InvalidateRect(wnd, nullptr, TRUE);
}

LRESULT ListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  auto combo = static_cast<HWND>(GetPropW(list, kListProp));
  ComboState* s = combo ? vctl::StateOf<ComboState>(combo, kProp) : nullptr;
  if (!s) return DefWindowProcW(list, msg, wp, lp);
  switch (msg) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    const RECT items = DropItemsRect(list);
    DrawItems(combo, *s, dc, items, s->hot);
    EndPaint(list, &ps);
    return 0;
  }
  case WM_ERASEBKGND:
    return 1;
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP: {
    RECT r;
    GetClientRect(list, &r);
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    bool inside = PtInRect(&r, p);
    int i = IndexAt(combo, *s, p.y);
    if (inside && i < Count(*s) && i != s->hot) {
      s->hot = i;
      InvalidateRect(list, nullptr, TRUE);
    }
    if (msg == WM_LBUTTONDOWN && !inside)
      CloseUp(combo, *s, false);
    else if (msg == WM_LBUTTONUP && inside)
      CloseUp(combo, *s, true);
    return 0;
  }
  case WM_MOUSEWHEEL:
    s->top = std::clamp(s->top - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3, 0,
                        std::max(0, Count(*s) - VisibleItems(combo, *s)));
    InvalidateRect(list, nullptr, TRUE);
    return 0;
  default:
    break;
  }
  return DefWindowProcW(list, msg, wp, lp);
}

void RegisterListClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = ListProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kListClass;
    RegisterClassW(&wc);
  });
}

void DropDown(HWND wnd, ComboState& s) {
  if (s.drop || Kind(wnd) == CBS_SIMPLE) return;
  Notify(wnd, CBN_DROPDOWN);
  RegisterListClass();
  RECT wr;
  GetWindowRect(wnd, &wr);
  int rows = std::clamp(Count(s), 1, kDropItems);
  int w = std::max<int>(wr.right - wr.left, s.dropWidth);
  RECT frame{0, 0, 0, RowsHeight(wnd, s, 0, rows)};
  AdjustWindowRectEx(&frame, kDropStyle, FALSE, kDropExStyle);
  const int h = frame.bottom - frame.top;
  s.drop = CreateWindowExW(kDropExStyle, kListClass, u"", kDropStyle, wr.left, wr.bottom, w, h, wnd,
                           nullptr, nullptr, nullptr);
  SetPropW(s.drop, kListProp, wnd);
  s.hot = s.cur;
  EnsureVisible(s, s.cur, rows);
  ShowWindow(s.drop, SW_SHOWNA);
  SetCapture(s.drop);
}

// Moves item index i of a list of count items, vis of them shown, by an arrow or page key:
// whether vk is one of those keys.
bool StepByKey(WPARAM vk, int& i, int count, int vis) {
  switch (vk) {
  case VK_UP:
    i = std::max(0, i - 1);
    return true;
  case VK_DOWN:
    i = std::min(count - 1, i + 1);
    return true;
  case VK_PRIOR:
    i = std::max(0, i - vis);
    return true;
  case VK_NEXT:
    i = std::min(count - 1, i + vis);
    return true;
  default:
    return false;
  }
}

// Keys of the combo box (and of its edit): true when handled.
bool ComboKey(HWND wnd, ComboState& s, WPARAM vk) {
  bool alt = GetKeyState(VK_MENU) < 0;
  int vis = VisibleItems(wnd, s);
  if (s.drop) {
    int i = s.hot;
    if (StepByKey(vk, i, Count(s), vis)) {
      s.hot = i;
      EnsureVisible(s, i, vis);
      InvalidateRect(s.drop, nullptr, TRUE);
      return true;
    }
    switch (vk) {
    case VK_RETURN:
      CloseUp(wnd, s, true);
      return true;
    case VK_ESCAPE:
      CloseUp(wnd, s, false);
      return true;
    case VK_F4:
      CloseUp(wnd, s, true);
      return true;
    default:
      return false;
    }
  }
  if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && alt)) {
    DropDown(wnd, s);
    return true;
  }
  int i = s.cur;
  if (StepByKey(vk, i, Count(s), vis)) {
    UserSelect(wnd, s, i);
    return true;
  }
  switch (vk) {
  case VK_HOME:
    if (s.edit) return false;
    i = 0;
    break;
  case VK_END:
    if (s.edit) return false;
    i = Count(s) - 1;
    break;
  default:
    return false;
  }
  UserSelect(wnd, s, i);
  return true;
}

LRESULT EditHookProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditHookProp));
  HWND combo = GetParent(edit);
  ComboState* s = combo ? vctl::StateOf<ComboState>(combo, kProp) : nullptr;
  if (s && msg == WM_KEYDOWN && ComboKey(combo, *s, wp)) return 0;
  if (s && msg == WM_CHAR && s->drop && (wp == u'\r' || wp == 27)) return 0;
  if (s && msg == WM_GETDLGCODE) {
    LRESULT r = CallWindowProcW(proc, edit, msg, wp, lp);
    return s->drop ? r | DLGC_WANTALLKEYS : r;
  }
  if (s && (msg == WM_SETFOCUS || msg == WM_KILLFOCUS)) {
    LRESULT r = CallWindowProcW(proc, edit, msg, wp, lp);
    HWND other = reinterpret_cast<HWND>(wp);
    // Focus moving between the combo box and its edit is not a change of the combo's focus.
    if (other != combo) {
      s->focused = msg == WM_SETFOCUS;
      if (msg == WM_KILLFOCUS) CloseUp(combo, *s, false);
      Notify(combo, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
    }
    return r;
  }
  if (msg == WM_NCDESTROY) {
    RemovePropW(edit, kEditHookProp);
    SetWindowLongPtrW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  return CallWindowProcW(proc, edit, msg, wp, lp);
}

void Layout(HWND wnd, ComboState& s) {
  if (!s.edit) return;
  RECT r;
  GetClientRect(wnd, &r);
  int right = Kind(wnd) == CBS_SIMPLE ? r.right : r.right - kButtonWidth;
  MoveWindow(s.edit, 0, 0, std::max(0, right), FieldHeight(wnd, s), TRUE);
}

void Paint(HWND wnd, ComboState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT cr;
  GetClientRect(wnd, &cr);
  FillRect(dc, &cr, vctl::ParentColors(wnd, dc, WM_CTLCOLORSTATIC));
  int fh = FieldHeight(wnd, s);
  if (Kind(wnd) == CBS_SIMPLE) {
    RECT lr = SimpleListRect(wnd, s);
    DrawEdge(dc, &lr, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    DrawItems(wnd, s, dc, lr, s.cur);
  } else {
    RECT field{0, 0, cr.right, fh};
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (Kind(wnd) == CBS_DROPDOWNLIST && OwnerDrawn(wnd)) {
      RECT t{field.left, field.top, field.right - kButtonWidth, field.bottom};
      HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s.font));
      FillRect(dc, &t, vctl::ParentColors(wnd, dc, WM_CTLCOLOREDIT));
      DrawOwnerItem(wnd, s, dc, s.cur, t,
                    ODS_COMBOBOXEDIT | (s.focused ? ODS_SELECTED | ODS_FOCUS : 0));
      SelectObject(dc, old);
    } else if (Kind(wnd) == CBS_DROPDOWNLIST) {
      RECT t{field.left, field.top, field.right - kButtonWidth, field.bottom};
      HBRUSH bg = vctl::ParentColors(wnd, dc, WM_CTLCOLOREDIT);
      FillRect(dc, &t, s.focused ? GetSysColorBrush(COLOR_HIGHLIGHT) : bg);
      HGDIOBJ old = SelectObject(dc, vctl::ControlFont(s.font));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      if (s.cur >= 0) {
        const auto& text = s.items[static_cast<size_t>(s.cur)].text;
        RECT tt = t;
        const UINT order = vctl::ReadingOrderFormat(wnd);
        (order & DT_RIGHT ? tt.right : tt.left) += order & DT_RIGHT ? -2 : 2;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tt,
                  DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | order);
      }
      SelectObject(dc, old);
      if (s.focused) DrawFocusRect(dc, &t);
    }
    RECT b{field.right - kButtonWidth, field.top, field.right, field.bottom};
    FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &b, s.drop ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    POINT tri[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, op);
    SelectObject(dc, ob);
  }
  EndPaint(wnd, &ps);
}

// Inserts an item: its text (lp a string), or without strings its item data (lp itself).
int Insert(HWND wnd, ComboState& s, LPARAM lp, int index, bool sorted) {
  bool strings = HasStrings(wnd);
  std::u16string text = strings && lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
  index = vctl::InsertItem(s.items, std::move(text), index, sorted && strings);
  if (index < 0) return static_cast<int>(CB_ERR);
  ULONG_PTR data = strings ? 0 : static_cast<ULONG_PTR>(lp);
  s.items[static_cast<size_t>(index)].data = data;
  if (Variable(wnd))
    s.heights.insert(s.heights.begin() + index,
                     MeasureItem(wnd, index, data, FontItemHeight(wnd, s)));
  if (s.cur >= index) ++s.cur;
  Redraw(wnd, s);
  return index;
}

// The first item after start that matches lp: its text (a string; exact: equal, else
// beginning with it, without case), or without strings its item data.
LRESULT Find(HWND wnd, const ComboState& s, int start, LPARAM lp, bool exact) {
  if (HasStrings(wnd)) return vctl::FindItem(s.items, start, reinterpret_cast<LPCWSTR>(lp), exact);
  for (int k = 1; k <= Count(s); ++k) {
    int i = (start + k) % Count(s);
    if (i < 0) i += Count(s);
    if (s.items[static_cast<size_t>(i)].data == static_cast<ULONG_PTR>(lp)) return i;
  }
  return CB_ERR;
}

LRESULT ComboProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ComboState* s = vctl::AttachState<ComboState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  auto index = static_cast<int>(wp);
  bool valid = index >= 0 && index < Count(*s);
  LRESULT answered = 0;
  const auto fontSet = [&] {
    s->itemHeight = 0;
    if (s->edit) SendMessageW(s->edit, WM_SETFONT, wp, lp);
    Layout(wnd, *s);
    if (lp) InvalidateRect(wnd, nullptr, TRUE);
  };
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered, fontSet))
    return answered;
  switch (msg) {
  case WM_CREATE: {
    if (Kind(wnd) == CBS_SIMPLE || Kind(wnd) == CBS_DROPDOWN) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      s->edit = CreateWindowExW(0, u"EDIT", cs->lpszName ? cs->lpszName : u"",
                                WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER, 0, 0, 10, 10,
                                wnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kComboEditId)),
                                nullptr, nullptr);
      SetPropW(s->edit, kEditHookProp,
               reinterpret_cast<HANDLE>(GetWindowLongPtrW(s->edit, GWL_WNDPROC)));
      SetWindowLongPtrW(s->edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EditHookProc));
      Layout(wnd, *s);
    }
    return 0;
  }
  case WM_DESTROY:
    CloseUp(wnd, *s, false);
    return 0;
  case WM_SIZE:
    Layout(wnd, *s);
    return 0;
  case WM_ENABLE:
    if (s->edit) EnableWindow(s->edit, wp != 0);
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_SETTEXT:
    if (s->edit) {
      // A text set by the program is no edit of the user's (no CBN_EDITCHANGE).
      SetPropW(wnd, u"VellumorComboSync", reinterpret_cast<HANDLE>(1));
      LRESULT r = SendMessageW(s->edit, WM_SETTEXT, wp, lp);
      RemovePropW(wnd, u"VellumorComboSync");
      return r;
    }
    // A drop-down list shows an item: setting a text selects the item with that text.
    if (lp) {
      LRESULT i = Count(*s) ? Find(wnd, *s, -1, lp, true) : CB_ERR;
      s->cur = static_cast<int>(i);
      InvalidateRect(wnd, nullptr, TRUE);
      return i == CB_ERR ? CB_ERR : TRUE;
    }
    return TRUE;
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH: {
    if (s->edit) return SendMessageW(s->edit, msg, wp, lp);
    std::u16string t = s->cur >= 0 ? s->items[static_cast<size_t>(s->cur)].text : u"";
    if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
    if (wp == 0) return 0;
    size_t n = std::min(t.size(), static_cast<size_t>(wp) - 1);
    std::memcpy(reinterpret_cast<char16_t*>(lp), t.data(), n * sizeof(char16_t));
    reinterpret_cast<char16_t*>(lp)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case WM_COMMAND:
    if (reinterpret_cast<HWND>(lp) == s->edit && HIWORD(wp) == EN_CHANGE &&
        !GetPropW(wnd, u"VellumorComboSync")) {
      Notify(wnd, CBN_EDITUPDATE);
      Notify(wnd, CBN_EDITCHANGE);
    }
    return 0;
  case WM_SETFOCUS:
    if (s->edit) {
      SetFocus(s->edit);
      return 0;
    }
    s->focused = true;
    InvalidateRect(wnd, nullptr, TRUE);
    Notify(wnd, CBN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    if (s->edit) return 0;
    s->focused = false;
    CloseUp(wnd, *s, false);
    InvalidateRect(wnd, nullptr, TRUE);
    Notify(wnd, CBN_KILLFOCUS);
    return 0;
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->drop ? DLGC_WANTALLKEYS : 0);
  case WM_KEYDOWN:
    ComboKey(wnd, *s, wp);
    return 0;
  case WM_CHAR:
    if (!s->edit && wp >= 32 && Count(*s) > 0 && HasStrings(wnd)) {
      std::u16string typed(1, static_cast<char16_t>(wp));
      LRESULT i = Find(wnd, *s, s->cur, reinterpret_cast<LPARAM>(typed.c_str()), false);
      if (i != CB_ERR) UserSelect(wnd, *s, static_cast<int>(i));
    }
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (Kind(wnd) == CBS_SIMPLE) {
      RECT lr = SimpleListRect(wnd, *s);
      if (PtInRect(&lr, p)) {
        int i = IndexAt(wnd, *s, p.y - lr.top - 2);
        if (i < Count(*s)) UserSelect(wnd, *s, i);
        if (msg == WM_LBUTTONDBLCLK) Notify(wnd, CBN_DBLCLK);
      }
      return 0;
    }
    if (GetFocus() != wnd && GetFocus() != s->edit) SetFocus(wnd);
    if (s->drop)
      CloseUp(wnd, *s, false);
    else
      DropDown(wnd, *s);
    return 0;
  }
  case WM_MOUSEWHEEL:
    if (!s->drop && Count(*s) > 0)
      UserSelect(wnd, *s,
                 std::clamp(s->cur - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA, 0, Count(*s) - 1));
    return 0;
  case CB_ADDSTRING:
    return Insert(wnd, *s, lp, -1, Style(wnd) & CBS_SORT);
  case CB_INSERTSTRING:
    return Insert(wnd, *s, lp, index, false);
  case CB_DELETESTRING:
    if (!valid) return CB_ERR;
    vctl::DeleteItem(s->items, index, s->cur);
    if (index < static_cast<int>(s->heights.size())) s->heights.erase(s->heights.begin() + index);
    Redraw(wnd, *s);
    return Count(*s);
  case CB_RESETCONTENT:
    s->items.clear();
    s->heights.clear();
    s->cur = s->hot = -1;
    s->top = 0;
    if (s->edit) SetWindowTextW(s->edit, u"");
    Redraw(wnd, *s);
    return CB_OKAY;
  case CB_GETCOUNT:
    return Count(*s);
  case CB_GETCURSEL:
    return s->cur;
  case CB_SETCURSEL:
    s->cur = valid ? index : -1;
    s->hot = s->cur;
    SyncEdit(wnd, *s);
    Redraw(wnd, *s);
    return valid ? index : CB_ERR;
  case CB_GETLBTEXT: {
    if (!valid || !lp) return CB_ERR;
    if (!HasStrings(wnd)) {
      // The item's data stands for its text.
      std::memcpy(reinterpret_cast<void*>(lp), &s->items[static_cast<size_t>(index)].data,
                  sizeof(ULONG_PTR));
      return sizeof(ULONG_PTR);
    }
    const auto& t = s->items[static_cast<size_t>(index)].text;
    std::memcpy(reinterpret_cast<char16_t*>(lp), t.c_str(), (t.size() + 1) * sizeof(char16_t));
    return static_cast<LRESULT>(t.size());
  }
  case CB_GETLBTEXTLEN:
    if (!valid) return CB_ERR;
    return HasStrings(wnd) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size())
                           : static_cast<LRESULT>(sizeof(ULONG_PTR));
  case CB_GETITEMDATA:
    return valid ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].data) : CB_ERR;
  case CB_SETITEMDATA:
    if (!valid) return CB_ERR;
    s->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lp);
    return CB_OKAY;
  case CB_FINDSTRING:
  case CB_FINDSTRINGEXACT:
    if (!Count(*s) || (!lp && HasStrings(wnd))) return CB_ERR;
    return Find(wnd, *s, index, lp, msg == CB_FINDSTRINGEXACT);
  case CB_SELECTSTRING: {
    if (!Count(*s) || (!lp && HasStrings(wnd))) return CB_ERR;
    LRESULT i = Find(wnd, *s, index, lp, false);
    if (i != CB_ERR) {
      s->cur = static_cast<int>(i);
      SyncEdit(wnd, *s);
      Redraw(wnd, *s);
    }
    return i;
  }
  case CB_SHOWDROPDOWN:
    if (wp)
      DropDown(wnd, *s);
    else
      CloseUp(wnd, *s, false);
    return TRUE;
  case CB_GETDROPPEDSTATE:
    return s->drop != nullptr;
  case CB_GETDROPPEDCONTROLRECT: {
    if (!lp) return CB_ERR;
    RECT wr;
    GetWindowRect(wnd, &wr);
    wr.bottom += RowsHeight(wnd, *s, 0, std::clamp(Count(*s), 1, kDropItems)) + 2;
    *reinterpret_cast<RECT*>(lp) = wr;
    return CB_OKAY;
  }
  case CB_SETITEMHEIGHT:
    // wp -1: the selection field's; of a variable owner-drawn box, item wp's; else the
    // list items'.
    if (static_cast<int>(wp) == -1 && OwnerDrawn(wnd)) {
      s->fieldHeight = std::max(1, static_cast<int>(lp));
    } else if (Variable(wnd) && static_cast<int>(wp) != -1) {
      if (!valid) return CB_ERR;
      s->heights[static_cast<size_t>(index)] = std::max(1, static_cast<int>(lp));
    } else {
      s->itemHeight = std::max(1, static_cast<int>(lp));
    }
    Layout(wnd, *s);
    Redraw(wnd, *s);
    return CB_OKAY;
  case CB_GETITEMHEIGHT:
    if (static_cast<int>(wp) == -1) return FieldHeight(wnd, *s) - (OwnerDrawn(wnd) ? 6 : 0);
    if (Variable(wnd)) return valid ? HeightOf(wnd, *s, index) : CB_ERR;
    return ItemHeight(wnd, *s);
  case CB_SETDROPPEDWIDTH:
    s->dropWidth = static_cast<int>(wp);
    return s->dropWidth;
  case CB_LIMITTEXT:
    if (s->edit) SendMessageW(s->edit, EM_LIMITTEXT, wp, 0);
    return TRUE;
  case CB_GETEDITSEL: {
    if (!s->edit) return CB_ERR;
    return SendMessageW(s->edit, EM_GETSEL, wp, lp);
  }
  case CB_SETEDITSEL:
    if (!s->edit) return CB_ERR;
    SendMessageW(s->edit, EM_SETSEL,
                 static_cast<WPARAM>(static_cast<short>(LOWORD(static_cast<uintptr_t>(lp)))),
                 static_cast<short>(HIWORD(static_cast<uintptr_t>(lp))));
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterComboBoxClass() {
  vctl::RegisterCommonClass(u"COMBOBOX", ComboProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}
