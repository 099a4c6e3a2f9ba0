#pragma once
// State objects, input layouts, shaders and queries.
// Equal state descriptions share one object: creating it again adds a reference.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/object.h"
#include "host/gpu/types.h"

namespace host::gpu {

struct DeviceState;
// Removes a state object from its device's sharing table; see device.cpp.
void ForgetStateObject(DeviceState* state, ObjectKind kind, const std::string& key, Object* object);

template <class Desc, ObjectKind Kind>
class StateObject final : public Object {
 public:
  StateObject(std::shared_ptr<DeviceState> state, const Desc& desc, std::string key)
      : Object(Kind), state_(std::move(state)), desc_(desc), key_(std::move(key)) {}
  ~StateObject() override { ForgetStateObject(state_.get(), Kind, key_, this); }
  void GetDesc(Desc* out) const { *out = desc_; }
  const Desc& desc() const { return desc_; }

 private:
  std::shared_ptr<DeviceState> state_;
  Desc desc_;
  std::string key_;
};

using BlendState = StateObject<BlendDesc, ObjectKind::kBlendState>;
using DepthStencilState = StateObject<DepthStencilDesc, ObjectKind::kDepthStencilState>;
using RasterizerState = StateObject<RasterizerDesc, ObjectKind::kRasterizerState>;
using SamplerState = StateObject<SamplerDesc, ObjectKind::kSamplerState>;

// An input element with its semantic name owned by the layout.
struct InputElement {
  std::string semantic_name;
  uint32_t semantic_index;
  Format format;
  uint32_t input_slot;
  uint32_t byte_offset;  // resolved
  uint32_t per_instance;
  uint32_t instance_step_rate;
};

class InputLayout final : public Object {
 public:
  explicit InputLayout(std::vector<InputElement> elements)
      : Object(ObjectKind::kInputLayout), elements_(std::move(elements)) {}
  const std::vector<InputElement>& elements() const { return elements_; }
  // Bit n set when input slot n supplies an element.
  uint32_t slot_mask() const;

 private:
  std::vector<InputElement> elements_;
};

// A shader keeps a copy of its bytecode; the device runs no program.
// What a shader's reflection says must be bound when it runs: constant buffers (with
// their reflected size), shader resources, samplers and unordered-access views.
struct ShaderRequirement {
  enum Kind : uint8_t { kConstantBuffer, kResource, kSampler, kUnorderedAccess };
  Kind kind;
  uint32_t slot;
  uint32_t count;
  uint32_t size;  // constant buffers: the reflected size in bytes
  std::string name;
};

// Read from the container when the shader is made: its id (0 for bytecode that is no
// container) and its binding requirements.
struct ShaderInfo {
  uint32_t container_id = 0;
  std::vector<ShaderRequirement> requirements;
};
// The info of a container; empty for anything that is not one.
ShaderInfo ReadShaderInfo(const void* bytecode, size_t size);

template <ObjectKind Kind>
class Shader final : public Object {
 public:
  Shader(const void* bytecode, size_t size)
      : Object(Kind),
        bytecode_(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size),
        info_(ReadShaderInfo(bytecode, size)) {}
  const std::vector<uint8_t>& bytecode() const { return bytecode_; }
  const ShaderInfo& info() const { return info_; }

 private:
  std::vector<uint8_t> bytecode_;
  ShaderInfo info_;
};

using VertexShader = Shader<ObjectKind::kVertexShader>;
using PixelShader = Shader<ObjectKind::kPixelShader>;
using ComputeShader = Shader<ObjectKind::kComputeShader>;

class Query final : public Object {
 public:
  explicit Query(uint32_t query_kind) : Object(ObjectKind::kQuery), query_kind_(query_kind) {}
  uint32_t query_kind() const { return query_kind_; }

 private:
  friend class Context;
  uint32_t query_kind_;
  bool begun_ = false;
  bool ended_ = false;
  int64_t ready_ticks_ = 0;  // performance-counter ticks at which the data is available
  uint64_t value_ = 0;       // timestamp in nanoseconds, occlusion sample count
};

}  // namespace host::gpu
