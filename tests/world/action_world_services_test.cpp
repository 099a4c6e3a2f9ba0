#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "game_data/game_settings.h"
#include "engine/commands/render_command_queue.h"
#include "renderer/environment/render_clock.h"
#include "renderer/post/tone_mapping.h"
#include "support/bare_action_world.h"
#include "support/fake_engine_link.h"
#include "world/action/action_world.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {

class ActionWorldTimeScales : public ::testing::Test {
 protected:
  void SetUp() override {
    core::EntitySystem::SetInstance(&entities_);
    zk::CreateTickManager();
    world = new ActionWorld;
    world->CreateUnder(nullptr);
    link.set_current_world(world);
  }
  void TearDown() override {
    link.set_current_world(nullptr);
    test_support::DestroyActionWorld(world);
    zk::DeleteTickManager();
    core::EntitySystem::SetInstance(nullptr);
  }

  core::EntitySystem entities_{nullptr};
  system::testing::FakeEngineLink link;
  ActionWorld* world = nullptr;
};

TEST_F(ActionWorldTimeScales, SlotsCombineIntoLeastWorldAndEnvironmentAndGreatestPlayer) {
  world->SetTimeScaleRequest(1, 1.0f, 1.0f, 0.2f);
  world->SetTimeScaleRequest(2, 0.5f, 2.0f, 0.5f);
  world->ApplyTimeScales();
  EXPECT_FLOAT_EQ(world->world_scale(), 0.5f);
  EXPECT_FLOAT_EQ(world->environment_scale(), 0.2f);
  EXPECT_FLOAT_EQ(world->player_scale(), 2.0f);
  EXPECT_FALSE(world->time_scales_dirty());

  world->ClearTimeScaleRequest(1);
  world->ClearTimeScaleRequest(2);
  const TimeScaleRequest& cleared = world->time_scale_request(2);
  EXPECT_EQ(cleared.active, 0);
  EXPECT_FLOAT_EQ(cleared.world, 0.5f) << "a cleared slot keeps its values";
  EXPECT_FLOAT_EQ(cleared.player, 2.0f);
  EXPECT_FLOAT_EQ(cleared.environment, 0.5f);
  world->ApplyTimeScales();
  EXPECT_FLOAT_EQ(world->world_scale(), 1.0f);
  EXPECT_FLOAT_EQ(world->environment_scale(), 1.0f);
  EXPECT_FLOAT_EQ(world->player_scale(), 1.0f) << "no active slot leaves the player at 1";

  // A zero request is stored as the smallest scale.
  world->SetTimeScaleRequest(3, 0.0f, 0.0f, 0.0f);
  world->ApplyTimeScales();
  EXPECT_FLOAT_EQ(world->world_scale(), 0.001f);
  EXPECT_FLOAT_EQ(world->player_scale(), 0.001f);
}

// The scene manager sets the entity time scale every frame; a world slow motion set once
// must survive its next update.
TEST_F(ActionWorldTimeScales, WorldSlowMotionSurvivesTheSceneManagersUpdate) {
  core::EntitySystem* entities = core::EntitySystem::Get();
  ASSERT_NE(entities, nullptr);
  world->SetTimeScaleRequest(0, 0.5f, 1.0f, 1.0f);
  world->ApplyTimeScales();
  EXPECT_FLOAT_EQ(entities->time_scale(), 0.5f);
  system::GameSceneManager scenes(system::DefaultScenePauseTargets());
  scenes.Update(1.0f);
  EXPECT_FLOAT_EQ(entities->time_scale(), 0.5f);
  scenes.Update(2.0f);
  EXPECT_FLOAT_EQ(entities->time_scale(), 1.0f) << "a long frame's value times the world's scale";
  world->ClearTimeScaleRequest(0);
  world->ApplyTimeScales();
  scenes.Update(1.0f);
  EXPECT_FLOAT_EQ(entities->time_scale(), 1.0f);
}

// At 30 frames a second the scene manager's value (the frame time x 60) is 2: an entity
// move steps 2/60 s a frame, as long in seconds as two frames at 60, whatever the world
// made of the frame-rate setting.
TEST(ActionWorldFrameRate, AThirtyFrameSecondStepsTheEntitiesOnceByTheFrameTime) {
  core::EntitySystem entities(nullptr);
  core::EntitySystem::SetInstance(&entities);
  zk::CreateTickManager();
  ::GameSettings settings(nullptr);
  settings.pending.frame_rate_type = 0;
  ::SetGameSettings(&settings);
  ActionWorld* world = new ActionWorld;
  world->CreateUnder(nullptr);
  system::GameSceneManager scenes(system::DefaultScenePauseTargets());
  scenes.Update((1.0f / 30.0f) * 60.0f);
  {
    core::Entity entity("walker", false);
    core::EntityMove* move = core::EntityMoveFactory::Instance().CreateMove();
    ASSERT_NE(move, nullptr);
    move->owner = &entity;
    EXPECT_NEAR(move->FrameStep(), 2.0f / 60.0f, 1e-6f);
    move->owner = nullptr;
    core::EntityMoveFactory::Instance().Destroy(move);
  }
  test_support::DestroyActionWorld(world);
  ::SetGameSettings(nullptr);
  zk::DeleteTickManager();
  core::EntitySystem::SetInstance(nullptr);
}

TEST_F(ActionWorldTimeScales, TheEventChannelMutesAndFadesInOnce) {
  world->FadeInEventChannel();
  EXPECT_TRUE(world->event_channel_muted()) << "fading in mutes first";
  EXPECT_TRUE(world->event_channel_raised());
  EXPECT_TRUE(world->field_screens_pause_wish());
  world->MuteEventChannel();
  EXPECT_TRUE(world->event_channel_raised()) << "already muted: nothing";
}

TEST_F(ActionWorldTimeScales, ScreenEffectRequests) {
  constexpr uint32_t kForce = 1u << 24;
  // Two words in one tick: the second wins.
  world->SetScreenEffectRequest(0, 1);
  world->SetScreenEffectRequest(1, 2);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 2u);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 2u) << "the same request keeps it";

  // A lower rank is refused; a higher one ends the effect and takes over a tick later.
  world->SetScreenEffectRequest(0, 0);
  world->SetScreenEffectRequest(1, 0x10001);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0u);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0x10001u);
  world->SetScreenEffectRequest(1, 2);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0x10001u) << "rank 0 under rank 1";

  // A forced repeat restarts the effect; its force bit is spent.
  world->SetScreenEffectRequest(1, 0x10001 | kForce);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0u);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0x10001u);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0x10001u);

  // No request ends it.
  world->SetScreenEffectRequest(1, 0);
  world->UpdateScreenEffectMode();
  EXPECT_EQ(world->screen_effect_mode(), 0u);
}

TEST_F(ActionWorldTimeScales, TimeHoldsTimeFactorAndMenuPausesGoThroughTheEnginesForwards) {
  link.log.clear();
  world->SetScreenEffectRequest(0, 1);
  world->UpdateScreenEffectMode();
  world->SetScreenEffectRequest(0, 0);
  world->UpdateScreenEffectMode();
  ActionWorld::ApplyScenePause(world, 9);
  EXPECT_TRUE(ActionWorld::OnScenePauseReleased(world, 9));
  // The menus' pauses of the running game.
  system::DefaultScenePauseTargets()->SetRenderingSuspended(true);
  system::DefaultScenePauseTargets()->SetRenderingSuspended(false);
  std::vector<std::string> forwards;
  for (const std::string& entry : link.log)
    if (entry.rfind("Set", 0) == 0 || entry.find("Rendering") != std::string::npos) forwards.push_back(entry);
  const std::vector<std::string> expected = {"SetTimeHold(on)", "SetTimeHold(off)", "SetRenderTimeFactor(0.000000)",
                                             "SetRenderTimeFactor(1.000000)", "SuspendRendering", "ResumeRendering"};
  EXPECT_EQ(forwards, expected);
}

// A world that ends while a screen effect holds the renderer's time lets it go: the
// title must not keep a frozen clock or the special effect.
TEST_F(ActionWorldTimeScales, TheEndSwitchesOffAScreenEffectStillInEffect) {
  for (uint32_t value : {1u, 2u}) {
    ActionWorld ending;
    ending.SetScreenEffectRequest(0, value);
    ending.UpdateScreenEffectMode();
    ASSERT_EQ(ending.screen_effect_mode(), value);
    link.log.clear();
    link.fading = true;  // the end waits at its fade: only its first stage has run
    EXPECT_FALSE(ending.StepEnd(1.0f / 60));
    link.fading = false;
    EXPECT_EQ(ending.screen_effect_mode(), 0u) << value;
    EXPECT_NE(std::find(link.log.begin(), link.log.end(), "SetTimeHold(off)"), link.log.end()) << value;
    // The request words went with it: nothing starts the effect again.
    ending.UpdateScreenEffectMode();
    EXPECT_EQ(ending.screen_effect_mode(), 0u) << value;
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EXPECT_TRUE(mirra::TimeHold().active == 0 || mirra::TimeHold().phase == 2) << "held no longer, " << value;
    EXPECT_EQ(mirra::GetToneMapping().effect.active, 0) << value;
  }
}

TEST_F(ActionWorldTimeScales, AnUnknownTrackStopsInStateThreeAndIsNotTriedAgain) {
  const zk::TickArgument tick{~uint64_t{0}, 1.0f / 60, 2};
  world->RequestMenuTrack(0x1234);
  world->UpdateCustomSoundtrack(tick);
  EXPECT_EQ(world->menu_track().state, 3u);
  world->UpdateCustomSoundtrack(tick);
  EXPECT_EQ(world->menu_track().state, 0u);
  world->UpdateCustomSoundtrack(tick);
  EXPECT_EQ(world->menu_track().state, 0u) << "the same request is not tried again";
  EXPECT_EQ(world->menu_track().current, 0x1234u);
  world->RequestMenuTrack(0x1235);
  world->UpdateCustomSoundtrack(tick);
  EXPECT_EQ(world->menu_track().state, 3u) << "a new request is";
}

TEST_F(ActionWorldTimeScales, RevivesInARowCountUpAndTheSixthIsRaised) {
  auto run = [&] {
    for (int tick = 0; tick < 100 && world->fast_travel_state() != 14; ++tick) world->StepFastTravel(1.0f / 60);
    ASSERT_EQ(world->fast_travel_state(), 14u);
  };
  world->StepFastTravel(2.0f);  // the construction's cooldown runs out
  const uint32_t expected[] = {0, 1, 2, 3, 4, 0, 1};
  for (uint32_t k = 0; k < 7; ++k) {
    world->BeginFallRevive();
    run();
    EXPECT_EQ(world->revive_count(), expected[k]) << "revive " << k + 1;
    EXPECT_FLOAT_EQ(world->revive_timer(), 1.0f);
  }
  world->StepFastTravel(1.5f);
  world->BeginFallRevive();
  run();
  EXPECT_EQ(world->revive_count(), 0u) << "after the cooldown the count starts again";
}

// The warp (state 8) and the release (state 10) wait for nothing: the counts of the states
// after them start in the same tick, ten ticks after the warp and four after the release.
TEST_F(ActionWorldTimeScales, TheTravelCountsItsTicksFromTheWarpAndTheRelease) {
  const float target[3] = {10.0f, 0.0f, 0.0f};
  world->RequestFastTravel(0, target, 0.0f, true);
  world->StepFastTravel(1.0f / 60);  // states 0 to 8, then the first tick of state 9
  ASSERT_EQ(world->fast_travel_state(), 9u);
  for (int tick = 1; tick < 10; ++tick) world->StepFastTravel(1.0f / 60);
  EXPECT_EQ(world->fast_travel_state(), 9u) << "ten ticks, the warp's included";
  world->StepFastTravel(1.0f / 60);
  EXPECT_EQ(world->fast_travel_state(), 11u) << "the tenth tick after the warp releases and counts on";
  for (int tick = 0; tick < 3; ++tick) world->StepFastTravel(1.0f / 60);
  EXPECT_EQ(world->fast_travel_state(), 11u);
  world->StepFastTravel(1.0f / 60);
  EXPECT_EQ(world->fast_travel_state(), 14u) << "four ticks after the release";
}

// A menu travel to the current stage still shows the loading screen; a script travel nearby
// on the same stage does not (the automatic save of a menu travel needs the Database: the
// lifecycle test counts it).
TEST_F(ActionWorldTimeScales, AMenuTravelShowsTheLoadingScreenAScriptTravelNearbyDoesNot) {
  struct Clock {
    int64_t now = 1;
    static int64_t Read(void* c) { return static_cast<Clock*>(c)->now; }
  } clock;
  world->set_clock(&Clock::Read, &clock);
  const struct {
    bool script;
    int screens;
  } rows[] = {{false, 1}, {true, 0}};
  for (const auto& row : rows) {
    const auto screens = std::count(link.log.begin(), link.log.end(), "BeginLoadingScreen");
    const float target[3] = {10.0f, 0.0f, 0.0f};
    world->RequestFastTravel(0, target, 0.0f, row.script);
    for (int tick = 0; tick < 400 && world->fast_travel_state() != 14; ++tick) {
      world->StepFastTravel(1.0f / 60);
      clock.now += 100;
    }
    ASSERT_EQ(world->fast_travel_state(), 14u) << row.script;
    EXPECT_EQ(std::count(link.log.begin(), link.log.end(), "BeginLoadingScreen") - screens, row.screens) << row.script;
  }
}

TEST_F(ActionWorldTimeScales, ScenePausesAnswerWhetherTheManagerPausesToo) {
  const bool answers[11] = {true, true, false, true, true, false, false, false, true, true, true};
  for (uint32_t kind = 0; kind <= 10; ++kind) {
    EXPECT_EQ(ActionWorld::OnScenePauseBegun(world, kind), answers[kind]) << kind;
    EXPECT_EQ(ActionWorld::OnScenePauseBegun(nullptr, kind), answers[kind]) << "no world, kind " << kind;
    ActionWorld::OnScenePauseReleased(world, kind);
  }
}

}  // namespace
}  // namespace app::game::action
