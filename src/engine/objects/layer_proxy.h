#pragma once
// The behaviour of a layer. Applications subclass it and override the create,
// destroy, ready, start and update steps.
#include "engine/objects/engine_object.h"

namespace zk {

class LayerProxy : public EngineObject {
 public:
  static const TypeTag kTypeTag;

  explicit LayerProxy(ObjectName name);
  explicit LayerProxy(std::string_view name) : LayerProxy(MakeName(name)) {}

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }
  // Destroys this proxy's layer.
  virtual bool Close();
  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  virtual bool IsReady() { return true; }
  virtual void Start() {}
  virtual void Update() {}

  Layer* GetParentLayer() const;
  bool HasChildLayer() const;
  bool IsLayerReady() const;
};

// Proxy of the two built-in layer trees.
class BuiltinLayer : public LayerProxy {
 public:
  static const TypeTag kTypeTag;
  using LayerProxy::LayerProxy;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || LayerProxy::IsA(tag); }
};

}  // namespace zk
