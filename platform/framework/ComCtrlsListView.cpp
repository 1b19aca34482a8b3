// The list view of the framework: its columns and items, the window they are shown in,
// and the events from the window's notifications.
#include "platform/framework/ComCtrlsListView.h"

#include "platform/win/CommCtrlListView.h"

#include <algorithm>

namespace {

UINT FormatOf(TAlignment alignment) {
  switch (alignment) {
  case TAlignment::taRightJustify:
    return LVCFMT_RIGHT;
  case TAlignment::taCenter:
    return LVCFMT_CENTER;
  default:
    return LVCFMT_LEFT;
  }
}

// The four results are values of one two-bit field, not separate flags, so they must replace each
// other. SetViewStyle clears LVS_TYPEMASK before it adds the result, while CreateParams adds it to
// a fresh style.
DWORD ViewBits(TViewStyle view) {
  switch (view) {
  case TViewStyle::vsSmallIcon:
    return LVS_SMALLICON;
  case TViewStyle::vsList:
    return LVS_LIST;
  case TViewStyle::vsReport:
    return LVS_REPORT;
  default:
    return LVS_ICON;
  }
}

// The state image of a check box: 1 unchecked, 2 checked.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
// The macro shifts the index left by 12 bits into the LVIS_STATEIMAGEMASK field: 1 gives 0x1000
// and 2 gives 0x2000. GetChecked therefore compares the whole masked field with this value instead
// of testing for a nonzero result.
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

} // namespace

// ---------------------------------------------------------------------------
// Columns

void TListColumn::Changed() {
  // A column that is not in its list has index -1, which UpdateColumn ignores.
  if (TCustomListView* lv = FOwner->GetOwner()) lv->UpdateColumn(GetIndex());
}

void TListColumn::SetCaption(const std::string& value) {
  FCaption = value;
  Changed();
}

// The read also refreshes FWidth. DestroyWnd relies on that to carry a width the user dragged over
// to the next window.
int32_t TListColumn::GetWidth() {
  TCustomListView* lv = FOwner->GetOwner();
  if (lv->HandleAllocated() && lv->GetViewStyle() == TViewStyle::vsReport)
    FWidth = static_cast<int32_t>(
        SendMessageA(lv->GetHandle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(GetIndex()), 0));
  return FWidth;
}

void TListColumn::SetWidth(int32_t value) {
  FWidth = value;
  Changed();
}

void TListColumn::SetAlignment(TAlignment value) {
  FAlignment = value;
  Changed();
}

void TListColumn::SetAutoSize(bool value) {
  FAutoSize = value;
  Changed();
}

// The position is searched for each time, not stored, so adding or deleting columns needs no
// renumbering.
int32_t TListColumn::GetIndex() const {
  auto& v = FOwner->FItems;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return static_cast<int32_t>(i);
  return -1;
}

TListColumn* TListColumns::Add() {
  FItems.push_back(std::make_unique<TListColumn>(this));
  TListColumn* c = FItems.back().get();
  if (FOwner->HandleAllocated()) {
    // The window's column starts with an empty caption and the default width; the setters fill it
    // in later through Changed. The object is already in FItems, so its index is the new size
    // minus one.
    LVCOLUMNA lc{};
    lc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    std::string caption;
    lc.pszText = caption.data();
    lc.cx = c->FWidth;
    SendMessageA(FOwner->GetHandle(), LVM_INSERTCOLUMNA, FItems.size() - 1,
                 reinterpret_cast<LPARAM>(&lc));
  }
  return c;
}

// The index must lie in 0..GetCount()-1. The column object is destroyed here, so pointers to it
// end with this call.
void TListColumns::Delete(int32_t index) {
  FItems.erase(FItems.begin() + index);
  if (FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
}

void TListColumns::Clear() {
  while (!FItems.empty())
    Delete(GetCount() - 1);
}

// ---------------------------------------------------------------------------
// Items

TListItem::TListItem(TListItems* owner)
    : FOwner(owner), FSubItems(std::make_unique<TStringList>()) {
  // A change to the sub-item strings resends the whole row, so callers edit the list without
  // touching the window.
  FSubItems->OnChange = [this](TObject*) { Update(); };
}

TListItem::~TListItem() {
  // FSubItems is destroyed after this body runs. Detaching the handler keeps a late change event
  // from calling Update on an item that is half gone.
  FSubItems->OnChange = nullptr;
}

int32_t TListItem::GetIndex() const {
  return FOwner->IndexOf(this);
}

void TListItem::Update() {
  TCustomListView* lv = FOwner->GetOwner();
  const int32_t index = GetIndex();
  // Nothing is sent while OnData fills a temporary item, while the item is not in its list,
  // without a window, or in OwnerData mode, where the window asks for its texts itself.
  if (FUpdating || index < 0 || !lv->HandleAllocated() || lv->GetOwnerData()) return;
  HWND wnd = lv->GetHandle();
  LVITEMA li{};
  li.mask = LVIF_TEXT | LVIF_IMAGE;
  li.iItem = index;
  std::string caption = FCaption;
  li.pszText = caption.data();
  li.iImage = FImageIndex;
  SendMessageA(wnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&li));
  for (int32_t k = 0; k < FSubItems->GetCount(); ++k) {
    std::string text = FSubItems->Get(k);
    LVITEMA sub{};
    // Column 0 shows the caption, so sub-item string 0 belongs to column 1, string 1 to column 2,
    // and so on.
    sub.iSubItem = k + 1;
    sub.pszText = text.data();
    SendMessageA(wnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
  }
  lv->UpdateAutoSizeColumns();
}

void TListItem::SetCaption(const std::string& value) {
  FCaption = value;
  if (FUpdating) return;
  Update();
  if (TCustomListView* lv = FOwner->GetOwner(); lv->OnChange)
    lv->OnChange(lv, this, TItemChange::ctText);
  // Sorting comes last because it can move the item: an OnChange handler still finds it at its old
  // index.
  FOwner->GetOwner()->SortIfNeeded();
}

void TListItem::SetImageIndex(int32_t value) {
  FImageIndex = value;
  Update();
}

// While there is a window its state counts, since the user changes it there; FState answers
// otherwise.
UINT TListItem::GetStateBits(UINT mask) {
  TCustomListView* lv = FOwner->GetOwner();
  const int32_t index = GetIndex();
  if (lv->HandleAllocated() && index >= 0)
    return static_cast<UINT>(
        SendMessageA(lv->GetHandle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
  return FState & mask;
}

void TListItem::SetStateBits(UINT state, UINT mask) {
  // Bits outside mask are kept. From 0x2001 (checked, focused), selecting gives 0x2003; unchecking
  // then clears the state image field and gives 0x1003.
  FState = (FState & ~mask) | (state & mask);
  TCustomListView* lv = FOwner->GetOwner();
  const int32_t index = GetIndex();
  if (!lv->HandleAllocated() || index < 0) return;
  LVITEMA li{};
  li.state = state;
  li.stateMask = mask;
  SendMessageA(lv->GetHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&li));
}

bool TListItem::GetSelected() {
  return GetStateBits(LVIS_SELECTED) != 0;
}
void TListItem::SetSelected(bool value) {
  SetStateBits(value ? LVIS_SELECTED : 0, LVIS_SELECTED);
}
bool TListItem::GetFocused() {
  return GetStateBits(LVIS_FOCUSED) != 0;
}
void TListItem::SetFocused(bool value) {
  SetStateBits(value ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}
bool TListItem::GetChecked() {
  return GetStateBits(LVIS_STATEIMAGEMASK) == kChecked;
}
void TListItem::SetChecked(bool value) {
  SetStateBits(value ? kChecked : kUnchecked, LVIS_STATEIMAGEMASK);
}

// The item is destroyed inside this call, so neither the caller nor code after this line may use
// it again.
void TListItem::Delete() {
  FOwner->Delete(GetIndex());
}

void TListItem::MakeVisible() {
  TCustomListView* lv = FOwner->GetOwner();
  if (lv->HandleAllocated())
    SendMessageA(lv->GetHandle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(GetIndex()), FALSE);
}

bool TListItem::EditCaption() {
  TCustomListView* lv = FOwner->GetOwner();
  if (!lv->HandleAllocated()) return false;
  return SendMessageA(lv->GetHandle(), LVM_EDITLABELA, static_cast<WPARAM>(GetIndex()), 0) != 0;
}

RECT TListItem::DisplayRect(int32_t code) {
  // LVM_GETITEMRECT reads from the left field which part is wanted, then overwrites the rectangle
  // with the answer. That is why code is stored there first; a failed call yields an empty
  // rectangle.
  RECT r{code, 0, 0, 0};
  TCustomListView* lv = FOwner->GetOwner();
  if (!lv->HandleAllocated() ||
      !SendMessageA(lv->GetHandle(), LVM_GETITEMRECT, static_cast<WPARAM>(GetIndex()),
                    reinterpret_cast<LPARAM>(&r)))
    return RECT{0, 0, 0, 0};
  return r;
}

TListItems::TListItems(TCustomListView* owner) : FOwner(owner) {}

TListItems::~TListItems() = default;

int32_t TListItems::IndexOf(const TListItem* item) const {
  // In OwnerData mode the temporary item alone has a position, the one it was last requested for.
  if (FOwner->GetOwnerData()) return item == FTempItem.get() ? FTempIndex : -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

TListItem* TListItems::Add() {
  return Insert(GetCount());
}

TListItem* TListItems::Insert(int32_t index) {
  if (FOwner->GetOwnerData()) return nullptr;
  // An index out of range is moved to the nearest end: with three items, -5 inserts at 0 and 9 at
  // 3.
  index = std::clamp(index, 0, GetCount());
  FItems.insert(FItems.begin() + index, std::make_unique<TListItem>(this));
  TListItem* item = FItems[static_cast<size_t>(index)].get();
  // The item must be in FItems before this call, because Update finds the row number by searching
  // there. The insertion may also sort, so the item can end up at another index; callers should
  // keep the pointer, not the index.
  FOwner->InsertIntoWindow(item, index);
  return item;
}

int32_t TListItems::GetCount() const {
  return FOwner->GetOwnerData() ? FOwnerDataCount : static_cast<int32_t>(FItems.size());
}

void TListItems::SetCount(int32_t value) {
  if (!FOwner->GetOwnerData()) return;
  FOwnerDataCount = std::max(0, value);
  if (FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(FOwnerDataCount), 0);
}

// In OwnerData mode the returned pointer lasts until the next request, which replaces the
// temporary item. Code that needs two items at once must copy what it needs from the first.
TListItem* TListItems::GetItem(int32_t index) {
  if (!FOwner->GetOwnerData()) return FItems.at(static_cast<size_t>(index)).get();
  if (index < 0 || index >= FOwnerDataCount) throw EListError(Format(SListIndexError, {index}));
  // One temporary item, filled afresh by OnData for each request.
  FTempItem = std::make_unique<TListItem>(this);
  // While this flag is set, the item's setters just store their values: no window message, no
  // OnChange and no sorting. FTempIndex is set before OnData runs, so the handler can ask the item
  // for its index.
  FTempItem->FUpdating = true;
  FTempIndex = index;
  if (FOwner->OnData) FOwner->OnData(FOwner, FTempItem.get());
  FTempItem->FUpdating = false;
  return FTempItem.get();
}

// The order matters: OnDeletion sees the item and its row intact, then the row goes, then the
// object, because the row holds a pointer to the object. An index out of range, including -1 from
// an unlisted item, throws std::out_of_range before anything changes.
void TListItems::Delete(int32_t index) {
  TListItem* item = FItems.at(static_cast<size_t>(index)).get();
  if (FOwner->OnDeletion) FOwner->OnDeletion(FOwner, item);
  if (FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  FItems.erase(FItems.begin() + index);
}

void TListItems::Clear() {
  // There are no item objects in this mode, so resetting the count is enough and OnDeletion is not
  // fired.
  if (FOwner->GetOwnerData()) {
    SetCount(0);
    return;
  }
  for (auto& item : FItems)
    if (FOwner->OnDeletion) FOwner->OnDeletion(FOwner, item.get());
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_DELETEALLITEMS, 0, 0);
  FItems.clear();
}

// Calls nest and each needs its EndUpdate. Rows still reach the window at once; what waits is the
// sorting and the fitting of auto-size columns, so a hundred additions inside one pair end in one
// sort.
void TListItems::BeginUpdate() {
  ++FUpdateCount;
}

void TListItems::EndUpdate() {
  if (--FUpdateCount == 0) {
    FOwner->UpdateAutoSizeColumns();
    FOwner->SortIfNeeded();
  }
}

// ---------------------------------------------------------------------------
// List view

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), FItems(std::make_unique<TListItems>(this)) {
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
}

TCustomListView::~TCustomListView() {
  // The handlers are dropped first, so that tearing down the window does not call them with a list
  // view under destruction. The window goes here, while FItems and FColumns still exist, because
  // DestroyWnd reads both.
  OnDeletion = nullptr;
  OnChange = nullptr;
  OnSelectItem = nullptr;
  DestroyHandle();
}

TControlActionLinkClass TCustomListView::GetActionLinkClass() {
  return NewActionLink<TListViewActionLink>;
}

// Several properties are the negation of their style bit: ReadOnly off sets LVS_EDITLABELS, and
// HideSelection off sets LVS_SHOWSELALWAYS. Check boxes and row selection are absent here because
// they are extended list view styles, sent by UpdateExtendedStyle once the window exists.
void TCustomListView::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "SysListView32");
  p.Style |= WS_TABSTOP | ViewBits(FViewStyle);
  p.ExStyle |= WS_EX_CLIENTEDGE;
  if (!FMultiSelect) p.Style |= LVS_SINGLESEL;
  if (!FReadOnly) p.Style |= LVS_EDITLABELS;
  if (!FHideSelection) p.Style |= LVS_SHOWSELALWAYS;
  if (FOwnerData) p.Style |= LVS_OWNERDATA;
  if (!FShowColumnHeaders) p.Style |= LVS_NOCOLUMNHEADER;
  if (!FColumnClick) p.Style |= LVS_NOSORTHEADER;
}

void TCustomListView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = FHandle;
  if (FLargeImages)
    SendMessageA(wnd, LVM_SETIMAGELIST, LVSIL_NORMAL,
                 reinterpret_cast<LPARAM>(FLargeImages->GetHandle()));
  if (FSmallImages)
    SendMessageA(wnd, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(FSmallImages->GetHandle()));
  // Check boxes are switched on before any row is inserted, since InsertIntoWindow sends each
  // item's state image along. The columns also come before the rows, whose sub-item texts need a
  // column to go to.
  UpdateExtendedStyle();
  for (int32_t i = 0; i < FColumns.GetCount(); ++i) {
    LVCOLUMNA lc{};
    // Just the width goes in here; UpdateColumns below adds caption, alignment and automatic
    // width.
    lc.mask = LVCF_WIDTH;
    lc.cx = FColumns[i]->FWidth;
    SendMessageA(wnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&lc));
  }
  UpdateColumns();
  if (FOwnerData) {
    SendMessageA(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(FItems->FOwnerDataCount), 0);
    return;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(FItems->FItems.size()); ++i)
    InsertIntoWindow(FItems->FItems[static_cast<size_t>(i)].get(), i);
}

void TCustomListView::DestroyWnd() {
  // The states live on in the items until the next window.
  if (FHandle && !FOwnerData)
    for (int32_t i = 0; i < static_cast<int32_t>(FItems->FItems.size()); ++i) {
      TListItem* item = FItems->FItems[static_cast<size_t>(i)].get();
      item->FState =
          static_cast<UINT>(SendMessageA(FHandle, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                         LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
    }
  // GetWidth is called for its side effect of storing the window's width in FWidth. Like the
  // reading of the states, it must happen before the inherited call takes the window away.
  for (int32_t i = 0; i < FColumns.GetCount(); ++i)
    FColumns[i]->GetWidth();
  TWinControl::DestroyWnd();
}

void TCustomListView::InsertIntoWindow(TListItem* item, int32_t index) {
  if (!HandleAllocated()) return;
  LVITEMA li{};
  li.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  li.iItem = index;
  std::string caption = item->FCaption;
  li.pszText = caption.data();
  li.iImage = item->FImageIndex;
  // The row carries the address of its item. The sort callback and ReadOrder both turn this value
  // back into the object, so it must stay valid as long as the row does.
  li.lParam = reinterpret_cast<LPARAM>(item);
  li.state = item->FState;
  li.stateMask = LVIS_SELECTED | (FCheckboxes ? LVIS_STATEIMAGEMASK : 0);
  SendMessageA(FHandle, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&li));
  // The insertion's state mask leaves the focus out, so it is set by a message of its own.
  if (item->FState & LVIS_FOCUSED) item->SetFocused(true);
  // The insertion fills column 0 alone; this sends the sub-item texts as well.
  item->Update();
  if (FItems->FUpdateCount == 0) SortIfNeeded();
}

void TCustomListView::UpdateColumn(int32_t index) {
  if (!HandleAllocated() || index < 0) return;
  TListColumn* c = FColumns[index];
  LVCOLUMNA lc{};
  lc.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
  std::string caption = c->FCaption;
  lc.pszText = caption.data();
  lc.fmt = static_cast<int>(FormatOf(c->FAlignment));
  lc.cx = c->FWidth;
  SendMessageA(FHandle, LVM_SETCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lc));
  // This follows LVM_SETCOLUMNA because that message has just applied FWidth, which the fitted
  // width must override. FWidth itself keeps its old value until GetWidth reads the window.
  if (c->FAutoSize)
    SendMessageA(FHandle, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), LVSCW_AUTOSIZE_USEHEADER);
}

void TCustomListView::UpdateColumns() {
  for (int32_t i = 0; i < FColumns.GetCount(); ++i)
    UpdateColumn(i);
}

void TCustomListView::UpdateAutoSizeColumns() {
  if (!HandleAllocated() || FItems->FUpdateCount > 0) return;
  for (int32_t i = 0; i < FColumns.GetCount(); ++i)
    if (FColumns[i]->FAutoSize)
      SendMessageA(FHandle, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), LVSCW_AUTOSIZE_USEHEADER);
}

void TCustomListView::UpdateExtendedStyle() {
  if (!HandleAllocated()) return;
  DWORD ex = (FCheckboxes ? LVS_EX_CHECKBOXES : 0) | (FRowSelect ? LVS_EX_FULLROWSELECT : 0);
  // The first parameter is a mask, so other extended styles stay as they are. With row selection
  // alone, the mask is 0x24 and the value 0x20, which turns check boxes off.
  SendMessageA(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               static_cast<LPARAM>(ex));
}

void TCustomListView::SetViewStyle(TViewStyle value) {
  if (value == FViewStyle) return;
  FViewStyle = value;
  if (!HandleAllocated()) return;
  // The view changes without a new window. The old type must be cleared first: report (1) combined
  // with small icons (2) would give 3, which is the list view.
  LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
  SetWindowLongPtrA(FHandle, GWL_STYLE,
                    (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | ViewBits(value));
  SendMessageA(FHandle, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), 0);
}

void TCustomListView::SetLargeImages(TCustomImageList* value) {
  if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = value;
  // The pointer is not owned. This registration makes Notification run when the image list is
  // freed, and that resets the pointer and the window through this same setter.
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(FHandle, LVM_SETIMAGELIST, LVSIL_NORMAL,
                 reinterpret_cast<LPARAM>(value ? value->GetHandle() : nullptr));
}

void TCustomListView::SetSmallImages(TCustomImageList* value) {
  if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
  FSmallImages = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(value ? value->GetHandle() : nullptr));
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Both fields are tested because one image list may serve as large and small at once.
  if (component == FLargeImages) SetLargeImages(nullptr);
  if (component == FSmallImages) SetSmallImages(nullptr);
}

void TCustomListView::SetMultiSelect(bool value) {
  if (value == FMultiSelect) return;
  FMultiSelect = value;
  // The property is a creation style, so it takes a new window. DestroyWnd saves item states and
  // column widths, and CreateWnd puts them back. The other setters that call RecreateWnd work the
  // same way.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetCheckboxes(bool value) {
  FCheckboxes = value;
  UpdateExtendedStyle();
}

void TCustomListView::SetRowSelect(bool value) {
  FRowSelect = value;
  UpdateExtendedStyle();
}

void TCustomListView::SetHideSelection(bool value) {
  if (value == FHideSelection) return;
  FHideSelection = value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetShowColumnHeaders(bool value) {
  if (value == FShowColumnHeaders) return;
  FShowColumnHeaders = value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetColumnClick(bool value) {
  if (value == FColumnClick) return;
  FColumnClick = value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetOwnerData(bool value) {
  if (value == FOwnerData) return;
  // Clear must run under the old mode, since it looks at FOwnerData to decide between deleting
  // item objects and resetting the count.
  FItems->Clear();
  FOwnerData = value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListView::SetSortType(TSortType value) {
  FSortType = value;
  SortIfNeeded();
}

// The window's answer of -1 for "none" becomes nullptr here. In OwnerData mode a valid index runs
// OnData and replaces the temporary item.
TListItem* TCustomListView::ItemOf(int32_t index) {
  if (index < 0 || index >= FItems->GetCount()) return nullptr;
  return FItems->GetItem(index);
}

TListItem* TCustomListView::GetSelected() {
  return GetNextSelected(nullptr);
}

TListItem* TCustomListView::GetNextSelected(TListItem* start) {
  if (!HandleAllocated()) {
    bool after = start == nullptr;
    for (auto& item : FItems->FItems) {
      // The test comes before the start check, so start itself is never returned: with A and C
      // selected out of A, B, C, starting at A gives C.
      if (after && (item->FState & LVIS_SELECTED)) return item.get();
      if (item.get() == start) after = true;
    }
    return nullptr;
  }
  // The index is taken before ItemOf runs, because in OwnerData mode start may be the temporary
  // item that ItemOf replaces.
  const int32_t from = start ? start->GetIndex() : -1;
  return ItemOf(static_cast<int32_t>(
      SendMessageA(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(from), LVNI_SELECTED)));
}

void TCustomListView::SetSelected(TListItem* item) {
  ClearSelection();
  if (!item) return;
  item->SetSelected(true);
  item->SetFocused(true);
  item->MakeVisible();
}

TListItem* TCustomListView::GetItemFocused() {
  if (!HandleAllocated()) return nullptr;
  return ItemOf(static_cast<int32_t>(
      SendMessageA(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
}

void TCustomListView::SetItemFocused(TListItem* item) {
  if (item) item->SetFocused(true);
}

int32_t TCustomListView::GetSelCount() {
  if (HandleAllocated())
    return static_cast<int32_t>(SendMessageA(FHandle, LVM_GETSELECTEDCOUNT, 0, 0));
  return static_cast<int32_t>(
      std::count_if(FItems->FItems.begin(), FItems->FItems.end(),
                    [](const auto& i) { return (i->FState & LVIS_SELECTED) != 0; }));
}

int32_t TCustomListView::GetItemIndex() {
  if (!HandleAllocated()) return -1;
  return static_cast<int32_t>(
      SendMessageA(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TCustomListView::SetItemIndex(int32_t value) {
  // In OwnerData mode this call just clears the selection, and the row is then selected by number
  // without asking OnData for an item. An index past the end of kept items clears the selection
  // too.
  SetSelected(value >= 0 && !FOwnerData ? ItemOf(value) : nullptr);
  if (FOwnerData && value >= 0 && HandleAllocated()) {
    LVITEMA li{};
    li.state = li.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(value),
                 reinterpret_cast<LPARAM>(&li));
  }
}

TListItem* TCustomListView::GetItemAt(int32_t x, int32_t y) {
  if (!HandleAllocated()) return nullptr;
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  return ItemOf(
      static_cast<int32_t>(SendMessageA(FHandle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi))));
}

void TCustomListView::SelectAll() {
  if (!FMultiSelect || !HandleAllocated()) return;
  LVITEMA li{};
  li.state = li.stateMask = LVIS_SELECTED;
  // Row -1 addresses all rows in one message.
  SendMessageA(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&li));
}

void TCustomListView::ClearSelection() {
  if (!HandleAllocated()) {
    for (auto& item : FItems->FItems)
      item->FState &= ~LVIS_SELECTED;
    return;
  }
  LVITEMA li{};
  li.stateMask = LVIS_SELECTED;
  SendMessageA(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&li));
}

void TCustomListView::Scroll(int32_t dx, int32_t dy) {
  if (HandleAllocated()) SendMessageA(FHandle, LVM_SCROLL, static_cast<WPARAM>(dx), dy);
}

bool TCustomListView::IsEditing() {
  return HandleAllocated() && SendMessageA(FHandle, LVM_GETEDITCONTROL, 0, 0) != 0;
}

int32_t TCustomListView::CompareItems(TListItem* item1, TListItem* item2, int32_t data) {
  // A custom comparison wins over OnCompare, which wins over the sort type. It receives
  // FCustomData at full width, whereas data has been narrowed to 32 bits. Without either of them,
  // stBoth compares captions, as stText does.
  if (FCustomCompare) return FCustomCompare(item1, item2, FCustomData);
  if (OnCompare) {
    int32_t result = 0;
    OnCompare(this, item1, item2, data, result);
    return result;
  }
  if (FSortType == TSortType::stData)
    return item1->Data < item2->Data ? -1 : item1->Data > item2->Data ? 1 : 0;
  return LocaleCompareStrings(item1->FCaption, item2->FCaption, false);
}

// Needs a window with exactly one row per item, each carrying its item's address. For every row
// the matching owner pointer is moved over and its emptied slot erased: items B, A with window
// order A, B become A, B. Objects stay at their addresses.
void TCustomListView::ReadOrder() {
  auto& items = FItems->FItems;
  std::vector<std::unique_ptr<TListItem>> ordered;
  const auto count = static_cast<int32_t>(items.size());
  ordered.reserve(items.size());
  for (int32_t i = 0; i < count; ++i) {
    LVITEMA li{};
    li.mask = LVIF_PARAM;
    li.iItem = i;
    SendMessageA(FHandle, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
    auto* wanted = reinterpret_cast<TListItem*>(li.lParam);
    auto it = std::find_if(items.begin(), items.end(),
                           [wanted](const auto& p) { return p.get() == wanted; });
    ordered.push_back(std::move(*it));
    items.erase(it);
  }
  items = std::move(ordered);
}

bool TCustomListView::CustomSort(TLVCompare compare, intptr_t data) {
  // FSorting refuses a second sort started from within a comparison, for example when a handler
  // changes a caption.
  if (FOwnerData || FSorting) return false;
  FSorting = true;
  FCustomCompare = compare;
  FCustomData = data;
  // The window sorts by item data, which is each item's object.
  static TCustomListView* sorting = nullptr;
  // The window takes a plain function pointer, which cannot capture this, so the callback finds
  // its list view through the static. Saving the previous value lets a comparison handler sort
  // another list view in the meantime.
  TCustomListView* outer = sorting;
  sorting = this;
  const LPARAM sortData = static_cast<LPARAM>(data);
  if (HandleAllocated()) {
    SendMessageA(FHandle, LVM_SORTITEMS, static_cast<WPARAM>(sortData),
                 reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM d) -> int {
                   return sorting->CompareItems(reinterpret_cast<TListItem*>(a),
                                                reinterpret_cast<TListItem*>(b),
                                                static_cast<int32_t>(d));
                 }));
    // Rows and FItems are matched by index everywhere else, so the vector must follow the window's
    // new order at once.
    ReadOrder();
  } else {
    std::stable_sort(FItems->FItems.begin(), FItems->FItems.end(),
                     [&](const auto& a, const auto& b) {
                       return CompareItems(a.get(), b.get(), static_cast<int32_t>(data)) < 0;
                     });
  }
  sorting = outer;
  // Reset so that a later AlphaSort uses OnCompare or the sort type again.
  FCustomCompare = nullptr;
  FSorting = false;
  return true;
}

bool TCustomListView::AlphaSort() {
  return CustomSort(nullptr, 0);
}

void TCustomListView::SortIfNeeded() {
  if (FSortType != TSortType::stNone && FItems->FUpdateCount == 0) AlphaSort();
}

void TCustomListView::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  switch (hdr->code) {
  case LVN_ITEMCHANGED: {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
    if (!(nm->uChanged & LVIF_STATE)) break;
    // OwnerData handlers receive nullptr, which avoids an OnData request for every state change.
    TListItem* item = FOwnerData ? nullptr : ItemOf(nm->iItem);
    // The exclusive or finds a selection that flipped. From 0x1 to 0x3 it leaves 0x2 and
    // OnSelectItem fires; a mere focus change from 0 to 0x1 fires OnChange alone.
    if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)
      if (OnSelectItem) OnSelectItem(this, item, (nm->uNewState & LVIS_SELECTED) != 0);
    if (OnChange) OnChange(this, item, TItemChange::ctState);
    break;
  }
  case LVN_COLUMNCLICK: {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
    if (FColumnClick && OnColumnClick && nm->iSubItem >= 0 && nm->iSubItem < FColumns.GetCount())
      OnColumnClick(this, FColumns[nm->iSubItem]);
    break;
  }
  case LVN_GETDISPINFOW: {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(m.LParam);
    if (!FOwnerData || di->item.iItem < 0 || di->item.iItem >= FItems->GetCount()) break;
    TListItem* item = FItems->GetItem(di->item.iItem);
    if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
      std::string text;
      if (di->item.iSubItem == 0)
        text = item->FCaption;
      else if (di->item.iSubItem - 1 < item->FSubItems->GetCount())
        text = item->FSubItems->Get(di->item.iSubItem - 1);
      std::u16string wide = AnsiToWide(text);
      // cchTextMax counts the terminating zero. With room for 5, "Report" is cut to "Repo" plus
      // the zero. A sub-item the item does not have is shown as empty text.
      size_t n = std::min(wide.size(), static_cast<size_t>(di->item.cchTextMax - 1));
      std::copy_n(wide.begin(), n, di->item.pszText);
      di->item.pszText[n] = 0;
    }
    if (di->item.mask & LVIF_IMAGE) di->item.iImage = item->FImageIndex;
    break;
  }
  case LVN_BEGINLABELEDITW: {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(m.LParam);
    bool allow = !FReadOnly;
    if (allow && OnEditing) OnEditing(this, ItemOf(di->item.iItem), allow);
    // A nonzero result refuses the edit. Returning here skips the inherited handler.
    m.Result = allow ? 0 : 1;
    return;
  }
  case LVN_ENDLABELEDITW: {
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(m.LParam);
    TListItem* item = FOwnerData ? nullptr : ItemOf(di->item.iItem);
    // The text is null when the user cancelled the edit.
    if (di->item.pszText && item) {
      std::string text = WideToAnsi(di->item.pszText);
      if (OnEdited) OnEdited(this, item, text);
      // OnEdited may have changed text, so the caption is stored and sent from here, which also
      // fires OnChange and sorts. The result of 0 below tells the window not to apply the typed
      // text itself.
      item->SetCaption(text);
    }
    m.Result = 0;
    return;
  }
  default:
    break;
  }
  TWinControl::CNNotify(m);
}
