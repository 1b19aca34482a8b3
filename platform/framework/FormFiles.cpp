// Form files: the class registry, reading and writing component streams, and the form
// resources of form classes.
#include "platform/framework/FormFiles.h"

#include <algorithm>
#include <memory>

// The state of one component stream being read into a root.
struct TFormReadContext {
  // The instance the stream is read into. It owns the children that are made, is searched for
  // their names, and has its published fields and methods bound.
  TComponent* Root = nullptr;
  // Root's own description, where field and method lookups start, so that inherited ones are found
  // too.
  const TClassInfo* RootClass = nullptr;
  struct TFixup {
    std::string Component;
    std::string Property;
    std::string Target;
    std::function<bool(TComponent*)> Resolve;
  };
  // References wait here because a target may stand later in the stream than the component that
  // names it; ReadComponentStream resolves them after the last child.
  std::vector<TFixup> Fixups;
  // The component and property being read, for the messages of errors.
  std::string Component;
  // The full dotted name, such as "Font.Name". Reading a collection overwrites it with the names
  // of the items' properties.
  std::string Property;
};

struct TFormWriteContext {
  TComponent* Root = nullptr;
};

namespace {

// Objects nested deeper than this are a damaged stream, not a form.
constexpr int MaxNestingDepth = 64;

// A read error that already names its component and property.
VELLUMOR_DECLARE_EXCEPTION(ENamedReadError, EReadError);

// ByType owns the descriptions and ByName points into them. Each description is allocated on its
// own, so pointers already handed out, or kept as Parent or NestedClass, stay valid while the maps
// grow.
struct TRegistry {
  std::map<std::type_index, std::unique_ptr<TClassInfo>> ByType;
  std::map<std::string, const TClassInfo*> ByName;
};

// The maps are built on the first call, so a class may be registered during static initialization
// whatever the order of the source files.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// The properties of cls and its parents, a class's own replacing its parents' of the
// same name, parents' first.
std::vector<const TPropInfo*> AllProperties(const TClassInfo* cls) {
  std::vector<const TClassInfo*> chain;
  for (; cls; cls = cls->Parent)
    chain.push_back(cls);
  std::vector<const TPropInfo*> props;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& prop : (*it)->Properties) {
      // A redefined property keeps its parent's place in the order: a parent with Left, Caption
      // and a class with Caption, Font give Left, the class's own Caption, Font.
      auto same = std::find_if(props.begin(), props.end(),
                               [&](const TPropInfo* p) { return SameText(p->Name, prop.Name); });
      if (same != props.end())
        *same = &prop;
      else
        props.push_back(&prop);
    }
  return props;
}

// Climbs from cls until a class has the hook set. That one hides those of its parents, which are
// not called as well. The result points into the class description; nullptr means no class in the
// chain has the hook.
template <class F>
const F* NearestHook(const TClassInfo* cls, F TClassInfo::*hook) {
  for (; cls; cls = cls->Parent)
    if (cls->*hook) return &(cls->*hook);
  return nullptr;
}

// A published instance as the filer sees it: its properties by name from its class
// description.
class TPublishedInstance : public IStreamPersist {
public:
  // One context is null, depending on the direction: reading needs read, writing needs write.
  // Without a reference, no value is left out for being a default.
  TPublishedInstance(TPersistent* instance, const TClassInfo* cls, TFormReadContext* read,
                     TFormWriteContext* write, TPersistent* reference)
      : FInstance(instance), FClass(cls), FRead(read), FWrite(write), FReference(reference) {}

  void DefineProperties(TFiler* filer) override {
    if (auto* define = NearestHook(FClass, &TClassInfo::DefineProperties))
      (*define)(FInstance, filer);
  }

  // Resolves a dotted name one part at a time. For "Font.Name" the first round finds Font and
  // steps to the nested object and its class, the second finds Name there and reads it. False
  // tells the reader that no such property exists.
  bool ReadProperty(TReader& reader, const std::string& name) override {
    TPersistent* instance = FInstance;
    const TClassInfo* cls = FClass;
    std::string rest = name;
    for (;;) {
      const size_t dot = rest.find('.');
      const TPropInfo* prop = cls ? cls->FindProperty(rest.substr(0, dot)) : nullptr;
      if (!prop) return false;
      if (dot == std::string::npos) {
        // A property built by Nested has no Read of its own, so its bare name without a dot counts
        // as unknown.
        if (!prop->Read) return false;
        // Set before the read, because a component reference copies it into its fixup from within
        // Read.
        FRead->Property = name;
        try {
          prop->Read(instance, reader, *FRead);
        } catch (const ENamedReadError&) {
          // An item's property inside a collection was already named further in; wrapping it again
          // would put a second prefix before the message.
          throw;
        } catch (const EReadError& e) {
          // Uses the local name, since FRead->Property may by now hold the name of a collection
          // item's property.
          throw ENamedReadError(
              Format(SPropertyReadError, {FRead->Component, name, e.GetMessage()}));
        }
        return true;
      }
      if (!prop->Nested) return false;
      instance = prop->Nested(instance);
      cls = prop->NestedClass;
      rest = rest.substr(dot + 1);
    }
  }

  void WriteProperties(TWriter& writer) override {
    WriteOf(writer, FInstance, FClass, FReference, "");
  }

  TComponent* StreamedComponent() override { return dynamic_cast<TComponent*>(FInstance); }

private:
  void WriteOf(TWriter& writer, TPersistent* instance, const TClassInfo* cls,
               TPersistent* reference, const std::string& prefix) {
    for (const TPropInfo* prop : AllProperties(cls)) {
      // Must come before the value is produced: the Write of an event takes the method name from
      // its thunk and relies on Stored having confirmed that there is one.
      if (prop->Stored && !prop->Stored(instance)) continue;
      if (prop->Nested) {
        // A nested object that is stored is written whole: its values stand on their own.
        WriteOf(writer, prop->Nested(instance), prop->NestedClass, nullptr,
                prefix + prop->Name + ".");
        continue;
      }
      if (!prop->Write) continue;
      std::string value = ValueBytes(*prop, instance);
      // Comparing the written bytes works for every kind of property without a comparison per
      // type. A property with a Stored rule is written whenever the rule holds, and the reference
      // is not asked for it, as its Write may depend on that rule.
      if (reference && !prop->Stored && value == ValueBytes(*prop, reference)) continue;
      writer.WriteName(prefix + prop->Name);
      writer.WriteRawBytes(value);
    }
  }

  // Writes the value alone, without its name, into a buffer, so that it can be compared first and
  // then copied to the real writer unchanged.
  std::string ValueBytes(const TPropInfo& prop, TPersistent* instance) {
    TMemoryStream buffer;
    TWriter w(&buffer);
    prop.Write(instance, w, *FWrite);
    return std::string(static_cast<const char*>(buffer.GetMemory()),
                       static_cast<size_t>(buffer.GetSize()));
  }

  TPersistent* FInstance;
  const TClassInfo* FClass;
  TFormReadContext* FRead;
  TFormWriteContext* FWrite;
  TPersistent* FReference;
};

// Reads the component tree: for each component its property list, then its children by recursion.
// The order matches WriteChildren, and both methods share the context that collects fixups and
// error names.
class TComponentStreamReader {
public:
  TComponentStreamReader(TReader& reader, TFormReadContext& context)
      : FReader(reader), FContext(context) {}

  void ReadProperties(TComponent* component, const TClassInfo* cls) {
    // Children are named directly under the root however deep they are nested, because the root
    // owns them all: a button on a panel is "Form1.Button1", not "Form1.Panel1.Button1".
    FContext.Component = component == FContext.Root
                             ? component->GetName()
                             : FContext.Root->GetName() + "." + component->GetName();
    TPublishedInstance instance(component, cls, &FContext, nullptr, nullptr);
    try {
      FReader.ReadProperties(&instance);
    } catch (const ENamedReadError&) {
      // ENamedReadError derives from EReadError, so this handler has to stand first. The one below
      // names the component for errors raised outside a property's Read, such as an unknown
      // property name.
      throw;
    } catch (const EReadError& e) {
      throw ENamedReadError(Format(SComponentReadError, {FContext.Component, e.GetMessage()}));
    }
  }

  void ReadChildren(TComponent* parent, int depth) {
    // The root's children are read at depth 0, so depths up to 64 pass and 65 raises. The limit
    // keeps a damaged stream from exhausting the call stack.
    if (depth > MaxNestingDepth) throw EReadError(SInvalidImage);
    for (;;) {
      const std::string className = FReader.ReadName();
      // An empty class name ends this parent's children, just as WriteChildren writes it.
      if (className.empty()) return;
      const std::string name = FReader.ReadName();
      const TClassInfo* cls = FindClassInfo(className);
      if (!cls || !cls->Create) throw ENamedReadError(Format(SClassNotFound, {className}));
      // The child may already exist when the stream of an ancestor form class made it. Its
      // properties are then read over the present values, and it is neither placed nor bound
      // again.
      TComponent* child = name.empty() ? nullptr : FContext.Root->FindComponent(name);
      // An existing child must be of exactly the streamed class; a derived or parent class is
      // refused too.
      if (!child || ClassInfoOf(child) != cls) {
        if (child) throw ENamedReadError(Format(SComponentReadError, {name, SInvalidImage}));
        // The root becomes the owner whatever the nesting; the parent in the stream matters only
        // to SetParentComponent below.
        child = cls->Create(FContext.Root);
        try {
          if (!name.empty()) child->SetName(name);
        } catch (const EComponentError& e) {
          throw ENamedReadError(Format(SComponentReadError, {name, e.GetMessage()}));
        }
        // Placed before its properties are read, so their setters run with the child already in
        // its parent.
        if (auto* place = NearestHook(cls, &TClassInfo::SetParentComponent))
          (*place)(child, parent);
        if (!name.empty()) {
          // A name without a published field is fine, but a field of another class is an error.
          if (const TFieldInfo* field = FContext.RootClass->FindField(name))
            if (!field->Bind(FContext.Root, child))
              throw ENamedReadError(Format(SComponentReadError, {name, SInvalidPropertyValue}));
        }
      }
      ReadProperties(child, cls);
      ReadChildren(child, depth + 1);
    }
  }

private:
  TReader& FReader;
  TFormReadContext& FContext;
};

// Goes through all components of the root for each parent and takes those that belong to it, so
// the nesting comes from GetParentComponent and not from ownership.
void WriteChildren(TWriter& writer, TFormWriteContext& context, TComponent* parent) {
  TComponent* root = context.Root;
  for (int32_t i = 0; i < root->GetComponentCount(); ++i) {
    TComponent* child = root->GetComponent(i);
    const TClassInfo* cls = ClassInfoOf(child);
    // A class without Create could not be made again by ReadChildren, so its instances are left
    // out.
    if (!cls || !cls->Create) continue;
    TComponent* owner = nullptr;
    if (auto* get = NearestHook(cls, &TClassInfo::GetParentComponent)) owner = (*get)(child);
    if (!owner) owner = root;
    if (owner != parent) continue;
    writer.WriteName(StreamClassName(child));
    writer.WriteName(child->GetName());
    // A new ownerless instance of the same class supplies the default values and is destroyed at
    // the end of each round.
    std::unique_ptr<TComponent> reference(cls->Create(nullptr));
    TPublishedInstance instance(child, cls, nullptr, &context, reference.get());
    writer.WriteProperties(&instance);
    WriteChildren(writer, context, child);
  }
  writer.WriteName("");
}

} // namespace

// Recursive because the calls nest: InitInheritedComponent holds the lock while
// ReadComponentStream takes it, which in turn calls ClassInfoOf and FindClassInfo.
std::recursive_mutex& GlobalNameSpace() {
  static std::recursive_mutex lock;
  return lock;
}

// ---------------------------------------------------------------------------
// Resources

void TResourceModule::Add(const std::string& name, const uint8_t* data, size_t size) {
  // The upper-case key makes lookups ignore case; Remove and Find must build it the same way.
  FEntries[UpperCase(name)] = {data, size};
}

bool TResourceModule::Remove(const std::string& name) {
  return FEntries.erase(UpperCase(name)) != 0;
}

TResourceModule::TResourceData TResourceModule::Find(const std::string& name) const {
  auto it = FEntries.find(UpperCase(name));
  if (it == FEntries.end()) return {};
  return {true, it->second.first, it->second.second};
}

// ---------------------------------------------------------------------------
// Class descriptions

const TPropInfo* TClassInfo::FindProperty(const std::string& name) const {
  // The class itself is searched before its parents, so a redeclared property wins, in agreement
  // with AllProperties.
  for (const TClassInfo* cls = this; cls; cls = cls->Parent)
    for (const TPropInfo& prop : cls->Properties)
      if (SameText(prop.Name, name)) return &prop;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& name) const {
  for (const TClassInfo* cls = this; cls; cls = cls->Parent)
    for (const TMethodInfo& method : cls->Methods)
      if (SameText(method.Name, name)) return &method;
  return nullptr;
}

const TFieldInfo* TClassInfo::FindField(const std::string& name) const {
  for (const TClassInfo* cls = this; cls; cls = cls->Parent)
    for (const TFieldInfo& field : cls->Fields)
      if (SameText(field.Name, name)) return &field;
  return nullptr;
}

// Looks the type up first, so a repeated registration returns the stored description even if its
// name is taken. A duplicate name raises before anything is stored, which leaves both maps as they
// were.
const TClassInfo* RegisterClassInfo(std::type_index type, TClassInfo info, bool byName) {
  std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace());
  TRegistry& registry = Registry();
  auto found = registry.ByType.find(type);
  if (found != registry.ByType.end()) return found->second.get();
  // Taken before info is moved into the map.
  const std::string key = UpperCase(info.Name);
  if (byName && registry.ByName.count(key))
    throw EComponentError(Format(SDuplicateClass, {info.Name}));
  auto* stored = registry.ByType.emplace(type, std::make_unique<TClassInfo>(std::move(info)))
                     .first->second.get();
  if (byName) registry.ByName[key] = stored;
  return stored;
}

const TClassInfo* ClassInfoOf(std::type_index type) {
  std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace());
  auto found = Registry().ByType.find(type);
  return found == Registry().ByType.end() ? nullptr : found->second.get();
}

// Uses the dynamic type of the object. An unregistered class derived from a registered one gives
// nullptr, not its parent's description.
const TClassInfo* ClassInfoOf(const TObject* instance) {
  return instance ? ClassInfoOf(std::type_index(typeid(*instance))) : nullptr;
}

const TClassInfo* FindClassInfo(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace());
  auto found = Registry().ByName.find(UpperCase(name));
  return found == Registry().ByName.end() ? nullptr : found->second;
}

// Cuts after the last "::", so "Forms::TMainForm" gives "TMainForm"; a name without a namespace is
// returned whole.
std::string StreamClassName(const TObject* instance) {
  std::string name = instance->ClassName();
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// TClassBuilder::Enum casts this index to the enumeration, so names must follow its values from
// zero without gaps.
size_t IdentIndex(const TIdentNames& names, const std::string& ident) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], ident)) return i;
  throw EReadError(SInvalidPropertyValue);
}

uint32_t FlagOf(const std::vector<std::pair<std::string, uint32_t>>& flags,
                const std::string& member) {
  for (const auto& [name, bit] : flags)
    if (SameText(name, member)) return bit;
  throw EReadError(SInvalidPropertyValue);
}

// The callables keep the bare pointer, so the collection must outlive the result.
TCollectionAccess CollectionItems(TCollection* collection) {
  return TCollectionAccess{
      [collection] { return collection->GetCount(); },
      [collection](int32_t i) -> TPersistent* { return collection->GetItem(i); },
      [collection]() -> TPersistent* { return collection->Add(); },
      [collection] { collection->Clear(); }};
}

int32_t ReadNamedInteger(TReader& reader,
                         const std::vector<std::pair<std::string, int32_t>>& constants) {
  // Only looks at the kind, so the value is still there for ReadInteger.
  if (reader.NextValue() != TValueType::vaIdent) return reader.ReadInteger();
  const std::string ident = reader.ReadIdent();
  for (const auto& [name, value] : constants)
    if (SameText(name, ident)) return value;
  throw EReadError(SInvalidPropertyValue);
}

// Where several names share a value the first in the list is written. A value without a name is
// written as a number, and ReadNamedInteger accepts both.
void WriteNamedInteger(TWriter& writer,
                       const std::vector<std::pair<std::string, int32_t>>& constants,
                       int32_t value) {
  for (const auto& [name, constant] : constants)
    if (constant == value) {
      writer.WriteIdent(name);
      return;
    }
  writer.WriteInteger(value);
}

// Copies the current component and property names, because the context has moved on by the time
// the reference is resolved.
void AddFixup(TFormReadContext& context, const std::string& name,
              std::function<bool(TComponent*)> resolve) {
  context.Fixups.push_back({context.Component, context.Property, name, std::move(resolve)});
}

std::string ComponentReferenceName(const TFormWriteContext&, const TComponent* component) {
  return component ? component->GetName() : "nil";
}

// The handler is bound to the root even when the event belongs to a child. Its std::any holds a
// std::function of the method's signature, and the event property refuses it if that is not its
// own type.
std::any BindMethod(TFormReadContext& context, const std::string& name) {
  const TMethodInfo* method = context.RootClass->FindMethod(name);
  if (!method) throw EReadError(SInvalidPropertyValue);
  return method->Bind(context.Root);
}

// Existing items are dropped first, so a collection in a derived form's stream replaces the
// inherited items instead of adding to them.
void ReadCollection(TReader& reader, TFormReadContext& context, const TCollectionAccess& items,
                    const TClassInfo* itemClass) {
  if (reader.ReadValue() != TValueType::vaCollection) throw EReadError(SInvalidPropertyValue);
  items.Clear();
  while (!reader.EndOfList()) {
    reader.ReadListBegin();
    // A collection may make items of a class of its own (a wide status bar's wide panels).
    TPersistent* added = items.Add();
    const TClassInfo* cls = ClassInfoOf(added);
    TPublishedInstance item(added, cls ? cls : itemClass, &context, nullptr, nullptr);
    // Reads up to the empty name that closes the item, so no ReadListEnd follows for each item;
    // the one after the loop takes the null value that ends the collection.
    reader.ReadProperties(&item);
  }
  reader.ReadListEnd();
}

void WriteCollection(TWriter& writer, TFormWriteContext& context, const TCollectionAccess& items,
                     const TClassInfo* itemClass) {
  writer.WriteCollectionBegin();
  for (int32_t i = 0; i < items.Count(); ++i) {
    writer.WriteListBegin();
    TPersistent* existing = items.Item(i);
    const TClassInfo* cls = ClassInfoOf(existing);
    // Items have no reference instance, so each property is written unless its Stored rule says
    // no.
    TPublishedInstance item(existing, cls ? cls : itemClass, nullptr, &context, nullptr);
    writer.WriteProperties(&item);
  }
  writer.WriteListEnd();
}

// ---------------------------------------------------------------------------
// Reading and writing components

void ReadComponentStream(TStream* stream, TComponent* root) {
  std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace());
  char signature[4] = {};
  // A stream shorter than four bytes fails here as well.
  if (stream->Read(signature, 4) != 4 || std::string(signature, 4) != FormStreamSignature)
    throw EReadError(SInvalidImage);
  TReader reader(stream);
  const std::string className = reader.ReadName();
  const std::string name = reader.ReadName();
  TFormReadContext context;
  context.Root = root;
  context.RootClass = ClassInfoOf(root);
  if (!context.RootClass) throw EReadError(Format(SClassNotFound, {StreamClassName(root)}));
  const TClassInfo* streamed = FindClassInfo(className);
  bool known = false;
  // The stream may belong to root's class or to any ancestor, as when a derived form reads its
  // parent's resource. Comparing names also accepts classes registered without byName, which
  // FindClassInfo does not find.
  for (const TClassInfo* cls = context.RootClass; cls; cls = cls->Parent)
    if ((streamed && cls == streamed) || SameText(cls->Name, className)) known = true;
  if (!known) throw EReadError(Format(SClassNotFound, {className}));
  if (!name.empty() && root->GetName() != name) {
    try {
      root->SetName(name);
    } catch (const EComponentError& e) {
      throw ENamedReadError(Format(SComponentReadError, {name, e.GetMessage()}));
    }
  }
  TComponentStreamReader components(reader, context);
  components.ReadProperties(root, context.RootClass);
  components.ReadChildren(root, 0);
  // All children exist now, so references to later components can be found.
  for (const TFormReadContext::TFixup& fixup : context.Fixups) {
    TComponent* target = nullptr;
    // "nil" is passed on as a null target, which clears the property. The root can be named too,
    // though it is not among its own components.
    if (!SameText(fixup.Target, "nil")) {
      target = SameText(fixup.Target, root->GetName()) ? root : root->FindComponent(fixup.Target);
      if (!target)
        throw EReadError(
            Format(SPropertyReadError, {fixup.Component, fixup.Property, SInvalidPropertyValue}));
    }
    if (!fixup.Resolve(target))
      throw EReadError(
          Format(SPropertyReadError, {fixup.Component, fixup.Property, SInvalidPropertyValue}));
  }
}

bool InitInheritedComponent(TComponent* root, const std::string& stopClass) {
  std::lock_guard<std::recursive_mutex> lock(GlobalNameSpace());
  std::vector<const TClassInfo*> chain;
  // The class named stopClass and its ancestors are left out; unlike the stream's names, this
  // comparison respects case.
  for (const TClassInfo* cls = ClassInfoOf(root); cls && cls->Name != stopClass; cls = cls->Parent)
    chain.push_back(cls);
  bool found = false;
  // Oldest class first: the parent's resource makes Button1, and the derived class's resource then
  // finds it by name and changes its properties.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // A class without a module or a resource is passed over, and its relatives' resources are
    // still read.
    if (!(*it)->Module) continue;
    TResourceModule::TResourceData data = (*it)->Module->Find((*it)->Name);
    if (!data.Found) continue;
    TMemoryStream stream;
    stream.Write(data.Data, static_cast<int32_t>(data.Size));
    // Writing left the position at the end; reading has to start at the signature.
    stream.Seek(0, TSeekOrigin::soBeginning);
    ReadComponentStream(&stream, root);
    found = true;
  }
  return found;
}

// Mirrors ReadComponentStream: signature, class name, name, properties, children. The root must be
// of a described class, which is checked before the first byte is written.
void WriteComponentStream(TStream* stream, TComponent* root) {
  const TClassInfo* cls = ClassInfoOf(root);
  if (!cls) throw EWriteError(Format(SClassNotFound, {StreamClassName(root)}));
  stream->WriteBuffer(FormStreamSignature, 4);
  TWriter writer(stream);
  writer.WriteName(StreamClassName(root));
  writer.WriteName(root->GetName());
  TFormWriteContext context;
  context.Root = root;
  // The root gets no reference instance, so its default values are written too.
  TPublishedInstance instance(root, cls, nullptr, &context, nullptr);
  writer.WriteProperties(&instance);
  WriteChildren(writer, context, root);
}
