// The widget layer's wide string lists and file stream: TUcStrings, the wide list that
// every wide control shows as its items or lines; TUcStringList, the free-standing wide
// list; TAnsiStringsForWideStringsAdapter, a byte-string view of a wide list in a code
// page; TUcFileStream, a file opened by wide name; and the detection of a text file's
// encoding by its signature. Text files are read as UTF-16 (FF FE or FE FF), UTF-8
// (EF BB BF) or ANSI (no signature), and written as UTF-16 little-endian with FF FE.
//
// Also the three small mechanisms every wide class relies on: a wide copy kept beside an
// ANSI property of the framework (synced wide strings), helper components found again by
// the identity of the component they belong to, and the wide stream properties that
// wide controls, forms and actions add to form streams so that streams carrying them
// can be read.
#pragma once

#include "platform/framework/Component.h"
#include "platform/framework/Filer.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A file opened by wide name: mode fmCreate (0xFFFF) creates or truncates it, any other
// mode opens an existing file (WideFileOpen). Failure raises EFCreateError "Cannot
// create file "%s". %s" or EFOpenError "Cannot open file "%s". %s" with the full name
// and the system's error text. Closes the file when freed.
class TUcFileStream : public THandleStream {
public:
  TUcFileStream(const std::u16string& fileName, uint16_t mode);
  ~TUcFileStream() override;
};

// A byte-string list that can load and save its text in a given code page.
class TAnsiStrings : public TStrings {
public:
  // Replaces the contents by the rest of stream read as text in codePage.
  virtual void LoadFromStreamInCodePage(TStream* stream, UINT codePage) = 0;
  // Writes the whole text in codePage.
  virtual void SaveToStreamInCodePage(TStream* stream, UINT codePage) = 0;
};

enum class StreamTextEncoding { AnsiText = 0, Utf16LE = 1, Utf16BE = 2, Utf8Text = 3 };

// The encoding of the text from the stream's position on, by its signature: FF FE
// Utf16LE and FE FF Utf16BE (the two bytes consumed), EF BB BF Utf8Text (the three
// consumed), anything else AnsiText with the stream where it was.
StreamTextEncoding DetectStreamEncoding(TStream* stream);

class TAnsiStringsForWideStringsAdapter;

// The wide string list of the layer: loads text files by signature and saves them as
// UTF-16 little-endian with FF FE; AnsiStrings shows the items as byte strings of the
// system ANSI code page.
class TUcStrings : public TWideStrings {
public:
  TUcStrings();
  ~TUcStrings() override;

  // The byte-string view of this list (owned by the list).
  TAnsiStrings* GetAnsiStrings() const;
  // Copies value into the byte-string view, so this list receives its items widened.
  void SetAnsiStrings(TStrings* value);
  // The list's stream properties: "WideStrings" (a byte or wide string set as the text,
  // or a list of items), "WideStringsW" (a list of UTF-8 items, taken only by an empty
  // list) and "WideStrings_UTF7" (read and dropped).
  void DefineProperties(TFiler* filer);
  StreamTextEncoding GetLastFileEncoding() const { return FLastFileEncoding; }
  void SetLastFileEncoding(StreamTextEncoding encoding) { FLastFileEncoding = encoding; }

  // Reads the file (open mode fmOpenRead | fmShareDenyWrite) by its signature and
  // remembers the encoding found in LastFileEncoding.
  void LoadFromFile(const std::u16string& fileName) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToFile(const std::u16string& fileName) override;
  void SaveToStream(TStream* stream) override;
  // Sets the text from the rest of stream, in the encoding its signature names when
  // detect is set, else as UTF-16 little-endian. Never fails on content.
  virtual void LoadFromStreamWithSignature(TStream* stream, bool detect);
  // Writes the text as UTF-16 little-endian, after FF FE when signature is set.
  virtual void SaveToStreamWithSignature(TStream* stream, bool signature);

private:
  std::unique_ptr<TAnsiStringsForWideStringsAdapter> FAnsiStrings;
  StreamTextEncoding FLastFileEncoding = StreamTextEncoding::Utf16LE;
};

// A byte-string view onto a wide list: every operation goes to the wide list, strings
// converted in EffectiveCodePage.
class TAnsiStringsForWideStringsAdapter : public TAnsiStrings {
public:
  // codePage 0 means the system ANSI code page the layer started with.
  explicit TAnsiStringsForWideStringsAdapter(TUcStrings* wideStrings, UINT codePage = 0)
      : FWideStrings(wideStrings), FAdapterCodePage(codePage) {}

  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  TObject* GetObject(int32_t index) const override;
  void Put(int32_t index, const std::string& s) override;
  void PutObject(int32_t index, TObject* object) override;
  // Passes the outermost update of this view on to the wide list.
  void SetUpdateState(bool updating) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, const std::string& s) override;
  void LoadFromStreamInCodePage(TStream* stream, UINT codePage) override;
  void SaveToStreamInCodePage(TStream* stream, UINT codePage) override;

  UINT EffectiveCodePage() const;

private:
  TUcStrings* FWideStrings; // not owned
  UINT FAdapterCodePage;
};

// The free-standing wide string list: sorted or not, with a duplicates rule, locale
// comparison with or without case, Find, Sort, CustomSort and change events.
class TUcStringList : public TStringListOf<TUcStrings> {};

// ---------------------------------------------------------------------------
// Synced wide strings

using TAnsiSetter = std::function<void(const std::string& value)>;

// The wide copy, replaced by the widened ANSI value when the ANSI side was changed behind
// its back (the copy's ANSI form differs from ansiValue).
const std::u16string& GetSyncedWideString(std::u16string& wideCopy, const std::string& ansiValue);
// Stores value as the wide copy and hands its ANSI form to setter. When value has no exact
// ANSI form and that form equals the current ANSI value, setter first gets the empty
// string, so that the framework sees a change all the same. Nothing happens for a value
// equal to the (refreshed) wide copy.
void SetSyncedWideString(const std::u16string& value, std::u16string& wideCopy,
                         const std::string& ansiValue, const TAnsiSetter& setter);

// ---------------------------------------------------------------------------
// Helper components

// A component attached to another one, kept in a helper list sorted by the identity of
// the components the helpers belong to; it frees itself when its component goes.
class TWideComponentHelper : public TComponent {
public:
  // The framework's ordinary constructor: helpers are made only through CreateHelper, so
  // this raises EUcInternalError.
  explicit TWideComponentHelper(TComponent* owner);
  // A helper for component, entered into helperList at its sorted place.
  static TWideComponentHelper* CreateHelper(TComponent* component, TComponentList* helperList);
  TComponent* GetComponent() const { return FComponent; }

protected:
  struct CreateTag {};
  // What CreateHelper does for this class and its descendants: no owner, free notification
  // of component, entry into helperList.
  TWideComponentHelper(TComponent* component, TComponentList* helperList, CreateTag);
  void Notification(TComponent* component, TOperation operation) override;

private:
  TComponent* FComponent;
};

// Bisection over a helper list by component identity (full pointer values). True with
// index at the helper of component; false with index where one would be inserted.
bool HelperListSearch(const TComponentList* list, const TComponent* component, int32_t& index);
// The helper of component in list, or nullptr.
TWideComponentHelper* FindWideComponentHelper(const TComponentList* list,
                                              const TComponent* component);

// ---------------------------------------------------------------------------
// Wide stream properties

// The run-time kinds of the published properties the wide stream properties concern.
enum class TWidePropKind { tkWChar = 9, tkWString = 11 };

// One published wide property of an instance: its name, its kind and, for a wide
// character, how a read value is stored.
struct TWidePropInfo {
  std::string Name;
  TWidePropKind Kind;
  std::function<void(char16_t value)> SetWideChar;
};

// An instance with published wide properties (wide controls, forms, actions).
class IWidePublished {
public:
  virtual ~IWidePublished() = default;
  virtual std::vector<TWidePropInfo> GetWidePublishedProperties() = 0;
};

// Defines, for every published wide property N of instance, the stream properties N"W"
// and N"_UTF7" that older stored forms carry. Wide-string values are read and dropped
// (the ordinary property holds the text); a wide character takes its one character from
// N"W" (byte or wide string; more than one character raises EReadError "Invalid property
// value"; empty stores 0) or the first character of the UTF-7 text of N"_UTF7". None of
// them is ever written.
void DefineWideProperties(TFiler* filer, TPersistent* instance);
