#include "effects_sound/sound_area/sound_collision_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects_sound/sound_collision_fixture.h"

namespace core {
namespace {

using testing::AreaSpec;
using testing::CollisionEvent;
using testing::EnvironmentDesc;
using testing::SoundCollisionHarness;
using testing::SoundDesc;
using testing::ZoneDesc;

constexpr float kPi = 3.14159265358979f;

TEST(SoundCollisionManager, TableKeepsIdOrderAndCountsReferences) {
  SoundCollisionHarness h(8);
  const SoundCollisionDesc d = SoundDesc(0, 1);
  h.Listen(500);
  h.Add({{3, 0, 0, 1, d}, {7, 0, 0, 1, d}, {9, 0, 0, 1, d}}, 1);
  h.Add({{1, 0, 0, 1, d}, {5, 0, 0, 1, d}, {9, 0, 0, 1, d}}, 2);
  EXPECT_TRUE(h.LiveIds().empty());  // nothing happens before the update
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{1, 3, 5, 7, 9}));
  EXPECT_EQ(h.Entry(9).reference_count, 2);
  EXPECT_EQ(h.Entry(3).reference_count, 1);
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 1}, {'r', 2}}));

  // A last reference is released once the entry has left the test queue, one update on.
  h.Remove({3, 9}, 3);
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{1, 3, 5, 7, 9}));
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{1, 5, 7, 9}));
  EXPECT_EQ(h.Entry(9).reference_count, 1);
  h.Remove({1, 9}, 4);
  h.Update(1.0f, 2);
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{5, 7}));
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 3}, {'r', 4}}));

  // Released entries are reused by later adds; every live entry is tested each update.
  h.Add({{2, 0, 0, 1, d}, {4, 0, 0, 1, d}, {6, 0, 0, 1, d}, {8, 0, 0, 1, d}});
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(h.manager->used_entries(), 6);
  for (uint32_t id : h.LiveIds()) {
    EXPECT_EQ(h.Entry(id).test_state, SoundCollisionEntry::kQueued);
    EXPECT_EQ(h.Entry(id).shape->distance_sq, SoundCollisionFoundation::kNoDistance);
  }
}

TEST(SoundCollisionManager, RemovingAnAudibleEntryWaitsAndBlocksLaterRequests) {
  SoundCollisionHarness h(8);
  h.Listen(0);
  h.Add({{4, 0, 1, 5, SoundDesc(0, 77)}});
  h.Update();
  ASSERT_EQ(h.ActiveIds(), (std::vector<uint32_t>{4}));
  EXPECT_TRUE(h.Entry(4).has_sound());
  h.TakeEvents();

  h.Remove({4}, 10);
  h.Add({{6, 0, 1, 5, SoundDesc(0, 78)}}, 11);
  h.Update();
  // Deactivated at its test; the remove still waits and the add behind it too.
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'d', 4}}));
  EXPECT_TRUE(h.ActiveIds().empty());
  EXPECT_EQ(h.manager->pending_requests(), 2u);
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{4}));
  EXPECT_TRUE(h.Entry(4).has(SoundCollisionEntry::kRemoved));

  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{6}));
  EXPECT_EQ(h.manager->pending_requests(), 0u);
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 10}, {'r', 11}, {'a', 6}}));
}

TEST(SoundCollisionManager, LouderPartnerTakesTheSoundOverWithoutARestart) {
  SoundCollisionHarness h(8);
  const SoundCollisionDesc d = SoundDesc(3, 500, 0.8f);
  h.Listen(2.5f);
  h.Add({{1, 0, 0, 8, d}, {2, 10, 0, 8, d}});
  h.Update();
  ASSERT_EQ(h.ActiveIds(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(h.Entry(1).partner, &h.Entry(2));
  EXPECT_EQ(h.Entry(2).partner, &h.Entry(1));
  EXPECT_EQ(h.Entry(2).sound_handle, h.Entry(1).sound_handle);  // handed on at activation
  h.Update(1.0f, 3);
  const float level = h.Entry(1).level;
  EXPECT_GT(level, 0.0f);
  EXPECT_EQ(h.ActiveIds(), (std::vector<uint32_t>{1}));

  h.Listen(7);  // now closer to the second shape
  h.Update();
  EXPECT_EQ(h.ActiveIds(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(h.Entry(2).partner, &h.Entry(1));
  const zk::InstanceHandle first_sound{1, 1};
  EXPECT_EQ(h.Entry(2).sound_handle, first_sound);
  EXPECT_FALSE(h.Entry(1).has_sound());
  EXPECT_GE(h.Entry(2).level, level);  // carried over, then faded on
  EXPECT_EQ(h.activations, 1u);
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 0}, {'a', 1}}));

  // Leaving the louder one hands the sound back; leaving both fades it out once.
  h.Listen(1);
  h.Update();
  EXPECT_EQ(h.ActiveIds(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(h.Entry(1).sound_handle, first_sound);
  h.Listen(-500);
  h.Update(1.0f, 40);
  EXPECT_TRUE(h.ActiveIds().empty());
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'d', 1}}));
  EXPECT_EQ(h.activations, 1u);
}

TEST(SoundCollisionManager, PartnersOnlyForMatchingDescriptionsOfOneGroup) {
  struct Case {
    const char* name;
    SoundCollisionDesc first, second;
    bool partners;
  };
  const Case cases[] = {
      {"sound same id and volume", SoundDesc(2, 9, 0.5f), SoundDesc(2, 9, 0.5f), true},
      {"sound other volume", SoundDesc(2, 9, 0.5f), SoundDesc(2, 9, 1.0f), false},
      {"sound other id", SoundDesc(2, 9), SoundDesc(2, 10), false},
      {"sound other group", SoundDesc(2, 9), SoundDesc(3, 9), false},
      {"group 0 never shares", SoundDesc(0, 9), SoundDesc(0, 9), false},
      {"environment same sends", EnvironmentDesc(1, 0, 0xFFFF), EnvironmentDesc(1, 0, 0xFFFF, 0.5f), true},
      {"environment other sends", EnvironmentDesc(1, 0, 0xFFFF), EnvironmentDesc(1, 1, 0xFFFF), false},
      {"zone same control and mask", ZoneDesc(4, 12, 3), ZoneDesc(4, 12, 3), true},
      {"zone other mask", ZoneDesc(4, 12, 3), ZoneDesc(4, 12, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundCollisionHarness h(4);
    h.Listen(0);
    h.Add({{1, 0, 1, 5, c.first}, {2, 1, 1, 5, c.second}});
    h.Update(1.0f, 2);
    const auto active = h.ActiveIds();
    if (c.partners) {
      EXPECT_EQ(active, (std::vector<uint32_t>{1}));
      EXPECT_EQ(h.Entry(2).partner, &h.Entry(1));
    } else {
      EXPECT_EQ(active, (std::vector<uint32_t>{1, 2}));
      EXPECT_EQ(h.Entry(2).partner, nullptr);
    }
  }
}

TEST(SoundCollisionManager, LevelsFadeAtOneTwentiethPerFrameAndFinishWhenSilent) {
  struct Case {
    const char* name;
    SoundCollisionDesc desc;
    float target;  // full-level value of the faded field
  };
  const Case cases[] = {
      {"sound level", SoundDesc(0, 5, 1.0f, 600), 1.0f},
      {"environment send", EnvironmentDesc(0, 2, 0xFFFF, 0.5f), 0.5f},
      {"zone level", ZoneDesc(0, 8, 1), 1.0f},
  };
  auto faded = [](const SoundCollisionEntry& e) {
    switch (e.desc.kind) {
      case SoundCollisionDesc::kSound:
        return e.level;
      case SoundCollisionDesc::kEnvironment:
        return e.environment_levels[0];
      default:
        return e.zone_level;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundCollisionHarness h(2);
    h.Listen(0);
    h.Add({{1, 0, 2, 4, c.desc}});
    h.Update();  // activated
    const bool sound = c.desc.kind == SoundCollisionDesc::kSound;
    if (sound) {
      EXPECT_EQ(faded(h.Entry(1)), 0.0f);  // no sound before activation: nothing moves
      h.Update();
    }
    EXPECT_NEAR(faded(h.Entry(1)), 0.05f, 1e-6f);
    h.Update(2.0f);
    EXPECT_NEAR(faded(h.Entry(1)), 0.15f, 1e-6f);
    h.Update(1.0f, 30);
    EXPECT_EQ(faded(h.Entry(1)), c.target);
    if (sound) {
      EXPECT_EQ(h.Entry(1).pitch_value, 600);
    }
    h.TakeEvents();

    h.Listen(100);
    int updates = 0;
    while (!h.ActiveIds().empty() && updates < 100) {
      h.Update();
      ++updates;
      if (updates == 1) {
        EXPECT_NEAR(faded(h.Entry(1)), c.target - 0.05f, 1e-6f);
      }
    }
    // The fade down takes target / 0.05 updates (one more for rounding).
    const int expected = static_cast<int>(std::lround(c.target / 0.05f));
    EXPECT_GE(updates, expected);
    EXPECT_LE(updates, expected + 1);
    EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'d', 1}}));
    EXPECT_FALSE(h.Entry(1).has_sound());
    EXPECT_EQ(h.Entry(1).level, 0.0f);
  }
}

TEST(SoundCollisionManager, AngleIsZeroAtFullLevelAndPointsAtTheShapeOtherwise) {
  struct Case {
    const char* name;
    float listener_x, listener_z, yaw, angle;
  };
  // The shape sits at the origin with full level within radius 1 and reach 10.
  const Case cases[] = {
      {"inside the inner radius", 0.5f, 0, 1.0f, 0},
      {"shape along -x", 4, 0, 0, kPi / 2 + kPi - 2 * kPi},  // yaw - atan2(-1, 0) + pi, wrapped
      {"shape along +x, turned", -4, 0, 0.5f, 0.5f - kPi / 2 + kPi},
      {"shape along -x, turned", 4, 0, 3.0f, 3.0f + kPi / 2 + kPi - 2 * kPi},
      {"shape along -z", 0, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundCollisionHarness h(2);
    h.Listen(c.listener_x, 0, c.listener_z, c.yaw);
    h.Add({{1, 0, 1, 10, SoundDesc(0, 5)}});
    h.Update(1.0f, 2);
    EXPECT_NEAR(h.Entry(1).angle, c.angle, 1e-5f);
  }
  // With a partner, both at full level.
  SoundCollisionHarness h(2);
  h.Listen(0.5f, 0, 0, 2.0f);
  h.Add({{1, 0, 1, 10, SoundDesc(7, 5)}, {2, 0.2f, 1, 10, SoundDesc(7, 5)}});
  h.Update(1.0f, 3);
  ASSERT_EQ(h.ActiveIds().size(), 1u);
  EXPECT_EQ(h.Entry(h.ActiveIds()[0]).angle, 0.0f);
}

TEST(SoundCollisionManager, RefusesAddsBeyondCapacityAndBadIds) {
  SoundCollisionHarness h(4, 1);  // the rings still hold every entry
  EXPECT_GE(h.manager->queue_capacity(), 4u);
  const SoundCollisionDesc d = SoundDesc(0, 1);
  h.Listen(0);
  // 5 does not ascend after 6 and is skipped; beyond four entries the rest are refused.
  h.Add({{2, 0, 0, 3, d}, {6, 0, 0, 3, d}, {5, 0, 0, 3, d}, {7, 0, 0, 3, d}, {8, 0, 0, 3, d}, {9, 0, 0, 3, d}}, 1);
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{2, 6, 7, 8}));
  EXPECT_EQ(h.manager->skipped_records(), 2u);
  EXPECT_EQ(h.ActiveIds(), (std::vector<uint32_t>{2, 6, 7, 8}));  // every entry was tested
  // An id already live still gains a reference when the table is full.
  h.Add({{6, 0, 0, 3, d}, {10, 0, 0, 3, d}}, 2);
  h.Update();
  EXPECT_EQ(h.Entry(6).reference_count, 2);
  EXPECT_EQ(h.manager->skipped_records(), 3u);

  // Unknown ids in a remove are ignored; the known ones are released as usual.
  h.Listen(500);
  h.Update(1.0f, 40);
  h.Remove({1, 2, 3, 7, 99}, 3);
  h.Update(1.0f, 2);
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{6, 8}));
  h.Remove({42}, 4);
  h.Update();
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{6, 8}));
  auto events = h.TakeEvents();
  EXPECT_EQ(events.back(), (CollisionEvent{'r', 4}));
}

TEST(SoundCollisionManager, RemovingAnInactivePartnerLeavesNoLinkBehind) {
  SoundCollisionHarness h(4);
  const SoundCollisionDesc d = SoundDesc(5, 3);
  h.Listen(15);  // only the second shape reaches here
  h.Add({{1, 0, 0, 8, d}, {2, 10, 0, 8, d}});
  h.Update();
  h.Listen(6);  // both reach; the first, tested first, becomes the quieter partner
  h.Update(1.0f, 2);
  ASSERT_EQ(h.ActiveIds(), (std::vector<uint32_t>{2}));
  ASSERT_EQ(h.Entry(1).partner, &h.Entry(2));
  h.TakeEvents();

  // The partner goes while the listener leaves both: the sound must not be handed to the
  // entry on its way out, where nothing would ever stop it.
  h.Remove({1});
  h.Listen(-500);
  h.Update(1.0f, 40);
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{2}));
  EXPECT_TRUE(h.ActiveIds().empty());
  EXPECT_EQ(h.Entry(2).partner, nullptr);
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 0}, {'d', 2}}));
}

// Entries are passed over cheaply while the listener is outside their bounds; one with a
// partner or a removal request must still be handled, even when it gains the partner
// during the same pass, from an entry tested before it.
TEST(SoundCollisionManager, EntriesOutsideTheirBoundsStillLoseTheirPartnersAndGo) {
  SoundCollisionHarness h(4);
  const SoundCollisionDesc d = SoundDesc(7, 40);
  h.Listen(20);  // within the second entry's bounds only
  h.Add({{1, 0, 1, 4, d, 5}, {2, 20, 1, 4, d, 5}});
  h.Update(1.0f, 30);
  h.Listen(-10);  // outside both: the second fades on, its shape cleared
  h.Update();
  ASSERT_EQ(h.ActiveIds(), (std::vector<uint32_t>{2}));

  // The first, tested first, pairs with the active second; the second, now outside its
  // bounds, hands the sound over at its own test in the same update.
  h.Listen(0);
  h.Update();
  EXPECT_EQ(h.ActiveIds(), (std::vector<uint32_t>{1}));
  const zk::InstanceHandle second_sound{2, 2};
  EXPECT_EQ(h.Entry(1).sound_handle, second_sound);
  EXPECT_EQ(h.Entry(1).partner, nullptr);
  EXPECT_EQ(h.Entry(2).partner, nullptr);
  EXPECT_EQ(h.activations, 1u);

  // A removal request reaches an entry whose bounds the listener is outside.
  h.TakeEvents();
  h.Remove({2}, 5);
  h.Update(1.0f, 2);
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(h.TakeEvents(), (std::vector<CollisionEvent>{{'r', 5}}));
}

// After every update each queued shape holds exactly what a fresh test at the listening
// point gives, while the listener walks across tight bounds and entries leave the middle
// of the queue and are reused elsewhere.
TEST(SoundCollisionManager, ShapesFollowTheListenerThroughRemovalsAndReuse) {
  SoundCollisionHarness h(6);
  std::vector<AreaSpec> specs;
  // Reach just short of the bounds, so a step can go from a hit straight outside them.
  for (uint32_t i = 0; i < 6; ++i) {
    specs.push_back({i + 1, 6.0f * static_cast<float>(i), 1, 3.4f, SoundDesc(0, i), 3.5f});
  }
  h.Add(specs);
  const AreaSpec reused{7, 9, 1, 3.4f, SoundDesc(0, 7), 3.5f};
  const float offset[3] = {0, 0, 0};
  int step = 0;
  for (float x = -5; x < 36; x += 0.5f, ++step) {
    if (step == 20) h.Remove({3, 4});
    if (step == 40) h.Add({reused});
    if (step == 60) h.Remove({6});  // moved up in the queue; the listener is outside it
    h.Listen(x, 0.25f);
    h.Update();
    const float point[3] = {x, 0.25f, 0};
    std::vector<AreaSpec> all = specs;
    all.push_back(reused);
    for (const AreaSpec& spec : all) {
      SoundCollisionEntry* entry = h.manager->FindEntry(spec.id);
      if (entry == nullptr || entry->has(SoundCollisionEntry::kRemoved)) continue;
      SCOPED_TRACE(::testing::Message() << "x " << x << " id " << spec.id);
      const auto block = SoundCollisionHarness::Block(spec);
      std::unique_ptr<SoundCollisionFoundation> fresh(CreateCollisionShape(kSoundCollisionPoint, block.data(), offset));
      const bool hit = fresh->TestSoundCollision(point);
      EXPECT_EQ(entry->shape->hit(), hit);
      EXPECT_EQ(entry->shape->distance_sq, fresh->distance_sq);
      EXPECT_EQ(entry->test_state, SoundCollisionEntry::kQueued);
      if (hit) {
        EXPECT_EQ(entry->shape->level, fresh->level);
      }
    }
  }
  EXPECT_EQ(h.LiveIds(), (std::vector<uint32_t>{1, 2, 5, 7}));
}

TEST(SoundCollisionManager, AReusedEntryFadesInFromSilence) {
  SoundCollisionHarness h(1);
  h.Listen(0);
  h.Add({{1, 0, 2, 4, EnvironmentDesc(0, 0, 1)}});
  h.Update(1.0f, 30);
  ASSERT_EQ(h.Entry(1).environment_levels[1], 1.0f);
  h.Remove({1});
  h.Update(1.0f, 2);
  ASSERT_TRUE(h.LiveIds().empty());
  // The only entry is taken again, by an entry that fades in its second send only.
  h.Add({{2, 0, 2, 4, EnvironmentDesc(0, 0xFFFF, 1)}});
  h.Update();
  EXPECT_EQ(h.Entry(2).environment_levels[0], 0.0f);
  EXPECT_NEAR(h.Entry(2).environment_levels[1], 0.05f, 1e-6f);
}

TEST(SoundCollisionManager, DestructionDeactivatesAndFinishesPendingRemoves) {
  auto h = std::make_unique<SoundCollisionHarness>(4);
  h->Listen(0);
  h->Add({{1, 0, 1, 8, SoundDesc(0, 3)}});
  h->Update();
  h->Remove({1}, 9);
  h->Add({{2, 0, 1, 8, SoundDesc(0, 3)}}, 8);
  h->TakeEvents();
  h->manager.reset();
  EXPECT_EQ(h->TakeEvents(), (std::vector<CollisionEvent>{{'d', 1}, {'r', 9}}));
}

TEST(SoundCollisionManager, SnapshotNameIsAlwaysTerminated) {
  SoundCollisionDesc d = EnvironmentDesc(0, 0, 0);
  std::memcpy(d.environment.snapshot_name, "ABCDEFGHIJKL", 12);
  char name[12];
  CopySnapshotName(d, name);
  EXPECT_STREQ(name, "ABCDEFGHIJK");
  std::memcpy(d.environment.snapshot_name, "Cave\0XXXXXXX", 12);
  CopySnapshotName(d, name);
  EXPECT_STREQ(name, "Cave");
  EXPECT_EQ(name[5], '\0');
}

}  // namespace
}  // namespace core
