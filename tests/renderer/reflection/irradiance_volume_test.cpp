#include "renderer/reflection/irradiance_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/reflection_file_writer.h"
#include "host/gpu/state_objects.h"
#include "host/gpu/testing.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/support/frame_fixture.h"
#include "runtime/archive/byte_order.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using renderer_testing::Serial;
using renderer_testing::Work;
constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

std::vector<uint8_t> VolumeFile(const float centre[3], float half, uint32_t resolution = 2) {
  formats::IrradianceVolumeFileDesc d;
  d.placement[3] = centre[0];
  d.placement[7] = centre[1];
  d.placement[11] = centre[2];
  d.half_extents[0] = d.half_extents[1] = d.half_extents[2] = half;
  d.resolution[0] = d.resolution[1] = d.resolution[2] = resolution;
  for (std::vector<uint8_t>& t : d.textures) t = formats::BuildProbeVolumeImage(resolution, resolution, resolution);
  return formats::WriteIrradianceVolumeFile(d);
}

TEST(IrradianceBoxDepth, CornersBehindTheCameraTakeTheDefault) {
  // w = -z - 5: every corner of the unit cube is behind the camera.
  const float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, -5};
  float lo = 0, hi = 0;
  ComputeBoxDepthRange(&lo, &hi, shifted, -1.0f, false);
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, -1.0f);
  // In front (w = 5 - z > 0): z / w over the corners, clamped and widened on request.
  const float front[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 5};
  ComputeBoxDepthRange(&lo, &hi, front, -1.0f, false);
  EXPECT_FLOAT_EQ(lo, -0.5f / 5.5f);
  EXPECT_FLOAT_EQ(hi, 0.5f / 4.5f);
  ComputeBoxDepthRange(&lo, &hi, front, -1.0f, true);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 0.5f / 4.5f * 1.01f);
}

TEST(IrradianceBlock, BorderAndUnitCubeMatrices) {
  IrradianceVolume v;
  const float p[12] = {0, 0, 1, 10, 0, 1, 0, 20, -1, 0, 0, 30};
  std::memcpy(v.placement, p, sizeof p);
  v.half_extents[0] = 2.0f;
  v.half_extents[1] = 0.0f;
  v.half_extents[2] = 1.0f;
  v.resolution[0] = 2;
  v.resolution[1] = 4;
  v.resolution[2] = 8;
  v.value = 0.25f;
  ProjectVolumeData b;
  FillProjectVolumeData(b, v, 3.0f);
  EXPECT_FLOAT_EQ(b.border[0], 0.1f);
  EXPECT_FLOAT_EQ(b.border[1], 0.5f / 4.0f);  // zero half extent: the texel border
  EXPECT_FLOAT_EQ(b.border[2], 0.0625f);
  EXPECT_EQ(b.resolution[2], 8.0f);
  EXPECT_EQ(b.value, 0.25f);
  EXPECT_EQ(b.intensity, 3.0f);
  // Column k scaled by twice half extent k; translation kept; the last row (0, 0, 0, 1).
  EXPECT_EQ(b.unit_to_world[0][2], 2.0f);
  EXPECT_EQ(b.unit_to_world[2][0], -4.0f);
  EXPECT_EQ(b.unit_to_world[1][3], 20.0f);
  EXPECT_EQ(b.unit_to_world[3][3], 1.0f);
}

class IrradiancePassTest : public renderer_testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 64);
    RendererState& r = Renderer();
    r.render_camera = camera;
    r.frame_camera = &r.render_camera;
    qor::gfxt::SetupViewParameters(r.view, Context(), camera, 0.0f, 64.0f, 64.0f, 1.0f);
    Submit();
  }
  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    Renderer().frame_camera = nullptr;
    FrameFixture::ReleaseResources();
  }
  IrradianceVolume* Add(const float centre[3], float half) {
    const std::vector<uint8_t> file = VolumeFile(centre, half);
    IrradianceVolume* v = AddIrradianceVolume(file.data(), file.size(), kIdentity);
    EXPECT_NE(v, nullptr);
    RenderCommandQueue::Instance().ExecuteAll();
    return v;
  }
  void Remove(IrradianceVolume* v) {
    RemoveIrradianceVolume(v);
    RenderCommandQueue::Instance().ExecuteAll();
  }
  std::vector<gpu::CapturedCall> Pass() {
    RenderIrradianceVolumes(Context(), GetDepthTargets().linear_depth, GetSceneTargets().hdr[1], 2.0f);
    return Submit();
  }
};

TEST_F(IrradiancePassTest, NothingIsClearedOrDrawnWithoutVolumes) {
  EXPECT_TRUE(Pass().empty());
  EXPECT_FALSE(HasIrradianceVolumes());
}

TEST_F(IrradiancePassTest, PassesFollowWhereTheBoxLiesAgainstTheCamera) {
  struct Case {
    const char* what;
    float centre[3];
    float half;
    std::vector<uint32_t> programs;
  };
  const Case cases[] = {
      {"in front", {0, 0, -20}, 2.0f, {kIrradianceStencilProgram, kIrradianceStencilProgram}},
      {"camera inside", {0, 0, 0}, 5.0f, {kIrradianceProgram}},
      {"behind, sphere in the frustum", {0, 0, 3}, 2.5f, {kIrradianceProgram}},
      {"wholly behind", {0, 0, 50}, 1.0f, {}},
  };
  const IrradianceVolumes& s = GetIrradianceVolumes();
  for (const Case& k : cases) {
    IrradianceVolume* v = Add(k.centre, k.half);
    const std::vector<gpu::CapturedCall> calls = Pass();
    ASSERT_FALSE(calls.empty()) << k.what;
    EXPECT_EQ(calls[0].kind, gpu::CallKind::kClearRenderTarget) << k.what;
    const std::vector<gpu::CapturedCall> work = Work(calls);
    std::vector<uint32_t> programs;
    for (const gpu::CapturedCall& c : work) programs.push_back(c.state->shader_container[1]);
    EXPECT_EQ(programs, k.programs) << k.what;
    for (const gpu::CapturedCall& c : work) {
      EXPECT_EQ(c.args[0], 36u) << k.what;
      EXPECT_EQ(c.state->render_targets[0], Serial(GetSceneTargets().hdr[1].render_target_view));
      EXPECT_EQ(c.state->shader_resources[1][2], Serial(v->textures[0].shader_view));
      EXPECT_EQ(c.state->shader_resources[1][4], Serial(v->textures[2].shader_view));
    }
    if (work.size() == 2) {
      EXPECT_EQ(work[0].state->stencil_ref, kVolumeStencilRef);
      EXPECT_EQ(work[1].state->stencil_ref, kVolumeStencilRef);
      EXPECT_EQ(work[0].state->depth_stencil_state, Serial(s.marking[0].get()));
      EXPECT_EQ(work[1].state->depth_stencil_state, Serial(s.shading[0].get()));
      EXPECT_EQ(work[0].state->blend, Serial(NoColourBlendState()->get()));
      EXPECT_EQ(work[0].state->rasterizer, Serial(s.cube_rasterizer.get()));
    } else if (work.size() == 1) {
      EXPECT_EQ(work[0].state->stencil_ref, 0u) << k.what;
    }
    Remove(v);
  }
  // The two stencil states: tag bit 3 behind back faces, light and clear it at the front.
  const gpu::DepthStencilDesc& marking = s.marking[0].get()->desc();
  EXPECT_EQ(marking.depth_write_mask, 0u);
  EXPECT_EQ(marking.depth_func, 2u);  // less
  EXPECT_EQ(marking.stencil_read_mask, 0x08u);
  EXPECT_EQ(marking.stencil_write_mask, 0x08u);
  EXPECT_EQ(marking.back.pass_op, 3u);  // replace
  EXPECT_EQ(marking.front.pass_op, 1u);
  const gpu::DepthStencilDesc& shading = s.shading[0].get()->desc();
  EXPECT_EQ(shading.front.func, 3u);  // equal
  EXPECT_EQ(shading.front.fail_op, 2u);
  EXPECT_EQ(shading.front.depth_fail_op, 2u);
  EXPECT_EQ(shading.back.func, 1u);  // never
  EXPECT_EQ(s.cube_rasterizer.get()->desc().cull_mode, 2u);  // front faces culled
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());
}

// Extents whose squares overflow a float still give the exact bounding radius.
TEST_F(IrradiancePassTest, HugeExtentsKeepAFiniteRadius) {
  formats::IrradianceVolumeFileDesc d;
  d.half_extents[0] = 4.25e37f;
  d.half_extents[1] = 3.0e37f;
  d.half_extents[2] = 0.0f;
  for (std::vector<uint8_t>& t : d.textures) t = formats::BuildProbeVolumeImage(2, 2, 2);
  const std::vector<uint8_t> file = formats::WriteIrradianceVolumeFile(d);
  IrradianceVolume v;
  ASSERT_TRUE(IrradianceVolume::Load(v, file.data(), file.size(), kIdentity));
  EXPECT_FLOAT_EQ(v.radius, static_cast<float>(std::hypot(4.25e37, 3.0e37)));
  for (qor::gfx::Texture& t : v.textures) t.Release();
}

// Every malformed image creates nothing and queues nothing.
TEST_F(IrradiancePassTest, MalformedImagesMakeNoVolume) {
  const float centre[3] = {0, 0, -10};
  const std::vector<uint8_t> good = VolumeFile(centre, 1.0f);
  const auto patched = [&](uint64_t at, uint32_t word) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data() + at, &word, 4);
    return f;
  };
  const auto bits = [](float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
  };
  const uint32_t first_texture = qor::util::LoadU32(good.data() + 80);
  constexpr float kMax = std::numeric_limits<float>::max();
  const float far_chunk[12] = {1, 0, 0, kMax, 0, 1, 0, 0, 0, 0, 1, 0};
  std::vector<uint8_t> far_out = good;
  for (uint64_t at : {52, 56, 60}) std::memcpy(far_out.data() + at, &kMax, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const float* chunk = kIdentity;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 79)},
      {"no textures", std::vector<uint8_t>(good.begin(), good.begin() + 80)},
      {"last texture cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"NaN placement", patched(4, bits(std::numeric_limits<float>::quiet_NaN()))},
      {"infinite half extent", patched(52, bits(std::numeric_limits<float>::infinity()))},
      {"negative half extent", patched(56, bits(-1.0f))},
      {"zero resolution", patched(68, 0)},
      {"NaN value", patched(76, bits(std::numeric_limits<float>::quiet_NaN()))},
      {"radius out of range", far_out},
      {"placement carried out of range by the chunk", patched(16, bits(kMax)), far_chunk},
      {"texture size past the end", patched(80, 0xFFFFFFF0u)},
      {"texture size short", patched(80, first_texture - 1)},
      {"texture header size zero", patched(88, 0)},
      {"texture not a DDS image", patched(84 + 32, 0)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(AddIrradianceVolume(k.file.data(), k.file.size(), k.chunk), nullptr) << k.what;
    EXPECT_EQ(RenderCommandQueue::Instance().ExecuteAll(), 0u) << k.what;
  }
  EXPECT_FALSE(HasIrradianceVolumes());
}

}  // namespace
}  // namespace mirra
