// The game data's mission banners, tracked mission, rewards and karma announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_story_services.h"
#include "world/action/game_data_manager.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
namespace {

using game::action::KarmaAnnouncementView;
using game::action::MissionEvaluationView;
using game::action::MissionNoticeView;
using game::action::MissionTrackerView;

// The text of message id `id` is "#" and its decimal digits, one string per id.
class MissionSource : public GameDataSource {
 public:
  bool MainCameraAxis(float*) override { return false; }
  bool TalkHidesHud() override { return talk_hides; }
  uint32_t StageId() override { return 0; }
  uint32_t PlaceNameId() override { return 0; }
  bool ReadPlayer(GameDataPlayer*) override { return false; }
  const GameDataCharacterSlot* CharacterSlots(uint32_t* count) override {
    *count = 0;
    return nullptr;
  }
  const char16_t* MessageText(uint32_t id) override {
    std::lock_guard<std::mutex> hold(lock);
    std::u16string text = u"#";
    for (char c : std::to_string(id)) text += static_cast<char16_t>(c);
    return texts.try_emplace(id, text).first->second.c_str();
  }
  bool ReadTimedObjective(float* remaining, uint32_t* count) override {
    *remaining = 9.0f;
    *count = 4;
    return has_objective;
  }

  uint32_t TakeRewards(Reward* out, uint32_t capacity) override {
    uint32_t n = 0;
    for (; n < capacity && !rewards.empty(); ++n) {
      out[n] = rewards.front();
      rewards.pop_front();
    }
    return n;
  }
  bool ConversationShown() override { return conversation; }
  uint32_t TakeMissionNotification(uint32_t* mission, uint32_t* purpose) override {
    std::lock_guard<std::mutex> hold(lock);
    if (queue.empty()) return 0;
    const Queued q = queue.front();
    queue.pop_front();
    *mission = q.mission;
    *purpose = q.purpose;
    return q.event;
  }
  int32_t CurrentMissionIndex() override { return current; }
  bool ReadMissionNotice(uint32_t mission, uint32_t purpose, MissionNoticeView* out) override {
    const auto it = notices.find(mission);
    if (it == notices.end()) return false;
    *out = it->second;
    out->named_purpose_id = 700 + purpose;
    return true;
  }
  bool ReadMissionTracker(uint32_t mission, MissionTrackerView* out) override {
    const auto it = trackers.find(mission);
    if (it == trackers.end()) return false;
    *out = it->second;
    return true;
  }
  bool ReadMissionEvaluation(uint32_t, MissionEvaluationView* out) override {
    *out = evaluation;
    return true;
  }
  bool TakeKarmaAnnouncement(KarmaAnnouncementView* out) override {
    if (karma.empty()) return false;
    *out = karma.front();
    karma.pop_front();
    return true;
  }
  bool IsGameFlagSet(uint32_t flag) override { return flags.count(flag) != 0; }
  bool WorldTransition() override { return transition; }

  // Mission `index` of kind `kind`: name 100 + index, captions 200-202, purposes 300
  // (first) and 400 (current).
  void AddMission(uint32_t index, uint8_t kind) {
    MissionNoticeView n;
    n.kind = kind;
    n.name_id = 100 + index;
    n.caption_ids[0] = 200, n.caption_ids[1] = 201, n.caption_ids[2] = 202;
    n.first_purpose_id = 300;
    n.current_purpose_id = 400;
    notices[index] = n;
  }
  void Queue(uint32_t event, uint32_t mission, uint32_t purpose = 0) {
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back({event, mission, purpose});
  }
  size_t queued() {
    std::lock_guard<std::mutex> hold(lock);
    return queue.size();
  }

  struct Queued {
    uint32_t event, mission, purpose;
  };
  std::mutex lock;
  std::map<uint32_t, std::u16string> texts;
  std::deque<Queued> queue;
  std::map<uint32_t, MissionNoticeView> notices;
  std::map<uint32_t, MissionTrackerView> trackers;
  MissionEvaluationView evaluation;
  std::deque<Reward> rewards;
  std::deque<KarmaAnnouncementView> karma;
  std::set<uint32_t> flags;
  int32_t current = -1;
  bool conversation = false, transition = false, talk_hides = false, has_objective = false;
};

class GameDataMissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameDataManager::DestroyInstance();
    manager = GameDataManager::CreateInstance();
    manager->set_source(&source);
  }
  void TearDown() override { GameDataManager::DestroyInstance(); }

  void Answer(int32_t payload) { manager->OnNotification({kWorldNotifyUIActionEnd, &payload}); }
  const GameDataEntry& E(uint32_t id) { return *manager->entry(static_cast<int32_t>(id)); }
  std::u16string Text(uint32_t id) {
    const GameDataEntry& e = E(id);
    return e.valid != 0 && e.textValue != nullptr ? std::u16string(e.textValue) : u"(invalid)";
  }
  std::u16string Message(uint32_t id) { return source.MessageText(id); }
  bool Announced(uint32_t id) { return E(id).valid != 0 && E(id).changed != 0; }

  MissionSource source;
  GameDataManager* manager = nullptr;
};

TEST_F(GameDataMissionsTest, EachQueuedEventPublishesItsBanner) {
  constexpr uint32_t kNone = 0;
  struct Case {
    uint32_t event;
    uint8_t mission_kind;
    std::set<uint32_t> flags;
    int32_t notice;            // id 428
    int32_t caption;           // id 429: caption group, -1 unwritten
    uint32_t banner;           // id 430, kNone: invalid
    uint32_t purpose;          // id 431's message, 0 unwritten
  };
  const Case cases[] = {
      {1, 0, {}, 0, 0, 0x0cd4e7cdu, 300},
      {1, 0, {0x5980d18eu, 0xf08df71fu}, 0, 0, 0xe2da86e1u, 300},
      {1, 0, {0xf08df71fu}, 0, 0, 0x95ddb677u, 300},
      {1, 1, {}, 0, 0, 0xe5b742f8u, 300},
      {1, 2, {}, 0, 0, 0x0bb923d4u, 300},
      {1, 3, {}, 0, 0, 0xe5b742f8u, 300},
      {1, 4, {}, 0, 0, 0x92b0726eu, 300},
      {2, 1, {}, 3, -1, 0xe1cad839u, 702},
      {3, 0, {}, 4, 1, 0x7cbe1342u, 0},
      {3, 2, {}, 4, 1, 0x75085f69u, 0},
      {4, 1, {}, 5, 2, kNone, 0},
      {7, 4, {}, 6, 1, 0x75085f69u, 0},
      {8, 4, {}, 7, 2, kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "event " << c.event << " kind " << int(c.mission_kind));
    manager->Reset();
    source.flags = c.flags;
    source.AddMission(3, c.mission_kind);
    source.Queue(c.event, 3, 2);
    manager->Refresh(1.0f / 60.0f);
    EXPECT_TRUE(Announced(425));
    EXPECT_TRUE(manager->mission_banner_busy());
    EXPECT_EQ(E(428).intValue, c.notice);
    EXPECT_EQ(Text(427), Message(103));
    if (c.caption >= 0) EXPECT_EQ(Text(429), Message(200 + static_cast<uint32_t>(c.caption)));
    else EXPECT_FALSE(E(429).valid);
    if (c.banner != kNone) {
      EXPECT_TRUE(E(430).valid);
      EXPECT_EQ(E(430).uintValue, c.banner);
    } else {
      EXPECT_FALSE(E(430).valid);
    }
    if (c.purpose != 0) EXPECT_EQ(Text(431), Message(c.purpose));
    else EXPECT_FALSE(E(431).valid);
    if (c.event != 8) {
      EXPECT_EQ(E(426).intValue, c.mission_kind != 0 ? 1 : 0);
    } else {
      EXPECT_TRUE(E(612).valid);
      EXPECT_EQ(E(612).intValue, 0);
    }
  }
}

TEST_F(GameDataMissionsTest, ARankedMissionsEvaluation) {
  struct Case {
    uint32_t format;
    bool time;
  };
  for (const Case& c : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(c.format);
    manager->Reset();
    source.AddMission(0, 4);
    source.evaluation = {c.format, u"Best", 61234, 2, true};
    source.Queue(7, 0);
    manager->Refresh(1.0f / 60.0f);
    EXPECT_EQ(E(612).intValue, static_cast<int32_t>(c.format));
    EXPECT_EQ(Text(613), u"Best");
    EXPECT_EQ(E(614).valid != 0, !c.time);
    EXPECT_EQ(E(615).valid != 0, c.time);
    if (c.time) EXPECT_FLOAT_EQ(E(615).floatValue, 61.234f) << "milliseconds as seconds";
    else EXPECT_EQ(E(614).uintValue, 61234u);
    EXPECT_EQ(E(616).intValue, 2);
    EXPECT_EQ(E(617).boolValue, 1);
  }
}

TEST_F(GameDataMissionsTest, ABannerStaysUntilTheMissionPayloadAnswersIt) {
  source.AddMission(0, 1);
  source.Queue(1, 0);
  source.Queue(2, 0, 1);
  manager->Refresh(1.0f / 60.0f);
  ASSERT_EQ(E(428).intValue, 0);
  for (int32_t payload : {-1, 6, 7, 8}) {
    Answer(payload);
    manager->Refresh(1.0f / 60.0f);
    EXPECT_EQ(E(428).intValue, 0) << payload << " is no mission answer";
    EXPECT_FALSE(E(425).changed);
    EXPECT_EQ(source.queued(), 1u) << "the next notification waits in the queue";
    EXPECT_TRUE(manager->MissionNotificationsPending());
  }
  Answer(5);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_EQ(E(428).intValue, 3);
  EXPECT_TRUE(Announced(425));
  EXPECT_EQ(E(425).uintValue, 2u);
  Answer(0);
  EXPECT_FALSE(manager->MissionNotificationsPending());
}

TEST_F(GameDataMissionsTest, PendingNotificationsIncludeTheMissionManagersQueue) {
  struct Story : game::action::testing::FakeStoryServices {
    bool HasMissionNotification() override { return queued; }
    bool queued = false;
  } story;
  EXPECT_FALSE(manager->MissionNotificationsPending());
  story.queued = true;
  EXPECT_TRUE(manager->MissionNotificationsPending()) << "queued, though no banner shows";
}

TEST_F(GameDataMissionsTest, TrackingStartsAndEndsWithTheCurrentMission) {
  source.AddMission(2, 1);
  source.current = 2;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_EQ(manager->tracked_mission_index(), 2);
  EXPECT_TRUE(Announced(425));
  EXPECT_EQ(E(428).intValue, 1);
  EXPECT_EQ(Text(427), Message(102));
  EXPECT_EQ(Text(431), Message(400)) << "the current purpose";
  EXPECT_EQ(E(426).intValue, 1);
  EXPECT_TRUE(manager->mission_banner_busy());

  // While the banner shows, a change of tracking waits for its answer.
  source.current = -1;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(425).changed);
  EXPECT_EQ(manager->tracked_mission_index(), 2);
  Answer(1);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(Announced(425));
  EXPECT_EQ(E(428).intValue, 2);
  EXPECT_FALSE(E(430).valid);
  EXPECT_EQ(manager->tracked_mission_index(), -1);
  Answer(2);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(425).changed) << "nothing changed";

  // Hiding the head-up display or the tracker ends the tracking; during a world
  // transition the change does not hold the banner.
  source.current = 2;
  source.transition = true;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_EQ(E(428).intValue, 1);
  EXPECT_FALSE(manager->mission_banner_busy());
  manager->LowerMissionDisplay();
  manager->Refresh(1.0f / 60.0f);
  EXPECT_EQ(E(428).intValue, 2);
  EXPECT_EQ(manager->tracked_mission_index(), -1);
  manager->RaiseMissionDisplay();
  manager->set_hud_visible(false);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(425).changed) << "still untracked";

  // A failure ends tracking with its own banner.
  manager->set_hud_visible(true);
  manager->Refresh(1.0f / 60.0f);
  ASSERT_EQ(manager->tracked_mission_index(), 2);
  source.Queue(4, 2);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_EQ(E(428).intValue, 5);
  EXPECT_EQ(manager->tracked_mission_index(), -1);
}

TEST_F(GameDataMissionsTest, PurposesAndMarkersOfTheTrackedMission) {
  MissionTrackerView t;
  t.purposes[0] = {u"Crates", 1, 3};
  t.purposes[1] = {u"", 0, 2};      // no text: not shown
  t.purposes[2] = {u"Coins", 5, 0};  // nothing required: not shown
  t.purpose_kind = 1;
  t.purpose_current = 1.0f;
  t.purpose_target = 3.0f;
  t.marker_mask = 0b101;
  t.target_kind = 2;
  t.markers_hidden = 1;
  for (uint32_t k = 0; k < 8; ++k) {
    MissionTrackerView::Marker& m = t.markers[k];
    m.scale = 1.5f + static_cast<float>(k);
    m.position[0] = static_cast<float>(k), m.position[1] = 2.0f, m.position[2] = -3.0f;
    m.kind = static_cast<uint8_t>(k % 3);
    m.map[0] = static_cast<float>(k), m.map[1] = -3.0f;
    m.angle = 0.25f * static_cast<float>(k);
    m.shown = k == 2 ? 0 : 1;
  }
  source.trackers[1] = t;
  source.AddMission(1, 0);
  source.current = 1;
  source.has_objective = true;
  manager->Refresh(1.0f / 60.0f);

  EXPECT_EQ(Text(435), u"Crates");
  EXPECT_EQ(E(438).uintValue, 1u);
  EXPECT_EQ(E(441).uintValue, 3u);
  for (uint32_t id : {436u, 437u, 439u, 440u, 442u, 443u}) EXPECT_FALSE(E(id).valid) << id;
  EXPECT_EQ(E(432).intValue, 1) << "the tracked purpose, not the timed objective";
  EXPECT_FLOAT_EQ(E(433).floatValue, 1.0f);
  EXPECT_FLOAT_EQ(E(434).floatValue, 3.0f);
  for (uint32_t k : {0u, 2u}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(E(444 + k).uintValue, std::bit_cast<uint32_t>(1.5f + static_cast<float>(k)));
    EXPECT_TRUE(E(452 + k).valid);
    EXPECT_EQ(E(452 + k).vector3Value[0], static_cast<float>(k));
    EXPECT_EQ(E(460 + k).uintValue, 2u);
    EXPECT_EQ(E(468 + k).intValue, static_cast<int32_t>(k % 3));
    EXPECT_EQ(E(476 + k).vector2Value[1], -3.0f);
    EXPECT_FLOAT_EQ(E(484 + k).floatValue, 0.25f * static_cast<float>(k));
    EXPECT_EQ(E(492 + k).boolValue, 1);
    EXPECT_EQ(E(500 + k).boolValue, k == 2 ? 0 : 1);
  }
  EXPECT_FALSE(E(453).valid) << "not in the marker mask";
  EXPECT_FALSE(E(445).valid);

  // A conversation hides the head-up display: the markers go, the purposes stay.
  source.talk_hides = true;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(452).valid);
  EXPECT_TRUE(E(435).valid);
  EXPECT_FALSE(E(435).changed);

  // Without a tracked mission the purposes go and 432-434 show the timed objective.
  source.current = -1;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(435).valid);
  EXPECT_FALSE(E(438).valid);
  EXPECT_EQ(E(432).intValue, 2);
  EXPECT_FLOAT_EQ(E(433).floatValue, 9.0f);
  EXPECT_FLOAT_EQ(E(434).floatValue, 4.0f);
}

TEST_F(GameDataMissionsTest, AtMostFourRewardsARefreshAndNoneDuringAConversation) {
  for (uint32_t k = 0; k < 6; ++k) source.rewards.push_back({k + 1, 900 + k, 10 + k});
  source.conversation = true;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(512).valid);
  EXPECT_EQ(source.rewards.size(), 6u) << "the rewards wait for the conversation";

  source.conversation = false;
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(Announced(512));
  EXPECT_EQ(E(513).intValue, 4);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(E(514 + k).intValue, static_cast<int32_t>(k + 1));
    EXPECT_EQ(Text(518 + k), Message(900 + k));
    EXPECT_EQ(E(522 + k).intValue, static_cast<int32_t>(10 + k));
  }
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(Announced(512));
  EXPECT_EQ(E(512).uintValue, 2u);
  EXPECT_EQ(E(513).intValue, 2);
  EXPECT_EQ(E(514).intValue, 5);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(512).changed) << "no reward taken, nothing announced";
  EXPECT_EQ(E(512).uintValue, 2u);
}

TEST_F(GameDataMissionsTest, KarmaWaitsForBothBanners) {
  source.karma = {{0x51, true, false}, {0x52, false, true}};
  source.AddMission(0, 0);
  source.Queue(1, 0);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(508).valid) << "the mission banner was published first";
  Answer(0);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(Announced(508));
  EXPECT_EQ(Text(509), Message(0x51));
  EXPECT_EQ(E(510).boolValue, 1);
  EXPECT_EQ(E(511).boolValue, 0);
  EXPECT_TRUE(manager->karma_banner_busy());
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(508).changed);
  Answer(3);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(E(508).changed) << "a mission answer leaves the karma banner";
  Answer(7);
  manager->Refresh(1.0f / 60.0f);
  EXPECT_TRUE(Announced(508));
  EXPECT_EQ(Text(509), Message(0x52));
  EXPECT_EQ(E(511).boolValue, 1);
}

// The refresh runs on a task worker while the user interface answers from another
// thread: every notification is published once, in order.
TEST_F(GameDataMissionsTest, BannersAnsweredFromAnotherThread) {
  constexpr uint32_t kCount = 40;
  source.AddMission(0, 1);
  for (uint32_t i = 0; i < kCount; ++i) source.Queue(2, 0, i);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    while (!done.load()) {
      if (manager->mission_banner_busy()) Answer(4);
      std::this_thread::yield();
    }
  });
  std::vector<std::u16string> shown;
  for (int frame = 0; frame < 2000000 && shown.size() < kCount; ++frame) {
    manager->Refresh(1.0f / 60.0f);
    if (E(425).changed != 0) shown.push_back(Text(431));
    std::this_thread::yield();
  }
  done.store(true);
  ui.join();
  ASSERT_EQ(shown.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(shown[i], Message(700 + i));
}

}  // namespace
}  // namespace app::system
