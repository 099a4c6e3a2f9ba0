// The action world's answers to character control: enemy members, groups and crowds from
// the world's managers, the stage's location points, the nearby actor's interaction, the
// talks and cut scenes of the story services and the character events' scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/actor_component.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/event_actor.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "formats/placement_writers.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/streaming/stage_manager.h"
#include "support/bare_action_world.h"
#include "support/fake_script_services.h"
#include "support/fake_story_services.h"
#include "world/action/control_world_hooks_adapter.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/enemies/move_route.h"
#include "world/enemy_placement_builder.h"

namespace app::game::action {
namespace {

class Members : public EnemyCharacterFactory {
 public:
  actor::Character* Create(std::string_view name, uint32_t hash, uint32_t character_id, int32_t index,
                           uint32_t group_id, uint8_t byte, uint32_t flag) override {
    auto* c = new actor::EnemyCharacter(name, hash, character_id, static_cast<uint32_t>(index), group_id, byte, flag);
    if (c->character_status() != nullptr) c->character_status()->hit_points.current = 100;
    return c;
  }
  bool IsLoaded(const actor::Character*) const override { return true; }
  void Discard(actor::Character* c) override { delete c; }
};

class ControlWorldHooksAdapterTest : public ::testing::Test {
 protected:
  ControlWorldHooksAdapterTest() {
    services_.stage = &stage_;
    services_.database = &database_;
    world_ = std::make_unique<test_support::BareActionWorld>(services_);
    core::EntitySystem::Get()->ReserveEntities(64);  // actor ids
    hooks_ = GetControlWorldHooks();
  }
  // The character managers' step: the control, enemy and crowd managers; the members
  // come from a factory of plain enemy characters.
  EnemyManager* BuildManagers() {
    system::LayerStepKey key = kStepAttachStage;
    (*world_)->GetNextStep(key, system::kWorldPhaseLoad);
    EnemyManager* enemies = (*world_)->enemies();
    if (enemies == nullptr) return nullptr;
    EnemyManagerServices s = enemies->services();
    s.factory = &members_;
    // Members need no records and no controllers here.
    s.database = nullptr;
    s.control = nullptr;
    enemies->SetServices(s);
    return enemies;
  }
  static void MovePlayer(EnemyManager* enemies, float x) {
    const float p[3] = {x, 0.0f, 0.0f};
    enemies->SetPlayerPosition(p);
  }

  game::StageManager stage_{nullptr, nullptr, nullptr};
  system::Database database_{qor::memory::StaticAllocator()};
  ActionWorldServices services_;
  Members members_;
  std::unique_ptr<test_support::BareActionWorld> world_;
  ControlWorldHooks* hooks_ = nullptr;
};

// A controller made before its route's chunk came in binds the route at the control
// manager's first tick after the hand-over.
TEST_F(ControlWorldHooksAdapterTest, ARouteHandedOverLaterIsBoundAtTheNextTick) {
  ASSERT_NE(BuildManagers(), nullptr);
  CharacterControlManager* control = (*world_)->control();
  system::MoveRouteRegistry* routes = (*world_)->move_routes();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(routes, nullptr);
  auto* character = new actor::EnemyCharacter("EnemyCharacter0", qor::util::NameHash("EnemyCharacter0"), 2, 0, 1, 0, 0);
  ControllerCreation values;
  values.route_id = 0x9101;
  NonPlayableCharacterController* controller = control->CreateController(nullptr, character, values);
  ASSERT_NE(controller, nullptr);
  control->UpdateBehavior(1.0f / 60.0f);
  EXPECT_EQ(controller->route, nullptr) << "no such route yet";
  const std::vector<uint8_t> image = formats::BuildMrlc({{0x9101, false, {{3, 0, -12, 0}, {-3, 0, -12, 0}}}});
  const float zero[3] = {0, 0, 0};
  ASSERT_EQ(routes->AddLocatedRoutes(image.data(), image.size(), zero), 1u);
  control->UpdateBehavior(1.0f / 60.0f);
  EXPECT_EQ(controller->route, routes->Find(0x9101));
  control->DestroyController(controller);
  control->UpdateBehavior(1.0f / 60.0f);
  delete character;
}

TEST_F(ControlWorldHooksAdapterTest, MembersGroupsAndCrowdsComeFromTheWorldsManagers) {
  ASSERT_NE(hooks_, nullptr);
  float p[3];
  EXPECT_EQ(hooks_->CountPresentEnemyMembers(), -1) << "no enemy manager yet";
  EXPECT_FALSE(hooks_->GetGroupPosition(3, p));
  EXPECT_FALSE(hooks_->GetMobPosition(0x77, p));

  EnemyManager* enemies = BuildManagers();
  ASSERT_NE(enemies, nullptr);
  testing::GroupSpec g;
  g.id = 3;
  g.members = {testing::MemberSpec{{1, 0, 0}}, testing::MemberSpec{{2, 0, 0}}};
  const std::vector<uint8_t> image = testing::BuildEnlc({g});
  const float zero[3] = {0, 0, 0};
  ASSERT_TRUE(enemies->AddLocatedGroups(image.data(), image.size(), zero));
  EXPECT_EQ(hooks_->CountPresentEnemyMembers(), 0);
  MovePlayer(enemies, 0.0f);
  for (int i = 0; i < 8 && enemies->CountPresentMembers() < 2; ++i) enemies->Update(1.0f / 60);
  ASSERT_EQ(hooks_->CountPresentEnemyMembers(), 2);

  EnemyGroup* group = enemies->FindGroup(3);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->active.size(), 2u);
  const uint32_t member = core::AcquireActorId(group->active[1]->character);
  ASSERT_NE(member, 0u);
  actor::Gimmick stranger{actor::GimmickSpawnData{}};
  const uint32_t other = core::AcquireActorId(&stranger);
  struct Case {
    uint32_t id;
    bool present;
  } cases[] = {{member, true}, {other, false}, {0, false}, {0xFFFFu, false}};
  for (const Case& c : cases) EXPECT_EQ(hooks_->IsMemberPresent(c.id), c.present) << c.id;
  ASSERT_TRUE(hooks_->GetGroupPosition(3, p));
  float expected[3];
  ASSERT_TRUE(enemies->GetGroupPosition(expected, 3));
  EXPECT_FLOAT_EQ(p[0], expected[0]);
  EXPECT_FALSE(hooks_->GetGroupPosition(4, p));

  // Walking away releases the members: none is present any more.
  MovePlayer(enemies, 50.0f);
  enemies->Update(1.0f / 60);
  EXPECT_FALSE(hooks_->IsMemberPresent(member));
  EXPECT_EQ(hooks_->CountPresentEnemyMembers(), 0);

  // A crowd character not spawned yet answers with its placement.
  testing::MobGroupSpec crowd;
  crowd.centre[0] = 500;
  crowd.mobs = {testing::MobSpec{{501, 2, 3}, 0x77}};
  const std::vector<uint8_t> mobs = testing::BuildMblc({crowd});
  ASSERT_TRUE((*world_)->mobs()->AddLocatedMobs(mobs.data(), mobs.size(), zero));
  ASSERT_TRUE(hooks_->GetMobPosition(0x77, p));
  EXPECT_FLOAT_EQ(p[0], 501.0f);
  EXPECT_FALSE(hooks_->GetMobPosition(0x78, p));
}

// The control's workers ask while the enemy manager's tick spawns and releases members.
TEST_F(ControlWorldHooksAdapterTest, MemberQueriesRunBesideTheEnemyTick) {
  EnemyManager* enemies = BuildManagers();
  ASSERT_NE(enemies, nullptr);
  testing::GroupSpec g;
  g.members.assign(4, testing::MemberSpec{});
  const std::vector<uint8_t> image = testing::BuildEnlc({g});
  const float zero[3] = {0, 0, 0};
  ASSERT_TRUE(enemies->AddLocatedGroups(image.data(), image.size(), zero));
  std::atomic<bool> stop{false};
  std::atomic<int32_t> most{0};
  std::thread worker([&] {
    float p[3];
    while (!stop.load()) {
      const int32_t n = hooks_->CountPresentEnemyMembers();
      if (n > most.load()) most.store(n);
      hooks_->IsMemberPresent(1);
      hooks_->GetGroupPosition(1, p);
    }
  });
  for (int round = 0; round < 20; ++round) {
    MovePlayer(enemies, round % 2 == 0 ? 0.0f : 50.0f);
    for (int i = 0; i < 8; ++i) enemies->Update(1.0f / 60);
    EXPECT_EQ(hooks_->CountPresentEnemyMembers(), round % 2 == 0 ? 4 : 0) << round;
  }
  stop.store(true);
  worker.join();
  EXPECT_LE(most.load(), 4);
}

TEST_F(ControlWorldHooksAdapterTest, LocationPointsAreCopiedWithTheirRotationBits) {
  float out[4][4];
  const float centre[3] = {0, 0, 0};
  EXPECT_EQ(hooks_->CollectLocationPoints(centre, 50.0f, 50.0f, out, 4), 0u) << "none registered";
  float yaw = 1.25f;
  uint32_t bits;
  std::memcpy(&bits, &yaw, 4);
  const game::LocationPoint points[] = {
      {3, 1, 4, bits}, {0, 60, 0, 7}, {80, 0, 0, 8}, {-10, -5, 2, 9}, {1, 0, 1, 10}};
  ASSERT_TRUE(stage_.location_points().Register(0x10, 5, points));
  ASSERT_EQ(hooks_->CollectLocationPoints(centre, 50.0f, 50.0f, out, 4), 3u) << "in the cylinder only";
  EXPECT_FLOAT_EQ(out[0][0], 3.0f);
  EXPECT_FLOAT_EQ(out[0][2], 4.0f);
  EXPECT_FLOAT_EQ(out[0][3], 1.25f) << "the rotation word as the float it holds";
  EXPECT_FLOAT_EQ(out[1][1], -5.0f);
  EXPECT_EQ(hooks_->CollectLocationPoints(centre, 50.0f, 50.0f, out, 2), 2u) << "at most max";
  EXPECT_EQ(hooks_->CollectLocationPoints(centre, 50.0f, 50.0f, out, 0), 0u);
  stage_.location_points().Unregister(0x10);
}

TEST_F(ControlWorldHooksAdapterTest, TheNearbyActorsInteractionAndItsInputBits) {
  // No stage field: nothing nearby.
  const float at[3] = {0, 0, 0}, facing[3] = {0, 0, 1};
  NearbyPoint points[4];
  uint32_t listed = 7;
  EXPECT_EQ(hooks_->FindNearbyInteractionPoint(at, 100.0f, 0.5f, facing, points, 4, &listed), 0u);
  EXPECT_EQ(listed, 0u);

  actor::GimmickSpawnData spawn;
  actor::Gimmick gimmick(spawn);
  gimmick.interaction_kind = 3;
  const uint32_t id = core::AcquireActorId(&gimmick);
  NearbyInteraction n = ControlWorldHooksAdapter::DescribeNearbyActor(id);
  EXPECT_EQ(n.actor_id, id);
  EXPECT_EQ(n.interaction_type, 0u) << "a new gimmick's words are set";
  gimmick.RemoveDisableFlags(core::kReasonNotActivated | core::kReasonOutOfRange);
  ASSERT_EQ(gimmick.inactive_words(), 0u);
  n = ControlWorldHooksAdapter::DescribeNearbyActor(id);
  EXPECT_EQ(n.interaction_type, 3u);
  EXPECT_FLOAT_EQ(n.access_value, 0.0f) << "no access lock";

  const float times[3] = {1.0f, 1.0f, 1.0f};
  gimmick.OnParamMessage(qor::util::NameHash("AccessLockSetting"), times, sizeof times);
  ASSERT_NE(gimmick.access_lock(), nullptr);
  gimmick.access_lock()->progress = 0.25f;
  EXPECT_FLOAT_EQ(ControlWorldHooksAdapter::DescribeNearbyActor(id).access_value, 0.0f) << "its lock is not running";
  gimmick.access_lock()->active = 1;
  EXPECT_FLOAT_EQ(ControlWorldHooksAdapter::DescribeNearbyActor(id).access_value, 0.25f);
  gimmick.AddHideFlags(1);
  EXPECT_EQ(ControlWorldHooksAdapter::DescribeNearbyActor(id).interaction_type, 0u) << "hidden";
  EXPECT_EQ(ControlWorldHooksAdapter::DescribeNearbyActor(0xFFFFu).actor_id, 0u);

  // The interaction's press reaches the gimmick's StandardAction word.
  auto* action = gimmick.FindComponent<actor::ActorComponentForStandardAction>();
  ASSERT_NE(action, nullptr);
  action->flag_word = 0x100;
  hooks_->SetActorInputBits(id, 0x1);
  EXPECT_EQ(action->flag_word, 0x101u);
  hooks_->SetActorInputBits(0xFFFFu, 0x1);
  hooks_->SetActorInputBits(0, 0x1);
}

// The characters' part of the nearby search: who is listed, who is chosen, and a nearer
// gimmick's answer that stands.
TEST_F(ControlWorldHooksAdapterTest, TheNearbySearchListsAndChoosesTheCharactersThatOfferAnInteraction) {
  struct Placed {
    float x, z;
    uint32_t type;
    bool hidden;
  };
  // The hero stands at the origin facing +z; the search reaches 10 with a facing cosine of 0.5.
  const Placed placed[] = {
      {0.0f, 4.0f, 1, false},   // in front, in range
      {0.0f, 2.0f, 1, true},    // nearer, but hidden: offers nothing
      {3.0f, -1.0f, 2, false},  // nearer still, behind the hero's facing: listed, not chosen
      {0.0f, 12.0f, 1, false},  // out of range
      {1.0f, 1.0f, 0, false},   // offers no interaction
  };
  std::vector<std::unique_ptr<actor::EventActor>> actors;
  std::vector<uint32_t> ids;
  for (const Placed& p : placed) {
    auto a = std::make_unique<actor::EventActor>(1, 1, 0, 0, 0, nullptr, nullptr);
    const float at[3] = {p.x, 0.0f, p.z};
    core::SetActorPosition(a.get(), at);
    a->interaction_type = p.type;
    // Placed and shown, as its spawner leaves it.
    a->RemoveDisableFlags(0xFFFF);
    a->RemoveSuspendFlags(0xFFFF);
    a->RemoveHideFlags(0xFFFF);
    if (p.hidden) a->AddHideFlags(1);
    ids.push_back(core::AcquireActorId(a.get()));
    actors.push_back(std::move(a));
  }
  const float origin[3] = {0, 0, 0}, facing[3] = {0, 0, 1};
  NearbyPoint points[8];
  uint32_t listed = 0;
  const uint32_t chosen = ControlWorldHooksAdapter::ChooseNearbyCharacter(
      ids.data(), static_cast<uint32_t>(ids.size()), origin, 10.0f, 0.5f, facing, points, 8, &listed, 0, 3.4e38f);
  EXPECT_EQ(chosen, ids[0]);
  ASSERT_EQ(listed, 2u) << "the two that offer an interaction in range";
  EXPECT_FLOAT_EQ(points[0].d2, 10.0f) << "nearest first";
  EXPECT_EQ(points[0].kind, 2u);
  EXPECT_FLOAT_EQ(points[1].position[2], 4.0f);

  // A wider facing takes the nearer one behind; a nearer gimmick's answer stands; the
  // list keeps the points already in it and its capacity.
  listed = 0;
  EXPECT_EQ(ControlWorldHooksAdapter::ChooseNearbyCharacter(ids.data(), 3, origin, 10.0f, -1.0f, facing, points, 8,
                                                            &listed, 0, 3.4e38f),
            ids[2]);
  points[0] = NearbyPoint{{0, 0, 1}, 1.0f, 3};
  listed = 1;
  EXPECT_EQ(ControlWorldHooksAdapter::ChooseNearbyCharacter(ids.data(), 1, origin, 10.0f, 0.5f, facing, points, 8,
                                                            &listed, 0x99, 1.0f),
            0x99u);
  EXPECT_EQ(listed, 2u);
  EXPECT_EQ(points[0].kind, 3u);
  listed = 0;
  ControlWorldHooksAdapter::ChooseNearbyCharacter(ids.data(), 3, origin, 10.0f, 0.5f, facing, points, 1, &listed, 0,
                                                  3.4e38f);
  EXPECT_EQ(listed, 1u);
  // The search answers what the chosen character offers.
  EXPECT_EQ(hooks_->DescribeInteraction(ids[0]).interaction_type, 1u);
  EXPECT_EQ(hooks_->DescribeInteraction(ids[1]).interaction_type, 0u) << "hidden";
}

TEST_F(ControlWorldHooksAdapterTest, ABaseStageRequestIsTheDatabasesStageWord) {
  hooks_->RequestBaseStage(0x5A);
  qor::async::ScopedCriticalSection hold(database_.lock());
  EXPECT_EQ(database_.save_data().slot_data().general.current_stage, 0x5Au);
}

TEST_F(ControlWorldHooksAdapterTest, TalksAndCutScenesGoThroughTheStoryServices) {
  // Without story services: no talk, no cut scene, and none left to end.
  EXPECT_EQ(hooks_->TalkCounter(), 0u);
  EXPECT_FALSE(hooks_->RequestTalk(0x40));
  EXPECT_FALSE(hooks_->IsTalkRunning(0x40));
  EXPECT_EQ(hooks_->ActiveCutSceneId(), 0u);
  EXPECT_FALSE(hooks_->IsCutSceneStarted());
  EXPECT_TRUE(hooks_->IsCutSceneEnded());
  hooks_->OnGroupDiscovered(5);

  testing::FakeStoryServices story;
  story.talk_counter = 7;
  EXPECT_EQ(hooks_->TalkCounter(), 7u);
  ASSERT_TRUE(hooks_->RequestTalk(0x40));
  EXPECT_EQ(story.log.back(), "RequestTalk(64,0)") << "a talk of type 0";
  EXPECT_TRUE(story.last_talk_auto_start);
  EXPECT_EQ(story.last_talk_mode, 0u);
  story.refuse_talks = true;
  EXPECT_FALSE(hooks_->RequestTalk(0x41)) << "the talk manager did not queue it";
  const size_t calls = story.log.size();
  EXPECT_FALSE(hooks_->RequestTalk(0));
  EXPECT_EQ(story.log.size(), calls) << "no talk 0 is asked for";
  story.talking = {0x40};
  EXPECT_TRUE(hooks_->IsTalkRunning(0x40));
  EXPECT_FALSE(hooks_->IsTalkRunning(0x41));
  story.active_cut_scene = 0x31;
  story.cut_scene_started = true;
  story.cut_scene_ended = false;
  EXPECT_EQ(hooks_->ActiveCutSceneId(), 0x31u);
  EXPECT_TRUE(hooks_->IsCutSceneStarted());
  EXPECT_FALSE(hooks_->IsCutSceneEnded());
  hooks_->OnGroupDiscovered(5);
  EXPECT_EQ(story.log.back(), "OnGroupDiscovered(5)");
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(ControlWorldHooksAdapterTest, EventScriptsAreNumberedHandlesRemovedOnceEnded) {
  const float at[3] = {6, 2, 3};
  EXPECT_EQ(hooks_->StartEventCutScene(0x31, at, Bits(0.5f)), 0u) << "no script services";

  testing::FakeScriptServices scripts;
  const uint32_t first = hooks_->StartEventCutScene(0x31, at, Bits(0.5f));
  ASSERT_NE(first, 0u);
  ASSERT_EQ(scripts.log.size(), 1u);
  EXPECT_EQ(scripts.log[0], "StartCutSceneScript(49,6,0,2,4294967295,0,49,noskip)") << "grouped by the cut scene";
  EXPECT_FLOAT_EQ(scripts.last_position[2], 3.0f);
  EXPECT_FLOAT_EQ(scripts.last_rotation[0], 0.0f);
  EXPECT_FLOAT_EQ(scripts.last_rotation[1], 0.5f) << "the rotation word is the yaw";
  EXPECT_FLOAT_EQ(scripts.last_rotation[2], 0.0f);
  EXPECT_FALSE(hooks_->IsEventScriptWaiting(first));
  hooks_->CancelEventScript(first);
  EXPECT_EQ(scripts.log.back(), "CancelScript(1)");

  // Dropped while it still runs (its cancel): it is removed once it waits, not before.
  hooks_->DropEventScript(first);
  EXPECT_EQ(scripts.log.back(), "CancelScript(1)");
  EXPECT_TRUE(hooks_->IsEventScriptWaiting(first)) << "the handle is gone";
  hooks_->CancelEventScript(first);
  EXPECT_EQ(scripts.log.size(), 2u) << "a gone handle reaches no script";
  scripts.Finish(1);
  const uint32_t second = hooks_->StartEventCutScene(0x32, at, 0);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first) << "handles are not reused";
  ASSERT_EQ(scripts.log.size(), 4u);
  EXPECT_EQ(scripts.log[2], "RemoveScript(1)") << "swept by the next start";
  // Dropped once ended: removed at once.
  scripts.Finish(2);
  EXPECT_TRUE(hooks_->IsEventScriptWaiting(second));
  hooks_->DropEventScript(second);
  EXPECT_EQ(scripts.log.back(), "RemoveScript(2)");
  hooks_->DropEventScript(second);
  EXPECT_EQ(scripts.log.back(), "RemoveScript(2)") << "once";

  // A script that does not start gives no handle and keeps no slot.
  scripts.refuse_scripts = true;
  EXPECT_EQ(hooks_->StartEventCutScene(0x33, at, 0), 0u);
  scripts.refuse_scripts = false;
  // A full table starts nothing.
  std::vector<uint32_t> held;
  for (int i = 0; i < 8; ++i) held.push_back(hooks_->StartEventCutScene(0x40 + i, at, 0));
  for (uint32_t h : held) EXPECT_NE(h, 0u);
  const size_t started = scripts.log.size();
  EXPECT_EQ(hooks_->StartEventCutScene(0x50, at, 0), 0u);
  EXPECT_EQ(scripts.log.size(), started);

  // The event script system goes: every handle is forgotten without a call.
  auto* adapter = static_cast<ControlWorldHooksAdapter*>(hooks_);
  adapter->ForgetEventScripts();
  scripts.Finish(3);
  hooks_->DropEventScript(held[0]);
  EXPECT_EQ(scripts.log.size(), started);
  EXPECT_TRUE(hooks_->IsEventScriptWaiting(held[1]));
  EXPECT_NE(hooks_->StartEventCutScene(0x51, at, 0), 0u) << "the slots are free again";
}

}  // namespace
}  // namespace app::game::action
