#pragma once
// Vertex, index, typed, structured and indirect-argument buffers. Usage codes: 0 default,
// 1 immutable, 2 dynamic with CPU write access.
#include <cstdint>

#include "graphics_device/gpu_resource.h"

namespace qor::gfx {

class VertexBuffer : public GPUResource {
 public:
  // flags bit 0: shader view, bit 1: unordered access (both raw, over 32-bit words).
  // The stride comes from the vertex format mask.
  void Create(const void* initial, uint32_t byte_size, uint32_t vertex_format_mask, uint32_t usage, uint32_t flags);
  uint32_t stride = 0;
  uint32_t vertex_format_mask = 0;
};

class IndexBuffer : public GPUResource {
 public:
  // index kind 0: 16-bit, 1: 32-bit; flags as for vertex buffers (typed views).
  void Create(const void* initial, uint32_t byte_size, uint32_t index_kind, uint32_t usage, uint32_t flags);
  uint32_t index_kind = 0;
  uint32_t index_count = 0;
};

class TypedBuffer : public GPUResource {
 public:
  void Create(uint32_t format, uint32_t element_count, uint32_t usage, uint8_t unordered_access, const void* initial);
  uint32_t element_count = 0;
  uint32_t format = 67;
};

class StructuredBuffer : public GPUResource {
 public:
  void Create(uint32_t element_size, uint32_t element_count, uint32_t usage, uint8_t unordered_access, uint8_t append,
              const void* initial);
  uint32_t element_count = 0;
  uint32_t element_size = 0;
};

class IndirectArgsBuffer : public StructuredBuffer {
 public:
  void Create(uint32_t count, const void* initial);
};

}  // namespace qor::gfx
