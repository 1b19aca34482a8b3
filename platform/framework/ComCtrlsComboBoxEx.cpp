// The extended combo box of the framework: its items, the window they are shown in, and
// the events from the window's notifications.
#include "platform/framework/ComCtrlsComboBoxEx.h"

#include "platform/win/CommCtrlListView.h"

#include <algorithm>

// Pushes the item to the window after a field is stored. SendItem passes every field, not just the
// changed one, and does nothing while there is no window; CreateWnd then supplies the stored
// values later.
void TComboExItem::Changed() {
  FOwner->FOwner->SendItem(this, CBEM_SETITEMA);
}

void TComboExItem::SetCaption(const std::string& value) {
  FCaption = value;
  Changed();
}
void TComboExItem::SetImageIndex(int32_t value) {
  FImageIndex = value;
  Changed();
}
void TComboExItem::SetSelectedImageIndex(int32_t value) {
  FSelectedImageIndex = value;
  Changed();
}
void TComboExItem::SetOverlayImageIndex(int32_t value) {
  FOverlayImageIndex = value;
  Changed();
}
void TComboExItem::SetIndent(int32_t value) {
  FIndent = value;
  Changed();
}

// Searches by address, so no index is stored that could go stale: after item 0 is deleted, the
// former item 2 answers 1. An item not in the list gives -1.
int32_t TComboExItem::GetIndex() const {
  auto& v = FOwner->FItems;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return static_cast<int32_t>(i);
  return -1;
}

TComboExItem* TComboExItems::Add() {
  return Insert(GetCount());
}

TComboExItem* TComboExItems::AddItem(const std::string& caption, int32_t imageIndex,
                                     int32_t selectedImageIndex, int32_t overlayImageIndex,
                                     int32_t indent, void* data) {
  // The fields are filled directly because the setters would each send a message for an item not
  // yet in the list. One insert message then carries the finished item.
  auto item = std::make_unique<TComboExItem>(this);
  item->FCaption = caption;
  item->FImageIndex = imageIndex;
  item->FSelectedImageIndex = selectedImageIndex;
  item->FOverlayImageIndex = overlayImageIndex;
  item->FIndent = indent;
  item->Data = data;
  // The item must be in the list before SendItem, which asks it for its index.
  FItems.push_back(std::move(item));
  FOwner->SendItem(FItems.back().get(), CBEM_INSERTITEMA);
  return FItems.back().get();
}

TComboExItem* TComboExItems::Insert(int32_t index) {
  // An index outside the list is moved to the nearest end: with 3 items, 9 becomes 3 and -2
  // becomes 0.
  index = std::clamp(index, 0, GetCount());
  FItems.insert(FItems.begin() + index, std::make_unique<TComboExItem>(this));
  TComboExItem* item = FItems[static_cast<size_t>(index)].get();
  FOwner->SendItem(item, CBEM_INSERTITEMA);
  return item;
}

void TComboExItems::Delete(int32_t index) {
  // The index must name an existing item, as it is not checked here. The rest move down by one
  // here and in the window, keeping both numberings equal.
  FItems.erase(FItems.begin() + index);
  if (FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), CBEM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

void TComboExItems::Clear() {
  FItems.clear();
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), CB_RESETCONTENT, 0, 0);
}

TCustomComboBoxEx::TCustomComboBoxEx(TComponent* owner) : TCustomCombo(owner) {
  SetBounds(0, 0, 145, 22);
  SetTabStop(true);
}

TCustomComboBoxEx::~TCustomComboBoxEx() {
  // The window goes first, while the items whose addresses it holds still exist; members are
  // destroyed only after this body.
  DestroyHandle();
}

TControlActionLinkClass TCustomComboBoxEx::GetActionLinkClass() {
  return NewActionLink<TComboBoxExActionLink>;
}

void TCustomComboBoxEx::CreateParams(TCreateParams& p) {
  InitCommonControls();
  TWinControl::CreateParams(p);
  CreateSubClass(p, "ComboBoxEx32");
  p.Style |= WS_TABSTOP | (FStyle == TComboBoxExStyle::csExDropDownList ? CBS_DROPDOWNLIST
                           : FStyle == TComboBoxExStyle::csExSimple     ? CBS_SIMPLE
                                                                        : CBS_DROPDOWN);
}

void TCustomComboBoxEx::SendItem(TComboExItem* item, UINT msg) {
  if (!HandleAllocated()) return;
  COMBOBOXEXITEMA ci{};
  ci.mask =
      CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_OVERLAY | CBEIF_INDENT | CBEIF_LPARAM;
  ci.iItem = item->GetIndex();
  // The structure wants a writable char pointer, so it gets a local copy that lives until
  // SendMessageA returns.
  std::string caption = item->FCaption;
  ci.pszText = caption.data();
  ci.iImage = item->FImageIndex;
  ci.iSelectedImage = item->FSelectedImageIndex;
  ci.iOverlay = item->FOverlayImageIndex;
  ci.iIndent = item->FIndent;
  ci.lParam = reinterpret_cast<LPARAM>(item);
  SendMessageA(FHandle, msg, 0, reinterpret_cast<LPARAM>(&ci));
}

// Rebuilds the window's content from the stored state. Items go in list order so that indexes
// match, and the selection comes last because its item must already exist.
void TCustomComboBoxEx::CreateWnd() {
  TWinControl::CreateWnd();
  if (FImages)
    SendMessageA(FHandle, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->GetHandle()));
  for (auto& item : FItemsEx.FItems)
    SendItem(item.get(), CBEM_INSERTITEMA);
  if (FSavedIndex >= 0) SendMessageA(FHandle, CB_SETCURSEL, static_cast<WPARAM>(FSavedIndex), 0);
}

void TCustomComboBoxEx::SetStyle(TComboBoxExStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  // The combo box kind is fixed when a window is created, so a new window is needed; CreateWnd
  // fills it again.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomComboBoxEx::SetImages(TCustomImageList* value) {
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageA(FHandle, CBEM_SETIMAGELIST, 0,
                 reinterpret_cast<LPARAM>(value ? value->GetHandle() : nullptr));
}

void TCustomComboBoxEx::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Drops the pointer to an image list that is being removed, which would otherwise dangle.
  if (operation == TOperation::opRemove && component == FImages) SetImages(nullptr);
}

HWND TCustomComboBoxEx::GetComboHandle() {
  return reinterpret_cast<HWND>(SendMessageA(GetHandle(), CBEM_GETCOMBOCONTROL, 0, 0));
}

HWND TCustomComboBoxEx::GetEditHandle() {
  return reinterpret_cast<HWND>(SendMessageA(GetHandle(), CBEM_GETEDITCONTROL, 0, 0));
}
