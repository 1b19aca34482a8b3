// Wide string lists, their byte-string adapter, text-file encodings and the wide-named
// file stream.
#include "widgets/UcClasses.h"

#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <vector>

// ---------------------------------------------------------------------------
// File stream

namespace {
HANDLE OpenOrCreate(const std::u16string& fileName, uint16_t mode) {
  HANDLE handle = mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  DWORD error = GetLastError();
  std::string name = WideToAnsi(WideExpandFileName(fileName));
  std::string reason = WideToAnsi(WideSysErrorMessage(error));
  if (mode == fmCreate) throw EFCreateError(Format(SFCreateErrorEx, {name, reason}));
  throw EFOpenError(Format(SFOpenErrorEx, {name, reason}));
}

// The bytes from the stream's position to its end.
std::string ReadRest(TStream* stream) {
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

TUcStrings::~TUcStrings() = default;

TAnsiStrings* TUcStrings::GetAnsiStrings() const {
  return FAnsiStrings.get();
}

void TUcStrings::SetAnsiStrings(TStrings* value) {
  FAnsiStrings->Assign(value);
}

void TUcStrings::LoadFromFile(const std::u16string& fileName) {
  TUcFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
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

void TUcStrings::SaveToStream(TStream* stream) {
  SaveToStreamWithSignature(stream, true);
}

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
      text.resize(bytes.size() / 2); // an odd last byte is no part of the text
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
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
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// The byte-string adapter

UINT TAnsiStringsForWideStringsAdapter::EffectiveCodePage() const {
  return FAdapterCodePage != 0 ? FAdapterCodePage : DefaultAnsiCodePage();
}

std::string TAnsiStringsForWideStringsAdapter::Get(int32_t index) const {
  return WideToCodePageText(FWideStrings->Get(index), EffectiveCodePage());
}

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

void TUcStrings::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "WideStrings",
      [this](TReader& reader) {
        switch (reader.NextValue()) {
        case TValueType::vaString:
        case TValueType::vaLString:
          SetText(AnsiToWide(reader.ReadString()));
          return;
        case TValueType::vaWString:
        case TValueType::vaUTF8String:
          SetText(reader.ReadWideString());
          return;
        default:
          break;
        }
        reader.ReadListBegin();
        BeginUpdate();
        try {
          Clear();
          while (!reader.EndOfList()) Add(reader.ReadWideString());
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
        reader.ReadListEnd();
      },
      nullptr, false);
  filer->DefineProperty(
      "WideStringsW",
      [this](TReader& reader) {
        reader.ReadListBegin();
        if (GetCount() != 0) {
          // The ordinary property filled the list already: the UTF-8 copy is dropped.
          while (!reader.EndOfList()) reader.ReadString();
        } else {
          BeginUpdate();
          try {
            Clear();
            while (!reader.EndOfList()) Add(DecodeUtf8Text(reader.ReadString()));
          } catch (...) {
            EndUpdate();
            throw;
          }
          EndUpdate();
        }
        reader.ReadListEnd();
      },
      nullptr, false);
  filer->DefineProperty(
      "WideStrings_UTF7",
      [](TReader& reader) {
        reader.ReadListBegin();
        while (!reader.EndOfList()) reader.ReadString();
        reader.ReadListEnd();
      },
      nullptr, false);
}

// ---------------------------------------------------------------------------
// Synced wide strings

const std::u16string& GetSyncedWideString(std::u16string& wideCopy, const std::string& ansiValue) {
  if (WideToAnsi(wideCopy) != ansiValue) wideCopy = AnsiToWide(ansiValue);
  return wideCopy;
}

void SetSyncedWideString(const std::u16string& value, std::u16string& wideCopy,
                         const std::string& ansiValue, const TAnsiSetter& setter) {
  // The ANSI value may live in the object the setter changes: keep what was current.
  const std::string current = ansiValue;
  if (value == GetSyncedWideString(wideCopy, current)) return;
  std::string ansi = WideToAnsi(value);
  if (LocaleCompareStrings(AnsiToWide(ansi), value, false) != 0 && ansi == current) setter("");
  wideCopy = value;
  setter(ansi);
}

// ---------------------------------------------------------------------------
// Helper components

TWideComponentHelper::TWideComponentHelper(TComponent* owner)
    : TComponent(owner), FComponent(nullptr) {
  throw EUcInternalError(
      "Internal Error: TWideComponentHelper.Create should never be encountered.");
}

TWideComponentHelper::TWideComponentHelper(TComponent* component, TComponentList* helperList,
                                           CreateTag)
    : TComponent(nullptr), FComponent(component) {
  component->FreeNotification(this);
  int32_t index = 0;
  HelperListSearch(helperList, component, index);
  helperList->Insert(index, this);
}

TWideComponentHelper* TWideComponentHelper::CreateHelper(TComponent* component,
                                                         TComponentList* helperList) {
  return new TWideComponentHelper(component, helperList, CreateTag{});
}

void TWideComponentHelper::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FComponent) {
    FComponent = nullptr;
    delete this; // the helper list forgets it as it goes
  }
}

bool HelperListSearch(const TComponentList* list, const TComponent* component, int32_t& index) {
  // Identities are compared as whole pointer values: truncating them could order two
  // components wrongly and lose a helper.
  auto key = reinterpret_cast<uintptr_t>(component);
  int32_t low = 0, high = list->GetCount() - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    auto* helper = static_cast<TWideComponentHelper*>(list->GetItem(middle));
    auto own = reinterpret_cast<uintptr_t>(helper->GetComponent());
    if (own < key) {
      low = middle + 1;
    } else if (own > key) {
      high = middle - 1;
    } else {
      index = middle;
      return true;
    }
  }
  index = low;
  return false;
}

TWideComponentHelper* FindWideComponentHelper(const TComponentList* list,
                                              const TComponent* component) {
  int32_t index = 0;
  if (!HelperListSearch(list, component, index)) return nullptr;
  return static_cast<TWideComponentHelper*>(list->GetItem(index));
}

// ---------------------------------------------------------------------------
// Wide stream properties

namespace {

// The object of the read procedures of a wide-string property: its stored forms are read
// and dropped, the ordinary property holds the text.
class TUcWideStringPropertyFiler : public TObject {
public:
  void DefineProperties(TFiler* filer, const TWidePropInfo& info) {
    auto drop = [](TReader& reader) { reader.SkipValue(); };
    filer->DefineProperty(info.Name + "W", drop, nullptr, false);
    filer->DefineProperty(info.Name + "_UTF7", drop, nullptr, false);
  }
};

// The object of the read procedures of a wide-character property.
class TUcWideCharPropertyFiler : public TObject {
public:
  void DefineProperties(TFiler* filer, const TWidePropInfo& info) {
    auto store = info.SetWideChar;
    filer->DefineProperty(
        info.Name + "W",
        [store](TReader& reader) {
          TValueType kind = reader.NextValue();
          if (kind != TValueType::vaString && kind != TValueType::vaLString &&
              kind != TValueType::vaWString && kind != TValueType::vaUTF8String)
            throw EReadError(SInvalidPropertyValue);
          std::u16string value = reader.ReadWideString();
          if (value.size() > 1) throw EReadError(SInvalidPropertyValue);
          if (store) store(value.empty() ? u'\0' : value[0]);
        },
        nullptr, false);
    filer->DefineProperty(
        info.Name + "_UTF7",
        [store](TReader& reader) {
          std::u16string value = DecodeUtf7Text(reader.ReadString());
          if (store) store(value.empty() ? u'\0' : value[0]);
        },
        nullptr, false);
  }
};

} // namespace

void DefineWideProperties(TFiler* filer, TPersistent* instance) {
  auto* published = dynamic_cast<IWidePublished*>(instance);
  if (!published) return;
  std::vector<TWidePropInfo> props = published->GetWidePublishedProperties();
  if (props.empty()) return;
  TUcWideStringPropertyFiler stringFiler;
  TUcWideCharPropertyFiler charFiler;
  for (const TWidePropInfo& info : props) {
    if (info.Name.empty()) break;
    if (info.Kind == TWidePropKind::tkWString)
      stringFiler.DefineProperties(filer, info);
    else
      charFiler.DefineProperties(filer, info);
  }
}
