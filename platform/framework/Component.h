// Components: objects with an owner that frees them, a name unique among the owner's
// components, and free notification, by which a component that refers to another learns
// that the other is going away.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstdint>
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
  intptr_t Tag = 0;

protected:
  // Told that component was inserted into or removed from the owner, or is being freed.
  virtual void Notification(TComponent* component, TOperation operation);
  // Marks the component as being destroyed; further destruction steps check it.
  void Destroying() { FDestroying = true; }

private:
  void Remove(TComponent* component);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
};
