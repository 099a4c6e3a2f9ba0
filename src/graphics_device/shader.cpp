#include "graphics_device/shader.h"

#include <cstring>

#include "graphics_device/device_binding.h"
#include "runtime/name_hash.h"

namespace qor::gfx {
namespace gpu = host::gpu;

namespace {

// Holds a reflection for the scope of a stage's creation.
class Reflected {
 public:
  explicit Reflected(gpu::ShaderReflection* reflection) : reflection_(reflection) {}
  Reflected(Reflected&& o) noexcept : reflection_(o.reflection_) { o.reflection_ = nullptr; }
  ~Reflected() {
    if (reflection_) reflection_->Release();
  }
  Reflected(const Reflected&) = delete;
  Reflected& operator=(const Reflected&) = delete;
  const gpu::ShaderReflection& operator*() const { return *reflection_; }

 private:
  gpu::ShaderReflection* reflection_ = nullptr;
};

template <class T>
void ReleaseNow(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A stage whose bytecode cannot be reflected is not kept half made: its shader goes.
template <class S>
Reflected ReflectOrRelease(const void* bytecode, uint64_t size, S*& shader) {
  gpu::ShaderReflection* reflection = nullptr;
  const gpu::Result r = gpu::ReflectShader(bytecode, static_cast<size_t>(size), &reflection);
  if (r < 0) {
    ReleaseNow(shader);
    ThrowIfFailed(r);
  }
  return Reflected(reflection);
}

}  // namespace

uint32_t ReflectInputMask(const gpu::ShaderReflection& r) {
  struct Semantic {
    const char* name;
    uint32_t bit;
  };
  static constexpr Semantic kSemantics[] = {{"POSITION", 0x1},  {"NORMAL", 0x2},       {"COLOR", 0x4},
                                            {"TEXCOORD", 0x8},  {"TANGENT", 0x80},     {"BLENDWEIGHT", 0x200},
                                            {"BLENDINDECES", 0x400}};
  uint32_t mask = 0;
  for (uint32_t i = 0; i < r.Desc().input_count; ++i) {
    const gpu::SignatureParameter& p = r.InputParameter(i);
    for (const Semantic& s : kSemantics) {
      if (p.semantic_name != s.name) continue;
      if (s.bit == 0x8) {
        // Four texture-coordinate streams exist; a higher index would alias the streams
        // after them.
        if (p.semantic_index < 4) mask |= 0x8u << p.semantic_index;
      } else {
        mask |= s.bit;
      }
      break;
    }
  }
  return mask;
}

uint32_t ReflectConstantBuffers(const gpu::ShaderReflection& r, ConstantBufferEntry* table, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < r.Desc().constant_buffer_count && n < capacity; ++i) {
    const gpu::ShaderConstantBuffer& cb = r.ConstantBuffer(i);
    if (cb.kind != gpu::ConstantBufferKind::kConstant) continue;
    gpu::ShaderBinding binding;
    const uint32_t slot = r.BindingByName(cb.name.c_str(), &binding) == gpu::kOk ? binding.bind_point : 0;
    table[n++] = {qor::util::NameHash(cb.name.c_str()), slot, cb.size};
  }
  return n;
}

uint32_t ReflectResourceMask(const gpu::ShaderReflection& r) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < r.Desc().binding_count; ++i) {
    const gpu::ShaderBinding& b = r.Binding(i);
    const bool read = b.kind == gpu::BindingKind::kTextureBuffer || b.kind == gpu::BindingKind::kTexture ||
                      b.kind == gpu::BindingKind::kStructured || b.kind == gpu::BindingKind::kByteAddress;
    if (read && b.bind_point < 32) mask |= 1u << b.bind_point;
  }
  return mask;
}

void CreateVertexStage(VertexShaderStage& stage, const void* bytecode, uint64_t size) {
  ThrowIfFailed(BoundDevice().CreateVertexShader(bytecode, static_cast<size_t>(size), &stage.shader));
  stage.bytecode = bytecode;
  stage.bytecode_size = static_cast<uint32_t>(size);
  Reflected r = ReflectOrRelease(bytecode, size, stage.shader);
  stage.input_mask = ReflectInputMask(*r);
  stage.constant_buffer_count = ReflectConstantBuffers(*r, stage.constant_buffers, kStageConstantBuffers);
  stage.resource_mask = ReflectResourceMask(*r);
}

void CreatePixelStage(PixelShaderStage& stage, const void* bytecode, uint64_t size) {
  ThrowIfFailed(BoundDevice().CreatePixelShader(bytecode, static_cast<size_t>(size), &stage.shader));
  Reflected r = ReflectOrRelease(bytecode, size, stage.shader);
  stage.constant_buffer_count = ReflectConstantBuffers(*r, stage.constant_buffers, kStageConstantBuffers);
  stage.resource_mask = ReflectResourceMask(*r);
}

void SetGraphicsShader(GraphicsShader& pair, VertexShaderStage* vertex, PixelShaderStage* pixel) {
  pair.vertex = vertex;
  pair.pixel = pixel;
}

void CreateComputeShader(ComputeShader& shader, uint32_t id, const void* bytecode, uint64_t size) {
  shader.id = id;
  ThrowIfFailed(BoundDevice().CreateComputeShader(bytecode, static_cast<size_t>(size), &shader.shader));
}

void ReleaseVertexStage(VertexShaderStage& stage) {
  ReleaseNow(stage.shader);
  ReleaseNow(stage.second);
}

void ReleasePixelStage(PixelShaderStage& stage) { ReleaseNow(stage.shader); }

void ReleaseComputeShader(ComputeShader& shader) { ReleaseNow(shader.shader); }

}  // namespace qor::gfx
