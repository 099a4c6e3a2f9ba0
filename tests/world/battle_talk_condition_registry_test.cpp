#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "formats/qarc_writer.h"
#include "world/action/battle_talk_condition_registry.h"

namespace app::game::action {
namespace {

struct ConditionSpec {
  uint32_t talk = 7;
  uint32_t partner = 0;
  float low = 0.0f, high = 0.5f;
  uint32_t own_contact = 0, partner_contact = 0;
  float interval = 5.0f;
  float min_distance = 0.0f;
  uint8_t once = 0;
};

std::vector<uint8_t> Record(const std::vector<ConditionSpec>& specs) {
  std::vector<uint8_t> out(specs.size() * kBattleTalkConditionSize);
  for (size_t i = 0; i < specs.size(); ++i) {
    uint8_t* p = out.data() + i * kBattleTalkConditionSize;
    const ConditionSpec& s = specs[i];
    auto put = [&](uint32_t at, const void* v) { std::memcpy(p + at, v, 4); };
    put(0, &s.talk);
    put(4, &s.partner);
    put(8, &s.low);
    put(12, &s.high);
    put(16, &s.own_contact);
    put(20, &s.partner_contact);
    put(24, &s.interval);
    put(28, &s.min_distance);
    p[32] = s.once;
  }
  return out;
}

BattleTalkCharacter Character(uint32_t entity, uint32_t character, float hp, float x = 0, float y = 0, float z = 0) {
  return {entity, entity + 100, character, hp, 100.0f, {x, y, z}, nullptr, 0};
}

// Runs `ticks` evaluations of one-second frames; answers the ticks (1-based) that fired.
std::vector<int> Fires(BattleTalkConditionRegistry& registry, std::vector<BattleTalkCharacter>& world, int ticks) {
  std::vector<int> fired;
  struct Context {
    std::vector<int>* fired;
    int tick;
  } context{&fired, 0};
  for (int t = 1; t <= ticks; ++t) {
    context.tick = t;
    registry.Update(world.data(), static_cast<uint32_t>(world.size()), 1.0f,
                    [](void* c, uint32_t talk) {
                      EXPECT_EQ(talk, 7u);
                      auto* ctx = static_cast<Context*>(c);
                      ctx->fired->push_back(ctx->tick);
                    },
                    &context);
  }
  return fired;
}

TEST(BattleTalkConditions, FiringFollowsTheIntervalTheOnceFlagAndTheResultTwoEvaluationsEarlier) {
  struct Case {
    const char* name;
    ConditionSpec spec;
    std::vector<int> fired;
  } cases[] = {
      {"half hit points, interval 5", {}, {6, 12, 18}},
      {"once", {.once = 1}, {6}},
      {"interval 0 held continuously", {.interval = 0.0f}, {1, 2}},
      {"out of range", {.low = 0.5f, .high = 1.0f}, {}},
  };
  for (const Case& c : cases) {
    BattleTalkConditionRegistry registry;
    const std::vector<uint8_t> record = Record({c.spec});
    registry.Register(1, record.data(), 1);
    std::vector<BattleTalkCharacter> world = {Character(1, 50, 40.0f)};
    EXPECT_EQ(Fires(registry, world, 20), c.fired) << c.name;
  }
}

TEST(BattleTalkConditions, PartnerConditionsNeedThePartnerItsContactsAndGroundDistance) {
  BattleTalkConditionRegistry registry;
  const std::vector<uint8_t> record =
      Record({{.partner = 60, .low = 0.0f, .high = 1.0f, .own_contact = 3, .interval = 0.0f, .min_distance = 3.0f}});
  registry.Register(1, record.data(), 1);
  std::vector<BattleTalkCharacter> world = {Character(1, 50, 100.0f)};
  EXPECT_TRUE(Fires(registry, world, 3).empty()) << "no partner in the world";

  world.push_back(Character(2, 60, 100.0f, 1.0f, 40.0f, 1.0f));
  const uint32_t contacts[2] = {102, 3};  // the partner's actor id with kind 3
  world[0].contacts = contacts;
  world[0].contact_count = 1;
  EXPECT_TRUE(Fires(registry, world, 3).empty()) << "near on the ground plane, whatever the height";
  world[1].position[0] = 5.0f;
  world[0].contact_count = 0;
  EXPECT_TRUE(Fires(registry, world, 3).empty()) << "the contact is missing";
  world[0].contact_count = 1;
  EXPECT_EQ(Fires(registry, world, 3), (std::vector<int>{1, 2}));
}

TEST(BattleTalkConditions, RegistrationSuspensionAndMissingRecords) {
  BattleTalkConditionRegistry registry;
  const std::vector<uint8_t> first = Record({{}});
  const std::vector<uint8_t> second = Record({{}, {}});
  registry.Register(5, first.data(), 1);
  registry.Register(5, second.data(), 2);
  registry.Register(3, first.data(), 1);
  registry.Register(9, nullptr, 0);  // a record the Database does not hold
  EXPECT_EQ(registry.entry_count(), 2u);
  BattleTalkCondition condition;
  EXPECT_FALSE(registry.GetCondition(5, 1, &condition)) << "the first registration's conditions stay";

  std::vector<BattleTalkCharacter> world = {Character(5, 1, 40.0f), Character(3, 2, 0.0f)};
  world[1].max_hit_points = 0.0f;  // skipped
  registry.Suspend();
  Fires(registry, world, 3);
  ASSERT_TRUE(registry.GetCondition(5, 0, &condition));
  EXPECT_EQ(condition.timer, 0.0f) << "timers do not grow while suspended";
  registry.Resume();
  Fires(registry, world, 3);
  ASSERT_TRUE(registry.GetCondition(5, 0, &condition));
  EXPECT_EQ(condition.timer, 3.0f);
  ASSERT_TRUE(registry.GetCondition(3, 0, &condition));
  EXPECT_EQ(condition.timer, 0.0f);
  registry.Unregister(5);
  registry.Unregister(42);
  EXPECT_EQ(registry.entry_count(), 1u);
}

// A record as the Database holds it: an archive whose entries are single conditions.
TEST(BattleTalkConditions, ArchiveRecordsGiveOneConditionPerEntry) {
  const std::vector<uint8_t> one = Record({{.interval = 1.0f}});
  const std::vector<uint8_t> two = Record({{.interval = 2.0f}});
  formats::QarcWriter writer;
  writer.Add(1, 1, one);
  writer.Add(2, 2, std::vector<uint8_t>(one.begin(), one.begin() + 20));  // too short: skipped
  writer.Add(3, 3, two);
  const std::vector<uint8_t> image = writer.Build();
  BattleTalkConditionRegistry registry;
  registry.RegisterArchive(7, image.data(), static_cast<uint32_t>(image.size()));
  BattleTalkCondition condition;
  ASSERT_TRUE(registry.GetCondition(7, 1, &condition));
  EXPECT_FALSE(registry.GetCondition(7, 2, &condition));
  EXPECT_GE(condition.record, image.data());
  EXPECT_LE(condition.record + kBattleTalkConditionSize, image.data() + image.size()) << "read in place";
  EXPECT_EQ(std::memcmp(condition.record, two.data(), kBattleTalkConditionSize), 0);

  std::vector<uint8_t> cut = image;
  cut.resize(cut.size() - 8);
  registry.RegisterArchive(8, cut.data(), static_cast<uint32_t>(cut.size()));
  registry.RegisterArchive(9, nullptr, 0);
  registry.RegisterArchive(10, one.data(), static_cast<uint32_t>(one.size()));  // no archive
  EXPECT_EQ(registry.entry_count(), 1u);
}

TEST(BattleTalkConditions, RegistrationAndEvaluationFromTwoThreads) {
  BattleTalkConditionRegistry registry;
  const std::vector<uint8_t> record = Record({{.interval = 0.0f}});
  std::vector<BattleTalkCharacter> world;
  for (uint32_t i = 0; i < 16; ++i) world.push_back(Character(i, i, 40.0f));
  std::thread enemies([&] {
    for (int round = 0; round < 200; ++round) {
      for (uint32_t i = 0; i < 16; ++i) registry.Register(i, record.data(), 1);
      for (uint32_t i = 0; i < 16; i += 2) registry.Unregister(i);
    }
  });
  for (int round = 0; round < 400; ++round) {
    registry.Update(world.data(), 16, 0.016f, nullptr, nullptr);
    if (round % 50 == 0) {
      registry.Suspend();
      registry.Resume();
    }
  }
  enemies.join();
  EXPECT_EQ(registry.entry_count(), 8u);
}

}  // namespace
}  // namespace app::game::action
