#pragma once
// Shader stages and input-layout records as command recording reads them. Creation,
// reflection and the layout cache fill them in.
#include <cstdint>

#include "host/gpu/state_objects.h"

namespace qor::gfx {

struct ConstantBufferEntry {
  uint32_t name_id;
  uint32_t bind_slot;
  uint32_t byte_size;
};

struct VertexShaderStage {
  host::gpu::VertexShader* shader = nullptr;
  uint32_t input_mask = 0;
  host::gpu::Object* second = nullptr;  // released with the stage
  const void* bytecode = nullptr;
  uint32_t bytecode_size = 0;
  uint32_t resource_mask = 0;
  ConstantBufferEntry constant_buffers[5] = {};
  uint32_t constant_buffer_count = 0;
};

struct PixelShaderStage {
  host::gpu::PixelShader* shader = nullptr;
  ConstantBufferEntry constant_buffers[5] = {};
  uint32_t constant_buffer_count = 0;
  uint32_t resource_mask = 0;
};

struct GraphicsShader {
  VertexShaderStage* vertex = nullptr;
  PixelShaderStage* pixel = nullptr;
};

struct ComputeShader {
  uint32_t id = 0;
  host::gpu::ComputeShader* shader = nullptr;
};

struct InputLayoutStream {
  uint8_t buffer_index, stride, offset_factor, zero;
};

struct InputLayoutRecord {
  host::gpu::InputLayout* layout = nullptr;
  uint32_t format_mask = 0;
  uint32_t input_mask = 0;
  InputLayoutStream streams[11] = {};
  uint32_t stream_count = 0;
};

}  // namespace qor::gfx
