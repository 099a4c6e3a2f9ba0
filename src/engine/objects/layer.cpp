#include "engine/objects/layer.h"

#include "engine/objects/engine_layer.h"
#include "engine/objects/engine_object.h"
#include "engine/objects/layer_proxy.h"
#include "engine/util/list_growth.h"

namespace zk {

const TypeTag Layer::kTypeTag{"Layer"};
const TypeTag LayerProxy::kTypeTag{"LayerProxy"};
const TypeTag BuiltinLayer::kTypeTag{"BuiltinLayer"};

LayerProxy::LayerProxy(ObjectName name) : EngineObject(name) {}

bool LayerProxy::Close() { return layer() != nullptr && layer()->Destroy(); }

Layer* LayerProxy::GetParentLayer() const { return layer() ? layer()->parent() : nullptr; }
bool LayerProxy::HasChildLayer() const { return layer() && layer()->first_child() != nullptr; }
bool LayerProxy::IsLayerReady() const { return layer() && layer()->ready(); }

Layer::Layer(LayerProxy* proxy) : proxy_(proxy) { proxy->layer_ = this; }

Layer::~Layer() {
  // Objects still listed outlive the layer (a tick manager detaches its tickers after the
  // engine layer went): they no longer belong to any layer.
  lock_.Enter();
  for (uint32_t i = 0; i < objects_.count(); ++i) objects_[i]->layer_ = nullptr;
  objects_.Clear();
  lock_.Leave();
}

void Layer::ForgetObject(EngineObject* object) {
  lock_.Enter();
  for (uint32_t i = 0; i < objects_.count(); ++i) {
    if (objects_[i] == object) {
      objects_.RemoveSwap(i);
      break;
    }
  }
  lock_.Leave();
}

void Layer::AddObject(EngineObject* object) {
  object->layer_ = this;
  lock_.Enter();
  AppendOrThrow(objects_, object);
  lock_.Leave();
}

void Layer::RemoveObject(EngineObject* object) {
  ForgetObject(object);
  if (EngineLayer* engine = EngineLayer::Get()) engine->release_queue().Push(object);
}

uint32_t Layer::object_count() {
  lock_.Enter();
  const uint32_t n = objects_.count();
  lock_.Leave();
  return n;
}

void Layer::AddHoldToSubtree(uint32_t delta) {
  hold_.fetch_add(delta, std::memory_order_acq_rel);
  for (Layer* child = first_child_; child != nullptr; child = child->next_) child->AddHoldToSubtree(delta);
}

void Layer::Unlink() {
  if (parent_ != nullptr) {
    if (previous_) previous_->next_ = next_; else parent_->first_child_ = next_;
    if (next_) next_->previous_ = previous_; else parent_->last_child_ = previous_;
  }
  parent_ = next_ = previous_ = nullptr;
}

void Layer::AddChild(Layer* parent) {
  if (parent_ != nullptr) {
    const uint32_t old = parent_->hold_count();
    if (old != 0) AddHoldToSubtree(0u - old);
  }
  Unlink();
  parent_ = parent;
  previous_ = parent->last_child_;
  if (previous_) previous_->next_ = this; else parent->first_child_ = this;
  parent->last_child_ = this;
  const uint32_t hold = parent->hold_count();
  if (hold != 0) AddHoldToSubtree(hold);
}

bool Layer::Destroy() {
  DestroyChildren();
  if (!proxy_->Detach()) return false;
  proxy_->OnDestroy();
  if (EngineLayer* engine = EngineLayer::Get()) engine->QueueDestroyedLayer(this);
  Unlink();
  destroyed_.store(1, std::memory_order_release);
  return true;
}

void Layer::DestroyChildren() {
  // Take the next link first: a child's destruction unlinks it.
  for (Layer* child = first_child_; child != nullptr;) {
    Layer* next = child->next_;
    child->Destroy();
    child = next;
  }
}

void Layer::Start() {
  proxy_->Start();
  started_ = 1;
}

void Layer::Update() { proxy_->Update(); }

void Layer::PollReady() {
  if (proxy_->IsReady()) ready_ = 1;
}

}  // namespace zk
