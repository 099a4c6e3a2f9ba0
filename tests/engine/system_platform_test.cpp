#include "engine/core/system_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fake_engine.h"
#include "graphics_device/command_context.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "host/gpu/object.h"
#include "host/ui/present_mailbox.h"
#include "host/ui/testing.h"
#include "platform/game_window.h"
#include "platform/input_devices.h"
#include "support/scratch_folder.h"

namespace zk {
namespace {

constexpr float kClear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr int kFrames = 4;

bool ShowsClearColour(const host::ui::PresentedImage& image) {
  if (image.width == 0 || image.rgba.size() != size_t{image.width} * image.height * 4) return false;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      const int want = static_cast<int>(kClear[c] * 255.0f + 0.5f);
      if (std::abs(image.rgba[i + c] - want) > 1) return false;
    }
  }
  return true;
}

// The engine's run function over the real window layer and graphics device: each
// frame clears the output target in the 2D view's hook and presents it.
class SystemPlatformRun : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", GetParam(), 1);
    setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
    setenv("HOST_MESSAGEBOX", "auto", 1);
    setenv("HOST_CLIENT", "off", 1);
    ASSERT_FALSE(scratch_.path().empty());
    setenv("HOST_MUTEX_DIR", scratch_.path().c_str(), 1);
    qor::system::ResetWindowState();
    host::ui::PresentMailbox::Instance().Clear();
  }
  void TearDown() override {
    qor::system::ResetWindowState();
    host::ui::testing::Reset();
  }
  test_support::ScratchFolder scratch_;
};

TEST_P(SystemPlatformRun, FramesAreClearedAndPresentedAndNothingOutlivesTheDevice) {
  EngineScheme::ExtensionForPlatform extension;
  extension.window_title = u"Engine run " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
  testing::TestScheme scheme(&extension);
  scheme.cap = scheme.base = 30.0f;
  class Engine : public testing::TestEngine {
   public:
    using TestEngine::TestEngine;
    void ExecuteFrame() override {
      alive_in_frame = alive_in_frame && qor::system::IsWindowAlive();
      const qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
      pad_timings = pad != nullptr && pad->repeat_delay() == 8 && pad->repeat_interval() == 2;
      if (++frames == kFrames) RequestQuit();
      TestEngine::ExecuteFrame();
      presents = qor::gfx::GetFrameStatistics().present_count;
    }
    void OnDraw2D(void* context, uint32_t) override {
      ASSERT_NE(context, nullptr);
      auto* main = *static_cast<qor::gfx::CommandContext**>(context);
      main->ClearRenderTarget(*qor::gfx::Gfx().output_target, kClear);
    }
    int frames = 0;
    uint32_t presents = 0;
    bool alive_in_frame = true;
    bool pad_timings = false;
  } engine(&scheme);
  SystemPlatform platform;
  engine.set_platform(&platform);
  engine.set_frame_pacing_off(true);
  EXPECT_EQ(engine.RunEngine(), 0);
  EXPECT_EQ(engine.frames, kFrames);
  EXPECT_EQ(engine.presents, static_cast<uint32_t>(kFrames));
  EXPECT_TRUE(engine.alive_in_frame);
  EXPECT_TRUE(engine.pad_timings) << "the pads repeat after 8 and 2 frames at 30 per second";
  EXPECT_EQ(qor::system::GetMouseState(0), nullptr);  // released by the tear-down
  EXPECT_FALSE(qor::gfx::Gfx().created);
  EXPECT_EQ(host::gpu::LiveDeviceObjects().size(), 0u) << host::gpu::DescribeLiveObjects(host::gpu::LiveDeviceObjects());
  host::ui::PresentedImage image;
  ASSERT_TRUE(host::ui::PresentMailbox::Instance().Last(&image));
  EXPECT_EQ(image.width, 1280u);
  EXPECT_TRUE(ShowsClearColour(image));
  host::gpu::SetPresentSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SystemPlatformRun, ::testing::Values("dummy", "offscreen"));

}  // namespace
}  // namespace zk
