// NPC controllers: creation in battle, the crowd's calm, the choice of target, the
// groups' tokens and discovery, perception and alert, and the stimulus readers.
#include <gtest/gtest.h>

#include "characters/playable_character.h"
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
