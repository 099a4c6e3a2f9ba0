#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "runtime/util/handle_table.h"
#include "runtime/util/hash_slot.h"
#include "runtime/util/hash_table.h"
#include "runtime/util/liner_list.h"
#include "util_test_allocator.h"

namespace qor::util {
namespace {

using testing::CountingAllocator;

TEST(HashTable, ReserveFollowsTargetAndFixedSizeRules) {
  struct Case {
    bool fixed;
    uint32_t first, second;
    uint32_t capacity_after_first, capacity_after_second;
  };
  const Case cases[] = {
      {false, 0, 0, 1, 1},      // 0 + 0 + 1
      {false, 10, 4, 16, 16},   // 10 + 5 + 1 = 16: fits exactly; 4 -> 7 is below
      {false, 11, 12, 32, 32},  // 11 + 5 + 1 = 17 -> 32; 12 -> 19 fits
      {true, 10, 16, 16, 16},   // exact: 10 -> 16, 16 is not above 16
      {true, 17, 3, 32, 32},    // never shrinks
  };
  for (const auto& c : cases) {
    HashTable<uint64_t> t(memory::GlobalAllocator(), c.fixed);
    ASSERT_TRUE(t.Reserve(c.first));
    EXPECT_EQ(t.capacity(), c.capacity_after_first) << c.first;
    ASSERT_TRUE(t.Reserve(c.second));
    EXPECT_EQ(t.capacity(), c.capacity_after_second) << c.second;
  }
}

TEST(HashTable, InsertFindRemoveAgainstReferenceMap) {
  CountingAllocator heap;
  {
    HashTable<uint64_t, CountingAllocator> t(&heap);
    std::map<uint32_t, uint64_t> ref;
    std::mt19937 rng(3);
    for (int step = 0; step < 20000; ++step) {
      // A small key range forces collisions, deletions and re-insertions into old slots.
      const uint32_t key = rng() % 600;
      if (rng() % 3 == 0) {
        EXPECT_EQ(t.Remove(key), ref.erase(key) == 1);
      } else {
        const uint64_t value = rng();
        ASSERT_NE(t.Insert(key, value), nullptr);
        ref[key] = value;
      }
    }
    EXPECT_EQ(t.count(), ref.size());
    for (uint32_t key = 0; key < 700; ++key) {
      const uint64_t* v = t.Find(key);
      auto it = ref.find(key);
      ASSERT_EQ(v != nullptr, it != ref.end()) << key;
      if (v != nullptr) {
        EXPECT_EQ(*v, it->second);
      }
    }
    size_t visited = 0;
    t.ForEach([&](uint32_t key, uint64_t& value) {
      ++visited;
      EXPECT_EQ(ref.at(key), value);
    });
    EXPECT_EQ(visited, ref.size());
  }
  EXPECT_EQ(heap.live(), 0);
}

TEST(HashTable, DeletedSlotIsReusedWhenProbeHasNoEmptySlot) {
  HashTable<uint64_t> t(memory::GlobalAllocator(), /*fixed_size=*/true);
  ASSERT_TRUE(t.Reserve(4));
  // Keys 1, 5, 9 all start at slot 1 of 4 and chain over slots 1, 2, 3.
  ASSERT_NE(t.Insert(1, 10), nullptr);
  ASSERT_NE(t.Insert(5, 50), nullptr);
  ASSERT_NE(t.Insert(9, 90), nullptr);
  EXPECT_EQ(t.longest_probe(), 3u);
  EXPECT_EQ(t.FindSlot(9), 3u);

  ASSERT_TRUE(t.Remove(5));
  EXPECT_EQ(t.state(2), kSlotDeleted);
  EXPECT_EQ(*t.Find(9), 90u);  // probes pass over the deleted slot
  EXPECT_EQ(t.Find(5), nullptr);

  // 13 also starts at 1; slots 1-3 hold no empty one, so the deleted slot 2 is taken.
  ASSERT_NE(t.Insert(13, 130), nullptr);
  EXPECT_EQ(t.FindSlot(13), 2u);
  EXPECT_EQ(t.longest_probe(), 3u);
  EXPECT_EQ(t.count(), 3u);
}

TEST(HashTable, LongestProbeGrowsToCoverTheSlotFound) {
  HashTable<uint64_t> t(memory::GlobalAllocator(), /*fixed_size=*/true);
  ASSERT_TRUE(t.Reserve(8));
  // Keys 8k all start at slot 0; slots 0..4 fill in order.
  for (uint32_t k = 0; k < 5; ++k) {
    ASSERT_NE(t.Insert(8 * k, k), nullptr);
    EXPECT_EQ(t.longest_probe(), k + 1);
  }
  // A key starting at slot 4 walks within the probe of 5 and meets the empty slot 5: no growth.
  ASSERT_NE(t.Insert(4, 99), nullptr);
  EXPECT_EQ(t.FindSlot(4), 5u);
  EXPECT_EQ(t.longest_probe(), 5u);
  ASSERT_NE(t.Insert(7, 77), nullptr);
  EXPECT_EQ(t.FindSlot(7), 7u);
  // A key at slot 0 now needs 7 steps (slots 0-5 used, 6 free).
  ASSERT_NE(t.Insert(48, 6), nullptr);
  EXPECT_EQ(t.FindSlot(48), 6u);
  EXPECT_EQ(t.longest_probe(), 7u);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(*t.Find(8 * k), k);
}

TEST(HashTable, FailedGrowthKeepsTheTable) {
  CountingAllocator heap;
  HashTable<uint64_t, CountingAllocator> t(&heap);
  for (uint32_t k = 0; k < 5; ++k) ASSERT_NE(t.Insert(k, k * 3), nullptr);
  ASSERT_EQ(t.capacity(), 8u);  // a sixth entry needs 6 + 3 + 1 = 10 slots
  heap.FailAfter(1);            // the new state array succeeds, the entries fail
  EXPECT_EQ(t.Insert(5, 1), nullptr);
  EXPECT_EQ(t.capacity(), 8u);
  EXPECT_EQ(t.count(), 5u);
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(*t.Find(k), k * 3);
  EXPECT_EQ(t.Find(5), nullptr);
  EXPECT_EQ(heap.live(), 2);
  t.Release();
  EXPECT_EQ(heap.live(), 0);
}

TEST(HashTable, EmptyTableFindsNothing) {
  HashTable<uint64_t> t;
  EXPECT_EQ(t.FindSlot(0), kNoHashSlot);
  EXPECT_EQ(t.Find(123), nullptr);
  EXPECT_FALSE(t.Remove(123));
  EXPECT_EQ(t.FindSlotForInsert(1), kNoHashSlot);
}

struct Entry64 {
  uint64_t key;
  uint64_t value;
};

TEST(FindHashSlot, PrefersOwnSlotThenFirstDeletedThenEmpty) {
  // Capacity 7 (a prime); keys 3, 10, 17 start at slot 3.
  uint32_t states[7] = {};
  Entry64 entries[7] = {};
  uint32_t longest = 0;
  auto put = [&](uint64_t key) {
    const uint32_t s = FindHashSlot(states, entries, 7, longest, key);
    states[s] = kSlotUsed;
    entries[s].key = key;
    return s;
  };
  EXPECT_EQ(put(3), 3u);
  EXPECT_EQ(longest, 1u);
  EXPECT_EQ(put(10), 4u);
  EXPECT_EQ(put(17), 5u);
  EXPECT_EQ(longest, 3u);
  EXPECT_EQ(put(6), 6u);  // starts at 6, probe of 3 meets the empty slot 6 at once
  EXPECT_EQ(put(13), 0u);  // starts at 6, 6 used, wraps to the empty slot 0
  EXPECT_EQ(longest, 3u);

  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 17), 5u);  // own slot
  states[4] = kSlotDeleted;
  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 17), 5u);  // own slot beats a deleted one
  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 24), 4u);  // first deleted met
  states[4] = kSlotUsed;
  // 24 starts at 3: slots 3, 4, 5 are used within the probe of 3, so probing goes on to
  // the first slot not in use (1, after 6 and 0) and the probe grows to cover 6 steps.
  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 24), 1u);
  EXPECT_EQ(longest, 6u);

  uint32_t none = 0;
  EXPECT_EQ(FindHashSlot(states, entries, 0, none, 1), kNoHashSlot);
}

TEST(FindHashSlot, AnEmptySlotBeatsAnEarlierDeletedOneAndProbesUseTheLow32BitsOfKeyPlusI) {
  uint32_t states[7] = {};
  Entry64 entries[7] = {};
  // Slot 3 used, 4 deleted, 5 empty, within a probe of 3: key 24 (home 3) takes slot 5.
  states[3] = kSlotUsed;
  entries[3].key = 3;
  states[4] = kSlotDeleted;
  uint32_t longest = 3;
  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 24), 5u);
  // With no empty slot within the probe the deleted one is taken.
  longest = 2;
  EXPECT_EQ(FindHashSlot(states, entries, 7, longest, 24), 4u);
  EXPECT_EQ(longest, 2u);

  // 2^32 + 3 starts at (u32)(key) % 7 = 3, not at key % 7 = 0.
  uint32_t empty_states[7] = {};
  uint32_t zero = 0;
  EXPECT_EQ(FindHashSlot(empty_states, entries, 7, zero, (uint64_t{1} << 32) + 3), 3u);
  // 0xFFFFFFFF starts at 3 and its next probe wraps the low 32 bits to 0: slot 0, not 4.
  states[4] = kSlotEmpty;
  uint32_t probe = 0;
  EXPECT_EQ(FindHashSlot(states, entries, 7, probe, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(probe, 2u);
}

TEST(HandleTable, InitSizesAndFailure) {
  struct Case {
    uint32_t capacity, size;
  };
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{128, 128}, Case{129, 256}}) {
    HandleTable<int> t;
    ASSERT_TRUE(t.Init(c.capacity));
    EXPECT_EQ(t.size(), c.size) << c.capacity;
    EXPECT_EQ(t.next_id(), 1u);
  }
  CountingAllocator heap;
  heap.FailAfter(0);
  HandleTable<int, CountingAllocator> failed;
  EXPECT_FALSE(failed.Init(16, &heap));
  int x = 0;
  EXPECT_EQ(failed.Insert(&x), 0u);
  EXPECT_EQ(failed.Find(1), nullptr);
  // A capacity whose power of two would not fit is refused, not wrapped to a tiny table.
  HandleTable<int> huge;
  EXPECT_FALSE(huge.Init(0x80000001u));
  EXPECT_EQ(huge.size(), 0u);
}

TEST(HandleTable, StaleIdsFailAndFreedSlotsAreReused) {
  HandleTable<int> t;
  ASSERT_TRUE(t.Init(4));
  int objects[6] = {};
  const uint32_t a = t.Insert(&objects[0]);
  const uint32_t b = t.Insert(&objects[1]);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(t.Find(a), &objects[0]);
  EXPECT_EQ(t.Find(0), nullptr);

  ASSERT_TRUE(t.Remove(a));
  EXPECT_EQ(t.Find(a), nullptr);
  EXPECT_FALSE(t.Remove(a));

  // Ids 3 and 4 take slots 3 and 0; id 5 lands in slot 1, the one id 1 left.
  EXPECT_EQ(t.Insert(&objects[2]), 3u);
  EXPECT_EQ(t.Insert(&objects[3]), 4u);
  const uint32_t c = t.Insert(&objects[4]);
  EXPECT_EQ(c, 5u);
  EXPECT_EQ(t.Find(c), &objects[4]);
  EXPECT_EQ(t.Find(a), nullptr);  // same slot, other id: stale

  // Full: every slot holds an id.
  EXPECT_EQ(t.Insert(&objects[5]), 0u);
  EXPECT_EQ(t.Find(b), &objects[1]);
}

TEST(HandleTable, CounterSkipsZeroAndAllOnesWhenItWraps) {
  HandleTable<int> t;
  ASSERT_TRUE(t.Init(4));
  int x = 0;
  t.set_next_id(0xFFFFFFFDu);
  std::vector<uint32_t> ids;
  for (int n = 0; n < 4; ++n) {
    ids.push_back(t.Insert(&x));
    ASSERT_TRUE(t.Remove(ids.back()));
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{0xFFFFFFFDu, 0xFFFFFFFEu, 1u, 2u}));
}

TEST(TLinerList, GrowthSequenceAndSortedInsert) {
  CountingAllocator heap;
  {
    zk::TLinerList<uint64_t, CountingAllocator> list(&heap);
    std::vector<uint32_t> capacities;
    for (uint64_t i = 0; i < 60; ++i) {
      ASSERT_NE(list.PushBack(i), nullptr);
      if (capacities.empty() || capacities.back() != list.capacity()) capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 12, 18, 27, 40, 60}));
    for (uint64_t i = 0; i < 60; ++i) EXPECT_EQ(list[static_cast<uint32_t>(i)], i);

    zk::TLinerList<uint64_t, CountingAllocator> sorted(&heap);
    for (uint64_t v : {50u, 10u, 30u, 10u, 70u, 0u, 30u}) ASSERT_NE(sorted.InsertSorted(v), nullptr);
    EXPECT_EQ(std::vector<uint64_t>(sorted.begin(), sorted.end()), (std::vector<uint64_t>{0, 10, 30, 50, 70}));
    EXPECT_EQ(*sorted.InsertSorted(30), 30u);
    EXPECT_EQ(sorted.count(), 5u);

    // A failed growth keeps the entries.
    heap.FailAfter(0);
    zk::TLinerList<uint64_t, CountingAllocator> small(&heap);
    EXPECT_EQ(small.PushBack(1), nullptr);
    EXPECT_EQ(small.count(), 0u);
    heap.FailAfter(-1);
  }
  EXPECT_EQ(heap.live(), 0);
}

TEST(TLinerList, GrowthCoversRequestedCountWhenCapacityIsSmall) {
  // Reserve(1) leaves capacity 1; the next growth is max(count + 1, 1 + 0) = 2.
  zk::TLinerList<uint32_t> list;
  ASSERT_TRUE(list.Reserve(1));
  ASSERT_NE(list.PushBack(1), nullptr);
  ASSERT_NE(list.PushBack(2), nullptr);
  EXPECT_EQ(list.capacity(), 2u);
  PointerArray<> pointers;
  ASSERT_TRUE(pointers.Reserve(5));
  ASSERT_TRUE(pointers.Reserve(3));
  EXPECT_EQ(pointers.capacity(), 5u);
}

}  // namespace
}  // namespace qor::util
