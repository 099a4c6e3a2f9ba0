// The story's mission manager as the world's story services reach it: made only for a
// scenario; busy while a result is outstanding; the world's talk-running and resume bytes;
// the mission-idle wait.
#include <gtest/gtest.h>

#include <memory>

#include "story/story_managers.h"
#include "world/action/action_world.h"
#include "world/action/game_data_manager.h"
#include "world/game_world/world_notifications.h"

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

// The scripts' mission-idle wait holds while the game data's mission banner waits for its
// answer.
TEST(StoryMissions, TheMissionIdleWaitHoldsWhileAMissionBannerShows) {
  app::system::GameDataManager::DestroyInstance();
  app::system::GameDataManager* data = app::system::GameDataManager::CreateInstance();
  StoryManagers managers(nullptr);
  EXPECT_FALSE(managers.IsMissionEntryPending());
  data->SetMissionBannerBusy();
  EXPECT_TRUE(managers.IsMissionEntryPending());
  const int32_t answer = 2;
  data->OnNotification({app::kWorldNotifyUIActionEnd, &answer});
  EXPECT_FALSE(managers.IsMissionEntryPending());
  app::system::GameDataManager::DestroyInstance();
}

// Character control reads the talk manager's change counter; without the managers it is 0
// and a discovery report goes nowhere.
TEST(StoryMissions, TheTalkCounterIsTheTalkManagers) {
  auto world = std::make_unique<ActionWorld>(0);
  StoryManagers managers(nullptr);
  EXPECT_EQ(managers.GetTalkCounter(), 0u);
  managers.OnGroupDiscovered(5);
  managers.CreateGameManagers(world.get(), 0, 0, false);
  const uint32_t before = managers.GetTalkCounter();
  managers.talk_manager()->SetMobTalk(0x50, 0x77);
  EXPECT_EQ(managers.GetTalkCounter() - before, 1u);
  managers.OnGroupDiscovered(5);  // no scenario, no missions
  managers.DestroyGameManagers();
  EXPECT_EQ(managers.GetTalkCounter(), 0u);
}

}  // namespace
}  // namespace story_test
