#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "field_fixture.h"
#include "runtime/memory/linear_allocator.h"

namespace zk::field_test {
namespace {

// 8 x 1 x 8 chunks of 100 units: the grid spans x and z 0..800. With the focus at
// (450, 5, 450) chunks 3..5 on x and z are at level 4.
FieldZoneDescription SquareZone(uint32_t id = 1, int32_t centre_x = 400) {
  const int32_t centre[3] = {centre_x, 50, 400};
  const uint32_t extent[3] = {800, 100, 800};
  const uint32_t ranges[6] = {300, 250, 200, 150, 120, 100};
  const uint16_t size[3] = {100, 100, 100};
  const uint16_t count[3] = {8, 1, 8};
  return MakeZone(id, centre, extent, ranges, size, count);
}

struct ItemFixture : FieldFixture {
  qor::memory::LinearAllocator linear;
  AABBTreePickupContainerAllocator<Field::PickupData> pickup_allocator{&linear};

  ItemFixture() {
    EXPECT_TRUE(field.AddZone(SquareZone()));
    Focus(450, 5, 450);
    Run(20);
  }
  std::set<const IFieldItem*> Sphere(float x, float y, float z, float r) {
    Field::PickupList list(&pickup_allocator);
    const float c[3] = {x, y, z};
    field.LockRead();
    field.QuerySphere(list, 0, c, r, nullptr);
    field.UnlockRead();
    std::set<const IFieldItem*> found;
    for (const auto& p : list) found.insert(p.item->item->item());
    return found;
  }
  std::set<const IFieldItem*> Box(const float min[3], const float max[3]) {
    Field::PickupList list(&pickup_allocator);
    field.LockRead();
    field.QueryBox(list, 0, min, max, nullptr);
    field.UnlockRead();
    std::set<const IFieldItem*> found;
    for (const auto& p : list) found.insert(p.item->item->item());
    return found;
  }
};

TEST(FieldItem, RangeLevelFollowsTheDistanceAndLeavingAnnouncesOutOfRangeOnce) {
  ItemFixture f;
  ASSERT_EQ(f.chunk_level(1, 4, 0, 4), 4);
  TestItem& item = f.Cube(475.5f, 5, 450, 0.5f, true);  // 25 from the focus
  f.field.AddItem(0, &item, 1);
  ASSERT_NE(item.field_item(), nullptr);
  f.Run(1);
  ASSERT_FALSE(item.levels.empty());
  EXPECT_EQ(item.last_level(), 3);

  const float near_min[3] = {465, 4.5f, 449.5f};
  const float near_max[3] = {466, 5.5f, 450.5f};
  item.Move(near_min, near_max);  // 15 from the focus
  f.Run(1);
  EXPECT_EQ(item.last_level(), 4);
  EXPECT_EQ(f.Sphere(450, 5, 450, 16), std::set<const IFieldItem*>{&item});
  EXPECT_TRUE(f.Sphere(450, 5, 450, 14).empty());

  const size_t before = item.levels.size();
  const float far_min[3] = {760, 4, 760};
  const float far_max[3] = {761, 5, 761};
  item.Move(far_min, far_max);  // chunk (7, 7) is below level 4
  f.Run(3);
  ASSERT_EQ(item.levels.size(), before + 1);
  EXPECT_EQ(item.last_level(), -1);
  for (size_t i = 1; i < item.levels.size(); ++i) EXPECT_NE(item.levels[i], item.levels[i - 1]) << "repeated";
  f.field.RemoveItem(0, &item);
  EXPECT_EQ(item.field_item(), nullptr);
  f.field.RemoveItem(0, &item);  // no record: nothing
}

TEST(FieldItem, AnItemSpanningTwoChunksStaysInRangeWhileOneOfThemIsAtLevelFour) {
  ItemFixture f;
  // Straddles x = 600, between chunk 5 (level 4) and chunk 6 (level 3).
  TestItem& item = f.Cube(600, 5, 450, 5);
  f.field.AddItem(0, &item, 1);
  f.Run(2);
  EXPECT_EQ(item.field_item()->chunk_nodes().count(), 2u);
  EXPECT_EQ(item.last_level(), 0) << "more than 80 from the focus";
  // Move the focus so that chunk 4 leaves level 4, chunk 6 reaches it.
  f.Focus(620, 5, 450);
  f.Run(20);
  EXPECT_EQ(f.chunk_level(1, 5, 0, 4), 4);
  EXPECT_EQ(f.chunk_level(1, 6, 0, 4), 4);
  EXPECT_EQ(item.last_level(), 4);
  f.Focus(450, 5, 450);
  f.Run(20);
  EXPECT_EQ(f.chunk_level(1, 6, 0, 4), 3);
  EXPECT_EQ(f.chunk_level(1, 5, 0, 4), 4);
  EXPECT_EQ(item.last_level(), 0);
  EXPECT_EQ(std::count(item.levels.begin(), item.levels.end(), -1), 0) << "never out of range";
}

TEST(FieldItem, ASecondItemSplitsTheChunkTreeLeafAndRemovingItCollapsesIt) {
  ItemFixture f;
  TestItem& a = f.Cube(440, 5, 440, 1);
  TestItem& b = f.Cube(460, 5, 460, 1);
  f.field.AddItem(0, &a, 1);
  f.Run(1);
  FieldChunk* chunk = f.chunk(1, 4, 0, 4);
  ASSERT_NE(chunk->tree(), nullptr);
  EXPECT_TRUE(chunk->tree()->IsLeaf());
  f.field.AddItem(0, &b, 1);
  f.Run(1);
  ASSERT_FALSE(chunk->tree()->IsLeaf());
  EXPECT_EQ(FieldItem::TreeNode::CountItems(chunk->tree()), 5u);
  f.field.RemoveItem(0, &b);
  EXPECT_TRUE(chunk->tree()->IsLeaf());
  EXPECT_EQ(chunk->tree()->items()->item->item(), &a);
  EXPECT_EQ(chunk->tree()->node_count(), 0u);
}

TEST(FieldItem, PendingItemsWaitForTheirZoneOrForTheirLocation) {
  ItemFixture f;
  TestItem& by_location = f.Cube(450, 5, 450, 1);  // changed byte clear
  f.field.AddItem(0, &by_location, 0);
  TestItem& later_zone = f.Cube(1250, 5, 450, 1);
  f.field.AddItem(0, &later_zone, 2);
  TestItem& unplaceable = f.Cube(450, 5, 450, 1);
  unplaceable.placeable = false;
  f.field.AddItem(0, &unplaceable, 1);
  f.Run(3);
  EXPECT_EQ(f.field.pending_items().count(), 3u);
  EXPECT_TRUE(by_location.levels.empty());

  by_location.GetLocation()->changed = 1;
  unplaceable.placeable = true;
  f.Run(2);
  EXPECT_EQ(by_location.field_item()->zone_id(), 1u);
  EXPECT_EQ(by_location.last_level(), 4);
  EXPECT_EQ(unplaceable.last_level(), 4);

  EXPECT_TRUE(f.field.AddZone(SquareZone(2, 1200)));
  f.Focus(1250, 5, 450);
  f.Run(20);
  EXPECT_EQ(f.field.pending_items().count(), 0u);
  EXPECT_EQ(later_zone.last_level(), 4);
  EXPECT_EQ(by_location.last_level(), -1);
}

TEST(FieldItem, ItemsExcludedFromTreesAreAnnouncedButNeverFound) {
  ItemFixture f;
  TestItem& terrain = f.Cube(450, 5, 450, 40);
  terrain.excluded = true;
  TestItem& other = f.Cube(455, 5, 455, 1);
  f.field.AddItem(0, &terrain, 1);
  f.field.AddItem(0, &other, 1);
  f.Run(1);
  EXPECT_EQ(terrain.last_level(), 0);
  EXPECT_EQ(f.Sphere(450, 5, 450, 100), std::set<const IFieldItem*>{&other});
  const float min[3] = {0, -100, 0};
  const float max[3] = {800, 100, 800};
  EXPECT_EQ(f.Box(min, max), std::set<const IFieldItem*>{&other});
}

TEST(FieldItem, BoxAndSphereQueriesEqualBruteForceOverLevelFourChunks) {
  ItemFixture f;
  std::deque<TestItem>& items = f.items;
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 300; ++i) {
    const float x = 250 + next() * 400;
    const float z = 250 + next() * 400;
    const float min[3] = {x, 0, z};
    const float max[3] = {x + 0.5f + next() * 30, 10, z + 0.5f + next() * 30};
    items.emplace_back(min, max);
    f.field.AddItem(0, &items.back(), 1);
  }
  f.Run(2);
  auto in_level4 = [&](const TestItem& item) {
    for (auto* n = item.field_item()->chunk_nodes().front(); n != nullptr; n = n->next()) {
      if (static_cast<const FieldItem::ChunkNode*>(n)->chunk->level() == 4) return true;
    }
    return false;
  };
  for (int q = 0; q < 200; ++q) {
    const float x = 300 + next() * 300;
    const float z = 300 + next() * 300;
    const float half = 0.3f + next() * 40;
    const float min[3] = {x - half, 2, z - half};
    const float max[3] = {x + half, 3, z + half};
    std::set<const IFieldItem*> want_box;
    std::set<const IFieldItem*> want_sphere;
    for (TestItem& item : items) {
      if (!in_level4(item)) continue;
      const FieldItemLocation* l = item.GetLocation();
      bool overlap = true;
      float d2 = 0;
      const float centre[3] = {x, 2.5f, z};
      for (int a = 0; a < 3; ++a) {
        overlap &= l->min[a] <= max[a] && min[a] <= l->max[a];
        const float d = centre[a] < l->min[a] ? l->min[a] - centre[a] : (centre[a] > l->max[a] ? centre[a] - l->max[a] : 0);
        d2 += d * d;
      }
      if (overlap) want_box.insert(&item);
      if (d2 <= half * half) want_sphere.insert(&item);
    }
    ASSERT_EQ(f.Box(min, max), want_box) << q;
    ASSERT_EQ(f.Sphere(x, 2.5f, z, half), want_sphere) << q;
  }
}

TEST(FieldItem, ASmallQueryAcrossAChunkBorderSearchesBothChunks) {
  ItemFixture f;
  // Wholly inside chunk 4 (x 400..500); the query's centre lies in chunk 5.
  const float item_min[3] = {499.0f, 4, 449};
  const float item_max[3] = {499.9f, 6, 451};
  TestItem& item = f.Item(item_min, item_max);
  f.field.AddItem(0, &item, 1);
  f.Run(1);
  const float min[3] = {499.7f, 4.9f, 449.9f};
  const float max[3] = {500.5f, 5.1f, 450.1f};
  EXPECT_EQ(f.Box(min, max), std::set<const IFieldItem*>{&item});
  EXPECT_EQ(f.Sphere(500.2f, 5, 450, 0.4f), std::set<const IFieldItem*>{&item});
}

TEST(FieldItem, AMovableItemThatGrowsBeyondItsNodesGetsLargerOnes) {
  ItemFixture f;
  TestItem& item = f.Cube(450, 5, 450, 1, true);
  f.field.AddItem(0, &item, 1);
  f.Run(1);
  EXPECT_EQ(item.field_item()->node_capacity(), 4u);
  EXPECT_EQ(item.last_level(), 4);
  const float min[3] = {350, 0, 350};
  const float max[3] = {550, 10, 550};  // chunks 3..5 on x and z
  item.Move(min, max);
  f.Run(1);
  EXPECT_EQ(item.field_item()->chunk_nodes().count(), 9u);
  EXPECT_EQ(item.last_level(), 4);
  const float corner[3] = {540, 5, 360};
  EXPECT_EQ(f.Box(corner, corner), std::set<const IFieldItem*>{&item});
  EXPECT_EQ(std::count(item.levels.begin(), item.levels.end(), -1), 0);
}

TEST(FieldItem, ChunksMadeAfterAnItemWasPlacedTakeItInAndZoneRemovalReleasesIt) {
  ItemFixture f;
  // Chunk (1, 4) is outside range 1 and does not exist yet.
  TestItem& item = f.Cube(150, 5, 450, 1);
  f.field.AddItem(0, &item, 1);
  f.Run(2);
  EXPECT_EQ(f.chunk(1, 1, 0, 4), nullptr);
  EXPECT_EQ(item.field_item()->chunk_nodes().count(), 0u);
  f.Focus(150, 5, 450);
  f.Run(20);
  ASSERT_EQ(f.chunk_level(1, 1, 0, 4), 4);
  EXPECT_EQ(item.last_level(), 4) << "the new chunk took the item in";

  const uint32_t capacity = item.field_item()->node_capacity();
  EXPECT_TRUE(f.field.RemoveZone(1));
  f.Run(1);
  EXPECT_EQ(item.last_level(), -1);
  EXPECT_EQ(f.field.pending_items().count(), 1u);
  EXPECT_EQ(item.field_item()->chunk_nodes().count(), 0u);
  // Placed again in a new zone of the same id, it reuses its node arrays.
  EXPECT_TRUE(f.field.AddZone(SquareZone()));
  f.Run(20);
  EXPECT_EQ(item.last_level(), 4);
  EXPECT_EQ(item.field_item()->node_capacity(), capacity);
  EXPECT_EQ(f.field.pending_items().count(), 0u);
}

}  // namespace
}  // namespace zk::field_test

namespace zk::field_test {
namespace {

// Readers query under the read lock while the main thread streams; the sanitizer build
// checks that they never see a tree being changed.
TEST(FieldItem, QueriesFromOtherThreadsRunBesideTheUpdate) {
  ItemFixture f;
  for (int i = 0; i < 64; ++i) {
    TestItem& item = f.Cube(300 + float(i % 8) * 40, 5, 300 + float(i / 8) * 40, 3);
    f.field.AddItem(0, &item, 1);
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> found{0};
  auto reader = [&] {
    qor::memory::LinearAllocator linear;
    AABBTreePickupContainerAllocator<Field::PickupData> allocator(&linear);
    while (!stop.load()) {
      Field::PickupList list(&allocator);
      const float c[3] = {450, 5, 450};
      f.field.LockRead();
      f.field.QuerySphere(list, 0, c, 200, nullptr);
      f.field.UnlockRead();
      found += list.count();
      linear.Rewind(nullptr);
    }
  };
  std::thread a(reader);
  std::thread b(reader);
  // At least 300 updates, and on until the readers ran beside them: on a loaded machine
  // the readers may not start before 300 quick updates are over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 300 || (found.load() == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
    f.Focus(350 + float(i % 60) * 4, 5, 450);
    f.field.Update();
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_GT(found.load(), 0u);
}

}  // namespace
}  // namespace zk::field_test
