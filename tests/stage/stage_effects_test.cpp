// The stage's own effects over a real effect service: the ambient effect of the camera's
// location area, cross-faded as the wanted area changes, a gimmick's effect emitter,
// whose slots follow the gimmick's range level, and an alarm's beam. The effects are endless, so an effect let
// go ends only when its emission is stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "actors/actor_services.h"
#include "effects_sound/effect_service_fixture.h"
#include "entity/core/entity_system.h"
#include "runtime/memory/allocator.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/gimmicks/gimmick_watchers.h"
#include "stage/streaming/stage_manager.h"

namespace stage_test {
namespace {

using app::system::EffectHandle;

constexpr uint32_t kAmbient = 0x510;
constexpr uint32_t kSlotEffects[3] = {0x520, 0x521, 0x522};
constexpr uint32_t kBeam = 0x530;

class StageEffectTest : public app::system::test::EffectServiceTest {
 protected:
  StageEffectTest() { with_sound_layer_ = false; }
  void SetUp() override {
    EffectServiceTest::SetUp();
    std::vector<app::system::test::EffectRecordBytes> records;
    for (uint32_t id : {kAmbient, kSlotEffects[0], kSlotEffects[1], kSlotEffects[2], kBeam}) {
      records.push_back(app::system::test::Record(id, 1.0f, 0));  // endless
    }
    RegisterEffects(0, app::system::test::kCommon, EffectFileAsset("effects/stage.qefc", records));
    app::actor::SetActorEffectService(service_.get());
  }
  void TearDown() override {
    app::actor::SetActorEffectService(nullptr);
    EffectServiceTest::TearDown();
  }
  // Still emitting: an instance whose emission has stopped dies out once its particles do.
  bool Emitting(EffectHandle h) {
    app::system::EffectInstance* e = EffectOf(h);
    return e != nullptr && e->emitting != 0;
  }
};

// The forced ambient id stands in for the camera's area: no field, no camera, the same
// cross-fade.
TEST_F(StageEffectTest, AnAmbientEffectLeftFadesAndComesBackWhenItsAreaIsEnteredAgain) {
  app::game::StageManager stage(nullptr, nullptr, nullptr);
  app::game::LocationAreaTracking& areas = stage.location_tracking();
  auto update = [&](uint32_t wanted) {
    areas.SetForcedAmbientEffect(wanted, true);
    areas.Update(1.0f / 60.0f, nullptr, true);
    Frame();
  };
  update(kAmbient);
  const EffectHandle first = areas.current_ambient();
  ASSERT_TRUE(Live(first));
  EXPECT_EQ(areas.current_ambient_id(), kAmbient);

  // Leaving for an area without ambient: the effect ends and fades.
  update(0);
  EXPECT_EQ(areas.current_ambient_id(), 0u);
  EXPECT_EQ(areas.fading_ambient_id(), kAmbient) << "the ending effect is the fading one";
  EXPECT_EQ(areas.fading_ambient(), first);
  EXPECT_FALSE(Emitting(first));

  // Back before it has died out: the same instance is revived.
  update(kAmbient);
  EXPECT_EQ(areas.current_ambient(), first);
  EXPECT_EQ(areas.fading_ambient_id(), 0u);
  EXPECT_TRUE(Emitting(first));

  // Left again and kept away: it dies out and the fading slot empties.
  update(0);
  EXPECT_TRUE(FramesUntil([&] {
    areas.Update(1.0f / 60.0f, nullptr, true);
    return !Live(first) && areas.fading_ambient_id() == 0;
  }));
  EXPECT_EQ(areas.current_ambient_id(), 0u);
}

TEST_F(StageEffectTest, AnEffectorsOldSlotEffectStopsEmittingWhenItsSlotChanges) {
  core::EntitySystem entities(qor::memory::GlobalAllocator());
  core::EntitySystem::SetInstance(&entities);
  ASSERT_TRUE(entities.ReserveEntities(16));
  {
    app::actor::GimmickSpawnData d;
    d.placement_id = 0x901;
    d.type_id = 0x33;  // no type record: no status, no action archive
    auto g = std::make_unique<app::actor::Gimmick>(d);
    std::vector<uint8_t> payload(app::actor::kAlwaysEffectorSettingSize, 0);
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    std::memcpy(payload.data() + 28, unit, sizeof(unit));
    std::memcpy(payload.data() + 48, kSlotEffects, sizeof(kSlotEffects));  // variant 0's slots
    g->OnParamMessage(qor::util::NameHash("AlwaysEffectorSetting"), payload.data(),
                      static_cast<uint32_t>(payload.size()));
    app::actor::GimmickComponentForAlwaysEffector* e = g->effector();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->interval_mode, 0) << "kept playing";

    g->SetRangeLevel(1);
    g->OnBehaviorUpdate(1.0f / 60.0f);
    Frame();
    const EffectHandle near = e->effect;
    ASSERT_TRUE(Live(near));
    ASSERT_EQ(e->current_slot, 2);

    g->SetRangeLevel(2);
    g->OnBehaviorUpdate(1.0f / 60.0f);
    Frame();
    EXPECT_EQ(e->current_slot, 1);
    EXPECT_TRUE(Live(e->effect));
    EXPECT_NE(e->effect, near);
    EXPECT_FALSE(Emitting(near)) << "the old slot's effect is let finish";
    EXPECT_TRUE(FramesUntil([&] { return !Live(near); })) << "and it ends";
    EXPECT_TRUE(Live(e->effect)) << "the new one plays on";
    g->Discard();
  }
  core::EntitySystem::SetInstance(nullptr);
}

// The alarm's bones are all the root (hash 0); without an action world it only sweeps and
// keeps its beam playing, drawn in its gimmick's draw category.
TEST_F(StageEffectTest, AnAlarmsBeamIsDrawnInItsGimmicksDrawCategory) {
  core::EntitySystem entities(qor::memory::GlobalAllocator());
  core::EntitySystem::SetInstance(&entities);
  ASSERT_TRUE(entities.ReserveEntities(16));
  {
    app::actor::GimmickSpawnData d;
    d.placement_id = 0x902;
    d.type_id = 0x33;
    auto g = std::make_unique<app::actor::Gimmick>(d);
    std::vector<uint8_t> payload(app::actor::kAlarmSettingSize, 0);
    const float beam_range_angle[2] = {10.0f, 1.0f};
    std::memcpy(payload.data() + 12, &kBeam, 4);  // variant 0: beam, range, view angle
    std::memcpy(payload.data() + 16, beam_range_angle, sizeof(beam_range_angle));
    g->OnParamMessage(qor::util::NameHash("AlarmSetting"), payload.data(), static_cast<uint32_t>(payload.size()));
    app::actor::GimmickComponentForAlarm* alarm = g->alarm();
    ASSERT_NE(alarm, nullptr);
    g->OnBehaviorUpdate(1.0f / 60.0f);
    Frame();
    app::system::EffectInstance* beam = EffectOf(alarm->beam_effect);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(std::make_pair(beam->render_flag_a, beam->render_flag_b),
              std::make_pair(uint8_t{1}, app::actor::Gimmick::kDefaultDrawCategory));
    g->Discard();
  }
  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
}  // namespace stage_test
