#include "graphics_device/gpu_buffers.h"

#include "graphics_device/device_binding.h"
#include "graphics_device/pixel_format.h"
#include "runtime/util/vertex_format.h"

namespace qor::gfx {
namespace gpu = host::gpu;
namespace {

void SetUsage(gpu::BufferDesc& d, uint32_t usage) {
  d.usage = usage == kBufferImmutable ? gpu::kUsageImmutable
            : usage == kBufferDynamic ? gpu::kUsageDynamic
                                      : gpu::kUsageDefault;
  d.cpu_access = usage == kBufferDynamic ? gpu::kCpuWrite : 0;
}

gpu::Buffer* MakeBuffer(const gpu::BufferDesc& d, const void* initial) {
  gpu::SubresourceData init{initial, 0, 0};
  gpu::Buffer* b = nullptr;
  ThrowIfFailed(BoundDevice().CreateBuffer(d, initial ? &init : nullptr, &b));
  return b;
}

gpu::ViewDesc BufferView(gpu::Format f, uint32_t count, uint32_t flags) {
  gpu::ViewDesc v;
  v.format = f;
  v.dimension = gpu::ViewDimension::kBuffer;
  v.element_count = count;
  v.flags = flags;
  return v;
}

void MakeViews(GPUResource& r, const gpu::ViewDesc& v, bool srv, bool uav, const gpu::ViewDesc* uav_desc = nullptr) {
  if (srv) ThrowIfFailed(BoundDevice().CreateShaderResourceView(r.resource, &v, &r.shader_view));
  if (uav) ThrowIfFailed(BoundDevice().CreateUnorderedAccessView(r.resource, uav_desc ? uav_desc : &v, &r.unordered_view));
}

}  // namespace

void VertexBuffer::Create(const void* initial, uint32_t size, uint32_t mask, uint32_t usage, uint32_t flags) {
  byte_size = size;
  vertex_format_mask = mask;
  stride = qor::util::VertexStrideFromFormat(mask);
  gpu::BufferDesc d;
  d.byte_width = size;
  SetUsage(d, usage);
  d.bind_flags = gpu::kBindVertexBuffer | ((flags & 1) ? gpu::kBindShaderResource : 0) |
                 ((flags & 2) ? gpu::kBindUnorderedAccess : 0);
  d.misc_flags = (flags & 3) ? gpu::kMiscAllowRawViews : 0;
  resource = MakeBuffer(d, initial);
  dimension = kDimensionBuffer;
  MakeViews(*this, BufferView(gpu::Format::kR32Typeless, size / 4, gpu::kViewRaw), flags & 1, flags & 2);
}

void IndexBuffer::Create(const void* initial, uint32_t size, uint32_t kind, uint32_t usage, uint32_t flags) {
  byte_size = size;
  index_kind = kind;
  const uint32_t index_size = kind == 0 ? 2 : 4;
  index_count = size / index_size;
  gpu::BufferDesc d;
  d.byte_width = size;
  SetUsage(d, usage);
  d.bind_flags = gpu::kBindIndexBuffer | ((flags & 1) ? gpu::kBindShaderResource : 0) |
                 ((flags & 2) ? gpu::kBindUnorderedAccess : 0);
  resource = MakeBuffer(d, initial);
  dimension = kDimensionBuffer;
  MakeViews(*this, BufferView(kind == 0 ? gpu::Format::kR16Uint : gpu::Format::kR32Uint, index_count, 0), flags & 1,
            flags & 2);
}

void TypedBuffer::Create(uint32_t fmt, uint32_t count, uint32_t usage, uint8_t uav, const void* initial) {
  element_count = count;
  format = fmt;
  byte_size = static_cast<uint32_t>(static_cast<uint64_t>(EngineFormatBits(fmt)) / 8 * count);
  gpu::BufferDesc d;
  d.byte_width = byte_size;
  SetUsage(d, usage);
  d.bind_flags = gpu::kBindShaderResource | (uav ? gpu::kBindUnorderedAccess : 0);
  resource = MakeBuffer(d, initial);
  dimension = kDimensionBuffer;
  MakeViews(*this, BufferView(EngineToDxgiFormat(fmt), count, 0), true, uav != 0);
}

void StructuredBuffer::Create(uint32_t size, uint32_t count, uint32_t usage, uint8_t uav, uint8_t append,
                              const void* initial) {
  element_count = count;
  element_size = size;
  byte_size = static_cast<uint32_t>(static_cast<uint64_t>(size) * count);
  gpu::BufferDesc d;
  d.byte_width = byte_size;
  SetUsage(d, usage);
  d.bind_flags = gpu::kBindShaderResource | (uav ? gpu::kBindUnorderedAccess : 0);
  d.misc_flags = gpu::kMiscBufferStructured;
  d.structure_stride = size;
  resource = MakeBuffer(d, initial);
  dimension = kDimensionBuffer;
  gpu::ViewDesc uav_desc = BufferView(gpu::Format::kUnknown, count, append ? gpu::kViewAppend : 0);
  MakeViews(*this, BufferView(gpu::Format::kUnknown, count, 0), true, uav != 0, &uav_desc);
}

void IndirectArgsBuffer::Create(uint32_t count, const void* initial) {
  element_count = count;
  element_size = 4;
  byte_size = count * 4;
  gpu::BufferDesc d;
  d.byte_width = byte_size;
  d.bind_flags = gpu::kBindShaderResource | gpu::kBindUnorderedAccess;
  d.misc_flags = gpu::kMiscDrawIndirectArgs;
  resource = MakeBuffer(d, initial);
  dimension = kDimensionBuffer;
  MakeViews(*this, BufferView(gpu::Format::kR32Uint, count, 0), true, true);
}

}  // namespace qor::gfx
