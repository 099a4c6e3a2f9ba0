#include <gtest/gtest.h>

#include <map>
#include <random>

#include "story/talk/talk_result_table.h"

namespace story_test {
namespace {

using app::game::action::TalkResultEntry;
using app::game::action::TalkResultTable;

// Random talk ids over several block splits agree with an ordered map, duplicates included.
TEST(TalkResultTable, AgreesWithAnOrderedMap) {
  TalkResultTable table(64);
  std::map<uint32_t, uint16_t> expected;
  std::mt19937 random(3);
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t id = random() % 5000;
    TalkResultEntry* e = table.FindOrInsert(id, TalkResultEntry{0, id, 0, -1});
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->id, id);
    if (expected.emplace(id, static_cast<uint16_t>(i)).second) e->result = static_cast<uint16_t>(i);
  }
  EXPECT_EQ(table.count(), expected.size());
  for (uint32_t id = 0; id < 5000; ++id) {
    const TalkResultEntry* e = table.Find(id);
    auto it = expected.find(id);
    ASSERT_EQ(e != nullptr, it != expected.end()) << id;
    if (e != nullptr) {
      EXPECT_EQ(e->result, it->second);
    }
  }
  EXPECT_EQ(TalkResultTable(1).Find(7), nullptr);
}

}  // namespace
}  // namespace story_test
