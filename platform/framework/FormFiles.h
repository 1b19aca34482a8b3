// Form files: windows described as data instead of code. A form file is a text (objects
// nested in objects, published properties by name, collections, event handlers named by
// method) that the build converts into the framework's binary component stream and
// compiles into the program as a named resource, one per form class. At run time a form
// class reads the resources of its classes into a new form: children are made by class
// name and owned by the form, the form's published fields are bound to them by name and
// their events to the form's published methods by name.
//
// What a class shows to streams is described once, in its class description: its name,
// its parent class, its published properties (each with a read and a write procedure),
// how a child is placed in its parent component, and for form classes their published
// fields and methods and the resource module that holds their resources. Components are
// made by class name from the class registry.
//
// The component stream: the signature "TPF0", then one component: its class name and its
// name (names as in every form stream), its property list ended by an empty name, its
// child components, and an empty name. A nested property ("Font.Name") is written with
// its dotted name; a collection is vaCollection, one vaList per item holding the item's
// property list, and vaNull.
#pragma once

#include "platform/framework/Component.h"
#include "platform/framework/Filer.h"
#include "platform/rtl/SysUtils.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EResNotFound, Exception);

inline constexpr const char* SResNotFound = "Resource %s not found";
inline constexpr const char* SClassNotFound = "Class %s not found";
inline constexpr const char* SInvalidImage = "Invalid stream format";
inline constexpr const char* SPropertyReadError = "Error reading %s.%s: %s";
inline constexpr const char* SComponentReadError = "Error reading %s: %s";
inline constexpr const char* SDuplicateClass = "A class named %s already exists";
inline constexpr const char* SParseError = "%s on line %d";

// The signature that opens every component stream.
inline constexpr const char* FormStreamSignature = "TPF0";

// The lock under which components are read from streams and classes registered: held by
// one thread at a time, and again by the thread that holds it.
std::recursive_mutex& GlobalNameSpace();

// ---------------------------------------------------------------------------
// Resources

// The named resources of one program part (its module), as a program's resource section
// would hold them. Names are compared without case.
class TResourceModule {
public:
  // Adds (or replaces) the resource name with size bytes at data, which stay where they
  // are for the module's life.
  void Add(const std::string& name, const uint8_t* data, size_t size);
  // Takes the resource away; false when there was none.
  bool Remove(const std::string& name);
  // The bytes of the resource, or an empty view when there is none (Found false).
  struct TResourceData {
    bool Found = false;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
  };
  TResourceData Find(const std::string& name) const;

private:
  std::map<std::string, std::pair<const uint8_t*, size_t>> FEntries;
};

// ---------------------------------------------------------------------------
// Class descriptions

class TClassInfo;
struct TFormReadContext;
struct TFormWriteContext;

// One published property: its name, how it reads its value from a stream into an instance
// and writes it from one, and whether an instance stores it (null: always). A nested
// property (a font) instead gives the nested object and its class.
struct TPropInfo {
  std::string Name;
  std::function<void(TPersistent*, TReader&, TFormReadContext&)> Read;
  std::function<void(TPersistent*, TWriter&, TFormWriteContext&)> Write;
  std::function<bool(TPersistent*)> Stored;
  std::function<TPersistent*(TPersistent*)> Nested;
  const TClassInfo* NestedClass = nullptr;
};

// A published method of a form class: Bind gives the event handler (a std::function of the
// method's own signature, as std::any) that calls it on a form.
struct TMethodInfo {
  std::string Name;
  std::function<std::any(TComponent* form)> Bind;
};

// A published field of a form class: Bind sets it on form to component; false when the
// component is not of the field's class.
struct TFieldInfo {
  std::string Name;
  std::function<bool(TComponent* form, TComponent* component)> Bind;
};

class TClassInfo {
public:
  std::string Name;
  const TClassInfo* Parent = nullptr;
  // Makes an instance with an owner (registered component classes); null for classes
  // that are never made from a stream.
  std::function<TComponent*(TComponent* owner)> Create;
  std::vector<TPropInfo> Properties;
  // The extra stream properties (TFiler::DefineProperty); the nearest class's is used.
  std::function<void(TPersistent*, TFiler*)> DefineProperties;
  // Places a child read inside parent (a control in its parent control, an item in its
  // menu, a sheet in its page control); the nearest class's is used.
  std::function<void(TComponent* child, TComponent* parent)> SetParentComponent;
  // The component a child is written inside (null: the root).
  std::function<TComponent*(TComponent* child)> GetParentComponent;
  // Form classes: their published fields and methods and the module of their resources.
  std::vector<TFieldInfo> Fields;
  std::vector<TMethodInfo> Methods;
  TResourceModule* Module = nullptr;

  // The property of that name (without case) of this class or a parent, or nullptr.
  const TPropInfo* FindProperty(const std::string& name) const;
  const TMethodInfo* FindMethod(const std::string& name) const;
  const TFieldInfo* FindField(const std::string& name) const;
};

// Describes the C++ class type: the description is found again for every instance of
// exactly that type (ClassInfoOf). With byName the class also enters the class registry,
// from which streams make components by name (a second class of the same name raises
// EComponentError "A class named %s already exists"). Registering a type again keeps the
// first description.
const TClassInfo* RegisterClassInfo(std::type_index type, TClassInfo info, bool byName);
// The description of instance's own type, or nullptr.
const TClassInfo* ClassInfoOf(const TObject* instance);
const TClassInfo* ClassInfoOf(std::type_index type);
template <class T>
const TClassInfo* ClassInfoOfType() {
  return ClassInfoOf(std::type_index(typeid(T)));
}
// The registered class of that name (without case), or nullptr.
const TClassInfo* FindClassInfo(const std::string& name);
// The class name without the C++ namespace (the name streams and resources use).
std::string StreamClassName(const TObject* instance);

// The framework's own classes (components, controls, forms, menus, the standard and
// common controls, dialogs); registered once, by the first caller.
void RegisterFrameworkClasses();

// The names a colour or a cursor property may be written with (clWindow, crIBeam).
const std::vector<std::pair<std::string, int32_t>>& ColorIdents();
const std::vector<std::pair<std::string, int32_t>>& CursorIdents();

// ---------------------------------------------------------------------------
// Building class descriptions

// The items of a collection property, as the stream sees them.
struct TCollectionAccess {
  std::function<int32_t()> Count;
  std::function<TPersistent*(int32_t index)> Item;
  // A new item at the end.
  std::function<TPersistent*()> Add;
  std::function<void()> Clear;
};

// The value names of an enumeration, in the order of its values.
using TIdentNames = std::vector<std::string>;

// The position of ident among names (without case); EReadError "Invalid property value"
// when it is none of them.
size_t IdentIndex(const TIdentNames& names, const std::string& ident);
// The bit of the flag named member (without case); EReadError "Invalid property value"
// when it is none of them.
uint32_t FlagOf(const std::vector<std::pair<std::string, uint32_t>>& flags,
                const std::string& member);
int32_t ReadNamedInteger(TReader& reader,
                         const std::vector<std::pair<std::string, int32_t>>& constants);
void WriteNamedInteger(TWriter& writer,
                       const std::vector<std::pair<std::string, int32_t>>& constants,
                       int32_t value);
// A component reference read as name; resolve sets it once the form is read (false: the
// component found is of the wrong class).
void AddFixup(TFormReadContext& context, const std::string& name,
              std::function<bool(TComponent*)> resolve);
std::string ComponentReferenceName(const TFormWriteContext& context, const TComponent* component);
// The handler that calls the published method name of the form being read (EReadError
// "Invalid property value" when it has none of that name).
std::any BindMethod(TFormReadContext& context, const std::string& name);
// A collection value: its items replace the collection's (EReadError "Invalid property
// value" when the value is no collection).
void ReadCollection(TReader& reader, TFormReadContext& context, const TCollectionAccess& items,
                    const TClassInfo* itemClass);
void WriteCollection(TWriter& writer, TFormWriteContext& context, const TCollectionAccess& items,
                     const TClassInfo* itemClass);

// The items of a collection, as the stream sees them.
TCollectionAccess CollectionItems(TCollection* collection);

// Event handlers bound to a published method remember the method's name, so that a
// writer can name it again.
template <class F>
struct TMethodThunk;
template <class R, class... A>
struct TMethodThunk<std::function<R(A...)>> {
  std::function<R(A...)> Call;
  std::string Name;
  const TComponent* Form = nullptr;
  R operator()(A... args) const { return Call(std::forward<A>(args)...); }
};

// How a class description reaches a property of an instance o: get and set are member
// functions, data members or callables taking o, so that a property is one line
// (Integer("Left", &TControl::GetLeft, &TControl::SetLeft), Boolean("Tag", &T::Field)).
namespace FormFilesAccess {
template <class G, class T>
using TValue = std::decay_t<std::invoke_result_t<const G&, T*>>;
template <class G, class T>
decltype(auto) Get(const G& get, T* o) {
  return std::invoke(get, o);
}
template <class S, class T, class V>
void Put(const S& set, T* o, V&& value) {
  if constexpr (std::is_member_object_pointer_v<S>)
    o->*set = std::forward<V>(value);
  else
    std::invoke(set, o, std::forward<V>(value));
}
} // namespace FormFilesAccess

// Fills a TClassInfo for class T. A property's value read from a stream is converted to
// the type its getter answers (an enumeration, a set, a colour).
template <class T>
class TClassBuilder {
public:
  TClassBuilder(const std::string& name, const TClassInfo* parent) {
    FInfo.Name = name;
    FInfo.Parent = parent;
  }
  // T is made from streams by its class name.
  TClassBuilder& Creatable() {
    FInfo.Create = [](TComponent* owner) -> TComponent* { return new T(owner); };
    return *this;
  }
  template <class G, class S>
  TClassBuilder& Integer(const std::string& name, G get, S set) {
    using V = FormFilesAccess::TValue<G, T>;
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, static_cast<V>(r.ReadInteger()));
        },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteInteger(static_cast<int32_t>(FormFilesAccess::Get(get, o)));
        });
  }
  template <class G, class S>
  TClassBuilder& Boolean(const std::string& name, G get, S set) {
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, r.ReadBoolean());
        },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteBoolean(FormFilesAccess::Get(get, o));
        });
  }
  template <class G, class S>
  TClassBuilder& String(const std::string& name, G get, S set) {
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, r.ReadString());
        },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteString(FormFilesAccess::Get(get, o));
        });
  }
  template <class G, class S>
  TClassBuilder& WideString(const std::string& name, G get, S set) {
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, r.ReadWideString());
        },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteWideString(FormFilesAccess::Get(get, o));
        });
  }
  template <class G, class S>
  TClassBuilder& Float(const std::string& name, G get, S set) {
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) { FormFilesAccess::Put(set, o, r.ReadFloat()); },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteFloat(FormFilesAccess::Get(get, o));
        });
  }
  // The items of T, a string list, written as a list of strings ("Lines.Strings").
  TClassBuilder& ListItems(const std::string& name) {
    using S = typename T::StringType;
    return Add(
        name,
        [](T* o, TReader& r, TFormReadContext&) {
          r.ReadListBegin();
          o->BeginUpdate();
          struct TEnd {
            T* List;
            ~TEnd() { List->EndUpdate(); }
          } end{o};
          o->Clear();
          while (!r.EndOfList()) {
            if constexpr (std::is_same_v<S, std::u16string>)
              o->Add(r.ReadWideString());
            else
              o->Add(r.ReadString());
          }
          r.ReadListEnd();
        },
        [](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteListBegin();
          for (int32_t i = 0; i < o->GetCount(); ++i) {
            if constexpr (std::is_same_v<S, std::u16string>)
              w.WriteWideString(o->Get(i));
            else
              w.WriteString(o->Get(i));
          }
          w.WriteListEnd();
        });
  }
  // One wide character, written as a wide string of one character (none: the empty
  // string); a longer string raises EReadError "Invalid property value".
  template <class G, class S>
  TClassBuilder& WideChar(const std::string& name, G get, S set) {
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext&) {
          const std::u16string value = r.ReadWideString();
          if (value.size() > 1) throw EReadError(SInvalidPropertyValue);
          FormFilesAccess::Put(set, o, value.empty() ? u'\0' : value[0]);
        },
        [get](T* o, TWriter& w, TFormWriteContext&) {
          const char16_t c = FormFilesAccess::Get(get, o);
          w.WriteWideString(c ? std::u16string(1, c) : std::u16string());
        });
  }
  // Binary data (a bitmap's pixels, a picture): load reads the instance from a stream of
  // the value's bytes, save writes them (member functions or callables taking the instance
  // and the stream). Data that load refuses (a damaged bitmap) raises EReadError with the
  // refusal's message, which the reader then names with the component and property.
  template <class L, class S>
  TClassBuilder& Binary(const std::string& name, L load, S save) {
    return Add(
        name,
        [load](T* o, TReader& r, TFormReadContext&) {
          const std::string bytes = r.ReadBinary();
          TMemoryStream data;
          data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
          data.Seek(0, TSeekOrigin::soBeginning);
          try {
            std::invoke(load, o, &data);
          } catch (const EReadError&) {
            throw;
          } catch (const Exception& e) {
            throw EReadError(e.GetMessage());
          }
        },
        [save](T* o, TWriter& w, TFormWriteContext&) {
          TMemoryStream data;
          std::invoke(save, o, &data);
          w.WriteBinary(std::string(static_cast<const char*>(data.GetMemory()),
                                    static_cast<size_t>(data.GetSize())));
        });
  }
  // An enumeration written by the names of its values.
  template <class G, class S>
  TClassBuilder& Enum(const std::string& name, TIdentNames names, G get, S set) {
    using E = FormFilesAccess::TValue<G, T>;
    return Add(
        name,
        [names, set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, static_cast<E>(IdentIndex(names, r.ReadIdent())));
        },
        [names, get](T* o, TWriter& w, TFormWriteContext&) {
          w.WriteIdent(names.at(static_cast<size_t>(FormFilesAccess::Get(get, o))));
        });
  }
  // An integer that may also be written as one of the named constants (colours, cursors).
  template <class G, class S>
  TClassBuilder& NamedInteger(const std::string& name,
                              std::vector<std::pair<std::string, int32_t>> constants, G get,
                              S set) {
    using V = FormFilesAccess::TValue<G, T>;
    return Add(
        name,
        [constants, set](T* o, TReader& r, TFormReadContext&) {
          FormFilesAccess::Put(set, o, static_cast<V>(ReadNamedInteger(r, constants)));
        },
        [constants, get](T* o, TWriter& w, TFormWriteContext&) {
          WriteNamedInteger(w, constants, static_cast<int32_t>(FormFilesAccess::Get(get, o)));
        });
  }
  // A set of flags, written by the names of its members (each name with its bit).
  template <class G, class S>
  TClassBuilder& Flags(const std::string& name, std::vector<std::pair<std::string, uint32_t>> flags,
                       G get, S set) {
    using V = FormFilesAccess::TValue<G, T>;
    return Add(
        name,
        [flags, set](T* o, TReader& r, TFormReadContext&) {
          uint32_t bits = 0;
          for (const std::string& member : r.ReadSet())
            bits |= FlagOf(flags, member);
          FormFilesAccess::Put(set, o, static_cast<V>(bits));
        },
        [flags, get](T* o, TWriter& w, TFormWriteContext&) {
          std::vector<std::string> members;
          const uint32_t bits = static_cast<uint32_t>(FormFilesAccess::Get(get, o));
          for (const auto& [member, bit] : flags)
            if (bits & bit) members.push_back(member);
          w.WriteSet(members);
        });
  }
  // A set of bits, written by the names of its members (bit i is names[i]).
  template <class G, class S>
  TClassBuilder& Set(const std::string& name, const TIdentNames& names, G get, S set) {
    std::vector<std::pair<std::string, uint32_t>> flags;
    for (size_t i = 0; i < names.size(); ++i)
      flags.emplace_back(names[i], 1u << i);
    return Flags(name, std::move(flags), get, set);
  }
  template <class M>
  TClassBuilder& Flags(const std::string& name, std::vector<std::pair<std::string, uint32_t>> flags,
                       M member) {
    return Flags(name, std::move(flags), member, member);
  }
  // A reference to another component of the form, resolved once the form is read; its
  // class is the one the getter answers.
  template <class G, class S>
  TClassBuilder& Component(const std::string& name, G get, S set) {
    using U = std::remove_pointer_t<FormFilesAccess::TValue<G, T>>;
    return Add(
        name,
        [set](T* o, TReader& r, TFormReadContext& c) {
          AddFixup(c, r.ReadIdent(), [o, set](TComponent* target) {
            auto* typed = dynamic_cast<U*>(target);
            if (target && !typed) return false;
            FormFilesAccess::Put(set, o, typed);
            return true;
          });
        },
        [get](T* o, TWriter& w, TFormWriteContext& c) {
          w.WriteIdent(ComponentReferenceName(c, FormFilesAccess::Get(get, o)));
        });
  }
  // An event, bound by name to a published method of the form being read.
  template <class G, class S>
  TClassBuilder& Event(const std::string& name, G get, S set) {
    using F = FormFilesAccess::TValue<G, T>;
    FInfo.Properties.push_back(
        TPropInfo{name,
                  [set](TPersistent* p, TReader& r, TFormReadContext& c) {
                    std::any handler = BindMethod(c, r.ReadIdent());
                    auto* typed = std::any_cast<F>(&handler);
                    if (!typed) throw EReadError(SInvalidPropertyValue);
                    FormFilesAccess::Put(set, static_cast<T*>(p), std::move(*typed));
                  },
                  [get](TPersistent* p, TWriter& w, TFormWriteContext&) {
                    F handler = FormFilesAccess::Get(get, static_cast<T*>(p));
                    w.WriteIdent(handler.template target<TMethodThunk<F>>()->Name);
                  },
                  [get](TPersistent* p) {
                    F handler = FormFilesAccess::Get(get, static_cast<T*>(p));
                    return handler && handler.template target<TMethodThunk<F>>() != nullptr;
                  },
                  nullptr, nullptr});
    return *this;
  }
  // The same kinds for a property kept in a data member, which is read and written.
  template <class M>
  TClassBuilder& Integer(const std::string& name, M member) {
    return Integer(name, member, member);
  }
  template <class M>
  TClassBuilder& Boolean(const std::string& name, M member) {
    return Boolean(name, member, member);
  }
  template <class M>
  TClassBuilder& Float(const std::string& name, M member) {
    return Float(name, member, member);
  }
  template <class M>
  TClassBuilder& String(const std::string& name, M member) {
    return String(name, member, member);
  }
  template <class M>
  TClassBuilder& Component(const std::string& name, M member) {
    return Component(name, member, member);
  }
  template <class M>
  TClassBuilder& Event(const std::string& name, M member) {
    return Event(name, member, member);
  }
  // An object whose own properties are written with dotted names ("Font.Name").
  template <class G>
  TClassBuilder& Nested(const std::string& name, const TClassInfo* nestedClass, G get,
                        std::function<bool(T*)> stored = nullptr) {
    TPropInfo info;
    info.Name = name;
    info.Nested = [get](TPersistent* p) -> TPersistent* {
      return FormFilesAccess::Get(get, static_cast<T*>(p));
    };
    info.NestedClass = nestedClass;
    if (stored) info.Stored = [stored](TPersistent* p) { return stored(static_cast<T*>(p)); };
    FInfo.Properties.push_back(std::move(info));
    return *this;
  }
  // A collection whose items are described by itemClass; access(instance) gives its
  // items (TCollectionAccess).
  template <class G>
  TClassBuilder& Collection(const std::string& name, const TClassInfo* itemClass, G access) {
    return Add(
        name,
        [itemClass, access](T* o, TReader& r, TFormReadContext& c) {
          ReadCollection(r, c, access(o), itemClass);
        },
        [itemClass, access](T* o, TWriter& w, TFormWriteContext& c) {
          WriteCollection(w, c, access(o), itemClass);
        });
  }
  // Marks the last property added as stored only when stored(instance) holds.
  TClassBuilder& StoredWhen(std::function<bool(T*)> stored) {
    FInfo.Properties.back().Stored = [stored](TPersistent* p) {
      return stored(static_cast<T*>(p));
    };
    return *this;
  }
  TClassBuilder& DefineProperties(std::function<void(T*, TFiler*)> define) {
    FInfo.DefineProperties = [define](TPersistent* p, TFiler* f) { define(static_cast<T*>(p), f); };
    return *this;
  }
  TClassBuilder& ParentComponent(std::function<void(T*, TComponent*)> set,
                                 std::function<TComponent*(T*)> get) {
    FInfo.SetParentComponent = [set](TComponent* child, TComponent* parent) {
      set(static_cast<T*>(child), parent);
    };
    FInfo.GetParentComponent = [get](TComponent* child) { return get(static_cast<T*>(child)); };
    return *this;
  }
  // A published field of a form class.
  template <class U>
  TClassBuilder& Field(const std::string& name, U* T::*field) {
    FInfo.Fields.push_back(TFieldInfo{name, [field](TComponent* form, TComponent* c) {
                                        auto* typed = dynamic_cast<U*>(c);
                                        if (!typed) return false;
                                        static_cast<T*>(form)->*field = typed;
                                        return true;
                                      }});
    return *this;
  }
  // A published method of a form class, the handler of events of its signature.
  template <class R, class... A>
  TClassBuilder& Method(const std::string& name, R (T::*method)(A...)) {
    FInfo.Methods.push_back(TMethodInfo{
        name, [name, method](TComponent* form) {
          auto* self = static_cast<T*>(form);
          using F = std::function<R(A...)>;
          return std::any(F(TMethodThunk<F>{
              [self, method](A... args) { return (self->*method)(std::forward<A>(args)...); }, name,
              form}));
        }});
    return *this;
  }
  TClassBuilder& Resources(TResourceModule* module) {
    FInfo.Module = module;
    return *this;
  }
  // Registers the description (see RegisterClassInfo); byName for classes made from
  // streams.
  const TClassInfo* Register(bool byName) {
    return RegisterClassInfo(std::type_index(typeid(T)), std::move(FInfo), byName);
  }

private:
  template <class R, class W>
  TClassBuilder& Add(const std::string& name, R read, W write) {
    FInfo.Properties.push_back(TPropInfo{
        name,
        [read](TPersistent* p, TReader& r, TFormReadContext& c) { read(static_cast<T*>(p), r, c); },
        [write](TPersistent* p, TWriter& w, TFormWriteContext& c) {
          write(static_cast<T*>(p), w, c);
        },
        nullptr, nullptr, nullptr});
    return *this;
  }
  TClassInfo FInfo;
};

// ---------------------------------------------------------------------------
// Reading and writing components

// Reads the component stream into root, which must be of the stream's class or derived
// from it: root's properties, then its children (made by class name, owned by root,
// placed in their parent component; a child of a name root already owns is read into
// that one), published fields of root bound by name, events to root's published methods,
// component references resolved at the end. A damaged stream raises EReadError (and no
// other class) naming the component and property ("Error reading %s.%s: %s") or the
// component ("Error reading %s: %s"), or "Class %s not found", or "Invalid stream format",
// or "Stream read error" when it ends early; the components made so far stay owned by root.
void ReadComponentStream(TStream* stream, TComponent* root);

// Reads the form resources of root's classes, from the oldest class below stopClass down
// to root's own class, each from its class's resource module, under the global name-space
// lock. Returns whether any was found.
bool InitInheritedComponent(TComponent* root, const std::string& stopClass);

// Writes root with its published properties (those whose value differs from a new
// instance's, and every property of root itself), and the components it owns nested in
// their parent components, as a component stream.
void WriteComponentStream(TStream* stream, TComponent* root);

// Converts a text form into a component stream. The text:
//   object Name: ClassName            (nested objects are children)
//     Property = value                (Font.Name = 'Tahoma' for nested properties)
//   end
// Values: integers (with a sign), 'strings' ('' for a quote, #nnn for a character code,
// pieces joined without a space; UTF-8 text), identifiers (True, False, nil, enumeration
// values, component and method names), [sets, of, names], (lists of values),
// collections <item ... end item ... end> and binary data {4D5A 00FF ...} (pairs of
// hexadecimal digits, one byte each, spread over as many lines as needed). "//" starts a comment to
// the end of the line. Strings with characters beyond ASCII become wide strings. Identifiers
// (names of objects, classes and properties too) hold at most MaxStreamNameLength bytes, as
// the stream's names do. A syntax error, or an identifier too long, raises EParserError "%s on
// line %d".
VELLUMOR_DECLARE_EXCEPTION(EParserError, Exception);
void ObjectTextToBinary(const std::string& text, TStream* output);
