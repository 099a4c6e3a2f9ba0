#include "effects_sound/service/id_name_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace app::system {
namespace {

class IdNameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::memory::Initialize(); }
  qor::memory::AllocatorBase* allocator() { return qor::memory::GlobalAllocator(); }

  // Two distinct ids that share a bucket of `index`.
  static std::pair<uint32_t, uint32_t> Colliding(const IdNameIndex& index) {
    const uint32_t first = 1;
    uint32_t second = 2;
    while (index.BucketOf(second) != index.BucketOf(first)) ++second;
    return {first, second};
  }
};

TEST_F(IdNameIndexTest, NewIndexChainsEveryNodeIntoTheFreeList) {
  const IdNameIndex index(255, 600, allocator());
  EXPECT_EQ(index.bucket_count(), 256u);
  EXPECT_EQ(index.free_head(), 0);
  EXPECT_EQ(index.used_count(), 0);
  for (uint16_t i = 0; i < 600; ++i) {
    EXPECT_EQ(index.node(i).own_index, i);
    EXPECT_EQ(index.node(i).next, i + 1 < 600 ? i + 1 : IdNameIndex::kEnd);
    EXPECT_EQ(index.node(i).id, 0u);
  }
  for (uint32_t b = 0; b < 256; ++b) EXPECT_EQ(index.bucket_head(b), IdNameIndex::kEnd);
}

TEST_F(IdNameIndexTest, BucketIsTheHashOfTheLowerCaseHexDigits) {
  // 65536 buckets mask with 0xFFFF; the text is the file-name form of the id.
  const IdNameIndex index(65535, 4, allocator());
  EXPECT_EQ(index.bucket_count(), 65536u);
  uint32_t random = 99;
  std::vector<uint32_t> ids = {0u, 0xE5EC7051u, 0xABCDEFu, 0xFFFFFFFFu};
  for (int i = 0; i < 200; ++i) ids.push_back(random = random * 1664525u + 1013904223u);
  for (uint32_t id : ids) {
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", id);
    EXPECT_EQ(index.BucketOf(id), qor::util::NameHash(text) & 0xFFFFu) << text;
  }
}

TEST_F(IdNameIndexTest, ChainsPutTheLaterIdFirstAndSurviveRemoval) {
  IdNameIndex index(255, 8, allocator());
  const auto [a, b] = Colliding(index);
  ASSERT_TRUE(index.Insert(a, 10));
  ASSERT_TRUE(index.Insert(b, 20));
  EXPECT_EQ(index.bucket_head(index.BucketOf(a)), 1);  // b took node 1 and heads the chain
  EXPECT_EQ(index.node(1).next, 0);
  ASSERT_TRUE(index.Find(a));
  EXPECT_EQ(index.cursor_value(), 10u);
  EXPECT_EQ(index.cursor_id(), a);

  // Removing the chain's head and then its tail leaves the other findable each time.
  EXPECT_TRUE(index.Remove(b));
  EXPECT_FALSE(index.Find(b));
  ASSERT_TRUE(index.Find(a));
  EXPECT_EQ(index.cursor_value(), 10u);
  ASSERT_TRUE(index.Insert(b, 30));
  EXPECT_TRUE(index.Remove(a));
  ASSERT_TRUE(index.Find(b));
  EXPECT_EQ(index.cursor_value(), 30u);
  EXPECT_FALSE(index.Remove(a));
  EXPECT_EQ(index.used_count(), 1);
}

TEST_F(IdNameIndexTest, FreedNodeIsReusedFirstAndMissClearsTheCursor) {
  IdNameIndex index(255, 8, allocator());
  for (uint32_t id = 1; id <= 4; ++id) ASSERT_TRUE(index.Insert(id, id * 100));
  ASSERT_TRUE(index.Find(3));
  EXPECT_NE(index.cursor(), nullptr);
  EXPECT_FALSE(index.Find(99));
  EXPECT_EQ(index.cursor(), nullptr);
  ASSERT_TRUE(index.Remove(2));  // node 1
  EXPECT_EQ(index.free_head(), 1);
  ASSERT_TRUE(index.Insert(77, 7));
  ASSERT_TRUE(index.Find(77));
  EXPECT_EQ(index.cursor()->own_index, 1);
  EXPECT_EQ(index.free_head(), 4);
}

TEST_F(IdNameIndexTest, RefusesInsertsWhenFullOrPresent) {
  IdNameIndex index(4, 3, allocator());
  EXPECT_TRUE(index.Insert(1, 1));
  EXPECT_FALSE(index.Insert(1, 2));  // present: the first value stays
  EXPECT_TRUE(index.Insert(2, 2));
  EXPECT_TRUE(index.Insert(3, 3));
  EXPECT_FALSE(index.Insert(4, 4));  // full
  EXPECT_EQ(index.used_count(), 3);
  EXPECT_EQ(index.free_head(), IdNameIndex::kEnd);
  EXPECT_FALSE(index.Find(4));
  for (uint32_t id = 1; id <= 3; ++id) {
    ASSERT_TRUE(index.Find(id));
    EXPECT_EQ(index.cursor_value(), id);
  }
  ASSERT_TRUE(index.Remove(2));
  EXPECT_TRUE(index.Insert(4, 4));
}

TEST_F(IdNameIndexTest, UnusableIndexFindsNothing) {
  struct Case {
    uint32_t buckets;
    uint16_t capacity;
  };
  for (const Case c : {Case{0, 16}, Case{16, 0}, Case{0x80000001u, 16}}) {
    IdNameIndex index(c.buckets, c.capacity, allocator());
    EXPECT_EQ(index.bucket_count(), 0u);
    EXPECT_FALSE(index.Insert(1, 1));
    EXPECT_FALSE(index.Find(1));
    EXPECT_EQ(index.cursor(), nullptr);
    EXPECT_FALSE(index.Remove(1));
  }
}

TEST_F(IdNameIndexTest, AgreesWithASetOverManyInsertsAndRemovals) {
  IdNameIndex index(4095, 2000, allocator());
  std::vector<bool> present(4000, false);
  uint32_t state = 12345;
  for (int step = 0; step < 20000; ++step) {
    state = state * 1664525u + 1013904223u;
    const uint32_t id = (state >> 8) % 4000 + 1;
    const bool has = present[id - 1];
    if ((state & 3) == 0) {
      EXPECT_EQ(index.Remove(id), has);
      present[id - 1] = false;
    } else if (!has && index.used_count() < 2000) {
      ASSERT_TRUE(index.Insert(id, uint64_t{id} << 32));
      present[id - 1] = true;
    }
    ASSERT_EQ(index.Find(id), present[id - 1]);
    if (present[id - 1]) {
      ASSERT_EQ(index.cursor_value(), uint64_t{id} << 32);
    }
  }
}

}  // namespace
}  // namespace app::system
