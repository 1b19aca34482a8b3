// TList: the class library's pointer list with its change notification.
#include "platform/rtl/Lists.h"

#include <algorithm>
#include <cstring>
#include <new>

TList::~TList() {
  ReleaseStorage();
}

void TList::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) RaiseIndexError(index);
}

void TList::RaiseIndexError(int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

void TList::MoveItems(int32_t to, int32_t from, int32_t count) {
  // Most lists change at their end (a stack of properties, a list built in order): nothing
  // moves there.
  if (count > 0) std::memmove(FData + to, FData + from, static_cast<size_t>(count) * sizeof(void*));
}

void TList::ReleaseStorage() {
  if (FData != FInline) ::operator delete(FData);
  FData = FInline;
  FRoom = InlineCapacity;
}

[[gnu::noinline]] void TList::Grow(int32_t needed) {
  const int64_t room = std::max<int64_t>({needed, int64_t{FRoom} * 2, FCapacity});
  if (room > INT32_MAX) throw std::bad_alloc();
  void** data = static_cast<void**>(::operator new(static_cast<size_t>(room) * sizeof(void*)));
  if (FCount > 0) std::memcpy(data, FData, static_cast<size_t>(FCount) * sizeof(void*));
  if (FData != FInline) ::operator delete(FData);
  FData = data;
  FRoom = static_cast<int32_t>(room);
}

void TList::SetCapacity(int32_t value) {
  if (value < GetCount()) throw EListError(Format(SListIndexError, {value}));
  // Taken when the items no longer fit in the list itself: a list given room for more
  // than it comes to hold takes nothing.
  FCapacity = std::max(FCapacity, value);
}

void TList::Put(int32_t index, void* item) {
  CheckIndex(index, GetCount());
  void* old = FData[index];
  if (old == item) return;
  FData[index] = item;
  if (old) Notify(old, TListNotification::lnDeleted);
  if (item) Notify(item, TListNotification::lnAdded);
}

int32_t TList::Add(void* item) {
  const int32_t index = FCount;
  if (index == FRoom) Grow(index + 1);
  FData[index] = item;
  FCount = index + 1;
  if (item) Notify(item, TListNotification::lnAdded);
  return index;
}

void TList::Insert(int32_t index, void* item) {
  CheckIndex(index, GetCount() + 1);
  if (FCount == FRoom) Grow(FCount + 1);
  MoveItems(index + 1, index, FCount - index);
  FData[index] = item;
  ++FCount;
  if (item) Notify(item, TListNotification::lnAdded);
}

void TList::Delete(int32_t index) {
  CheckIndex(index, GetCount());
  void* item = FData[index];
  MoveItems(index, index + 1, FCount - index - 1);
  --FCount;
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
  MoveItems(index, index + 1, FCount - index - 1);
  --FCount;
  Notify(item, TListNotification::lnExtracted);
  return item;
}

void TList::Clear() {
  // Delete of the last item, each told after it left the list (the notification may
  // change the list; the loop looks at it afresh).
  while (FCount > 0) {
    void* item = FData[--FCount];
    if (item) Notify(item, TListNotification::lnDeleted);
  }
  ReleaseStorage();
  FCapacity = 0;
}

int32_t TList::IndexOf(const void* item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FData[i] == item) return i;
  return -1;
}

void TList::Notify(void*, TListNotification) {}
