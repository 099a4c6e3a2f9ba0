// NPC controllers: creation in battle, the crowd's calm, the choice of target, the
// groups' tokens and discovery, perception and alert, and the stimulus readers.
#include <gtest/gtest.h>

#include "actors/actor_component.h"
#include "actors/status/actor_collision_manager.h"
#include "collision/collision_shape_sphere.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"
#include "characters/playable_character.h"
#include "runtime/name_hash.h"
#include "npc_fixture.h"

namespace npc_test {
namespace {

using ControllerTest = NpcFixture;

TEST_F(ControllerTest, ACharacterInItsBattleSetStartsFightingAndTakesThePursuitGraphAtOnce) {
  MakePlayer(0, 50);
  Character* a = Make(0, 0);
  a->current_action_set = a->requested_action_set = 1;
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* c = Controller(a, g);
  EXPECT_EQ(c->mode, kModeCombat);
  EXPECT_FLOAT_EQ(c->alert, kT + 1.0f);
  EXPECT_EQ(c->flags_a & NonPlayableCharacterController::kAPursuitGraph, 0);
  Tick();
  EXPECT_NE(c->flags_a & NonPlayableCharacterController::kAPursuitGraph, 0);
  EXPECT_EQ(&c->current_graph(), &c->pursuit_graph);
  EXPECT_TRUE(c->IsInPursuit());
  EXPECT_TRUE(a->IsNpcControlled());  // the pursuit flag follows modes 0 and 2
}

TEST_F(ControllerTest, AProfileWithTheAlertReactionSpawnsSearchingAndTurnsHomeBeforeItsGraphRuns) {
  using C = NonPlayableCharacterController;
  MakePlayer(0, 50);  // beyond sight
  Character* a = Make(0, 0);
  const uint8_t profile[4] = {1, 0, 0, 0};
  a->profile_record = app::system::ParamView(profile, 4);
  a->current_action_set = a->requested_action_set = 1;
  a->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
  auto* sa = new app::actor::ActorComponentForStandardAction;
  a->AddComponent(sa);
  NonPlayableCharacterController* c = Controller(a, manager->CreateControllerGroup(1));
  EXPECT_EQ(c->mode, kModeSearch) << "even in its battle set";
  EXPECT_NE(c->flags_a & C::kASpawnedAlerted, 0);
  EXPECT_FALSE(c->IsEngaged()) << "searching from its spawn with no alert";
  // Its root gate turns it back to its placement yaw first.
  a->placement_yaw = 1.0f;
  c->flags_c |= C::kCNoRoute;
  Tick();
  EXPECT_EQ(c->mode, kModeSearch);
  EXPECT_NE(sa->request_word & 0x200u, 0u) << "turning in place toward the placement yaw";
  // Without the profile byte, the battle set starts the fight as before.
  Character* b = Make(5, 0);
  b->current_action_set = 1;
  EXPECT_EQ(Controller(b, manager->CreateControllerGroup(1))->mode, kModeCombat);
}

TEST_F(ControllerTest, ACrowdControllerStaysCalmWhateverItsAlert) {
  Character* player = MakePlayer(0, 1.0f);  // right in front, inside the near distance
  (void)player;
  Character* a = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(0);
  NonPlayableCharacterController* crowd = Controller(a, g, kControllerCrowd);
  Tick(5);
  EXPECT_GT(crowd->alert, kT);
  EXPECT_EQ(crowd->mode, kModeNormal);
  // An enemy in the same place starts fighting.
  Character* b = Make(0.2f, 0);
  NonPlayableCharacterController* enemy = Controller(b, g, kControllerEnemy);
  Tick(3);
  EXPECT_TRUE(enemy->IsPursuitModeValue(enemy->mode));
}

TEST_F(ControllerTest, TargetChoiceSplitsEquallyBetweenTheHighestPrioritiesAndAHigherOneAlwaysWins) {
  Character* player = MakePlayer(0, 0);
  Character* a = Make(5, 0);
  NonPlayableCharacterController* c = Controller(a);
  Tick();
  // Only one fellow is kept by the manager; it competes with the player.
  Character* f = Make(3, 0, 0x3, 1);
  f->fellow_priority = 5;
  manager->CreateFellowController(f, 10);
  Tick();
  c->player_priority = 5.0f;
  int player_hits = 0, fellow_hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t id = c->ChooseTargetId();
    player_hits += id == Id(player);
    fellow_hits += id == Id(f);
  }
  EXPECT_EQ(player_hits + fellow_hits, 3000);
  EXPECT_NEAR(player_hits, 1500, 150);
  f->fellow_priority = 6;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(c->ChooseTargetId(), Id(f));
  // A hidden fellow does not count.
  f->hide_flags = 1;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c->ChooseTargetId(), Id(player));
}

TEST_F(ControllerTest, TokensAreSharedUpToTheLimitAndComeBackOnReleaseRestartAndDestroy) {
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(2);
  NonPlayableCharacterController* c[3];
  for (int i = 0; i < 3; ++i) c[i] = Controller(Make(static_cast<float>(i), 0), g);
  Tick();
  EXPECT_EQ(g->member_count(), 3u);
  EXPECT_EQ(c[0]->AcquireAttackToken(), 0u);
  EXPECT_EQ(c[1]->AcquireAttackToken(), 0u);
  EXPECT_EQ(c[2]->AcquireAttackToken(), 1u);
  EXPECT_EQ(c[0]->AcquireAttackToken(), 0u);  // held already
  c[0]->ResetGraph();                          // a restart gives it back
  EXPECT_EQ(c[2]->AcquireAttackToken(), 0u);
  manager->DestroyController(c[1]);  // so does destruction
  EXPECT_EQ(g->tokens_in_use(), 1u);
  EXPECT_EQ(g->member_count(), 2u);
  Tick();
  // Without a group no token is granted; a limit of 0 grants none.
  Character* lone = Make(9, 9);
  NonPlayableCharacterController* alone = Controller(lone);
  EXPECT_EQ(alone->AcquireAttackToken(), 1u);
  NonPlayableCharacterControllerGroup* none = manager->CreateControllerGroup(0);
  EXPECT_FALSE(none->TakeToken());
}

TEST_F(ControllerTest, TheGraphRunsAgainOnceAHeavyOrLightReactionIsOver) {
  using C = NonPlayableCharacterController;
  MakePlayer(0, 50);  // beyond sight: the controller stays calm
  Character* a = Make(0, 0);
  a->AddTag(qor::util::NameHashConst("ActionAcceptTag"));
  a->AddTag(qor::util::NameHashConst("AttackAcceptTag"));
  NonPlayableCharacterController* c = Controller(a);
  Tick(2);
  ASSERT_FALSE(c->HandleInterrupts(false, false));
  for (uint32_t kind : {3u, 12u, 1u}) {
    a->damage_reaction_kind = kind;
    Tick();
    EXPECT_NE(c->flags_a & (C::kAHeavyInterrupt | C::kALightInterrupt), 0) << kind;
    EXPECT_TRUE(c->HandleInterrupts(false, false)) << "the graph waits while the reaction runs (" << kind << ")";
    a->damage_reaction_kind = 0;
    Tick();
    EXPECT_EQ(c->flags_a & (C::kAHeavyInterrupt | C::kALightInterrupt), 0) << kind;
    EXPECT_FALSE(c->HandleInterrupts(false, false)) << "the reaction is over and the character accepts (" << kind << ")";
  }
}

TEST_F(ControllerTest, TerritoryAndDiscovery) {
  MakePlayer(0, 100);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  g->discovery_code = 77;
  Character* a = Make(0, 0);
  NonPlayableCharacterController* c = Controller(a, g);
  Tick();
  // No areas: everywhere is inside.
  EXPECT_TRUE(c->IsSelfInTerritory());
  const TerritoryArea areas[2] = {{50, 0, 0, 5, 2, 0}, {0, 0, 3, 4, 2, 0}};
  g->SetAreas(areas, 2);
  c->territory_cache = 0;
  EXPECT_TRUE(c->IsSelfInTerritory());
  EXPECT_FLOAT_EQ(c->nearest_area[2], 3.0f);  // the nearest centre is remembered
  a->SetActorPositionXYZ(0, 3, 0);            // above the half height
  c->territory_cache = 0;
  EXPECT_FALSE(c->IsSelfInTerritory());
  a->SetActorPositionXYZ(0, 0, 0);
  // Discovery: once per change to fighting.
  c->EnterMode(kModeCombat, false);
  for (int i = 0; i < 3; ++i) g->Update(false);
  EXPECT_EQ(g->state(), NonPlayableCharacterControllerGroup::kStateFighting);
  EXPECT_EQ(hooks.discovered, std::vector<uint32_t>{77});
  EXPECT_EQ(g->fighter_actor_id, Id(a));
  c->alert = 0.0f;
  c->ChangeModeInPlaceForTest(kModeNormal);
  g->hold_id = 5;
  g->Update(true);
  EXPECT_EQ(g->state(), NonPlayableCharacterControllerGroup::kStateCalm);
  EXPECT_EQ(g->hold_id, 0u);  // a group turning calm forgets its hold id
  EXPECT_NE(c->flags_a & NonPlayableCharacterController::kAHold, 0);
  c->EnterMode(kModeCombat, false);
  g->Update(false);
  EXPECT_EQ(hooks.discovered.size(), 2u);
}

TEST_F(ControllerTest, SightAtTheEyeNearAndFarAndTheCrowdsOneFrameDecay) {
  Character* player = MakePlayer(0, 0);
  Character* a = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* c = Controller(a, g);
  Tick();
  // At the eye: seen whatever the cone.
  player->SetActorPositionXYZ(0, 1.5f - 0.9f, 0);
  c->Perceive();
  EXPECT_FLOAT_EQ(c->perception.slots[kSlotSight].amount, kT + 1.0f);
  // Inside the near distance, in the cone: above the threshold in one update.
  player->SetActorPositionXYZ(0, 0, 1.0f);
  c->Perceive();
  EXPECT_FLOAT_EQ(c->perception.slots[kSlotSight].amount, kT + 1.0f);
  // Behind: not seen (outside the cone and the proximity radius).
  player->SetActorPositionXYZ(0, 0, -5.0f);
  c->Perceive();
  EXPECT_EQ(c->perception.slots[kSlotSight].amount, 0.0f);
  // At the far edge: the far gain x visibility x step.
  player->SetActorPositionXYZ(0, 0, 19.9f);
  c->step = 1.0f;
  c->Perceive();
  EXPECT_NEAR(c->perception.slots[kSlotSight].amount, 1.0f + 9.0f * (1.0f - (19.9f - 2.0f) / 18.0f), 0.05f);
  // A crowd group's values (wait 0, rate T) drop the alert within one update of step 1.
  g->decay[0] = 0.0f, g->decay[1] = kT;
  c->kind = kControllerCrowd;
  c->mode = kModeNormal;
  c->flags_c = 0;  // a crowd controller never holds its calm alert
  c->alert = kT;
  player->SetActorPositionXYZ(0, 0, -50.0f);
  c->Perceive();
  c->UpdateAlert();
  EXPECT_EQ(c->alert, 0.0f);
  EXPECT_EQ(c->highest_source, NonPlayableCharacterController::kNoSource);
}

// Controllers over a collision checker, so that a sense record's hearing sphere is made.
class HearingTest : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    ASSERT_TRUE(app::actor::ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
    formats::SenseParamSpec s;
    s.sight_range = 20.0f, s.cone_cosine = 0.5f, s.hearing_radius = 6.0f;
    s.enable[kSlotNoise] = 1;
    records->senses[2] = Sense(s);
    s.hearing_radius = 9.0f;
    records->senses[4] = Sense(s);
    s.enable[kSlotNoise] = 0;
    records->senses[3] = Sense(s);
    records->pursuit[11] = PursuitGraph(2);
    records->calm[21] = CalmGraph(2);
    records->pursuit[12] = PursuitGraph(99);  // no such record
    records->calm[22] = CalmGraph(99);
  }
  void TearDown() override {
    NpcFixture::TearDown();
    app::actor::ActorCollisionManager::Destroy();
  }
  // The character's hearing spheres: their count, the first one's radius and state.
  struct Hearing {
    uint32_t count = 0;
    float radius = 0.0f;
    bool shape_on = false;
    float at[3] = {};
  };
  static Hearing HearingOf(Character* c) {
    Hearing h;
    for (auto* n = c->character_status()->head; n != nullptr; n = n->next) {
      auto* s = static_cast<app::actor::ActorStatus::StatusShape*>(n);
      if (s->group != app::actor::ActorCollisionGroup::k80000) continue;
      if (h.count++ == 0) {
        auto* sphere = static_cast<zk::CollisionShapeSphere*>(s->shape);
        h.radius = sphere->GetRadius();
        h.shape_on = sphere->IsEnabled();
        sphere->GetPosition(h.at);
      }
    }
    return h;
  }

  qor::async::TaskScheduler scheduler_{2};
};

TEST_F(HearingTest, TheCurrentSenseRecordSwitchesTheHearingSphere) {
  MakePlayer(0, 50);
  Character* a = Make(3, 4);
  a->control_node.UpdateSelf();
  NonPlayableCharacterController* c = manager->CreateController(nullptr, a, ControllerCreation{11, 21, kControllerEnemy, 0});
  // The first selection, at creation.
  Hearing h = HearingOf(a);
  EXPECT_EQ(h.count, 1u);
  EXPECT_FLOAT_EQ(h.radius, 6.0f);
  EXPECT_TRUE(h.shape_on);
  EXPECT_TRUE(a->character_status()->hearing_enabled());
  // Each change of the current record (an override, then none), seen by the next pass.
  struct Step {
    uint32_t override_id;  // 0: none
    bool on;
    float radius;
  };
  const Step steps[] = {{3, false, 6.0f}, {4, true, 9.0f}, {3, false, 9.0f}, {0, true, 6.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.override_id);
    if (step.override_id != 0) {
      c->override_sense_record = SenseParams::From(records->SenseParam(step.override_id));
      c->override_sense = &c->override_sense_record;
    } else {
      c->override_sense = nullptr;
    }
    Tick();
    h = HearingOf(a);
    EXPECT_EQ(h.count, 1u);
    EXPECT_FLOAT_EQ(h.radius, step.radius);
    EXPECT_EQ(h.shape_on, step.on);
    EXPECT_EQ(a->character_status()->hearing_enabled(), step.on);
    EXPECT_FLOAT_EQ(h.at[0], 3.0f);  // on the character
    EXPECT_FLOAT_EQ(h.at[2], 4.0f);
  }
  // Without a sense record nothing is added.
  Character* b = Make(10, 0);
  manager->CreateController(nullptr, b, ControllerCreation{12, 22, kControllerEnemy, 0});
  Tick();
  EXPECT_EQ(HearingOf(b).count, 0u);
}

TEST_F(ControllerTest, StimulusReadersAndTypedGetters) {
  PerceptionRecord r;
  for (uint32_t k = 0; k < kStimulusSlotCount; ++k) r.slots[k] = {1.0f * k, 2.0f, 3.0f, 10.0f + k, 100 + k};
  r.ally_source = 42;
  for (uint32_t k = 0; k < kStimulusSlotCount; ++k) {
    float p[3];
    uint32_t priority, source;
    EXPECT_FLOAT_EQ(ReadStimulusSlot[k](r, p, &priority, &source), 10.0f + k);
    EXPECT_FLOAT_EQ(p[0], 1.0f * k);
    EXPECT_EQ(priority, 100 + k);
    EXPECT_EQ(source, k == 1 ? 42u : k);  // entry 1 reports the ally source word
  }
  Character* a = Make(0, 0);
  auto* living = new app::actor::CharacterComponentForLivingAction;
  ASSERT_TRUE(a->AddCharacterComponent(living));
  EXPECT_EQ(GetLivingActionComponent(a, app::actor::CharacterComponentForLivingAction::kRoleKey), living);
  // Found under another role's key but of another class: null.
  EXPECT_EQ(GetTalkEventComponent(a, app::actor::CharacterComponentForLivingAction::kRoleKey), nullptr);
  EXPECT_EQ(GetMaintainAltitudeComponent(a, app::actor::CharacterComponentForMaintainAltitude::kRoleKey), nullptr);
  EXPECT_EQ(GetActionTargetComponent(nullptr, 1), nullptr);
}

}  // namespace
}  // namespace npc_test
