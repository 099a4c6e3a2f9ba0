#include <gtest/gtest.h>

#include "engine/commands/render_command_queue.h"
#include "renderer/aspect_ratio_keys.h"
#include "renderer/render_settings.h"

namespace mirra {
namespace {

TEST(AspectRatioKeys, KeysAndLookUp) {
  EXPECT_EQ(AspectRatioKeys[0], 56250);
  EXPECT_EQ(AspectRatioKeys[1], 62500);
  EXPECT_EQ(AspectRatioKeys[2], 75000);
  const struct {
    uint32_t w, h;
    int32_t index;
  } cases[] = {{1920, 1080, 0}, {1280, 720, 0}, {1366, 768, -1}, {1680, 1050, 1}, {1024, 768, 2},
               {2560, 1080, -1}, {0, 1080, -1}, {1920, 0, -1}, {0xFFFFFFFFu, 0xFFFFFFFFu, -1}};
  for (const auto& c : cases) EXPECT_EQ(FindAspectRatioIndex(c.w, c.h), c.index) << c.w << "x" << c.h;
  EXPECT_EQ(AspectRatioKeyOf(0, 5), 0);
}

TEST(RenderSettingsCommands, TakeEffectAtTheReplayInPostingOrder) {
  ResetRenderSettings();
  SetDynamicResolution(0, 60);
  ApplyGraphicsSettings({1, 4, 0, 4, 1, 0, 4});
  SetDynamicResolution(1, 45);
  EXPECT_EQ(RenderSettings().graphics, kDefaultGraphicsSettings);
  EXPECT_EQ(RenderSettings().target_frame_rate, 30u);
  RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(RenderSettings().graphics, (GraphicsSettingsBlock{1, 4, 0, 4, 1, 0, 4}));
  EXPECT_EQ(RenderSettings().dynamic_resolution_enabled, 1);
  EXPECT_EQ(RenderSettings().target_frame_rate, 45u);
  ResetRenderSettings();
}

}  // namespace
}  // namespace mirra
