#pragma once
// Creation and reflection of shader stages. Each graphics stage is reflected once when it
// is made: the vertex stage records the vertex streams its input signature reads, both
// stages record their constant buffers (name id, bind slot, size) and the shader-resource
// slots they read. Failures are thrown as their 32-bit result code.
#include <cstdint>

#include "graphics_device/shader_stages.h"
#include "host/gpu/shader_reflection.h"

namespace qor::gfx {

inline constexpr uint32_t kStageConstantBuffers = 5;

// Stream bits of the input signature: POSITION 0x1, NORMAL 0x2, COLOR 0x4, TEXCOORD n
// 0x8 << n (n 0-3), TANGENT 0x80, BLENDWEIGHT 0x200, BLENDINDECES 0x400; names compare
// exactly, and any other input adds nothing.
uint32_t ReflectInputMask(const host::gpu::ShaderReflection& reflection);
// Plain constant buffers in reflection order, at most `capacity`; answers the count.
uint32_t ReflectConstantBuffers(const host::gpu::ShaderReflection& reflection, ConstantBufferEntry* table,
                                uint32_t capacity);
// Bit n for a texture, texture buffer, structured or byte-address buffer at slot n.
uint32_t ReflectResourceMask(const host::gpu::ShaderReflection& reflection);

// The stage keeps `bytecode` (not copied) for input-layout creation.
void CreateVertexStage(VertexShaderStage& stage, const void* bytecode, uint64_t size);
void CreatePixelStage(PixelShaderStage& stage, const void* bytecode, uint64_t size);
void SetGraphicsShader(GraphicsShader& pair, VertexShaderStage* vertex, PixelShaderStage* pixel);
void CreateComputeShader(ComputeShader& shader, uint32_t id, const void* bytecode, uint64_t size);

// Release the stage's interfaces (the vertex stage also its second slot) and clear them.
void ReleaseVertexStage(VertexShaderStage& stage);
void ReleasePixelStage(PixelShaderStage& stage);
void ReleaseComputeShader(ComputeShader& shader);

}  // namespace qor::gfx
