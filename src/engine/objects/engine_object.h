#pragma once
// An engine object belongs to at most one layer and is detached exactly once. A
// detached object that was in a layer goes to the object release queue and is deleted
// by a later layer pass, so work still in flight this frame never sees freed memory.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/objects/engine_class.h"

namespace zk {

class Layer;

// Names passed as {string, hash}; the hash identifies the object.
struct ObjectName {
  std::string_view text;
  uint32_t hash;
};
ObjectName MakeName(std::string_view text);

class EngineObject : public EngineClass {
 public:
  static const TypeTag kTypeTag;

  explicit EngineObject(std::string_view name);
  EngineObject(ObjectName name);
  ~EngineObject() override;
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }
  // False when already detached. Otherwise leaves the layer (queueing the object for
  // release when it had one) and marks the object detached. Safe on any thread; of
  // two concurrent calls exactly one succeeds.
  virtual bool Detach();

  const char* name() const { return name_ ? name_ : ""; }
  uint32_t name_hash() const { return name_hash_; }
  Layer* layer() const { return layer_; }
  bool detached() const { return detached_.load(std::memory_order_acquire) != 0; }

 private:
  friend class Layer;
  char* name_;
  uint32_t name_hash_;
  Layer* layer_ = nullptr;
  std::atomic<uint8_t> detached_{0};
};

}  // namespace zk
