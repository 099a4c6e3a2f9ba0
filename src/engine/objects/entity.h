#pragma once
// An engine object made of components; detaching it detaches its components.
#include "runtime/util/liner_list.h"

#include "engine/objects/engine_object.h"

namespace zk {

class Component : public EngineObject {
 public:
  static const TypeTag kTypeTag;
  using EngineObject::EngineObject;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }
  // Runs after the component was detached together with its entity.
  // only tests override: the game makes no component of this kind (the actors' components
  // are a kind of their own).
  virtual void OnDetachedFromEntity() {}
};

class Entity : public EngineObject {
 public:
  static const TypeTag kTypeTag;
  using EngineObject::EngineObject;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }
  // Detaches the entity, then each component in list order, and empties the list.
  bool Detach() override;

  void AddComponent(Component* component);
  const TLinerList<Component*>& components() const { return components_; }

 private:
  TLinerList<Component*> components_;
};

}  // namespace zk
