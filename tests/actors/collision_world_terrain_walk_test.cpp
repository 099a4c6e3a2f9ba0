// The entity move's terrain worker walked along the course lanes on the terrain world
// follows, frame by frame, the trajectory it takes on the brute-force world.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "collision_world_fixture.h"
#include "entity/move/terrain_collision_worker.h"

namespace app::actor {
namespace {

using W = core::TerrainCollisionWorker;
constexpr float kDt = 1.0f / 60.0f;

std::vector<std::array<float, 3>> Walk(core::CollisionMeshWorld& world, float lane_z, int frames) {
  core::SetTerrainCollisionWorld(&world);
  W w;
  w.ground_mask = 1;
  w.wall_mask = 4;
  w.third_mask = 32;
  float p[3] = {-2.0f, 0.0f, lane_z};
  for (int a = 0; a < 3; ++a) w.previous_position[a] = p[a];
  w.Step(kDt, p, p, 0.0f, true, nullptr);
  std::vector<std::array<float, 3>> trajectory;
  float fall = 0.0f;
  for (int f = 0; f < frames; ++f) {
    const bool grounded = (w.result_flags & W::kResultOnGround) != 0;
    fall = grounded ? 0.0f : fall - 9.8f * kDt;
    const float target[3] = {p[0] + 0.08f, p[1] + fall * kDt, p[2]};
    w.mode_flags = static_cast<uint8_t>((w.mode_flags & ~W::kModeAirborne) | (grounded ? 0 : W::kModeAirborne));
    w.Step(kDt, target, p, 0.0f, grounded, nullptr);
    for (int a = 0; a < 3; ++a) p[a] = w.position[a];
    trajectory.push_back({p[0], p[1], p[2]});
  }
  core::SetTerrainCollisionWorld(nullptr);
  return trajectory;
}

TEST(TerrainWalkTest, WorkerOnTheTerrainWorldFollowsItsRecordedTrajectory) {
  testing::TwoWorlds worlds;
  struct Lane {
    const char* name;
    float z;
    int frames;
  } lanes[] = {{"steps down", 2.0f, 300}, {"30 degree ramp", 12.0f, 200}, {"45 degree ramp", 22.0f, 200},
               {"60 degree ramp", 32.0f, 120}, {"narrow corridor", 42.0f, 120}, {"ledge", 52.0f, 120},
               {"open ground", 80.0f, 200}};
  for (const Lane& lane : lanes) {
    SCOPED_TRACE(lane.name);
    const auto recorded = Walk(worlds.course.world, lane.z, lane.frames);
    const auto walked = Walk(worlds.real, lane.z, lane.frames);
    ASSERT_EQ(recorded.size(), walked.size());
    for (size_t f = 0; f < recorded.size(); ++f) {
      for (int a = 0; a < 3; ++a) ASSERT_NEAR(recorded[f][a], walked[f][a], 1e-5f) << "frame " << f;
    }
    EXPECT_GT(walked.back()[0], -1.0f);  // it moved along the lane
  }
}

}  // namespace
}  // namespace app::actor
