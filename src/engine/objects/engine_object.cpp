#include "engine/objects/engine_object.h"

#include <cstring>

#include "engine/objects/layer.h"
#include "runtime/name_hash.h"

namespace zk {

const TypeTag EngineObject::kTypeTag{"EngineObject"};

ObjectName MakeName(std::string_view text) { return {text, qor::util::NameHash(text)}; }

EngineObject::EngineObject(std::string_view name) : EngineObject(MakeName(name)) {}

EngineObject::EngineObject(ObjectName name) : name_(new char[name.text.size() + 1]), name_hash_(name.hash) {
  std::memcpy(name_, name.text.data(), name.text.size());
  name_[name.text.size()] = '\0';
}

EngineObject::~EngineObject() {
  // Deleted without a detach: the layer must not keep a pointer to it.
  if (layer_ != nullptr && detached_.load(std::memory_order_acquire) == 0) layer_->ForgetObject(this);
  delete[] name_;
}

bool EngineObject::Detach() {
  if (detached_.exchange(1, std::memory_order_acq_rel) != 0) return false;
  if (layer_ != nullptr) layer_->RemoveObject(this);
  return true;
}

}  // namespace zk
