#include "graphics_device/shader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/shader_container_writer.h"
#include "gfx_fixture.h"
#include "runtime/name_hash.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;
using formats::ShaderContainerDesc;

std::vector<uint8_t> FromManifest(const std::string& text) {
  ShaderContainerDesc desc;
  std::string error;
  EXPECT_TRUE(formats::ParseShaderManifest(text, &desc, &error)) << error;
  return formats::BuildShaderContainer(desc);
}

struct Reflection {
  explicit Reflection(const std::vector<uint8_t>& blob) { result = gpu::ReflectShader(blob.data(), blob.size(), &r); }
  ~Reflection() {
    if (r) r->Release();
  }
  gpu::Result result;
  gpu::ShaderReflection* r = nullptr;
};

const char kComputeManifest[] = R"(
# a compute pass
stage cs
id 0x407A1CA9
name "Fade Pass"
cbuffer FadeParameters 32
  variable Colour 0 16
  variable Amount 16 4
cbuffer Lookup 64 texture
binding FadeParameters cbuffer 2
binding Source texture 1 1 4
binding Output rwtyped 0
threads 8 4 1
)";

TEST(ShaderContainer, ManifestRoundTripsThroughReflection) {
  Reflection refl(FromManifest(kComputeManifest));
  ASSERT_EQ(refl.result, gpu::kOk);
  const gpu::ShaderDesc& d = refl.r->Desc();
  EXPECT_EQ(d.stage, gpu::ShaderStage::kCompute);
  EXPECT_EQ(d.id, 0x407A1CA9u);
  EXPECT_EQ(d.name, "Fade Pass");
  ASSERT_EQ(d.constant_buffer_count, 2u);
  const gpu::ShaderConstantBuffer& cb = refl.r->ConstantBuffer(0);
  EXPECT_EQ(cb.name, "FadeParameters");
  EXPECT_EQ(cb.size, 32u);
  ASSERT_EQ(cb.variables.size(), 2u);
  EXPECT_EQ(cb.variables[1].name, "Amount");
  EXPECT_EQ(cb.variables[1].offset, 16u);
  EXPECT_EQ(refl.r->ConstantBuffer(1).kind, gpu::ConstantBufferKind::kTexture);
  EXPECT_TRUE(refl.r->ConstantBuffer(1).variables.empty());
  ASSERT_EQ(d.binding_count, 3u);
  gpu::ShaderBinding b;
  ASSERT_EQ(refl.r->BindingByName("Source", &b), gpu::kOk);
  EXPECT_EQ(b.kind, gpu::BindingKind::kTexture);
  EXPECT_EQ(b.bind_point, 1u);
  EXPECT_EQ(b.dimension, 4u);
  EXPECT_EQ(refl.r->BindingByName("Missing", &b), gpu::kInvalidArg);
  uint32_t x, y, z;
  refl.r->ThreadGroupSize(&x, &y, &z);
  EXPECT_EQ(x * 100 + y * 10 + z, 841u);

  Reflection vs(FromManifest("stage vs\ninput POSITION 0\ninput TEXCOORD 1 float 0x3\noutput SV_Position 0"));
  ASSERT_EQ(vs.result, gpu::kOk);
  ASSERT_EQ(vs.r->Desc().input_count, 2u);
  EXPECT_EQ(vs.r->InputParameter(1).semantic_name, "TEXCOORD");
  EXPECT_EQ(vs.r->InputParameter(1).semantic_index, 1u);
  EXPECT_EQ(vs.r->InputParameter(1).register_index, 1u);
  EXPECT_EQ(vs.r->InputParameter(1).mask, 0x3);
  EXPECT_EQ(vs.r->OutputParameter(0).semantic_name, "SV_Position");
}

TEST(ShaderContainer, ManifestErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"stage gs", "line 1: unknown stage gs"},
      {"stage vs\nid twelve", "line 2: bad id"},
      {"variable X 0 4", "line 1: variable outside a cbuffer"},
      {"input POSITION 0 float 0x1F", "line 1: bad mask"},
      {"binding T image 0", "line 1: unknown binding kind image"},
      {"\n\nshade vs", "line 3: unknown statement shade"},
      {"threads 8 8", "line 1: wrong number of values for threads"},
      {"name Two Words", "line 1: wrong number of values for name"},
  };
  for (const auto& c : cases) {
    ShaderContainerDesc desc;
    std::string error;
    EXPECT_FALSE(formats::ParseShaderManifest(c.text, &desc, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ShaderContainer, MalformedContainersAreRejected) {
  const std::vector<uint8_t> good = FromManifest(kComputeManifest);
  for (size_t n = 0; n < good.size(); ++n) {
    gpu::ShaderReflection* r = nullptr;
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(gpu::ReflectShader(cut.data(), cut.size(), &r), gpu::kInvalidArg) << n;
    EXPECT_EQ(r, nullptr);
  }
  auto patched = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> blob = good;
    blob[at] = value;
    return blob;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> blob;
  } cases[] = {
      {"magic", patched(0, 'X')},
      {"version", patched(4, 2)},
      {"stage", patched(6, 3)},
      {"name past the strings", patched(15, 0x7F)},
      {"more bindings than records", patched(24, 40)},
      {"string table past the end", patched(47, 0x10)},
      {"string table over the records", patched(40, 48)},
      {"variables past the table", patched(48 + 12, 9)},  // first constant buffer's first variable
      {"binding kind", patched(48 + 32 + 24 + 4, 12)},
  };
  for (const auto& c : cases) {
    gpu::ShaderReflection* r = nullptr;
    EXPECT_EQ(gpu::ReflectShader(c.blob.data(), c.blob.size(), &r), gpu::kInvalidArg) << c.name;
  }
  // Unterminated last string.
  std::vector<uint8_t> open = good;
  open.back() = 'x';
  gpu::ShaderReflection* r = nullptr;
  EXPECT_EQ(gpu::ReflectShader(open.data(), open.size(), &r), gpu::kInvalidArg);

  std::mt19937 random(99);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> blob = good;
    for (int i = 0; i < 3; ++i) blob[random() % blob.size()] = static_cast<uint8_t>(random());
    gpu::ShaderReflection* m = nullptr;
    if (gpu::ReflectShader(blob.data(), blob.size(), &m) == gpu::kOk) m->Release();
  }
}

TEST(ShaderContainer, InputLayoutsMustSupplyTheSignature) {
  const std::vector<uint8_t> vs =
      FromManifest("stage vs\ninput POSITION 0\ninput TEXCOORD 1\ninput SV_VertexID 0");
  gpu::InputElementDesc both[2];
  both[0].semantic_name = "position";  // compared without regard to case
  both[1].semantic_name = "TEXCOORD";
  both[1].semantic_index = 1;
  EXPECT_TRUE(gpu::InputLayoutMatchesSignature(both, 2, vs.data(), vs.size()));
  both[1].semantic_index = 0;
  EXPECT_FALSE(gpu::InputLayoutMatchesSignature(both, 2, vs.data(), vs.size()));
  EXPECT_FALSE(gpu::InputLayoutMatchesSignature(both, 1, vs.data(), vs.size()));
  const uint8_t foreign[4] = {1, 2, 3, 4};
  EXPECT_FALSE(gpu::InputLayoutMatchesSignature(both, 2, foreign, sizeof foreign));
}

TEST(ShaderReflect, InputMasks) {
  const struct {
    const char* inputs;
    uint32_t mask;
  } cases[] = {
      {"input POSITION 0\ninput TEXCOORD 0", 0x9},
      {"input TEXCOORD 2", 0x20},
      {"input TEXCOORD 3\ninput TEXCOORD 4", 0x40},  // index 4 has no stream of its own
      {"input NORMAL 0\ninput COLOR 0\ninput TANGENT 0", 0x86},
      {"input BITANGENT 0\ninput position 0\ninput SV_VertexID 0", 0},
      {"input BLENDWEIGHT 0\ninput BLENDINDECES 0", 0x600},
      {"input BLENDINDICES 0", 0},
  };
  for (const auto& c : cases) {
    Reflection refl(FromManifest(std::string("stage vs\n") + c.inputs));
    ASSERT_EQ(refl.result, gpu::kOk);
    EXPECT_EQ(ReflectInputMask(*refl.r), c.mask) << c.inputs;
  }
}

TEST(ShaderReflect, ConstantBuffersAndResources) {
  Reflection refl(FromManifest(R"(stage ps
cbuffer A 16
cbuffer Lookup 32 texture
cbuffer B 32
cbuffer C 48
cbuffer D 64
cbuffer E 80
cbuffer F 96
binding B cbuffer 3
binding C cbuffer 7
binding Lookup tbuffer 0
binding Diffuse texture 3
binding Smp sampler 1
binding Out rwtyped 2
binding Items structured 5
binding Raw byteaddress 7
binding RawOut rwbyteaddress 9
)"));
  ASSERT_EQ(refl.result, gpu::kOk);
  ConstantBufferEntry table[5];
  ASSERT_EQ(ReflectConstantBuffers(*refl.r, table, 5), 5u);
  const uint32_t want[5][3] = {{util::NameHash("A"), 0, 16},
                               {util::NameHash("B"), 3, 32},
                               {util::NameHash("C"), 7, 48},
                               {util::NameHash("D"), 0, 64},
                               {util::NameHash("E"), 0, 80}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(table[i].name_id, want[i][0]) << i;
    EXPECT_EQ(table[i].bind_slot, want[i][1]) << i;
    EXPECT_EQ(table[i].byte_size, want[i][2]) << i;
  }
  EXPECT_EQ(ReflectConstantBuffers(*refl.r, table, 2), 2u);
  EXPECT_EQ(ReflectResourceMask(*refl.r), (1u << 0) | (1u << 3) | (1u << 5) | (1u << 7));
}

using Shaders = GfxTest;

TEST_F(Shaders, StagesAreCreatedAndReflected) {
  const std::vector<uint8_t> vs_blob = FromManifest(
      "stage vs\ninput POSITION 0\ninput TEXCOORD 0\ncbuffer ViewParameters 64\nbinding ViewParameters cbuffer 1\n"
      "binding Height texture 2");
  const std::vector<uint8_t> ps_blob = FromManifest(
      "stage ps\ncbuffer MaterialParameters 32\nbinding MaterialParameters cbuffer 4\nbinding Diffuse texture 0");
  VertexShaderStage vs;
  PixelShaderStage ps;
  CreateVertexStage(vs, vs_blob.data(), vs_blob.size());
  CreatePixelStage(ps, ps_blob.data(), ps_blob.size());
  ASSERT_NE(vs.shader, nullptr);
  EXPECT_EQ(vs.input_mask, 0x9u);
  EXPECT_EQ(vs.bytecode, vs_blob.data());
  EXPECT_EQ(vs.bytecode_size, vs_blob.size());
  ASSERT_EQ(vs.constant_buffer_count, 1u);
  EXPECT_EQ(vs.constant_buffers[0].name_id, util::NameHash("ViewParameters"));
  EXPECT_EQ(vs.constant_buffers[0].bind_slot, 1u);
  EXPECT_EQ(vs.resource_mask, 0x4u);
  ASSERT_NE(ps.shader, nullptr);
  EXPECT_EQ(ps.constant_buffers[0].bind_slot, 4u);
  EXPECT_EQ(ps.resource_mask, 0x1u);
  GraphicsShader pair;
  SetGraphicsShader(pair, &vs, &ps);
  EXPECT_EQ(pair.vertex, &vs);
  EXPECT_EQ(pair.pixel, &ps);

  ComputeShader cs;
  const std::vector<uint8_t> cs_blob = FromManifest(kComputeManifest);
  CreateComputeShader(cs, 0x407A1CA9, cs_blob.data(), cs_blob.size());
  EXPECT_EQ(cs.id, 0x407A1CA9u);
  ASSERT_NE(cs.shader, nullptr);

  // A blob that is not a container is refused and leaves no shader behind.
  const std::vector<uint8_t> foreign(64, 0xAB);
  VertexShaderStage bad;
  try {
    CreateVertexStage(bad, foreign.data(), foreign.size());
    ADD_FAILURE() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, gpu::kInvalidArg);
  }
  EXPECT_EQ(bad.shader, nullptr);

  ReleaseVertexStage(vs);
  ReleasePixelStage(ps);
  ReleaseComputeShader(cs);
  EXPECT_EQ(vs.shader, nullptr);
  EXPECT_EQ(cs.shader, nullptr);
}

}  // namespace
}  // namespace qor::gfx
