#include "renderer/frame/temporal_aa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/support/frame_fixture.h"

namespace mirra {
namespace {

namespace gpu = host::gpu;
using qor::gfxt::CameraView;
using renderer_testing::Serial;
using renderer_testing::Work;

CameraView Camera(bool orthographic) { return renderer_testing::FrameFixture::MakeCamera(orthographic); }

TEST(TemporalAAJitter, FollowsTheBase2AndBase3SequenceOverEightFrames) {
  CreateTemporalAA(0, 64, 32);
  const CameraView camera = Camera(false);
  CameraView jittered;
  const double h2[8] = {0, 0.5, 0.25, 0.75, 0.125, 0.625, 0.375, 0.875};
  const double h3[8] = {0, 1.0 / 3, 2.0 / 3, 1.0 / 9, 4.0 / 9, 7.0 / 9, 2.0 / 9, 5.0 / 9};
  TemporalAAState& a = GetTemporalAA();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      const float previous[2] = {a.jitter[0], a.jitter[1]};
      BeginFrameView(camera, 1.0f, jittered);
      EXPECT_FLOAT_EQ(a.jitter[0], static_cast<float>((2 * h2[i] - 1) / 64));
      EXPECT_FLOAT_EQ(a.jitter[1], static_cast<float>((2 * h3[i] - 1) / 32));
      EXPECT_EQ(a.previous_jitter[0], previous[0]);
      EXPECT_EQ(a.previous_jitter[1], previous[1]);
      // The offset goes into the projection, negated; the rest of the camera is kept.
      EXPECT_EQ(jittered.projection.m[0][2], -a.jitter[0]);
      EXPECT_EQ(jittered.projection.m[1][2], -a.jitter[1]);
      EXPECT_EQ(jittered.projection.m[0][0], camera.projection.m[0][0]);
      EXPECT_EQ(jittered.projection_kind, 2u) << "a projection supplied directly";
      EXPECT_EQ(jittered.projection_dirty, 0);
    }
  }
  EXPECT_EQ(a.frame_index, 16u);
  // At half scale the offsets are in units of the scaled size.
  CreateTemporalAA(0, 64, 32);
  BeginFrameView(camera, 0.5f, jittered);
  EXPECT_FLOAT_EQ(a.jitter[0], -1.0f / 32);
  EXPECT_FLOAT_EQ(a.jitter[1], -1.0f / 16);
}

TEST(TemporalAAJitter, AnOrthographicCameraHasNoJitterAndKeepsThePreviousOne) {
  CreateTemporalAA(0, 16, 16);
  CameraView jittered;
  BeginFrameView(Camera(false), 1.0f, jittered);
  BeginFrameView(Camera(false), 1.0f, jittered);
  const TemporalAAState& a = GetTemporalAA();
  const float last[2] = {a.jitter[0], a.jitter[1]};
  BeginFrameView(Camera(true), 1.0f, jittered);
  EXPECT_EQ(a.jitter[0], 0.0f);
  EXPECT_EQ(a.jitter[1], 0.0f);
  EXPECT_EQ(a.previous_jitter[0], last[0]);
  EXPECT_EQ(a.previous_jitter[1], last[1]);
  EXPECT_EQ(jittered.projection.m[0][2], 0.0f);
}

TEST(TemporalAAWeights, EachSetSumsToOneWithTheCentreLargest) {
  CreateTemporalAA(0, 16, 16);
  const TemporalAAParams& p = GetTemporalAA().params.data();
  float sum9 = 0, sum5 = 0;
  for (float w : p.weights3x3) sum9 += w;
  for (float w : p.weights_plus) sum5 += w;
  EXPECT_NEAR(sum9, 1.0f, 1e-6f);
  EXPECT_NEAR(sum5, 1.0f, 1e-6f);
  for (int i = 0; i < 9; ++i) {
    if (i != 4) {
      EXPECT_GT(p.weights3x3[4], p.weights3x3[i]) << i;
    }
  }
  for (int corner : {0, 2, 6, 8})
    for (int edge : {1, 3, 5, 7}) EXPECT_LT(p.weights3x3[corner], p.weights3x3[edge]);
  for (int i : {0, 1, 3, 4}) EXPECT_GT(p.weights_plus[2], p.weights_plus[i]);
  // s = 1.5: an edge weighs exp(-2.29 x 2.25) relative to the centre.
  EXPECT_NEAR(p.weights3x3[1] / p.weights3x3[4], std::exp(-2.29 * 2.25), 1e-6);
  EXPECT_EQ(p.history_weight, 0.85f);
}

TEST(TemporalAAConstants, UvWindowsFollowTheCurrentAndPreviousScale) {
  CreateTemporalAA(0, 200, 100);
  TemporalAAState& a = GetTemporalAA();
  SetRenderScale(0.65f);
  EXPECT_EQ(a.constants_dirty, 1);
  EXPECT_EQ(a.scaled_size[0], 130u);
  EXPECT_EQ(a.scaled_size[1], 65u);
  qor::gfx::ColorBuffer source;  // never created: only its size is read
  source.width = 100;
  source.height = 40;
  UpdateTemporalAAScaleConstants(source);
  EXPECT_EQ(a.constants_dirty, 0);
  const TemporalAAParams& p = a.params.data();
  EXPECT_EQ(p.scaled_size[0], 130.0f);
  EXPECT_EQ(p.scaled_size[1], 65.0f);
  const float full[4] = {0.65f, 0.65f, 129.5f / 200, 64.5f / 100};
  const float full_previous[4] = {1.0f, 1.0f, 199.5f / 200, 99.5f / 100};
  // trunc(100 x 0.65) = 65, trunc(40 x 0.65) = 26.
  const float source_uv[4] = {0.65f, 26.0f / 40, 64.5f / 100, 25.5f / 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.full_uv[i], full[i]) << i;
    EXPECT_FLOAT_EQ(p.full_uv_previous[i], full_previous[i]) << i;
    EXPECT_FLOAT_EQ(p.source_uv[i], source_uv[i]) << i;
  }
  EXPECT_EQ(p.source_scaled_size[0], 65.0f);
  EXPECT_EQ(p.source_scaled_size[1], 26.0f);
  // An unchanged scale leaves the constants clean.
  SetRenderScale(0.65f);
  EXPECT_EQ(a.constants_dirty, 0);
}

class TemporalAATest : public renderer_testing::FrameFixture {
 protected:
  void ReleaseResources() override {
    small.Release();
    FrameFixture::ReleaseResources();
  }
  qor::gfx::ColorBuffer small;
};

// The fixture's swap chain is 64 x 64; the renderer's output target has that size.
TEST_F(TemporalAATest, ResolveToBackBufferPicksProgramSamplerAndTargetsByModeScaleAndSize) {
  Create(64, 64);
  small.Create(qor::gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm), 32, 32, 0, 1, 1, 1);
  qor::gfx::ColorBuffer& back = qor::gfx::Gfx().back_buffer;
  const uint64_t point = Serial(qor::gfx::LookupRenderState(0, 1, 1, 1)->get());
  const uint64_t linear = Serial(qor::gfx::SamplerBilinearClamp()->get());
  struct Draw {
    uint32_t program;
    uint64_t sampler;
    bool into_history;  // else the back buffer
    bool reads_history;  // else the source
  };
  struct Case {
    uint32_t mode;
    float scale;
    bool swap_chain_size;
    std::vector<Draw> draws;
  };
  const Case cases[] = {
      {0, 1.0f, true, {{kCopyProgram, point, false, false}}},
      {0, 1.0f, false, {{kCopyProgram, linear, false, false}}},
      {0, 0.65f, true, {{kUpscaleProgram, linear, false, false}}},
      {2, 1.0f, true, {{kPresentFilterProgram, point, false, false}}},
      {2, 1.0f, false, {{kCopyProgram, linear, false, false}}},
      {2, 0.65f, false, {{kUpscaleProgram, linear, false, false}}},
      {1, 1.0f, true, {{kPostFilterAAProgram, linear, false, false}}},
      {1, 1.0f, false, {{kPostFilterAAProgram, linear, false, false}}},
      {1, 0.65f, true, {{kPostFilterAAProgram, linear, true, false}, {kUpscaleProgram, linear, false, true}}},
  };
  TemporalAAState& a = GetTemporalAA();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.scale) + (c.swap_chain_size ? " full" : " small"));
    SetAntiAliasMode(c.mode);
    SetRenderScale(c.scale);
    qor::gfx::CommandContext& ctx = **Context();
    qor::gfx::ColorBuffer* targets[1] = {&back};
    ctx.SetRenderTargets(targets, 1, nullptr);
    ctx.SetViewport({0, 0, 64, 64}, 0.0f, 1.0f);
    ctx.SetScissorRect({0, 0, 64, 64});
    const qor::gfx::ColorBuffer& source = c.swap_chain_size ? *Renderer().output_target : small;
    ResolveToBackBuffer(Context(), source, back);
    const std::vector<gpu::CapturedCall> work = Work(Submit());
    ASSERT_EQ(work.size(), c.draws.size());
    for (size_t i = 0; i < work.size(); ++i) {
      const gpu::BoundState& s = *work[i].state;
      EXPECT_FALSE(work[i].dropped);
      EXPECT_EQ(s.shader_container[1], c.draws[i].program) << i;
      EXPECT_EQ(s.samplers[1][0], c.draws[i].sampler) << i;
      EXPECT_EQ(s.render_targets[0], Serial(c.draws[i].into_history ? a.history[0].render_target_view
                                                                     : back.render_target_view))
          << i;
      EXPECT_EQ(s.shader_resources[1][0],
                Serial(c.draws[i].reads_history ? a.history[0].shader_view : source.shader_view))
          << i;
      if (c.draws[i].program == kPostFilterAAProgram) {
        EXPECT_EQ(work[i].args[0], 3u);
      }
      if (c.draws[i].into_history) {
        EXPECT_EQ(s.scissor.right, static_cast<int32_t>(a.scaled_size[0]));
      }
    }
    EXPECT_EQ(a.previous_render_scale, c.scale);
  }
}

TEST_F(TemporalAATest, TheResolveClearsBothHistoriesOnceAndWritesTheOtherEachFrame) {
  Create(16, 8);
  TemporalAAState& a = GetTemporalAA();
  DepthTargets& d = GetDepthTargets();
  const qor::gfx::ColorBuffer& current = GetSceneTargets().hdr[0];
  const uint64_t h0 = Serial(a.history[0].render_target_view), h1 = Serial(a.history[1].render_target_view);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    qor::gfx::ColorBuffer* result = RenderTemporalAA(Context(), current, d.linear_depth, d.velocity[0], d.velocity[1]);
    const std::vector<gpu::CapturedCall> calls = Submit();
    std::vector<uint64_t> cleared;
    for (const gpu::CapturedCall& c : calls) {
      if (c.kind != gpu::CallKind::kClearRenderTarget) continue;
      cleared.push_back(c.target);
      EXPECT_EQ(c.values[3], 1.0f);
      EXPECT_EQ(c.values[0], 0.0f);
    }
    EXPECT_EQ(cleared, frame == 0 ? (std::vector<uint64_t>{h0, h1}) : std::vector<uint64_t>{});
    const uint64_t written = frame % 2 == 0 ? h1 : h0;
    EXPECT_EQ(Serial(result->render_target_view), written);
    const std::vector<gpu::CapturedCall> work = Work(calls);
    ASSERT_EQ(work.size(), 1u);
    const gpu::BoundState& s = *work[0].state;
    EXPECT_EQ(s.shader_container[1], kTemporalAAProgram);
    EXPECT_EQ(s.render_targets[0], written);
    EXPECT_EQ(s.shader_resources[1][0], Serial(current.shader_view));
    EXPECT_EQ(s.shader_resources[1][1], Serial((written == h0 ? a.history[1] : a.history[0]).shader_view));
    EXPECT_EQ(s.shader_resources[1][2], Serial(d.velocity[0].shader_view));
    EXPECT_EQ(s.shader_resources[1][3], Serial(d.velocity[1].shader_view));
    EXPECT_EQ(s.shader_resources[1][4], Serial(d.linear_depth.shader_view));
    EXPECT_EQ(s.viewport.width, 16.0f);
    EXPECT_EQ(s.constant_buffers[1][0], Serial(a.params.buffer().resource));
  }
  // The cleared history reads back (0, 0, 0, 1) as half floats.
  const std::vector<uint8_t> texel = gpu::testing::ReadSubresource(a.history[0].resource, 0);
  ASSERT_GE(texel.size(), 8u);
  const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0x00, 0x3C};
  EXPECT_EQ(std::memcmp(texel.data(), expected, 8), 0);
}

}  // namespace
}  // namespace mirra
