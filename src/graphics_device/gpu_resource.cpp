#include "graphics_device/gpu_resource.h"

#include <new>

#include "graphics_device/device_binding.h"
#include "graphics_device/release_ring.h"
#include "runtime/memory/allocator.h"

namespace qor::gfx {
namespace {
template <class T>
void ReleaseNow(T** p) {
  if (p && *p) {
    (*p)->Release();
    *p = nullptr;
  }
}
template <class T>
T* Take(T** p) {
  if (!p) return nullptr;
  T* v = *p;
  *p = nullptr;
  return v;
}
}  // namespace

ResourceBase::~ResourceBase() { ResourceBase::Release(); }

void* ResourceBase::operator new(size_t size) {
  void* p = qor::memory::Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void ResourceBase::operator delete(void* p) { qor::memory::Free(p); }

void ResourceBase::Release() { ReleaseInterfaces(nullptr, nullptr, nullptr, nullptr); }

void ResourceBase::ReleaseInterfaces(host::gpu::ShaderResourceView** srv, host::gpu::UnorderedAccessView** uav,
                                     host::gpu::RenderTargetView** rtv, host::gpu::DepthStencilView** dsv) {
  if (!resource) return;
  if (CurrentDevice()) {
    ReleaseRing& ring = GlobalReleaseRing();
    ReleaseRecord* record = NewReleaseRecord();
    record->frame_stamp = ring.previous_frame();
    record->resource = resource;
    record->shader_view = Take(srv);
    record->unordered_view = Take(uav);
    record->render_target_view = Take(rtv);
    record->depth_view = Take(dsv);
    PushDeferredRelease(ring, record);
  } else {
    ReleaseNow(srv);
    ReleaseNow(uav);
    ReleaseNow(rtv);
    ReleaseNow(dsv);
    resource->Release();
  }
  resource = nullptr;
}

ConstantBuffer::~ConstantBuffer() { ConstantBuffer::Release(); }

void ConstantBuffer::Release() {
  ResourceBase::Release();
  buffer = nullptr;
}

GPUResource::~GPUResource() { GPUResource::Release(); }

void GPUResource::Release() { ReleaseInterfaces(&shader_view, &unordered_view, nullptr, nullptr); }

void ReleaseViewsNow(GPUResource& object, host::gpu::RenderTargetView** rtv) {
  ReleaseNow(rtv);
  ReleaseNow(&object.shader_view);
  ReleaseNow(&object.unordered_view);
  ReleaseNow(&object.resource);
}

}  // namespace qor::gfx

namespace qor::gfx {

void ConstantBuffer::Create(uint32_t name, uint32_t size, uint32_t usage) {
  byte_size = size;
  name_id = name;
  host::gpu::BufferDesc d;
  d.byte_width = size;
  d.bind_flags = host::gpu::kBindConstantBuffer;
  d.usage = usage == kBufferDynamic ? host::gpu::kUsageDynamic : host::gpu::kUsageDefault;
  d.cpu_access = usage == kBufferDynamic ? host::gpu::kCpuWrite : 0;
  host::gpu::Buffer* b = nullptr;
  ThrowIfFailed(CurrentDevice() ? CurrentDevice()->CreateBuffer(d, nullptr, &b) : host::gpu::kInvalidCall);
  buffer = b;
  resource = b;
  dimension = kDimensionBuffer;
}

}  // namespace qor::gfx
