#include "renderer/resources/screen_quad.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics_device/pixel_format.h"
#include "renderer/resources/frame_utilities.h"
#include "renderer/resources/state_slots.h"
#include "renderer/support/renderer_fixture.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {
namespace {

namespace gpu = host::gpu;

class ScreenQuadTest : public renderer_testing::RendererFixture {
 protected:
  void ReleaseResources() override {
    ReleaseScreenQuadResources();
    ReleaseRendererStateSlots();
    target.Release();
    source.Release();
  }
  gfx::ColorBuffer target, source;
};

TEST_F(ScreenQuadTest, DrawsOneTriangleOverTheTargetWithTheQuadProgram) {
  CreateScreenQuadResources();
  const uint32_t rgba8 = gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm);
  target.Create(rgba8, 4, 4, 0, 1, 1, 1);
  source.Create(rgba8, 8, 8, 0, 1, 1, 1);
  Submit();

  DrawScreenQuad(Context(), source, target);
  (*Context())->DrawIndexed(0, 3);  // shows what the quad left bound
  std::vector<gpu::CapturedCall> calls;
  for (gpu::CapturedCall& c : Submit()) {
    if (c.kind == gpu::CallKind::kDrawIndexed) calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 2u);
  const gpu::CapturedCall& draw = calls[0];
  EXPECT_FALSE(draw.dropped);
  EXPECT_EQ(draw.args[0], 3u);
  const gpu::BoundState& s = *draw.state;
  const ShaderSet* set = FindShaderSet(kScreenQuadTextureSet);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(s.shader_container[0], kScreenQuadTextureSet);
  EXPECT_EQ(s.shader[0], set->rigid[0].vertex->shader->serial());
  EXPECT_EQ(s.shader[1], set->rigid[0].pixel->shader->serial());
  EXPECT_EQ(s.shader_resources[1][0], source.shader_view->serial());
  EXPECT_EQ(s.render_targets[0], target.render_target_view->serial());
  EXPECT_EQ(s.render_targets[1], 0u);
  EXPECT_EQ(s.viewport.width, 4.0f);
  EXPECT_EQ(s.viewport.height, 4.0f);
  EXPECT_EQ(s.viewport.max_depth, 1.0f);
  EXPECT_EQ(s.scissor.right, 4);
  EXPECT_EQ(s.scissor.bottom, 4);
  EXPECT_EQ(s.topology, gpu::kTopologyTriangleList);
  EXPECT_NE(s.input_layout, 0u);
  EXPECT_EQ(s.samplers[1][0], DefaultSampler()->get()->serial());
  EXPECT_EQ(calls[1].state->shader_resources[1][0], 0u);
  // The quad's own draw had every reflected binding; the one after it lacks the source.
  const std::vector<gpu::Diagnostic> diagnostics = gpu::testing::Diagnostics();
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].rule, gpu::Rule::kBinding);
  gpu::testing::ClearDiagnostics();

  const ScreenQuadResources& q = ScreenQuad();
  const std::vector<uint8_t> vertices = gpu::testing::ReadSubresource(q.geometry.vertex_buffers[0].resource, 0);
  const float expected[15] = {-1, 1, 0, 0, 0, -1, -3, 0, 0, 2, 3, 1, 0, 2, 0};
  ASSERT_EQ(vertices.size(), sizeof expected);
  EXPECT_EQ(0, std::memcmp(vertices.data(), expected, sizeof expected));
  EXPECT_EQ(gpu::testing::ReadSubresource(q.white.resource, 0), std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(gpu::testing::ReadSubresource(q.black.resource, 0), std::vector<uint8_t>(4, 0x00));
}

TEST(AllocateFromLinear, AlignsZeroSizesAndStartsANewChunkWhenFull) {
  memory::LinearAllocator linear;
  auto* a = static_cast<std::byte*>(AllocateFromLinear(3, linear));
  ASSERT_NE(a, nullptr);
  auto* zero = static_cast<std::byte*>(AllocateFromLinear(0, linear));
  EXPECT_EQ(zero, a + 8);
  EXPECT_EQ(linear.cursor(), zero);
  const uint64_t room = static_cast<uint64_t>(linear.end() - linear.cursor());
  auto* big = static_cast<std::byte*>(AllocateFromLinear(room + 1, linear));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 8, 0u);
  EXPECT_GE(linear.current_chunk()->usable, room + 1 + 8);
  EXPECT_EQ(linear.cursor(), big + room + 1);
}

}  // namespace
}  // namespace qor::gfxt
