// The player's lock-on over the manager's own target list: enemy and crowd characters
// with their controllers, perceiving the hero through their senses, and the lock-on
// switch pressed on the pad.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "host/os/testing.h"
#include "npc_fixture.h"
#include "platform/input_device.h"

namespace npc_test {
namespace {

qor::system::PadRawState g_pad;
void ReadPad(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_pad; }

constexpr uint32_t kSwitchFirst = 0x400, kSwitchSecond = 0x800;

class LockOnTargetsTest : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    host::os::testing::AdvanceClockMs(10000);
    g_pad = {};
    pad_.SetCustomReader(&ReadPad);
    hero_ = std::make_unique<app::actor::PlayableCharacter>(app::system::ParamView(), 0);
    hero_->SetActorPositionXYZ(0.0f, 0.0f, 0.0f);
    hero_->team_mask = 2;
    hero_->body_height = 1.8f;
    manager->SetPlayer(core::AcquireActorId(hero_.get()), hero_.get());
    manager->player_control().SetDevices(&pad_, nullptr, nullptr);
    manager->player_control().SetCamera(&camera_);  // at (0, 0, 5) looking toward -Z
  }
  void TearDown() override {
    manager.reset();
    npcs_.clear();
    hero_.reset();
    NpcFixture::TearDown();
  }
  // Places the character facing +Z (toward the hero from the far side), lists it as the
  // world's instantiation notice does and gives it a controller of `kind`.
  NonPlayableCharacterController* Place(std::unique_ptr<Character> owned, float x, float z, ControllerKind kind) {
    Character* c = owned.get();
    npcs_.push_back(std::move(owned));
    c->SetActorPositionXYZ(x, 0.0f, z);
    c->team_mask = 1;
    c->eye_height = 1.5f;
    c->body_height = 1.8f;
    c->body_radius = 0.5f;
    // No parameter record gives these characters hit points: they would count as dead.
    if (app::actor::CharacterStatus* status = c->character_status())
      status->hit_points.current = status->hit_points.max = 100;
    const ActorNotification notice{c, core::AcquireActorId(c)};
    manager->OnNotification(kNotifyActorInstantiate, &notice);
    // The alert takes its stimuli only for a controller of a group.
    if (group_ == nullptr) group_ = manager->CreateControllerGroup(1);
    return manager->CreateController(group_, c, ControllerCreation{10, 20, kind, 0});
  }
  NonPlayableCharacterController* Enemy(float x, float z) {
    return Place(std::make_unique<app::actor::EnemyCharacter>("enemy", 0, 0, 0, 0, 0, 0), x, z, kControllerEnemy);
  }
  NonPlayableCharacterController* Crowd(float x, float z) {
    return Place(std::make_unique<app::actor::MobCharacter>("mob", 0, 0, 0, 0), x, z, kControllerCrowd);
  }
  // One manager tick with the pad's buttons latched.
  void Frame(uint32_t buttons) {
    host::os::testing::AdvanceClockMs(16);
    g_pad.buttons = buttons;
    pad_.Poll();
    pad_.Latch();
    Tick();
  }
  uint32_t Locked() { return manager->player_control().lock_on_target(); }

  host::os::testing::ScopedManualClock clock_;
  qor::system::InputDevice pad_{0};
  app::system::GameCamera camera_{nullptr};
  std::unique_ptr<app::actor::PlayableCharacter> hero_;
  std::vector<std::unique_ptr<Character>> npcs_;
  NonPlayableCharacterControllerGroup* group_ = nullptr;
};

TEST_F(LockOnTargetsTest, OnlyAnEnemyWhoseControllerDetectedTheHeroTakesTheLockOn) {
  // Seen from the camera all three stand to the right; the crowd character and the far
  // enemy lie nearer the middle of the view, so either would win the switch if it counted.
  NonPlayableCharacterController* seen = Enemy(3.0f, -5.0f);
  NonPlayableCharacterController* crowd = Crowd(0.5f, -3.0f);
  NonPlayableCharacterController* unseen = Enemy(1.0f, -45.0f);  // beyond its sight range
  for (int i = 0; i < 5; ++i) Frame(0);
  ASSERT_GT(seen->alert, 0.0f) << "its senses caught the hero";
  ASSERT_GT(crowd->alert, 0.0f) << "the crowd character saw the hero too";
  ASSERT_EQ(unseen->alert, 0.0f);
  ASSERT_FALSE(unseen->IsEngaged());

  Frame(kSwitchSecond);
  EXPECT_EQ(Locked(), Id(seen->character()));
  Frame(0);
  EXPECT_EQ(Locked(), Id(seen->character())) << "the lock holds while the controller keeps its detection";
  // A switch either way finds no other eligible target and keeps this one.
  Frame(kSwitchFirst);
  Frame(0);
  Frame(kSwitchSecond);
  EXPECT_EQ(Locked(), Id(seen->character()));

  // The list takes the first state word from the character: bit 5 releases the lock.
  app::actor::CharacterStatus* status = seen->character()->character_status();
  ASSERT_NE(status, nullptr);
  status->state_word |= 0x20u;
  Frame(0);
  EXPECT_EQ(Locked(), 0u);
  const LockOnCandidate* listed = manager->frame_targets().Find(Id(seen->character()));
  ASSERT_NE(listed, nullptr);
  EXPECT_TRUE(listed->is_enemy);
  EXPECT_EQ(listed->first_state_word, 0x20u);
  const LockOnCandidate* mob = manager->frame_targets().Find(Id(crowd->character()));
  ASSERT_NE(mob, nullptr);
  EXPECT_FALSE(mob->is_enemy);
}

}  // namespace
}  // namespace npc_test
