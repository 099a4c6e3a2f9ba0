// The story's cut-scene player: made with the game managers only for a scenario, a world
// observer of the cut-scene notification, stepped and reset through the story services.
#include <gtest/gtest.h>

#include <memory>

#include "story/story_managers.h"
#include "world/action/action_world.h"
#include "world/game_world/world_notifications.h"

namespace story_test {
namespace {

using app::game::action::ActionWorld;
using app::game::action::StoryManagers;

TEST(StoryCutScenes, AScenarioHasACutScenePlayerThatHearsTheWorld) {
  for (uint32_t scenario : {0u, 0x20u}) {
    SCOPED_TRACE(scenario);
    auto world = std::make_unique<ActionWorld>(scenario);
    StoryManagers managers(nullptr);
    managers.CreateGameManagers(world.get(), scenario, scenario, false);
    ASSERT_EQ(managers.HasCutScenePlayer(), scenario != 0);
    if (scenario == 0) {
      EXPECT_EQ(managers.GetActiveCutSceneId(), 0u);
      EXPECT_TRUE(managers.IsCutSceneEnded()) << "no player: nothing left to end";
      managers.UpdateCutScenePlayer(1.0f / 60);  // nothing to step
      managers.DestroyGameManagers();
      continue;
    }
    app::game::action::CutScenePlayer* player = managers.cut_scene_player();
    ASSERT_NE(player, nullptr);
    // A start notification with a cut declares it; a stop ends it.
    const app::WorldNotificationForCutScene start{{0, 0xC5, 1}};
    world->PostNotification(app::kWorldNotifyCutScene, &start);
    ASSERT_TRUE(player->HasCurrentCutScene());
    EXPECT_EQ(managers.GetActiveCutSceneId(), 0xC5u);
    EXPECT_FALSE(managers.IsCutSceneEnded());
    // The talks see the same player: a cut-scene talk waits for its start.
    app::game::action::TalkWorld* talks = managers.talk_manager()->world();
    ASSERT_NE(talks, nullptr);
    EXPECT_TRUE(talks->HasCutScenePlayer());
    EXPECT_TRUE(talks->HasCurrentCutScene());
    EXPECT_EQ(player->sequences().front()->entries.front().wait_mode, 1u);
    managers.UpdateCutScenePlayer(1.0f / 60);
    EXPECT_EQ(player->sequences().front()->state, 2u);  // the effect archive asked for
    managers.ResetCutScenePlayer();
    EXPECT_FALSE(player->HasCurrentCutScene());
    EXPECT_EQ(managers.GetActiveCutSceneId(), 0u);
    EXPECT_TRUE(managers.IsCutSceneEnded());
    managers.DestroyGameManagers();
    EXPECT_FALSE(managers.HasCutScenePlayer());
  }
}

}  // namespace
}  // namespace story_test
