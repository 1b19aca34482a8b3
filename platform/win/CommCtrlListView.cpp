// The list view (SysListView32): items with a caption, sub-items, an image, a state
// (selected, focused, the check box's state image) and item data, shown as large icons in a
// grid, small icons in rows, a list in columns, or a report with a header control above
// one row per item. Selection with the mouse and the keyboard (single or multiple; Shift
// ranges from the anchor, Ctrl toggles and moves the focus alone), type-ahead, scrolling
// by bars and wheel, label editing in a child edit, and owner data (LVS_OWNERDATA: the
// parent supplies texts and images on request, LVN_GETDISPINFOW). Every change of an
// item's state is told to the parent (LVN_ITEMCHANGING / LVN_ITEMCHANGED).
#include "platform/win/CommCtrlListView.h"

#include "platform/win/CtrlInternal.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <optional>
#include <vector>

// Shows and edits a list of items in four layouts from one state block, ListViewState.
// ListViewProc deals with painting and font messages first, then offers a message to
// WindowMessage, ItemMessage, ColumnMessage and ViewMessage in turn until one answers. Positions
// are worked out afresh from style, font, image lists and scroll position by CellSize, CellRect
// and PartsOf, on which painting, hit tests and label editing rely. Input changes selection, focus
// and checks through SetState, which asks the parent first, and changes to the items end in
// Redraw, which clamps the scroll position. RegisterListViewClasses has to run before a list view
// is created, since WM_CREATE makes a header control as its child.
void RegisterHeaderClass();
void RegisterComboBoxExClass();

namespace {

constexpr LPCWSTR kProp = u"VellumorListView";
constexpr LPCWSTR kEditProcProp = u"VellumorListViewEditProc";
constexpr int kHeaderId = 0;
constexpr int kEditId = 1;
// Geometry of the views.
constexpr int kIconCellWidth = 75;
constexpr int kIconCellPad = 4;
constexpr int kCheckSize = 13;
constexpr int kTextPad = 2;
constexpr int kColumnTextPad = 6;
// Caps list and small-icon cells, so one long caption cannot stretch them all; a longer one ends
// in an ellipsis.
constexpr int kListColumnMax = 300;
constexpr int kWheelLines = 3;
constexpr UINT_PTR kEditTimer = 1;
// Private messages: end the label edit (wParam: keep the text).
constexpr UINT kEndEdit = WM_USER + 0x500;

// With owner data the entries still exist, one per item, to hold states, but their text and image
// are not read.
struct Item {
  std::u16string text;
  // Entry 0 belongs to column 1. The vector grows on demand and may be shorter than the columns;
  // ItemText reads a missing entry as empty.
  std::vector<std::u16string> subItems;
  int image = -1;
  // LVIS_ bits together with a state image index, where 1 is an unchecked and 2 a checked box.
  UINT state = 0;
  LPARAM data = 0;
};

struct Column {
  std::u16string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
};

struct ListViewState {
  std::vector<Item> items;
  std::vector<Column> columns;
  // Set by LVM_SETIMAGELIST, which hands back the handle it replaces; the control does not destroy
  // them.
  HIMAGELIST large = nullptr, small = nullptr, stateImages = nullptr;
  DWORD exStyle = 0;
  HFONT font = nullptr;
  HWND header = nullptr;
  HWND edit = nullptr;
  int editItem = -1;
  // The fixed end of a Shift range, -1 for none. It is an index, so inserting, deleting and
  // sorting items have to adjust it.
  int anchor = -1;
  int scrollX = 0; // pixels (report), columns (list)
  int scrollY = 0; // rows (report, icons)
  bool focused = false;
  // Filled on the button's release from pressedItem and used when the timer fires; a new press or
  // a double click clears it.
  int pendingEdit = -1; // the item whose label a second click is about to edit
  int pressedItem = -1; // the item the left button went down on, selected and focused before
  std::u16string typed; // type-ahead
  DWORD typedTick = 0;
  COLORREF bk = CLR_DEFAULT;
};

DWORD Style(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
}

DWORD View(HWND wnd) {
  return Style(wnd) & LVS_TYPEMASK;
}

bool OwnerData(HWND wnd) {
  return Style(wnd) & LVS_OWNERDATA;
}

// Whether text begins with prefix (exact: equals it), without regard to case.
bool MatchesNoCase(const std::u16string& text, const std::u16string& prefix, bool exact) {
  if (exact) return LocaleCompareStrings(text, prefix, false) == 0;
  return text.size() >= prefix.size() &&
         LocaleCompareStrings(text.substr(0, prefix.size()), prefix, false) == 0;
}

int Count(const ListViewState& s) {
  return static_cast<int>(s.items.size());
}

// Sends hdr as the head of a larger notification, so it has to be that structure's first member.
// The call is synchronous: the structure can live on the caller's stack, and what the parent
// writes into it is there on return.
LRESULT Notify(HWND wnd, NMHDR& hdr, UINT code) {
  hdr.hwndFrom = wnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(wnd));
  hdr.code = code;
  HWND parent = GetParent(wnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// A nonzero result from the parent refuses the change for LVN_ITEMCHANGING and skips the single
// announcements for LVN_DELETEALLITEMS.
LRESULT NotifyItem(HWND wnd, UINT code, int item, int subItem = 0, UINT newState = 0,
                   UINT oldState = 0, UINT changed = 0, LPARAM data = 0) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = data;
  return Notify(wnd, nm.hdr, code);
}

// An item's caption (sub = 0) or sub-item text, and its image: asked of the parent for
// owner data.
std::u16string ItemText(HWND wnd, const ListViewState& s, int i, int sub = 0) {
  const Item& item = s.items[static_cast<size_t>(i)];
  if (OwnerData(wnd)) {
    // The parent may fill this buffer or point pszText at a string of its own, so the pointer is
    // read back after the call; a null one gives an empty text.
    char16_t buffer[512] = {};
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buffer;
    di.item.cchTextMax = static_cast<int>(std::size(buffer));
    Notify(wnd, di.hdr, LVN_GETDISPINFOW);
    return di.item.pszText ? std::u16string(di.item.pszText) : u"";
  }
  if (sub == 0) return item.text;
  return static_cast<size_t>(sub) <= item.subItems.size()
             ? item.subItems[static_cast<size_t>(sub - 1)]
             : u"";
}

int ItemImage(HWND wnd, const ListViewState& s, int i) {
  if (!OwnerData(wnd)) return s.items[static_cast<size_t>(i)].image;
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_IMAGE;
  di.item.iItem = i;
  // Preset, so a parent that does not answer yields no image, and PaintItem draws none below 0.
  di.item.iImage = -1;
  Notify(wnd, di.hdr, LVN_GETDISPINFOW);
  return di.item.iImage;
}

// ---------------------------------------------------------------------------
// Geometry

HFONT Font(const ListViewState& s) {
  return vctl::ControlFont(s.font);
}

int TextHeight(const ListViewState& s) {
  return vctl::FontHeight(nullptr, Font(s));
}

int TextWidth(const ListViewState& s, const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font(s));
  int w = vctl::TextWidth(dc, text);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return w;
}

SIZE ImageSize(HIMAGELIST list) {
  // Without a list the size is 0 by 0, and the layouts then leave no room for an icon.
  int w = 0, h = 0;
  if (list) ImageList_GetIconSize(list, &w, &h);
  return SIZE{w, h};
}

bool Checkboxes(const ListViewState& s) {
  return s.exStyle & LVS_EX_CHECKBOXES;
}

int HeaderHeight(HWND wnd, const ListViewState& s) {
  // Zero here is what hides the header and lets the items start at the top. Otherwise a text
  // height of 16 gives 16 + 12 - 4 = 24.
  if (View(wnd) != LVS_REPORT || (Style(wnd) & LVS_NOCOLUMNHEADER)) return 0;
  return TextHeight(s) + 2 * kColumnTextPad - 4;
}

// The size of one cell: a report row, a list or small-icon cell, or an icon cell.
SIZE CellSize(HWND wnd, const ListViewState& s) {
  const int th = TextHeight(s);
  const int check = Checkboxes(s) ? kCheckSize + kTextPad : 0;
  switch (View(wnd)) {
  case LVS_ICON: {
    SIZE icon = ImageSize(s.large);
    return SIZE{kIconCellWidth, icon.cy + 2 * kIconCellPad + th + 2 * kTextPad};
  }
  case LVS_REPORT: {
    int w = 0;
    for (const Column& c : s.columns)
      w += c.width;
    return SIZE{w, std::max<int>(th + 2, ImageSize(s.small).cy + 1)};
  }
  default: {
    SIZE icon = ImageSize(s.small);
    int widest = 0;
    // One width serves all the cells, so every caption is measured at each call; with owner data
    // that means asking the parent for every text.
    for (int i = 0; i < Count(s); ++i)
      widest = std::max(widest, TextWidth(s, ItemText(wnd, s, i)));
    // A 16-pixel icon and a widest text of 60 without check boxes give 16 + 60 + 8 + 4 = 88.
    int w = std::min(kListColumnMax, check + icon.cx + widest + 4 * kTextPad + kIconCellPad);
    return SIZE{w, std::max<int>(th + 2, icon.cy + 1)};
  }
  }
}

RECT Client(HWND wnd, const ListViewState& s) {
  RECT cr;
  GetClientRect(wnd, &cr);
  cr.top += HeaderHeight(wnd, s);
  return cr;
}

// Cells across a row (icons) or down a column (list); 1 at least.
int PerLine(HWND wnd, const ListViewState& s) {
  // A cell that fits partly does not count: 200 pixels of 18-pixel cells hold 11.
  RECT cr = Client(wnd, s);
  SIZE cell = CellSize(wnd, s);
  if (View(wnd) == LVS_LIST)
    return std::max<int>(1, (cr.bottom - cr.top) / std::max<int>(1, cell.cy));
  if (View(wnd) == LVS_REPORT) return 1;
  return std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, cell.cx));
}

// The items fully shown at once: report rows, or the cells of the visible rows or columns.
int CountPerPage(HWND wnd, const ListViewState& s) {
  RECT cr = Client(wnd, s);
  SIZE cell = CellSize(wnd, s);
  if (View(wnd) == LVS_LIST)
    return PerLine(wnd, s) * std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, cell.cx));
  int rows = std::max<int>(1, (cr.bottom - cr.top) / std::max<int>(1, cell.cy));
  return rows * PerLine(wnd, s);
}

// Lines (rows, or columns in a list) the items take.
int LineCount(HWND wnd, const ListViewState& s) {
  int per = PerLine(wnd, s);
  // Rounds up, so 10 items at 4 a line take 3 lines.
  return (Count(s) + per - 1) / per;
}

// The whole cell of item i in client coordinates.
RECT CellRect(HWND wnd, const ListViewState& s, int i) {
  RECT cr = Client(wnd, s);
  SIZE cell = CellSize(wnd, s);
  int per = PerLine(wnd, s);
  switch (View(wnd)) {
  case LVS_REPORT: {
    int y = cr.top + (i - s.scrollY) * cell.cy;
    return RECT{-s.scrollX, y, -s.scrollX + cell.cx, y + cell.cy};
  }
  case LVS_LIST: {
    // Item 25 with 11 per column and scrollX 1 is column 2, cell 3: x is one cell width, y three
    // cell heights below the top.
    int x = (i / per - s.scrollX) * cell.cx, y = cr.top + (i % per) * cell.cy;
    return RECT{x, y, x + cell.cx, y + cell.cy};
  }
  default: {
    int x = (i % per) * cell.cx, y = cr.top + (i / per - s.scrollY) * cell.cy;
    return RECT{x, y, x + cell.cx, y + cell.cy};
  }
  }
}

// The parts of item i: its check box, its icon and its label (in a report, the first
// column's text).
struct ItemParts {
  RECT check, icon, label, bounds;
};

ItemParts PartsOf(HWND wnd, const ListViewState& s, int i) {
  ItemParts p{};
  RECT cell = CellRect(wnd, s, i);
  p.bounds = cell;
  if (View(wnd) == LVS_ICON) {
    SIZE icon = ImageSize(s.large);
    int x = cell.left + (cell.right - cell.left - icon.cx) / 2, y = cell.top + kIconCellPad;
    p.icon = RECT{x, y, x + icon.cx, y + icon.cy};
    if (Checkboxes(s))
      p.check = RECT{x - kCheckSize - 1, y + icon.cy - kCheckSize, x - 1, y + icon.cy};
    const int th = TextHeight(s);
    // The label is as wide as its text up to the cell less 2, then centred: a text of 40 gives 44,
    // placed 15 into a cell of 75.
    int tw =
        std::min<int>(cell.right - cell.left - 2, TextWidth(s, ItemText(wnd, s, i)) + 2 * kTextPad);
    int lx = cell.left + (cell.right - cell.left - tw) / 2;
    p.label = RECT{lx, p.icon.bottom + kTextPad, lx + tw, p.icon.bottom + kTextPad + th + 2};
    return p;
  }
  int x = cell.left + kTextPad;
  const int cy = (cell.top + cell.bottom) / 2;
  if (Checkboxes(s)) {
    // Bottom is counted from top, so halving an odd size loses no pixel: a centre of 20 gives 14
    // to 27.
    p.check = RECT{x, cy - kCheckSize / 2, x + kCheckSize, cy - kCheckSize / 2 + kCheckSize};
    x = p.check.right + kTextPad;
  }
  SIZE icon = ImageSize(s.small);
  p.icon = RECT{x, cy - icon.cy / 2, x + icon.cx, cy - icon.cy / 2 + icon.cy};
  x = p.icon.right + (icon.cx ? kTextPad : 0);
  int right = cell.right;
  // A report's label takes the whole first column, not just its text, so a click beside a short
  // caption still hits it.
  if (View(wnd) == LVS_REPORT)
    right = s.columns.empty() ? x : cell.left + s.columns[0].width;
  else
    right = std::min<int>(right, x + TextWidth(s, ItemText(wnd, s, i)) + 2 * kTextPad);
  // A first column narrower than the icon would put right before x; max makes the label empty
  // instead of inverted.
  p.label = RECT{x, cell.top, std::max(x, right), cell.bottom};
  return p;
}

// The item and part at a client point.
int HitTest(HWND wnd, const ListViewState& s, POINT pt, UINT& flags) {
  flags = LVHT_NOWHERE;
  RECT cr = Client(wnd, s);
  if (pt.y < cr.top) return -1;
  const bool fullRow = View(wnd) == LVS_REPORT;
  for (int i = 0; i < Count(s); ++i) {
    RECT cell = CellRect(wnd, s, i);
    if (!PtInRect(&cell, pt)) continue;
    // The check box is tried before icon and label. In a report the gaps left of the label's end
    // count as label, and with LVS_EX_FULLROWSELECT the whole row does; in the other views a point
    // that misses the parts hits nothing, even inside a cell.
    ItemParts p = PartsOf(wnd, s, i);
    if (Checkboxes(s) && PtInRect(&p.check, pt))
      flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt))
      flags = LVHT_ONITEMICON;
    else if (PtInRect(&p.label, pt) || (fullRow && (s.exStyle & LVS_EX_FULLROWSELECT)))
      flags = LVHT_ONITEMLABEL;
    else if (fullRow && pt.x < p.label.right)
      flags = LVHT_ONITEMLABEL;
    else
      continue;
    return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Scrolling

void UpdateScrollBars(HWND wnd, ListViewState& s) {
  RECT cr = Client(wnd, s);
  SIZE cell = CellSize(wnd, s);
  const int lines = LineCount(wnd, s);
  if (View(wnd) == LVS_LIST) {
    int visible = std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, cell.cx));
    s.scrollX = std::clamp(s.scrollX, 0, std::max(0, lines - visible));
    s.scrollY = 0;
    SCROLLINFO si{sizeof(SCROLLINFO),         SIF_ALL,   0, std::max(0, lines - 1),
                  static_cast<UINT>(visible), s.scrollX, 0};
    SetScrollInfo(wnd, SB_HORZ, &si, TRUE);
    // An empty range removes the bar that another view may have left.
    SCROLLINFO none{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    SetScrollInfo(wnd, SB_VERT, &none, TRUE);
    return;
  }
  int visible = std::max<int>(1, (cr.bottom - cr.top) / std::max<int>(1, cell.cy));
  // With 30 lines and 10 visible the last position is 20. The bar gets 0 to 29 with a page of 10,
  // which stops its thumb at 20 as well, and it disappears once the page covers the range.
  s.scrollY = std::clamp(s.scrollY, 0, std::max(0, lines - visible));
  SCROLLINFO si{sizeof(SCROLLINFO),         SIF_ALL,   0, std::max(0, lines - 1),
                static_cast<UINT>(visible), s.scrollY, 0};
  // Showing or hiding a bar changes the client size, and the WM_SIZE that follows comes back here
  // through Redraw.
  SetScrollInfo(wnd, SB_VERT, &si, TRUE);
  if (View(wnd) == LVS_REPORT) {
    const int width = cr.right - cr.left;
    // In pixels here: columns of 500 in a window of 300 scroll by 200 at most.
    s.scrollX = std::clamp(s.scrollX, 0, std::max(0, static_cast<int>(cell.cx) - width));
    SCROLLINFO h{sizeof(SCROLLINFO),
                 SIF_ALL,
                 0,
                 std::max(0, static_cast<int>(cell.cx) - 1),
                 static_cast<UINT>(std::max(1, width)),
                 s.scrollX,
                 0};
    SetScrollInfo(wnd, SB_HORZ, &h, TRUE);
  } else {
    s.scrollX = 0;
    SCROLLINFO none{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    SetScrollInfo(wnd, SB_HORZ, &none, TRUE);
  }
}

void LayoutHeader(HWND wnd, ListViewState& s) {
  if (!s.header) return;
  RECT cr;
  GetClientRect(wnd, &cr);
  const int h = HeaderHeight(wnd, s);
  // The header is hidden and kept, since the column messages go on using it in the other views.
  const bool shown = h > 0;
  int total = 0;
  for (const Column& c : s.columns)
    total += c.width;
  SetWindowPos(s.header, nullptr, -s.scrollX, 0,
               std::max<int>(total + s.scrollX, cr.right) + s.scrollX, h,
               SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void Redraw(HWND wnd, ListViewState& s) {
  // The bars come first because they clamp scrollX, which LayoutHeader uses to move the header
  // with the rows.
  UpdateScrollBars(wnd, s);
  LayoutHeader(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Scrolls no further than needed: for row 25 with scrollY 0 and 10 rows visible, scrollY becomes
// 16 and rows 16 to 25 show. It redraws even when nothing moved.
void EnsureVisible(HWND wnd, ListViewState& s, int i) {
  if (i < 0 || i >= Count(s)) return;
  RECT cr = Client(wnd, s);
  SIZE cell = CellSize(wnd, s);
  int per = PerLine(wnd, s);
  if (View(wnd) == LVS_LIST) {
    int visible = std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, cell.cx));
    int column = i / per;
    if (column < s.scrollX) s.scrollX = column;
    if (column >= s.scrollX + visible) s.scrollX = column - visible + 1;
  } else {
    int visible = std::max<int>(1, (cr.bottom - cr.top) / std::max<int>(1, cell.cy));
    int row = i / per;
    if (row < s.scrollY) s.scrollY = row;
    if (row >= s.scrollY + visible) s.scrollY = row - visible + 1;
  }
  Redraw(wnd, s);
}

void Scroll(HWND wnd, ListViewState& s, int bar, WORD code, int thumb) {
  const bool lines = bar == SB_VERT || View(wnd) == LVS_LIST;
  // Changed without a check, as Redraw clamps it; positions below 0 or past the end are fine until
  // then.
  int& pos = bar == SB_VERT ? s.scrollY : s.scrollX;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(wnd, bar, &si);
  // Sideways in a report the unit is pixels, so one step is a text height; elsewhere it is one row
  // or column.
  const int line = lines ? 1 : TextHeight(s);
  switch (code) {
  case SB_LINEUP:
    pos -= line;
    break;
  case SB_LINEDOWN:
    pos += line;
    break;
  case SB_PAGEUP:
    pos -= static_cast<int>(si.nPage);
    break;
  case SB_PAGEDOWN:
    pos += static_cast<int>(si.nPage);
    break;
  case SB_TOP:
    pos = 0;
    break;
  case SB_BOTTOM:
    pos = si.nMax;
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    pos = thumb;
    break;
  default:
    break;
  }
  Redraw(wnd, s);
}

// ---------------------------------------------------------------------------
// States

// Changes item i's state bits in mask to state, telling the parent before (which may
// refuse) and after. False when refused or nothing changed.
bool SetState(HWND wnd, ListViewState& s, int i, UINT state, UINT mask) {
  Item& item = s.items[static_cast<size_t>(i)];
  const UINT old = item.state;
  // Bits outside mask stay: old 3 (selected and focused) with mask LVIS_SELECTED and state 0 gives
  // 1, focused alone.
  const UINT now = (old & ~mask) | (state & mask);
  // Setting what is already set sends nothing, so callers can apply a state to a whole range.
  if (now == old) return false;
  // Asked while the item still has its old state; a nonzero answer leaves it so.
  if (NotifyItem(wnd, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, item.data)) return false;
  // Stored before the others lose the focus. The nested calls clear the bit, so they do not enter
  // the loop again.
  item.state = now;
  // One item has the focus.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
    for (int k = 0; k < Count(s); ++k)
      if (k != i && (s.items[static_cast<size_t>(k)].state & LVIS_FOCUSED))
        SetState(wnd, s, k, 0, LVIS_FOCUSED);
  InvalidateRect(wnd, nullptr, TRUE);
  // Sent last, so the parent hears of the focus leaving the other item before it hears of it
  // arriving here.
  NotifyItem(wnd, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, item.data);
  return true;
}

int FocusedItem(const ListViewState& s) {
  for (int i = 0; i < Count(s); ++i)
    if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

bool SingleSel(HWND wnd) {
  return Style(wnd) & LVS_SINGLESEL;
}

// Selects items first..last (either order) and, when exclusive, deselects the others.
void SelectRange(HWND wnd, ListViewState& s, int first, int last, bool exclusive) {
  if (first > last) std::swap(first, last);
  // Items change in index order, not deselected first: going from item 5 to item 2 selects 2
  // before 5 is cleared, so the parent can see both selected for a moment.
  for (int i = 0; i < Count(s); ++i) {
    const bool in = i >= first && i <= last;
    if (in)
      SetState(wnd, s, i, LVIS_SELECTED, LVIS_SELECTED);
    else if (exclusive)
      SetState(wnd, s, i, 0, LVIS_SELECTED);
  }
}

// Moves the focus to item i as a click or a key would with the shift state given.
void MoveTo(HWND wnd, ListViewState& s, int i, bool shift, bool ctrl) {
  if (i < 0 || i >= Count(s)) return;
  // Ctrl alone in a multiple-selection list takes neither branch: the selection and the anchor
  // stay and the focus moves.
  if (SingleSel(wnd) || (!shift && !ctrl)) {
    SelectRange(wnd, s, i, i, true);
    s.anchor = i;
  } else if (shift) {
    // The anchor stays put, so a range can shrink: anchor 3 and a Shift click on 7 selects 3 to 7,
    // then one on 5 leaves 3 to 5. With Ctrl the range is added to the selection.
    if (s.anchor < 0) s.anchor = i;
    SelectRange(wnd, s, s.anchor, i, !ctrl);
  }
  SetState(wnd, s, i, LVIS_FOCUSED, LVIS_FOCUSED);
  EnsureVisible(wnd, s, i);
}

bool Checked(const Item& item) {
  return (item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

void ToggleCheck(HWND wnd, ListViewState& s, int i) {
  // Anything but image 2 becomes checked, and going through SetState gives the parent its chance
  // to refuse.
  SetState(wnd, s, i, INDEXTOSTATEIMAGEMASK(Checked(s.items[static_cast<size_t>(i)]) ? 1 : 2),
           LVIS_STATEIMAGEMASK);
}

// ---------------------------------------------------------------------------
// Label editing

void EndEdit(HWND wnd, ListViewState& s, bool keep);

// Replaces the edit's own procedure, which is kept in a window property and called for what is not
// handled here.
LRESULT EditProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditProcProp));
  HWND list = GetParent(edit);
  // Makes a dialog leave Enter and Escape to the edit instead of pressing its default or cancel
  // button.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcW(proc, edit, msg, wp, lp);
  if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
    // Posted, not sent, because EndEdit destroys this edit, which must not happen inside its own
    // procedure. wParam is TRUE for Enter, which keeps the text.
    PostMessageW(list, kEndEdit, wp == VK_RETURN, 0);
    return 0;
  }
  // The characters of the same two keys are dropped, or the single-line edit would beep.
  if (msg == WM_CHAR && (wp == u'\r' || wp == 27)) return 0;
  if (msg == WM_KILLFOCUS) PostMessageW(list, kEndEdit, TRUE, 0);
  return CallWindowProcW(proc, edit, msg, wp, lp);
}

// Returns null when the index is out of range or the parent refuses, so F2 with no focused item
// does nothing.
HWND BeginEdit(HWND wnd, ListViewState& s, int i) {
  if (i < 0 || i >= Count(s)) return nullptr;
  if (s.edit) EndEdit(wnd, s, true);
  // Scrolls first, because PartsOf below gives the label's place at the current scroll position.
  EnsureVisible(wnd, s, i);
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_TEXT | LVIF_PARAM;
  di.item.iItem = i;
  std::u16string text = ItemText(wnd, s, i);
  di.item.pszText = text.data();
  di.item.lParam = s.items[static_cast<size_t>(i)].data;
  if (Notify(wnd, di.hdr, LVN_BEGINLABELEDITW)) return nullptr;
  ItemParts p = PartsOf(wnd, s, i);
  RECT r = p.label;
  // Widened to the whole text when the label is cut short: a text of 90 asks for 90 + 8 + 8 = 106.
  r.right = std::max<int>(r.right, r.left + TextWidth(s, text) + 4 * kTextPad + 8);
  s.edit =
      CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                      r.left, r.top, r.right - r.left, r.bottom - r.top + 2, wnd,
                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), nullptr, nullptr);
  s.editItem = i;
  SendMessageW(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font(s)), FALSE);
  // The property has to be there before the procedure is swapped, as EditProc looks it up for each
  // message.
  SetPropW(s.edit, kEditProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrW(s.edit, GWL_WNDPROC)));
  SetWindowLongPtrW(s.edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc));
  SendMessageW(s.edit, EM_SETSEL, 0, -1);
  SetFocus(s.edit);
  return s.edit;
}

void EndEdit(HWND wnd, ListViewState& s, bool keep) {
  if (!s.edit) return;
  HWND edit = s.edit;
  const int i = s.editItem;
  // Cleared before the window goes, since SetFocus, DestroyWindow and the parent can lead back
  // here; a second call then returns at the top.
  s.edit = nullptr;
  s.editItem = -1;
  int length = GetWindowTextLengthW(edit);
  // One unit more than the length, for the zero GetWindowTextW writes; the resize drops it again.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  // Read before the edit is destroyed. If another window has taken the focus, it is not pulled
  // back.
  const bool hadFocus = GetFocus() == edit;
  DestroyWindow(edit);
  if (hadFocus) SetFocus(wnd);
  if (i < 0 || i >= Count(s)) return;
  NMLVDISPINFOW di{};
  di.item.mask = LVIF_TEXT | LVIF_PARAM;
  di.item.iItem = i;
  // A null text tells the parent that the edit was cancelled.
  di.item.pszText = keep ? text.data() : nullptr;
  di.item.lParam = s.items[static_cast<size_t>(i)].data;
  // The parent answers TRUE to take the new text.
  if (Notify(wnd, di.hdr, LVN_ENDLABELEDITW) && keep && !OwnerData(wnd)) {
    // For owner data nothing is stored, as captions are asked of the parent anyway.
    s.items[static_cast<size_t>(i)].text = text;
    Redraw(wnd, s);
  }
}

// ---------------------------------------------------------------------------
// Painting

void DrawCheck(HDC dc, const RECT& r, bool checked) {
  RECT box = r;
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
  if (!checked) return;
  HBRUSH ink = GetSysColorBrush(COLOR_WINDOWTEXT);
  // A tick of three-pixel-high strokes.
  const int x0 = r.left + 3, y0 = r.top + 5;
  for (int k = 0; k < 7; ++k) {
    // The offsets from y0 run 0, 1, 2, 3, 2, 1, 0: three steps down into the corner, then back up.
    const int y = k < 3 ? y0 + k : y0 + 4 - k + 2;
    RECT stroke{x0 + k, y, x0 + k + 1, y + 3};
    FillRect(dc, &stroke, ink);
  }
}

void PaintItem(HWND wnd, ListViewState& s, HDC dc, int i) {
  const Item& item = s.items[static_cast<size_t>(i)];
  ItemParts p = PartsOf(wnd, s, i);
  // Without the focus a selection shows just with LVS_SHOWSELALWAYS, and then in the button face
  // colour.
  const bool selected =
      (item.state & LVIS_SELECTED) && (s.focused || (Style(wnd) & LVS_SHOWSELALWAYS));
  const bool enabled = IsWindowEnabled(wnd);
  if (Checkboxes(s)) DrawCheck(dc, p.check, Checked(item));
  HIMAGELIST images = View(wnd) == LVS_ICON ? s.large : s.small;
  int image = ItemImage(wnd, s, i);
  // A selected item's icon shows selected as its label does, in the label's colour.
  if (images && image >= 0)
    ImageList_DrawEx(images, image, dc, p.icon.left, p.icon.top, 0, 0, CLR_NONE,
                     selected ? GetSysColor(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : CLR_NONE,
                     ILD_TRANSPARENT | (selected ? ILD_SELECTED : 0));
  const std::u16string text = ItemText(wnd, s, i);
  RECT label = p.label;
  const bool fullRow = View(wnd) == LVS_REPORT && (s.exStyle & LVS_EX_FULLROWSELECT);
  // Only the highlight and the focus rectangle grow to the row's end; the text below uses p.label
  // and stays in its column.
  if (fullRow) label.right = p.bounds.right;
  COLORREF textColour = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (selected) {
    FillRect(dc, &label, GetSysColorBrush(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    if (s.focused) textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  SetTextColor(dc, textColour);
  SetBkMode(dc, TRANSPARENT);
  RECT t = p.label;
  InflateRect(&t, -kTextPad, 0);
  const UINT flags =
      DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER | vctl::ReadingOrderFormat(wnd);
  if (View(wnd) == LVS_ICON)
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, flags | DT_CENTER);
  else if (View(wnd) == LVS_REPORT) {
    t.left += kColumnTextPad - kTextPad;
    t.right -= kColumnTextPad - kTextPad;
    const int fmt = s.columns.empty() ? LVCFMT_LEFT : s.columns[0].fmt & LVCFMT_JUSTIFYMASK;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              flags | (fmt == LVCFMT_RIGHT    ? DT_RIGHT
                       : fmt == LVCFMT_CENTER ? DT_CENTER
                                              : DT_LEFT));
    int x = p.bounds.left + (s.columns.empty() ? 0 : s.columns[0].width);
    // Without full-row selection the highlight ends with the first column, so the other texts need
    // the normal colour again.
    if (!fullRow) SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    for (size_t c = 1; c < s.columns.size(); ++c) {
      RECT sub{x + kColumnTextPad, p.bounds.top, x + s.columns[c].width - kColumnTextPad,
               p.bounds.bottom};
      x += s.columns[c].width;
      std::u16string subText = ItemText(wnd, s, i, static_cast<int>(c));
      const int f = s.columns[c].fmt & LVCFMT_JUSTIFYMASK;
      DrawTextW(dc, subText.c_str(), static_cast<int>(subText.size()), &sub,
                flags | (f == LVCFMT_RIGHT    ? DT_RIGHT
                         : f == LVCFMT_CENTER ? DT_CENTER
                                              : DT_LEFT));
    }
  } else {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, flags | DT_LEFT);
  }
  if (s.focused && (item.state & LVIS_FOCUSED)) DrawFocusRect(dc, &label);
}

void Paint(HWND wnd, ListViewState& s) {
  vctl::PaintScope paint(wnd);
  HDC dc = paint.dc;
  HBRUSH bk = s.bk == CLR_DEFAULT ? GetSysColorBrush(COLOR_WINDOW) : CreateSolidBrush(s.bk);
  paint.Fill(bk);
  if (s.bk != CLR_DEFAULT) DeleteObject(bk);
  paint.SelectFont(Font(s));
  RECT area = Client(wnd, s);
  // Keeps the items off the strip where the header sits.
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  for (int i = 0; i < Count(s); ++i) {
    RECT cell = CellRect(wnd, s, i);
    RECT seen;
    if (IntersectRect(&seen, &cell, &area)) PaintItem(wnd, s, dc, i);
  }
}

// ---------------------------------------------------------------------------
// Input

void KeyDown(HWND wnd, ListViewState& s, WORD key) {
  NMLVKEYDOWN kd{};
  kd.wVKey = key;
  Notify(wnd, kd.hdr, LVN_KEYDOWN);
  if (Count(s) == 0) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const int focus = std::max(0, FocusedItem(s));
  const int per = PerLine(wnd, s);
  const DWORD view = View(wnd);
  int to = -1;
  switch (key) {
  case VK_UP:
    // Up and Down move by a whole row where cells fill rows: with 4 a row, 6 goes to 2.
    to = view == LVS_ICON || view == LVS_SMALLICON ? focus - per : focus - 1;
    break;
  case VK_DOWN:
    to = view == LVS_ICON || view == LVS_SMALLICON ? focus + per : focus + 1;
    break;
  case VK_LEFT:
    if (view == LVS_REPORT) return Scroll(wnd, s, SB_HORZ, SB_LINEUP, 0);
    // Cells run down the columns in a list, so Left goes one column back: with 11 per column, 14
    // goes to 3.
    to = view == LVS_LIST ? focus - per : focus - 1;
    break;
  case VK_RIGHT:
    if (view == LVS_REPORT) return Scroll(wnd, s, SB_HORZ, SB_LINEDOWN, 0);
    to = view == LVS_LIST ? focus + per : focus + 1;
    break;
  case VK_HOME:
    to = 0;
    break;
  case VK_END:
    to = Count(s) - 1;
    break;
  case VK_PRIOR:
    // A report keeps one row of the old page in sight, so 11 rows move by 10; at least 1 keeps the
    // key working in a tiny window.
    to = focus - std::max(1, CountPerPage(wnd, s) - (view == LVS_REPORT ? 1 : 0));
    break;
  case VK_NEXT:
    to = focus + std::max(1, CountPerPage(wnd, s) - (view == LVS_REPORT ? 1 : 0));
    break;
  case VK_SPACE:
    // Space toggles the check box; Ctrl+Space toggles the selection of the focused item and makes
    // it the anchor.
    if (Checkboxes(s) && !ctrl) {
      ToggleCheck(wnd, s, focus);
    } else if (ctrl && !SingleSel(wnd)) {
      const bool sel = s.items[static_cast<size_t>(focus)].state & LVIS_SELECTED;
      SetState(wnd, s, focus, sel ? 0 : LVIS_SELECTED, LVIS_SELECTED);
      s.anchor = focus;
    }
    return;
  case VK_F2:
    if (Style(wnd) & LVS_EDITLABELS) BeginEdit(wnd, s, FocusedItem(s));
    return;
  default:
    return;
  }
  // Overshoot stops at the ends, so the cases above need no checks of their own.
  to = std::clamp(to, 0, Count(s) - 1);
  if (ctrl && !shift && !SingleSel(wnd)) {
    SetState(wnd, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(wnd, s, to);
    return;
  }
  MoveTo(wnd, s, to, shift, ctrl);
}

void TypeAhead(HWND wnd, ListViewState& s, char16_t ch) {
  if (ch < u' ' || Count(s) == 0) return;
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to 0.
  if (now - s.typedTick >= LVTypeAheadPause) s.typed.clear();
  s.typedTick = now;
  s.typed += ch;
  // A repeated first letter steps through the items that begin with it.
  const std::u16string first = s.typed.substr(0, 1);
  const bool repeat =
      s.typed.size() > 1 && std::all_of(s.typed.begin(), s.typed.end(), [&](char16_t c) {
        return MatchesNoCase(std::u16string(1, c), first, true);
      });
  const int focus = FocusedItem(s);
  // One letter, or the same one repeated, searches from the item after the focus and so steps on:
  // "ss" looks for the next "s". A longer text such as "sa" starts at the focused item, which
  // stays if it still matches.
  const int start = (repeat || s.typed.size() == 1) ? focus + 1 : std::max(0, focus);
  const std::u16string wanted = repeat ? first : s.typed;
  for (int k = 0; k < Count(s); ++k) {
    // Wraps round, so each item is tried once; with no focus the search starts at 0.
    int i = (start + k) % Count(s);
    if (MatchesNoCase(ItemText(wnd, s, i), wanted, false)) {
      MoveTo(wnd, s, i, false, false);
      return;
    }
  }
}

void ButtonDown(HWND wnd, ListViewState& s, POINT pt, WPARAM keys, bool right) {
  if (s.edit) EndEdit(wnd, s, true);
  if (GetFocus() != wnd) SetFocus(wnd);
  UINT flags = 0;
  int i = HitTest(wnd, s, pt, flags);
  const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
  s.pressedItem = -1;
  if (i < 0) {
    // A press on empty space clears the selection but leaves the focus and the anchor; with Shift
    // or Ctrl it changes nothing.
    if (!shift && !ctrl)
      for (int k = 0; k < Count(s); ++k)
        SetState(wnd, s, k, 0, LVIS_SELECTED);
    return;
  }
  const Item& item = s.items[static_cast<size_t>(i)];
  if (!right && flags == LVHT_ONITEMSTATEICON && Checkboxes(s)) {
    ToggleCheck(wnd, s, i);
    return;
  }
  // Worked out before MoveTo makes it true of any item pressed; just a second press on the sole
  // selected item may start an edit.
  const bool wasOnlySelected = (item.state & LVIS_SELECTED) && (item.state & LVIS_FOCUSED) &&
                               SendMessageW(wnd, LVM_GETSELECTEDCOUNT, 0, 0) == 1;
  if (right) {
    // A right press on a selected item keeps a multiple selection whole.
    if (!(item.state & LVIS_SELECTED)) MoveTo(wnd, s, i, false, false);
    return;
  }
  if (ctrl && !shift && !SingleSel(wnd)) {
    SetState(wnd, s, i, (item.state & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    SetState(wnd, s, i, LVIS_FOCUSED, LVIS_FOCUSED);
    s.anchor = i;
    return;
  }
  MoveTo(wnd, s, i, shift, ctrl);
  if (wasOnlySelected && flags == LVHT_ONITEMLABEL && !shift && !ctrl) s.pressedItem = i;
}

LRESULT ListViewProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);

template <class Char>
BOOL SetItem(HWND wnd, ListViewState& s, const LVITEMT<Char>& li) {
  if (li.iItem < 0 || li.iItem >= Count(s) || li.iSubItem < 0) return FALSE;
  Item& item = s.items[static_cast<size_t>(li.iItem)];
  if ((li.mask & LVIF_TEXT) && !OwnerData(wnd)) {
    std::u16string text = vctl::MessageText(li.pszText);
    if (li.iSubItem == 0) {
      item.text = text;
    } else {
      // Sub-item 3 of an item with one entry grows it to three; the one between stays empty.
      if (item.subItems.size() < static_cast<size_t>(li.iSubItem))
        item.subItems.resize(static_cast<size_t>(li.iSubItem));
      item.subItems[static_cast<size_t>(li.iSubItem - 1)] = text;
    }
  }
  // Image, data and state belong to the item as a whole and are ignored for sub-items.
  if (li.iSubItem == 0) {
    if (li.mask & LVIF_IMAGE) item.image = li.iImage;
    if (li.mask & LVIF_PARAM) item.data = li.lParam;
    if (li.mask & LVIF_STATE) SetState(wnd, s, li.iItem, li.state, li.stateMask);
  }
  Redraw(wnd, s);
  return TRUE;
}

template <class Char>
BOOL GetItem(HWND wnd, ListViewState& s, LVITEMT<Char>& li) {
  if (li.iItem < 0 || li.iItem >= Count(s)) return FALSE;
  const Item& item = s.items[static_cast<size_t>(li.iItem)];
  if (li.mask & LVIF_TEXT)
    vctl::CopyMessageText(ItemText(wnd, s, li.iItem, li.iSubItem), li.pszText, li.cchTextMax);
  if (li.mask & LVIF_IMAGE) li.iImage = ItemImage(wnd, s, li.iItem);
  if (li.mask & LVIF_PARAM) li.lParam = item.data;
  if (li.mask & LVIF_STATE) li.state = item.state & li.stateMask;
  return TRUE;
}

// LVM_GETITEMTEXT: item index's text (the parent asked once, for owner data) copied into
// the caller's buffer in its character set; the units copied, without the ending zero.
template <class Char>
LRESULT GetItemText(HWND wnd, const ListViewState& s, int index, LVITEMT<Char>& li) {
  const std::u16string text = ItemText(wnd, s, index, li.iSubItem);
  vctl::CopyMessageText(text, li.pszText, li.cchTextMax);
  size_t units = text.size();
  // Counts in the caller's units, as the ANSI text can have another length than the UTF-16 one.
  if constexpr (sizeof(Char) == 1) units = WideToAnsi(text).size();
  // A text of 10 in a buffer of 6 gives 5, and a buffer size of 0 gives 0.
  return static_cast<LRESULT>(std::min<size_t>(units, li.cchTextMax > 0 ? li.cchTextMax - 1 : 0));
}

template <class Char>
int InsertItem(HWND wnd, ListViewState& s, const LVITEMT<Char>& li) {
  // With owner data LVM_SETITEMCOUNT alone sets the number of items.
  if (OwnerData(wnd)) return -1;
  int at = std::clamp(li.iItem, 0, Count(s));
  Item item;
  if (li.mask & LVIF_TEXT) item.text = vctl::MessageText(li.pszText);
  if (li.mask & LVIF_IMAGE) item.image = li.iImage;
  if (li.mask & LVIF_PARAM) item.data = li.lParam;
  // The focus bit is dropped, as setting it here would bypass SetState and could leave two focused
  // items.
  if (li.mask & LVIF_STATE) item.state = li.state & li.stateMask & ~LVIS_FOCUSED;
  if (Checkboxes(s) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  s.items.insert(s.items.begin() + at, item);
  // Keeps the anchor on its item: anchor 4 becomes 5 after an insertion at 2.
  if (s.anchor >= at) ++s.anchor;
  // Sent once the item is in place, so the parent can ask about it.
  NotifyItem(wnd, LVN_INSERTITEM, at, 0, 0, 0, 0, item.data);
  Redraw(wnd, s);
  return at;
}

// Copies one column to the caption of the same index, so columns and captions have to be inserted
// and deleted together.
void SyncHeader(ListViewState& s, int index) {
  if (!s.header) return;
  const Column& c = s.columns[static_cast<size_t>(index)];
  HDITEMW hi{};
  hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  std::u16string text = c.text;
  hi.pszText = text.data();
  hi.cxy = c.width;
  hi.fmt = c.fmt & LVCFMT_JUSTIFYMASK;
  SendMessageW(s.header, HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&hi));
}

template <class Char>
void TakeColumn(Column& c, const LVCOLUMNT<Char>& lc) {
  if (lc.mask & LVCF_TEXT) c.text = vctl::MessageText(lc.pszText);
  if (lc.mask & LVCF_WIDTH) c.width = std::max(0, lc.cx);
  if (lc.mask & LVCF_FMT) c.fmt = lc.fmt;
}

// The width that fits column index's texts (and, useHeader, its caption).
int FitColumn(HWND wnd, ListViewState& s, int index, bool useHeader) {
  int w =
      useHeader ? TextWidth(s, s.columns[static_cast<size_t>(index)].text) + 2 * kColumnTextPad : 0;
  for (int i = 0; i < Count(s); ++i) {
    int tw = TextWidth(s, ItemText(wnd, s, i, index)) + 2 * kColumnTextPad;
    // The first column also needs room before its label: 2 + 16 + 2 = 20 for a 16-pixel icon
    // without a check box.
    if (index == 0) tw += PartsOf(wnd, s, i).label.left - CellRect(wnd, s, i).left;
    w = std::max(w, tw);
  }
  return w;
}

void SetColumnWidth(HWND wnd, ListViewState& s, int index, int width) {
  // The two automatic values are negative, so they are resolved before the clamp turns other
  // negative widths into 0.
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
    width = FitColumn(wnd, s, index, width == LVSCW_AUTOSIZE_USEHEADER);
  s.columns[static_cast<size_t>(index)].width = std::max(0, width);
  SyncHeader(s, index);
  Redraw(wnd, s);
}

// The window's own messages: creation and destruction, focus, keys, the mouse, the label
// edit's timer, scrolling and the header's notifications.
std::optional<LRESULT> WindowMessage(HWND wnd, ListViewState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_CREATE:
    // Made in any view and without size or WS_VISIBLE; Redraw places it and shows it for a report.
    s.header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | HDS_BUTTONS, 0, 0, 0, 0, wnd,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kHeaderId)), nullptr,
                               nullptr);
    // Without HDS_BUTTONS the header neither sinks captions nor reports clicks.
    if (Style(wnd) & LVS_NOSORTHEADER) SetWindowLongPtrW(s.header, GWL_STYLE, WS_CHILD);
    Redraw(wnd, s);
    return 0;
  case WM_DESTROY:
    // Destroyed directly and not through EndEdit, so the parent gets no LVN_ENDLABELEDITW during
    // the teardown.
    if (s.edit) DestroyWindow(s.edit);
    s.edit = nullptr;
    KillTimer(wnd, kEditTimer);
    if (!s.items.empty()) NotifyItem(wnd, LVN_DELETEALLITEMS, -1);
    return 0;
  // The view is read from the style wherever needed, so a change of style switches it with no more
  // than a redraw.
  case WM_STYLECHANGED:
  case WM_SIZE:
    Redraw(wnd, s);
    return 0;
  case WM_ENABLE:
    InvalidateRect(wnd, nullptr, TRUE);
    return 0;
  case WM_SETFOCUS: {
    s.focused = true;
    InvalidateRect(wnd, nullptr, TRUE);
    NMHDR hdr{};
    Notify(wnd, hdr, NM_SETFOCUS);
    return 0;
  }
  case WM_KILLFOCUS: {
    s.focused = false;
    InvalidateRect(wnd, nullptr, TRUE);
    NMHDR hdr{};
    Notify(wnd, hdr, NM_KILLFOCUS);
    return 0;
  }
  case WM_GETDLGCODE:
    // While a caption is edited, Enter and Escape are the edit's.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.edit ? DLGC_WANTALLKEYS : 0);
  case WM_KEYDOWN:
    KeyDown(wnd, s, static_cast<WORD>(wp));
    return 0;
  case WM_CHAR:
    TypeAhead(wnd, s, static_cast<char16_t>(wp));
    return 0;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
    KillTimer(wnd, kEditTimer);
    s.pendingEdit = -1;
    ButtonDown(wnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, wp, msg == WM_RBUTTONDOWN);
    return 0;
  case WM_LBUTTONUP: {
    NMHDR hdr{};
    Notify(wnd, hdr, NM_CLICK);
    // A click on the label of the item that was already the one selected edits it, once no
    // double click follows.
    if (s.pressedItem >= 0 && (Style(wnd) & LVS_EDITLABELS)) {
      s.pendingEdit = s.pressedItem;
      SetTimer(wnd, kEditTimer, GetDoubleClickTime(), nullptr);
    }
    s.pressedItem = -1;
    return 0;
  }
  case WM_RBUTTONUP: {
    NMHDR hdr{};
    Notify(wnd, hdr, NM_RCLICK);
    // DefWindowProcW makes WM_CONTEXTMENU out of this message.
    return DefWindowProcW(wnd, msg, wp, lp);
  }
  case WM_LBUTTONDBLCLK: {
    KillTimer(wnd, kEditTimer);
    s.pendingEdit = -1;
    UINT flags = 0;
    int i = HitTest(wnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, flags);
    if (i >= 0 && flags == LVHT_ONITEMSTATEICON) {
      ToggleCheck(wnd, s, i);
      return 0;
    }
    NMHDR hdr{};
    Notify(wnd, hdr, NM_DBLCLK);
    if (i >= 0) NotifyItem(wnd, LVN_ITEMACTIVATE, i);
    return 0;
  }
  case WM_TIMER:
    if (wp == kEditTimer) {
      // Timers repeat, so the first tick ends it. BeginEdit checks the index, as the item may be
      // gone by now.
      KillTimer(wnd, kEditTimer);
      int i = s.pendingEdit;
      s.pendingEdit = -1;
      if (i >= 0) BeginEdit(wnd, s, i);
    }
    return 0;
  case WM_MOUSEWHEEL: {
    // A delta of 240 is 2 notches: 6 rows, or 2 columns in a list.
    const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
    const bool across = View(wnd) == LVS_LIST;
    for (int k = 0; k < std::abs(notches) * (across ? 1 : kWheelLines); ++k)
      Scroll(wnd, s, across ? SB_HORZ : SB_VERT, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
  }
  case WM_VSCROLL:
  case WM_HSCROLL: {
    // The message carries 16 bits of the thumb position; the scroll info has all 32.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
    GetScrollInfo(wnd, bar, &si);
    Scroll(wnd, s, bar, LOWORD(wp), si.nTrackPos);
    return 0;
  }
  case WM_NOTIFY: {
    auto* nm = reinterpret_cast<NMHEADERW*>(lp);
    if (nm->hdr.hwndFrom != s.header) break;
    if (nm->hdr.code == HDN_ITEMCLICKW) {
      NotifyItem(wnd, LVN_COLUMNCLICK, -1, nm->iItem);
    } else if ((nm->hdr.code == HDN_ITEMCHANGEDW || nm->hdr.code == HDN_ENDTRACKW) && nm->pitem &&
               nm->iItem >= 0 && nm->iItem < static_cast<int>(s.columns.size())) {
      // The header already has this width, so it is not sent back. The header notifies for the
      // mouse and not for HDM_SETITEMW, so SyncHeader causes no echo here.
      s.columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
      UpdateScrollBars(wnd, s);
      InvalidateRect(wnd, nullptr, TRUE);
    } else if (nm->hdr.code == HDN_DIVIDERDBLCLICKW && nm->iItem >= 0 &&
               nm->iItem < static_cast<int>(s.columns.size())) {
      SetColumnWidth(wnd, s, nm->iItem, LVSCW_AUTOSIZE_USEHEADER);
    }
    return 0;
  }
  case kEndEdit:
    EndEdit(wnd, s, wp != 0);
    return 0;
  default:
    break;
  }
  // Having no answer differs from answering 0: it passes the message on to the next handler in
  // ListViewProc.
  return std::nullopt;
}

// The item messages: the count, inserting, setting, reading and deleting items, their
// states, finding and sorting them.
std::optional<LRESULT> ItemMessage(HWND wnd, ListViewState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const int index = static_cast<int>(wp);
  const bool valid = index >= 0 && index < Count(s);
  switch (msg) {
  case LVM_GETITEMCOUNT:
    return Count(s);
  case LVM_SETITEMCOUNT: {
    if (!OwnerData(wnd)) return FALSE;
    s.items.resize(static_cast<size_t>(std::max(0, index)));
    if (s.anchor >= Count(s)) s.anchor = -1;
    Redraw(wnd, s);
    return TRUE;
  }
  case LVM_INSERTITEMA:
    return InsertItem(wnd, s, *reinterpret_cast<const LVITEMA*>(lp));
  case LVM_INSERTITEMW:
    return InsertItem(wnd, s, *reinterpret_cast<const LVITEMW*>(lp));
  case LVM_SETITEMA:
    return SetItem(wnd, s, *reinterpret_cast<const LVITEMA*>(lp));
  case LVM_SETITEMW:
    return SetItem(wnd, s, *reinterpret_cast<const LVITEMW*>(lp));
  case LVM_GETITEMA:
    return GetItem(wnd, s, *reinterpret_cast<LVITEMA*>(lp));
  case LVM_GETITEMW:
    return GetItem(wnd, s, *reinterpret_cast<LVITEMW*>(lp));
  case LVM_SETITEMTEXTA:
  case LVM_SETITEMTEXTW: {
    if (!valid) return FALSE;
    return vctl::WithMessageStruct<LVITEMT>(msg == LVM_SETITEMTEXTA, lp, [&](const auto& given) {
      // Works on a copy, as the message gives the index in wParam and the caller's iItem and mask
      // do not count.
      auto li = given;
      li.iItem = index;
      li.mask = LVIF_TEXT;
      return SetItem(wnd, s, li);
    });
  }
  case LVM_GETITEMTEXTA:
  case LVM_GETITEMTEXTW: {
    if (!valid) return 0;
    if (msg == LVM_GETITEMTEXTA) return GetItemText(wnd, s, index, *reinterpret_cast<LVITEMA*>(lp));
    return GetItemText(wnd, s, index, *reinterpret_cast<LVITEMW*>(lp));
  }
  case LVM_DELETEITEM: {
    if (!valid) return FALSE;
    // The text typed so far is dropped, as its item is going.
    if (s.edit && s.editItem == index) EndEdit(wnd, s, false);
    NotifyItem(wnd, LVN_DELETEITEM, index, 0, 0, 0, 0, s.items[static_cast<size_t>(index)].data);
    s.items.erase(s.items.begin() + index);
    if (s.anchor == index)
      s.anchor = -1;
    else if (s.anchor > index)
      --s.anchor;
    Redraw(wnd, s);
    return TRUE;
  }
  case LVM_DELETEALLITEMS:
    if (s.edit) EndEdit(wnd, s, false);
    // Without a veto of LVN_DELETEALLITEMS each item is announced too.
    if (!NotifyItem(wnd, LVN_DELETEALLITEMS, -1))
      for (int i = 0; i < Count(s); ++i)
        NotifyItem(wnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].data);
    s.items.clear();
    s.anchor = -1;
    s.scrollX = s.scrollY = 0;
    Redraw(wnd, s);
    return TRUE;
  case LVM_GETNEXTITEM: {
    const UINT want = static_cast<UINT>(LOWORD(lp));
    // The search starts after index, so -1 covers the whole list; when both flags are asked for,
    // one item has to meet both.
    for (int i = std::max(0, index + 1); i < Count(s); ++i) {
      const UINT st = s.items[static_cast<size_t>(i)].state;
      if ((!(want & LVNI_FOCUSED) || (st & LVIS_FOCUSED)) &&
          (!(want & LVNI_SELECTED) || (st & LVIS_SELECTED)))
        return i;
    }
    return -1;
  }
  case LVM_GETSELECTEDCOUNT:
    return std::count_if(s.items.begin(), s.items.end(),
                         [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
  case LVM_SETITEMSTATE: {
    const auto* li = reinterpret_cast<const LVITEMW*>(lp);
    if (index == -1) {
      for (int i = 0; i < Count(s); ++i)
        SetState(wnd, s, i, li->state, li->stateMask);
      return TRUE;
    }
    if (!valid) return FALSE;
    SetState(wnd, s, index, li->state, li->stateMask);
    // An item selected by message becomes the anchor for a later Shift range.
    if ((li->stateMask & LVIS_SELECTED) && (li->state & LVIS_SELECTED)) s.anchor = index;
    return TRUE;
  }
  case LVM_GETITEMSTATE:
    return valid ? s.items[static_cast<size_t>(index)].state & static_cast<UINT>(lp) : 0;
  case LVM_FINDITEMW: {
    const auto* fi = reinterpret_cast<const LVFINDINFOW*>(lp);
    if (!(fi->flags & LVFI_STRING) || !fi->psz) return -1;
    const std::u16string wanted = fi->psz;
    for (int k = 0; k < Count(s); ++k) {
      // From index 3 of 5 with LVFI_WRAP the order is 4, 0, 1, 2, 3; without it the search ends
      // after 4.
      int i = index + 1 + k;
      if (i >= Count(s)) {
        if (!(fi->flags & LVFI_WRAP)) return -1;
        i -= Count(s);
      }
      if (MatchesNoCase(ItemText(wnd, s, i), wanted, !(fi->flags & LVFI_PARTIAL))) return i;
    }
    return -1;
  }
  case LVM_SORTITEMS: {
    if (OwnerData(wnd) || !lp) return FALSE;
    auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
    // The anchor is an index, so its item is recognised by its data after the sort.
    LPARAM anchorData =
        s.anchor >= 0 && s.anchor < Count(s) ? s.items[static_cast<size_t>(s.anchor)].data : 0;
    const bool hadAnchor = s.anchor >= 0 && s.anchor < Count(s);
    // Whole items move, so selection, focus and checks go with them; equal items keep their order.
    // The callback gets the item data, not indexes.
    std::stable_sort(s.items.begin(), s.items.end(), [&](const Item& a, const Item& b) {
      return compare(a.data, b.data, static_cast<LPARAM>(wp)) < 0;
    });
    if (hadAnchor)
      for (int i = 0; i < Count(s); ++i)
        if (s.items[static_cast<size_t>(i)].data == anchorData) s.anchor = i;
    Redraw(wnd, s);
    return TRUE;
  }
  default:
    break;
  }
  return std::nullopt;
}

// The column messages, and the header that shows the columns.
std::optional<LRESULT> ColumnMessage(HWND wnd, ListViewState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const int index = static_cast<int>(wp);
  const bool validColumn = index >= 0 && index < static_cast<int>(s.columns.size());
  switch (msg) {
  case LVM_INSERTCOLUMNA:
  case LVM_INSERTCOLUMNW: {
    Column c;
    vctl::WithMessageStruct<LVCOLUMNT>(msg == LVM_INSERTCOLUMNA, lp,
                                       [&](const auto& lc) { TakeColumn(c, lc); });
    // The first column's text is always on the left.
    const int at = std::clamp(index, 0, static_cast<int>(s.columns.size()));
    if (at == 0) c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;
    s.columns.insert(s.columns.begin() + at, c);
    HDITEMW hi{};
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.pszText = c.text.data();
    hi.cxy = c.width;
    hi.fmt = c.fmt & LVCFMT_JUSTIFYMASK;
    SendMessageW(s.header, HDM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hi));
    // Later texts move up a place: a new column 2 puts an empty entry at 1. Items with fewer
    // entries need none.
    for (Item& item : s.items)
      if (at > 0 && static_cast<size_t>(at) <= item.subItems.size())
        item.subItems.insert(item.subItems.begin() + (at - 1), std::u16string());
    Redraw(wnd, s);
    return at;
  }
  case LVM_SETCOLUMNA:
  case LVM_SETCOLUMNW:
    if (!validColumn) return FALSE;
    vctl::WithMessageStruct<LVCOLUMNT>(msg == LVM_SETCOLUMNA, lp, [&](const auto& lc) {
      TakeColumn(s.columns[static_cast<size_t>(index)], lc);
    });
    SyncHeader(s, index);
    Redraw(wnd, s);
    return TRUE;
  case LVM_GETCOLUMNA:
  case LVM_GETCOLUMNW: {
    if (!validColumn) return FALSE;
    const Column& c = s.columns[static_cast<size_t>(index)];
    vctl::WithMessageStruct<LVCOLUMNT>(msg == LVM_GETCOLUMNA, lp, [&](auto& lc) {
      if (lc.mask & LVCF_FMT) lc.fmt = c.fmt;
      if (lc.mask & LVCF_WIDTH) lc.cx = c.width;
      if (lc.mask & LVCF_TEXT) vctl::CopyMessageText(c.text, lc.pszText, lc.cchTextMax);
      if (lc.mask & LVCF_SUBITEM) lc.iSubItem = index;
    });
    return TRUE;
  }
  case LVM_DELETECOLUMN:
    if (!validColumn) return FALSE;
    s.columns.erase(s.columns.begin() + index);
    SendMessageW(s.header, HDM_DELETEITEM, wp, 0);
    for (Item& item : s.items)
      if (index > 0 && static_cast<size_t>(index) <= item.subItems.size())
        item.subItems.erase(item.subItems.begin() + (index - 1));
    Redraw(wnd, s);
    return TRUE;
  case LVM_GETCOLUMNWIDTH:
    if (!validColumn) return 0;
    return s.columns[static_cast<size_t>(index)].width;
  case LVM_SETCOLUMNWIDTH:
    if (!validColumn) return FALSE;
    // The cast to short brings back the sign, so 0xFFFF arrives as -1, LVSCW_AUTOSIZE.
    SetColumnWidth(wnd, s, index, static_cast<short>(LOWORD(static_cast<uintptr_t>(lp))));
    return TRUE;
  case LVM_GETHEADER:
    return reinterpret_cast<LRESULT>(s.header);
  default:
    break;
  }
  return std::nullopt;
}

// The messages of the view: colours, image lists, item rectangles and hit tests, scrolling,
// label editing and the extended styles.
std::optional<LRESULT> ViewMessage(HWND wnd, ListViewState& s, UINT msg, WPARAM wp, LPARAM lp) {
  const int index = static_cast<int>(wp);
  const bool valid = index >= 0 && index < Count(s);
  switch (msg) {
  case LVM_GETBKCOLOR:
    return s.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s.bk;
  case LVM_SETBKCOLOR:
    s.bk = static_cast<COLORREF>(lp);
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case LVM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(wp == LVSIL_NORMAL  ? s.large
                                     : wp == LVSIL_SMALL ? s.small
                                                         : s.stateImages);
  case LVM_SETIMAGELIST: {
    // Any kind but normal and small goes to the state images. The redraw follows because icon
    // sizes enter into the cell size.
    HIMAGELIST& list = wp == LVSIL_NORMAL ? s.large : wp == LVSIL_SMALL ? s.small : s.stateImages;
    HIMAGELIST old = list;
    list = reinterpret_cast<HIMAGELIST>(lp);
    Redraw(wnd, s);
    return reinterpret_cast<LRESULT>(old);
  }
  case LVM_GETITEMRECT: {
    if (!valid) return FALSE;
    // The caller names the wanted part in left, which is read before the rectangle is overwritten.
    auto* r = reinterpret_cast<RECT*>(lp);
    ItemParts p = PartsOf(wnd, s, index);
    *r = r->left == LVIR_ICON ? p.icon : r->left == LVIR_LABEL ? p.label : p.bounds;
    return TRUE;
  }
  case LVM_HITTEST: {
    auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
    hi->iItem = HitTest(wnd, s, hi->pt, hi->flags);
    hi->iSubItem = 0;
    return hi->iItem;
  }
  case LVM_ENSUREVISIBLE:
    EnsureVisible(wnd, s, index);
    return TRUE;
  case LVM_SCROLL: {
    SIZE cell = CellSize(wnd, s);
    if (View(wnd) == LVS_REPORT) {
      s.scrollX += index;
      // Distances come in pixels and become whole rows: 40 with 18-pixel rows is 2. Redraw clamps
      // the result.
      s.scrollY += static_cast<int>(lp) / std::max<int>(1, cell.cy);
    } else if (View(wnd) == LVS_LIST) {
      s.scrollX += index / std::max<int>(1, cell.cx);
    } else {
      s.scrollY += static_cast<int>(lp) / std::max<int>(1, cell.cy);
    }
    Redraw(wnd, s);
    return TRUE;
  }
  case LVM_REDRAWITEMS:
    InvalidateRect(wnd, nullptr, TRUE);
    return TRUE;
  case LVM_GETTOPINDEX:
    // Scrolled lines times cells per line: 2 columns of 11 put item 22 first.
    return View(wnd) == LVS_LIST ? s.scrollX * PerLine(wnd, s) : s.scrollY * PerLine(wnd, s);
  case LVM_GETCOUNTPERPAGE:
    return CountPerPage(wnd, s);
  case LVM_EDITLABELA:
  case LVM_EDITLABELW:
    // A negative index cancels the edit and drops its text.
    if (index < 0) {
      if (s.edit) EndEdit(wnd, s, false);
      return 0;
    }
    return reinterpret_cast<LRESULT>(BeginEdit(wnd, s, index));
  case LVM_GETEDITCONTROL:
    return reinterpret_cast<LRESULT>(s.edit);
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    const DWORD old = s.exStyle;
    // A mask of 0 means all bits, so the style is replaced; otherwise the bits outside the mask
    // stay.
    const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
    s.exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
    // Check boxes give every item the unchecked state image.
    if ((s.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
      for (Item& item : s.items)
        if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
    Redraw(wnd, s);
    return old;
  }
  case LVM_GETEXTENDEDLISTVIEWSTYLE:
    return s.exStyle;
  default:
    break;
  }
  return std::nullopt;
}

LRESULT ListViewProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListViewState* s = vctl::AttachState<ListViewState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  LRESULT answered = 0;
  const auto fontSet = [&] {
    // The header shares the font, and the redraw is needed because the font sets the header's
    // height and the cell size.
    if (s->header) SendMessageW(s->header, WM_SETFONT, wp, lp);
    Redraw(wnd, *s);
  };
  if (vctl::PaintAndFontMessage(
          wnd, msg, wp, lp, s->font, [&] { Paint(wnd, *s); }, answered, fontSet))
    return answered;
  for (auto topic : {WindowMessage, ItemMessage, ColumnMessage, ViewMessage})
    if (const std::optional<LRESULT> r = topic(wnd, *s, msg, wp, lp)) return *r;
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

void RegisterListViewClasses() {
  RegisterHeaderClass();
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
  vctl::RegisterCommonClass(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS);
  RegisterComboBoxExClass();
}
