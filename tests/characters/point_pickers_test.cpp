#include "characters/point_pickers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "runtime/util/thread_random.h"
#include "support/terrain_course.h"

namespace app::actor {
namespace {

// The baked test course held by the installed terrain world. Its two walls along x 5-15 at
// z 41.6 and 42.4 stand between the target at (10, 0, 44) and the points north of them.
class PointPickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
      GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
  }
  void TearDown() override { DestroyCollisionMeshWorlds(); }

  static bool Same(const ActorComponentForActionTarget& c, const float* p) {
    return c.destination_point[0] == p[0] && c.destination_point[1] == p[1] && c.destination_point[2] == p[2];
  }

  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
  const float from_[3] = {0, 0, 40};
  const float target_[3] = {10, 0, 44};
};

TEST_F(PointPickersTest, TheReachablePickSkipsPointsBehindTheWallTheDirectPickDoesNot) {
  // Three points behind the walls and one in the open beside the target.
  const float points[] = {10, 0, 40, 8, 0, 39.5f, 12, 0, 40.5f, 18, 0, 44};
  const float* open = points + 9;
  std::set<int> direct_picks;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    qor::util::ThreadRandom::Get().Seed(seed);
    ActorComponentForActionTarget c;
    ASSERT_TRUE(PickReachablePoint(&c, from_, target_, points, 4, 0, 0, 1.0f)) << seed;
    EXPECT_TRUE(Same(c, open)) << seed;
    ASSERT_TRUE(PickDirectPoint(&c, from_, points, 4));
    for (int i = 0; i < 4; ++i)
      if (Same(c, points + 3 * i)) direct_picks.insert(i);
  }
  EXPECT_GT(direct_picks.size(), 1u) << "the direct pick draws among all points";

  // Only the blocked point lies within reach (the open one is beyond the limit): the
  // reachable pick fails and leaves the destination, the direct pick takes it.
  const float far_points[] = {10, 0, 40, 18, 0, 44 + 2 * kPickPointLimit};
  ActorComponentForActionTarget c;
  c.destination_point[0] = 7.0f;
  qor::util::ThreadRandom::Get().Seed(3);
  EXPECT_FALSE(PickReachablePoint(&c, from_, target_, far_points, 2, 0, 0, 1.0f));
  EXPECT_EQ(c.destination_point[0], 7.0f);
  ASSERT_TRUE(PickDirectPoint(&c, from_, far_points, 2));
  EXPECT_TRUE(Same(c, far_points));
  // A mask that leaves the walls out lets the blocked point through.
  EXPECT_TRUE(PickReachablePoint(&c, from_, target_, far_points, 2, course::kGround, 0, 1.0f));
  EXPECT_TRUE(Same(c, far_points));
}

TEST_F(PointPickersTest, NoCandidatesLeaveTheDestinationAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float far_points[] = {1000, 0, 0, nan, 0, 40, 0, 0, -400.5f};
  ActorComponentForActionTarget c;
  EXPECT_FALSE(PickReachablePoint(&c, from_, target_, far_points, 0, 0, 0, 1.0f)) << "count 0";
  EXPECT_FALSE(PickReachablePoint(&c, from_, target_, far_points, 3, 0, 0, 1.0f)) << "nothing within 400";
  EXPECT_FALSE(PickDirectPoint(&c, from_, far_points, 3));
  EXPECT_FALSE(PickDirectPoint(&c, from_, nullptr, 3));
  EXPECT_FALSE(PickDirectPoint(nullptr, from_, far_points, 3));
  EXPECT_EQ(c.destination_point[0], ActorComponentForActionTarget::kNoDestination);
}

TEST_F(PointPickersTest, TheGroundProbeFindsTheTerrainUnderAPoint) {
  const float on_flat[3] = {0, 0, 2};
  EXPECT_NEAR(ProbeGroundHeight(on_flat), 0.0f, 1e-4f);
  const float above_lower_floor[3] = {16, 3, 2};
  EXPECT_NEAR(ProbeGroundHeight(above_lower_floor), -0.61f, 1e-4f);
  const float off_course[3] = {500, 0, 500};
  EXPECT_EQ(ProbeGroundHeight(off_course), kNoGroundHeight);
  DestroyCollisionMeshWorlds();
  EXPECT_EQ(ProbeGroundHeight(on_flat), kNoGroundHeight) << "no terrain world";
  // Without a terrain world nothing blocks.
  const float points[] = {10, 0, 40};
  ActorComponentForActionTarget c;
  EXPECT_TRUE(PickReachablePoint(&c, from_, target_, points, 1, 0, 0, 1.0f));
}

}  // namespace
}  // namespace app::actor
