#pragma once
// Engine GPU resources: each object owns a device resource and the views the engine
// binds, plus the description the renderer reads back. Release hands the interfaces to
// the deferred release ring while a device is bound, so lists still waiting for replay
// never use a destroyed object; without a device they are released at once. Every
// failing device creation is thrown as its 32-bit result code.
#include <cstddef>
#include <cstdint>

#include "graphics_device/handle_slots.h"
#include "host/gpu/resource.h"
#include "host/gpu/view.h"

namespace qor::gfx {

inline constexpr uint32_t kDimensionBuffer = 0;
inline constexpr uint32_t kDimensionTexture2D = 2;
inline constexpr uint32_t kDimensionTexture3D = 3;
inline constexpr uint32_t kDimensionNone = 4;

class ResourceBase {
 public:
  ResourceBase() = default;
  ResourceBase(const ResourceBase&) = delete;
  ResourceBase& operator=(const ResourceBase&) = delete;
  virtual ~ResourceBase();
  virtual void Release();
  // Objects made with new live in the global allocator.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  uint32_t dimension = kDimensionNone;
  host::gpu::Resource* resource = nullptr;

 protected:
  // Hands the resource and the given views to the release ring (or releases them now
  // without a device) and clears every field; nothing happens without a resource.
  void ReleaseInterfaces(host::gpu::ShaderResourceView** srv, host::gpu::UnorderedAccessView** uav,
                         host::gpu::RenderTargetView** rtv, host::gpu::DepthStencilView** dsv);
};

class ConstantBuffer : public ResourceBase {
 public:
  ~ConstantBuffer() override;
  void Release() override;
  // usage 2: dynamic with CPU write; anything else: default.
  void Create(uint32_t name_id, uint32_t byte_size, uint32_t usage);

  host::gpu::Buffer* buffer = nullptr;  // the same buffer as `resource`
  uint32_t byte_size = 0;
  uint32_t name_id = 0;
};

class GPUResource : public ResourceBase {
 public:
  ~GPUResource() override;
  void Release() override;

  host::gpu::ShaderResourceView* shader_view = nullptr;
  host::gpu::UnorderedAccessView* unordered_view = nullptr;
  uint32_t byte_size = 0;
  uint8_t mapped = 0;
};

// Releases render-target, shader and unordered views and the resource at once (the back
// buffer, while the RHI thread is idle).
void ReleaseViewsNow(GPUResource& object, host::gpu::RenderTargetView** rtv);

// Usage codes of buffer creation.
inline constexpr uint32_t kBufferDefault = 0;
inline constexpr uint32_t kBufferImmutable = 1;
inline constexpr uint32_t kBufferDynamic = 2;

}  // namespace qor::gfx
