// The story managers' missions ask the story's own karma manager, made after them, before
// a start that needs karma.
#include "mission_fixture.h"

#include <memory>

#include "story/story_managers.h"
#include "world/action/action_world.h"

namespace story_test {
namespace {

using namespace app::game::action;

class StoryMissionKarma : public MissionFixture {};

TEST_F(StoryMissionKarma, TheMissionsSeeTheKarmaManagerMadeAfterThem) {
  Begin({});
  ActionWorldServices services;
  services.database = db_.get();
  auto world = std::make_unique<ActionWorld>(services, 0x20);
  // Without the hero of the karma rules no karma manager is made: karma never blocks.
  {
    StoryManagers managers(nullptr);
    managers.CreateGameManagers(world.get(), 0x20, 0x20, false);
    ASSERT_NE(managers.mission_world(), nullptr);
    EXPECT_EQ(managers.karma_manager(), nullptr);
    EXPECT_FALSE(managers.mission_world()->HasKarmaManager());
    managers.DestroyGameManagers();
  }
  constexpr uint32_t kHero = 0x5EEDu;
  db_->set_hero_behaviour_hash(kHero);
  {
    qor::async::ScopedCriticalSection hold(db_->lock());
    db_->save_data().mode_word = kHero;
  }
  StoryManagers managers(nullptr);
  managers.CreateGameManagers(world.get(), 0x20, 0x20, false);
  PirateKarmaManager* karma = managers.karma_manager();
  ASSERT_NE(karma, nullptr);
  MissionWorld* seen = managers.mission_world();
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->HasKarmaManager());
  EXPECT_EQ(seen->KarmaValue(7), 0u) << "a category it lacks";
  managers.DestroyGameManagers();
}

}  // namespace
}  // namespace story_test
