// The extended combo box (ComboBoxEx32): a combo box whose items carry an image, an image
// for the selected state, an overlay and an indent. The window holds an owner-drawn
// COMBOBOX child of the same kind (drop-down, drop-down list or simple) that keeps the
// texts, the current item and the keyboard; the extended box draws the items (indent,
// image, text) and, in the styles with an edit field, the current item's image in front
// of the edit. The child's notifications reach the parent as the extended box's own.
#include "platform/win/CommCtrlListView.h"

#include "platform/win/CtrlInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

constexpr LPCWSTR kProp = u"VellumorComboEx";
// Holds the child's own window procedure, to which ComboHookProc passes on every message.
constexpr LPCWSTR kComboProcProp = u"VellumorComboExComboProc";
constexpr int kComboId = 1000;
constexpr int kImageGap = 4;
constexpr int kTextPad = 2;

// What the child cannot store for an item; the text is not here but in the child. -1 means no
// image or overlay.
struct ExItem {
  int image = -1;
  int selectedImage = -1;
  int overlay = -1;
  int indent = 0;
  LPARAM data = 0;
};

// items runs parallel to the child's strings: the same index is the same item, so an insertion,
// deletion or reset has to reach both. The image list belongs to the caller and is not destroyed
// here.
struct ComboExState {
  std::vector<ExItem> items;
  HIMAGELIST images = nullptr;
  HWND combo = nullptr;
  HFONT font = nullptr;
};

ComboExState* StateOf(HWND wnd) {
  return vctl::StateOf<ComboExState>(wnd, kProp);
}

// The low two style bits hold the combo box kind as a number, so they are compared as a whole
// rather than bit by bit.
DWORD Kind(HWND wnd) {
  return static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)) & 3;
}

bool HasEdit(HWND wnd) {
  return Kind(wnd) == CBS_DROPDOWN || Kind(wnd) == CBS_SIMPLE;
}

SIZE ImageSize(const ComboExState& s) {
  int w = 0, h = 0;
  if (s.images) ImageList_GetIconSize(s.images, &w, &h);
  return SIZE{w, h};
}

HWND EditOf(const ComboExState& s) {
  return s.combo ? GetDlgItem(s.combo, kComboEditId) : nullptr;
}

// Gives -1 both when nothing is selected and when there is no child.
int Current(const ComboExState& s) {
  return s.combo ? static_cast<int>(SendMessageW(s.combo, CB_GETCURSEL, 0, 0)) : -1;
}

// The text of the child combo box's item index.
std::u16string ComboItemText(HWND combo, int index) {
  const int length =
      static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
  // One unit more than the length, for the terminator that CB_GETLBTEXT writes; the resize below
  // drops it. An invalid index answers with a negative length and so yields an empty text.
  std::u16string text(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max(0, length)));
  return text;
}

// Draws item index (-1: none) in r: its indent (not in the field), image and text.
void DrawItem(const ComboExState& s, HDC dc, int index, RECT r, UINT state, HWND combo) {
  const bool selected = state & ODS_SELECTED;
  const bool field = state & ODS_COMBOBOXEDIT;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  // An empty selection field is drawn with index -1, so background and focus are all there is to
  // show.
  if (index < 0 || static_cast<size_t>(index) >= s.items.size()) {
    if (state & ODS_FOCUS) DrawFocusRect(dc, &r);
    return;
  }
  const ExItem& item = s.items[static_cast<size_t>(index)];
  int x = r.left + 2 + (field ? 0 : item.indent * CBEIndentWidth);
  const SIZE image = ImageSize(s);
  // Without an image for the selected state, the normal one is used.
  const int shown = selected && item.selectedImage >= 0 ? item.selectedImage : item.image;
  if (s.images && shown >= 0) {
    const int y = r.top + (r.bottom - r.top - image.cy) / 2;
    ImageList_Draw(s.images, shown, dc, x, y, ILD_TRANSPARENT);
    // The overlay goes on top at the same spot, so it must be drawn second.
    if (item.overlay >= 0) ImageList_Draw(s.images, item.overlay, dc, x, y, ILD_TRANSPARENT);
  }
  // The room is left even for an item without an image, so the texts line up.
  if (s.images) x += image.cx + kImageGap;
  const std::u16string text = ComboItemText(combo, index);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // Only the text is highlighted, as in the list of any combo box with images.
  RECT t{x, r.top, std::min<int>(r.right, x + extent.cx + 2 * kTextPad), r.bottom};
  if (selected) FillRect(dc, &t, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // The highlight is wider than the text by the pad on both sides; the text starts after the left
  // one.
  RECT inner{t.left + kTextPad, t.top, t.right, t.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (state & ODS_FOCUS) DrawFocusRect(dc, &t);
}

// In the styles with an edit field, the field's front shows the current item's image.
int EditIndent(const ComboExState& s) {
  // Images 16 pixels wide give 16 + 4 + 2 = 22; without an image list the edit is not indented.
  return s.images ? ImageSize(s).cx + kImageGap + 2 : 0;
}

// Moves the edit's left side to the indent and leaves its right side in place. An edit at 3, 150
// wide, with indent 22 becomes 131 wide, and both end at 153.
void PlaceEdit(HWND ex, const ComboExState& s) {
  HWND edit = EditOf(s);
  if (!edit || !HasEdit(ex)) return;
  RECT r;
  GetWindowRect(edit, &r);
  POINT origin{r.left, r.top};
  ScreenToClient(s.combo, &origin);
  const int indent = EditIndent(s);
  // Already in place, so a repeated WM_SIZE or WM_SETFONT costs no move or repaint.
  if (origin.x == indent) return;
  const int width = r.right - r.left + origin.x - indent;
  MoveWindow(edit, indent, origin.y, std::max(0, width), r.bottom - r.top, TRUE);
}

// Paints straight into the child's window, in the space PlaceEdit freed. The child knows nothing
// of this image, so it has to be drawn again after each paint or change of selection.
void PaintFieldImage(HWND ex, const ComboExState& s) {
  HWND edit = EditOf(s);
  if (!edit || !HasEdit(ex) || !s.images) return;
  RECT er;
  GetWindowRect(edit, &er);
  const int height = er.bottom - er.top;
  HDC dc = GetDC(s.combo);
  RECT gap{2, 2, EditIndent(s), height - 2};
  // The old image is wiped first, in the colour that suits the enabled or disabled field.
  FillRect(dc, &gap, GetSysColorBrush(IsWindowEnabled(ex) ? COLOR_WINDOW : COLOR_BTNFACE));
  const int cur = Current(s);
  if (cur >= 0 && static_cast<size_t>(cur) < s.items.size()) {
    const ExItem& item = s.items[static_cast<size_t>(cur)];
    const SIZE image = ImageSize(s);
    // The field shows the normal image, not the one for the selected state.
    if (item.image >= 0) {
      const int y = (height - image.cy) / 2;
      ImageList_Draw(s.images, item.image, dc, 3, y, ILD_TRANSPARENT);
      if (item.overlay >= 0) ImageList_Draw(s.images, item.overlay, dc, 3, y, ILD_TRANSPARENT);
    }
  }
  ReleaseDC(s.combo, dc);
}

// The child combo box's procedure in front of its own: keeps the edit behind the image.
LRESULT ComboHookProc(HWND combo, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<WNDPROC>(GetPropW(combo, kComboProcProp));
  // The child's own handling comes first: it lays out the edit and paints the field, and the work
  // below then corrects the result. In the opposite order it would be undone.
  LRESULT r = CallWindowProcW(proc, combo, msg, wp, lp);
  HWND ex = GetParent(combo);
  ComboExState* s = ex ? StateOf(ex) : nullptr;
  // The hook can run while the parent has no state; the child's answer is then enough.
  if (!s) return r;
  switch (msg) {
  // Both can make the child lay out its edit again, over the image's space.
  case WM_SIZE:
  case WM_SETFONT:
    PlaceEdit(ex, *s);
    break;
  case WM_PAINT:
  case CB_SETCURSEL:
    PaintFieldImage(ex, *s);
    break;
  default:
    break;
  }
  return r;
}

// Copies only the fields named in the mask. A new item therefore keeps its defaults for the rest,
// and SetItem leaves the others as they were.
template <class Char>
void TakeItem(ExItem& item, const COMBOBOXEXITEMT<Char>& ci) {
  if (ci.mask & CBEIF_IMAGE) item.image = ci.iImage;
  if (ci.mask & CBEIF_SELECTEDIMAGE) item.selectedImage = ci.iSelectedImage;
  if (ci.mask & CBEIF_OVERLAY) item.overlay = ci.iOverlay;
  if (ci.mask & CBEIF_INDENT) item.indent = std::max(0, ci.iIndent);
  if (ci.mask & CBEIF_LPARAM) item.data = ci.lParam;
}

template <class Char>
LRESULT InsertItem(HWND wnd, ComboExState& s, const COMBOBOXEXITEMT<Char>& ci) {
  const int count = static_cast<int>(s.items.size());
  // An index that is negative or past the end appends: with 3 items, both -1 and 7 become 3.
  const int at = ci.iItem < 0 || ci.iItem > count ? count : static_cast<int>(ci.iItem);
  const std::u16string text = (ci.mask & CBEIF_TEXT) ? vctl::MessageText(ci.pszText) : u"";
  LRESULT r = SendMessageW(s.combo, CB_INSERTSTRING, static_cast<WPARAM>(at),
                           reinterpret_cast<LPARAM>(text.c_str()));
  // If the child refuses the string nothing is added to items, so the two lists stay parallel.
  if (r < 0) return -1;
  ExItem item;
  TakeItem(item, ci);
  s.items.insert(s.items.begin() + at, item);
  InvalidateRect(wnd, nullptr, TRUE);
  return at;
}

template <class Char>
LRESULT SetItem(HWND wnd, ComboExState& s, const COMBOBOXEXITEMT<Char>& ci) {
  const int count = static_cast<int>(s.items.size());
  // Item -1 is the edit field's text.
  if (ci.iItem == -1) {
    if (ci.mask & CBEIF_TEXT) SetWindowTextW(s.combo, vctl::MessageText(ci.pszText).c_str());
    return TRUE;
  }
  if (ci.iItem < 0 || ci.iItem >= count) return FALSE;
  const auto at = static_cast<size_t>(ci.iItem);
  TakeItem(s.items[at], ci);
  if (ci.mask & CBEIF_TEXT) {
    // Read before the string is replaced, since deleting the current string makes the child lose
    // its selection.
    const int cur = Current(s);
    const std::u16string text = vctl::MessageText(ci.pszText);
    SendMessageW(s.combo, CB_DELETESTRING, at, 0);
    SendMessageW(s.combo, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(text.c_str()));
    // Selects the replaced item again; the message passes through the hook, which also repaints
    // the field's image.
    if (cur == static_cast<int>(at)) SendMessageW(s.combo, CB_SETCURSEL, at, 0);
  }
  InvalidateRect(s.combo, nullptr, TRUE);
  InvalidateRect(wnd, nullptr, TRUE);
  return TRUE;
}

// Fills in the fields the mask asks for, fetching the text from the child, and leaves the others
// in ci untouched.
template <class Char>
LRESULT GetItem(ComboExState& s, COMBOBOXEXITEMT<Char>& ci) {
  const int count = static_cast<int>(s.items.size());
  if (ci.iItem < 0 || ci.iItem >= count) return FALSE;
  const ExItem& item = s.items[static_cast<size_t>(ci.iItem)];
  if (ci.mask & CBEIF_IMAGE) ci.iImage = item.image;
  if (ci.mask & CBEIF_SELECTEDIMAGE) ci.iSelectedImage = item.selectedImage;
  if (ci.mask & CBEIF_OVERLAY) ci.iOverlay = item.overlay;
  if (ci.mask & CBEIF_INDENT) ci.iIndent = item.indent;
  if (ci.mask & CBEIF_LPARAM) ci.lParam = item.data;
  if (ci.mask & CBEIF_TEXT)
    vctl::CopyMessageText(ComboItemText(s.combo, static_cast<int>(ci.iItem)), ci.pszText,
                          ci.cchTextMax);
  return TRUE;
}

LRESULT ComboExProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  ComboExState* s = vctl::AttachState<ComboExState>(wnd, msg, kProp);
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  switch (msg) {
  case WM_CREATE: {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // A box created disabled needs a disabled child; later changes arrive through WM_ENABLE.
    const DWORD own = static_cast<DWORD>(cs->style);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | Kind(wnd) | CBS_OWNERDRAWFIXED |
                        CBS_HASSTRINGS | CBS_AUTOHSCROLL | (own & WS_DISABLED);
    // The child is as high as the box: its list drops right under the selection field.
    s->combo = CreateWindowExW(0, u"COMBOBOX", u"", style, 0, 0, cs->cx, cs->cy, wnd,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kComboId)), nullptr,
                               nullptr);
    // Answering -1 to WM_CREATE makes the window's creation fail.
    if (!s->combo) return -1;
    // The original procedure must be stored before the hook is installed, because the hook looks
    // it up for each message it receives.
    SetPropW(s->combo, kComboProcProp,
             reinterpret_cast<HANDLE>(GetWindowLongPtrW(s->combo, GWL_WNDPROC)));
    SetWindowLongPtrW(s->combo, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ComboHookProc));
    PlaceEdit(wnd, *s);
    return 0;
  }
  case WM_SIZE:
    if (s->combo) MoveWindow(s->combo, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    // The child covers the window and does the drawing, but the region must still be validated or
    // WM_PAINT would keep coming.
    BeginPaint(wnd, &ps);
    EndPaint(wnd, &ps);
    return 0;
  }
  case WM_SETFONT:
    s->font = reinterpret_cast<HFONT>(wp);
    SendMessageW(s->combo, WM_SETFONT, wp, lp);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(s->font);
  case WM_GETDLGCODE:
    return s->combo ? SendMessageW(s->combo, msg, wp, lp) : 0;
  case WM_SETFOCUS:
    // The window does not keep the focus itself: typing goes to the edit where there is one,
    // otherwise to the child.
    SetFocus(HasEdit(wnd) && EditOf(*s) ? EditOf(*s) : s->combo);
    return 0;
  case WM_ENABLE:
    EnableWindow(s->combo, wp != 0);
    return 0;
  case WM_SETTEXT:
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH:
    // The window's text is the child's. During creation, before the child exists, the default
    // handling answers.
    return s->combo ? SendMessageW(s->combo, msg, wp, lp) : DefWindowProcW(wnd, msg, wp, lp);
  case WM_MEASUREITEM: {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    const int textHeight = vctl::FontHeight(nullptr, vctl::ControlFont(s->font));
    // Room for the taller of text and image, plus 2: a 13 pixel font with 16 pixel images gives
    // 18.
    mi->itemHeight = static_cast<UINT>(std::max<int>(textHeight, ImageSize(*s).cy) + 2);
    return TRUE;
  }
  case WM_DRAWITEM: {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    // The item is measured and drawn with the same font, and the previous one is put back, since
    // the device context is the child's.
    HGDIOBJ old = SelectObject(di->hDC, vctl::ControlFont(s->font));
    DrawItem(*s, di->hDC, static_cast<int>(di->itemID), di->rcItem, di->itemState, di->hwndItem);
    SelectObject(di->hDC, old);
    return TRUE;
  }
  case WM_COMMAND:
    // The child's notifications are the extended box's own.
    if (reinterpret_cast<HWND>(lp) == s->combo) {
      // The image is brought up to date before the parent hears of the new selection. The parent
      // then receives this window's id and handle in place of the child's.
      if (HIWORD(wp) == CBN_SELCHANGE) PaintFieldImage(wnd, *s);
      if (HWND parent = GetParent(wnd))
        return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), HIWORD(wp)),
                            reinterpret_cast<LPARAM>(wnd));
    }
    return 0;
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORSTATIC:
    // The parent is asked for colours with this window's handle, as it does not know the child.
    if (HWND parent = GetParent(wnd))
      return SendMessageW(parent, msg, wp, reinterpret_cast<LPARAM>(wnd));
    return 0;
  case CBEM_SETIMAGELIST: {
    HIMAGELIST old = s->images;
    s->images = reinterpret_cast<HIMAGELIST>(lp);
    // The items grow to the images' height.
    MEASUREITEMSTRUCT mi{};
    // Calls the procedure directly to reuse its height calculation; images must already be set,
    // since that depends on them.
    ComboExProc(wnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    SendMessageW(s->combo, CB_SETITEMHEIGHT, 0, static_cast<LPARAM>(mi.itemHeight));
    // Index -1 stands for the selection field; the call before sets the height of the list items.
    SendMessageW(s->combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 static_cast<LPARAM>(mi.itemHeight));
    // The indent follows the width of the new images.
    PlaceEdit(wnd, *s);
    InvalidateRect(s->combo, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
  }
  case CBEM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(s->images);
  case CBEM_GETCOMBOCONTROL:
    return reinterpret_cast<LRESULT>(s->combo);
  case CBEM_GETEDITCONTROL:
    return reinterpret_cast<LRESULT>(HasEdit(wnd) ? EditOf(*s) : nullptr);
  case CBEM_INSERTITEMA:
    return InsertItem(wnd, *s, *reinterpret_cast<const COMBOBOXEXITEMA*>(lp));
  case CBEM_INSERTITEMW:
    return InsertItem(wnd, *s, *reinterpret_cast<const COMBOBOXEXITEMW*>(lp));
  case CBEM_SETITEMA:
    return SetItem(wnd, *s, *reinterpret_cast<const COMBOBOXEXITEMA*>(lp));
  case CBEM_SETITEMW:
    return SetItem(wnd, *s, *reinterpret_cast<const COMBOBOXEXITEMW*>(lp));
  case CBEM_GETITEMA:
    return GetItem(*s, *reinterpret_cast<COMBOBOXEXITEMA*>(lp));
  case CBEM_GETITEMW:
    return GetItem(*s, *reinterpret_cast<COMBOBOXEXITEMW*>(lp));
  case CBEM_DELETEITEM: {
    const auto index = static_cast<size_t>(wp);
    // A negative index turns into a huge unsigned value and fails this test too.
    if (index >= s->items.size()) return CB_ERR;
    s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(index));
    return SendMessageW(s->combo, CB_DELETESTRING, wp, 0);
  }
  case CB_RESETCONTENT:
    s->items.clear();
    return SendMessageW(s->combo, msg, wp, lp);
  case CB_GETITEMDATA:
    // Item data lives in items, so these two messages are answered here and not passed to the
    // child.
    return wp < s->items.size() ? s->items[wp].data : CB_ERR;
  case CB_SETITEMDATA:
    if (wp >= s->items.size()) return CB_ERR;
    s->items[wp].data = lp;
    return TRUE;
  case CB_ADDSTRING:
  // Plain combo box calls take the same path as CBEM_INSERTITEM, so each string gets its entry in
  // items; CB_ADDSTRING uses -1 to append.
  case CB_INSERTSTRING: {
    COMBOBOXEXITEMW ci{};
    ci.mask = CBEIF_TEXT;
    ci.iItem = msg == CB_ADDSTRING ? -1 : static_cast<intptr_t>(wp);
    // A writable copy, because pszText is not const; it lives until InsertItem has returned.
    std::u16string text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
    ci.pszText = text.data();
    return InsertItem(wnd, *s, ci);
  }
  default:
    // Every other combo box message is the child's.
    if (msg >= CB_GETEDITSEL && msg <= CB_GETEDITSEL + 0x40 && s->combo)
      return SendMessageW(s->combo, msg, wp, lp);
    break;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

} // namespace

// No redraw styles are needed, as the window paints nothing itself and WM_SIZE resizes the child.
void RegisterComboBoxExClass() {
  vctl::RegisterCommonClass(WC_COMBOBOXEXW, ComboExProc, 0);
}
