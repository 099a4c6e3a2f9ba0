#include "effects_sound/sound_manager/sound_manager_foundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

using qor::math::Vector3;

constexpr float kPi = 3.14159265f;

TEST_F(SoundManagerTest, UpdateWithoutManagerOrPoolStepsTheLayerBySeconds) {
  const float before = layer_->PacingMs();
  manager_->UpdateSoundManager(6.0f);
  EXPECT_NEAR(layer_->PacingMs() - before, 100.0f, 0.01f);
  EXPECT_EQ(std::strcmp(host::kit::audio::testing::GetKitInfo().dsp_setting, "KUV_DSPDefault"), 0);
}

TEST_F(SoundManagerTest, ListeningPointLiesBetweenFocusAndCamera) {
  struct Case {
    Vector3 camera, focus, point;
    float yaw, obstruction_y;
  } cases[] = {
      {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}, 0.0f, 2.0f},             // focus on the camera
      {{0, 0, 10}, {0, 0, 0}, {0, 0, 8}, 0.0f, 0.0f},
      {{10, 0, 0}, {0, 0, 0}, {8, 0, 0}, kPi / 2, 0.0f},
      {{0, 0, 0}, {0, 5, 10}, {0, 1, 2}, kPi, 5.0f},            // focus above: raised
      {{0, 0, 0}, {0, -5, 10}, {0, -1, 2}, kPi, -1.0f},         // focus below: kept
  };
  for (const Case& c : cases) {
    Listen(c.camera, c.focus);
    const core::ListeningPoint lp = core::SoundManagerFoundation::ComputeListeningPoint();
    EXPECT_NEAR(lp.point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(lp.point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(lp.point.z, c.point.z, 1e-5f);
    EXPECT_NEAR(std::fabs(lp.yaw), c.yaw, 1e-5f);
    const Vector3 o = manager_->ObstructionPoint();
    EXPECT_NEAR(o.x, c.point.x, 1e-5f);
    EXPECT_NEAR(o.y, c.obstruction_y, 1e-5f);
    EXPECT_NEAR(o.z, c.point.z, 1e-5f);
  }
}

TEST_F(SoundManagerTest, OnlyCuesOfTheObstructionCategoryGetJobs) {
  Listen(0, 1, 0);
  const qor::math::Matrix34 at = Placed(0, 1, 5);
  SoundEventLookup loop, obstructed;
  ASSERT_TRUE(service_->FindSoundEvent(&loop, 0, kPlacedLoop, 0xFFFFFFFFu));
  ASSERT_TRUE(service_->FindSoundEvent(&obstructed, 0, kObstructedLoop, 0xFFFFFFFFu));
  EXPECT_FALSE(manager_->RequestObstruction({1, 1}, obstructed.bank_id, obstructed.cue_id, &at)) << "no pool";
  AttachPool(1);
  core::SoundManagerFoundation base(nullptr, service_.get());
  base.AttachObstructionPool(pool_.get(), 10.0f);
  EXPECT_FALSE(base.RequestObstruction({1, 1}, obstructed.bank_id, obstructed.cue_id, &at)) << "category -1";
  manager_->AttachObstructionPool(pool_.get(), 10.0f);
  EXPECT_FALSE(manager_->RequestObstruction({2, 2}, loop.bank_id, loop.cue_id, &at));
  EXPECT_EQ(core::FindObstructionJob(*pool_, {2, 2}), nullptr);
  EXPECT_FALSE(manager_->RequestObstruction({3, 3}, obstructed.bank_id, obstructed.cue_id, &at));
  const core::SoundObstructionJob* job = core::FindObstructionJob(*pool_, {3, 3});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->state_data.pattern, core::kObstructionFull) << "within the audible radius";
  EXPECT_EQ(job->state_data.include_mask, 4u);
  EXPECT_EQ(job->state_data.exclude_mask, 0x301u);
  EXPECT_TRUE(manager_->RequestObstruction({4, 4}, obstructed.bank_id, obstructed.cue_id, &at)) << "pool full";
}

// A sound 8 ahead of the listener behind a wall 5 wide at depth 4.
class ObstructionRoad : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    ASSERT_NE(core::test::AddWall(world_, 4, -5, 5), nullptr);
    AttachPool();
    Listen(0, 1, 0);
  }
  SoundPlayer* Play(float x, float z) {
    const float at[3] = {x, 1, z};
    service_->PlaySoundEventEx(handle_, 0, kObstructedLoop, at, kNoTurn);
    if (handle_.null()) return nullptr;
    EffectReference ref = service_->GetInstance(handle_);
    return ref.player;
  }
  EffectHandle handle_;
};

TEST_F(ObstructionRoad, SoundBehindAWallIsBlockedAndHeardFromAroundIt) {
  SoundPlayer* player = Play(0, 8);
  ASSERT_NE(player, nullptr);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(AisacOf(*player, 10), 1.0f);
  const qor::math::Matrix34* heard = player->GetFollowMatrix();
  ASSERT_NE(heard, nullptr);
  const core::SoundObstructionJob* job = core::FindObstructionJob(*pool_, handle_);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(heard, &job->state_data.apparent_matrix);
  const float dx = heard->m[0][3], dy = heard->m[1][3] - 1.0f, dz = heard->m[2][3];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2 * 8 + 4, 1e-3f) << "behind the emitter";

  // Moved clear of the wall's edge: the ratio returns to 0 by 0.04 per update.
  {
    EffectReference ref = service_->GetInstance(handle_);
    ASSERT_TRUE(ref);
    EffectRequest::SetPosition(ref.get(), 12, 1, 8);
  }
  std::vector<float> ratios;
  for (int i = 0; i < 30; ++i) {
    Step();
    ratios.push_back(AisacOf(*player, 10));
  }
  // The move reaches the record's world transform at the service's next update.
  ASSERT_EQ(ratios[0], 1.0f);
  float last = 1.0f;
  for (size_t i = 1; i < ratios.size(); ++i) {
    const float r = ratios[i];
    EXPECT_TRUE(r == 0.0f || std::fabs((last - r) - 0.04f) < 1e-4f) << last << " -> " << r;
    last = r;
  }
  EXPECT_EQ(ratios.back(), 0.0f);
}

TEST_F(SoundManagerTest, OpenSideMovesTheSoundToIt) {
  // Of the nine rays only the one from the emitter's +x side to the listener's passes.
  ASSERT_NE(core::test::AddWall(world_, 4, -5, 0.6f), nullptr);
  AttachPool();
  Listen(0, 1, 0);
  const float at[3] = {0, 1, 8};
  EffectHandle handle;
  service_->PlaySoundEventEx(handle, 0, kObstructedLoop, at, kNoTurn);
  for (int i = 0; i < 4; ++i) Step();
  EffectReference ref = service_->GetInstance(handle);
  ASSERT_TRUE(ref);
  ASSERT_NE(ref.player, nullptr);
  EXPECT_EQ(AisacOf(*ref.player, 10), 0.0f) << "eight of nine rays blocked is not blocked";
  const qor::math::Matrix34* heard = ref.player->GetFollowMatrix();
  ASSERT_NE(heard, nullptr);
  EXPECT_GT(heard->m[0][3], 0.5f);
  EXPECT_GT(heard->m[2][3], 8.0f) << "heard from beyond the emitter, at the detour's length";
}

// The job resumes its sound once, at its first result; the re-tests that follow while the
// listener is in reach leave a later pause (a scene pause) alone.
TEST_F(ObstructionRoad, APausedSoundStaysPausedWhileItsJobIsTestedAgain) {
  SoundPlayer* player = Play(0, 8);
  ASSERT_NE(player, nullptr);
  for (int i = 0; i < 4; ++i) Step();
  service_->Pause(handle_, 0.0f);
  ASSERT_TRUE(host::kit::audio::IsPaused(player->KitPlayer()));
  const core::SoundObstructionJob* job = core::FindObstructionJob(*pool_, handle_);
  ASSERT_NE(job, nullptr);
  bool tested_again = false;
  for (int i = 0; i < 10; ++i) {
    Step();
    tested_again = tested_again || job->state != core::kObstructionDone;
    EXPECT_TRUE(host::kit::audio::IsPaused(player->KitPlayer())) << "update " << i;
  }
  EXPECT_TRUE(tested_again);
  service_->Resume(handle_, 0.0f);
  EXPECT_FALSE(host::kit::audio::IsPaused(player->KitPlayer()));
}

TEST_F(ObstructionRoad, StoppedSoundReleasesItsJob) {
  ASSERT_NE(Play(0, 8), nullptr);
  Step();
  ASSERT_NE(core::FindObstructionJob(*pool_, handle_), nullptr);
  service_->Stop(handle_, 0.0f);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(core::FindObstructionJob(*pool_, handle_), nullptr);
  EXPECT_EQ(pool_->active_head(), nullptr);
}

// A sound heard from its job's apparent position follows its own matrix again once the
// pool goes: the stop takes effect only at the service's next update, after the sound
// layer has placed the player once more.
TEST_F(ObstructionRoad, DestroyedPoolLeavesNoPlayerFollowingItsJobs) {
  SoundPlayer* player = Play(0, 8);
  ASSERT_NE(player, nullptr);
  for (int i = 0; i < 4; ++i) Step();
  const core::SoundObstructionJob* job = core::FindObstructionJob(*pool_, handle_);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(player->GetFollowMatrix(), &job->state_data.apparent_matrix);
  const qor::math::Matrix34* emitter = job->state_data.emitter;
  manager_->DetachObstructionPool();
  pool_.reset();
  EXPECT_EQ(player->GetFollowMatrix(), emitter);
  bool gone = false;
  for (int i = 0; i < 10 && !gone; ++i) {
    Step();
    gone = !service_->GetInstance(handle_);
  }
  EXPECT_TRUE(gone);
}

TEST_F(ObstructionRoad, DestroyedPoolStopsTheSoundsOfItsJobs) {
  ASSERT_NE(Play(0, 8), nullptr);
  Step();
  ASSERT_NE(core::FindObstructionJob(*pool_, handle_), nullptr);
  manager_->DetachObstructionPool();
  pool_.reset();
  const qor::math::Matrix34 at = Placed(0, 1, 8);
  EXPECT_FALSE(manager_->RequestObstruction(handle_, 0, kObstructedCue, &at)) << "no pool";
  bool gone = false;
  for (int i = 0; i < 10 && !gone; ++i) {
    Step();
    gone = !service_->GetInstance(handle_);
  }
  EXPECT_TRUE(gone) << "the looping sound was stopped";
}

}  // namespace
}  // namespace app::system::test
