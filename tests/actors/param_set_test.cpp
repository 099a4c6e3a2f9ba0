#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor.h"
#include "actors/param_set.h"
#include "formats/param_set_writer.h"

namespace app::actor {
namespace {

struct ParamActor : Actor {
  ParamActor() : Actor("params", false) {}
  bool OnParamMessage(uint32_t hash, const void* data, uint32_t size) override {
    params.push_back({hash, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                 static_cast<const uint8_t*>(data) + size)});
    return true;
  }
  bool OnMessage(uint32_t hash, const void*, uint32_t) override {
    messages.push_back(hash);
    return true;
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> params;
  std::vector<uint32_t> messages;
};

formats::ParamSetBlock ThreeRecords() {
  formats::ParamSetBlock b;
  b.entries = {{0x11, formats::ParamWords({7}), {}},
               {0x22, {}, {}},
               {0x33, formats::ParamFloat(2.5f), {}}};
  return b;
}

TEST(ParamSetTest, AppliesRecordsUpToTheFirstBadOne) {
  struct Case {
    std::string name;
    formats::ParamSetBlock block;
    uint32_t truncate = 0;  // bytes cut off the end
    std::vector<uint32_t> applied;
  };
  std::vector<Case> cases;
  cases.push_back({"good", ThreeRecords(), 0, {0x11, 0x22, 0x33}});
  {
    Case c{"bad magic", ThreeRecords(), 0, {}};
    c.block.magic = 0x54455362u;
    cases.push_back(c);
  }
  {
    Case c{"version 2", ThreeRecords(), 0, {}};
    c.block.version = 2;
    cases.push_back(c);
  }
  {
    Case c{"count too large", ThreeRecords(), 0, {0x11, 0x22, 0x33}};
    c.block.count = 1000000;
    cases.push_back(c);
  }
  {
    Case c{"count smaller", ThreeRecords(), 0, {0x11}};
    c.block.count = 1;
    cases.push_back(c);
  }
  {
    Case c{"payload too large", ThreeRecords(), 0, {0x11, 0x22}};
    c.block.entries[2].stored_size = 5;
    cases.push_back(c);
  }
  {
    Case c{"payload size wraps", ThreeRecords(), 0, {0x11}};
    c.block.entries[1].stored_size = 0xFFFFFFFCu;
    cases.push_back(c);
  }
  cases.push_back({"record header cut", ThreeRecords(), 10, {0x11, 0x22}});
  cases.push_back({"header cut", ThreeRecords(), 0, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = formats::BuildParamSet(c.block);
    if (c.name == "header cut") image.resize(11);
    image.resize(image.size() - c.truncate);
    ParamActor actor;
    EXPECT_EQ(ApplyParamSet(&actor, image.data(), image.size()), c.applied.size());
    std::vector<uint32_t> got;
    for (const auto& p : actor.params) got.push_back(p.first);
    EXPECT_EQ(got, c.applied);
  }
}

TEST(ParamSetTest, PayloadsAndFigureMessages) {
  const std::vector<uint8_t> image = formats::BuildParamSet(ThreeRecords());
  ParamActor actor;
  ASSERT_EQ(ApplyParamSet(&actor, image.data(), image.size()), 3u);
  EXPECT_EQ(actor.params[0].second, formats::ParamWords({7}));
  EXPECT_TRUE(actor.params[1].second.empty());
  EXPECT_EQ(actor.params[2].second, formats::ParamFloat(2.5f));
  EXPECT_EQ(ApplyFigureParamSet(&actor, image.data(), image.size()), 3u);
  EXPECT_EQ(actor.messages, (std::vector<uint32_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ(ApplyParamSet(&actor, nullptr, 100), 0u);
}

}  // namespace
}  // namespace app::actor
