#pragma once
// A node of the layer tree. Holds the engine objects of one part of the game; its
// behaviour is its proxy's. Layers are linked, started, updated and destroyed on the
// main thread; objects are added and removed from any thread under the layer's lock.
#include <atomic>
#include <cstdint>


#include "engine/objects/engine_class.h"
#include "runtime/async/critical_section.h"
#include "runtime/util/liner_list.h"

namespace zk {

class EngineObject;
class LayerProxy;

class Layer : public EngineClass {
 public:
  static const TypeTag kTypeTag;

  // Sets the proxy's layer to this layer.
  explicit Layer(LayerProxy* proxy);
  // Frees the object list and clears the listed objects' layer; neither the objects nor
  // the proxy are deleted.
  ~Layer() override;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  void AddObject(EngineObject* object);
  // Takes the object out of the list (whether or not it is there) and queues it for
  // release.
  void RemoveObject(EngineObject* object);
  // Takes the object out of the list without queueing it (an object deleted while listed).
  void ForgetObject(EngineObject* object);

  // Moves this layer to the end of `parent`'s children, handing the hold count of
  // the old parent back and taking the new parent's.
  void AddChild(Layer* parent);
  // Destroys the children first, then detaches the proxy, runs its OnDestroy, queues
  // this layer for deletion and unlinks it. False when the proxy was detached already.
  bool Destroy();
  void DestroyChildren();

  // Layer pass steps.
  void Start();
  void Update();
  void PollReady();

  Layer* parent() const { return parent_; }
  Layer* first_child() const { return first_child_; }
  Layer* last_child() const { return last_child_; }
  Layer* next_sibling() const { return next_; }
  Layer* previous_sibling() const { return previous_; }
  LayerProxy* proxy() const { return proxy_; }
  uint32_t hold_count() const { return hold_.load(std::memory_order_acquire); }
  bool ready() const { return ready_ != 0; }
  bool started() const { return started_ != 0; }
  bool destroyed() const { return destroyed_.load(std::memory_order_acquire) != 0; }
  uint32_t object_count();

  // Adds `delta` (two's complement for a decrease) to the hold count of this layer
  // and every descendant.
  void AddHoldToSubtree(uint32_t delta);

 private:
  void Unlink();

  Layer* parent_ = nullptr;
  Layer* next_ = nullptr;
  Layer* previous_ = nullptr;
  Layer* first_child_ = nullptr;
  Layer* last_child_ = nullptr;
  qor::async::CriticalSection lock_{4000};  // guards objects_
  LayerProxy* proxy_;
  TLinerList<EngineObject*> objects_;
  std::atomic<uint32_t> hold_{0};
  uint8_t ready_ = 0;
  uint8_t started_ = 0;
  std::atomic<uint8_t> destroyed_{0};
};

}  // namespace zk
