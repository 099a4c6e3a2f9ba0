#pragma once
// Reflection of shader containers. The device runs no shader programs: a shader's
// "bytecode" is a container of ours ("HSHB") that carries what reflection reports, the
// input and output signatures, constant buffers with their variables, resource bindings
// and the compute thread-group size.
//
// Container layout (little-endian): a 48-byte header {char magic[4] "HSHB", u16 version 1,
// u8 stage (0 vertex, 1 pixel, 2 compute), u8 0, u32 id, u32 name, u16 input count,
// u16 output count, u16 constant-buffer count, u16 variable count, u16 binding count,
// u16 0, u32 thread-group x, y, z, u32 string-table offset, u32 string-table size}, then
// the records in that order: signature parameters (16 bytes: u32 semantic name,
// u32 semantic index, u32 register, u8 component type, u8 mask, u16 0), constant buffers
// (16 bytes: u32 name, u32 kind, u32 size, u16 first variable, u16 variable count),
// variables (12 bytes: u32 name, u32 offset, u32 size), bindings (20 bytes: u32 name,
// u32 kind, u32 bind point, u32 count, u32 dimension); names are offsets into the string
// table of NUL-terminated strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/types.h"

namespace host::gpu {

inline constexpr uint32_t kShaderContainerMagic = 0x42485348u;  // "HSHB"
inline constexpr uint16_t kShaderContainerVersion = 1;
inline constexpr uint32_t kShaderContainerHeaderSize = 48;

enum class ShaderStage : uint8_t { kVertex = 0, kPixel = 1, kCompute = 2 };

// Constant-buffer kinds, in the documented numbering.
enum class ConstantBufferKind : uint32_t { kConstant = 0, kTexture = 1, kInterfacePointers = 2, kResourceBindInfo = 3 };

// Bound-resource kinds, in the documented numbering.
enum class BindingKind : uint32_t {
  kConstantBuffer = 0, kTextureBuffer = 1, kTexture = 2, kSampler = 3, kRwTyped = 4, kStructured = 5,
  kRwStructured = 6, kByteAddress = 7, kRwByteAddress = 8, kAppendStructured = 9, kConsumeStructured = 10,
  kRwStructuredWithCounter = 11,
};
inline constexpr uint32_t kBindingKindCount = 12;

// Component types of a signature parameter: 0 unknown, 1 uint, 2 sint, 3 float.
struct SignatureParameter {
  std::string semantic_name;
  uint32_t semantic_index = 0;
  uint32_t register_index = 0;
  uint32_t component_type = 0;
  uint8_t mask = 0;
};

struct ShaderVariable {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ShaderConstantBuffer {
  std::string name;
  ConstantBufferKind kind = ConstantBufferKind::kConstant;
  uint32_t size = 0;
  std::vector<ShaderVariable> variables;
};

struct ShaderBinding {
  std::string name;
  BindingKind kind = BindingKind::kConstantBuffer;
  uint32_t bind_point = 0;
  uint32_t bind_count = 1;
  uint32_t dimension = 0;
};

struct ShaderDesc {
  ShaderStage stage = ShaderStage::kVertex;
  uint32_t id = 0;
  std::string name;
  uint32_t input_count = 0;
  uint32_t output_count = 0;
  uint32_t constant_buffer_count = 0;
  uint32_t binding_count = 0;
};

class ShaderReflection {
 public:
  const ShaderDesc& Desc() const { return desc_; }
  const SignatureParameter& InputParameter(uint32_t i) const { return inputs_[i]; }
  const SignatureParameter& OutputParameter(uint32_t i) const { return outputs_[i]; }
  const ShaderConstantBuffer& ConstantBuffer(uint32_t i) const { return constant_buffers_[i]; }
  const ShaderBinding& Binding(uint32_t i) const { return bindings_[i]; }
  // kOk with the first binding of that name, else kInvalidArg.
  Result BindingByName(const char* name, ShaderBinding* out) const;
  void ThreadGroupSize(uint32_t* x, uint32_t* y, uint32_t* z) const;
  // Destroys the reflection.
  void Release() { delete this; }

 private:
  friend Result ReflectShader(const void*, size_t, ShaderReflection**);
  ShaderReflection() = default;
  ~ShaderReflection() = default;
  ShaderDesc desc_;
  std::vector<SignatureParameter> inputs_, outputs_;
  std::vector<ShaderConstantBuffer> constant_buffers_;
  std::vector<ShaderBinding> bindings_;
  uint32_t threads_[3] = {0, 0, 0};
};

// Reads a container; kInvalidArg for anything that is not a well-formed container (every
// count, offset and name is checked against the blob).
Result ReflectShader(const void* bytecode, size_t size, ShaderReflection** out);

// True when `elements` supply every input of the vertex shader's signature (semantic
// names compared without regard to case, as the runtime does); false also for a blob
// that is not a container.
bool InputLayoutMatchesSignature(const InputElementDesc* elements, uint32_t count, const void* vs_bytecode,
                                 size_t vs_size);

}  // namespace host::gpu
