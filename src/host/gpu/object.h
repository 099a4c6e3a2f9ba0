#pragma once
// Reference-counted device objects. Every object made by a device is listed in a
// process-wide registry while it lives, so tests and the device's release can report
// objects that were never released.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace host::gpu {

enum class ObjectKind : uint8_t {
  kFactory, kAdapter, kOutput, kDevice, kContext, kBuffer, kTexture1D, kTexture2D, kTexture3D,
  kShaderResourceView, kUnorderedAccessView, kRenderTargetView, kDepthStencilView,
  kBlendState, kDepthStencilState, kRasterizerState, kSamplerState, kInputLayout,
  kVertexShader, kPixelShader, kComputeShader, kQuery, kSwapChain,
};
const char* ObjectKindName(ObjectKind kind);

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Adds a reference and answers the new count.
  uint32_t AddRef();
  // Drops a reference and answers the new count; the object is destroyed at 0.
  uint32_t Release();
  uint32_t RefCount() const { return refs_.load(std::memory_order_acquire); }

  ObjectKind kind() const { return kind_; }
  // Unique, never reused number of this object (used by captures and reports).
  uint64_t serial() const { return serial_; }

 protected:
  explicit Object(ObjectKind kind);
  virtual ~Object();

 private:
  friend class ObjectRegistry;
  // Adds a reference unless the count has already reached 0 (an object being destroyed).
  bool TryAddRef();

  std::atomic<uint32_t> refs_{1};
  const ObjectKind kind_;
  uint64_t serial_ = 0;  // set once, when the object joins the registry
  Object* prev_ = nullptr;  // registry links, guarded by the registry's lock
  Object* next_ = nullptr;

  friend bool TryAddRefForCache(Object* object);
};

// Adds a reference to an object found in a lookup table unless it is being destroyed.
bool TryAddRefForCache(Object* object);

// One live object in a report.
struct LiveObject {
  ObjectKind kind;
  uint64_t serial;
  uint32_t refs;
};
// Every object alive now, oldest first.
std::vector<LiveObject> LiveObjects();
// The objects alive now that a device made: the factory's adapters and outputs, which
// the reference device keeps for the process, are left out.
std::vector<LiveObject> LiveDeviceObjects();
// "Texture2D #12 (2 references)" lines, one per live object.
std::string DescribeLiveObjects(const std::vector<LiveObject>& objects);

// Holds one reference to an object; the engine-facing API stays plain pointers.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p, bool add_ref = true) : p_(p) {
    if (p_ && add_ref) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(const Ref& o) {
    Reset(o.p_);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      if (p_) p_->Release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  void Reset(T* p = nullptr) {
    if (p == p_) return;
    if (p) p->AddRef();
    if (p_) p_->Release();
    p_ = p;
  }
  // Gives the reference to the caller.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace host::gpu
