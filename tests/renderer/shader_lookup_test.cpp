#include "renderer/resources/shader_lookup.h"

#include <gtest/gtest.h>

#include "renderer/support/renderer_fixture.h"
#include "runtime/name_hash.h"

namespace qor::gfxt {
namespace {

TEST(FindTableSlot, EmptyTablesAndZeroProbeLengthsAnswerMinusOne) {
  util::HashTable<int> table;
  EXPECT_EQ(FindTableSlot(table, 7), -1);
  table.Reserve(8);  // slots but no entries: longest probe 0
  EXPECT_EQ(FindTableSlot(table, 7), -1);
}

TEST(FindTableSlot, CollidingIdsAreFoundUpToTheLastProbe) {
  util::HashTable<int> table(memory::GlobalAllocator(), true);
  table.Reserve(16);
  // 3, 19, 35 all start at slot 3 of 16; 35 sits at the last probe.
  for (uint32_t id : {3u, 19u, 35u}) table.Insert(id, static_cast<int>(id));
  ASSERT_EQ(table.longest_probe(), 3u);
  struct Case {
    uint32_t id;
    int32_t slot;
  };
  for (const Case& c : {Case{3, 3}, Case{19, 4}, Case{35, 5}, Case{51, -1}, Case{4, -1}}) {
    EXPECT_EQ(FindTableSlot(table, c.id), c.slot) << c.id;
  }
  table.Remove(19);  // a deleted slot is passed over, not an end
  EXPECT_EQ(FindTableSlot(table, 35u), 5);
}

class ShaderSlotTest : public renderer_testing::RendererFixture {};

TEST_F(ShaderSlotTest, SampleProgramsResolveThroughTheSceneTables) {
  const uint32_t quad = kPresentCopyLayoutSet;
  const int32_t slot = FindShaderSlot(&quad);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ShaderSetInSlot(slot), FindShaderSet(quad));
  const uint32_t compute = util::NameHash("luminance_reduce_cs");
  const int32_t cslot = FindComputeShaderSlot(&compute);
  ASSERT_GE(cslot, 0);
  EXPECT_EQ(ComputeShaderInSlot(cslot), FindComputeShader(compute));
  const uint32_t missing = 0x12345678;
  EXPECT_EQ(FindShaderSlot(&missing), -1);
  EXPECT_EQ(ShaderSetInSlot(-1), nullptr);
}

}  // namespace
}  // namespace qor::gfxt
