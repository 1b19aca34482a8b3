// Wide string lists, their byte-string adapter, text-file encodings and the wide-named
// file stream.
#include "widgets/UcClassesStrings.h"

#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// File stream

namespace {
// Runs while the base class is still being initialised, so when it throws no stream object exists
// and the destructor with its CloseHandle does not run.
HANDLE OpenOrCreate(const std::u16string& fileName, uint16_t mode) {
  HANDLE handle = mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  // The error code is read first, because expanding the name below may make system calls that
  // overwrite it.
  DWORD error = GetLastError();
  std::string name = WideToAnsi(WideExpandFileName(fileName));
  std::string reason = WideToAnsi(WideSysErrorMessage(error));
  if (mode == fmCreate) throw EFCreateError(Format(SFCreateErrorEx, {name, reason}));
  throw EFOpenError(Format(SFOpenErrorEx, {name, reason}));
}

// The bytes from the stream's position to its end.
std::string ReadRest(TStream* stream) {
  // A position beyond the end gives a negative size, which is cut to 0, so the result is then an
  // empty string.
  int64_t size = stream->GetSize() - stream->GetPosition();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}
} // namespace

TUcFileStream::TUcFileStream(const std::u16string& fileName, uint16_t mode)
    : THandleStream(OpenOrCreate(fileName, mode)) {}

TUcFileStream::~TUcFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

// ---------------------------------------------------------------------------
// Encodings

StreamTextEncoding DetectStreamEncoding(TStream* stream) {
  // Measured once for both tests: a failed two-byte test seeks back, so the three-byte test starts
  // at the same place. For EF BB BF 41 the first test reads EF BB and steps back, the second
  // matches and leaves the stream at 41. The length checks keep ReadBuffer from being asked for
  // more than a short stream holds.
  int64_t left = stream->GetSize() - stream->GetPosition();
  unsigned char bytes[3];
  if (left >= 2) {
    stream->ReadBuffer(bytes, 2);
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return StreamTextEncoding::Utf16LE;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return StreamTextEncoding::Utf16BE;
    stream->Seek(-2, TSeekOrigin::soCurrent);
  }
  if (left >= 3) {
    stream->ReadBuffer(bytes, 3);
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
      return StreamTextEncoding::Utf8Text;
    stream->Seek(-3, TSeekOrigin::soCurrent);
  }
  return StreamTextEncoding::AnsiText;
}

// ---------------------------------------------------------------------------
// TUcStrings

TUcStrings::TUcStrings()
    : FAnsiStrings(std::make_unique<TAnsiStringsForWideStringsAdapter>(this)) {}

// Defined here, where the adapter is a complete type, as unique_ptr needs to delete it.
TUcStrings::~TUcStrings() = default;

TAnsiStrings* TUcStrings::GetAnsiStrings() const {
  return FAnsiStrings.get();
}

void TUcStrings::SetAnsiStrings(TStrings* value) {
  FAnsiStrings->Assign(value);
}

void TUcStrings::LoadFromFile(const std::u16string& fileName) {
  TUcFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  // This detection only records the encoding. It also consumes the signature, and LoadFromStream
  // detects once more, so the rewind is needed: without it a file with FF FE would be entered at
  // its text, show no signature and be read as ANSI.
  FLastFileEncoding = DetectStreamEncoding(&stream);
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

void TUcStrings::LoadFromStream(TStream* stream) {
  LoadFromStreamWithSignature(stream, true);
}

void TUcStrings::SaveToFile(const std::u16string& fileName) {
  TUcFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// The encoding remembered from loading plays no part here: a list loaded from a UTF-8 file is
// saved as UTF-16 as well.
void TUcStrings::SaveToStream(TStream* stream) {
  SaveToStreamWithSignature(stream, true);
}

// With detect false nothing is skipped, so a leading FF FE becomes the character U+FEFF of the
// text. LastFileEncoding is left alone; only LoadFromFile updates it.
void TUcStrings::LoadFromStreamWithSignature(TStream* stream, bool detect) {
  BeginUpdate();
  try {
    StreamTextEncoding encoding =
        detect ? DetectStreamEncoding(stream) : StreamTextEncoding::Utf16LE;
    std::string bytes = ReadRest(stream);
    std::u16string text;
    switch (encoding) {
    case StreamTextEncoding::Utf16LE:
    case StreamTextEncoding::Utf16BE: {
      // Each unit is put together low byte first: 41 00 gives 0x0041. The casts to unsigned char
      // keep bytes from 0x80 up from being sign-extended into the other half.
      text.resize(bytes.size() / 2); // an odd last byte is no part of the text
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      // Big-endian text went through the same loop, so 00 41 stands as 0x4100 until this swap
      // makes it 0x0041.
      if (encoding == StreamTextEncoding::Utf16BE) SwapUtf16ByteOrder(text.data());
      break;
    }
    case StreamTextEncoding::Utf8Text:
      text = DecodeUtf8Text(bytes);
      break;
    case StreamTextEncoding::AnsiText:
      text = AnsiToWide(bytes);
      break;
    }
    SetTextStr(text);
  } catch (...) {
    // The update must be closed on failure too, or the list would stay in its updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TUcStrings::SaveToStreamWithSignature(TStream* stream, bool signature) {
  std::u16string text = GetTextStr();
  std::string bytes;
  bytes.reserve(text.size() * 2 + 2);
  if (signature) bytes += "\xFF\xFE";
  // Low byte first: U+20AC is written as AC 20. Surrogate pairs need no special care, since their
  // two units are written in order.
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// The byte-string adapter

UINT TAnsiStringsForWideStringsAdapter::EffectiveCodePage() const {
  // Page 0 is resolved at each call, not stored, so the field keeps telling a chosen page from the
  // default.
  return FAdapterCodePage != 0 ? FAdapterCodePage : DefaultAnsiCodePage();
}

std::string TAnsiStringsForWideStringsAdapter::Get(int32_t index) const {
  return WideToCodePageText(FWideStrings->Get(index), EffectiveCodePage());
}

// The view holds no strings of its own; count, items and objects come from the wide list, so the
// two cannot drift apart.
int32_t TAnsiStringsForWideStringsAdapter::GetCount() const {
  return FWideStrings->GetCount();
}

TObject* TAnsiStringsForWideStringsAdapter::GetObject(int32_t index) const {
  return FWideStrings->GetObject(index);
}

void TAnsiStringsForWideStringsAdapter::Put(int32_t index, const std::string& s) {
  FWideStrings->Put(index, CodePageTextToWide(s, EffectiveCodePage()));
}

void TAnsiStringsForWideStringsAdapter::PutObject(int32_t index, TObject* object) {
  FWideStrings->PutObject(index, object);
}

void TAnsiStringsForWideStringsAdapter::SetUpdateState(bool updating) {
  if (updating)
    FWideStrings->BeginUpdate();
  else
    FWideStrings->EndUpdate();
}

void TAnsiStringsForWideStringsAdapter::Clear() {
  FWideStrings->Clear();
}

void TAnsiStringsForWideStringsAdapter::Delete(int32_t index) {
  FWideStrings->Delete(index);
}

void TAnsiStringsForWideStringsAdapter::Insert(int32_t index, const std::string& s) {
  FWideStrings->Insert(index, CodePageTextToWide(s, EffectiveCodePage()));
}

// Uses codePage as passed, not the adapter's own page. No signature is looked for: all the
// remaining bytes are converted as text. BeginUpdate on this view reaches the wide list through
// SetUpdateState.
void TAnsiStringsForWideStringsAdapter::LoadFromStreamInCodePage(TStream* stream, UINT codePage) {
  BeginUpdate();
  try {
    FWideStrings->SetText(CodePageTextToWide(ReadRest(stream), codePage));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAnsiStringsForWideStringsAdapter::SaveToStreamInCodePage(TStream* stream, UINT codePage) {
  std::string bytes = WideToCodePageText(FWideStrings->GetText(), codePage);
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
