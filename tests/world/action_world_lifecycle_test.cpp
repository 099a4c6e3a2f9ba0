// One new game from the root layer's launch to the layer's removal, driven by the
// engine's own frame over the sample disc and its one-zone stage: the real database, entity
// system, stage manager, camera manager and character control, with the story, script
// and application-engine sides as recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "characters/attack/attack_object_container.h"
#include "formats/enemy_placement_writer.h"
#include "formats/placement_writers.h"
#include "game_data/database.h"
#include "runtime/name_hash.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "characters/loading_job.h"
#include "collision/collision_checker.h"
#include "characters/character_barrel.h"
#include "actors/actor_component.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_controller.h"
#include "engine/commands/render_command_queue.h"
#include "engine/items/graphics_item_list.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "formats/navmesh_writer.h"
#include "characters/sample_disc_fixture.h"
#include "scene/meshes/asset_shape_kind.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_links.h"
#include "entity/core/entity_figure_mesh.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/static_mesh_component.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"
#include "support/fake_engine_link.h"
#include "support/fake_script_services.h"
#include "support/fake_story_services.h"
#include "behaviours/action_world_link.h"
#include "behaviours/register_state_behavior_types.h"
#include "entity/core/task_foundation.h"
#include "entity/core/entity_state_machine.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/enemy_placement_builder.h"
#include "world/action/game_data_manager.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_scene_manager.h"
#include "world/path_finding/path_finder.h"

namespace app::game::action {
namespace {

// The entity framework's groups (state machines, behaviours, animation, move) over a task
// manager of their own, run once a frame; taken off again when it goes.
class EntityFrame {
 public:
  explicit EntityFrame(core::EntitySystem* system) : system_(system) {
    tasks_.run_mask = ~uint64_t{0};
    system_->RegisterGroups(&tasks_);
    actor::RegisterStateBehaviorTypes();
  }
  ~EntityFrame() {
    system_->UnregisterGroups(&tasks_);
    actor::ClearStateBehaviorRegistry();
  }
  void Run() { tasks_.Execute(0); }

 private:
  core::EntitySystem* system_;
  core::TaskManagerFoundation tasks_;
};

class ActionWorldLifecycle : public actor::SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    if (HasFatalFailure()) return;
    zk::InstallShapeKinds();
    ASSERT_TRUE(app::RegisterAllocatedArchiveKind(zk::NewAssetManager::Instance()));
    zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
    ASSERT_TRUE(actor::CreateCollisionMeshWorlds());
    system::CreateGameEventHolder();
    {
      // The sample stage is the saved one.
      qor::async::ScopedCriticalSection hold(engine_->database().lock());
      engine_->database().save_data().slot_data().general.current_stage = 1;
    }
    // As the engine does: the stage makes the world's path finder when it builds its field.
    SetPathFindingLink(&path_finding_);
    stage_ = std::make_unique<StageManager>(zk::EngineLayer::Get()->game_layer(), &engine_->database(), &scene_list_);
    cameras_ = std::make_unique<system::GameCameraManager>(qor::memory::GlobalAllocator(), zk::TickManager::Get(),
                                                           &engine_->database());
    effects_ = std::make_unique<system::EffectService>(64, 4, nullptr);
    sound_ = std::make_unique<system::GameSoundController>(nullptr, effects_.get());
  }
  // The fixture's database, stage, cameras, effects, sound and scenes.
  ActionWorldServices AllServices() {
    ActionWorldServices services;
    services.database = &engine_->database();
    services.stage = stage_.get();
    services.cameras = cameras_.get();
    services.effects = effects_.get();
    services.sound = sound_.get();
    services.scenes = &scenes_;
    return services;
  }
  void TearDown() override {
    // A test that stopped early leaves its world running over the services below: it goes
    // first, as the game ends it.
    if (link_.world != nullptr) {
      link_.world->RequestShutdown();
      for (int frame = 0; frame < 2000 && link_.world != nullptr; ++frame) {
        EffectFrame();
        qor::async::Sleep(1);
      }
      EXPECT_EQ(link_.world, nullptr) << "the world outlives its services";
      for (int frame = 0; frame < 3; ++frame) Frame();
    }
    sound_.reset();
    effects_.reset();
    cameras_.reset();
    stage_.reset();
    SetPathFindingLink(nullptr);
    engine_->Frame();
    system::DestroyGameEventHolder();
    actor::DestroyCollisionMeshWorlds();
    zk::CollisionChecker::UpdateGlobal();
    zk::CollisionChecker::Destroy();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    app::RemoveAllocatedArchiveKind(zk::NewAssetManager::Instance());
    SampleCharacterTest::TearDown();
  }
  // A frame in which the effect service runs its update too (it releases unregistered
  // sound banks), as the engine's frame does.
  void EffectFrame() {
    effects_->Update(1.0f / 60.0f);
    Frame();
  }
  void Frame() {
    scenes_.Update(1.0f);
    engine_->Frame();
    sound_->Update(1.0f / 60.0f);  // the volume fades, as the engine's effect service runs them
    zk::CollisionChecker::UpdateGlobal();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  uint32_t LocatorFactories() const {
    uint32_t n = 0;
    for (const StageManager::FactoryWork* w = stage_->locator_factories(); w != nullptr; w = w->next) ++n;
    return n;
  }
  static zk::TickProxy* Ticker(const char* name) { return zk::TickManager::Get()->FindTicker(zk::MakeName(name)); }

  // Pauses that stop nothing: the scene manager's requests and grants alone.
  class QuietTargets : public system::ScenePauseTargets {
   public:
    void PauseEffects(uint64_t) override {}
    void ResumeEffects(uint64_t) override {}
    void HideEffects(uint64_t) override {}
    void ShowEffects(uint64_t) override {}
    void SetCameraPauseMask(uint64_t) override {}
    void SetRunMasks(uint64_t) override {}
    void SetRenderingSuspended(bool) override {}
    void SetActorCollisionSuspended(bool) override {}
    void SetEntityTimeScale(float) override {}
  };
  int Calls(const std::string& call) const {
    return static_cast<int>(std::count(scripts_.log.begin(), scripts_.log.end(), call));
  }
  static int Fades(const std::vector<system::testing::FakeEngineLink::Fade>& fades, uint32_t view, float seconds) {
    return static_cast<int>(std::count_if(fades.begin(), fades.end(), [&](const auto& f) {
      return f.view == view && std::abs(f.duration - seconds) < 1e-6f;
    }));
  }

  system::WorldPathFindingLink path_finding_;
  QuietTargets quiet_;
  system::GameSceneManager scenes_{&quiet_};
  zk::GraphicsItemList scene_list_;
  std::unique_ptr<StageManager> stage_;
  std::unique_ptr<system::GameCameraManager> cameras_;
  std::unique_ptr<system::EffectService> effects_;
  std::unique_ptr<system::GameSoundController> sound_;
  system::testing::FakeEngineLink link_;
  testing::FakeStoryServices story_;
  testing::FakeScriptServices scripts_;
};

TEST_F(ActionWorldLifecycle, ANewGameRunsThreeHundredFramesAndTakesItselfApart) {
  const ActionWorldServices services = AllServices();
  zk::Layer* root = zk::EngineLayer::Get()->game_layer();
  const uint32_t own_factories = LocatorFactories();
  // The application's system start creates the game data manager before any world.
  system::GameDataManager* game_data = system::GameDataManager::CreateInstance();
  ActionWorld* world = ActionWorld::Launch(services, 0, root);
  ASSERT_EQ(link_.world, world);
  EXPECT_TRUE(link_.in_game);

  bool ready = false;
  for (int frame = 0; frame < 20000 && !ready; ++frame) {
    Frame();
    ready = world->running();
    if (!ready) qor::async::Sleep(1);
  }
  ASSERT_TRUE(ready) << "phase " << world->phase() << " key " << std::hex << world->step_key();
  EXPECT_EQ(world->phase(), system::kWorldPhaseRunning);
  EXPECT_TRUE(world->began());
  ASSERT_NE(world->playable(), nullptr);
  ASSERT_NE(world->barrel(), nullptr);
  ASSERT_NE(world->game_camera(), nullptr);
  ASSERT_NE(world->control(), nullptr);
  EXPECT_EQ(cameras_->GetCamera(0), static_cast<core::Camera*>(world->game_camera()));
  float forward[3] = {};
  EXPECT_TRUE(actor::GetViewCameraForward(forward)) << "the behaviours see the game camera";
  EXPECT_EQ(actor::GetViewCameraFarDistance(), world->game_camera()->view->far_z);
  EXPECT_GT(actor::GetViewCameraFarDistance(), 0.0f);
  EXPECT_EQ(actor::GetViewCameraState(), cameras_->GetCameraState(0)) << "the camera view 0 shows";
  EXPECT_LT(actor::GetViewCameraState(), system::GameCameraManager::kNoCameraState);
  actor::GimmickFinder* gimmicks = actor::GetActionWorldLink()->GetGimmickFinder();
  ASSERT_NE(gimmicks, nullptr) << "the behaviours search the stage's gimmick map";
  EXPECT_EQ(gimmicks->FindGimmick(0x7fffffffu), nullptr);
  {
    // The sample's reward box has a figure: loaded in the world with the gimmick draw
    // settings, its full detail, and its draw category handed to its mesh. The stage's
    // chunks place and load their gimmicks on the streaming threads, which a loaded
    // machine may keep busy after the world runs.
    auto* box = dynamic_cast<actor::Gimmick*>(gimmicks->FindGimmick(0x00020004u));
    for (int frame = 0; frame < 20000 && (box == nullptr || box->load_step != 4u); ++frame) {
      Frame();
      qor::async::Sleep(1);
      box = dynamic_cast<actor::Gimmick*>(gimmicks->FindGimmick(0x00020004u));
    }
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->gimmick_figure(), nullptr);
    const zk::Mesh* mesh = box->gimmick_figure()->mesh();
    EXPECT_EQ(box->load_step, 4u);
    EXPECT_EQ(std::make_tuple(mesh->textures_per_step, mesh->priority, mesh->scene_mask, mesh->target_level),
              std::make_tuple(uint16_t{255}, uint32_t{2}, uint8_t{4}, uint8_t{0}));
    EXPECT_EQ(mesh->draw_category(), actor::Gimmick::kDefaultDrawCategory);
    EXPECT_TRUE(mesh->draw_category_enabled());
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    auto* c = static_cast<qor::gfxt::StaticMeshComponent*>(mesh->shape()->mesh_object);
    EXPECT_EQ(c->rendering_info().data.separate_depth_stencil, 224);
  }
  EXPECT_EQ(world->control()->player_actor_id(), core::AcquireActorId(world->playable()));
  EXPECT_EQ(world->current_stage_id(), 1u);
  ASSERT_NE(stage_->field(), nullptr);
  EXPECT_NE(stage_->field()->FindZone(1), nullptr) << "the saved stage is the field's";
  EXPECT_EQ(LocatorFactories(), own_factories + 7) << "the world's six locators and the location areas";
  // The location areas' camera point is the camera of view 0 of the world's cameras.
  EXPECT_EQ(stage_->location_tracking().camera_manager(), cameras_.get());
  if (const core::CameraViewRecord* view = cameras_->GetViewCamera(0); view != nullptr && cameras_->GetViewCamera(1) == nullptr) {
    Frame();
    const float* at = stage_->location_tracking().camera_point();
    EXPECT_EQ(std::make_tuple(at[0], at[1], at[2]),
              std::make_tuple(view->camera.eye[0], view->camera.eye[1], view->camera.eye[2]));
  } else {
    ADD_FAILURE() << "the world's camera is bound to view 0 alone";
  }
  // The seams the world installs for its life: the alarms ask its control manager, the
  // database mirrors its player's status.
  ASSERT_NE(GetGimmickControlLink(), nullptr);
  EXPECT_FALSE(GetGimmickControlLink()->IsAlarmEngaged(1));
  struct Modifier : actor::CharacterStatus::IStatusModifier {
    float Modify(uint32_t kind, float value) override {
      return kind == PlayerStatusMirror::kGimmickSpawnKind ? 0.25f : value;
    }
  } modifier;
  world->playable()->character_status()->modifier = &modifier;
  for (int frame = 0; frame < 2; ++frame) Frame();
  EXPECT_FLOAT_EQ(engine_->database().player_factors().gimmick_spawn, 0.25f);
  EXPECT_FLOAT_EQ(engine_->database().player_factors().reward_bonus, 0.0f);
  world->playable()->character_status()->modifier = nullptr;
  // A hit the player takes shakes view 0 from the player's position and asks the engine
  // for a vibration; one on another status does neither.
  {
    actor::CharacterStatus* status = world->playable()->character_status();
    const actor::HitPointRecord kept = status->hit_points;
    status->hit_points.max = status->hit_points.current = 100;  // a one-point hit is a light one
    const int32_t before = status->hit_points.current;
    actor::AttackCollisionParam hit;
    hit.damage = 1;
    const float* at = world->playable()->position();
    ASSERT_TRUE(status->AcceptHit(nullptr, &hit, at, nullptr));
    status->CommitHits();
    EXPECT_EQ(status->hit_points.current, before - 1);
    const system::GameCameraManager::ShakeRecord shake = cameras_->shake(0);
    EXPECT_EQ(shake.active, 1);
    EXPECT_FLOAT_EQ(shake.amplitude, 0.2f) << "shake entry 0 of the sample's game system values";
    EXPECT_FLOAT_EQ(shake.source_position.x, at[0]);
    ASSERT_EQ(link_.vibrations.size(), 1u);
    EXPECT_EQ(link_.vibrations[0].pad, 0u);
    EXPECT_EQ(link_.vibrations[0].kind, PlayerHitFeedback::kLightVibration);
    EXPECT_FLOAT_EQ(link_.vibrations[0].seconds, PlayerHitFeedback::kLightSeconds);
    status->hit_points = kept;
    actor::CharacterStatus other(nullptr, 0);
    other.hit_points.max = other.hit_points.current = 100;
    ASSERT_TRUE(other.AcceptHit(nullptr, &hit, at, nullptr));
    other.CommitHits();
    EXPECT_EQ(link_.vibrations.size(), 1u) << "only the player's hits vibrate";
  }
  EXPECT_EQ(story_.creations, 1);
  EXPECT_FALSE(story_.mission_manager) << "no scenario: no mission manager";
  EXPECT_FALSE(story_.karma_manager);
  EXPECT_EQ(scripts_.systems_created, 1);
  ASSERT_FALSE(scripts_.log.empty());
  EXPECT_NE(std::find(scripts_.log.begin(), scripts_.log.end(), "OpenFieldScreens(FieldFreeBattle)"),
            scripts_.log.end());
  for (const char* name : {"World(Stage)", "GameDataDispatcher", "CustomSoundtrack", "AttackObject(System)",
                           ticker::EnemyManagementTicker::kName})
    EXPECT_NE(Ticker(name), nullptr) << name;
  EXPECT_NE(actor::GetAttackObjectContainer(), nullptr) << "the attack objects' container lives with the world";
  EXPECT_EQ(Ticker("CutScene(System)"), nullptr) << "no cut-scene player without a scenario";
  EXPECT_NE(sound_->collision_manager(), nullptr) << "the stage's sound placements have their collisions";
  ASSERT_NE(world->sound_pool(), nullptr);
  EXPECT_EQ(sound_->pool(), world->sound_pool());

  // No ticker waits on one of another phase: such a prerequisite would be ticked again,
  // with everything before it, in its dependant's phase.
  for (const char* name : {"World(Synchronize)", "World(System)", "World(Behavior)", "World(Stage)",
                           "GameDataDispatcher", "CustomSoundtrack", "AttackObject(System)", "CameraSystem",
                           ticker::EnemyManagementTicker::kName, CharacterControlManager::BehaviorTicker::kName}) {
    const zk::TickProxy* t = Ticker(name);
    ASSERT_NE(t, nullptr) << name;
    for (const zk::TickProxy* p : t->prerequisites()) EXPECT_EQ(p->phase(), t->phase()) << name << " waits on " << p->name();
  }
  bool after_cameras = false;
  for (const zk::TickProxy* p : Ticker("GameDataDispatcher")->prerequisites()) after_cameras |= p == Ticker("CameraSystem");
  EXPECT_TRUE(after_cameras) << "the game data reads view 0's camera after its update";

  // A point of interest beside the spawned player and one far away: the game data shows
  // the near one.
  {
    const float* at = world->player()->position();
    system::Database::StagePoint points[2] = {{{at[0] + 1.0f, at[1], at[2]}, 0, {0, 1}},
                                              {{at[0] + 500.0f, at[1], at[2]}, 0, {1, 0}}};
    engine_->database().SetStagePoints(1, points, 2);
  }
  for (int frame = 0; frame < 300; ++frame) Frame();
  EXPECT_GE(story_.talk_updates, 300) << "the talks step every tick";
  EXPECT_EQ(world->phase(), system::kWorldPhaseRunning);
  // "GameDataDispatcher" refreshes the game data from the running world.
  ASSERT_EQ(scripts_.registered.size(), 8u);
  EXPECT_EQ(scripts_.registered[0].first, "bool get_game_data_bool(int,bool &out)");
  uint32_t stage_id = 0;
  EXPECT_TRUE(system::GetGameDataUint(2, stage_id));
  EXPECT_EQ(stage_id, 1u);
  float x, y, z;
  EXPECT_TRUE(system::GetGameDataVector3(3, x, y, z)) << "the spawned player's position";
  EXPECT_FLOAT_EQ(x, world->player()->position()[0]);
  int32_t points = 0, kind = 0, targeting = -1;
  EXPECT_TRUE(system::GetGameDataInt(589, points));
  EXPECT_EQ(points, 1) << "only the point within reach";
  EXPECT_TRUE(system::GetGameDataInt(599, kind));
  EXPECT_EQ(kind, 2) << "only its second flag is set";
  const void* prompt = nullptr;
  EXPECT_TRUE(system::GetGameDataText(400, prompt)) << "the control manager's interaction prompt";
  EXPECT_TRUE(system::GetGameDataInt(384, targeting));
  EXPECT_FALSE(system::GetGameDataUint(379, stage_id)) << "no enemy is aware of the player";
  game_data->SetMissionBannerBusy();
  const int32_t mission_banner = 2;
  world->PostNotification({512u, &mission_banner});  // the user-interface action end
  EXPECT_FALSE(game_data->mission_banner_busy()) << "the world delivers the banner's end";
  // The story's mission notifications and the Database's rewards reach the slots.
  story_.mission_notifications.push_back({2, 0, 0});
  const system::RewardEntry money{system::kRewardMoney, 0, 120, 1};
  engine_->database().GiveRewardEntries(&money, 1, true);
  // The player block reads the player's status counters and its StandardAction flags.
  actor::CharacterStatus* player_status = world->player()->character_status();
  ASSERT_NE(player_status, nullptr);
  player_status->millis_a = 7500, player_status->millis_b = 2500;
  player_status->ratio_numerator = 1, player_status->ratio_denominator = 4;
  ASSERT_NE(world->player()->GetStandardActionComponent(), nullptr);
  world->player()->GetStandardActionComponent()->flag_word |= 1u << 17;
  for (int frame = 0; frame < 3; ++frame) Frame();
  uint32_t seconds_a = 0, seconds_b = 0;
  float ratio = 0.0f;
  bool standard_flag = false;
  EXPECT_TRUE(system::GetGameDataUint(8, seconds_a));
  EXPECT_TRUE(system::GetGameDataUint(9, seconds_b));
  EXPECT_TRUE(system::GetGameDataFloat(12, ratio));
  EXPECT_TRUE(system::GetGameDataBool(13, standard_flag));
  EXPECT_EQ(std::make_tuple(seconds_a, seconds_b, ratio, standard_flag), std::make_tuple(7u, 2u, 0.25f, true));
  int32_t notice = -1, rewards = 0, icon = 0;
  EXPECT_TRUE(system::GetGameDataInt(428, notice));
  EXPECT_EQ(notice, 3) << "a purpose shows";
  EXPECT_TRUE(game_data->mission_banner_busy());
  EXPECT_TRUE(system::GetGameDataInt(513, rewards));
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(system::GetGameDataInt(522, icon));
  EXPECT_EQ(icon, static_cast<int32_t>(system::kMoneyIcon));
  const void* reward_name = nullptr;
  ASSERT_TRUE(system::GetGameDataText(518, reward_name));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(reward_name)), u"Not Found") << "the link has no tables";
  world->PostNotification({512u, &mission_banner});
  EXPECT_FALSE(game_data->mission_banner_busy());
  // The pause menu asked for by the world's request bit opens under one kind-8 pause
  // behind a fade to black and closes back to clear, releasing the pause once.
  const size_t started_before = link_.started_fades.size(), ended_before = link_.fades.size();
  world->SetMenuRequest(true);
  for (int frame = 0; frame < 20 && world->menu_state() != 4; ++frame) Frame();
  world->SetMenuRequest(false);
  ASSERT_EQ(world->menu_state(), 4u);
  EXPECT_EQ(scenes_.newest_active_kind(), 8u);
  EXPECT_EQ(scenes_.active_count(), 1u);
  EXPECT_EQ(Calls("OpenMenuScreen(PauseMenu,0,lock)"), 1);
  scripts_.CloseMenus();
  for (int frame = 0; frame < 20 && world->requested_menu_id() != 0; ++frame) Frame();
  EXPECT_EQ(world->requested_menu_id(), 0u);
  EXPECT_EQ(scenes_.active_count(), 0u);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(Calls("OpenMenuScreen(PauseMenu,0,lock)"), 1) << "opened once";
  const std::vector<system::testing::FakeEngineLink::Fade> started(link_.started_fades.begin() + started_before,
                                                                   link_.started_fades.end());
  const std::vector<system::testing::FakeEngineLink::Fade> ended(link_.fades.begin() + ended_before,
                                                                 link_.fades.end());
  EXPECT_EQ(Fades(started, 2, 0.13333333f), 1);
  EXPECT_EQ(Fades(ended, 2, 0.13333333f), 1);
  // After an event the game state brings the event channel back and lets the field
  // screens go on.
  world->MuteEventChannel();
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_FALSE(world->event_channel_muted());
  EXPECT_FALSE(world->field_screens_pause_wish());
  EXPECT_EQ(Calls("Pause(FieldMisc,1)"), Calls("Pause(FieldMisc,0)")) << "the field screens' pause follows";

  // The map marker's talk: not for a player who was never 10 away from the marker, then
  // once the player comes back to it from afar; the marker is cleared.
  auto set_marker = [&](float x, float z, uint32_t stage) {
    qor::async::ScopedCriticalSection hold(engine_->database().lock());
    auto& mission = engine_->database().save_data().slot_data().mission;
    mission.marker_x = x;
    mission.marker_y = z;
    mission.marker_area = stage;
  };
  auto marker_stage = [&] {
    qor::async::ScopedCriticalSection hold(engine_->database().lock());
    return engine_->database().save_data().slot_data().mission.marker_area;
  };
  auto talks = [&] {
    return std::count_if(story_.log.begin(), story_.log.end(),
                         [](const std::string& call) { return call.rfind("RequestTalk(", 0) == 0; });
  };
  const float home[3] = {world->player()->position()[0], world->player()->position()[1],
                         world->player()->position()[2]};
  set_marker(home[0] + 3.0f, home[2], 1);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(talks(), 0) << "never away from the marker";
  const float away[3] = {home[0] + 30.0f, home[1], home[2]};
  ASSERT_TRUE(world->playable()->WarpTo(away, 0.0f, 0, false));
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(talks(), 0);
  ASSERT_TRUE(world->playable()->WarpTo(home, 0.0f, 0, false));
  for (int frame = 0; frame < 5 && marker_stage() != 0; ++frame) Frame();
  EXPECT_EQ(talks(), 1);
  EXPECT_EQ(marker_stage(), 0u) << "the marker is cleared";

  // The places visited age by the frame's own length: half a second inside the sample
  // stage's place of chunk (2, 2) leaves 59.5 of its 60 seconds.
  const float place[3] = {64.0f, 0.0f, 64.0f};
  ASSERT_TRUE(world->playable()->WarpTo(place, 0.0f, 0, false));
  world->SyncStageAndListener(0.5f);
  float remaining = 0.0f;
  uint8_t visit_flags = 0;
  ASSERT_TRUE(stage_->location_tracking().FindVisit(2, &remaining, &visit_flags));
  EXPECT_FLOAT_EQ(remaining, 59.5f);
  ASSERT_TRUE(world->playable()->WarpTo(home, 0.0f, 0, false));

  EXPECT_EQ(world->save_requests(), 1u) << "a new game without scenario saves once at its start";
  {
    qor::async::ScopedCriticalSection hold(engine_->database().lock());
    EXPECT_EQ(engine_->database().save_data().exit_code, 0x80000001u) << "the title follows this world";
  }
  // A save with the location writes the player's last safe place and stage.
  world->playable()->last_safe_position[0] = 17.0f;
  world->playable()->last_safe_stage = 0;
  world->SaveGame(false, false, true);
  const system::UserDataForGeneralPurpose& saved = engine_->database().save_data().slot_data().general;
  EXPECT_FLOAT_EQ(saved.retire_position[0], 17.0f);
  EXPECT_EQ(saved.retire_stage, 1u) << "no stage of its own: the world's";
  EXPECT_EQ(world->save_requests(), 2u);

  // A costume change rebuilds the player where it stood, with its yaw and hit points,
  // even when asked while another exclusive scene (a fast travel's) is outstanding.
  actor::PlayableCharacter* old_player = world->playable();
  const float where[3] = {3.0f, 0.0f, -4.0f};
  ASSERT_TRUE(old_player->WarpTo(where, 1.25f, 0, false));
  ASSERT_NE(old_player->character_status(), nullptr);
  old_player->character_status()->hit_points.current = 7;
  ASSERT_TRUE(world->RequestExclusiveScene(0x1234u));
  world->RequestRespawn(0);
  EXPECT_EQ(world->respawn_state(), 0u);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(world->respawn_state(), 0u) << "waits for the other scene";
  EXPECT_EQ(world->playable(), old_player);
  world->ReleaseExclusiveScene();
  for (int frame = 0; frame < 2000 && world->respawn_state() != ActionWorld::kRespawnIdle; ++frame) {
    Frame();
    qor::async::Sleep(1);
  }
  ASSERT_EQ(world->respawn_state(), ActionWorld::kRespawnIdle);
  ASSERT_NE(world->playable(), nullptr);
  EXPECT_NE(world->playable(), old_player);
  EXPECT_FLOAT_EQ(world->playable()->position()[0], 3.0f);
  EXPECT_FLOAT_EQ(world->playable()->position()[2], -4.0f);
  EXPECT_NEAR(world->playable()->root_yaw(), 1.25f, 1e-5f);
  ASSERT_NE(world->playable()->character_status(), nullptr);
  EXPECT_EQ(world->playable()->character_status()->hit_points.current, 7);
  EXPECT_EQ(world->control()->player_actor_id(), core::AcquireActorId(world->playable()));
  Frame();  // the scene manager ends the released pause
  EXPECT_EQ(world->exclusive_request_id(), 0u) << "the respawn's scene is released";

  // A menu travel to the second stage shows the loading screen for at least ten seconds,
  // makes that stage current, lands the player on the target and ends idle with one
  // automatic save.
  struct Clock {
    int64_t now = 1;
    static int64_t Read(void* c) { return static_cast<Clock*>(c)->now; }
  } clock;
  world->set_clock(&Clock::Read, &clock);
  const float target[3] = {2080.0f, 0.0f, 32.0f};
  world->RequestFastTravel(2, target, 0.5f, false);
  EXPECT_EQ(world->fast_travel_state(), 0u);
  world->RequestFastTravel(0, where, 0.0f, false);  // under way: ignored
  int frames = 0;
  for (; frames < 4000 && world->fast_travel_state() != 11; ++frames) {
    Frame();
    qor::async::Sleep(1);
  }
  ASSERT_EQ(world->fast_travel_state(), 11u);
  for (int frame = 0; frame < 20; ++frame) Frame();
  EXPECT_EQ(world->fast_travel_state(), 11u) << "the loading screen stays ten seconds";
  clock.now += 10000;
  for (int frame = 0; frame < 4000 && world->fast_travel_state() != 14; ++frame) {
    Frame();
    qor::async::Sleep(1);
  }
  EXPECT_EQ(world->fast_travel_state(), 14u);
  EXPECT_FLOAT_EQ(world->playable()->position()[0], 2080.0f);
  EXPECT_EQ(world->current_stage_id(), 2u);
  EXPECT_NE(stage_->field()->FindZone(2), nullptr) << "the second stage is the field's";
  EXPECT_EQ(world->save_requests(), 3u) << "one automatic save for the travel";
  Frame();
  EXPECT_EQ(world->exclusive_request_id(), 0u);
  EXPECT_EQ(scenes_.active_count(), 0u);
  // With a mission manager a menu travel fails the area-bound missions, and it saves only
  // while the missions' save prohibition is off. A script travel shows the loading screen
  // only when its target lies 150 or more from where the stage streams around.
  auto set_prohibition = [&](bool on) {
    qor::async::ScopedCriticalSection hold(engine_->database().lock());
    engine_->database().save_data().mode_flags = on ? 1u : 0u;
  };
  auto screens = [&] { return std::count(link_.log.begin(), link_.log.end(), "BeginLoadingScreen"); };
  story_.mission_manager = true;
  const struct {
    bool script;
    float dx;
    bool prohibited;
    uint32_t saves;
    long failures, screens;
  } travels[] = {{false, 0.0f, false, 1, 1, 1}, {false, 0.0f, true, 0, 1, 1}, {true, 20.0f, false, 0, 0, 0},
                 {true, 200.0f, false, 0, 0, 1}};
  for (const auto& travel : travels) {
    set_prohibition(travel.prohibited);
    const uint32_t saves = world->save_requests();
    const auto failures = std::count(story_.log.begin(), story_.log.end(), "FailAreaMissions");
    const auto screens_before = screens();
    const float* at = world->playable()->position();
    const float to[3] = {at[0] + travel.dx, at[1], at[2]};
    world->RequestFastTravel(0, to, 0.0f, travel.script);
    for (int frame = 0; frame < 4000 && world->fast_travel_state() != 14; ++frame) {
      Frame();
      clock.now += 1000;
      qor::async::Sleep(1);
    }
    ASSERT_EQ(world->fast_travel_state(), 14u) << travel.dx;
    EXPECT_EQ(world->save_requests() - saves, travel.saves) << travel.prohibited;
    EXPECT_EQ(std::count(story_.log.begin(), story_.log.end(), "FailAreaMissions") - failures, travel.failures);
    EXPECT_EQ(screens() - screens_before, travel.screens) << travel.script << " " << travel.dx;
    Frame();
  }
  story_.mission_manager = false;
  set_prohibition(false);
  // A stage the stage manager was switched to becomes the world's and the player's.
  stage_->ChangeStage(1);
  Frame();
  EXPECT_EQ(world->current_stage_id(), 1u);
  EXPECT_EQ(world->playable()->stage, 1u);

  world->RequestShutdown();
  // Its end waits in the sixth stage until the effect service has let go of the shared
  // sound banks the world unregistered.
  for (int frame = 0; frame < 200 && world->end_stage() < 6; ++frame) Frame();
  ASSERT_EQ(world->end_stage(), 6u);
  ASSERT_GT(effects_->pending_bank_releases(), 0u);
  for (int frame = 0; frame < 3; ++frame) Frame();
  ASSERT_EQ(link_.world, world) << "the world ended with sound banks still held";
  for (int frame = 0; frame < 200 && link_.world != nullptr; ++frame) EffectFrame();
  ASSERT_EQ(link_.world, nullptr) << "the world's layer went and the engine forgot it";
  EXPECT_EQ(effects_->pending_bank_releases(), 0u);
  for (int frame = 0; frame < 3; ++frame) Frame();  // the release queue's pass
  EXPECT_EQ(root->first_child(), nullptr);
  for (const char* name : {"World(System)", "World(Stage)", "GameDataDispatcher", "CustomSoundtrack",
                           "AttackObject(System)", CharacterControlManager::BehaviorTicker::kName})
    EXPECT_EQ(Ticker(name), nullptr) << name;
  EXPECT_EQ(actor::GetAttackObjectContainer(), nullptr);
  EXPECT_EQ(sound_->collision_manager(), nullptr);
  EXPECT_EQ(sound_->pool(), nullptr);
  EXPECT_EQ(cameras_->GetCamera(0), nullptr);
  EXPECT_EQ(story_.destructions, 1);
  EXPECT_EQ(scripts_.systems_destroyed, 1);
  EXPECT_EQ(LocatorFactories(), own_factories) << "the world's locators are gone";
  EXPECT_EQ(stage_->location_tracking().camera_manager(), nullptr);
  EXPECT_EQ(link_.table_holds, 0);
  EXPECT_FALSE(link_.in_game);
  EXPECT_EQ(actor::GetActionWorldLink(), nullptr);
  EXPECT_EQ(game_data->source(), nullptr) << "the ended world is no longer read";
  EXPECT_EQ(GetGimmickControlLink(), nullptr);
  for (int frame = 0; frame < 2; ++frame) Frame();  // ASan: the database reads no freed world
  system::GameDataManager::DestroyInstance();
}

// A world shut down while it still loads, before or after it follows the stage, ends and
// takes its layer, tickers and seams with it.
TEST_F(ActionWorldLifecycle, AWorldShutDownWhileItLoadsStillEnds) {
  const ActionWorldServices services = AllServices();
  zk::Layer* root = zk::EngineLayer::Get()->game_layer();
  for (const int frames : {0, 10}) {
    ActionWorld* world = ActionWorld::Launch(services, 0, root);
    ASSERT_EQ(link_.world, world);
    for (int frame = 0; frame < frames; ++frame) Frame();
    world->RequestShutdown();
    for (int frame = 0; frame < 2000 && link_.world != nullptr; ++frame) {
      EffectFrame();
      qor::async::Sleep(1);
    }
    ASSERT_EQ(link_.world, nullptr) << "shut down after " << frames << " frames";
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(root->first_child(), nullptr) << frames;
    EXPECT_EQ(Ticker("World(System)"), nullptr) << frames;
    EXPECT_EQ(actor::GetActionWorldLink(), nullptr) << frames;
  }
}

// The player stands in an enemy group's and a crowd's cylinders: their members spawn with
// controllers; one patrols its route and, once it pursues, walks a path the stage's path
// finder found over two navigation tiles to the player; the group is wiped out and
// reported; when the player walks out both are released and return to waiting, and the
// world goes with nothing left behind.
TEST_F(ActionWorldLifecycle, EnemiesAndTownspeopleSpawnAroundThePlayerAndGoWhenItWalksAway) {
  ActionWorldServices services;
  services.database = &engine_->database();
  services.stage = stage_.get();
  services.cameras = cameras_.get();
  services.effects = effects_.get();
  zk::Layer* root = zk::EngineLayer::Get()->game_layer();
  ActionWorld* world = ActionWorld::Launch(services, 0, root);
  for (int frame = 0; frame < 20000 && !world->running(); ++frame) {
    Frame();
    if (!world->running()) qor::async::Sleep(1);
  }
  ASSERT_TRUE(world->running());
  ASSERT_NE(Ticker(ticker::EnemyManagementTicker::kName), nullptr);
  EnemyManager* enemies = world->enemies();
  ASSERT_NE(enemies, nullptr);

  // The fixture's engine link loads no tables: the controllers' graphs are asked for here.
  engine_->database().LoadParamTable(16);
  for (int frame = 0; frame < 20000 && engine_->database().IsParamTableLoading(16); ++frame) Frame();
  ASSERT_TRUE(engine_->database().GetCalmControllerGraph(86)) << "the disc's graph";

  const float* at = world->playable()->position();
  // The patroller stands past the next tile boundary east of the player (tiles are a
  // quarter chunk, 32 wide, from the stage's corner at -256).
  constexpr float kTile = 32.0f;
  const float boundary = (std::floor(at[0] / kTile) + 1.0f) * kTile;
  const float post[3] = {boundary + 6.0f, at[1], at[2]};
  testing::GroupSpec g;
  g.id = 0x86;
  g.members.assign(3, testing::MemberSpec{});
  for (int i = 0; i < 3; ++i) g.members[i].character_id = 1;
  const uint32_t kCompanionFlag = qor::util::NameHash("flag_met_companion");
  ASSERT_FALSE(engine_->database().IsGameFlagSet(kCompanionFlag));
  g.flags_set[2] = kCompanionFlag;
  // The first member calls in a child group through the world's notification.
  formats::EnemyGroupSpec parent = testing::ToFormat(g);
  parent.members[0].reinforcement_group = 0x88;
  parent.deactivation[0] = 60.0f;
  const float origin[3] = {at[0] + 3.0f, at[1], at[2]};
  // Member 1 patrols route 0x8601 with the disc's graphs 86.
  constexpr uint32_t kRoute = 0x8601;
  parent.members[1].position[0] = post[0] - origin[0];
  parent.members[1].route_id = kRoute;
  parent.members[1].pursuit_graph = parent.members[1].calm_graph = 86;
  formats::EnemyGroupSpec child;
  child.id = 0x88;
  child.parent = 0x86;
  child.child = true;
  child.members[0].character_id = 1;
  child.members[0].own_position = 1;
  const std::vector<uint8_t> image = formats::BuildEnlc({parent, child});
  PlacementReceiver* receiver = GetActionGameReceivers()->GetReceiver(PlacementKind::kEnemies);
  ASSERT_NE(receiver, nullptr);
  receiver->Add(image.data(), image.size(), origin);
  // Its route: from its post six units north and back.
  const std::vector<uint8_t> routes = formats::BuildMrlc(
      {{kRoute, false, {{post[0], post[1], post[2], 0.0f}, {post[0], post[1], post[2] + 6.0f, 0.0f}}}});
  PlacementReceiver* route_receiver = GetActionGameReceivers()->GetReceiver(PlacementKind::kMoveRoutes);
  ASSERT_NE(route_receiver, nullptr);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  route_receiver->Add(routes.data(), routes.size(), zero);

  EnemyGroup* group = enemies->FindGroup(0x86);
  ASSERT_NE(group, nullptr);
  // It waits for its game flag; setting the flag brings it in.
  for (int frame = 0; frame < 5; ++frame) Frame();
  {
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    EXPECT_EQ(group->list, EnemyListKind::kRegistered) << "its flag is clear";
  }
  // The members walk under gravity on the stage's ground, whose chunks stream in on the
  // streaming threads: one spawned before its ground is in falls out of its group's area.
  auto stage_in = [&] {
    zk::Field* field = stage_->field();
    constexpr uint8_t kReady = zk::Field::kInnerChunksReady | zk::Field::kInnerChunksReadyForItems;
    return field != nullptr && (field->flags() & kReady) == kReady && !field->IsAnyChunkBusy();
  };
  for (int frame = 0; frame < 20000 && !stage_in(); ++frame) {
    Frame();
    qor::async::Sleep(1);
  }
  ASSERT_TRUE(stage_in()) << "the stage streamed in around the player";
  EXPECT_TRUE(world->IsStageReady()) << "the field is in and no group spawns";
  engine_->database().SetGameFlag(kCompanionFlag);
  bool ready_while_spawning = false, seen_spawning = false;
  for (int frame = 0; frame < 20000 && group->list != EnemyListKind::kActive; ++frame) {
    Frame();
    // The sample character has no status record: the members get hit points of their
    // own while they load, or they would count as fallen at once.
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    if (group->list == EnemyListKind::kActivating && !enemies->nothing_activating()) {
      seen_spawning = true;
      ready_while_spawning = ready_while_spawning || world->IsStageReady();
    }
    for (EnemyWorkData* work : group->waiting)
      if (work->character != nullptr && work->character->character_status() != nullptr)
        work->character->character_status()->hit_points.current = 100;
    if (group->list != EnemyListKind::kActive) qor::async::Sleep(1);
  }
  ASSERT_EQ(group->list, EnemyListKind::kActive);
  ASSERT_EQ(group->active.size(), 3u);
  for (const EnemyWorkData* work : group->active) {
    ASSERT_NE(work->character, nullptr);
    EXPECT_TRUE(work->character->HasTypeName(actor::EnemyCharacter::kTypeHash));
    EXPECT_EQ(work->character->layer(), world->layer_at(7)) << "GameNonPlayableAction";
    EXPECT_NE(work->controller, nullptr);
  }
  EXPECT_EQ(enemies->character_index_mask(), 0x7u);
  Frame();
  EXPECT_TRUE(enemies->nothing_activating()) << "a tick found no group spawning";
  EXPECT_TRUE(seen_spawning);
  EXPECT_FALSE(ready_while_spawning) << "the stage is not ready while the enemy manager spawns a group";
  EXPECT_TRUE(world->IsStageReady());

  // The patroller walks its route through its own state machine: the controller's move
  // request becomes its MoveInput, which its ground locomotion behaviours drive its move
  // with. The entity framework runs here as the application's start-up installs it, with
  // the behaviour types registered.
  auto* path_finder = dynamic_cast<system::PathFinder*>(stage_->path_finding());
  ASSERT_NE(path_finder, nullptr) << "the stage made the world's path finder";
  NonPlayableCharacterController* patroller = group->active[1]->controller;
  actor::Character* walker = group->active[1]->character;
  EntityFrame entities(system_.get());
  // The sample character starts in its battle action set, so its controllers start in
  // pursuit: calmed, they take up their calm graphs. Their moves' terrain collisions hold
  // them on the stage's ground while they walk under gravity.
  for (EnemyWorkData* work : group->active) {
    work->controller->alert = 0.0f;
    work->controller->ChangeModeInPlaceForTest(kModeNormal);
    auto* move = static_cast<core::EntityMove*>(work->character->move);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(move->collision, nullptr);
    EXPECT_EQ(move->no_gravity, 0);
  }
  auto* living = walker->FindComponent<actor::CharacterComponentForLivingAction>();
  ASSERT_NE(living, nullptr);
  bool walked_by_behaviour = false;
  // How far any member strayed from the sample field's flat ground at height 0.
  float off_ground = 0.0f;
  auto walk = [&] {
    // The sample machine has no living behaviour: the living actions the controller asks
    // for end at once.
    living->living_state = 0;
    Frame();
    entities.Run();
    if (walker->state_machine->current_behavior == qor::util::NameHashConst("GROUND_LOCOMOTION_MOVE_START"))
      walked_by_behaviour = true;
    for (const EnemyWorkData* work : group->active)
      off_ground = std::max(off_ground, std::fabs(work->character->position()[1]));
  };
  auto flat = [](const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); };
  const float north[3] = {post[0], post[1], post[2] + 6.0f};
  bool patrolled = false;
  for (int frame = 0; frame < 2000 && !patrolled; ++frame) {
    walk();
    patrolled = flat(walker->position(), north) < 1.0f;
  }
  ASSERT_TRUE(patrolled) << "it reached its route's second point";
  EXPECT_TRUE(walked_by_behaviour) << "its machine entered the ground locomotion";
  EXPECT_NE(patroller->route, nullptr);
  EXPECT_EQ(patroller->mode, kModeNormal);

  // The stage streams in around the player: the chunk's navigation locator has handed its
  // tiles to the stage's path finder, so the patroller asks it for a path of its own once
  // it pursues, and follows it over the tile boundary to the player.
  ControlWorldHooks* hooks = GetControlWorldHooks();
  ASSERT_NE(hooks, nullptr);
  // The tiles load on the streaming threads: a slow machine may still be reading them.
  for (int frame = 0; frame < 20000 && path_finder->tile_cell_count() == 0; ++frame) {
    Frame();
    if (path_finder->tile_cell_count() == 0) qor::async::Sleep(1);
  }
  ASSERT_GT(path_finder->tile_cell_count(), 0u) << "the navigation tiles are in";
  const float alerted = world->control()->game_values().alert_threshold + 1.0f;
  bool reached = false;
  bool crossing = false;
  auto poll_crossing = [&] {
    const ControlWorldHooks::PathAnswer answer = hooks->PollPath(patroller->path.handles[patroller->path.active]);
    if (answer.state == ControlWorldHooks::PathAnswer::kFound && answer.point_count >= 2 &&
        answer.points[0] > boundary && answer.points[3 * (answer.point_count - 1)] < boundary)
      crossing = true;
    return answer.state == ControlWorldHooks::PathAnswer::kFound;
  };
  // It stands where it was until its first path is answered: the search runs on a worker,
  // which a loaded machine may keep waiting.
  for (int frame = 0; frame < 20000; ++frame) {
    patroller->alert = alerted;
    Frame();
    if (poll_crossing()) break;
    qor::async::Sleep(1);
  }
  for (int frame = 0; frame < 3000 && !reached; ++frame) {
    patroller->alert = alerted;
    walk();
    poll_crossing();
    reached = flat(walker->position(), world->playable()->position()) < 2.5f;
  }
  EXPECT_TRUE(crossing) << "its path crosses into the player's tile";
  EXPECT_TRUE(reached) << "it walked to the player";
  EXPECT_LT(off_ground, 0.01f) << "the members stayed on the ground";
  EXPECT_EQ(patroller->mode, kModeCombat);
  // There its pursuit graph attacks: the controller's attack row asks for attack input 0
  // once the machine's stand carries the attack tag, and the stand's "input attack" takes
  // it into COMMON_ATTACK, aimed at the player.
  bool attacked = false;
  for (int frame = 0; frame < 600 && !attacked; ++frame) {
    patroller->alert = alerted;
    walk();
    attacked = walker->state_machine->current_behavior == qor::util::NameHashConst("COMMON_ATTACK");
  }
  EXPECT_TRUE(attacked) << "it attacked the player through its own machine";
  EXPECT_FALSE(walker->HasTag(qor::util::NameHashConst("AttackAcceptTag"))) << "the attack takes no other";
  const auto* aimed = walker->FindComponent<actor::ActorComponentForActionTarget>();
  ASSERT_NE(aimed, nullptr);
  EXPECT_EQ(aimed->target_actor_id, actor::PlayableCharacter::PlayerActorId());

  // The order goes out as a world notification and comes back to link the child.
  {
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    group->active[0]->character->control_flags |= actor::Character::kControlFlag11;
  }
  EnemyGroup* reinforcement = enemies->FindGroup(0x88);
  ASSERT_NE(reinforcement, nullptr);
  for (int frame = 0; frame < 20000 && reinforcement->list != EnemyListKind::kActive; ++frame) {
    Frame();
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    for (EnemyWorkData* work : reinforcement->waiting)
      if (work->character != nullptr && work->character->character_status() != nullptr)
        work->character->character_status()->hit_points.current = 100;
    if (reinforcement->list != EnemyListKind::kActive) qor::async::Sleep(1);
  }
  ASSERT_EQ(reinforcement->list, EnemyListKind::kActive);
  EXPECT_EQ(reinforcement->located, group);
  EXPECT_EQ(reinforcement->active.size(), 1u);

  // Wiping both out records the defeat once and reports it to the missions.
  story_.mission_manager = true;
  {
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    for (EnemyGroup* g2 : {group, reinforcement})
      for (EnemyWorkData* work : g2->active) work->character->character_status()->hit_points.current = 0;
  }
  auto handled = [&] {
    qor::async::ScopedCriticalSection hold(enemies->group_lock());
    return group->located != nullptr && group->located->annihilation_handled != 0;
  };
  for (int frame = 0; frame < 200 && !handled(); ++frame) Frame();
  ASSERT_TRUE(handled());
  EXPECT_TRUE(engine_->database().IsGameRecordSet(system::DatabaseMissions::kRecordDefeatedGroup, 0x86));
  EXPECT_EQ(std::count(story_.log.begin(), story_.log.end(), "OnEnemyGroupAnnihilated(134)"), 1);
  EXPECT_EQ(group->down.size(), 3u) << "their bodies stay";

  // Townspeople placed around the player come with crowd controllers.
  ASSERT_NE(Ticker(ticker::MobManagementTicker::kName), nullptr);
  MobManager* mobs = world->mobs();
  ASSERT_NE(mobs, nullptr);
  testing::MobGroupSpec crowd;
  crowd.id = 0x87;
  crowd.mobs.assign(2, testing::MobSpec{});
  crowd.mobs[1].talk_event = 0x55;
  std::vector<uint8_t> crowd_record = testing::BuildMobRecord(crowd);
  for (uint32_t m = 0; m < 2; ++m) testing::Put(crowd_record, 0x3C + 40 * m + 0x10, uint32_t{1});
  const std::vector<uint8_t> crowd_image = testing::BuildMblc({crowd_record}, {0x87});
  PlacementReceiver* mob_receiver = GetActionGameReceivers()->GetReceiver(PlacementKind::kMobs);
  ASSERT_NE(mob_receiver, nullptr);
  mob_receiver->Add(crowd_image.data(), crowd_image.size(), origin);
  MobGroup* townspeople = mobs->FindGroup(0x87);
  ASSERT_NE(townspeople, nullptr);
  for (int frame = 0; frame < 20000 && townspeople->list != MobGroup::List::kActive; ++frame) {
    Frame();
    qor::async::ScopedCriticalSection hold(mobs->lock());
    for (MobWork* work : townspeople->waiting)
      if (work->character != nullptr && work->character->character_status() != nullptr)
        work->character->character_status()->hit_points.current = 100;
    if (townspeople->list != MobGroup::List::kActive) qor::async::Sleep(1);
  }
  ASSERT_EQ(townspeople->list, MobGroup::List::kActive);
  ASSERT_EQ(townspeople->active.size(), 2u);
  for (const MobWork* work : townspeople->active) {
    EXPECT_TRUE(work->character->HasTypeName(actor::MobCharacter::kTypeHash));
    EXPECT_NE(work->controller, nullptr);
  }
  float mob_at[3];
  EXPECT_TRUE(mobs->GetMobPosition(mob_at, 0x55));

  const float far[3] = {at[0] + 500.0f, at[1], at[2]};
  world->playable()->SetActorPositionXYZ(far[0], far[1], far[2]);
  for (int frame = 0; frame < 200 && enemies->character_index_mask() != 0; ++frame) Frame();
  EXPECT_EQ(group->list, EnemyListKind::kStandby);
  EXPECT_EQ(enemies->character_index_mask(), 0u) << "the characters were discarded";

  for (int frame = 0; frame < 200 && townspeople->list != MobGroup::List::kRegistered; ++frame) Frame();
  EXPECT_EQ(townspeople->list, MobGroup::List::kRegistered) << "the townspeople left with the player";
  mob_receiver->Remove(crowd_image.data(), crowd_image.size());
  receiver->Remove(image.data(), image.size());
  route_receiver->Remove(routes.data(), routes.size());
  // Out of the stage's bounds, its chunks fall back and their locators let the tiles go.
  for (int frame = 0; frame < 2000 && path_finder->tile_cell_count() != 0; ++frame) Frame();
  EXPECT_EQ(path_finder->tile_cell_count(), 0u) << "the stage fell back and let its tiles go";
  world->RequestShutdown();
  for (int frame = 0; frame < 200 && link_.world != nullptr; ++frame) EffectFrame();
  ASSERT_EQ(link_.world, nullptr);
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(Ticker(ticker::EnemyManagementTicker::kName), nullptr);
  EXPECT_EQ(Ticker(ticker::MobManagementTicker::kName), nullptr);
}

}  // namespace
}  // namespace app::game::action
