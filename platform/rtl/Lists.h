// The class library's list of untyped pointers, TList: a growable array of items with
// a notification hook through which derived lists learn that an item was added,
// extracted or deleted (a list that owns its items frees them there).
#pragma once

#include "platform/rtl/Classes.h"

#include <cstdint>

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

class TList {
public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  // Clears the list, so that a derived list's notification sees every item deleted.
  // Derived classes that rely on Notify must call Clear in their own destructor, since
  // the override is gone by the time this destructor runs.
  virtual ~TList();

  int32_t GetCount() const { return FCount; }
  // The number of items the list holds before it must take more storage: at least what
  // SetCapacity asked for.
  int32_t GetCapacity() const { return FCapacity > FRoom ? FCapacity : FRoom; }
  void SetCapacity(int32_t value);

  // Item access; an index outside 0..Count-1 raises EListError "List index out of bounds (%d)".
  void* Get(int32_t index) const {
    if (index < 0 || index >= FCount) RaiseIndexError(index);
    return FData[index];
  }
  void Put(int32_t index, void* item);
  void* operator[](int32_t index) const { return Get(index); }

  int32_t Add(void* item);                 // appends; returns its index
  void Insert(int32_t index, void* item);  // 0 <= index <= Count
  void Delete(int32_t index);              // removes with notification lnDeleted
  int32_t Remove(void* item);              // deletes the first equal item; its old index or -1
  void* Extract(void* item);               // removes without freeing (lnExtracted); item or nullptr
  void Clear();                            // deletes every item, last first
  int32_t IndexOf(const void* item) const; // first index of the pointer, or -1
  void* First() const { return Get(0); }
  void* Last() const { return Get(GetCount() - 1); }

protected:
  // Called after an item was added and after one was removed from the list.
  virtual void Notify(void* item, TListNotification action);
  // For a derived list that looks after the items it adds and removes itself: appends
  // Item, or drops the items from index Count on, without notification; the storage stays.
  void AppendUnnotified(void* item) {
    if (FCount == FRoom) Grow(FCount + 1);
    FData[FCount++] = item;
  }
  void TruncateUnnotified(int32_t count) {
    if (count < FCount) FCount = count < 0 ? 0 : count;
  }

private:
  // Most lists of a page hold one or two items (a paragraph's runs, a block's sections, a
  // cell's content): those are kept in the list itself, so that such a list takes no
  // storage of its own. Storage is taken when a list grows past them, at least as much as
  // SetCapacity asked for, and given back by Clear.
  static constexpr int32_t InlineCapacity = 2;

  // Makes room for at least Needed items: the storage grows to twice its size or to the
  // capacity asked for, whichever is more; the items keep their order.
  void Grow(int32_t needed);
  void ReleaseStorage();
  // Moves Count items from index From to index To (the ranges may overlap).
  void MoveItems(int32_t to, int32_t from, int32_t count);
  void CheckIndex(int32_t index, int32_t limit) const;
  [[noreturn]] static void RaiseIndexError(int32_t index);

  void** FData = FInline;
  int32_t FCount = 0;
  int32_t FRoom = InlineCapacity; // items FData holds
  int32_t FCapacity = 0;          // the capacity SetCapacity asked for
  void* FInline[InlineCapacity] = {};
};
