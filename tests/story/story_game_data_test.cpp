// What the game data reads of the missions: the notification queue, the banners' texts
// and the tracked mission's purposes and markers.
#include "mission_fixture.h"
#include "story/story_game_data.h"

namespace story_test {
namespace {

using namespace app::game::action;

class StoryGameDataTest : public MissionFixture {};

// A record whose prerequisite is never met: it never runs.
MissionRecordValues Idle() {
  MissionRecordValues r = Record(0x20, 0, kStartC, 0, 1);
  r.prerequisites = {kPre, 0, 0, 0};
  return r;
}

TEST_F(StoryGameDataTest, TheQueueAndTheBannersTextsOfAStartedMission) {
  MissionRecordValues r = Record(0x10, 0, kStartA, kEndA);
  r.purposes = {Purpose(0x11, 0, 30), Purpose(0x12)};
  Begin({Idle(), r});
  Kick();
  ASSERT_TRUE(Active(0x10));
  const uint32_t index = static_cast<uint32_t>(missions_->FindRecordIndex(0x10));

  EXPECT_TRUE(missions_->HasStateQueueEntry());
  uint32_t mission = 99, purpose = 99;
  EXPECT_EQ(missions_->TakeStateQueueEntry(&mission, &purpose), 1u) << "started";
  EXPECT_EQ(mission, index);
  EXPECT_EQ(missions_->TakeStateQueueEntry(&mission, &purpose), 2u) << "its purpose shows";
  EXPECT_EQ(purpose, 0u);
  EXPECT_FALSE(missions_->HasStateQueueEntry());

  MissionNoticeView notice;
  ASSERT_TRUE(ReadMissionNoticeOf(*missions_, index, 1, &notice));
  EXPECT_EQ(notice.kind, 0);
  for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(notice.caption_ids[g], missions_->GetTypeTextId(index, g));
  EXPECT_EQ(notice.caption_ids[0], 0x7FA81002u);
  EXPECT_EQ(notice.first_purpose_id, 0x111u);
  EXPECT_EQ(notice.named_purpose_id, 0x112u);
  EXPECT_EQ(notice.current_purpose_id, 0x111u);
  EXPECT_EQ(notice.name_id, missions_->GetTitleTextId(index));
  ASSERT_TRUE(ReadMissionNoticeOf(*missions_, index, 7, &notice));
  EXPECT_EQ(notice.named_purpose_id, 0u) << "no such purpose";
  const uint32_t other = static_cast<uint32_t>(missions_->FindRecordIndex(0x20));
  ASSERT_TRUE(ReadMissionNoticeOf(*missions_, other, 0, &notice)) << "a record is enough";
  EXPECT_EQ(notice.current_purpose_id, 0u) << "not running";
  EXPECT_FALSE(ReadMissionNoticeOf(*missions_, 2, 0, &notice)) << "no record";
}

TEST_F(StoryGameDataTest, TheTrackerShowsTheTimerAndTheMarkers) {
  MissionRecordValues r = Record(0x10, 1, kStartA, 0);
  r.purposes = {Purpose(0x11, 0, 30)};
  Begin({r, Idle()});
  db_->SetGameFlag(kStartA);
  ASSERT_TRUE(Active(0x10));
  ASSERT_EQ(missions_->FindRecordIndex(0x10), 0);
  missions_->SetNavigationData(0x10, 0, 0, 4, 5, 6, 2, 2, 0.5f, 2);

  MissionTrackerView tracker;
  ASSERT_TRUE(ReadMissionTrackerOf(*missions_, 0, &tracker));
  EXPECT_EQ(tracker.purpose_kind, 2) << "a time limit";
  EXPECT_NEAR(tracker.purpose_current, 30.0f, 0.5f);
  EXPECT_EQ(tracker.purpose_target, 30.0f);
  EXPECT_EQ(tracker.marker_mask, 0x1u);
  const MissionTrackerView::Marker& m = tracker.markers[0];
  EXPECT_EQ(m.kind, 2);
  EXPECT_EQ(m.scale, 2.0f);
  EXPECT_EQ(m.angle, 0.5f);
  EXPECT_EQ(m.map[0], m.position[0]);
  EXPECT_EQ(m.map[1], m.position[2]);
  EXPECT_FALSE(ReadMissionTrackerOf(*missions_, 1, &tracker)) << "not running";
  MissionEvaluationView evaluation;
  EXPECT_FALSE(ReadMissionEvaluationOf(*missions_, 1, &evaluation));
}

}  // namespace
}  // namespace story_test
