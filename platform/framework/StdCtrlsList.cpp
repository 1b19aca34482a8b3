// The list box (TCustomListBox) over the window system's LISTBOX class, and the items of a
// list box or combo box as a string list kept beside the window (TListBoxStrings); a
// virtual list box takes its items from its events.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/StdCtrlsInternal.h"
#include "platform/win/WinCtrls.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

using namespace stdctrls_detail;

namespace {
// Keeps the strings and objects of a list control in a vector and repeats each change in the
// window while one exists. TListBoxStrings works for list and combo boxes alike, because the
// control gives it the message numbers and a pointer to its sorted flag. Positions in the vector
// and the window must match, since the index is their only link; a new window is filled from the
// vector. A virtual list box bypasses the vector: it has just a count, its events supply the data,
// and the window holds empty placeholders.
constexpr const char* SVirtualListBoxItems = "Items of a virtual list box cannot be changed";
} // namespace

// Null for a combo box and for a list box that isn't virtual; the other methods use this to choose
// between the events and FItems.
TCustomListBox* TListBoxStrings::VirtualOwner() const {
  auto* list = dynamic_cast<TCustomListBox*>(FControl);
  return list && list->IsVirtual() ? list : nullptr;
}

// Valid indexes run from 0 to GetCount() - 1, so an empty list has none. For a virtual list box
// the limit is its FCount.
void TListBoxStrings::Check(int32_t index) const {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

int32_t TListBoxStrings::GetCount() const {
  if (TCustomListBox* list = VirtualOwner()) return list->FCount;
  return static_cast<int32_t>(FItems.size());
}

std::string TListBoxStrings::Get(int32_t index) const {
  Check(index);
  if (TCustomListBox* list = VirtualOwner()) return list->DoGetData(index);
  return FItems[static_cast<size_t>(index)].text;
}

TObject* TListBoxStrings::GetObject(int32_t index) const {
  Check(index);
  if (TCustomListBox* list = VirtualOwner()) return list->DoGetDataObject(index);
  return FItems[static_cast<size_t>(index)].object;
}

void TListBoxStrings::PutObject(int32_t index, TObject* object) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  FItems[static_cast<size_t>(index)].object = object;
  // The window keeps the object as item data beside the copy in FItems. The list stores the
  // pointer without owning it: removing or clearing items deletes no object.
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.setData, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(object));
}

void TListBoxStrings::Put(int32_t index, const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  // Fetched before Delete, which drops the object together with the text.
  TObject* o = GetObject(index);
  Delete(index);
  // The sorted place is looked up after the deletion, so it fits the shortened list. With "a",
  // "c", "d", putting "e" at 0 leaves "c", "d" and gives index 2.
  InsertObject(*FSorted ? SortedIndex(s) : index, s, o);
}

// Gives the place after all items that sort before or equal to s, so equal texts keep the order
// they were added in: "b" into "a", "b", "b", "c" gives 3. FItems must already be sorted, as the
// scan stops at the first greater item.
int32_t TListBoxStrings::SortedIndex(const std::string& s) const {
  int32_t i = 0;
  std::u16string w = AnsiToWide(s);
  while (i < GetCount() &&
         LocaleCompareStrings(AnsiToWide(FItems[static_cast<size_t>(i)].text), w, false) <= 0)
    ++i;
  return i;
}

int32_t TListBoxStrings::Add(const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  // Without a window, or unsorted, this class decides the place. Insert works out the sorted index
  // again and gets the same value.
  if (!*FSorted || !FControl->HandleAllocated()) {
    int32_t index = *FSorted ? SortedIndex(s) : GetCount();
    Insert(index, s);
    return index;
  }
  // The window keeps its items sorted: it decides the place.
  LRESULT index =
      SendMessageA(FControl->GetHandle(), FMessages.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
  // LB_ERR and LB_ERRSPACE are negative. Throwing before ItemInserted leaves FItems as it was, in
  // step with the window.
  if (index < 0) throw EOutOfResources("Unable to insert a line");
  ItemInserted(static_cast<int32_t>(index), s);
  return static_cast<int32_t>(index);
}

// Records an item the window already holds, so it sends no message. The index may equal the count,
// which appends.
void TListBoxStrings::ItemInserted(int32_t index, const std::string& s) {
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
}

void TListBoxStrings::Insert(int32_t index, const std::string& s) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  // A sorted list ignores the caller's place, though the index still has to pass the range check
  // above.
  if (*FSorted) index = SortedIndex(s);
  FItems.insert(FItems.begin() + index, Item{s, nullptr});
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.insert, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(s.c_str()));
}

void TListBoxStrings::Delete(int32_t index) {
  if (VirtualOwner()) throw EStringListError(SVirtualListBoxItems);
  Check(index);
  FItems.erase(FItems.begin() + index);
  if (FControl->HandleAllocated())
    SendMessageA(FControl->GetHandle(), FMessages.remove, static_cast<WPARAM>(index), 0);
}

void TListBoxStrings::Clear() {
  // A virtual list box is emptied by its count.
  if (TCustomListBox* list = VirtualOwner()) {
    list->SetCount(0);
    return;
  }
  FItems.clear();
  if (FControl->HandleAllocated()) SendMessageA(FControl->GetHandle(), FMessages.reset, 0, 0);
}

int32_t TListBoxStrings::IndexOf(const std::string& s) const {
  if (TCustomListBox* list = VirtualOwner()) return list->DoFindData(s);
  // The exact match without case, as the control's window finds it.
  std::u16string w = AnsiToWide(s);
  // The first match wins, and -1 means not found.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (LocaleCompareStrings(AnsiToWide(FItems[static_cast<size_t>(i)].text), w, false) == 0)
      return i;
  return -1;
}

// Expects an empty window, as right after creation. Inserting by index keeps the order of FItems
// even in a window with the sort style, so FItems must be sorted beforehand if the list is.
void TListBoxStrings::FillWindow() {
  HWND h = FControl->GetHandle();
  for (size_t i = 0; i < FItems.size(); ++i) {
    SendMessageA(h, FMessages.insert, i, reinterpret_cast<LPARAM>(FItems[i].text.c_str()));
    SendMessageA(h, FMessages.setData, i, reinterpret_cast<LPARAM>(FItems[i].object));
  }
}

// Orders FItems alone and leaves the window untouched, so the caller has to recreate the window
// afterwards. Items that compare equal keep their order.
void TListBoxStrings::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const Item& a, const Item& b) {
    return LocaleCompareStrings(AnsiToWide(a.text), AnsiToWide(b.text), false) < 0;
  });
}

// FItems gets the LISTBOX messages and the address of FSorted, so it sees a change of the flag at
// once; the combo box passes its CB_ counterparts.
TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner),
      FItems(this,
             {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETITEMDATA},
             &FSorted) {
  FWidth = 121;
  FHeight = 97;
  SetTabStop(true);
  FColor = clWindow;
  FBrush.SetColor(FColor);
}

void TCustomListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  CreateSubClass(p, "LISTBOX");
  // LBS_NOTIFY is needed for the selection and double-click notifications that CNCommand handles.
  p.Style |= LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
  if (FMultiSelect) p.Style |= ExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  // The virtual styles draw their items from OnData (or OnDrawItem) and are never sorted.
  if (FStyle != TListBoxStyle::lbStandard) p.Style |= LBS_OWNERDRAWFIXED;
  if (FSorted && !IsVirtual()) p.Style |= LBS_SORT;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (FItemHeight > 0) SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  if (IsVirtual())
    FillVirtualWindow();
  else
    FItems.FillWindow();
  // Comes after the filling, since an index can't be selected before its item exists.
  if (FSavedIndex >= 0) SetItemIndex(FSavedIndex);
}

void TCustomListBox::FillVirtualWindow() {
  // SetCount calls this on a window that already has entries, so they are removed first, and the
  // selection goes with them.
  SendMessageA(FHandle, LB_RESETCONTENT, 0, 0);
  // The empty strings only give the window its number of items, for scrolling and selection; their
  // texts come from DoGetData.
  for (int32_t i = 0; i < FCount; ++i)
    SendMessageA(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

void TCustomListBox::SetCount(int32_t value) {
  // Ignored unless the list box is virtual. Setting the same count again does nothing, so it can't
  // serve to refresh changed data.
  if (!IsVirtual() || value == FCount) return;
  // FCount is set before the window is filled, because FillVirtualWindow and the index checks read
  // it. A negative count becomes 0.
  FCount = std::max(value, 0);
  if (FHandle) FillVirtualWindow();
}

// Without an OnData handler the text is empty.
std::string TCustomListBox::DoGetData(int32_t index) {
  std::string data;
  if (OnData) OnData(this, index, data);
  return data;
}

TObject* TCustomListBox::DoGetDataObject(int32_t index) {
  TObject* object = nullptr;
  if (OnDataObject) OnDataObject(this, index, object);
  return object;
}

// Returns -1 when there is no handler; WndProc turns that into LB_ERR.
int32_t TCustomListBox::DoFindData(const std::string& data) {
  return OnDataFind ? OnDataFind(this, data) : -1;
}

void TCustomListBox::DestroyWnd() {
  // Saved while the window still exists, because afterwards GetItemIndex can only return
  // FSavedIndex.
  if (FHandle) FSavedIndex = GetItemIndex();
  TWinControl::DestroyWnd();
}

int32_t TCustomListBox::GetItemIndex() {
  if (!FHandle) return FSavedIndex;
  // With multiple selection this is the item with the caret, which need not be selected.
  if (FMultiSelect) return static_cast<int32_t>(SendMessageA(FHandle, LB_GETCARETINDEX, 0, 0));
  return static_cast<int32_t>(SendMessageA(FHandle, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int32_t value) {
  if (!FHandle) {
    FSavedIndex = value;
    return;
  }
  if (FMultiSelect) {
    // Index -1 with FALSE deselects every item, so value ends up as the only one selected.
    // LB_SETCURSEL is for single-selection list boxes, hence the separate branch.
    SendMessageA(FHandle, LB_SETSEL, FALSE, -1);
    if (value >= 0) SendMessageA(FHandle, LB_SETSEL, TRUE, value);
    SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(value), 0);
  } else {
    SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
  }
}

bool TCustomListBox::GetSelected(int32_t index) {
  if (index < 0 || index >= FItems.GetCount()) throw EListError(Format(SListIndexError, {index}));
  // LB_GETSEL gives a positive number for a selected item, 0 for others and LB_ERR, which is
  // negative, on failure; testing for > 0 counts a failure as not selected.
  return SendMessageA(GetHandle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int32_t index, bool value) {
  if (index < 0 || index >= FItems.GetCount()) throw EListError(Format(SListIndexError, {index}));
  // With multiple selection the other items keep their state. With single selection, deselecting
  // acts only when index is the current item: with item 3 selected, SetSelected(5, false) changes
  // nothing.
  if (FMultiSelect)
    SendMessageA(GetHandle(), LB_SETSEL, value, index);
  else if (value)
    SetItemIndex(index);
  else if (GetItemIndex() == index)
    SetItemIndex(-1);
}

int32_t TCustomListBox::GetSelCount() {
  // LB_GETSELCOUNT fails for a single-selection list box, so the count comes from the current
  // index.
  if (!FMultiSelect) return GetItemIndex() >= 0 ? 1 : 0;
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETSELCOUNT, 0, 0));
}

int32_t TCustomListBox::GetTopIndex() {
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int32_t value) {
  SendMessageA(GetHandle(), LB_SETTOPINDEX, static_cast<WPARAM>(value), 0);
}

int32_t TCustomListBox::GetItemHeight() {
  // The stored height answers when there is no window; otherwise, or when no height was set, the
  // window is asked.
  if (!FHandle && FItemHeight > 0) return FItemHeight;
  return static_cast<int32_t>(SendMessageA(GetHandle(), LB_GETITEMHEIGHT, 0, 0));
}

void TCustomListBox::SetItemHeight(int32_t value) {
  FItemHeight = value;
  if (FHandle) SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, value);
}

void TCustomListBox::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  // The window keeps the items in order with the style of a sorted list.
  if (value) FItems.Sort();
  // Follows the sorting, as the new window takes both its style and its items from the fields
  // changed above.
  RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (value == FMultiSelect) return;
  FMultiSelect = value;
  RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
  if (value == FStyle) return;
  // The strings in FItems survive a switch to a virtual style: they are neither shown nor changed
  // there, and they are back after a switch to a normal style.
  FStyle = value;
  RecreateWnd();
}

int32_t TCustomListBox::ItemAtPos(POINT p, bool existing) {
  LRESULT r = SendMessageA(GetHandle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  // A non-zero high word marks a point outside the list. With existing set the answer is then -1,
  // otherwise the count, which is the index after the last item.
  if (HIWORD(static_cast<uintptr_t>(r)) != 0) return existing ? -1 : FItems.GetCount();
  return LOWORD(static_cast<uintptr_t>(r));
}

RECT TCustomListBox::ItemRect(int32_t index) {
  // Starts as an empty rectangle, so the result is defined even if the message fills in nothing.
  RECT r{0, 0, 0, 0};
  SendMessageA(GetHandle(), LB_GETITEMRECT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomListBox::CNCommand(TMessage& m) {
  switch (HIWORD(m.WParam)) {
  // The window sends this for the user's selections and not for LB_SETCURSEL, so SetItemIndex
  // doesn't lead to Click.
  case LBN_SELCHANGE:
    Click();
    break;
  case LBN_DBLCLK:
    DblClick();
    break;
  default:
    break;
  }
}

void TCustomListBox::WndProc(TMessage& m) {
  // The window of a virtual list box has only placeholders, so searches and text requests are
  // answered here from the events.
  if (IsVirtual() && FHandle) {
    const bool unicode = IsWindowUnicode(FHandle);
    switch (m.Msg) {
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      // The string in the window's character set, found by OnDataFind.
      const std::string text = !m.LParam ? std::string()
                               : unicode ? WideToAnsi(reinterpret_cast<const char16_t*>(m.LParam))
                                         : std::string(reinterpret_cast<const char*>(m.LParam));
      const int32_t found = DoFindData(text);
      // A handler may return an index the list doesn't have: with FCount 5, both -1 and 5 become
      // LB_ERR.
      m.Result = found >= 0 && found < FCount ? found : LB_ERR;
      return;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      const auto index = static_cast<int32_t>(m.WParam);
      // DoGetData hands the index straight to OnData, so it is checked here first.
      if (index < 0 || index >= FCount) {
        m.Result = LB_ERR;
        return;
      }
      const std::string text = DoGetData(index);
      if (unicode) {
        const std::u16string wide = AnsiToWide(text);
        // One more character than the size is copied, to include the terminating null, while the
        // result leaves it out: "abc" copies 4 and returns 3. The caller's buffer must have room
        // for it. LB_GETTEXTLEN takes the same path without copying.
        if (m.Msg == LB_GETTEXT)
          std::copy(wide.c_str(), wide.c_str() + wide.size() + 1,
                    reinterpret_cast<char16_t*>(m.LParam));
        m.Result = static_cast<LRESULT>(wide.size());
      } else {
        if (m.Msg == LB_GETTEXT)
          std::copy(text.c_str(), text.c_str() + text.size() + 1,
                    reinterpret_cast<char*>(m.LParam));
        m.Result = static_cast<LRESULT>(text.size());
      }
      return;
    }
    default:
      break;
    }
  }
  if (m.Msg == CN_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = OwnerDrawStateOf(di->itemState);
    auto index = static_cast<int32_t>(di->itemID);
    // The brush and font already have the item's colours when the function runs, so FillRect
    // paints the highlight as well. OnDrawItem replaces the default drawing entirely.
    DrawOwnerDrawnItem(FCanvas, &FFont, FColor, *di, state, (state & odSelected) != 0, [&] {
      if (OnDrawItem) {
        OnDrawItem(this, index, di->rcItem, state);
      } else {
        FCanvas.FillRect(di->rcItem);
        // An empty list box can ask for item -1 to show the focus, so the text is drawn only for a
        // real index.
        if (index >= 0 && index < FItems.GetCount())
          FCanvas.TextOut(di->rcItem.left + 2, di->rcItem.top, FItems.Get(index));
      }
    });
    m.Result = 1;
    return;
  }
  if (m.Msg == CN_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    // Without a height set by the program, the one the window proposes in the structure stays.
    if (FItemHeight > 0) mi->itemHeight = static_cast<UINT>(FItemHeight);
    m.Result = 1;
    return;
  }
  TWinControl::WndProc(m);
}
