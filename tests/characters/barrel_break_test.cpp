#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "actors/actor_services.h"
#include "characters/character_barrel.h"
#include "effects_sound/effect_service_fixture.h"
#include "entity/core/entity_system.h"

namespace app::actor {
namespace {

// The effect service over a file that holds both break effects, installed for actors,
// and an entity system for the barrels.
class BarrelBreakTest : public app::system::test::EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    // The file's records are sorted by id.
    const uint32_t low = std::min(CharacterBarrel::kBreakEffect, CharacterBarrel::kBurstEffect);
    const uint32_t high = std::max(CharacterBarrel::kBreakEffect, CharacterBarrel::kBurstEffect);
    const zk::AssetHandle file = EffectFileAsset(
        "effects/common.qefc", {app::system::test::Record(low, 1.0f, 5), app::system::test::Record(high, 1.0f, 5)});
    RegisterEffects(0, app::system::test::kCommon, file);
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(16);
    core::EntitySystem::SetInstance(system_.get());
    SetActorEffectService(service_.get());
  }
  void TearDown() override {
    SetActorEffectService(nullptr);
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    EffectServiceTest::TearDown();
  }
  // The record of `id` is the one the handle's effect plays.
  bool Plays(app::system::EffectHandle h, uint32_t id) {
    app::system::EffectInstance* effect = EffectOf(h);
    return effect != nullptr && effect->file != nullptr && effect->record == effect->file->FindRecord(id);
  }

  std::unique_ptr<core::EntitySystem> system_;
};

TEST_F(BarrelBreakTest, TheReasonPicksTheEffectAndTheBarrelEndsSwitchedOffAtItsLastStage) {
  const struct {
    uint32_t reason;
    uint32_t effect;
  } cases[] = {{0, CharacterBarrel::kBreakEffect}, {1, CharacterBarrel::kBurstEffect},
               {7, CharacterBarrel::kBurstEffect}};
  for (const auto& c : cases) {
    CharacterBarrel barrel;
    barrel.RemoveDisableFlags(core::kReasonNotActivated);
    barrel.StartStages(60);
    barrel.UpdateStage();
    ASSERT_EQ(barrel.ReadDisableWord(), 0u);
    const app::system::EffectHandle h = barrel.Break(c.reason);
    ASSERT_FALSE(h.null()) << c.reason;
    EXPECT_TRUE(Plays(h, c.effect)) << c.reason;
    EXPECT_FALSE(Plays(h, c.effect == CharacterBarrel::kBreakEffect ? CharacterBarrel::kBurstEffect
                                                                     : CharacterBarrel::kBreakEffect));
    EXPECT_EQ(barrel.stage(), CharacterBarrel::kLastStage);
    EXPECT_EQ(barrel.finished, 1);
    EXPECT_NE(barrel.ReadDisableWord() & core::kReasonNotActivated, 0u);
  }
  // Without the effect service the barrel still breaks.
  SetActorEffectService(nullptr);
  CharacterBarrel quiet;
  EXPECT_TRUE(quiet.Break(0).null());
  EXPECT_EQ(quiet.finished, 1);
}

}  // namespace
}  // namespace app::actor
