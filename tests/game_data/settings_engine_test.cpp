#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/asset_texture_kind.h"
#include "engine/fake_engine.h"
#include "engine/commands/render_command_queue.h"
#include "game_data/game_settings.h"
#include "game_data/settings_apply.h"
#include "game_data/settings_file.h"
#include "graphics_device/window_mode.h"
#include "renderer/render_settings.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

// The scheme reads the frame rates and the client size from the settings holder.
class SettingsScheme : public zk::testing::TestScheme {
 public:
  float GetFrameRateCap() override { return GetFrameRateSetting(GetGameSettings()); }
  float GetBaseFrameRate() override { return GetFrameRateSetting(GetGameSettings()); }
  void GetClientSize(uint32_t* width, uint32_t* height) override {
    *width = GetGameSettings()->pending.width;
    *height = GetGameSettings()->pending.height;
  }
};

// The application's use of the settings in the start-up steps: the holder made with
// the memory, "setting.ini" read after the platform, the user settings applied
// before the shaders, the render settings after the renderer.
class SettingsEngine : public zk::testing::TestEngine {
 public:
  SettingsEngine(zk::EngineScheme* scheme, std::string folder) : TestEngine(scheme), folder_(std::move(folder)) {}
  void InitMemory() override {
    TestEngine::InitMemory();
    settings_ = std::make_unique<GameSettings>(nullptr);
    SetGameSettings(settings_.get());
  }
  void ShutdownMemory() override {
    SetGameSettings(nullptr);
    settings_.reset();
    TestEngine::ShutdownMemory();
  }
  void InitPlatform() override {
    TestEngine::InitPlatform();
    loaded = LoadSettings(GetGameSettings(), folder_.c_str());
  }
  void InitDisplay() override {
    ApplyUserSettings(GetGameSettings());
    TestEngine::InitDisplay();
  }
  void InitViews() override {
    TestEngine::InitViews();
    ApplyRenderSettings(GetGameSettings(), this);
  }
  void ExecuteFrame() override {
    rate = base_frame_rate();
    step = time_step();
    window_scale = qor::gfx::GlobalWindowModes().requested_scale;
    render_scale = requested_render_scale();
    RequestQuit();
    TestEngine::ExecuteFrame();
  }
  bool loaded = false;
  float rate = 0, step = 0, window_scale = 0, render_scale = 0;

 private:
  std::string folder_;
  std::unique_ptr<GameSettings> settings_;
};

TEST(SettingsEngine, StartsFromTheUsersSettings) {
  setenv("HOST_CLIENT", "off", 1);
  test_support::ScratchFolder dir;
  const std::string text = "Resolution=s150_01600_00900\r\nFrameRate=0\r\nTextureQuality=1\r\n";
  ASSERT_TRUE(test_support::ScratchFolder::Write(dir / "setting.ini", std::vector<uint8_t>(text.begin(), text.end())));
  SettingsScheme scheme;
  SettingsEngine engine(&scheme, dir.path() + "/");
  engine.set_frame_pacing_off(true);
  EXPECT_EQ(engine.RunEngine(), 0);
  EXPECT_TRUE(engine.loaded);
  EXPECT_EQ(engine.rate, 30.0f);
  EXPECT_FLOAT_EQ(engine.step, 1.0f / 30.0f);
  EXPECT_EQ(engine.window_scale, 1.5f);
  EXPECT_EQ(engine.render_scale, 1.5f);
  EXPECT_EQ(qor::gfx::GlobalWindowModes().requested.width, 1600u);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(mirra::RenderSettings().target_frame_rate, 30u);
  EXPECT_EQ(mirra::RenderSettings().dynamic_resolution_enabled, 0);
  mirra::ResetRenderSettings();
  zk::AssetOfTexture::SetDefaultMipSkip(0);
}

}  // namespace
}  // namespace game_data_test
