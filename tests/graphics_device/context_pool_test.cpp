#include "graphics_device/context_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qor::gfx {
namespace {

using Chunk = qor::memory::LinearAllocator::Chunk;

uint32_t CountChunks(const ContextPool::PoolItem& list) {
  uint32_t n = 0;
  for (const Chunk* c = list.allocator.current_chunk(); c; c = c->previous) ++n;
  return n;
}

// Appends `count` records of `size` bytes and answers them in order.
std::vector<CommandRecord*> Fill(ContextPool::PoolItem& list, uint32_t count, size_t size) {
  std::vector<CommandRecord*> records;
  for (uint32_t i = 0; i < count; ++i) records.push_back(list.Append(size));
  return records;
}

void ExpectChain(const ContextPool::PoolItem& list, const std::vector<CommandRecord*>& records) {
  const CommandRecord* r = list.head;
  for (CommandRecord* expected : records) {
    ASSERT_EQ(r, expected);
    r = r->next;
  }
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(list.record_count, records.size());
}

TEST(PoolItem, ClearedListKeepsItsMemoryForTheNextUse) {
  struct Case {
    const char* name;
    uint32_t records;
    size_t size;
  };
  // One chunk; several chunks (a list that outgrew its first one).
  for (const Case& c : {Case{"one chunk", 16, 64}, Case{"several chunks", 600, 1024}}) {
    SCOPED_TRACE(c.name);
    ContextPool::PoolItem list;
    Fill(list, c.records, c.size);
    uint64_t total = 0;
    for (const Chunk* k = list.allocator.current_chunk(); k; k = k->previous) total += k->usable;

    list.Clear();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.record_count, 0u);
    ASSERT_EQ(CountChunks(list), 1u);
    const Chunk* kept = list.allocator.current_chunk();
    EXPECT_GE(kept->usable, total);

    // The same demand again fits the kept chunk: nothing is taken from the allocator.
    const std::vector<CommandRecord*> again = Fill(list, c.records, c.size);
    EXPECT_EQ(list.allocator.current_chunk(), kept);
    EXPECT_EQ(CountChunks(list), 1u);
    ExpectChain(list, again);
    for (CommandRecord* r : again) EXPECT_TRUE(list.Owns(r));
  }
}

TEST(PoolItem, ListThatNeededMoreThanTheKeptLimitGivesItBack) {
  ContextPool::PoolItem list;
  list.Append(size_t{80} << 20);
  list.Clear();
  EXPECT_EQ(list.allocator.current_chunk(), nullptr);
  const std::vector<CommandRecord*> again = Fill(list, 4, 32);  // grows afresh
  ExpectChain(list, again);
}

}  // namespace
}  // namespace qor::gfx
