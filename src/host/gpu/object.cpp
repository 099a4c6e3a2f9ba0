#include "host/gpu/object.h"

#include <cstdio>
#include <mutex>

namespace host::gpu {

class ObjectRegistry {
 public:
  static ObjectRegistry& Get() {
    static ObjectRegistry* registry = new ObjectRegistry;  // outlives static destructors
    return *registry;
  }
  void Add(Object* o) {
    std::lock_guard<std::mutex> lock(mutex_);
    o->prev_ = tail_;
    o->next_ = nullptr;
    (tail_ ? tail_->next_ : head_) = o;
    tail_ = o;
    o->serial_ = ++serial_;
  }
  void Remove(Object* o) {
    std::lock_guard<std::mutex> lock(mutex_);
    (o->prev_ ? o->prev_->next_ : head_) = o->next_;
    (o->next_ ? o->next_->prev_ : tail_) = o->prev_;
  }
  std::vector<LiveObject> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LiveObject> out;
    for (Object* o = head_; o; o = o->next_) out.push_back({o->kind(), o->serial(), o->RefCount()});
    return out;
  }

 private:
  std::mutex mutex_;
  Object* head_ = nullptr;
  Object* tail_ = nullptr;
  uint64_t serial_ = 0;
};

Object::Object(ObjectKind kind) : kind_(kind) { ObjectRegistry::Get().Add(this); }

Object::~Object() { ObjectRegistry::Get().Remove(this); }

uint32_t Object::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Object::Release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

bool Object::TryAddRef() {
  uint32_t n = refs_.load(std::memory_order_acquire);
  while (n != 0) {
    if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

bool TryAddRefForCache(Object* object) { return object->TryAddRef(); }

std::vector<LiveObject> LiveObjects() { return ObjectRegistry::Get().Snapshot(); }

const char* ObjectKindName(ObjectKind kind) {
  static const char* const names[] = {
      "Factory", "Adapter", "Output", "Device", "Context", "Buffer", "Texture1D", "Texture2D",
      "Texture3D", "ShaderResourceView", "UnorderedAccessView", "RenderTargetView",
      "DepthStencilView", "BlendState", "DepthStencilState", "RasterizerState", "SamplerState",
      "InputLayout", "VertexShader", "PixelShader", "ComputeShader", "Query", "SwapChain"};
  return names[static_cast<uint32_t>(kind)];
}

std::vector<LiveObject> LiveDeviceObjects() {
  std::vector<LiveObject> live = LiveObjects();
  std::erase_if(live, [](const LiveObject& o) {
    return o.kind == ObjectKind::kFactory || o.kind == ObjectKind::kAdapter || o.kind == ObjectKind::kOutput;
  });
  return live;
}

std::string DescribeLiveObjects(const std::vector<LiveObject>& objects) {
  std::string out;
  for (const LiveObject& o : objects) {
    char line[96];
    std::snprintf(line, sizeof line, "%s #%llu (%u references)\n", ObjectKindName(o.kind),
                  static_cast<unsigned long long>(o.serial), o.refs);
    out += line;
  }
  return out;
}

}  // namespace host::gpu
