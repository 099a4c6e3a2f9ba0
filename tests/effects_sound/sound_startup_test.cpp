#include <gtest/gtest.h>

#include "effect_service_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/startup/sound_startup.h"
#include "formats/sound_configuration_writer.h"

namespace app::system::test {
namespace {

class SoundStartupService : public EffectServiceTest {
 protected:
  void SetUp() override {
    with_sound_layer_ = false;
    EffectServiceTest::SetUp();
  }
  void TearDown() override {
    ShutdownSound(service_.get(), controller_);
    EffectServiceTest::TearDown();
  }
  std::vector<uint8_t> Image(uint32_t codec_hash) {
    return formats::BuildSoundConfiguration({{1, 0x5B4768AAu, 8, 2, 48000, false}, {2, codec_hash, 4, 2, 48000, true}},
                                            project_);
  }
  GameSoundController* controller_ = nullptr;
};

TEST_F(SoundStartupService, AValidImageMakesTheLayerAndTheServicesController) {
  const std::vector<uint8_t> image = Image(0x7FBC6D22u);
  controller_ = InitSound(service_.get(), image.data(), image.size(), 60.0f, qor::memory::GlobalAllocator());
  ASSERT_NE(controller_, nullptr);
  ASSERT_NE(SoundLayer::Get(), nullptr);
  EXPECT_EQ(host::kit::audio::testing::GetKitInfo().voice_pools, 2u);
  // The service reaches the controller: its listener flag mutes it.
  service_->SetEventListenerFlag(1);
  EXPECT_EQ(controller_->mute(), 1);
}

TEST_F(SoundStartupService, ABadImageLeavesTheGameSilent) {
  const std::vector<uint8_t> image = Image(0x12345678u);
  controller_ = InitSound(service_.get(), image.data(), image.size(), 60.0f, qor::memory::GlobalAllocator());
  EXPECT_EQ(controller_, nullptr);
  EXPECT_EQ(SoundLayer::Get(), nullptr);
  EffectHandle h;
  service_->PlaySound2D(h, 0, 1);
  EXPECT_TRUE(h.null());
  Frame();
}

}  // namespace
}  // namespace app::system::test
