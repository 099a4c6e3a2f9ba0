// The control manager's queues, its order of work in one tick, the notifications and the
// two parallel loops.
#include <gtest/gtest.h>

#include <thread>

#include "actors/terrain/actor_terrain_detector.h"
#include "characters/mob_character.h"
#include "entity/camera/camera_manager.h"
#include "stage/gimmicks/gimmick_links.h"
#include "npc_fixture.h"

namespace npc_test {
namespace {

using ManagerTest = NpcFixture;

TEST_F(ManagerTest, RequestsTakeEffectAtTheNextTickNewestFirstAndRemovalSwapsInTheLast) {
  Character* a = Make(0, 0);
  Character* b = Make(1, 0);
  Character* c = Make(2, 0);
  NonPlayableCharacterController* ca = Controller(a);
  NonPlayableCharacterController* cb = Controller(b);
  NonPlayableCharacterController* cc = Controller(c);
  EXPECT_EQ(manager->controller_count(), 0u);
  Tick();
  ASSERT_EQ(manager->controller_count(), 3u);
  // Newest first: the last request got index 0.
  EXPECT_EQ(manager->controller(0), cc);
  EXPECT_EQ(manager->controller(2), ca);
  // Removing the middle one moves the last into its place.
  manager->DestroyController(cc);
  Tick();
  ASSERT_EQ(manager->controller_count(), 2u);
  EXPECT_EQ(manager->controller(0), ca);
  EXPECT_EQ(ca->index, 0);
  EXPECT_EQ(manager->controller(1), cb);
}

TEST_F(ManagerTest, PhotoModeMeasuresItsFocusBaseFromThePlayer) {
  MakePlayer(0, 30);  // the entry point is the origin: no view camera
  manager->SetSuspendBits(CharacterControlManager::kSuspendPhoto, true);
  Tick(2);  // requested, then entered
  ASSERT_EQ(manager->photo_mode().state(), PhotoModeControl::kActive);
  EXPECT_FLOAT_EQ(manager->photo_mode().focus_distance(), 30.0f - 5.0f);
  manager->SetSuspendBits(CharacterControlManager::kSuspendPhoto, false);
  Tick();
}

TEST_F(ManagerTest, CreatedAndDestroyedInOneFrameIsNeverListedAndADoubleDestroyIsIgnored) {
  Character* a = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* ca = Controller(a, g);
  manager->DestroyController(ca);
  manager->DestroyController(ca);  // the second request is dropped
  manager->DestroyControllerGroup(g);
  manager->DestroyControllerGroup(g);
  Tick();  // ASan: each object deleted exactly once
  EXPECT_EQ(manager->controller_count(), 0u);
  EXPECT_EQ(manager->group_count(), 0u);
  // A listed controller destroyed twice is deleted once as well.
  NonPlayableCharacterController* again = Controller(a);
  Tick();
  ASSERT_EQ(manager->controller_count(), 1u);
  manager->DestroyController(again);
  manager->DestroyController(again);
  Tick();
  EXPECT_EQ(manager->controller_count(), 0u);
}

TEST_F(ManagerTest, TheSuspensionMaskStopsBothLoopsAndItsLowBitsSuspendEveryController) {
  MakePlayer(0, 5);
  Character* a = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* ca = Controller(a, g);
  Tick();
  const float clock = ca->clock;
  EXPECT_GT(clock, 0.0f);
  const struct {
    uint32_t bits;
    bool suspended;
  } cases[] = {{CharacterControlManager::kSuspendBlocking, true}, {CharacterControlManager::kSuspendPhoto, false}};
  for (const auto& k : cases) {
    ca->suspended = 0;
    manager->SetSuspendBits(k.bits, true);
    Tick(3);
    EXPECT_EQ(ca->clock, clock) << k.bits;  // no update ran
    EXPECT_EQ(ca->suspended != 0, k.suspended) << k.bits;
    manager->SetSuspendBits(k.bits, false);
  }
  Tick();
  EXPECT_GT(ca->clock, clock);
}

TEST_F(ManagerTest, FogBitsFollowTheSphereAndRadiusZeroClearsThem) {
  Character* player = MakePlayer(0, 0);
  Character* inside = Make(1, 0);
  Character* outside = Make(30, 0);
  for (Character* c : {inside, outside}) {
    ActorNotification n{c, Id(c)};
    manager->OnNotification(kNotifyActorInstantiate, &n);
  }
  // The player outside the fog: each target by its own position.
  FogOrder fog{{0, 0, 0}, 5.0f};
  player->SetActorPositionXYZ(20, 0, 0);
  manager->OnNotification(kNotifyFogOrder, &fog);
  Tick();
  EXPECT_NE(inside->control_flags & Character::kControlInBossFog, 0u);
  EXPECT_EQ(outside->control_flags & Character::kControlInBossFog, 0u);
  EXPECT_EQ(player->control_flags & Character::kControlInBossFog, 0u);
  // The player inside: every target counts as inside.
  player->SetActorPositionXYZ(0, 0, 0);
  Tick();
  EXPECT_NE(outside->control_flags & Character::kControlInBossFog, 0u);
  EXPECT_NE(player->control_flags & Character::kControlInBossFog, 0u);
  // Radius 0: no fog, every bit the walk reaches cleared.
  FogOrder none{{0, 0, 0}, 0.0f};
  manager->OnNotification(kNotifyFogOrder, &none);
  Tick();
  for (Character* c : {player, inside, outside}) EXPECT_EQ(c->control_flags & Character::kControlInBossFog, 0u);
  // A discarded target is no longer walked.
  ActorNotification gone{outside, Id(outside)};
  manager->OnNotification(kNotifyActorDiscard, &gone);
  manager->OnNotification(kNotifyFogOrder, &fog);
  Tick();
  EXPECT_EQ(outside->control_flags & Character::kControlInBossFog, 0u);
}

TEST_F(ManagerTest, AnEngagedCharacterOutsideTheFogRaisesTheDetectionFlagAlsoWithoutFog) {
  Character* player = MakePlayer(20, 0);
  Character* e = Make(1, 0);
  e->current_action_set = e->requested_action_set = 1;  // fighting from its creation
  NonPlayableCharacterController* c = Controller(e, manager->CreateControllerGroup(1));
  FogOrder fog{{0, 0, 0}, 5.0f};
  manager->OnNotification(kNotifyFogOrder, &fog);
  Tick();
  ASSERT_TRUE(c->IsEngaged());
  EXPECT_FALSE(manager->detected_outside_fog()) << "inside the sphere";
  e->SetActorPositionXYZ(30, 0, 0);
  Tick();
  EXPECT_TRUE(manager->detected_outside_fog());
  player->SetActorPositionXYZ(0, 0, 0);
  Tick();
  EXPECT_FALSE(manager->detected_outside_fog()) << "the player in the fog: everyone counts as inside";
  FogOrder none{{0, 0, 0}, 0.0f};
  manager->OnNotification(kNotifyFogOrder, &none);
  Tick();
  ASSERT_TRUE(c->IsEngaged());
  EXPECT_TRUE(manager->detected_outside_fog()) << "no fog: no one is inside";
}

TEST_F(ManagerTest, AUnionActionOrderLivesOneTickAndOnlyAcceptedKindsAreTaken) {
  for (uint32_t kind : {1u, 2u, 4u, 8u, 16u, 32u}) EXPECT_TRUE(manager->AcceptsNotification(kind));
  for (uint32_t kind : {0u, 3u, 64u, 128u}) EXPECT_FALSE(manager->AcceptsNotification(kind));
  Character* a = Make(0, 0);
  UnionActionOrder order{Id(a), 10.0f};
  manager->OnNotification(kNotifyUnionActionOrder, &order);
  EXPECT_EQ(manager->union_actor_id(), Id(a));
  Tick();
  EXPECT_EQ(manager->union_actor_id(), 0u);
}

TEST_F(ManagerTest, TargetNotificationsFromFourThreadsAllArrive) {
  std::vector<Character*> actors;
  for (int i = 0; i < 64; ++i) actors.push_back(Make(static_cast<float>(i), 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 64; i += 4) {
        ActorNotification n{actors[i], Id(actors[i])};
        manager->OnNotification(kNotifyActorInstantiate, &n);
        if (i % 8 == 0) manager->OnNotification(kNotifyActorDiscard, &n);
        // Requests too come from any thread.
        if (i % 16 == 1) manager->DestroyController(Controller(actors[i]));
      }
    });
  }
  for (auto& th : threads) th.join();
  FogOrder fog{{0, 0, 0}, 1000.0f};
  manager->OnNotification(kNotifyFogOrder, &fog);
  Tick();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ((actors[i]->control_flags & Character::kControlInBossFog) != 0, i % 8 != 0) << i;
  }
  EXPECT_EQ(manager->controller_count(), 0u);
}

}  // namespace
}  // namespace npc_test

namespace npc_test {
namespace {

TEST_F(ManagerTest, TheAlarmAsksForAPursuingLivingControllerOfItsShareId) {
  MakePlayer(0, 50);
  Character* a = Make(0, 0);
  NonPlayableCharacterController* c = Controller(a);
  Tick();
  c->share_id = 9;
  // The alarm gimmick asks through its control link, which the manager installs.
  app::game::action::GimmickControlLink* link = app::game::action::GetGimmickControlLink();
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(link->IsAlarmEngaged(9));  // calm
  c->mode = kModeReturn;
  EXPECT_TRUE(link->IsAlarmEngaged(9));
  EXPECT_FALSE(link->IsAlarmEngaged(8));
  a->character_status()->hit_points.current = 0;  // dead
  EXPECT_FALSE(link->IsAlarmEngaged(9));
  // A manager that goes leaves no link behind; a newer one's link stays.
  {
    CharacterControlManager other(nullptr, nullptr, nullptr);
    EXPECT_NE(app::game::action::GetGimmickControlLink(), link);
  }
  EXPECT_EQ(app::game::action::GetGimmickControlLink(), nullptr);
}

// A crowd character offers the talk the talk manager selects for its talk event keys:
// its conversation (talk event id, 0, kind 1) and its partner talk (0, second word, kind 0).
TEST_F(ManagerTest, CrowdTalksAreTheTalkManagersSelectionForTheTalkEventKeys) {
  MakePlayer(0, 0);
  struct Row {
    uint32_t event_id, second;
    uint32_t offered, partner;
  } rows[] = {{44, 45, 901, 902}, {46, 0, 0, 0}, {0, 45, 0, 902}};
  hooks.selectable = {{44, 0, 1, 901}, {0, 45, 0, 902}, {0, 44, 0, 999}, {45, 0, 1, 998}};
  for (const Row& row : rows) {
    auto mob = std::make_unique<app::actor::MobCharacter>("mob", 0, 0, 0, 1u);
    mob->SetActorPositionXYZ(3, 0, 0);
    auto* te = new app::actor::CharacterComponentForTalkEvent;
    te->talk_event_id = row.event_id;
    te->second_word = row.second;
    mob->AddCharacterComponent(te);
    NonPlayableCharacterController* c = Controller(mob.get(), nullptr, kControllerCrowd);
    ++hooks.talk_counter;  // a changed counter reloads the talks
    Tick();
    EXPECT_EQ(c->GetTalkId(hooks.talk_counter), row.offered) << row.event_id;
    EXPECT_EQ(c->partner_talk, row.partner) << row.event_id;
    manager->DestroyController(c);
    Tick();
  }
}

TEST_F(ManagerTest, TalkCharactersAreTheNearestCrowdCharacterWithTheTalkEvent) {
  Character* player = MakePlayer(0, 0);
  std::vector<std::unique_ptr<app::actor::MobCharacter>> mobs;
  NonPlayableCharacterController* controllers[2];
  for (int i = 0; i < 2; ++i) {
    mobs.push_back(std::make_unique<app::actor::MobCharacter>("mob", 0, 0, 0, static_cast<uint32_t>(i)));
    app::actor::MobCharacter* m = mobs.back().get();
    m->SetActorPositionXYZ(static_cast<float>(3 + 3 * i), 0, 0);
    m->AddCharacterComponent(new app::actor::CharacterComponentForLivingAction);
    auto* te = new app::actor::CharacterComponentForTalkEvent;
    te->talk_event_id = 44;
    m->AddCharacterComponent(te);
    controllers[i] = Controller(m, nullptr, kControllerCrowd);
  }
  Tick();
  EXPECT_EQ(manager->FindTalkCharacter(44), mobs[0].get());
  player->SetActorPositionXYZ(9, 0, 0);
  Tick();
  EXPECT_EQ(manager->FindTalkCharacter(44), mobs[1].get());
  EXPECT_EQ(manager->FindTalkCharacter(45), nullptr);
  // Talk control takes the talk characters' requests over, and pauses the player's terrain
  // detector (it grabs no edge while talking) until the talk ends.
  auto* detector = new app::actor::ActorTerrainDetector;
  player->AddComponent(detector);
  auto* living = mobs[1]->FindComponent<app::actor::CharacterComponentForLivingAction>();
  living->talk_motion_key = 9;
  const uint32_t ids[] = {44};
  manager->BeginTalkControl(ids, 1, false);
  EXPECT_NE(living->living_state, 0u);
  EXPECT_EQ(living->talk_motion_key, 0u) << "its motion request is cleared";
  EXPECT_EQ(detector->pause_reasons, 4u);
  manager->VisitTalkCharacter(44, [&](Character* c) { EXPECT_EQ(c, mobs[1].get()); });
  living->talk_motion_key = 9;
  manager->EndTalkControl(ids, 1, false);
  EXPECT_EQ(living->living_state, 0u);
  EXPECT_EQ(living->talk_motion_key, 0u);
  EXPECT_EQ(detector->pause_reasons, 0u);
  // A talk's motion and expression keys reach the talk character's living action.
  manager->SetTalkMotion(44, 0xEDC5F0E8u);
  manager->SetTalkExpression(44, 0x1234u);
  EXPECT_EQ(living->talk_motion_key, 0xEDC5F0E8u);
  EXPECT_EQ(living->talk_expression_key, 0x1234u);
  EXPECT_EQ(living->expression_changed, 1u);
  manager->SetTalkMotion(45, 7);  // no such character
  manager->ClearTalkExpressions();
  EXPECT_EQ(living->talk_expression_key, 0u);
  EXPECT_EQ(living->talk_motion_key, 0xEDC5F0E8u);
  living->living_state = 0x77u;
  manager->ClearTalkMotions();
  EXPECT_EQ(living->talk_motion_key, 0u) << "the motion request, not the state";
  EXPECT_EQ(living->living_state, 0x77u);
  for (NonPlayableCharacterController* c : controllers) manager->DestroyController(c);
  Tick();
}

TEST_F(ManagerTest, WithoutAPlayerTalkCharactersAreTheNearestToTheViewCamera) {
  core::CameraManager cameras(2, 9, nullptr);
  CharacterControlManager local(nullptr, &cameras, nullptr, std::make_unique<Records>());
  std::vector<std::unique_ptr<app::actor::MobCharacter>> mobs;
  std::vector<NonPlayableCharacterController*> controllers;
  for (float x : {3.0f, 9.0f}) {
    mobs.push_back(std::make_unique<app::actor::MobCharacter>("mob", 0, 0, 0, 0u));
    app::actor::MobCharacter* m = mobs.back().get();
    m->SetActorPositionXYZ(x, 0, 0);
    m->AddCharacterComponent(new app::actor::CharacterComponentForLivingAction);
    auto* te = new app::actor::CharacterComponentForTalkEvent;
    te->talk_event_id = 44;
    m->AddCharacterComponent(te);
    controllers.push_back(local.CreateController(nullptr, m, ControllerCreation{10, 20, kControllerCrowd, 0}));
  }
  local.UpdateBehavior(1.0f / 60.0f);
  EXPECT_EQ(local.FindTalkCharacter(44), mobs[0].get()) << "no player and no view: from the origin";
  cameras.CreateFixedCamera(0);
  const float eye[3] = {10, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  cameras.CallCameraSetup(0, eye, target, up);
  cameras.SetViewCamera(0, 0, 0.0f, 0);
  cameras.Update(0.0f);
  EXPECT_EQ(local.FindTalkCharacter(44), mobs[1].get()) << "from the camera of view 0";
  for (NonPlayableCharacterController* c : controllers) local.DestroyController(c);
  local.UpdateBehavior(1.0f / 60.0f);
}

// A controlled character stops following the player's camera, and its controller's move
// request reaches its behaviours as its MoveInput, relative to its facing.
TEST_F(ManagerTest, ControllersUnbindTheCameraAndTurnTheirMoveRequestIntoTheMoveInput) {
  Character* a = Make(0, 0);
  auto* bind = new app::actor::ActorComponentForBindCamera;
  bind->camera_mode = 0;
  ASSERT_TRUE(a->AddComponent(bind));
  auto* sa = new app::actor::ActorComponentForStandardAction;
  auto* input = new app::actor::ActorComponentForMoveInput;
  ASSERT_TRUE(a->AddComponent(sa));
  ASSERT_TRUE(a->AddComponent(input));
  NonPlayableCharacterController* c = Controller(a);
  EXPECT_EQ(bind->camera_mode, app::actor::ActorComponentForBindCamera::kUnbound);
  app::actor::SetActorYaw(a, 1.0f);
  sa->move_amount = 0.4f, sa->move_yaw = -3.0f;
  c->WriteMoveInput();
  EXPECT_FLOAT_EQ(input->input_level, 0.4f);
  EXPECT_FLOAT_EQ(input->input_world_yaw, -3.0f);
  EXPECT_NEAR(input->input_angle, -4.0f + 2.0f * 3.14159265f, 1e-5f) << "wrapped into (-pi, pi]";
  c->ClearRequests();
  EXPECT_EQ(input->input_level, 0.0f) << "a controller that does not run leaves it standing";
}

}  // namespace
}  // namespace npc_test
