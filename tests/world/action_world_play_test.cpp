// The action world's pieces of the start and end of play: the sound areas made with the
// shared assets, the render time of the photo pause, the event actors' body shapes and
// their contact with the player, the saved costume and the start of play's ground probe
// and barrel binding.
#include "support/bare_action_world.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "actors/status/actor_status.h"
#include "characters/character_barrel.h"
#include "characters/character_status.h"
#include "characters/character_component.h"
#include "characters/event_actor.h"
#include "characters/playable_character.h"
#include "characters/sample_disc_fixture.h"
#include "control/camera/game_camera.h"
#include "collision/collision_checker.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/obstruction/sound_obstruction.h"
#include "engine/commands/render_command_queue.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/move/terrain_collision_worker.h"
#include "game_data/addon_lists.h"
#include "formats/placement_writers.h"
#include "game_data/param_table_index.h"
#include "characters/attack/attack_object_container.h"
#include "world/game_world/world_notifications.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/render_clock.h"
#include "runtime/name_hash.h"
#include "scene/nodes/transform_node.h"
#include "support/fake_collision_mesh_world.h"
#include "support/fake_engine_link.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::game::action {
namespace {

using system::kIdleStepKey;
using system::LayerStepKey;

// Destroys the world's layer tree; without an engine layer nothing deletes the layers.
void Destroy(ActionWorld* world) {
  for (int call = 0; call < 8 && !world->StepEnd(-1.0f); ++call) {
  }
  test_support::DestroyActionWorld(world);
}

class ActionWorldPieces : public ::testing::Test {
 protected:
  void SetUp() override { zk::CreateTickManager(); }
  void TearDown() override { zk::DeleteTickManager(); }
  system::testing::FakeEngineLink link;
};

// The sound manager's update runs on another thread the whole time, under the effect
// service's lock as the service's per-frame work runs it.
TEST_F(ActionWorldPieces, SharedAssetsBringTheSoundCollisionsAndObstructionPoolAndTheEndTakesThemDown) {
  system::EffectService effects(64, 4, nullptr);
  system::GameSoundController sound(nullptr, &effects);
  effects.set_sound_event_listener(&sound);
  ActionWorldServices services;
  services.sound = &sound;
  services.effects = &effects;
  auto* world = new ActionWorld(services, 0);
  world->CreateUnder(nullptr);
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop.load()) {
      effects.Update(1.0f / 60.0f);
      std::this_thread::yield();
    }
  });

  LayerStepKey key = kIdleStepKey;
  ASSERT_NE(world->GetNextStep(key, system::kWorldPhaseLoad), nullptr);
  ASSERT_EQ(key, kStepLoadSharedAssets);
  ASSERT_NE(sound.collision_manager(), nullptr);
  EXPECT_EQ(sound.collision_manager()->max_entries(), 256);
  EXPECT_GE(sound.collision_manager()->queue_capacity(), 1024u);
  core::SoundObstructionPool* pool = world->sound_pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(sound.pool(), pool);
  EXPECT_EQ(pool->job_count(), 32u);
  EXPECT_EQ(pool->ray_budget(), 6u);
  EXPECT_FLOAT_EQ(sound.audible_radius2(), 100.0f) << "an audible radius of 10";
  key = kIdleStepKey;
  EXPECT_EQ(world->GetNextStep(key, system::kWorldPhaseLoad), nullptr) << "handed out twice: nothing new";
  EXPECT_EQ(world->sound_pool(), pool);

  int calls = 1;
  while (!world->StepEnd(-1.0f) && calls < 8) ++calls;
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(sound.collision_manager(), nullptr);
  EXPECT_EQ(sound.pool(), nullptr);
  EXPECT_EQ(world->sound_pool(), nullptr);
  stop.store(true);
  frames.join();
  effects.set_sound_event_listener(nullptr);
  Destroy(world);
}

TEST_F(ActionWorldPieces, AWorldThatMadeNoSoundAreasLeavesTheControllersOwnAlone) {
  system::EffectService effects(64, 4, nullptr);
  system::GameSoundController sound(nullptr, &effects);
  sound.CreateCollisionManager(16, 16);
  ActionWorldServices services;
  services.sound = &sound;
  ActionWorld world(services, 0);
  while (!world.StepEnd(-1.0f)) {
  }
  EXPECT_NE(sound.collision_manager(), nullptr) << "ended before loading: nothing of the world's to take down";
}

float RenderTimeFactor() {
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  return mirra::RenderClock().render_time_factor;
}

TEST_F(ActionWorldPieces, ThePhotoPauseHoldsTheRenderTimeAndItsEndOrTheWorldsEndLetsItGo) {
  ActionWorld world;
  world.SetTimeScaleRequest(1, 1.0f, 1.0f, 0.5f);
  world.ApplyTimeScales();
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.5f);
  ActionWorld::ApplyScenePause(&world, 9);
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.0f);
  world.SetTimeScaleRequest(1, 1.0f, 1.0f, 0.25f);
  world.ApplyTimeScales();
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.0f) << "held while the pause lasts";
  EXPECT_TRUE(ActionWorld::OnScenePauseReleased(&world, 9));
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.25f) << "the environment's scale as it is now";
  // Another kind's end leaves the render time as it is.
  mirra::SetRenderTimeFactor(0.75f);
  ActionWorld::OnScenePauseReleased(&world, 8);
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.75f);
  // The end's time-scale reset: 1 again, or 0 while a photo pause still holds it.
  ActionWorld::ApplyScenePause(&world, 9);
  world.StepEnd(-1.0f);
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 0.0f);
  ActionWorld::OnScenePauseReleased(&world, 9);
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 1.0f) << "the scales are back to 1";
  ActionWorld other;
  other.SetTimeScaleRequest(0, 1.0f, 1.0f, 0.5f);
  other.ApplyTimeScales();
  other.StepEnd(-1.0f);
  EXPECT_FLOAT_EQ(RenderTimeFactor(), 1.0f);
}

TEST_F(ActionWorldPieces, EventActorsTakeTheirRecordsSpheresAndBoxesAsBodies) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  auto* world = new ActionWorld;
  world->CreateUnder(nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const system::EventSphere spheres[] = {{{4, 5, 6}, 2}, {{7, 5, 6}, 1}, {{9, 5, 6}, -1}};
  const system::EventBox boxes[] = {{{12, 0, 0}, {0, 0.5f, 0}, {1, 2, 1}}, {{14, 0, 0}, {nan, 0, 0}, {1, 1, 1}},
                                    {{16, 0, 0}, {0, 0, 0}, {0, 1, 1}}};
  system::EventActorSpawn spawn{};
  spawn.event_id = 31;
  spawn.kind = 0;
  spawn.event_value = 5;
  spawn.spheres = spheres;
  spawn.sphere_count = 3;
  spawn.boxes = boxes;
  spawn.box_count = 3;
  auto* actor = static_cast<actor::EventActor*>(system::GetEventActorSpawner()->SpawnEventActor(spawn));
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(actor->status, nullptr);
  EXPECT_EQ(actor->status->CountShapes(actor::ActorCollisionGroup::kBody), 3u)
      << "two spheres and one box; a negative radius, a bad turn and a flat box are left out";
  EXPECT_EQ(actor->status->CountShapes(actor::ActorCollisionGroup::kAll), 3u);
  system::GetEventActorSpawner()->DiscardEventActor(actor);
  EXPECT_EQ(actor->status->CountShapes(actor::ActorCollisionGroup::kAll), 0u) << "the discard takes them away";
  delete actor;

  spawn.sphere_count = 0;
  spawn.box_count = 0;
  actor = static_cast<actor::EventActor*>(system::GetEventActorSpawner()->SpawnEventActor(spawn));
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->status->CountShapes(actor::ActorCollisionGroup::kAll), 0u) << "a record without shapes";
  system::GetEventActorSpawner()->DiscardEventActor(actor);
  delete actor;
  Destroy(world);
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
}

// A new game over the sample disc, run by the engine's frame: its add-on offers one
// costume, its character has a body's measures; a floor of 100 x 100 around the origin
// is the terrain.
class ActionWorldOverDisc : public actor::SampleCharacterTest {
 protected:
  static constexpr uint32_t kSampleCostume = 0x00C05701u;
  void SetUp() override {
    SampleCharacterTest::SetUp();
    if (HasFatalFailure()) return;
    // The application's collision dispatch for actor statuses (with its checker).
    ASSERT_TRUE(actor::ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
    system::CreateGameEventHolder();
    ASSERT_NE(terrain_.AddTriangles({-50, 0, -50, 50, 0, -50, 50, 0, 50, -50, 0, 50}, {0, 2, 1, 0, 3, 2}, 1), nullptr);
    core::SetTerrainCollisionWorld(&terrain_);
  }
  void TearDown() override {
    core::SetTerrainCollisionWorld(nullptr);
    system::DestroyGameEventHolder();
    actor::ActorCollisionManager::Destroy();
    zk::CollisionChecker::UpdateGlobal();
    zk::CollisionChecker::Destroy();
    SampleCharacterTest::TearDown();
  }
  system::Database& database() { return engine_->database(); }
  void Save(uint32_t costume) {
    qor::async::ScopedCriticalSection hold(database().lock());
    database().save_data().slot_data().general.costume_id = costume;
  }
  // The root layer's launch, then frames until the game runs.
  ActionWorld* Run() {
    // The playable table, which the application engine loads with the game's tables.
    database().LoadParamTable(system::kPlayableParam);
    EXPECT_TRUE(engine_->FrameUntil([&] { return !database().IsParamTableLoading(system::kPlayableParam); }));
    ActionWorldServices services;
    services.database = &database();
    ActionWorld* world = ActionWorld::Launch(services, 0, zk::EngineLayer::Get()->game_layer());
    // The sample's playable record: its character has files and a body.
    world->set_main_scenario_id(qor::util::NameHash("playable_hero"));
    for (int frame = 0; frame < 20000 && !world->running(); ++frame) {
      engine_->Frame();
      if (!world->running()) qor::async::Sleep(1);
    }
    return world;
  }
  // The end sequence, the layer's removal and the release queue's pass.
  void End(ActionWorld* world) {
    world->RequestShutdown();
    for (int frame = 0; frame < 200 && link_.world != nullptr; ++frame) engine_->Frame();
    EXPECT_EQ(link_.world, nullptr);
    for (int frame = 0; frame < 3; ++frame) engine_->Frame();
  }

  test_support::FakeCollisionMeshWorld terrain_;
  system::testing::FakeEngineLink link_;
};

TEST_F(ActionWorldOverDisc, TheSavedCostumeIsWornWhenTheListOffersItAndTheListGoesOnceThePlayerSpawned) {
  struct Row {
    uint32_t saved, worn;
  } rows[] = {{kSampleCostume, kSampleCostume}, {0x00C05799u, 0}, {0, 0}};
  for (const Row& row : rows) {
    Save(row.saved);
    ActionWorld* world = Run();
    ASSERT_TRUE(world->running()) << row.saved;
    ASSERT_NE(world->playable(), nullptr);
    EXPECT_EQ(world->playable()->costume_id, row.worn) << row.saved;
    {
      qor::async::ScopedCriticalSection hold(database().addon_lock());
      EXPECT_EQ(database().costume_list().count(), 0u) << "the entries went once the player spawned";
      EXPECT_FALSE(database().costume_list().built());
      EXPECT_EQ(database().costume_list().requested_id, 0u);
    }
    End(world);
  }
}

// The spawn gives the game camera its set-up: the camera record of the playable record's
// playable word and the player, so an orbit layer holds it behind the player at the
// record's distance from the record's shoulder height.
TEST_F(ActionWorldOverDisc, TheGameCameraTakesThePlayablesCameraRecordAndOrbitsBehindThePlayer) {
  database().LoadParamTable(system::kCameraParam);
  ASSERT_TRUE(engine_->FrameUntil([&] { return !database().IsParamTableLoading(system::kCameraParam); }));
  ActionWorld* world = Run();
  ASSERT_TRUE(world->running());
  system::GameCamera* camera = world->game_camera();
  ASSERT_NE(camera, nullptr);
  const system::ParamView record = database().GetCameraParam(world->playable()->playable_words[2]);
  ASSERT_TRUE(record) << "the sample hero's camera";
  EXPECT_EQ(camera->current_param().data(), record.data());
  EXPECT_EQ(camera->target_actor_id(), core::AcquireActorId(world->playable()));
  ASSERT_EQ(camera->layer_count(), 1u) << "the orbit state's layer";
  ASSERT_NE(camera->target_node(), nullptr);
  camera->Update(1.0f);
  const qor::math::Matrix34& node = *camera->target_node()->world;
  const qor::math::Vector3& eye = camera->pose_position;
  const float d[3] = {eye.x - node.m[0][3], eye.y - node.m[1][3] - record.F32(12), eye.z - node.m[2][3]};
  EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), record.F32(4), 1e-3f);
  End(world);
}

// The start of play handed out again to the running world, with the player moved to a
// place with ground under it and to one without.
TEST_F(ActionWorldOverDisc, BeginPlayKeepsAGroundedPlayerHoldsOneWithoutGroundAboveAndBindsTheBarrel) {
  ActionWorld* world = Run();
  ASSERT_TRUE(world->running());
  actor::PlayableCharacter* player = world->playable();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->form_params()) << "the sample body has its measures";
  ASSERT_NE(player->status, nullptr);
  EXPECT_EQ(player->status->CountShapes(actor::ActorCollisionGroup::kProximity), 1u) << "the player's reach";
  ASSERT_NE(world->barrel(), nullptr);
  auto* sneaking = player->FindComponent<actor::CharacterComponentForSneakingAction>();
  ASSERT_NE(sneaking, nullptr) << "made with the player";
  struct Row {
    float z;
    bool ground;
  } rows[] = {{10.0f, true}, {300.0f, false}};
  for (const Row& row : rows) {
    const float at[3] = {1.0f, 0.0f, row.z};
    ASSERT_TRUE(player->WarpTo(at, 0.0f, 0, false));
    player->motion_flags = 0;
    sneaking->barrel_actor_id = 0;
    LayerStepKey key = kStepWaitLoadingScreen;
    world->GetNextStep(key, system::kWorldPhaseBegin);
    ASSERT_EQ(key, kStepBeginPlay);
    EXPECT_FLOAT_EQ(player->position()[1], row.ground ? 0.0f : 2.0f) << row.z;
    EXPECT_EQ((player->motion_flags & actor::PlayableCharacter::kMotionReposition) != 0, !row.ground) << row.z;
    EXPECT_FLOAT_EQ(player->position()[2], row.z);
    EXPECT_EQ(player->ReadDisableWord() & 1u, 0u) << "shown";
    EXPECT_EQ(sneaking->barrel_actor_id, core::AcquireActorId(world->barrel()));
    EXPECT_EQ(sneaking->GetBarrel(), world->barrel());
  }
  End(world);
}

// An event placed where the player stands: its actor's record sphere meets the player's
// reach and the event of its kind is queued for the world; away from it, nothing is.
TEST_F(ActionWorldOverDisc, AnEventActorsContactWithThePlayerQueuesItsEvent) {
  ActionWorld* world = Run();
  ASSERT_TRUE(world->running());
  actor::PlayableCharacter* player = world->playable();
  ASSERT_NE(player, nullptr);
  system::GameEventManager* events = system::GetGameEventManager();
  ASSERT_NE(events, nullptr);
  const float near[3] = {20.0f, 0.0f, 20.0f};
  ASSERT_TRUE(player->WarpTo(near, 0.0f, 0, false));
  formats::EventRecordSpec here{.id = 0x51, .value = 0x77, .kind = 0};
  here.spheres = {{0.0f, 1.0f, 0.0f, 1.0f}};
  formats::EventRecordSpec away{.id = 0x52, .value = 0x78, .kind = 0};
  away.spheres = {{0.0f, 1.0f, 30.0f, 1.0f}};
  const std::vector<uint8_t> image = formats::BuildEvlc({here, away});
  ASSERT_TRUE(events->AddLocatedEvents(image.data(), image.size(), near));
  events->EnableEventObject(0x51, 0, 0x77, false, true);
  events->EnableEventObject(0x52, 0, 0x78, false, true);
  ASSERT_NE(events->located_actor(0x51), nullptr) << "the world made the event actor";
  for (int frame = 0; frame < 200 && !events->IsQueued(0x51); ++frame) engine_->Frame();
  EXPECT_TRUE(events->IsQueued(0x51)) << "the contact began";
  EXPECT_FALSE(events->IsQueued(0x52)) << "30 away: no contact";
  uint32_t id = 0, value = 0, kind = 0;
  ASSERT_TRUE(events->PeekEvent(&id, &value, &kind));
  EXPECT_EQ(id, 0x51u);
  EXPECT_EQ(value, 0x77u);
  EXPECT_EQ(kind, 0u);
  events->RemoveLocatedEvents(image.data(), image.size());
  End(world);
}

// The game start loads the save a continued game asks for (a new game asks for none), and
// the loading screen's close spends the scenario's start block it showed.
TEST_F(ActionWorldOverDisc, TheStartLoadsTheAskedForSaveAndTheClosedLoadingScreenSpendsTheStartBlock) {
  ActionWorldServices services;
  services.database = &database();
  struct Row {
    uint32_t slot;
    bool loads;
  } rows[] = {{3, true}, {system::kSlotNone, false}};
  for (const Row& row : rows) {
    ASSERT_FALSE(database().IsBusy());
    {
      qor::async::ScopedCriticalSection hold(database().lock());
      database().save_data().requested_slot = row.slot;
    }
    ActionWorld world(services, 0);
    LayerStepKey key = kIdleStepKey;
    world.GetNextStep(key, system::kWorldPhasePrepare);
    ASSERT_EQ(key, kStepPrepareDatabase);
    EXPECT_EQ(database().IsBusy(), row.loads) << row.slot;
    // An end begun meanwhile waits for the Database before it takes the game apart.
    EXPECT_FALSE(world.StepEnd(1.0f / 60));
    EXPECT_EQ(world.end_stage(), row.loads ? 2u : 5u) << row.slot;
    EXPECT_TRUE(engine_->FrameUntil([&] { return !database().IsBusy(); }));
    EXPECT_FALSE(world.StepEnd(1.0f / 60));
    EXPECT_GE(world.end_stage(), 5u) << row.slot;
  }
  // And for the music list a soundtrack menu has it building; the world's release lets the
  // list go.
  {
    ActionWorld world(services, 0);
    {
      qor::async::ScopedCriticalSection hold(database().addon_lock());
      database().music_list().RequestRebuild();
    }
    EXPECT_FALSE(world.StepEnd(1.0f / 60));
    EXPECT_EQ(world.end_stage(), 2u) << "the list builds";
    world.OnDestroy();  // the layer's destruction: the end without waits, then the release
    qor::async::ScopedCriticalSection hold(database().addon_lock());
    EXPECT_EQ(database().music_list().state(), system::AddonContents::kReady);
  }
  {
    qor::async::ScopedCriticalSection hold(database().lock());
    database().save_data().requested_slot = system::kSlotNone;
  }

  database().set_current_playable(qor::util::NameHash("playable_hero"));
  ASSERT_TRUE(database().SetPendingStateFromScenario());
  ASSERT_NE(database().pending_start().title_id, 0u);
  ActionWorld world(services, 0);
  LayerStepKey key = kStepCreateManagementTickers;
  const system::StepPoll poll = world.GetNextStep(key, system::kWorldPhaseBegin);
  ASSERT_EQ(key, kStepWaitLoadingScreen);
  ASSERT_NE(poll, nullptr);
  link_.loading_screen_open = true;
  EXPECT_FALSE(poll(&world, 1.0f / 60));
  EXPECT_NE(database().pending_start().title_id, 0u) << "shown while the screen is open";
  link_.loading_screen_open = false;
  EXPECT_TRUE(poll(&world, 1.0f / 60));
  EXPECT_EQ(database().pending_start().title_id, 0u);
  EXPECT_EQ(database().pending_start().count, 0u);
}

// A discarded character's attack objects go with it at the next attack-object tick; a
// bystander's stay.
TEST_F(ActionWorldOverDisc, ADiscardedCharacterTakesItsAttackObjectsWithIt) {
  actor::LoadAttackObjectStateMachine();
  ASSERT_TRUE(engine_->FrameUntil([] { return !actor::PollAttackObjectStateMachine(); }));
  actor::AttackObjectContainer* container = actor::GetAttackObjectContainer();
  ASSERT_NE(container, nullptr);
  ActionWorld world;
  actor::Actor owner("owner", false), bystander("bystander", false);
  actor::ActorStatus status(&owner, 0, 5);
  owner.status = &status;
  auto request = [](actor::Actor& who) {
    const float origin[3] = {1.0f, 2.0f, 3.0f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    const float vector[3] = {0.0f, 0.0f, 1.0f};
    actor::AttackHandle handle;
    who.RequestAttack(handle, 7, origin, angles, vector, 0, 0x20);
    return handle;
  };
  const actor::AttackHandle shot = request(owner);
  const actor::AttackHandle other = request(bystander);
  container->Step(1.0f / 60);
  ASSERT_NE(actor::FindAttackObjectNode(shot), nullptr);
  const WorldNotificationForActor gone{&owner, core::AcquireActorId(&owner)};
  world.PostNotification(kWorldNotifyActorDiscard, &gone);
  container->Step(1.0f / 60);
  EXPECT_EQ(actor::FindAttackObjectNode(shot), nullptr);
  EXPECT_NE(actor::FindAttackObjectNode(other), nullptr);
  owner.status = nullptr;
  actor::ReleaseAllAttackObjects();
  actor::UnloadAttackObjectStateMachine();
}

// Reads a manager's hold word, which its ticker reads on another thread.
bool HoldBitSet(uint32_t& word) { return (std::atomic_ref<uint32_t>(word).load() & 1u) != 0; }

// A costume chosen in the dress menu: the rebuilt player wears it when the list offers it,
// stands where the old one stood, keeps its hit points (a dead one comes back dead) and the
// whole seconds of its timed gauges; the list's entries go again, the managers are held
// while it is rebuilt, and the same playable keeps its ability manager.
TEST_F(ActionWorldOverDisc, ARespawnWearsTheChosenCostumeAndKeepsPlaceHitPointsAndWholeSeconds) {
  Save(0);
  ActionWorld* world = Run();
  ASSERT_TRUE(world->running());
  ASSERT_NE(world->enemies(), nullptr);
  ASSERT_NE(world->mobs(), nullptr);
  struct Row {
    uint32_t chosen, worn;
    int32_t hit_points;
  } rows[] = {{kSampleCostume, kSampleCostume, 7}, {0x00C05799u, 0, 9}, {0, 0, 0}};
  for (const Row& row : rows) {
    actor::PlayableCharacter* old_player = world->playable();
    ASSERT_NE(old_player, nullptr);
    const float where[3] = {4.0f, 0.0f, -6.0f};
    ASSERT_TRUE(old_player->WarpTo(where, 0.75f, 0, false));
    auto* status = static_cast<actor::PlayableCharacterStatus*>(old_player->character_status());
    ASSERT_NE(status, nullptr);
    status->hit_points.current = row.hit_points;
    status->timed_gauges[0].value = 5400.0f;
    status->timed_gauges[1].value = 2999.0f;
    const CharacterAbilityManager* abilities = world->ability_manager();
    Save(row.chosen);
    world->RequestRespawn(0);
    bool held = false;
    for (int frame = 0; frame < 4000 && world->respawn_state() != ActionWorld::kRespawnIdle; ++frame) {
      engine_->Frame();
      held = held || (HoldBitSet(world->enemies()->hold_mask_a) && HoldBitSet(world->mobs()->hold_mask));
      qor::async::Sleep(1);
    }
    ASSERT_EQ(world->respawn_state(), ActionWorld::kRespawnIdle) << row.chosen;
    actor::PlayableCharacter* player = world->playable();
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player, old_player);
    EXPECT_EQ(player->costume_id, row.worn) << row.chosen;
    EXPECT_FLOAT_EQ(player->position()[0], 4.0f);
    EXPECT_FLOAT_EQ(player->position()[2], -6.0f);
    EXPECT_NEAR(player->root_yaw(), 0.75f, 1e-5f);
    const auto* bind = player->FindComponent<actor::ActorComponentForBindCamera>();
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->camera_mode, actor::ActorComponentForBindCamera::kBound) << "bound again at the set-up";
    auto* rebuilt = static_cast<actor::PlayableCharacterStatus*>(player->character_status());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->hit_points.current, row.hit_points);
    EXPECT_EQ(rebuilt->IsDead(), row.hit_points == 0);
    EXPECT_FLOAT_EQ(rebuilt->timed_gauges[0].value, 5000.0f) << "whole seconds";
    EXPECT_FLOAT_EQ(rebuilt->timed_gauges[1].value, 2000.0f);
    EXPECT_EQ(world->ability_manager(), abilities) << "the same ability set keeps its manager";
    EXPECT_TRUE(held) << "the managers were held";
    EXPECT_FALSE(HoldBitSet(world->enemies()->hold_mask_a));
    EXPECT_FALSE(HoldBitSet(world->mobs()->hold_mask));
    {
      qor::async::ScopedCriticalSection hold(database().addon_lock());
      EXPECT_EQ(database().costume_list().count(), 0u);
      EXPECT_FALSE(database().costume_list().built());
      EXPECT_EQ(database().costume_list().requested_id, 0u);
    }
  }
  End(world);
}

// Travels that ask for the ground below the target: the player lands on the platform found
// there; with open space above it is set 2.0 higher to fall back, under a low ceiling it
// stays. The managers are held while it travels and learn the landing point.
TEST_F(ActionWorldOverDisc, ATravelToTheGroundLiftsThePlayerOnlyWhereNoCeilingIsClose) {
  constexpr uint64_t kGround = 0x100;
  ASSERT_NE(terrain_.AddTriangles({20, 5, 20, 30, 5, 20, 30, 5, 30, 20, 5, 30}, {0, 2, 1, 0, 3, 2}, kGround), nullptr);
  ASSERT_NE(terrain_.AddTriangles({-30, 5, 20, -20, 5, 20, -20, 5, 30, -30, 5, 30}, {0, 2, 1, 0, 3, 2}, kGround),
            nullptr);
  // Facing down: seen from below only.
  ASSERT_NE(terrain_.AddTriangles({-30, 7.5f, 20, -20, 7.5f, 20, -20, 7.5f, 30, -30, 7.5f, 30}, {0, 1, 2, 0, 2, 3},
                                  kGround),
            nullptr);
  ActionWorld* world = Run();
  ASSERT_TRUE(world->running());
  ASSERT_NE(world->playable(), nullptr);
  ASSERT_NE(world->enemies(), nullptr);
  ASSERT_NE(world->mobs(), nullptr);
  struct Row {
    float x, y;
  } rows[] = {{25.0f, 7.0f}, {-25.0f, 5.0f}};
  for (const Row& row : rows) {
    const float target[3] = {row.x, std::numeric_limits<float>::max(), 25.0f};
    world->RequestFastTravel(0, target, 0.0f, true);
    bool held = false;
    float told[3] = {};
    for (int frame = 0; frame < 2000 && world->fast_travel_state() != 11; ++frame) {
      engine_->Frame();
      held = held || (HoldBitSet(world->enemies()->hold_mask_a) && HoldBitSet(world->mobs()->hold_mask));
      if (world->fast_travel_state() == 9)
        for (int a = 0; a < 3; ++a) told[a] = world->mobs()->player_position()[a];
    }
    ASSERT_EQ(world->fast_travel_state(), 11u) << row.x;
    EXPECT_NEAR(world->playable()->position()[1], row.y, 0.1f) << row.x;
    EXPECT_FLOAT_EQ(world->playable()->position()[0], row.x);
    EXPECT_TRUE(held);
    EXPECT_FLOAT_EQ(told[0], row.x);
    EXPECT_FLOAT_EQ(told[1], 5.0f) << "the landing point, held or not";
    for (int frame = 0; frame < 200 && world->fast_travel_state() != 14; ++frame) engine_->Frame();
    ASSERT_EQ(world->fast_travel_state(), 14u);
    EXPECT_FALSE(HoldBitSet(world->enemies()->hold_mask_a));
    EXPECT_FALSE(HoldBitSet(world->mobs()->hold_mask));
  }
  End(world);
}

}  // namespace
}  // namespace app::game::action
