// The three small mechanisms every wide class of the layer relies on: a wide copy kept
// beside an ANSI property of the framework (synced wide strings), helper components found
// again by the identity of the component they belong to, and the wide stream properties
// that wide controls, forms, actions and the wide string lists add to form streams so
// that streams carrying them can be read. The lists and the file stream themselves need
// no window and live in UcClassesStrings.
#pragma once

#include "platform/framework/Component.h"
#include "platform/framework/Filer.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUcStrings;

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

// The stream properties of a wide string list: "WideStrings" (a byte or wide string set as
// the text, or a list of items), "WideStringsW" (a list of UTF-8 items, taken only by an
// empty list) and "WideStrings_UTF7" (read and dropped). None of them is ever written.
void DefineUcStringsProperties(TFiler* filer, TUcStrings* strings);
