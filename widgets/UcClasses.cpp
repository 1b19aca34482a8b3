// Synced wide strings, helper components, and the wide stream properties of wide
// objects and wide string lists.
#include "widgets/UcClasses.h"

#include "widgets/UcClassesStrings.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcSystem.h"

#include <vector>

// ---------------------------------------------------------------------------
// Stream properties of the wide string lists

namespace {

// Replaces the items of strings, inside one update, by those that readItem takes from the
// reader up to the end of its list.
void ReplaceItems(TUcStrings* strings, TReader& reader,
                  const std::function<std::u16string(TReader&)>& readItem) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    while (!reader.EndOfList())
      strings->Add(readItem(reader));
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

} // namespace

void DefineUcStringsProperties(TFiler* filer, TUcStrings* strings) {
  filer->DefineProperty(
      "WideStrings",
      [strings](TReader& reader) {
        switch (reader.NextValue()) {
        case TValueType::vaString:
        case TValueType::vaLString:
          strings->SetText(AnsiToWide(reader.ReadString()));
          return;
        case TValueType::vaWString:
        case TValueType::vaUTF8String:
          strings->SetText(reader.ReadWideString());
          return;
        default:
          break;
        }
        reader.ReadListBegin();
        ReplaceItems(strings, reader, [](TReader& r) { return r.ReadWideString(); });
        reader.ReadListEnd();
      },
      nullptr, false);
  filer->DefineProperty(
      "WideStringsW",
      [strings](TReader& reader) {
        reader.ReadListBegin();
        if (strings->GetCount() != 0) {
          // The ordinary property filled the list already: the UTF-8 copy is dropped.
          while (!reader.EndOfList())
            reader.ReadString();
        } else {
          ReplaceItems(strings, reader, [](TReader& r) { return DecodeUtf8Text(r.ReadString()); });
        }
        reader.ReadListEnd();
      },
      nullptr, false);
  filer->DefineProperty(
      "WideStrings_UTF7",
      [](TReader& reader) {
        reader.ReadListBegin();
        while (!reader.EndOfList())
          reader.ReadString();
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
