#include "effects_sound/obstruction/sound_obstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "obstruction_walls.h"
#include "runtime/memory/allocator.h"

namespace core {
namespace {

using app::system::EffectHandle;
using qor::math::Matrix34;
using qor::math::Vector3;

constexpr uint32_t kInclude = 4;
constexpr uint32_t kExclude = 0x301;
// The listening point. The emitters sit toward +z, so the listener lies toward -z from
// them and the side offset of spread 1 is +x.
constexpr float kListen[3] = {0.0f, 1.0f, 0.0f};

Matrix34 At(float x, float y, float z) {
  Matrix34 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

Vector3 Translation(const Matrix34& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

float Distance(Vector3 a, const float b[3]) {
  return std::sqrt((a.x - b[0]) * (a.x - b[0]) + (a.y - b[1]) * (a.y - b[1]) + (a.z - b[2]) * (a.z - b[2]));
}

struct Report {
  EffectHandle handle;
  Vector3 apparent;
  float ratio;
};

// Records every result; refreshes the job like the owner does while `refresh` is set.
struct Owner {
  SoundObstructionPool* pool = nullptr;
  std::vector<Report> reports;
  bool refresh = false;
  bool finished = false;
  uint32_t pattern = kObstructionFull;

  static bool OnResult(EffectHandle handle, const ObstructionResult& result, void* context) {
    auto* self = static_cast<Owner*>(context);
    self->reports.push_back({handle, Translation(*result.apparent), result.blocked_ratio});
    if (self->refresh) {
      RefreshObstructionJob(*self->pool, handle, result.emitter, kListen, 1.0f, kInclude, kExclude, self->pattern);
    }
    return self->finished;
  }
};

class SoundObstruction : public ::testing::Test {
 protected:
  explicit SoundObstruction(uint32_t jobs = 32) : pool_(jobs, 6, nullptr, &world_) {
    owner_.pool = &pool_;
    pool_.SetResultCallback(&Owner::OnResult, &owner_);
  }
  bool Add(uint32_t serial, const Matrix34* emitter, uint32_t pattern = kObstructionFull) {
    return AddObstructionJob(pool_, {serial, serial}, emitter, kListen, 1.0f, kInclude, kExclude, pattern);
  }
  int32_t RaysCast() const {
    int32_t n = 0;
    for (uint32_t i = 0; i < pool_.job_count(); ++i) n += pool_.job(i).state_data.next_ray;
    return n;
  }

  test_support::FakeCollisionMeshWorld world_;
  SoundObstructionPool pool_;
  Owner owner_;
};

// Rays run from E + a p to L + b p with p = (1, 0, 0); a wall at z = 1 is crossed by ray
// (a, b) at x = a + 0.9 (b - a), so its gaps pick which rays get through.
TEST_F(SoundObstruction, RaysGiveTheRatioAndTheApparentPosition) {
  const float kRoot101 = std::sqrt(101.0f);
  struct Case {
    const char* name;
    std::vector<std::vector<float>> walls;  // {z, x0, x1}
    uint32_t pattern;
    int32_t rays;
    float ratio;
    Vector3 apparent;
  } cases[] = {
      {"clear line of sight", {}, kObstructionFull, 1, 0.0f, {0, 1, 10}},
      {"all nine blocked", {{5, -10, 10}}, kObstructionFull, 9, 1.0f, {0, 1, 24}},
      // Only ray (1, 1) passes, through the gap at x = 1: the detour leans to +x.
      {"eight of nine blocked",
       {{1, -10, 0.95f}, {1, 1.05f, 10}},
       kObstructionFull,
       9,
       0.0f,
       {22.0f / kRoot101, 1.0f, 220.0f / kRoot101}},
      // Only ray (-1, -1) passes: the mirror image.
      {"open on the other side",
       {{1, -10, -1.05f}, {1, -0.95f, 10}},
       kObstructionFull,
       9,
       0.0f,
       {-22.0f / kRoot101, 1.0f, 220.0f / kRoot101}},
      {"single ray blocked", {{5, -10, 10}}, kObstructionSingle, 1, 1.0f, {0, 1, 10}},
      {"single ray clear", {{5, 2, 10}}, kObstructionSingle, 1, 0.0f, {0, 1, 10}},
  };
  uint32_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::FakeCollisionMeshWorld world;
    for (const auto& w : c.walls) ASSERT_NE(test::AddWall(world, w[0], w[1], w[2]), nullptr);
    SoundObstructionPool pool(1, 9, nullptr, &world);
    Owner owner;
    pool.SetResultCallback(&Owner::OnResult, &owner);
    const Matrix34 emitter = At(0, 1, 10);
    ASSERT_TRUE(AddObstructionJob(pool, {serial, 0}, &emitter, kListen, 1.0f, kInclude, kExclude, c.pattern));
    UpdateObstructionJobs(pool);
    ASSERT_EQ(owner.reports.size(), 1u);
    EXPECT_EQ(pool.job(0).state_data.next_ray, c.rays);
    EXPECT_EQ(owner.reports[0].handle, (EffectHandle{serial, 0}));
    EXPECT_EQ(owner.reports[0].ratio, c.ratio);
    EXPECT_NEAR(owner.reports[0].apparent.x, c.apparent.x, 1e-4f);
    EXPECT_NEAR(owner.reports[0].apparent.y, c.apparent.y, 1e-4f);
    EXPECT_NEAR(owner.reports[0].apparent.z, c.apparent.z, 1e-4f);
    ++serial;
  }
}

TEST_F(SoundObstruction, AllBlockedIsHeardFromBehindAtTwiceTheDistancePlusFourSpreads) {
  ASSERT_NE(test::AddWall(world_, 5, -10, 10), nullptr);
  const Matrix34 emitter = At(3, 1, 8);
  ASSERT_TRUE(Add(1, &emitter));
  UpdateObstructionJobs(pool_);
  UpdateObstructionJobs(pool_);
  ASSERT_EQ(owner_.reports.size(), 1u);
  const float d = Distance(Translation(emitter), kListen);
  EXPECT_NEAR(Distance(owner_.reports[0].apparent, kListen), 2 * d + 4, 1e-4f);
  EXPECT_EQ(owner_.reports[0].ratio, 1.0f);
}

TEST_F(SoundObstruction, BudgetIsSharedByAllJobs) {
  ASSERT_NE(test::AddWall(world_, 5, -10, 10), nullptr);
  std::vector<Matrix34> emitters;
  for (int i = 0; i < 32; ++i) emitters.push_back(At(0.1f * static_cast<float>(i), 1, 10));
  for (uint32_t i = 0; i < 32; ++i) ASSERT_TRUE(Add(i + 1, &emitters[i]));
  const Matrix34 extra = At(0, 1, 10);
  EXPECT_FALSE(Add(99, &extra));
  // 32 nine-ray tests at 6 rays per update.
  for (int update = 1; update <= 48; ++update) {
    UpdateObstructionJobs(pool_);
    ASSERT_EQ(RaysCast(), 6 * update);
  }
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(pool_.job(i).state, kObstructionDone);
}

TEST_F(SoundObstruction, EmitterAtTheOriginWaitsAndUsesBudget) {
  owner_.refresh = true;
  owner_.pattern = kObstructionSingle;
  const Matrix34 clear = At(0, 1, 10);
  ASSERT_TRUE(Add(1, &clear, kObstructionSingle));
  UpdateObstructionJobs(pool_);
  ASSERT_EQ(owner_.reports.size(), 1u);
  // The refreshed job stays in the active list; a new job goes before it.
  Matrix34 waiting = At(0, 0, 0);
  ASSERT_TRUE(Add(2, &waiting));
  UpdateObstructionJobs(pool_);
  const SoundObstructionJob* job = FindObstructionJob(pool_, {2, 2});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state, kObstructionRequested);
  EXPECT_EQ(job->state_data.next_ray, 0);
  EXPECT_EQ(owner_.reports.size(), 1u) << "the budget went to the waiting job";
  waiting = At(0, 1, 5);
  UpdateObstructionJobs(pool_);
  ASSERT_EQ(owner_.reports.size(), 3u);
  EXPECT_EQ(owner_.reports[1].handle, (EffectHandle{2, 2})) << "the new job is tested first";
}

TEST_F(SoundObstruction, ApparentPositionAndRatioAreSmoothed) {
  struct Case {
    float gap;       // along x, from the apparent position to the target
    float moved;     // expected move this update
    float ratio_from, ratio_to, ratio_after;
  } cases[] = {
      {5.0f, 0.5f, 0.0f, 1.0f, 0.04f},   // a tenth of a far gap
      {0.5f, 0.1f, 1.0f, 0.0f, 0.96f},   // the step for a nearer one
      {0.05f, 0.05f, 0.5f, 0.52f, 0.52f},  // closer than a step: there at once
  };
  for (const Case& c : cases) {
    const Matrix34 emitter = At(c.gap, 0, 0);
    ObstructionState s;
    s.emitter = &emitter;
    s.apparent_position = {0, 0, 0};
    s.blocked_ratio = c.ratio_from;
    s.blocked_target = c.ratio_to;
    SmoothObstruction(s);
    EXPECT_NEAR(s.apparent_position.x, c.moved, 1e-6f);
    EXPECT_EQ(s.apparent_matrix.m[0][3], s.apparent_position.x);
    EXPECT_NEAR(s.blocked_ratio, c.ratio_after, 1e-6f);
  }
}

TEST_F(SoundObstruction, RefreshedJobMovesTowardItsNewResult) {
  owner_.refresh = true;
  zk::CollisionShapeMesh* wall = test::AddWall(world_, 5, -10, 10);
  ASSERT_NE(wall, nullptr);
  const Matrix34 emitter = At(0, 1, 10);
  ASSERT_TRUE(Add(1, &emitter));
  for (int i = 0; i < 2; ++i) UpdateObstructionJobs(pool_);
  ASSERT_EQ(owner_.reports.back().ratio, 1.0f);
  world_.Remove(wall);
  for (int i = 0; i < 30; ++i) UpdateObstructionJobs(pool_);
  // One result per update once the first test ended, each 0.04 nearer the clear 0.
  ASSERT_EQ(owner_.reports.size(), 31u);
  for (size_t i = 1; i < owner_.reports.size(); ++i) {
    EXPECT_NEAR(owner_.reports[i].ratio, std::fmax(0.0f, 1.0f - 0.04f * static_cast<float>(i)), 1e-4f) << i;
  }
  EXPECT_EQ(owner_.reports.back().ratio, 0.0f);
}

TEST_F(SoundObstruction, CancelFreesTheJobBeforeAnyRay) {
  const Matrix34 emitter = At(0, 1, 10);
  for (bool tested_first : {false, true}) {
    SCOPED_TRACE(tested_first);
    owner_.reports.clear();
    owner_.refresh = tested_first;
    ASSERT_TRUE(Add(1, &emitter));
    if (tested_first) UpdateObstructionJobs(pool_);
    CancelObstructionJob(pool_, {1, 1});
    CancelObstructionJob(pool_, {7, 7});  // no job: nothing happens
    UpdateObstructionJobs(pool_);
    EXPECT_EQ(owner_.reports.size(), tested_first ? 1u : 0u);
    EXPECT_EQ(FindObstructionJob(pool_, {1, 1}), nullptr);
    EXPECT_EQ(pool_.job(0).state, kObstructionFree);
    EXPECT_TRUE(pool_.job(0).handle.null());
    EXPECT_EQ(pool_.active_head(), nullptr);
    EXPECT_FALSE(RefreshObstructionJob(pool_, {1, 1}, &emitter, kListen, 1, kInclude, kExclude, 0));
  }
}

TEST_F(SoundObstruction, FinishedJobIsFreedAndReused) {
  owner_.finished = true;
  const Matrix34 emitter = At(0, 1, 10);
  ASSERT_TRUE(Add(1, &emitter));
  UpdateObstructionJobs(pool_);
  EXPECT_EQ(pool_.job(0).state, kObstructionFree);
  ASSERT_TRUE(Add(2, &emitter));
  EXPECT_EQ(FindObstructionJob(pool_, {2, 2}), &pool_.job(0));
}

}  // namespace
}  // namespace core
