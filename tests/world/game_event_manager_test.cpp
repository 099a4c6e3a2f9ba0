#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "formats/placement_writers.h"
#include "support/fake_engine_link.h"
#include "world/game_world/event_actor_spawner.h"
#include "world/game_world/game_event_manager.h"

namespace app::system {
namespace {

// Records the actors it makes; an actor is its spawn description.
class RecordingSpawner : public EventActorSpawner {
 public:
  struct Actor {
    EventActorSpawn spawn;
    std::vector<EventSphere> spheres;
    std::vector<EventBox> boxes;
    bool visible = true;
    bool discarded = false;
  };
  RecordingSpawner() { SetEventActorSpawner(this); }
  ~RecordingSpawner() override { SetEventActorSpawner(nullptr); }
  void* SpawnEventActor(const EventActorSpawn& spawn) override {
    auto& a = actors.emplace_back(std::make_unique<Actor>());
    a->spawn = spawn;
    a->spheres.assign(spawn.spheres, spawn.spheres + spawn.sphere_count);
    a->boxes.assign(spawn.boxes, spawn.boxes + spawn.box_count);
    return a.get();
  }
  void SetEventActorVisible(void* actor, bool visible) override { static_cast<Actor*>(actor)->visible = visible; }
  void DiscardEventActor(void* actor) override { static_cast<Actor*>(actor)->discarded = true; }
  std::vector<std::unique_ptr<Actor>> actors;
};

const float kOrigin[3] = {100.0f, 0.0f, -50.0f};

TEST(GameEventQueue, PriorityListFirstPushOrderWithinAListAndOneEventPerId) {
  GameEventManager events;
  EXPECT_TRUE(events.PushEvent(0, 10, 1, 0));
  EXPECT_TRUE(events.PushEvent(2, 20, 2, 0));
  EXPECT_TRUE(events.PushEvent(3, 30, 3, 0));
  EXPECT_FALSE(events.PushEvent(6, 20, 9, 0)) << "id 20 is queued in the other list";
  EXPECT_TRUE(events.PushEvent(1, 10, 7, 0)) << "kind 1 skips the duplicate test";
  uint32_t id, value, kind;
  ASSERT_TRUE(events.PeekEvent(&id, &value, &kind));
  EXPECT_EQ(id, 20u);
  EXPECT_EQ(kind, 2u);
  EXPECT_TRUE(events.HasPriorityEvents());
  events.RemoveEvents(20);
  events.PeekEvent(&id, &value, &kind);
  EXPECT_EQ(id, 30u);
  events.RemoveEvents(30);
  events.PeekEvent(&id, &value, &kind);
  EXPECT_EQ(id, 10u);
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(events.HasPriorityEvents());
  events.RemoveEvents(10);  // both events of id 10
  EXPECT_FALSE(events.PeekEvent(&id, &value, &kind));
  EXPECT_EQ(kind, GameEventManager::kNoEventKind);
  EXPECT_FALSE(events.PushEvent(9, 1, 0, 0)) << "kinds are 0-8";
}

TEST(GameEventQueue, LookUpsReadTheFirstEventOfTheIdAndAnswerZeroWithoutOne) {
  GameEventManager events;
  const float position[3] = {1, 2, 3}, rotation[3] = {4, 5, 6};
  events.PushEvent(5, 7, 11, 12, position, rotation);
  float p[3], r[3];
  events.GetEventPosition(7, p);
  events.GetEventRotation(7, r);
  EXPECT_EQ(events.GetEventValue(7), 11u);
  EXPECT_EQ(events.GetEventSecond(7), 12u);
  EXPECT_EQ(p[2], 3.0f);
  EXPECT_EQ(r[0], 4.0f);
  EXPECT_EQ(events.GetEventValue(8), 0u);
  events.GetEventPosition(8, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_TRUE(events.IsQueued(7));
  EXPECT_FALSE(events.IsQueued(8));
}

TEST(GameEventQueue, ConcurrentPushesOfOneIdQueueItOnce) {
  GameEventManager events;
  for (int round = 0; round < 50; ++round) {
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] { accepted += events.PushEvent(2, 99, 0, 0) ? 1 : 0; });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(events.queued_count(), 1u);
    events.Clear();
  }
}

TEST(GameEventPlacements, RecordsAreSharedBetweenChunksAndSpawnedWhenSwitchedOn) {
  testing::FakeEngineLink link;
  RecordingSpawner spawner;
  GameEventManager events;
  formats::EventRecordSpec a{.id = 5, .value = 70, .second = 71, .third = 72, .fourth = 73, .kind = 4};
  a.spheres = {{1, 2, 3, 0.5f}};
  a.boxes = {{4, 5, 6, {0, 1, 0}, {1, 1, 2}}};
  formats::EventRecordSpec b{.id = 6, .value = 80, .kind = 0};
  const std::vector<uint8_t> chunk1 = formats::BuildEvlc({a, b});
  const std::vector<uint8_t> chunk2 = formats::BuildEvlc({a});

  events.EnableEventObject(5, 4, 700, true, true);  // before its chunk arrives: entry only
  EXPECT_TRUE(spawner.actors.empty());
  ASSERT_TRUE(events.AddLocatedEvents(chunk1.data(), chunk1.size(), kOrigin));
  ASSERT_TRUE(events.AddLocatedEvents(chunk2.data(), chunk2.size(), kOrigin));
  EXPECT_EQ(events.located_count(), 2u);
  EXPECT_EQ(events.located_references(5), 2u);
  ASSERT_EQ(spawner.actors.size(), 1u) << "the entry switched on earlier spawns its actor";
  const RecordingSpawner::Actor& actor = *spawner.actors[0];
  EXPECT_EQ(actor.spawn.event_id, 5u);
  EXPECT_EQ(actor.spawn.kind, 4u);
  EXPECT_EQ(actor.spawn.event_value, 0u) << "kind 4 pushes its second word, zero from the story command";
  ASSERT_EQ(actor.spheres.size(), 1u);
  EXPECT_EQ(actor.spheres[0].position[0], 101.0f);
  EXPECT_EQ(actor.spheres[0].position[2], -47.0f);
  ASSERT_EQ(actor.boxes.size(), 1u);
  EXPECT_EQ(actor.boxes[0].position[1], 5.0f);
  EXPECT_EQ(actor.boxes[0].half_extents[2], 2.0f);

  events.SetMissionObjectsHidden(true);
  EXPECT_FALSE(actor.visible);
  events.SetMissionObjectsHidden(false);
  EXPECT_TRUE(actor.visible);

  events.RemoveLocatedEvents(chunk2.data(), chunk2.size());
  EXPECT_EQ(events.located_references(5), 1u);
  EXPECT_FALSE(actor.discarded);
  events.RemoveLocatedEvents(chunk1.data(), chunk1.size());
  EXPECT_EQ(events.located_count(), 0u);
  EXPECT_TRUE(actor.discarded);
}

TEST(GameEventPlacements, UpdateSpawnsByGameFlagsAndNeverWithoutConditions) {
  testing::FakeEngineLink link;
  RecordingSpawner spawner;
  GameEventManager events;
  formats::EventRecordSpec gated{.id = 8, .value = 3, .kind = 2};
  gated.required_flags[0] = 0x100;
  gated.forbidding_flags[2] = 0x200;
  formats::EventRecordSpec plain{.id = 9, .value = 4, .kind = 2};
  const std::vector<uint8_t> image = formats::BuildEvlc({gated, plain});
  ASSERT_TRUE(events.AddLocatedEvents(image.data(), image.size(), kOrigin));
  events.Update();
  EXPECT_TRUE(spawner.actors.empty()) << "flag 0x100 not set; the plain record never spawns here";
  link.flags = {0x100};
  events.Update();
  ASSERT_EQ(spawner.actors.size(), 1u);
  EXPECT_EQ(spawner.actors[0]->spawn.event_id, 8u);
  EXPECT_EQ(spawner.actors[0]->spawn.event_value, 8u) << "kinds 2 and 3 push the record's id";
  events.PushEvent(2, 8, 8, 0);
  link.flags = {0x100, 0x200};  // the forbidding flag
  events.Update();
  EXPECT_TRUE(spawner.actors[0]->discarded);
  EXPECT_EQ(events.located_actor(8), nullptr);
  EXPECT_FALSE(events.IsQueued(8)) << "its events go with the actor";
}

TEST(GameEventPlacements, DisableAndClearForgetEventObjects) {
  testing::FakeEngineLink link;
  RecordingSpawner spawner;
  GameEventManager events;
  const std::vector<uint8_t> image = formats::BuildEvlc({{.id = 4, .kind = 7}});
  ASSERT_TRUE(events.AddLocatedEvents(image.data(), image.size(), kOrigin));
  events.EnableEventObject(4, 7, 55, false, false);  // not visible
  ASSERT_EQ(spawner.actors.size(), 1u);
  EXPECT_FALSE(spawner.actors[0]->visible);
  EXPECT_EQ(spawner.actors[0]->spawn.event_value, 55u);
  EventObjectEntry entry{};
  ASSERT_TRUE(events.FindEventObject(4, &entry));
  EXPECT_EQ(entry.enabled, 0u);
  EXPECT_EQ(entry.kind, 7u);
  events.PushEvent(7, 4, 55, 0);
  events.DisableEventObject(4);
  EXPECT_TRUE(spawner.actors[0]->discarded);
  EXPECT_FALSE(events.IsQueued(4));
  ASSERT_TRUE(events.FindEventObject(4, &entry));
  EXPECT_EQ(entry.kind, GameEventManager::kNoEventKind);
  events.EnableEventObject(12, 1, 2, false, true);
  events.Clear();
  EXPECT_EQ(events.event_object_count(), 0u);
  EXPECT_EQ(events.located_count(), 1u) << "Clear keeps the located records";
}

TEST(GameEventPlacements, MalformedFilesAreRefusedAndShortRecordsSkipped) {
  testing::FakeEngineLink link;
  RecordingSpawner spawner;
  GameEventManager events;
  // A record announcing two spheres but holding one.
  formats::EventRecordSpec full{.id = 1, .kind = 0};
  full.spheres = {{0, 0, 0, 1}};
  std::vector<uint8_t> short_record = formats::BuildEventRecord(full);
  short_record[76] = 2;
  std::vector<uint8_t> tiny(40, 0);
  const std::vector<uint8_t> image = formats::BuildEvlc({{.id = 2}}, 0, {{3, short_record}, {4, tiny}});
  ASSERT_TRUE(events.AddLocatedEvents(image.data(), image.size(), kOrigin));
  EXPECT_EQ(events.located_count(), 1u);
  EXPECT_EQ(events.located_references(2), 1u);
  EXPECT_EQ(events.located_references(3), 0u);

  std::vector<uint8_t> bad_magic = image;
  const auto at = std::search(bad_magic.begin(), bad_magic.end(), std::begin("evlc"), std::end("evlc") - 1);
  ASSERT_NE(at, bad_magic.end());
  *at = 'x';
  EXPECT_FALSE(events.AddLocatedEvents(bad_magic.data(), bad_magic.size(), kOrigin));
  EXPECT_FALSE(events.AddLocatedEvents(image.data(), 20, kOrigin));
  EXPECT_FALSE(events.AddLocatedEvents(nullptr, 0, kOrigin));

  // A header word above 65535 keeps the records on removal.
  const std::vector<uint8_t> big_word = formats::BuildEvlc({{.id = 2}}, 70000);
  events.RemoveLocatedEvents(big_word.data(), big_word.size());
  EXPECT_EQ(events.located_count(), 1u);
}

// Random byte changes of a valid file: every result is a refusal or a clean hand-over.
TEST(GameEventPlacements, MutatedFilesNeverReadOutsideTheImage) {
  testing::FakeEngineLink link;
  RecordingSpawner spawner;
  formats::EventRecordSpec a{.id = 5, .kind = 2};
  a.spheres = {{1, 2, 3, 1}, {1, 1, 1, 1}};
  a.boxes = {{4, 5, 6, {0, 0, 0}, {1, 1, 1}}};
  a.required_flags[0] = 1;
  const std::vector<uint8_t> image = formats::BuildEvlc({a, {.id = 6, .kind = 0}});
  std::mt19937 random(1234);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> copy = image;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) copy[random() % copy.size()] = static_cast<uint8_t>(random());
    const uint64_t size = random() % 4 == 0 ? random() % copy.size() : copy.size();
    GameEventManager events;
    if (events.AddLocatedEvents(copy.data(), size, kOrigin)) {
      if (events.located_count() != 0) ++accepted;
      link.flags = {1};
      events.Update();
      events.EnableEventObject(5, 2, 1, true, true);
      events.RemoveLocatedEvents(copy.data(), size);
    }
  }
  // Most changes hit bytes the reader does not check: those files still hand records over.
  EXPECT_GT(accepted, 700) << accepted;
}

}  // namespace
}  // namespace app::system
