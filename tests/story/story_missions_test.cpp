// The story's mission manager as the world's story services reach it: made only for a
// scenario; busy while a result is outstanding; the world's talk-running and resume bytes.
#include <gtest/gtest.h>

#include <memory>

#include "story/story_managers.h"
#include "world/action/action_world.h"

namespace story_test {
namespace {

using app::game::action::ActionWorld;
using app::game::action::StoryManagers;

TEST(StoryMissions, TheWorldsMissionCallsReachTheMissionManager) {
  for (uint32_t scenario : {0u, 0x20u}) {
    SCOPED_TRACE(scenario);
    auto world = std::make_unique<ActionWorld>(scenario);
    StoryManagers managers(nullptr);
    managers.CreateGameManagers(world.get(), scenario, scenario, false);
    ASSERT_EQ(managers.HasMissionManager(), scenario != 0);
    app::game::action::MissionManager* missions = managers.mission_manager();
    // Without a manager every call is answered as for no missions.
    managers.SetTalkRunning(true);
    managers.SetMissionResume();
    EXPECT_FALSE(managers.IsMissionBusy());
    if (missions == nullptr) {
      managers.DestroyGameManagers();
      continue;
    }
    EXPECT_TRUE(missions->talk_running());
    EXPECT_TRUE(missions->resume());
    managers.ClearMissionResume();
    EXPECT_FALSE(missions->resume()) << "a pause that holds the missions";
    managers.SetTalkRunning(false);
    EXPECT_FALSE(missions->talk_running());
    missions->MarkResultPending(0x51);
    EXPECT_TRUE(managers.IsMissionBusy()) << "a result is outstanding";
    managers.DestroyGameManagers();
    EXPECT_FALSE(managers.IsMissionBusy());
  }
}

}  // namespace
}  // namespace story_test
