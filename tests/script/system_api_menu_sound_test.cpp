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

namespace fx = app::system::test;

constexpr uint32_t kMenuPool = 2;

class MenuSound : public fx::EffectServiceTest {
 protected:
  // The fixture's two pools and a third for interface sounds.
  MenuSound() { pool_count_ = 3; }

  void SetUp() override {
    EffectServiceTest::SetUp();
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
