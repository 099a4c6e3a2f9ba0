// The event-script system the game managers make: the scripts' pauses (wait modes 14 and
// 15) reach the world's pause keeper, without which a talk's pause is never taken and the
// player's input is never given back.
#include <gtest/gtest.h>

#include <memory>

#include "script/event/script_system.h"
#include "script/script_manager.h"
#include "story/story_managers.h"
#include "world/action/action_world.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_scene_manager.h"

namespace story_test {
namespace {

using app::game::action::StoryManagers;

TEST(StoryScriptSystem, ScriptPausesGoToTheWorldsSceneManager) {
  app::system::GameSceneManager scenes;
  app::game::action::ActionWorldServices services;
  services.scenes = &scenes;
  auto world = std::make_unique<app::game::action::ActionWorld>(services, 0);
  app::system::ScriptManager scripts(nullptr);
  StoryManagers managers(&scripts);
  managers.CreateGameManagers(world.get(), 0, 0, false);
  app::system::script::ScriptSystem* system = app::system::GetActiveScriptSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->game_scene_manager(), &scenes);
  managers.DestroyGameManagers();
  EXPECT_FALSE(app::system::HasActiveScriptSystem());
}

}  // namespace
}  // namespace story_test
