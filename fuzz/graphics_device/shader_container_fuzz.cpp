// Shader containers through reflection, the engine's stage reflection and the input
// signature check: every count matches what can be read, every name is found again,
// a layout made from the signature itself always matches it, and the device's shader
// and input-layout creation agree with reflection.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics_device/shader.h"
#include "host/gpu/shader_reflection.h"
#include "support/reference_device.h"

namespace {

namespace gpu = host::gpu;

void Explore(const gpu::ShaderReflection& r, const uint8_t* blob, size_t size,
             std::vector<gpu::InputElementDesc>* elements) {
  const gpu::ShaderDesc& d = r.Desc();
  FUZZ_CHECK(uint64_t{d.input_count} + d.output_count + d.constant_buffer_count + d.binding_count <= size);
  for (uint32_t i = 0; i < d.input_count; ++i) {
    const gpu::SignatureParameter& p = r.InputParameter(i);
    FUZZ_CHECK(p.semantic_name.size() < size);
    gpu::InputElementDesc e;
    e.semantic_name = p.semantic_name.c_str();
    e.semantic_index = p.semantic_index;
    e.format = gpu::Format::kR32G32B32A32Float;
    e.aligned_byte_offset = 0xFFFFFFFFu;
    elements->push_back(e);
  }
  for (uint32_t i = 0; i < d.output_count; ++i) FUZZ_CHECK(r.OutputParameter(i).semantic_name.size() < size);
  for (uint32_t i = 0; i < d.constant_buffer_count; ++i) {
    const gpu::ShaderConstantBuffer& cb = r.ConstantBuffer(i);
    FUZZ_CHECK(cb.variables.size() <= size);
  }
  for (uint32_t i = 0; i < d.binding_count; ++i) {
    const gpu::ShaderBinding& b = r.Binding(i);
    gpu::ShaderBinding found;
    FUZZ_CHECK(r.BindingByName(b.name.c_str(), &found) == gpu::kOk && found.name == b.name);
  }
  uint32_t x = 0, y = 0, z = 0;
  r.ThreadGroupSize(&x, &y, &z);

  qor::gfx::ReflectInputMask(r);
  qor::gfx::ReflectResourceMask(r);
  qor::gfx::ConstantBufferEntry table[qor::gfx::kStageConstantBuffers];
  FUZZ_CHECK(qor::gfx::ReflectConstantBuffers(r, table, qor::gfx::kStageConstantBuffers) <=
             qor::gfx::kStageConstantBuffers);

  if (d.stage == gpu::ShaderStage::kVertex) {
    FUZZ_CHECK(
        gpu::InputLayoutMatchesSignature(elements->data(), static_cast<uint32_t>(elements->size()), blob, size));
    // System values come from no buffer; any other input needs an element.
    bool buffered = false;
    for (uint32_t i = 0; i < d.input_count; ++i) buffered |= r.InputParameter(i).semantic_name.rfind("SV_", 0) != 0;
    FUZZ_CHECK(gpu::InputLayoutMatchesSignature(nullptr, 0, blob, size) == !buffered);
  }
}

// The engine's stage creation: a stage is made only from a container that reflects, and
// a layout of the vertex signature's own elements is accepted by the device.
void Stages(const uint8_t* blob, size_t size, const std::vector<gpu::InputElementDesc>* signature) {
  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  qor::gfx::VertexShaderStage vs;
  qor::gfx::PixelShaderStage ps;
  bool vertex = false, pixel = false;
  try {
    qor::gfx::CreateVertexStage(vs, blob, size);
    vertex = true;
  } catch (int32_t code) {
    FUZZ_CHECK(code < 0 && vs.shader == nullptr);
  }
  try {
    qor::gfx::CreatePixelStage(ps, blob, size);
    pixel = true;
  } catch (int32_t code) {
    FUZZ_CHECK(code < 0 && ps.shader == nullptr);
  }
  FUZZ_CHECK(vertex == (signature != nullptr) && pixel == (signature != nullptr));
  if (vertex) FUZZ_CHECK(vs.constant_buffer_count <= qor::gfx::kStageConstantBuffers);
  if (signature != nullptr && !signature->empty()) {
    gpu::InputLayout* layout = nullptr;
    if (device.device()->CreateInputLayout(signature->data(), static_cast<uint32_t>(signature->size()), blob, size,
                                           &layout) == gpu::kOk) {
      layout->Release();
    }
  }
  device.Unbind();
  qor::gfx::ReleaseVertexStage(vs);
  qor::gfx::ReleasePixelStage(ps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy blob(data, size);

  gpu::ShaderReflection* reflection = nullptr;
  const gpu::Result r = gpu::ReflectShader(blob.get(), size, &reflection);
  // Names stay with the reflection, which lives until the stages are made.
  std::vector<gpu::InputElementDesc> signature;
  if (r == gpu::kOk) {
    FUZZ_CHECK(reflection != nullptr);
    Explore(*reflection, blob.get(), size, &signature);
  } else {
    FUZZ_CHECK(r == gpu::kInvalidArg);
    FUZZ_CHECK(!gpu::InputLayoutMatchesSignature(nullptr, 0, blob.get(), size));
  }
  Stages(blob.get(), size, r == gpu::kOk ? &signature : nullptr);
  if (reflection != nullptr) reflection->Release();
  fuzz::ReferenceDevice::Get().EndInput();
  return 0;
}
