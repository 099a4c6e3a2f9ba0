// Character event orders: one event at a time, cancellation, the running state's hold
// on NPC control and the player's input, the mended ends, and the boss's staged
// sequence (kind 0) over its performance component.
#include <gtest/gtest.h>

#include <cstring>

#include "actors/actor_world_hooks.h"
#include "actors/status/actor_collision_manager.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "npc_fixture.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace npc_test {
namespace {

using EventOrderTest = NpcFixture;

TEST_F(EventOrderTest, AnEventWaitsRunsAndFinishesAndASecondOrderIsIgnored) {
  Character* player = MakePlayer(0, 10);
  Character* boss = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* c = Controller(Make(3, 0), g);
  Tick();
  hooks.location_points = {{5, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, -1, 0}};  // the last of two equals wins
  CharacterEventOrderPayload order{Id(boss), 1, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  CharacterEventOrder& e = manager->event_order();
  EXPECT_EQ(e.state(), CharacterEventOrder::kWaiting);
  ASSERT_EQ(hooks.event_starts.size(), 1u);
  EXPECT_EQ(hooks.event_starts[0].position[2], -1.0f);
  EXPECT_NE(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  // Another order, naming another actor, changes nothing.
  CharacterEventOrderPayload other{Id(c->character()), 2, 0x66, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &other);
  EXPECT_EQ(hooks.event_starts.size(), 1u);
  Tick();
  EXPECT_EQ(e.state(), CharacterEventOrder::kWaiting);
  hooks.active_cut_scene = 0x55;
  hooks.cut_scene_started = true;
  const float clock = c->clock;
  Tick(3);
  EXPECT_EQ(e.state(), CharacterEventOrder::kRunning);
  EXPECT_EQ(c->clock, clock);  // no NPC update while it runs
  hooks.cut_scene_ended = true;
  Tick();
  EXPECT_EQ(e.state(), CharacterEventOrder::kIdle);
  EXPECT_EQ(e.kind(), CharacterEventOrder::kNoKind);
  EXPECT_EQ(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  EXPECT_EQ(c->character()->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  EXPECT_EQ(hooks.dropped, std::vector<uint32_t>{7});
  Tick();
  EXPECT_GT(c->clock, clock);
}

TEST_F(EventOrderTest, TheHerosDeathCancelsAndTheMendedEnds) {
  Character* player = MakePlayer(0, 10);
  Character* boss = Make(0, 0);
  Tick();
  CharacterEventOrderPayload order{Id(boss), 0, 0x55, 3};
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  player->character_status()->hit_points.current = 0;  // dead while waiting
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  EXPECT_EQ(hooks.cancelled, std::vector<uint32_t>{7});
  EXPECT_EQ(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  player->character_status()->hit_points.current = 100;
  // An unknown kind finishes as soon as it runs instead of holding NPC control for ever.
  hooks.active_cut_scene = 0x55;
  hooks.cut_scene_started = true;
  CharacterEventOrderPayload unknown{Id(boss), 9, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &unknown);
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  // A script that gives no handle cancels the event; an order naming no character is dropped.
  hooks.event_handle = 0;
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  CharacterEventOrderPayload nobody{0, 1, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &nobody);
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
}

// Kind 2 stops the boss where the cut scene left it: grounded without a landing, its
// collision taking the ground below at the next sweep.
TEST_F(EventOrderTest, KindTwoStandsTheBossOnTheGroundWhereItIs) {
  MakePlayer(0, 10);
  Character* boss = Make(0, 0);
  ASSERT_TRUE(boss->AttachMove());
  auto* move = static_cast<core::EntityMove*>(boss->move);
  ASSERT_NE(move->CreateMoveCollision(), nullptr);
  move->move_flags = core::EntityMove::kLanded;
  move->world_velocity[0] = 3.0f;
  move->collision->worker.mode_flags = 0;
  Tick();
  hooks.active_cut_scene = 0x55;
  hooks.cut_scene_started = true;
  CharacterEventOrderPayload order{Id(boss), 2, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  Tick();
  ASSERT_EQ(manager->event_order().state(), CharacterEventOrder::kRunning);
  EXPECT_EQ(manager->event_order().sub_step(), 1u);
  EXPECT_EQ(move->world_velocity[0], 0.0f) << "its movement is reset";
  EXPECT_EQ(move->move_flags & (core::EntityMove::kGrounded | core::EntityMove::kLanded), core::EntityMove::kGrounded);
  EXPECT_NE(move->collision->worker.mode_flags & core::TerrainCollisionWorker::kModeTakeGround, 0);
}

using app::actor::CharacterLastboss2ComponentForPerformance;
using app::actor::CharacterStatus;

// The world between the boss and the manager: notifications the manager takes reach it
// at once, every one is recorded.
class ForwardingWorld : public app::actor::ActorWorldHooks {
 public:
  explicit ForwardingWorld(CharacterControlManager* manager) : manager_(manager) {
    app::actor::SetActorWorldHooks(this);
  }
  ~ForwardingWorld() override { app::actor::SetActorWorldHooks(nullptr); }
  void PostWorldNotification(uint32_t kind, const void* payload) override {
    uint32_t first = 0;
    std::memcpy(&first, payload, sizeof first);
    posts.push_back({kind, first});
    if (manager_->AcceptsNotification(kind)) manager_->OnNotification(kind, payload);
  }
  app::actor::ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<uint32_t> Of(uint32_t kind) const {
    std::vector<uint32_t> out;
    for (const auto& p : posts)
      if (p.first == kind) out.push_back(p.second);
    return out;
  }
  std::vector<std::pair<uint32_t, uint32_t>> posts;  // kind, first payload word

 private:
  CharacterControlManager* manager_;
};

// A boss with its performance (stage orders 40-43, reinforcement orders 100-103) and a
// controller, the hero 10 units in front of it, both facing +z, and a collision checker
// to see who the finishing strike lands on.
class StagedSequenceTest : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    ASSERT_TRUE(app::actor::ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
    hero = MakePlayer(0, 10);
    boss = Make(0, 0);
    for (Character* c : {hero, boss}) {
      app::actor::SetActorYaw(c, 0.0f);
      c->control_node.UpdateSelf();
    }
    performance = new CharacterLastboss2ComponentForPerformance(boss);
    ASSERT_TRUE(boss->AddCharacterComponent(performance));
    uint8_t setting[app::actor::lastboss2::kSettingSize] = {};
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t reinforce = 100 + i, stage = 40 + i;
      std::memcpy(setting + 4 * i, &reinforce, 4);
      std::memcpy(setting + 16 + 4 * i, &stage, 4);
    }
    app::actor::ApplyLastboss2PerformanceSetting(boss, setting, sizeof setting);
    boss_controller = Controller(boss);
    Tick();
    hooks.active_cut_scene = 0;
  }
  void TearDown() override {
    NpcFixture::TearDown();
    app::actor::ActorCollisionManager::Destroy();
  }
  // Plays the ordered event's cut scene through to its end.
  void PlayCutScene(uint32_t cut_scene_id) {
    hooks.active_cut_scene = cut_scene_id;
    hooks.cut_scene_started = true;
    hooks.cut_scene_ended = false;
    Tick();
    ASSERT_EQ(manager->event_order().state(), CharacterEventOrder::kRunning);
    hooks.cut_scene_ended = true;
    Tick();
    ASSERT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  }
  static void CollisionFrame() {
    app::actor::ActorCollisionManager::GetManager()->UpdateDetection();
    app::actor::ActorCollisionManager::GetManager()->UpdateStatus();
  }

  qor::async::TaskScheduler scheduler_{2};
  Character* hero = nullptr;
  Character* boss = nullptr;
  CharacterLastboss2ComponentForPerformance* performance = nullptr;
  NonPlayableCharacterController* boss_controller = nullptr;
};

TEST_F(StagedSequenceTest, AHitOnTheBossAdvancesItsStageAsksForReinforcementsAndStrikesTheHero) {
  ForwardingWorld world(manager.get());
  auto* altitude = new app::actor::CharacterComponentForMaintainAltitude();
  ASSERT_TRUE(boss->AddCharacterComponent(altitude));
  altitude->Start(4.0f);
  // The boss strikes from the hero's side in the first stage: the hero is hurt there only.
  const float side[3] = {1, 0, 10};
  hero->character_status()->AddDamageSphere(side, 0.2f);
  hero->character_status()->SetStatusFlags(true, CharacterEventOrder::kHeroTargetFlag);
  CollisionFrame();

  app::actor::AttackCollisionParam param;
  param.reaction_kind = 3;
  param.damage = 10;
  const float at[3] = {0, 1, 0};
  CharacterStatus* bs = boss->character_status();
  ASSERT_TRUE(bs->AcceptHit(hero->character_status(), &param, at));
  bs->CommitHits();
  EXPECT_EQ(bs->hit_points.current, 100) << "stage 0 holds the hit off";
  ASSERT_EQ(world.Of(kNotifyCharacterEventOrder), std::vector<uint32_t>{Id(boss)});
  ASSERT_EQ(hooks.event_starts.size(), 1u);
  EXPECT_EQ(manager->event_order().kind(), 0u);

  PlayCutScene(40);
  EXPECT_EQ(performance->stage, 1u);
  EXPECT_FALSE(altitude->IsActive());
  EXPECT_EQ(performance->reinforcePending, 1);
  EXPECT_EQ(boss_controller->suspended, 1);
  EXPECT_EQ(hero->status->invulnerable_mask(), 0u) << "flags 128 and 512 are cleared";
  CollisionFrame();
  EXPECT_TRUE(hero->character_status()->hit_result().hit);
  ASSERT_EQ(bs->landed_count(), 1u);
  EXPECT_EQ(bs->landed(0).attack_id, 40u);

  // The boss's own step posts the first reinforcement order.
  performance->StepReinforcement();
  EXPECT_EQ(world.Of(app::actor::lastboss2::kReinforceOrderNotification), std::vector<uint32_t>{100});
  EXPECT_EQ(performance->reinforceCount, 1u);
}

TEST_F(StagedSequenceTest, ThePhaseDecidesWhoStrikesWhereAndWhetherReinforcementsFollow) {
  struct Row {
    const char* what;
    uint32_t stage_before, reinforce_count, first_flag, flag_at_index;
    bool boss_strikes, hero_strikes, pending, suspends;
    float point[3];  // where the target is hurt
  };
  const Row rows[] = {
      {"phase 1: the boss strikes from the hero's side", 0, 0, 100, 100, true, false, true, true, {1, 0, 10}},
      {"phase 2: from in front of the hero", 1, 1, 100, 101, true, false, true, true, {0, 0, 11}},
      {"phase 2, no flag at the current index: no reinforcement", 1, 5, 100, 0, true, false, false, true, {0, 0, 11}},
      {"phase 4: the hero strikes in front of the boss", 3, 3, 100, 103, false, true, true, false, {0, 0, 1}},
      {"phase 5 has no strike point", 4, 0, 100, 100, false, false, false, false, {0, 0, 1}},
      {"no first flag: no strike", 0, 0, 0, 100, false, false, false, false, {1, 0, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character* target = row.hero_strikes || row.stage_before == 4 ? boss : hero;
    target->character_status()->AddDamageSphere(row.point, 0.2f);
    CollisionFrame();
    performance->stage = row.stage_before;
    performance->reinforceCount = row.reinforce_count;
    performance->reinforcePending = 0;
    for (uint32_t& order : performance->reinforceOrders) order = 100;
    performance->reinforceOrders[0] = row.first_flag;
    if (row.reinforce_count % 4 != 0) performance->reinforceOrders[row.reinforce_count % 4] = row.flag_at_index;
    boss_controller->suspended = 0;
    CharacterEventOrderPayload order{Id(boss), 0, 70, 70};
    manager->OnNotification(kNotifyCharacterEventOrder, &order);
    PlayCutScene(70);
    EXPECT_EQ(performance->stage, row.stage_before + 1);
    EXPECT_EQ(performance->reinforcePending, row.pending ? 1 : 0);
    EXPECT_EQ(boss_controller->suspended, row.suspends ? 1 : 0) << "the hero is the target below phase 4";
    CollisionFrame();
    EXPECT_EQ(target->character_status()->hit_result().hit, row.boss_strikes || row.hero_strikes);
    EXPECT_EQ(boss->character_status()->landed_count(), row.boss_strikes ? 1u : 0u);
    EXPECT_EQ(hero->character_status()->landed_count(), row.hero_strikes ? 1u : 0u);
    if (row.boss_strikes || row.hero_strikes) {
      EXPECT_EQ((row.boss_strikes ? boss : hero)->character_status()->landed(0).attack_id, 70u);
    }
    target->character_status()->RemoveDamageGroup();
  }
}

}  // namespace
}  // namespace npc_test
