// The Database's world questions as the mission manager answers them, and the story
// managers' installing and withdrawing of the answers with the manager.
#include "mission_fixture.h"

#include <memory>

#include "story/mission/mission_world_queries.h"
#include "story/story_managers.h"
#include "world/action/action_world.h"

namespace story_test {
namespace {

using namespace app::game::action;

class MissionWorldQueriesTest : public MissionFixture {};

// The current mission's purpose that holds on failure, or a challenge, may be retried and
// retired from; another mission, or none, may not.
struct RetryCase {
  uint8_t type, mode;
  bool retry;
};

class MissionRetryTest : public MissionFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(MissionRetryTest, TheDatabaseAsksTheCurrentMissionWhetherItMayBeRetried) {
  const RetryCase c = GetParam();
  MissionRecordValues r = Record(0xA0, c.type, kStartA, kEndA);
  r.purposes = {Purpose(0xA1, c.mode)};
  r.prerequisites = {kPre, 0, 0, 0};  // started by its start flag only
  Begin({r});
  EXPECT_FALSE(db_->IsFieldMenuOpen()) << "no hooks: no world to ask";
  MissionWorldQueries queries(missions_.get());
  db_->SetWorldQueryHooks(&queries);
  Step();
  EXPECT_FALSE(db_->IsFieldMenuOpen()) << "no mission";
  EXPECT_FALSE(db_->IsInRetirableMission());
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0xA0));
  Step();
  EXPECT_EQ(db_->IsFieldMenuOpen(), c.retry);
  EXPECT_EQ(db_->IsInRetirableMission(), c.retry);
  db_->SetWorldQueryHooks(nullptr);
}

INSTANTIATE_TEST_SUITE_P(PurposeModes, MissionRetryTest,
                         ::testing::Values(RetryCase{1, 1, false},  // restarts on failure, does not hold
                                           RetryCase{0, 0, false},  // no purpose mode
                                           RetryCase{0, 2, true},   // its purpose holds
                                           RetryCase{4, 1, true}));  // a challenge

// The story managers answer for their mission manager while it exists and withdraw the
// answers with it (a dangling answer would be read after the manager's deletion).
TEST_F(MissionWorldQueriesTest, TheStoryManagersInstallTheAnswersWithTheMissionManager) {
  Begin({});
  struct Always : app::system::WorldQueryHooks {
    bool IsFieldMenuOpen() override { return true; }
    bool IsInRetirableMission() override { return true; }
    void OnEnemyDefeated(uint32_t, uint32_t) override {}
  } always;
  db_->SetWorldQueryHooks(&always);
  ActionWorldServices services;
  services.database = db_.get();
  auto world = std::make_unique<ActionWorld>(services, 0x20);
  StoryManagers managers(nullptr);
  managers.CreateGameManagers(world.get(), 0x20, 0x20, false);
  ASSERT_NE(managers.mission_manager(), nullptr);
  EXPECT_FALSE(db_->IsFieldMenuOpen()) << "the mission manager answers: no mission";
  EXPECT_FALSE(db_->IsInRetirableMission());
  managers.DestroyGameManagers();
  EXPECT_FALSE(db_->IsFieldMenuOpen()) << "withdrawn";
  EXPECT_FALSE(db_->IsInRetirableMission());
}

}  // namespace
}  // namespace story_test
