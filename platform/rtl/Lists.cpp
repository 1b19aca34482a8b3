// TList: the class library's pointer list with its change notification.
#include "platform/rtl/Lists.h"

TList::~TList() {
  FItems.clear();
}

void TList::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) RaiseIndexError(index);
}

void TList::RaiseIndexError(int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

void TList::SetCapacity(int32_t value) {
  if (value < GetCount()) throw EListError(Format(SListIndexError, {value}));
  FItems.reserve(static_cast<size_t>(value));
}

void TList::Put(int32_t index, void* item) {
  CheckIndex(index, GetCount());
  void* old = FItems[static_cast<size_t>(index)];
  if (old == item) return;
  FItems[static_cast<size_t>(index)] = item;
  if (old) Notify(old, TListNotification::lnDeleted);
  if (item) Notify(item, TListNotification::lnAdded);
}

int32_t TList::Add(void* item) {
  int32_t index = GetCount();
  Insert(index, item);
  return index;
}

void TList::Insert(int32_t index, void* item) {
  CheckIndex(index, GetCount() + 1);
  FItems.insert(FItems.begin() + index, item);
  if (item) Notify(item, TListNotification::lnAdded);
}

void TList::Delete(int32_t index) {
  CheckIndex(index, GetCount());
  void* item = FItems[static_cast<size_t>(index)];
  FItems.erase(FItems.begin() + index);
  if (item) Notify(item, TListNotification::lnDeleted);
}

int32_t TList::Remove(void* item) {
  int32_t index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int32_t index = IndexOf(item);
  if (index < 0) return nullptr;
  FItems.erase(FItems.begin() + index);
  Notify(item, TListNotification::lnExtracted);
  return item;
}

void TList::Clear() {
  while (!FItems.empty())
    Delete(GetCount() - 1);
  FItems.shrink_to_fit();
}

int32_t TList::IndexOf(const void* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == item) return static_cast<int32_t>(i);
  return -1;
}

void TList::Notify(void*, TListNotification) {}
