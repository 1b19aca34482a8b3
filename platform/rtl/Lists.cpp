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
  const int32_t index = GetCount();
  if (FItems.size() < FItems.capacity())
    FItems.push_back(item);
  else
    Append(item);
  if (item) Notify(item, TListNotification::lnAdded);
  return index;
}

void TList::Insert(int32_t index, void* item) {
  CheckIndex(index, GetCount() + 1);
  if (index == GetCount())
    Append(item);
  else
    FItems.insert(FItems.begin() + index, item);
  if (item) Notify(item, TListNotification::lnAdded);
}

[[gnu::noinline]] void TList::Append(void* item) {
  // Most lists hold a few items: the first allocation takes room for FirstCapacity, which
  // the allocator's smallest block holds anyway, instead of growing through 1 and 2.
  if (FItems.capacity() == 0) FItems.reserve(FirstCapacity);
  FItems.push_back(item);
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
  // Delete of the last item, each told after it left the list (the notification may
  // change the list; the loop looks at it afresh).
  while (!FItems.empty()) {
    void* item = FItems.back();
    FItems.pop_back();
    if (item) Notify(item, TListNotification::lnDeleted);
  }
  FItems.shrink_to_fit();
}

int32_t TList::IndexOf(const void* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == item) return static_cast<int32_t>(i);
  return -1;
}

void TList::Notify(void*, TListNotification) {}
