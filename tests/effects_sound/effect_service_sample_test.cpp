// The sample disc's common sound bank through the asset manager and the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_service_fixture.h"
#include "mkdisc/disc_builder.h"

namespace app::system::test {
namespace {

class SampleBankTest : public EffectServiceTest {
 protected:
  void SetUp() override {
    with_sound_layer_ = false;
    EffectServiceTest::SetUp();
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error))
        << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_.root(), &error)) << error;
    SoundVoicePoolDesc pool{kSoundCodecHca, 8, 2, 48000, 0, 0, 0, {}};
    SoundLayerSettings settings{};
    settings.server_frequency = 60.0f;
    settings.max_virtual_voices = 16;
    settings.project_file_path = "sounds/project.acf";
    settings.project_file_id = 0xFFFFFFFFu;
    settings.pools = &pool;
    settings.pool_count = 1;
    layer_ = SoundLayer::Create(settings, qor::memory::GlobalAllocator());
    ASSERT_NE(layer_, nullptr);
  }
};

TEST_F(SampleBankTest, TheCommonBankPlaysItsToneAndIsReleasedAfterUnregistering) {
  zk::AssetHandle bank = 0;
  assets_->RequestAsset(&bank, "sounds/c03b3496.zksnd", nullptr);
  ASSERT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return !assets_->IsAssetLoading(bank); }));
  requested_.push_back(bank);
  // An image that does not lie inside the asset is refused: it would be read as far as
  // the asset's size.
  const uint8_t elsewhere[16] = {};
  service_->RegisterEffectData(0, qor::util::NameHash("common"), &bank, elsewhere);
  EXPECT_EQ(service_->sound_bank_count(), 0u);
  service_->RegisterEffectData(0, qor::util::NameHash("common"), &bank, nullptr);
  ASSERT_EQ(service_->sound_bank_count(), 1u);

  host::kit::audio::testing::TakeMemorySamples();
  EffectHandle h;
  service_->PlaySound2D(h, 0, 0x64);  // the 500 ms, 1 kHz tone
  ASSERT_FALSE(h.null());
  float peak = 0.0f;
  ASSERT_TRUE(FramesUntil(
      [&] {
        for (float s : host::kit::audio::testing::TakeMemorySamples()) peak = std::max(peak, std::fabs(s));
        return !Live(h);
      },
      120));
  EXPECT_GT(peak, 0.1f);

  service_->UnregisterEffectData(0, kCommon);
  ASSERT_TRUE(FramesUntil([&] { return service_->sound_bank_count() == 0; }, 30));
  for (uint32_t i = 0; i < layer_->BankCapacity(); ++i) EXPECT_EQ(layer_->Bank(i).in_use, 0) << i;
  EXPECT_TRUE(service_->IsSoundIdle());
}

}  // namespace
}  // namespace app::system::test
