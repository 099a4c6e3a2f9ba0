#include "control/manager/photo_filter_pass.h"

#include <gtest/gtest.h>

#include <cstring>

#include "control/manager/photo_mode_control.h"
#include "graphics_device/pixel_format.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/support/frame_fixture.h"
#include "runtime/name_hash.h"

namespace {

using app::game::action::PhotoFilter;
namespace gpu = host::gpu;

template <class T>
T Read(const std::vector<uint8_t>& bytes, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

std::vector<gpu::CapturedCall> Draws(const std::vector<gpu::CapturedCall>& calls) {
  std::vector<gpu::CapturedCall> out;
  for (const gpu::CapturedCall& c : calls) {
    if (c.kind == gpu::CallKind::kDrawIndexed) out.push_back(c);
  }
  return out;
}

class PhotoFilterPassTest : public renderer_testing::FrameFixture {
 protected:
  void ReleaseResources() override {
    frame.Release();
    app::game::action::ReleasePhotoFilterBuffer();
    mirra::GameRender().photo_mode_frame_flag = 0;
    FrameFixture::ReleaseResources();
  }
  std::vector<gpu::CapturedCall> Filter() {
    app::game::action::RunPhotoFilterPass(Context(), mirra::Renderer().unjittered_view.constants.data(), &frame);
    return Draws(Submit());
  }
  qor::gfx::ColorBuffer frame;
};

TEST_F(PhotoFilterPassTest, AdjustsIntoTheIntermediateAndFiltersBackWithTheConstants) {
  Create(64, 64);
  frame.Create(qor::gfx::DxgiToEngineFormat(gpu::Format::kR16G16B16A16Float), 64, 48, 0, 1, 1, 1);
  Submit();
  PhotoFilter() = {};
  PhotoFilter().params[0] = 0.5f;
  PhotoFilter().params[4] = -0.25f;
  PhotoFilter().selection = 2;  // sepia
  const std::vector<gpu::CapturedCall> draws = Filter();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].state->shader_container[1], qor::util::NameHash("ColorAdjustmentFilterHDR"));
  EXPECT_EQ(draws[1].state->shader_container[1], qor::util::NameHash("SepiaFilterHDR"));
  // The first draw writes the intermediate buffer, which the second reads into the frame.
  EXPECT_NE(draws[0].state->render_targets[0], draws[1].state->render_targets[0]);
  EXPECT_NE(draws[1].state->shader_resources[1][0], 0u);
  const std::vector<uint8_t>& k = draws[1].state->constant_bytes[1][0];
  ASSERT_EQ(k.size(), 80u);
  // The renderer's listed buffer, under its name's id.
  EXPECT_EQ(app::game::action::PhotoFilterConstantBuffer().name_id, qor::util::NameHash("PhotoModeFilterParam"));
  EXPECT_FLOAT_EQ(Read<float>(k, 0), 0.5f);
  EXPECT_FLOAT_EQ(Read<float>(k, 16), -0.25f);
  EXPECT_EQ(Read<uint32_t>(k, 20), 2u);
  const float scale = mirra::Renderer().render_scale;
  EXPECT_FLOAT_EQ(Read<float>(k, 24), 64.0f * scale);
  EXPECT_FLOAT_EQ(Read<float>(k, 28), 48.0f * scale);
  EXPECT_EQ(app::game::action::PhotoFilterIntermediate().height, 48u);

  PhotoFilter().selection = 9;
  const std::vector<gpu::CapturedCall> copy = Filter();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[1].state->shader_container[1], qor::util::NameHash("FilterCopy"));
}

TEST_F(PhotoFilterPassTest, TheFrameRunsThePassThroughThePhotoModesHookWhileItsFlagIsSet) {
  Create(64, 64);
  app::game::action::PhotoModeControl photo(nullptr, nullptr);
  ASSERT_EQ(mirra::GameRender().photo_filter, &app::game::action::RunPhotoFilterPass);
  ASSERT_NE(mirra::Renderer().output_target, nullptr);
  mirra::RunPhotoFilter(Context());
  EXPECT_TRUE(Draws(Submit()).empty()) << "no flag, no pass";
  mirra::GameRender().photo_mode_frame_flag = 1;
  mirra::RunPhotoFilter(Context());
  EXPECT_EQ(Draws(Submit()).size(), 2u);
}

}  // namespace
