// The engine's forwards to the renderer and the collision dispatcher: each queues exactly
// its one render command, whose effect the replay shows, or pauses the dispatcher.
#include <gtest/gtest.h>

#include <functional>

#include "actors/status/actor_collision_manager.h"
#include "app_shell/engine.h"
#include "app_shell/engine_scheme.h"
#include "app_shell/engine_scheme_extension.h"
#include "engine/commands/render_command_queue.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/environment/post_process_motion_slots.h"
#include "renderer/environment/render_clock.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/reflection/reflection_frame.h"
#include "runtime/memory/allocator.h"
#include "story/cut/action_cut_scene_world.h"

namespace app {
namespace {

class EngineForwardsTest : public ::testing::Test {
 protected:
  void SetUp() override { mirra::RenderCommandQueue::Instance().ExecuteAll(); }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    mirra::GetReflectionSwitches().enabled = 1;
    mirra::GetDeferredLighting().shadow_mask_texture_flag = 1;
    mirra::ResetGameRenderState();
    mirra::ResetRenderClock();
    mirra::Renderer().render_suspended = 0;
  }
  // Runs `forward` and answers how many commands the next hand-over replays.
  static uint32_t Queued(const std::function<void()>& forward) {
    forward();
    return mirra::RenderCommandQueue::Instance().ExecuteAll();
  }

  EngineSchemeExtension extension_{kProductTitle, nullptr};
  EngineScheme scheme_{&extension_};
  Engine engine_{&scheme_};
};

TEST_F(EngineForwardsTest, EachRendererForwardQueuesExactlyItsCommand) {
  struct Case {
    const char* name;
    std::function<void(Engine&)> forward;
    std::function<bool()> took_effect;
  };
  const Case cases[] = {
      {"environment time", [](Engine& e) { e.SetEnvironmentTime(12.5f); },
       [] { return mirra::GameRender().fog_base_height == 12.5f; }},
      {"ocean", [](Engine& e) { e.SetOceanEnabled(true); }, [] { return mirra::GameRender().ocean_flag == 1; }},
      {"reflection pass", [](Engine& e) { e.SetReflectionPass(false); },
       [] { return mirra::GetDeferredLighting().shadow_mask_texture_flag == 0; }},
      {"time factor", [](Engine& e) { e.SetRenderTimeFactor(0.25f); },
       [] { return mirra::RenderClock().render_time_factor == 0.25f; }},
      {"time hold", [](Engine& e) { e.SetTimeHold(true); }, [] { return mirra::TimeHold().active != 0; }},
      {"suspend rendering", [](Engine& e) { e.SuspendRendering(); },
       [] { return mirra::Renderer().render_suspended == 1; }},
      {"special screen effect", [](Engine& e) { e.SetSpecialScreenEffect(true); },
       [] { return mirra::GetToneMapping().effect.active == 1; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Queued([&] { c.forward(engine_); }), 1u) << c.name;
    EXPECT_TRUE(c.took_effect()) << c.name;
  }
  EXPECT_EQ(Queued([&] { engine_.SetSpecialScreenEffect(false); }), 1u);
  EXPECT_EQ(Queued([&] { engine_.ResumeRendering(); }), 1u);
  EXPECT_EQ(mirra::Renderer().render_suspended, 0);
}

// The cut's reflection byte is the shadow-mask texture flag; the reflection frame's switch
// belongs to the environment and stays as it is.
TEST_F(EngineForwardsTest, TheCutScenesReflectionByteReachesTheShadowMaskFlag) {
  game::action::ActionCutSceneWorld world(nullptr, nullptr);
  world.SetReflectionPassEnabled(false);
  EXPECT_EQ(mirra::RenderCommandQueue::Instance().ExecuteAll(), 1u);
  EXPECT_EQ(mirra::GetDeferredLighting().shadow_mask_texture_flag, 0);
  EXPECT_EQ(mirra::GetReflectionSwitches().enabled, 1);
  world.SetReflectionPassEnabled(true);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(mirra::GetDeferredLighting().shadow_mask_texture_flag, 1);
  EXPECT_EQ(mirra::GetReflectionSwitches().enabled, 1);
}

// The game's engine keeps three post-process animation slots, sized as the program sizes
// them: the cut scenes animate slot 1 and the photo mode drives slot 2.
TEST_F(EngineForwardsTest, TheCutScenesAndThePhotoModeHaveTheirPostProcessSlots) {
  mirra::PostProcessMotionSlots slots(engine_.post_process_motion_count());
  engine_.set_post_process_motions(&slots);
  for (uint32_t slot : {1u, 2u}) {
    engine_.CreatePostProcessMotion(slot, nullptr, 0, 0);
    EXPECT_NE(slots.slot(slot), nullptr) << slot;
    engine_.DestroyPostProcessMotion(slot);
  }
  engine_.set_post_process_motions(nullptr);
}

// A cut scene that may be skipped holds bit 0 of the engine's event flag word while it
// plays; the action world's cut-scene world sets and clears it, leaving other bits.
TEST_F(EngineForwardsTest, ASkippableCutSceneHoldsBitZeroOfTheEventFlagWord) {
  game::action::ActionCutSceneWorld world(nullptr, nullptr);
  game::action::CutSceneWorld& seam = world;
  engine_.SetEventFlags(0x4, true);
  seam.SetEventFlag(true);
  EXPECT_EQ(engine_.event_flags(), 0x4u | zk::EngineProxy::kEventFlagSkippableCutScene);
  seam.SetEventFlag(false);
  EXPECT_EQ(engine_.event_flags(), 0x4u);
}

TEST_F(EngineForwardsTest, CollisionForwardsPauseTheActorDispatcherOnlyWhenItExists) {
  engine_.SuspendCollision();  // no dispatcher: nothing happens
  actor::ActorCollisionManager::Create(qor::memory::GlobalAllocator());
  actor::ActorCollisionManager* dispatcher = actor::ActorCollisionManager::GetManager();
  ASSERT_NE(dispatcher, nullptr);
  EXPECT_FALSE(dispatcher->suspended());
  engine_.SuspendCollision();
  EXPECT_TRUE(dispatcher->suspended());
  engine_.ResumeCollision();
  EXPECT_FALSE(dispatcher->suspended());
  actor::ActorCollisionManager::Destroy();
  EXPECT_FALSE(engine_.IsMainArchiveReady(1)) << "no asset manager";
}

}  // namespace
}  // namespace app
