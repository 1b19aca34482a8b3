// Components: objects with an owner that frees them, a name unique among the owner's
// components, and free notification, by which a component that refers to another learns
// that the other is going away. Also the lists built on them: collections of items that
// belong to one collection, and component lists that forget components being freed.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EComponentError, Exception);

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
  // A component with an owner is inserted into the owner's list; the owner frees it.
  explicit TComponent(TComponent* owner);
  // Tells every component that asked for free notification, frees the owned components
  // (last first) and leaves the owner's list.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* GetOwner() const { return FOwner; }
  const std::string& GetName() const { return FName; }
  // Raises EComponentError "''%s'' is not a valid component name" for a name that is not
  // an identifier, and "A component named %s already exists" for a name the owner's other
  // components already have (compared without case).
  virtual void SetName(const std::string& value);
  int32_t GetComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* GetComponent(int32_t index) const;
  int32_t GetComponentIndex() const;
  // The owned component of that name (without case), or nullptr.
  TComponent* FindComponent(const std::string& name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, last first.
  void DestroyComponents();
  // component's Notification(this, opRemove) is called when this component goes away
  // (and the other way round).
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  bool IsDestroying() const { return FDestroying; }
  // Set while the component's properties are read from a form stream (TReader).
  bool IsReading() const { return FReading; }
  intptr_t Tag = 0;

protected:
  // Called once the component's properties have been read from a form stream.
  virtual void Loaded() {}
  // Told that component was inserted into or removed from the owner, or is being freed.
  virtual void Notification(TComponent* component, TOperation operation);
  // Marks the component as being destroyed; further destruction steps check it.
  void Destroying() { FDestroying = true; }

private:
  friend class TReader;
  void Remove(TComponent* component);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
  bool FReading = false;
};

// ---------------------------------------------------------------------------
// Collections

class TCollection;

// An item of one collection; the collection owns it.
class TCollectionItem : public TPersistent {
public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollection* GetCollection() const { return FCollection; }
  // Moves the item to another place in its collection.
  void SetCollection(TCollection* value);
  int32_t GetIndex() const;
  void SetIndex(int32_t value);
  int32_t GetID() const { return FID; }
  // The name shown for the item; the class name unless a subclass says more.
  virtual std::string GetDisplayName() const { return ClassName(); }

protected:
  // Tells the collection of a change of this item (or, with allItems, of all of them).
  void Changed(bool allItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int32_t FID = 0;
};

using TCollectionItemFactory = std::function<TCollectionItem*(TCollection*)>;

// A list of items of one class that it makes and frees; Update is told of changes.
class TCollection : public TPersistent {
public:
  // factory makes a new item (the item's constructor adds it to the collection).
  TCollection(TPersistent* owner, TCollectionItemFactory factory);
  ~TCollection() override;
  void Assign(TPersistent* source) override;
  TCollectionItem* Add();
  TCollectionItem* Insert(int32_t index);
  void Delete(int32_t index);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* GetItem(int32_t index) const;
  TCollectionItem* FindItemID(int32_t id) const;
  TPersistent* GetOwner() const { return FOwner; }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TNotifyEvent OnUpdate;

protected:
  // item changed (nullptr: the whole collection).
  virtual void Update(TCollectionItem* item);
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  TPersistent* FOwner;
  TCollectionItemFactory FFactory;
  std::vector<TCollectionItem*> FItems;
  int32_t FNextID = 0;
  int FUpdateCount = 0;
};

// A list of components that drops each one that is freed (and, owning them, frees them).
class TComponentList : public TObject {
public:
  explicit TComponentList(bool ownsObjects = true);
  ~TComponentList() override;
  int32_t Add(TComponent* component);
  void Insert(int32_t index, TComponent* component);
  // Removes without freeing; the old index or -1.
  int32_t Remove(TComponent* component);
  void Delete(int32_t index);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TComponent* GetItem(int32_t index) const;
  int32_t IndexOf(const TComponent* component) const;
  bool OwnsObjects;

private:
  class TNexus;
  void Forget(TComponent* component);
  std::vector<TComponent*> FItems;
  std::unique_ptr<TNexus> FNexus;
};
