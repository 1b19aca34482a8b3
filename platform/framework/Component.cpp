// Components: ownership, names and free notification.
#include "platform/framework/Component.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Plain ASCII test that ignores the locale: "Edit_1" passes, "1Edit" and "Edit 1" do not. The
// empty string fails too, so SetName lets an empty name through before it asks.
bool IsIdent(const std::string& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

} // namespace

TComponent::TComponent(TComponent* owner) {
  // The name is still empty at this point, so the duplicate check in InsertComponent has nothing
  // to compare.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Those who asked are told first, while this component is still whole.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    // The entry goes before the call, because Notification may change this list. The loop reads
    // the list afresh on each pass and holds no iterator across the call.
    FFreeNotifies.pop_back();
    auto& back = c->FFreeNotifies;
    // The link is kept on both sides. Were this half left behind, c would later notify a component
    // that no longer exists.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  // Skipped when the owner is doing the freeing: DestroyComponents has already cleared FOwner
  // through Remove.
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::GetComponent(int32_t index) const {
  if (index < 0 || index >= GetComponentCount()) throw EListError(Format(SListIndexError, {index}));
  return FComponents[static_cast<size_t>(index)];
}

// The position is searched for, not stored, so it stays right when siblings come and go, at the
// price of a linear scan.
int32_t TComponent::GetComponentIndex() const {
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int32_t>(it - v.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Unnamed components have an empty FName, so without this test an empty name would find the
  // first of them.
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (UpperCase(c->FName) == UpperCase(name)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& value) {
  // This comparison minds case while FindComponent does not. Renaming "edit1" to "Edit1" therefore
  // gets past here, finds the component itself as other, and is allowed.
  if (value == FName) return;
  if (!value.empty() && !IsIdent(value))
    throw EComponentError(Format("''%s'' is not a valid component name", {value}));
  if (FOwner && !value.empty()) {
    TComponent* other = FOwner->FindComponent(value);
    if (other && other != this)
      throw EComponentError(Format("A component named %s already exists", {value}));
  }
  FName = value;
}

void TComponent::InsertComponent(TComponent* component) {
  // An owner passed its own component again takes it out first, so the component ends up last in
  // the list.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  if (!component->FName.empty()) {
    TComponent* other = FindComponent(component->FName);
    if (other)
      throw EComponentError(Format("A component named %s already exists", {component->FName}));
  }
  FComponents.push_back(component);
  component->FOwner = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component->FOwner != this) return;
  // Sent while the component is still listed and still has its owner, so the handlers can look at
  // both.
  Notification(component, TOperation::opRemove);
  Remove(component);
}

// The silent half of RemoveComponent: it unlinks without a notification, which is what
// DestroyComponents needs.
void TComponent::Remove(TComponent* component) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component),
                    FComponents.end());
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Unlinking before the delete keeps the component's destructor from calling back into
    // RemoveComponent. The loop tests the list again each time, since a destructor may free
    // siblings as well.
    Remove(c);
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // Both lists are kept free of duplicates, so asking twice still gives one notice and one
  // RemoveFreeNotification undoes it.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  auto& back = component->FFreeNotifies;
  if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component),
                      FFreeNotifies.end());
  auto& back = component->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

// Removals travel down the whole ownership tree by recursion, while insertions stop here. The loop
// walks a copy because a handler may change FComponents.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove || !component) return;
  // Owned components are told too, so that they drop references to the departing one.
  for (TComponent* c : std::vector<TComponent*>(FComponents))
    if (c != component) c->Notification(component, operation);
}

// ---------------------------------------------------------------------------
// Collections

TCollectionItem::TCollectionItem(TCollection* collection) {
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* value) {
  if (value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (value) value->InsertItem(this);
}

int32_t TCollectionItem::GetIndex() const {
  if (!FCollection) return -1;
  auto& v = FCollection->FItems;
  return static_cast<int32_t>(std::find(v.begin(), v.end(), this) - v.begin());
}

// A negative index is ignored and one past the end is clamped. With four items, moving item 0 to 9
// gives 3: the erase leaves three items and the insert at 3 appends.
void TCollectionItem::SetIndex(int32_t value) {
  int32_t cur = GetIndex();
  if (cur < 0 || value < 0 || value == cur) return;
  auto& v = FCollection->FItems;
  value = std::min<int32_t>(value, static_cast<int32_t>(v.size()) - 1);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + value, this);
  Changed(true);
}

void TCollectionItem::Changed(bool allItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TPersistent* owner, TCollectionItemFactory factory)
    : FOwner(owner), FFactory(std::move(factory)) {}

TCollection::~TCollection() {
  // Holds the count above zero, so the BeginUpdate and EndUpdate inside Clear go 1, 2, 1 and
  // Update is not called during destruction.
  FUpdateCount = 1;
  Clear();
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FCollection = this;
  // The counter only goes up, so an ID is not given out again after its item is freed. An item
  // that moves here from another collection gets a new one.
  item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
  item->FCollection = nullptr;
  Changed();
}

TCollectionItem* TCollection::Add() {
  return FFactory(this);
}

TCollectionItem* TCollection::Insert(int32_t index) {
  TCollectionItem* item = Add();
  // Add has appended the item, so a negative index leaves it at the end.
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int32_t index) {
  delete GetItem(index);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  // The items' destructors call RemoveItem, which both shortens FItems and reports a change. The
  // bracket folds those reports into one.
  BeginUpdate();
  while (!FItems.empty())
    delete FItems.back();
  EndUpdate();
}

TCollectionItem* TCollection::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(SListIndexError, {index}));
  return FItems[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::FindItemID(int32_t id) const {
  for (TCollectionItem* i : FItems)
    if (i->FID == id) return i;
  return nullptr;
}

void TCollection::EndUpdate() {
  // Calls must pair with BeginUpdate. Only the outermost one brings the count to zero and reports.
  if (--FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {
  if (OnUpdate) OnUpdate(this);
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  Clear();
  for (TCollectionItem* i : other->FItems)
    Add()->Assign(i);
  EndUpdate();
}

// ---------------------------------------------------------------------------
// Component lists

// The component that asks for free notification of the list's components.
class TComponentList::TNexus : public TComponent {
public:
  explicit TNexus(TComponentList* list) : TComponent(nullptr), FList(list) {}

protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) FList->Forget(component);
  }

private:
  TComponentList* FList;
};

TComponentList::TComponentList(bool ownsObjects)
    : OwnsObjects(ownsObjects), FNexus(std::make_unique<TNexus>(this)) {}

TComponentList::~TComponentList() {
  // Has to run while FNexus still exists, because Remove hands it to RemoveFreeNotification.
  Clear();
}

void TComponentList::Forget(TComponent* component) {
  // Drops every occurrence and leaves the notification links alone: the component's destructor has
  // already undone them before it calls the nexus.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), component), FItems.end());
}

int32_t TComponentList::Add(TComponent* component) {
  Insert(GetCount(), component);
  return GetCount() - 1;
}

void TComponentList::Insert(int32_t index, TComponent* component) {
  if (index < 0 || index > GetCount()) throw EListError(Format(SListIndexError, {index}));
  FItems.insert(FItems.begin() + index, component);
  if (component) component->FreeNotification(FNexus.get());
}

int32_t TComponentList::IndexOf(const TComponent* component) const {
  auto it = std::find(FItems.begin(), FItems.end(), component);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

TComponent* TComponentList::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(SListIndexError, {index}));
  return FItems[static_cast<size_t>(index)];
}

int32_t TComponentList::Remove(TComponent* component) {
  int32_t i = IndexOf(component);
  if (i < 0) return -1;
  FItems.erase(FItems.begin() + i);
  // A component may be listed twice. The notice is given up when its last entry goes, otherwise
  // the remaining entry would dangle once the component is freed.
  if (component && IndexOf(component) < 0) component->RemoveFreeNotification(FNexus.get());
  return i;
}

void TComponentList::Delete(int32_t index) {
  TComponent* c = GetItem(index);
  Remove(c);
  if (OwnsObjects) delete c;
}

void TComponentList::Clear() {
  while (!FItems.empty())
    Delete(GetCount() - 1);
}
