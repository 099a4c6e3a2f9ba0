#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "characters/attack/attack_object_fan.h"
#include "entity/core/entity_system.h"
#include "runtime/util/thread_random.h"

namespace app::actor {
namespace {

constexpr float kPi = 3.14159265358979f;

// Keeps every request; answers a fresh handle for each.
class RecordingSpawner : public AttackSpawner {
 public:
  AttackHandle QueueAttack(const AttackSpawnRequest& request) override {
    requests.push_back(request);
    return {static_cast<uint32_t>(requests.size()), static_cast<uint32_t>(requests.size() - 1)};
  }
  std::vector<AttackSpawnRequest> requests;
};

class AttackFanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(16);
    core::EntitySystem::SetInstance(system_.get());
    SetAttackSpawner(&spawner_);
  }
  void TearDown() override {
    SetAttackSpawner(nullptr);
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
  }
  std::unique_ptr<core::EntitySystem> system_;
  RecordingSpawner spawner_;
};

TEST_F(AttackFanTest, AFanSpreadsEvenlyAboutTheAim) {
  Actor owner("owner", false);
  owner.SetYaw(1.0f);
  const float origin[3] = {0.0f, 1.0f, 0.0f};
  struct Case {
    uint32_t count;
    float spread;
  };
  for (const Case c : {Case{1, 1.0f}, Case{2, 0.5f}, Case{3, 1.2f}, Case{7, kPi}}) {
    SCOPED_TRACE(c.count);
    spawner_.requests.clear();
    AttackHandle handles[8];
    EXPECT_EQ(SpawnAttackObjectFan(&owner, 9, origin, c.count, c.spread, {5, 0x40}, false, handles), c.count);
    ASSERT_EQ(spawner_.requests.size(), c.count);
    float sum = 0.0f;
    for (uint32_t i = 0; i < c.count; ++i) {
      const AttackSpawnRequest& r = spawner_.requests[i];
      EXPECT_EQ(r.attack_id, 9u);
      EXPECT_EQ(r.target_shape_id, 5u);
      EXPECT_EQ(r.group, 0x40u);
      EXPECT_FLOAT_EQ(r.origin[1], 1.0f);
      EXPECT_FLOAT_EQ(r.angles[0], 0.0f);
      EXPECT_EQ(handles[i].index, i);
      sum += r.angles[1];
      if (i > 0 && c.count > 1) {
        EXPECT_NEAR(r.angles[1] - spawner_.requests[i - 1].angles[1], c.spread / (c.count - 1), 1e-5);
      }
      // The vector is the object's own direction.
      EXPECT_NEAR(r.vector[0], std::sin(r.angles[1]), 1e-5);
      EXPECT_NEAR(r.vector[2], std::cos(r.angles[1]), 1e-5);
    }
    EXPECT_NEAR(sum / c.count, 1.0f, 1e-5);  // centred on the root yaw
    if (c.count > 1) {
      EXPECT_NEAR(spawner_.requests.back().angles[1] - spawner_.requests[0].angles[1], c.spread, 1e-5);
    }
  }
  spawner_.requests.clear();
  EXPECT_EQ(SpawnAttackObjectFan(&owner, 9, origin, 0xFFFFFFFFu, 1.0f, {}, false), 1024u);  // a bad count is capped
  EXPECT_EQ(spawner_.requests.size(), 1024u);
  EXPECT_EQ(SpawnAttackObjectFan(&owner, 9, origin, 0, 1.0f, {}, false), 0u);
  EXPECT_EQ(SpawnAttackObjectFan(nullptr, 9, origin, 3, 1.0f, {}, false), 0u);
}

TEST_F(AttackFanTest, AnAimedFanTurnsTowardTheTargetAndFallsBackWithoutOne) {
  Actor owner("owner", false);
  auto* target = new ActorComponentForActionTarget();
  ASSERT_TRUE(owner.AddComponent(target));
  owner.SetYaw(2.0f);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  target->target_point[0] = 3.0f;
  target->target_point[1] = 4.0f;  // up: a negative pitch
  target->target_point[2] = 0.0f;
  target->has_target = 1;
  SpawnAttackObjectFan(&owner, 1, origin, 3, 0.4f, {}, true);
  ASSERT_EQ(spawner_.requests.size(), 3u);
  EXPECT_NEAR(spawner_.requests[1].angles[1], kPi / 2, 1e-5);
  EXPECT_NEAR(spawner_.requests[1].angles[0], -std::atan2(4.0f, 3.0f), 1e-5);
  EXPECT_NEAR(spawner_.requests[1].vector[1], 0.8f, 1e-5);
  EXPECT_NEAR(spawner_.requests[0].angles[1], kPi / 2 - 0.2f, 1e-5);
  // Not aimed, or aimed with no target: the root yaw, level.
  for (bool aim : {false, true}) {
    target->has_target = aim ? 0 : 1;
    spawner_.requests.clear();
    SpawnAttackObjectFan(&owner, 1, origin, 1, 0.4f, {}, aim);
    ASSERT_EQ(spawner_.requests.size(), 1u);
    EXPECT_NEAR(spawner_.requests[0].angles[1], 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(spawner_.requests[0].angles[0], 0.0f);
  }
}

TEST(SpreadShot, TheLimitShrinksOverTheBurstAndWithNearTargets) {
  struct Case {
    float distance;
    uint32_t shot;
    uint32_t burst;
    float expected;
  };
  // Radius 2 at spread distance 10.
  for (const Case c : {Case{20, 1, 3, 1.0f}, Case{20, 2, 3, 0.0f}, Case{20, 5, 3, 0.0f}, Case{20, 0, 1, 0.0f},
                       Case{20, 0, 0, 0.0f}, Case{20, 0, 2, 2.0f}, Case{20, 1, 5, 1.5f}, Case{20, 3, 5, 0.5f},
                       Case{20, 4, 5, 0.0f}, Case{5, 1, 3, 0.5f}, Case{10, 1, 3, 1.0f}, Case{0, 1, 3, 0.0f}}) {
    EXPECT_FLOAT_EQ(SpreadShotLimit(c.distance, c.shot, 2.0f, 10.0f, c.burst), c.expected)
        << c.distance << " " << c.shot << " " << c.burst;
  }
  EXPECT_FLOAT_EQ(SpreadShotLimit(3.0f, 0, 2.0f, 0.0f, 2), 2.0f);  // no spread distance: no scaling
}

TEST_F(AttackFanTest, ASpreadShotStraysWithinItsLimitAboutTheForwardAxis) {
  Actor owner("owner", false);
  qor::util::ThreadRandom::Get().Seed(1234);
  // Forward along +x: columns are side (0, 0, -1), up (0, 1, 0), forward (1, 0, 0).
  const float rotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const float position[3] = {1.0f, 2.0f, 3.0f};
  // The first shot of a burst of 3 strays up to half the radius, later shots not at all.
  float largest = 0.0f;
  for (int n = 0; n < 300; ++n) {
    spawner_.requests.clear();
    SpawnSpreadShot(&owner, 4, rotation, 20.0f, position, 1, 2.0f, 10.0f, 3);
    ASSERT_EQ(spawner_.requests.size(), 1u);
    const AttackSpawnRequest& r = spawner_.requests[0];
    EXPECT_EQ(r.attack_id, 4u);
    EXPECT_FLOAT_EQ(r.vector[0], 21.0f);  // the target point lies 20 along forward
    const float off = std::hypot(r.vector[1] - 2.0f, r.vector[2] - 3.0f);
    EXPECT_LE(off, 1.0f + 1e-5f);
    largest = std::max(largest, off);
    // Aimed at the target point.
    float d[3] = {r.vector[0] - 1.0f, r.vector[1] - 2.0f, r.vector[2] - 3.0f};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(std::sin(r.angles[1]) * std::cos(r.angles[0]), d[0] / length, 1e-4);
    EXPECT_NEAR(-std::sin(r.angles[0]), d[1] / length, 1e-4);
  }
  EXPECT_GT(largest, 0.9f);
  spawner_.requests.clear();
  SpawnSpreadShot(&owner, 4, rotation, 20.0f, position, 2, 2.0f, 10.0f, 3);
  ASSERT_EQ(spawner_.requests.size(), 1u);
  EXPECT_FLOAT_EQ(spawner_.requests[0].vector[1], 2.0f);
  EXPECT_FLOAT_EQ(spawner_.requests[0].vector[2], 3.0f);
  EXPECT_NEAR(spawner_.requests[0].angles[1], kPi / 2, 1e-5);
  EXPECT_FLOAT_EQ(spawner_.requests[0].angles[0], 0.0f);
}

}  // namespace
}  // namespace app::actor
