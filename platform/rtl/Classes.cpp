// The class library's general classes: objects, streams and string lists.
#include "platform/rtl/Classes.h"

#include "platform/rtl/WinBase.h"

#include <cxxabi.h>
#include <limits>
#include <new>
#include <stdexcept>
#include <typeinfo>

// ---------------------------------------------------------------------------
// Objects

std::string TObject::ClassName() const {
  // typeid on the object itself yields its run-time class, so descendants need no override. The
  // name comes mangled, for instance "11TFileStream", which demangles to "TFileStream".
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // The demangler allocates its result with malloc, so it is freed here, after the copy into name.
  // Freeing a null pointer after a failure does nothing.
  std::free(demangled);
  return name;
}

namespace {
[[noreturn]] void AssignError(const TObject* source, const TObject* dest) {
  throw EConvertError(
      Format(SAssignError, {source ? source->ClassName() : std::string("nil"), dest->ClassName()}));
}
} // namespace

// The fallback for a destination that does not know the source's class: the source is asked to
// write itself into the destination through AssignTo. If that is not overridden either, the base
// AssignTo throws, so an unsupported pair ends in EConvertError.
void TPersistent::Assign(TPersistent* source) {
  if (!source) AssignError(nullptr, this);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) {
  AssignError(this, dest);
}

// ---------------------------------------------------------------------------
// Streams

int64_t TStream::GetSize() {
  // The size is found by seeking to the end, so the position is saved first and restored
  // afterwards.
  int64_t position = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    // Read takes a 32-bit count, so large requests go in parts of at most 1 GiB; 2.5 GiB takes
    // three calls.
    int32_t part = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
    // A short read is an error here, unlike in Read itself. The bytes of earlier parts are already
    // in the buffer and the stream has moved on.
    if (Read(p, part) != part) throw EReadError(SReadError);
    p += part;
    count -= part;
  }
  // A negative count skips the loop and is refused here; zero passes without any call.
  if (count < 0) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    int32_t part = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
    if (Write(p, part) != part) throw EWriteError(SWriteError);
    p += part;
    count -= part;
  }
  if (count < 0) throw EWriteError(SWriteError);
}

int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  // Zero means the whole source from its beginning; any other count copies from the source's
  // current position.
  if (count == 0) {
    source->SetPosition(0);
    count = source->GetSize();
  }
  constexpr int64_t kMaxBuffer = 61440;
  // At least one byte and at most 61440. A copy of 100000 bytes uses the full buffer for 61440 and
  // then 38560 bytes.
  std::vector<char> buffer(static_cast<size_t>(std::clamp<int64_t>(count, 1, kMaxBuffer)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, kMaxBuffer);
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

int32_t THandleStream::Read(void* buffer, int32_t count) {
  DWORD n = 0;
  // The end of the file and a failed read both give 0; ReadBuffer turns either into an exception
  // when bytes were still expected.
  if (count <= 0 || !ReadFile(FHandle, buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
  return static_cast<int32_t>(n);
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
  DWORD n = 0;
  if (count <= 0) return 0;
  WriteFile(FHandle, buffer, static_cast<DWORD>(count), &n, nullptr);
  return static_cast<int32_t>(n);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  LONGLONG position = 0;
  DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                 : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                    : FILE_END;
  if (!SetFilePointerEx(FHandle, offset, &position, method)) return -1;
  return position;
}

void THandleStream::SetSize(int64_t size) {
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved first. It
  // stays at the new end.
  Seek(size, TSeekOrigin::soBeginning);
  if (!SetEndOfFile(FHandle)) RaiseLastOSError();
}

bool FileModeToAccess(uint16_t mode, DWORD& access, DWORD& share) {
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The two lowest bits choose the access and bits 4 to 7 the sharing. Mode 0x22 gives a = 2 and s
  // = 2: read and write access, with others allowed to read.
  unsigned a = mode & 3u, s = (mode & 0xF0u) >> 4;
  // Values outside the tables are refused before access and share are touched.
  if (a > 2 || s > 4) return false;
  access = kAccess[a];
  share = kShare[s];
  return true;
}

namespace {
template <class Char>
HANDLE OpenByMode(const Char* name, uint16_t mode) {
  auto create = [](const Char* n, DWORD access, DWORD share, DWORD disposition) {
    // Chosen at compile time, because each branch compiles only for its own character type.
    if constexpr (sizeof(Char) == 1)
      return CreateFileA(n, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
      return CreateFileW(n, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // fmCreate is compared as a whole before any bits are decoded. It empties an existing file and
  // shares it with nobody.
  if (mode == fmCreate) return create(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  DWORD access, share;
  if (!FileModeToAccess(mode, access, share)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return create(name, access, share, OPEN_EXISTING);
}

// Runs while the base class is being initialised, so a failed open throws before a TFileStream
// exists. That is why the destructor can close the handle without a test.
HANDLE CheckedOpen(HANDLE handle, uint16_t mode, const std::string& name) {
  if (handle != INVALID_HANDLE_VALUE) return handle;
  if (mode == fmCreate) throw EFCreateError(Format(SFCreateError, {name}));
  throw EFOpenError(Format(SFOpenError, {name}));
}
} // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(CheckedOpen(OpenByMode(fileName.c_str(), mode), mode, fileName)) {}

// The file is opened by its wide name; the converted name serves only the error message.
TFileStream::TFileStream(const std::u16string& fileName, uint16_t mode)
    : THandleStream(CheckedOpen(OpenByMode(fileName.c_str(), mode), mode, WideToAnsi(fileName))) {}

TFileStream::~TFileStream() {
  CloseHandle(FHandle);
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  int64_t size = GetSize();
  // Seek may leave the position past the end or below zero, and then nothing is read. With size 10
  // and position 8, a request for 5 bytes returns 2.
  if (count <= 0 || FPosition < 0 || FPosition >= size) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - FPosition));
  std::copy_n(FData.begin() + FPosition, n, static_cast<unsigned char*>(buffer));
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition > std::numeric_limits<int64_t>::max() - count)
    return 0;
  // Writing past the end grows the data, and resize fills the gap with zeros: 3 bytes at position
  // 10 of a 4-byte stream give size 13, with bytes 4 to 9 zero.
  if (FPosition + count > GetSize()) SetSize(FPosition + count);
  std::copy_n(static_cast<const unsigned char*>(buffer), count, FData.begin() + FPosition);
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? FPosition
                                                    : GetSize();
  // A sum that would overflow leaves the position at the base. Otherwise it is not limited to the
  // data: Read and Write check it themselves.
  FPosition =
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ? base : base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  // Both ways in which resize can refuse a size become the stream's own exception, so callers
  // handle one type.
  try {
    FData.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EStreamError(SMemoryStreamError);
  } catch (const std::length_error&) {
    throw EStreamError(SMemoryStreamError);
  }
  // Shrinking pulls the position back to the new end.
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear() alone keeps the memory; this asks for its release.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  // The whole source is taken, wherever its position was.
  stream->SetPosition(0);
  int64_t size = stream->GetSize();
  SetSize(size);
  FPosition = 0;
  if (size > 0) stream->ReadBuffer(FData.data(), size);
}

void TMemoryStream::SaveToStream(TStream* stream) {
  // Writes all the data regardless of FPosition, which does not move, at the target's current
  // position.
  if (!FData.empty()) stream->WriteBuffer(FData.data(), GetSize());
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// ---------------------------------------------------------------------------
// String lists

int LocaleCompareStrings(const std::u16string& a, const std::u16string& b, bool caseSensitive) {
  // The lengths are passed, so the strings need not end at a zero character. The results 1, 2 and
  // 3 become -1, 0 and 1 by subtracting CSTR_EQUAL, which is 2.
  int r = CompareStringW(LOCALE_USER_DEFAULT, caseSensitive ? 0 : NORM_IGNORECASE, a.data(),
                         static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  return r - CSTR_EQUAL;
}

int LocaleCompareStrings(const std::string& a, const std::string& b, bool caseSensitive) {
  auto widen = [](const std::string& s) {
    // Plain ASCII is widened character by character, which spares the code page conversion.
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    return ascii ? std::u16string(s.begin(), s.end()) : AnsiToWide(s);
  };
  return LocaleCompareStrings(widen(a), widen(b), caseSensitive);
}

template <class S>
void TStringsOf<S>::Error(const char* msg, int64_t data) {
  throw EStringListError(Format(msg, {data}));
}

template <class S>
TObject* TStringsOf<S>::GetObject(int32_t) const {
  return nullptr;
}

// Replaces by deleting and inserting again, so the object must be fetched before Delete, or it
// would be lost with the item.
template <class S>
void TStringsOf<S>::Put(int32_t index, const S& s) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

// Objects are dropped here, which lets AddObject and InsertObject work on lists that keep only
// texts.
template <class S>
void TStringsOf<S>::PutObject(int32_t, TObject*) {}

template <class S>
int32_t TStringsOf<S>::Add(const S& s) {
  int32_t index = GetCount();
  Insert(index, s);
  return index;
}

template <class S>
int32_t TStringsOf<S>::AddObject(const S& s, TObject* object) {
  int32_t index = Add(s);
  PutObject(index, object);
  return index;
}

// Appends without clearing. The object pointers are passed on as they are, so both lists then
// refer to the same objects.
template <class S>
void TStringsOf<S>::AddStrings(TStringsOf* strings) {
  BeginUpdate();
  try {
    int32_t count = strings->GetCount(); // a list may add its own items
    for (int32_t i = 0; i < count; ++i)
      AddObject(strings->Get(i), strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

template <class S>
void TStringsOf<S>::Assign(TPersistent* source) {
  using Other = std::conditional_t<std::is_same_v<S, std::string>, TStringsOf<std::u16string>,
                                   TStringsOf<std::string>>;
  // Without this test, Clear below would empty the source before it is read.
  if (source == this) return;
  auto* same = dynamic_cast<TStringsOf*>(source);
  auto* other = dynamic_cast<Other*>(source);
  if (!same && !other) {
    TPersistent::Assign(source);
    return;
  }
  // Holds the clearing and all additions together as one update, also when an item throws halfway.
  BeginUpdate();
  try {
    Clear();
    if (same) {
      AddStrings(same);
    } else {
      // the other kind of string list: items converted in the system ANSI code page
      for (int32_t i = 0; i < other->GetCount(); ++i) {
        if constexpr (std::is_same_v<S, std::string>)
          AddObject(WideToAnsi(other->Get(i)), other->GetObject(i));
        else
          AddObject(AnsiToWide(other->Get(i)), other->GetObject(i));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Updates nest, and only the outermost pair calls SetUpdateState. Assign calling AddStrings takes
// the count through 1, 2, 1, 0 and reports one start and one end.
template <class S>
void TStringsOf<S>::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

template <class S>
void TStringsOf<S>::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

template <class S>
void TStringsOf<S>::Exchange(int32_t index1, int32_t index2) {
  BeginUpdate();
  try {
    // The first item's text and object are kept aside, since the next Put overwrites them.
    S s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

template <class S>
void TStringsOf<S>::InsertObject(int32_t index, const S& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// newIndex counts in the list after the removal, so the item ends up exactly there: moving 0 to 2
// in A, B, C, D gives B, C, A, D.
template <class S>
void TStringsOf<S>::Move(int32_t curIndex, int32_t newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    S s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Searches from the front, so the first of several equal items wins. CompareStrings decides what
// counts as equal.
template <class S>
int32_t TStringsOf<S>::IndexOf(const S& s) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

template <class S>
int32_t TStringsOf<S>::IndexOfName(const S& name) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    S item = Get(i);
    size_t p = item.find(NameValueSeparator);
    // Only the part before the first separator is the name; an item without a separator has none
    // and is passed over.
    if (p != S::npos && CompareStrings(item.substr(0, p), name) == 0) return i;
  }
  return -1;
}

template <class S>
int32_t TStringsOf<S>::IndexOfObject(TObject* object) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

// Compares the texts exactly, not through CompareStrings, and leaves the objects out.
template <class S>
bool TStringsOf<S>::Equals(const TStringsOf& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

// Every item gets a line break, the last one too: "a" and "b" give "a\r\nb\r\n". So one empty item
// gives "\r\n" and differs from an empty list.
template <class S>
S TStringsOf<S>::GetTextStr() const {
  S text;
  for (int32_t i = 0; i < GetCount(); ++i) {
    text += Get(i);
    text += CharType('\r');
    text += CharType('\n');
  }
  return text;
}

template <class S>
void TStringsOf<S>::SetTextStr(const S& text) {
  BeginUpdate();
  try {
    Clear();
    // The text ends at the first zero character, if there is one.
    size_t end = text.find(CharType(0));
    if (end == S::npos) end = text.size();
    size_t i = 0;
    while (i < end) {
      size_t start = i;
      while (i < end && text[i] != CharType('\r') && text[i] != CharType('\n'))
        ++i;
      Add(text.substr(start, i - start));
      // Tested in this order, CR, LF and CR LF each count as one break. "a\r\n\r\nb" gives "a", an
      // empty item and "b", while a break at the very end adds no item, which matches GetTextStr.
      if (i < end && text[i] == CharType('\r')) ++i;
      if (i < end && text[i] == CharType('\n')) ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

template <class S>
S TStringsOf<S>::GetName(int32_t index) const {
  S item = Get(index);
  size_t p = item.find(NameValueSeparator);
  return p == S::npos ? S() : item.substr(0, p);
}

template <class S>
S TStringsOf<S>::GetValue(const S& name) const {
  int32_t index = IndexOfName(name);
  return index < 0 ? S() : GetValueFromIndex(index);
}

// An empty value deletes the entry, and GetValue then returns an empty string for the name. With
// duplicate names only the first entry is changed.
template <class S>
void TStringsOf<S>::SetValue(const S& name, const S& value) {
  int32_t index = IndexOfName(name);
  if (!value.empty()) {
    S item = name + NameValueSeparator + value;
    if (index < 0)
      Add(item);
    else
      Put(index, item);
  } else if (index >= 0) {
    Delete(index);
  }
}

template <class S>
S TStringsOf<S>::GetValueFromIndex(int32_t index) const {
  S item = Get(index);
  size_t p = item.find(NameValueSeparator);
  // Later separators belong to the value: with "=" as separator, "a=b=c" gives "b=c".
  return p == S::npos ? S() : item.substr(p + 1);
}

template <class S>
void TStringsOf<S>::LoadFromFile(const S& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

template <class S>
void TStringsOf<S>::LoadFromStream(TStream* stream) {
  // Reads from the current position to the end, without rewinding the stream as TMemoryStream
  // does.
  int64_t size = stream->GetSize() - stream->GetPosition();
  // The division rounds down to whole characters: 7 bytes make 3 characters of a wide list, and
  // the odd byte stays unread.
  S text(static_cast<size_t>(std::max<int64_t>(size, 0)) / sizeof(CharType), CharType(0));
  stream->ReadBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(CharType)));
  SetTextStr(text);
}

template <class S>
void TStringsOf<S>::SaveToFile(const S& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

template <class S>
void TStringsOf<S>::SaveToStream(TStream* stream) {
  S text = GetTextStr();
  // The characters go out as they lie in memory, without a closing zero.
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(CharType)));
}

// The member definitions are in this source file, so the two kinds of list used elsewhere must be
// instantiated here; another string type would need its own line.
template class TStringsOf<std::string>;
template class TStringsOf<std::u16string>;
