// A long walk of the focus across three zones, with every chunk level and every
// announced item level checked against values recomputed from the zones' ranges after
// each update.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "field_fixture.h"

namespace zk::field_test {
namespace {

// Three zones of 16 x 1 x 16 chunks of 32 units side by side along x.
FieldZoneDescription WalkZone(uint32_t id) {
  const int32_t centre[3] = {static_cast<int32_t>(256 + 512 * (id - 1)), 16, 256};
  const uint32_t extent[3] = {512, 32, 512};
  const uint32_t ranges[6] = {96, 80, 64, 48, 40, 16};
  const uint16_t size[3] = {32, 32, 32};
  const uint16_t count[3] = {16, 1, 16};
  return MakeZone(id, centre, extent, ranges, size, count);
}

int LevelForDistance(float d) { return d <= 20 ? 4 : d <= 40 ? 3 : d <= 60 ? 2 : d <= 80 ? 1 : 0; }
bool NearThreshold(float d) {
  for (float t : {20.0f, 40.0f, 60.0f, 80.0f}) {
    if (std::fabs(d - t) < 1e-2f) return true;
  }
  return false;
}

class Checker {
 public:
  explicit Checker(FieldFixture& f) : f_(f) {}

  // Records what the next update starts from.
  void Before() {
    zone_levels_.clear();
    for (auto* n = f_.field.zones().front(); n != nullptr; n = n->next()) {
      auto* zone = static_cast<FieldZone*>(n);
      zone_levels_[zone] = zone->level();
    }
  }

  void After(int update) {
    std::map<std::pair<const FieldZone*, uint64_t>, std::pair<int, int>> now;
    for (auto* n = f_.field.zones().front(); n != nullptr; n = n->next()) {
      auto* zone = static_cast<FieldZone*>(n);
      const int32_t level_before = zone_levels_[zone];
      FieldCellBox boxes[6];
      for (int k = 0; k < 6; ++k) {
        boxes[k] = zone->ComputeRangeBox(k, zone->focus(), level_before);
        ASSERT_EQ(zone->range_slot(k).box, boxes[k]) << "zone " << zone->zone_id() << " range " << k << " update " << update;
      }
      // A chunk outside range 1 but inside the window keeps what it had.
      zone->ForEachChunk([&](FieldChunk* c) {
        ASSERT_TRUE(boxes[0].Contains(c->cell()));
        ASSERT_EQ(zone->ChunkAt(c->cell()), c);
        const uint64_t key = (uint64_t{c->cell()[0]} << 32) | c->cell()[2];
        auto prev = chunks_.find({zone, key});
        const int prev_target = prev == chunks_.end() ? 1 : prev->second.second;
        const int prev_level = prev == chunks_.end() ? 0 : prev->second.first;
        int want;
        if (boxes[5].Contains(c->cell())) {
          want = 4;
        } else if (boxes[4].Contains(c->cell())) {
          want = 3;
        } else if (boxes[3].Contains(c->cell())) {
          want = prev_target >= 3 ? 3 : 2;  // the hysteresis band keeps what it came with
        } else if (boxes[2].Contains(c->cell())) {
          want = 2;
        } else {
          want = 1;
        }
        ASSERT_EQ(c->target(), want) << "cell " << c->cell()[0] << "," << c->cell()[2] << " update " << update;
        const int step = want > prev_level ? 1 : want < prev_level ? -1 : 0;
        ASSERT_EQ(c->level(), prev_level + step) << "one level per update, update " << update;
        now[{zone, key}] = {c->level(), c->target()};
      });
    }
    chunks_ = now;

    // Items: in range exactly while a level-4 chunk holds them, at the level of their
    // distance from the focus.
    for (TestItem& item : f_.items) {
      const FieldItem* record = item.field_item();
      ASSERT_NE(record, nullptr);
      const FieldZone* holder = nullptr;
      for (auto* n = record->chunk_nodes().front(); n != nullptr; n = n->next()) {
        const FieldChunk* c = static_cast<const FieldItem::ChunkNode*>(n)->chunk;
        if (c->level() == 4) holder = c->zone();
      }
      ASSERT_EQ(item.last_level(), record->level());
      if (holder == nullptr) {
        ASSERT_EQ(record->level(), -1) << "update " << update;
        continue;
      }
      const FieldItemLocation* l = item.GetLocation();
      float d2 = 0;
      for (int a = 0; a < 3; ++a) {
        const float p = holder->focus()[a];
        const float d = p < l->min[a] ? l->min[a] - p : (p > l->max[a] ? p - l->max[a] : 0);
        d2 += d * d;
      }
      const float d = std::sqrt(d2);
      if (NearThreshold(d)) continue;
      ASSERT_EQ(record->level(), LevelForDistance(d)) << "distance " << d << " update " << update;
    }
  }

 private:
  FieldFixture& f_;
  std::map<const FieldZone*, int32_t> zone_levels_;
  std::map<std::pair<const FieldZone*, uint64_t>, std::pair<int, int>> chunks_;
};

TEST(FieldWalk, LevelsMatchTheirRecomputedValuesAlongAWalkAcrossThreeZones) {
  FieldFixture f;
  for (uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(f.field.AddZone(WalkZone(id)));
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 400; ++i) {
    const float x = 4 + next() * 1528;
    const float z = 4 + next() * 504;
    const float h = 0.5f + next() * 12;
    TestItem& item = f.Cube(x, 16, z, h);
    // Some items find their zone by their location.
    const uint32_t zone_id = i % 5 == 0 ? 0 : static_cast<uint32_t>(x / 512) + 1;
    f.field.AddItem(0, &item, zone_id);
  }
  Checker checker(f);
  f.Focus(100, 16, 100);
  f.Run(2);
  float x = 100;
  float z = 100;
  float heading = 0.3f;
  int placed_in_range = 0;
  for (int update = 0; update < 2000; ++update) {
    if (update % 500 == 250) {
      // A jump: the new window does not overlap the old one.
      x = 100 + next() * 1300;
      z = 60 + next() * 390;
    } else {
      heading += (next() - 0.5f) * 0.4f;
      const float speed = update % 97 < 5 ? 0.004f : 1.0f + next() * 9.0f;
      x += std::cos(heading) * speed;
      z += std::sin(heading) * speed;
      if (x < 10 || x > 1526) heading = 3.14159f - heading;
      if (z < 10 || z > 502) heading = -heading;
      x = std::fmin(std::fmax(x, 5.0f), 1531.0f);
      z = std::fmin(std::fmax(z, 5.0f), 507.0f);
    }
    f.Focus(x, 16, z);
    checker.Before();
    f.field.Update();
    checker.After(update);
    if (HasFatalFailure()) return;
    for (const TestItem& item : f.items) placed_in_range += item.last_level() >= 3;
  }
  EXPECT_GT(placed_in_range, 0) << "the walk must come near items";
}

}  // namespace
}  // namespace zk::field_test
