// The hero's extra mode component: its setting record, the two exclusive modes with
// their gauge and the action world's time scale and indicator, the form-3 timer and the
// room probe.
#include <cmath>

#include "behaviours/harness/hero_fixture.h"
#include "characters/character_status.h"

namespace app::actor::testing {
namespace {

class HeroExtraModeTest : public HeroFixture {};

TEST_F(HeroExtraModeTest, SettingRecordMakesTheComponentOnlyWhenWhole) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  ExtraMode* modes = Modes(hero);
  ASSERT_NE(modes, nullptr);
  EXPECT_TRUE(hero.GetExtraModeControlComponent() == modes);
  EXPECT_FLOAT_EQ(modes->formDurations[2], 30.0f);
  EXPECT_EQ(modes->slowTimeDrain, 3u);
  const CharacterStatus::ExtraGauge& g = hero.character_status()->extra_gauge;
  EXPECT_FLOAT_EQ(g.base_max, 100000.0f);
  EXPECT_FLOAT_EQ(g.refill_delay, 1.5f);
  EXPECT_FLOAT_EQ(g.refill_rate, 0.2f);
  EXPECT_EQ(g.dirty, 1);

  const float durations[3] = {1, 2, 3};
  DrivenCharacter& short_record = MakeHero(0.0f, 0.0f, 80.0f, ExtraModeSetting(1, 0, 0, durations, 0, 0, 43));
  EXPECT_EQ(Modes(short_record), nullptr) << "a 43-byte record is ignored";
  EXPECT_TRUE(short_record.state_behavior()->IsA(&Tobren::kTypeTag));
}

TEST_F(HeroExtraModeTest, ModesAreExclusiveAndReachTheWorld) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  auto& reticle = Component<CharacterComponentForTargetingReticle>(hero);
  CharacterStatus& status = *hero.character_status();
  status.extra_gauge.current = status.extra_gauge.max = 50.0f;
  ExtraMode& modes = *Modes(hero);
  ASSERT_TRUE(hero.ChangeForm(0));

  EXPECT_TRUE(Command(hero, "START_EXTRA_MODE", H("RETICLE_MODE")));
  EXPECT_EQ(reticle.mode_word, 2u) << "form one without the status bar";
  EXPECT_EQ(world_.indicator, 1u);
  EXPECT_FLOAT_EQ(status.extra_gauge.drain_per_second, 2000.0f);
  EXPECT_EQ(HeroCondition(hero, "IS_EXTRA_MODE", BlockWriter().Key("RETICLE_MODE").bytes()), 1);

  world_.log.clear();
  EXPECT_TRUE(Command(hero, "START_EXTRA_MODE", H("SLOW_TIME_MODE")));
  EXPECT_EQ(modes.reticleModeOn, 0);
  EXPECT_EQ(reticle.mode_word, 2u) << "the slow-time start leaves the reticle's word";
  EXPECT_EQ(world_.log, "indicator 2;scale 1 1.000 1.000 0.200;");
  EXPECT_FLOAT_EQ(status.extra_gauge.drain_per_second, 3000.0f);
  EXPECT_EQ(HeroCondition(hero, "IS_EXTRA_MODE", BlockWriter().Key("ANY_EXTRA_MODE").bytes()), 1);

  world_.log.clear();
  EXPECT_TRUE(Command(hero, "START_EXTRA_MODE", H("RETICLE_MODE")));
  EXPECT_EQ(world_.log, "clear 1;indicator 1;") << "the slot-1 request goes with the slow time";
  EXPECT_TRUE(Command(hero, "START_EXTRA_MODE", H("NO_SUCH_MODE"))) << "handled, changes nothing";
  EXPECT_EQ(modes.reticleModeOn, 1);

  // The gauge ends the modes only at exactly 0.
  status.extra_gauge.current = 0.0001f;
  modes.Step(hero, 0.016666666f, false);
  EXPECT_EQ(modes.reticleModeOn, 1);
  status.extra_gauge.current = 0.0f;
  modes.Step(hero, 0.016666666f, false);
  EXPECT_EQ(modes.reticleModeOn, 0);
  EXPECT_EQ(reticle.mode_word, 0u);
  EXPECT_EQ(world_.indicator, 0u);
  EXPECT_FLOAT_EQ(status.extra_gauge.drain_per_second, 0.0f);
  EXPECT_EQ(HeroCondition(hero, "IS_EXTRA_MODE", BlockWriter().Key("ANY_EXTRA_MODE").bytes(), true), 0);

  // Reticle needs its flag and a full gauge; slow time the full gauge only.
  status.extra_gauge.current = status.extra_gauge.max;
  uint32_t value = 0;
  EXPECT_FALSE(modes.QueryExtraMode(&value, 4)) << "ReticleModeUnlocked is not set";
  EXPECT_EQ(value, 2u);
  EXPECT_TRUE(modes.QueryExtraMode(&value, 5));
  EXPECT_EQ(value, 4u);
  status.extra_gauge.current = 1.0f;
  EXPECT_FALSE(modes.QueryExtraMode(&value, 5));
}

TEST_F(HeroExtraModeTest, FormTimerTable) {
  // The sample's game system gives 100 units per level: level = gauge / 1000 / 100.
  struct Row {
    const char* what;
    int32_t gauge;
    int32_t level;
    float duration;
  } rows[] = {
      {"below one level starts at level 1", 50 * 1000, 1, 10.0f},
      {"two levels", 250 * 1000, 2, 20.0f},
      {"above three levels stays at 3", 900 * 1000, 3, 30.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
    hero.character_status()->special_gauge = r.gauge;
    ExtraMode& modes = *Modes(hero);
    ASSERT_TRUE(hero.ChangeForm(2));
    EXPECT_EQ(modes.formLevel, r.level);
    EXPECT_FLOAT_EQ(modes.formDuration, r.duration);
    EXPECT_EQ(hero.character_status()->form3_active & 1, 1);
    EXPECT_NE(hero.character_status()->form_flags & 2u, 0u);
    EXPECT_FALSE(modes.StartFormTimer(1.0f)) << "a change back to form 3 keeps the running period";
    EXPECT_EQ(modes.formElapsed, 0.0f);
    EXPECT_TRUE(hero.IsExtraModeReady());
    ASSERT_TRUE(hero.ChangeForm(0));
    EXPECT_EQ(modes.formActive, 0);
    EXPECT_FLOAT_EQ(modes.formCooldown, 5.0f);
    EXPECT_EQ(hero.character_status()->form3_lock & 1, 1) << "locked while cooling down";
    EXPECT_EQ(hero.character_status()->form_flags & 2u, 0u);
  }
}

TEST_F(HeroExtraModeTest, NoUnitsPerLevelGivesLevelOne) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  hero.character_status()->special_gauge = 900 * 1000;
  SetCharacterDatabase(nullptr);  // no game-system record: 0 units per level
  EXPECT_TRUE(Modes(hero)->StartFormTimer(1.0f));
  SetCharacterDatabase(&engine_->database());
  EXPECT_EQ(Modes(hero)->formLevel, 1);
}

// The status's ability holder: no levels, ratios or effects of its own.
struct AbilityHolder : CharacterStatus::IStatusEventHandler {
  void ApplyLevels(CharacterStatus*, uint32_t) override {}
  void ResetLevels(CharacterStatus*) override {}
  bool GetDamageRatio(uint32_t, float*) override { return false; }
  void GetFormKeys(uint32_t*, uint32_t*, const CharacterStatus*) override {}
  bool GetStatusEffectPair(uint32_t*, uint32_t*, const CharacterStatus*, uint32_t) override { return false; }
};

TEST_F(HeroExtraModeTest, AvoidChainNeedsTheHerosModesTheLimitTheTagAndTheLimiter) {
  AbilityHolder holder;
  auto ready = [&](DrivenCharacter& c) {
    c.character_status()->handler = &holder;
    c.character_status()->ability_values[5] = 2.0f;  // a chain of at most 2
    c.AddTag(H("AVOID_CHAIN"));
  };
  auto available = [&](DrivenCharacter& c) {
    bool answer = false;
    const bool handled = Hero(c).QueryBehaviorConditionBlock(ActionCategory::kState, H("AVOID_CHAIN_AVAILABLE"),
                                                             BehaviorBlock(), &answer);
    EXPECT_TRUE(handled);
    return answer;
  };
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  ready(hero);
  EXPECT_FALSE(available(hero)) << "no avoid work";
  Enter(hero, "COMMON_AVOID");
  EXPECT_TRUE(available(hero));
  Enter(hero, "COMMON_AVOID");
  EXPECT_FALSE(available(hero)) << "the chain reached its limit";
  Enter(hero, "NO_SUCH_BEHAVIOR");
  Enter(hero, "COMMON_AVOID");
  EXPECT_TRUE(available(hero)) << "a new chain";
  hero.RemoveTag(H("AVOID_CHAIN"));
  EXPECT_FALSE(available(hero)) << "without the tag";
  hero.AddTag(H("AVOID_CHAIN"));
  Component<CharacterComponentForActionLimiter>(hero).remaining[1] = 0;
  EXPECT_FALSE(available(hero)) << "the limiter forbids it";

  DrivenCharacter& plain = MakeHero(5.0f, 0.0f, 80.0f, {});
  ready(plain);
  Enter(plain, "COMMON_AVOID");
  EXPECT_FALSE(available(plain)) << "not the hero's extra mode component";
  plain.character_status()->handler = nullptr;
  hero.character_status()->handler = nullptr;
}

TEST_F(HeroExtraModeTest, FormTimeRunsOutByTimeAndDamageButNotAtZeroDuration) {
  DrivenCharacter& hero = MakeHero(0.0f, 0.0f, 80.0f);
  CharacterStatus& status = *hero.character_status();
  ExtraMode& modes = *Modes(hero);
  ASSERT_TRUE(hero.ChangeForm(2));
  // 60 x 100/100 / level 1 / 60 = 1 s of extra time from the whole hit points in a frame.
  status.frame_damage = 100;
  modes.formDuration = 1.0f;
  modes.Step(hero, 0.016666666f, false);
  EXPECT_EQ(modes.formTimeLeft, 0) << "large damage uses the period up in one frame";
  EXPECT_FALSE(hero.IsExtraModeReady());
  EXPECT_EQ(modes.formBlocked, 1);
  hero.ChangeForm(0);

  // A zero duration never runs out.
  hero.ChangeForm(2);
  modes.formDuration = 0.0f;
  for (int i = 0; i < 100; ++i) modes.Step(hero, 0.5f, false);
  EXPECT_EQ(modes.formTimeLeft, 1);
  EXPECT_TRUE(hero.IsExtraModeReady());
}

TEST_F(HeroExtraModeTest, RoomProbeNeedsALevelAndFindsTheWalls) {
  // Between the two walls 0.8 apart (z 41.6 and 42.4) there is no room; open ground has.
  DrivenCharacter& tight = MakeHero(8.0f, 0.0f, 42.0f);
  DrivenCharacter& open = MakeHero(0.0f, 0.0f, 80.0f);
  for (DrivenCharacter* c : {&tight, &open}) {
    c->character_status()->special_gauge = 50 * 1000;
    Modes(*c)->Step(*c, 0.016666666f, false);
    EXPECT_EQ(Modes(*c)->formRoomFree, 0) << "below one level the probe does not run";
    c->character_status()->special_gauge = 100 * 1000;
    Modes(*c)->Step(*c, 0.016666666f, false);
  }
  EXPECT_EQ(Modes(tight)->formBlocked, 1);
  EXPECT_EQ(Modes(tight)->formRoomFree, 0);
  EXPECT_EQ(Modes(open)->formBlocked, 0);
  EXPECT_EQ(Modes(open)->formRoomFree, 1);
}

}  // namespace
}  // namespace app::actor::testing
