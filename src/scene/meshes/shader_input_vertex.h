#pragma once
// The geometry a draw item binds: primitive kind, vertex format, one or two vertex
// buffers, the index buffer and the input layouts for the first and second shader pair
// of the material's set.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "graphics_device/shader_stages.h"
#include "runtime/memory/allocated_array.h"

namespace qor::gfx {

inline constexpr uint32_t kPrimitiveTriangleList = 0;
inline constexpr uint32_t kPrimitiveLineList = 1;
inline constexpr uint32_t kPrimitiveNone = 3;

struct ShaderInputVertex {
  uint32_t primitive_kind = kPrimitiveTriangleList;
  uint32_t vertex_format = 0;
  util::AllocatedArray<VertexBuffer> vertex_buffers;
  IndexBuffer index_buffer;
  const InputLayoutRecord* input_layouts[2] = {nullptr, nullptr};
};

}  // namespace qor::gfx
