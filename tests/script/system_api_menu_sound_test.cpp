// Menu sounds from scripts over a real effect service and sound layer: they play as
// interface sounds, in player pool 2, whatever pool their sound event names.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "effects_sound/effect_service_fixture.h"
#include "runtime/name_hash.h"
#include "system_api_fixture.h"

namespace {

using app::system::SoundLayer;
using app::system::SoundLayerSettings;
using app::system::SoundVoicePoolDesc;
namespace fx = app::system::test;

constexpr uint32_t kMenuPool = 2;

class MenuSound : public fx::EffectServiceTest {
 protected:
  MenuSound() { with_sound_layer_ = false; }

  void SetUp() override {
    EffectServiceTest::SetUp();
    // The fixture's two pools and a third for interface sounds.
    pools3_[0] = {app::system::kSoundCodecHca, 3, 2, 48000, 0, 0, 0, {}};
    pools3_[1] = {app::system::kSoundCodecAdx, 2, 2, 48000, 1, 1, 0, {}};
    pools3_[2] = {app::system::kSoundCodecHca, 3, 2, 48000, 0, 0, 0, {}};
    SoundLayerSettings settings{};
    settings.server_frequency = 60.0f;
    settings.max_virtual_voices = 16;
    settings.project_file_id = 0xFFFFFFFFu;
    settings.project_data = project_.data();
    settings.project_data_size = project_.size();
    settings.pools = pools3_;
    settings.pool_count = 3;
    settings.bank_capacity = 4;
    layer_ = SoundLayer::Create(settings, qor::memory::GlobalAllocator());
    ASSERT_NE(layer_, nullptr);
    // A 300 ms sound whose event names pool 0.
    RegisterSounds(0, fx::kCommon, SoundBankAsset("sounds/common.zksnd", {{kMenuOk, fx::kBlockCue, 0}}));
    Frame();  // the bank reaches the sound layer
    runner_ = std::make_unique<script_test::ScriptRunner>();
    ASSERT_TRUE(runner_->registered());
    runner_->link.effects = service_.get();
  }
  void TearDown() override {
    runner_.reset();
    EffectServiceTest::TearDown();
  }

  // Pools of the sounds the service holds.
  std::vector<uint32_t> SoundPools() {
    std::vector<uint32_t> pools;
    for (uint32_t i = 0; i < service_->active_count(); ++i) {
      const app::system::Effect::Instance* record = service_->active(i);
      if (record != nullptr && record->sound != app::system::kNoSoundPlayer) pools.push_back(record->sound & 0xFFu);
    }
    return pools;
  }

  static inline const uint32_t kMenuOk = qor::util::NameHash(std::string_view("menu_ok"));
  SoundVoicePoolDesc pools3_[3] = {};
  std::unique_ptr<script_test::ScriptRunner> runner_;
};

TEST_F(MenuSound, TheScriptFunctionsPlayInTheInterfacePool) {
  const std::string calls[] = {"play_se('menu_ok');", "play_jingle('menu_ok');",
                               "play_oneshot_sound(" + std::to_string(kMenuOk) + ");"};
  std::vector<uint32_t> expected;
  for (const std::string& call : calls) {
    runner_->RunVoid(call);
    expected.push_back(kMenuPool);
    EXPECT_EQ(SoundPools(), expected) << call;
  }
}

}  // namespace
