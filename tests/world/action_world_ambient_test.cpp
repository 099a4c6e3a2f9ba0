// The stage's ambient sound under the field music: started for the stage's ambient id,
// silenced while the event, custom, menu or scenario music is requested and started again
// when that music ends, faded out for a stage without ambient sound and back in.
#include <gtest/gtest.h>

#include "effects_sound/effect_service_fixture.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/tick/tick_manager.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {

// A 300 ms sound: it outlives the test's frames.
constexpr uint32_t kAmbient = 0x500;
// The endless sound the world holds while the player or the surroundings run at another
// speed.
constexpr uint32_t kTimeScaleSound = 0x7A3E51C2u;

class AmbientSound : public system::test::EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    RegisterSounds(0, system::test::kCommon,
                   SoundBankAsset("sounds/common.zksnd", {{kAmbient, system::test::kBlockCue, 0},
                                                          {kTimeScaleSound, system::test::kLoopCue, 0}}));
    service_->set_sound_event_listener(&listener_);
    Frame();  // the bank reaches the sound layer
  }
  system::test::FakeListener listener_;
};

TEST_F(AmbientSound, MusicSilencesItUntilItEndsAndAStageWithoutOneOnlyFadesItOut) {
  zk::CreateTickManager();
  {
    system::GameSoundController sound(qor::memory::GlobalAllocator(), nullptr);
    game::StageManager stage(nullptr, nullptr, nullptr);
    ActionWorldServices services;
    services.sound = &sound;
    services.stage = &stage;
    services.effects = service_.get();
    ActionWorld world(services, 0);
    const auto tick = [&] {
      world.UpdateFieldMusic(1.0f / 60.0f);
      Frame();
    };
    stage.SetAmbientSound(kAmbient, false);
    tick();
    EXPECT_EQ(listener_.plays, 1) << "the stage's ambient sound starts";
    tick();
    EXPECT_EQ(listener_.plays, 1) << "and plays on";

    sound.ActivateMusicSlot(0);  // a talk's music
    tick();
    tick();
    EXPECT_EQ(listener_.plays, 1) << "silenced while the music is requested";
    sound.DeactivateMusicSlot(0);
    tick();
    EXPECT_EQ(listener_.plays, 2) << "the music ended: the ambient sound starts again";

    stage.SetAmbientSound(0, false);
    tick();
    stage.SetAmbientSound(kAmbient, false);
    tick();
    EXPECT_EQ(listener_.plays, 2) << "a stage without ambient sound only fades the held one out";
  }
  zk::DeleteTickManager();
}

// The time-scale sound keeps its own time (time source 1): the slowed surroundings and
// the player's speed do not stretch it.
TEST_F(AmbientSound, TheTimeScaleSoundRunsOnItsOwnTimeSource) {
  ActionWorldServices services;
  services.effects = service_.get();
  ActionWorld world(services, 0);
  world.SetTimeScaleRequest(1, 1.0f, 1.0f, 0.2f);
  world.ApplyTimeScales();
  ASSERT_TRUE(world.time_scale_sound_held());
  Frame();
  uint32_t held = 0;
  for (uint32_t i = 0; i < service_->active_count(); ++i) {
    const system::Effect::Instance* record = service_->active(i);
    if (record == nullptr || record->sound == system::kNoSoundPlayer) continue;
    ++held;
    EXPECT_EQ(record->group_mask, 1u);
  }
  EXPECT_EQ(held, 1u);
  world.ClearTimeScaleRequest(1);
  world.ApplyTimeScales();
  EXPECT_FALSE(world.time_scale_sound_held());
}

}  // namespace
}  // namespace app::game::action
