// The class library's general classes: the root object, persistent objects that copy
// themselves by Assign, the stream family (memory, handle and file streams) and the
// string lists, byte-string (TStrings) and wide (TWideStrings), with the sorted list
// TStringList. Names, properties and errors are those of the framework the system was
// written for.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EStreamError, Exception);
VELLUMOR_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
VELLUMOR_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
VELLUMOR_DECLARE_EXCEPTION(EReadError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EWriteError, EStreamError);
VELLUMOR_DECLARE_EXCEPTION(EListError, Exception);
VELLUMOR_DECLARE_EXCEPTION(EStringListError, Exception);

// Resource strings of the class library.
inline constexpr const char* SFCreateError = "Cannot create file %s";
inline constexpr const char* SFOpenError = "Cannot open file %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SMemoryStreamError = "Out of memory while expanding memory stream";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";

// ---------------------------------------------------------------------------
// Objects

// The root of the class hierarchy: objects that a list may hold and free.
class TObject {
public:
  virtual ~TObject() = default;
  // The class's name as the framework shows it in messages ("TStringList").
  std::string ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// An object that can copy the state of another: Assign(source) asks this class first
// and then the source's AssignTo; when neither knows the pair, EConvertError
// "Cannot assign a %s to a %s" (source's class, or "nil", and this class).
class TPersistent : public TObject {
public:
  virtual void Assign(TPersistent* source);

protected:
  virtual void AssignTo(TPersistent* dest);
};

// ---------------------------------------------------------------------------
// Streams

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write move as many bytes as they can and
// return the count; ReadBuffer and WriteBuffer move all or raise EReadError "Stream read
// error" or EWriteError "Stream write error".
class TStream : public TObject {
public:
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position; offsets before the start raise nothing here (the stream decides).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size);

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position on; count 0 copies the whole source from
  // its start. Returns the bytes copied.
  int64_t CopyFrom(TStream* source, int64_t count);
};

// A stream over a file handle of the platform (CreateFile); does not own the handle.
class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE handle) : FHandle(handle) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Moves to size and cuts or extends the file there; EStreamError when it cannot.
  void SetSize(int64_t size) override;
  HANDLE GetHandle() const { return FHandle; }

protected:
  HANDLE FHandle;
};

// Open modes of file streams: access in the low two bits, sharing in bits 4 to 7.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// The platform access rights and sharing of an open mode; false for a mode outside the
// framework's table (access 3, or sharing above fmShareDenyNone).
bool FileModeToAccess(uint16_t mode, DWORD& access, DWORD& share);

// A file opened by name: fmCreate creates or truncates it (read and write, not shared),
// any other mode opens an existing file. Failure raises EFCreateError "Cannot create file
// %s" or EFOpenError "Cannot open file %s" with the name. Closes the file when freed.
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& fileName, uint16_t mode);
  TFileStream(const std::u16string& fileName, uint16_t mode);
  ~TFileStream() override;
};

// A stream in memory that grows as it is written; seeking past the end is allowed and a
// write there fills the gap with zero bytes.
class TMemoryStream : public TStream {
public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;

  void* GetMemory() { return FData.data(); }
  void Clear();
  // Replaces the contents by the whole of stream (from its start), position 0.
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

private:
  std::vector<unsigned char> FData;
  int64_t FPosition = 0;
};

// ---------------------------------------------------------------------------
// String lists

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Compares two texts the way the user's locale sorts them (CompareStringW); byte
// strings are compared as text of the system ANSI code page. Negative, zero, positive.
int LocaleCompareStrings(const std::string& a, const std::string& b, bool caseSensitive);
int LocaleCompareStrings(const std::u16string& a, const std::u16string& b, bool caseSensitive);

// The abstract string list over strings of type S: the byte-string TStrings and the wide
// TWideStrings. A subclass stores the items (Get, GetCount, Put, Insert, Delete, Clear);
// this class gives everything else in terms of them: the text form (every item followed
// by CR LF; setting the text splits at CR, LF and CR LF and stops at a zero character),
// name=value pairs, searching, moving, loading and saving (the stream's bytes are the
// text's units, native order), and update nesting (SetUpdateState is told of the
// outermost BeginUpdate and EndUpdate).
template <class S>
class TStringsOf : public TPersistent {
public:
  using StringType = S;
  using CharType = typename S::value_type;

  // The character that separates a name from its value.
  static constexpr CharType NameValueSeparator = CharType('=');

  virtual S Get(int32_t index) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual TObject* GetObject(int32_t index) const;
  virtual void Put(int32_t index, const S& s);
  virtual void PutObject(int32_t index, TObject* object);
  virtual int32_t GetCapacity() const { return GetCount(); }
  virtual void SetCapacity(int32_t) {}
  virtual void SetUpdateState(bool) {}

  virtual int32_t Add(const S& s);
  virtual int32_t AddObject(const S& s, TObject* object);
  void Append(const S& s) { Add(s); }
  virtual void AddStrings(TStringsOf* strings);
  void Assign(TPersistent* source) override;
  void BeginUpdate();
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }
  virtual void Clear() = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Exchange(int32_t index1, int32_t index2);
  virtual void Insert(int32_t index, const S& s) = 0;
  virtual void InsertObject(int32_t index, const S& s, TObject* object);
  virtual void Move(int32_t curIndex, int32_t newIndex);
  // The first item equal to s by CompareStrings, -1 when none.
  virtual int32_t IndexOf(const S& s) const;
  // The first item whose name part equals name by CompareStrings, -1 when none.
  virtual int32_t IndexOfName(const S& name) const;
  int32_t IndexOfObject(TObject* object) const;
  bool Equals(const TStringsOf& other) const;

  virtual S GetTextStr() const;
  virtual void SetTextStr(const S& text);
  S GetText() const { return GetTextStr(); }
  void SetText(const S& text) { SetTextStr(text); }

  // The part of item index before the first separator; empty when it has none.
  S GetName(int32_t index) const;
  // The part after the separator of the item named name; empty when there is none.
  S GetValue(const S& name) const;
  // Sets the value of the item named name, adding "name=value" when there is none; an
  // empty value deletes the item.
  void SetValue(const S& name, const S& value);
  S GetValueFromIndex(int32_t index) const;

  virtual void LoadFromFile(const S& fileName);
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToFile(const S& fileName);
  virtual void SaveToStream(TStream* stream);

  virtual int CompareStrings(const S& a, const S& b) const {
    return LocaleCompareStrings(a, b, false);
  }

protected:
  // Raises EStringListError with msg formatted with data.
  [[noreturn]] static void Error(const char* msg, int64_t data);

private:
  int32_t FUpdateCount = 0;
};

extern template class TStringsOf<std::string>;
extern template class TStringsOf<std::u16string>;
using TStrings = TStringsOf<std::string>;
using TWideStrings = TStringsOf<std::u16string>;

// The framework's sorted string list on top of a string-list class Base: entries of a
// string and an object (not owned), optionally kept sorted by CompareStrings (the
// locale's comparison, with or without case) with a duplicates rule, a bisection Find,
// quicksort, change events, and capacity grown by a quarter above 64 entries, 16 above
// 8, else 4. Errors raise EStringListError: "List index out of bounds (%d)",
// "Operation not allowed on sorted list", "String list does not allow duplicates".
template <class Base>
class TStringListOf : public Base {
public:
  using S = typename Base::StringType;
  using TSortCompare = std::function<int(TStringListOf& list, int32_t index1, int32_t index2)>;

  TStringListOf() = default;
  TStringListOf(const TStringListOf&) = delete;
  TStringListOf& operator=(const TStringListOf&) = delete;
  ~TStringListOf() override {
    OnChange = nullptr;
    OnChanging = nullptr;
  }

  S Get(int32_t index) const override {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].first;
  }
  int32_t GetCount() const override { return FCount; }
  TObject* GetObject(int32_t index) const override {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].second;
  }
  void Put(int32_t index, const S& s) override {
    if (FSorted) this->Error(SSortedListError, 0);
    CheckIndex(index);
    Changing();
    FItems[static_cast<size_t>(index)].first = s;
    Changed();
  }
  void PutObject(int32_t index, TObject* object) override {
    CheckIndex(index);
    Changing();
    FItems[static_cast<size_t>(index)].second = object;
    Changed();
  }
  int32_t GetCapacity() const override { return static_cast<int32_t>(FItems.size()); }
  // Resizes the entry array; the caller keeps capacity at or above the count.
  void SetCapacity(int32_t capacity) override {
    if (capacity < FCount) this->Error(SListCapacityError, capacity);
    FItems.resize(static_cast<size_t>(capacity));
  }
  void SetUpdateState(bool updating) override {
    FUpdating = updating;
    if (updating)
      Changing();
    else
      Changed();
  }

  int32_t Add(const S& s) override { return AddObject(s, nullptr); }
  int32_t AddObject(const S& s, TObject* object) override {
    int32_t index;
    if (!FSorted) {
      index = FCount;
    } else if (Find(s, index)) {
      if (FDuplicates == TDuplicates::dupIgnore) return index;
      if (FDuplicates == TDuplicates::dupError) this->Error(SDuplicateString, 0);
    }
    InsertItem(index, s, object);
    return index;
  }
  void Clear() override {
    if (FCount == 0) return;
    Changing();
    FItems.clear();
    FItems.shrink_to_fit();
    FCount = 0;
    Changed();
  }
  void Delete(int32_t index) override {
    CheckIndex(index);
    Changing();
    auto at = FItems.begin() + index;
    std::move(at + 1, FItems.begin() + FCount, at);
    FItems[static_cast<size_t>(--FCount)] = {};
    Changed();
  }
  void Exchange(int32_t index1, int32_t index2) override {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
  }
  int32_t IndexOf(const S& s) const override {
    if (!FSorted) return Base::IndexOf(s);
    int32_t index;
    return Find(s, index) ? index : -1;
  }
  int32_t IndexOfName(const S& name) const override {
    if (!FSorted) return Base::IndexOfName(name);
    S key = name + Base::NameValueSeparator;
    int32_t index;
    Find(key, index);
    if (index < FCount &&
        this->CompareStrings(FItems[static_cast<size_t>(index)].first.substr(0, key.size()), key) ==
            0)
      return index;
    return -1;
  }
  void Insert(int32_t index, const S& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int32_t index, const S& s, TObject* object) override {
    if (FSorted) this->Error(SSortedListError, 0);
    if (index < 0 || index > FCount) this->Error(SListIndexError, index);
    InsertItem(index, s, object);
  }
  int CompareStrings(const S& a, const S& b) const override {
    return LocaleCompareStrings(a, b, FCaseSensitive);
  }

  // Bisection over a sorted list: true when s is present, index its first occurrence
  // met (with accepted duplicates the first of them); else index is where s belongs.
  virtual bool Find(const S& s, int32_t& index) const {
    bool found = false;
    int32_t low = 0, high = FCount - 1;
    while (low <= high) {
      int32_t middle = low + (high - low) / 2;
      int c = this->CompareStrings(FItems[static_cast<size_t>(middle)].first, s);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (c == 0) {
          found = true;
          if (FDuplicates != TDuplicates::dupAccept) low = middle;
        }
      }
    }
    index = low;
    return found;
  }
  virtual void Sort() {
    CustomSort([](TStringListOf& list, int32_t i, int32_t j) {
      return list.CompareStrings(list.FItems[static_cast<size_t>(i)].first,
                                 list.FItems[static_cast<size_t>(j)].first);
    });
  }
  // Sorts by compare (negative, zero or positive for two entry indexes); nothing on a
  // sorted list or one of fewer than 2 entries.
  virtual void CustomSort(const TSortCompare& compare) {
    if (FSorted || FCount < 2) return;
    Changing();
    QuickSort(0, FCount - 1, compare);
    Changed();
  }

  bool GetSorted() const { return FSorted; }
  // Sorting a list sorts its entries first.
  void SetSorted(bool sorted) {
    if (sorted == FSorted) return;
    if (sorted) Sort();
    FSorted = sorted;
  }
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == FCaseSensitive) return;
    FCaseSensitive = caseSensitive;
    if (FSorted) {
      FSorted = false;
      SetSorted(true);
    }
  }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed() {
    if (!FUpdating && OnChange) OnChange(this);
  }
  virtual void Changing() {
    if (!FUpdating && OnChanging) OnChanging(this);
  }
  virtual void InsertItem(int32_t index, const S& s, TObject* object) {
    Changing();
    if (FCount == GetCapacity()) Grow();
    auto at = FItems.begin() + index;
    std::move_backward(at, FItems.begin() + FCount, FItems.begin() + FCount + 1);
    *at = {s, object};
    ++FCount;
    Changed();
  }

private:
  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= FCount) this->Error(SListIndexError, index);
  }
  void Grow() {
    int32_t capacity = GetCapacity();
    int32_t delta = capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
    SetCapacity(capacity + delta);
  }
  void ExchangeItems(int32_t i, int32_t j) {
    std::swap(FItems[static_cast<size_t>(i)], FItems[static_cast<size_t>(j)]);
  }
  // Hoare partition around the middle entry; the smaller side is sorted by recursion
  // and the larger by the loop, so the depth stays logarithmic.
  void QuickSort(int32_t low, int32_t high, const TSortCompare& compare) {
    while (low < high) {
      int32_t i = low, j = high, p = low + (high - low) / 2;
      do {
        while (compare(*this, i, p) < 0)
          ++i;
        while (compare(*this, j, p) > 0)
          --j;
        if (i <= j) {
          ExchangeItems(i, j);
          if (p == i)
            p = j;
          else if (p == j)
            p = i;
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - low < high - i) {
        if (low < j) QuickSort(low, j, compare);
        low = i;
      } else {
        if (i < high) QuickSort(i, high, compare);
        high = j;
      }
    }
  }

  bool FUpdating = false;
  std::vector<std::pair<S, TObject*>> FItems; // capacity entries, the first FCount used
  int32_t FCount = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FCaseSensitive = false;
};

using TStringList = TStringListOf<TStrings>;
using TWideStringList = TStringListOf<TWideStrings>;
