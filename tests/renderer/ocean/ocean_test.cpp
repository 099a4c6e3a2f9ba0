#include "renderer/ocean/ocean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/environment_image_writer.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/light_set.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/post/post_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using post_testing::OfProgram;
using post_testing::Read;
using renderer_testing::Serial;

TEST(OceanGrid, CellSizeLevelsAndCapacitiesFollowTheCameraHeight) {
  struct Case {
    float height;
    float cell;
    uint32_t levels, vertices, indices;
  } cases[] = {
      {0.0f, 0.125f, 12, 199692, 918528},   {14.8f, 0.125f, 12, 199692, 918528},
      {20.0f, 0.125f, 12, 199692, 918528},  {134.8f, 2.0f, 8, 133128, 620544},
      {300.0f, 8.0f, 6, 99846, 471552},     {1.0e30f, 8.0f, 6, 99846, 471552},
      {INFINITY, 8.0f, 6, 99846, 471552},   {NAN, 0.125f, 12, 199692, 918528},
  };
  for (const Case& c : cases) {
    const OceanGrid g = OceanGridFor(c.height);
    EXPECT_EQ(g.cell_size, c.cell) << c.height;
    EXPECT_EQ(g.levels, c.levels) << c.height;
    EXPECT_EQ(g.vertex_count, c.vertices) << c.height;
    EXPECT_EQ(g.index_capacity, c.indices) << c.height;
  }
  EXPECT_EQ(OceanIndexKind(kOceanGridVertices * 3), 0u);  // three levels: 49923 vertices
  EXPECT_EQ(OceanIndexKind(65535), 0u);
  EXPECT_EQ(OceanIndexKind(65536), 1u);
  EXPECT_EQ(OceanIndexKind(199692), 1u);
}

class OceanTest : public post_testing::PostFixture {
 protected:
  void ReleaseResources() override {
    for (uint32_t id : {kOceanArgumentResetProgram, kOceanCullingProgram, kOceanCullingOcclusionProgram,
                        kOceanVertexProgram})
      gpu::testing::SetComputeKernel(id, nullptr);
    PostFixture::ReleaseResources();
  }
  // The renderer with the camera `height` above the origin; the light set brings the
  // textures (all but `missing`, when below 5) and the stage command the sea.
  void CreateOver(float height, uint8_t ocean, uint32_t missing = 5) {
    const float eye[3] = {0, height, 0}, target[3] = {0, height, -1};
    camera = qor::gfxt::testing::LookAt(eye, target, false);
    Create(160, 96);
    formats::LightSetFileDesc desc;
    for (uint32_t i = 0; i < 5; ++i) {
      if (i != missing) desc.environment.blocks[5 + i] = formats::BuildLookupTexture(0x300 + i);
    }
    const std::vector<uint8_t> file = formats::WriteLightSetFile(desc);
    ApplyLightSet(file.data(), file.size());
    SetEnvironmentBaseHeight(2.0f);
    SetOceanFlag(ocean);
  }
};

TEST_F(OceanTest, NoSeaWithoutTheFlagOrWithAMissingTexture) {
  struct Case {
    uint8_t flag;
    uint32_t missing;
    bool drawn;
  } cases[] = {{0, 5, false}, {1, 0, false}, {1, 4, false}, {1, 5, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.flag) << " " << k.missing);
    CreateOver(300.0f, k.flag, k.missing);
    const std::vector<gpu::CapturedCall> calls = RunFrame();
    EXPECT_EQ(OfProgram(calls, kOceanArgumentResetProgram).size(), k.drawn ? 1u : 0u);
    EXPECT_EQ(OfProgram(calls, kOceanSurfaceProgram).size(), k.drawn ? 1u : 0u);
    ReleaseResources();
  }
}

// The reset kernel writes the draw and dispatch arguments; the culling sees its typed
// buffers zeroed; the vertex pass and the draw resolve what the kernels wrote.
TEST_F(OceanTest, TheArgumentChainReachesTheIndirectDispatchAndDraw) {
  bool zeroed = false;
  gpu::testing::SetComputeKernel(kOceanArgumentResetProgram, [](const gpu::KernelViews& v) {
    ASSERT_GE(v.unordered[0].size, 32u);
    const uint32_t args[8] = {0, 1, 0, 0, 0, 0, 1, 1};
    std::memcpy(v.unordered[0].data, args, sizeof args);
  });
  gpu::testing::SetComputeKernel(kOceanCullingOcclusionProgram, [&zeroed](const gpu::KernelViews& v) {
    ASSERT_GE(v.unordered[0].size, 32u);
    zeroed = v.unordered[2].size != 0 && v.unordered[3].size != 0;
    for (uint32_t slot : {2u, 3u}) {
      for (uint64_t i = 0; i < v.unordered[slot].size; ++i) zeroed = zeroed && v.unordered[slot].data[i] == 0;
    }
    uint32_t* args = reinterpret_cast<uint32_t*>(v.unordered[0].data);
    args[0] = 96;  // indices of the visible triangles
    args[5] = 7;   // vertex-pass groups
  });
  CreateOver(300.0f, 1);
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const OceanState& o = GetOcean();
  EXPECT_TRUE(zeroed);
  const auto cull = OfProgram(calls, kOceanCullingOcclusionProgram);
  ASSERT_EQ(cull.size(), 1u);
  EXPECT_EQ(cull[0].state->unordered_access[1], Serial(o.indices.unordered_view));
  EXPECT_EQ(cull[0].state->shader_resources[2][0], Serial(o.textures[3].shader_view));
  EXPECT_EQ(cull[0].state->shader_resources[2][1], Serial(GetDepthTargets().pyramid.shader_view));
  std::vector<gpu::CapturedCall> vertex, draw;
  for (const gpu::CapturedCall& c : calls) {
    if (c.kind == gpu::CallKind::kDispatchIndirect) vertex.push_back(c);
    if (c.kind == gpu::CallKind::kDrawIndexedInstancedIndirect &&
        c.state->shader_container[1] == kOceanSurfaceProgram)
      draw.push_back(c);
  }
  ASSERT_EQ(vertex.size(), 1u);
  EXPECT_FALSE(vertex[0].dropped);
  EXPECT_EQ(vertex[0].byte_offset, kOceanDispatchArgsOffset);
  EXPECT_EQ(vertex[0].args[0], 7u);
  EXPECT_EQ(vertex[0].args[1], 1u);
  EXPECT_EQ(vertex[0].state->unordered_access[0], Serial(o.vertices[0].unordered_view));
  EXPECT_EQ(vertex[0].state->shader_resources[2][1], Serial(o.textures[4].shader_view));
  ASSERT_EQ(draw.size(), 1u);
  EXPECT_FALSE(draw[0].dropped);
  EXPECT_EQ(draw[0].args[0], 96u);
  EXPECT_EQ(draw[0].args[1], 1u);
  EXPECT_EQ(draw[0].state->stencil_ref, kOceanStencilRef);
  EXPECT_EQ(draw[0].state->shader_resources[1][1], Serial(o.textures[1].shader_view));
  EXPECT_EQ(draw[0].state->index_format, gpu::Format::kR32Uint);  // six levels: 99846 vertices
  const DepthTargets& d = GetDepthTargets();
  EXPECT_EQ(draw[0].state->render_targets[3], Serial(d.velocity[d.velocity_index].render_target_view));
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

TEST_F(OceanTest, ConstantBytes) {
  CreateOver(134.8f, 1);
  const std::vector<gpu::CapturedCall> calls = RunFrame();
  const auto cull = OfProgram(calls, kOceanCullingOcclusionProgram);
  ASSERT_EQ(cull.size(), 1u);
  const std::vector<uint8_t>& p = cull[0].state->constant_bytes[2][1];
  const std::vector<uint8_t>& k = cull[0].state->constant_bytes[2][2];
  ASSERT_EQ(p.size(), sizeof(OceanParam));
  ASSERT_EQ(k.size(), sizeof(OceanCullingParam));
  struct U32 {
    size_t offset;
    uint32_t value;
  } words[] = {{0, 129}, {4, 128}, {8, 16641}, {12, 0}, {16, 32}, {20, 96}, {24, 620544}};
  for (const U32& w : words) EXPECT_EQ(Read<uint32_t>(p, w.offset), w.value) << w.offset;
  struct F32 {
    size_t offset;
    float value;
  } floats[] = {{32, 16.8f},          {36, 2.0f},           {48, 10.0f},         {52, 434.01f},
                {56, 120.0f},         {60, 0.0f},           {68, 0.015f},        {84, 0.03f},
                {88, 0.15f},          {116, 3000.0f},       {120, -3000.0f},     {136, -3000.0f},
                {140, 3000.0f},       {144, std::sqrt(0.20525073f)},             {156, std::sqrt(0.097738445f)},
                {192, 0.448f},        {232, 9.898f},        {264, 3.1735f},      {296, 0.37f},
                {304, 1.0f},          {300, 0.0f},          {360, 0.0f}};
  for (const F32& f : floats) EXPECT_FLOAT_EQ(Read<float>(p, f.offset), f.value) << f.offset;
  const float half_w = static_cast<float>(GetDepthTargets().half_depth.width);
  EXPECT_FLOAT_EQ(Read<float>(p, 312), (half_w - 0.5f) / half_w);
  EXPECT_FLOAT_EQ(Read<float>(k, 96), 16.8f);
  EXPECT_FLOAT_EQ(Read<float>(k, 100), 0.24f + 0.25f + 0.262f + 0.24f);
  EXPECT_FLOAT_EQ(Read<float>(k, 104), 0.75f);
  EXPECT_EQ(Read<uint32_t>(k, 128), GetDepthTargets().pyramid.mip_count - 1);
  EXPECT_EQ(cull[0].args[0], 8u);
  EXPECT_EQ(cull[0].args[1], 8u);
  EXPECT_EQ(cull[0].args[2], 8u);  // levels
}

// The half depth's UV window at a render scale that does not divide it: floor(s x W).
TEST_F(OceanTest, DepthScaleIsTheFlooredScaledWindow) {
  CreateOver(134.8f, 1);
  RunFrame();
  const qor::gfx::PixelBuffer& half = GetDepthTargets().half_depth;
  ASSERT_EQ(half.width, 80u);
  ASSERT_EQ(half.height, 48u);
  Renderer().render_scale = 0.65f;
  UpdateOcean(Context(), half, &GetDepthTargets().pyramid);
  Submit();
  const OceanParam& p = GetOcean().param.data();
  std::vector<uint8_t> bytes(sizeof p);
  std::memcpy(bytes.data(), &p, sizeof p);
  EXPECT_FLOAT_EQ(Read<float>(bytes, 304), 52.0f / 80.0f);
  EXPECT_FLOAT_EQ(Read<float>(bytes, 308), 31.0f / 48.0f);
  EXPECT_FLOAT_EQ(Read<float>(bytes, 312), 51.5f / 80.0f);
  EXPECT_FLOAT_EQ(Read<float>(bytes, 316), 30.5f / 48.0f);
}

}  // namespace
}  // namespace mirra
