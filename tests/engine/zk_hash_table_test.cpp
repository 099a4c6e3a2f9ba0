#include "engine/util/hash_table.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "runtime/memory/allocator.h"

namespace zk {
namespace {

TEST(ZkHashTable, ReserveTakesTheFirstPrimeAboveTheRequest) {
  struct Case {
    bool exact;
    uint32_t n;
    uint32_t capacity;
  };
  const Case cases[] = {
      {false, 16384, 44497},  // asks for 24,577
      {false, 1, 3},          // asks for 2
      {true, 7, 13},
      {true, 13, 17},  // strictly above the request
      {false, 0, 2},
  };
  for (const Case& c : cases) {
    HashTable table(qor::memory::GlobalAllocator(), c.exact);
    ASSERT_TRUE(table.Reserve(c.n));
    EXPECT_EQ(table.capacity(), c.capacity) << c.n;
    // A request within the capacity changes nothing.
    ASSERT_TRUE(table.Reserve(c.n));
    EXPECT_EQ(table.capacity(), c.capacity) << c.n;
  }
}

TEST(ZkHashTable, DeletedSlotsAreReusedAndProbesGrow) {
  HashTable table(qor::memory::GlobalAllocator(), true);
  ASSERT_TRUE(table.Reserve(7));
  ASSERT_EQ(table.capacity(), 13u);
  // Keys 3, 16, 29 share home slot 3.
  ASSERT_TRUE(table.Insert(3, 30));
  EXPECT_EQ(table.longest_probe(), 1u);
  ASSERT_TRUE(table.Insert(16, 160));
  ASSERT_TRUE(table.Insert(29, 290));
  EXPECT_EQ(table.longest_probe(), 3u);
  EXPECT_EQ(table.FindSlot(29), 5u);
  EXPECT_FALSE(table.Insert(16, 1));

  ASSERT_TRUE(table.Remove(16));
  EXPECT_EQ(table.state(4), HashTable::kDeleted);
  EXPECT_EQ(table.FindSlot(16), HashTable::kNoSlot);
  // Look-ups pass over the deleted slot.
  ASSERT_NE(table.Find(29), nullptr);
  EXPECT_EQ(*table.Find(29), 290u);
  // An insertion on the same path takes the deleted slot without lengthening probes.
  const uint64_t key = 42;  // home slot 3
  EXPECT_EQ(FindHashSlot(&table, &key), 4u);
  ASSERT_TRUE(table.Insert(42, 420));
  EXPECT_EQ(table.state(4), HashTable::kUsed);
  EXPECT_EQ(table.longest_probe(), 3u);
  EXPECT_EQ(table.count(), 3u);
  EXPECT_FALSE(table.Remove(16));
}

TEST(ZkHashTable, GrowingKeepsEveryEntry) {
  // Small keys, and address-like keys whose low 32 bits wrap along their probe paths.
  for (const uint64_t base : {uint64_t{0}, uint64_t{0x7FFFFFFFFFFFC000}}) {
    SCOPED_TRACE(base);
    HashTable table(qor::memory::GlobalAllocator());
    std::unordered_map<uint64_t, uint64_t> reference;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 5000; ++i) {
      const uint64_t key = base + rng() % 20000;
      if (rng() % 4 == 0) {
        EXPECT_EQ(table.Remove(key), reference.erase(key) == 1);
      } else {
        const bool inserted = reference.emplace(key, i).second;
        EXPECT_EQ(table.Insert(key, i), inserted);
      }
    }
    EXPECT_EQ(table.count(), reference.size());
    for (const auto& [key, value] : reference) {
      uint64_t* found = table.Find(key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(*found, value);
    }
  }
}

// Forwards to the global allocator until its budget of allocations is spent.
class BudgetAllocator final : public qor::memory::AllocatorBase {
 public:
  explicit BudgetAllocator(int budget) : budget_(budget) {}
  void* Allocate(uint64_t size, uint32_t alignment) override {
    if (budget_ <= 0) return nullptr;
    --budget_;
    return qor::memory::GlobalAllocator()->Allocate(size, alignment);
  }
  void* Reallocate(void*, uint64_t, uint32_t) override { return nullptr; }
  void Free(void* p) override { qor::memory::GlobalAllocator()->Free(p); }
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "budget"; }
  void SetName(const char*) override {}

 private:
  int budget_;
};

TEST(ZkHashTable, FailedGrowthKeepsTheEntries) {
  BudgetAllocator budget(2);  // one pair of arrays
  HashTable table(&budget, true);
  EXPECT_EQ(table.FindSlot(1), HashTable::kNoSlot);
  const uint64_t key = 1;
  EXPECT_EQ(FindHashSlot(&table, &key), HashTable::kNoSlot);
  ASSERT_TRUE(table.Insert(1, 10));
  ASSERT_TRUE(table.Insert(2, 20));
  EXPECT_EQ(table.capacity(), 2u);
  // The allocator refuses: a full table answers false instead of probing forever.
  EXPECT_FALSE(table.Insert(3, 30));
  // No prime is large enough: the table keeps its entries instead of emptying.
  EXPECT_FALSE(table.Reserve(80000000));
  EXPECT_EQ(table.capacity(), 2u);
  EXPECT_EQ(table.count(), 2u);
  ASSERT_NE(table.Find(2), nullptr);
  EXPECT_EQ(*table.Find(2), 20u);
  // With room left, a deleted slot takes the new key without growth.
  ASSERT_TRUE(table.Remove(1));
  EXPECT_TRUE(table.Insert(3, 30));
  EXPECT_EQ(*table.Find(3), 30u);
}

}  // namespace
}  // namespace zk
