#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

// Four threads request obstruction (two through plays of the service, two directly with
// handles of no record) while the update thread cancels the direct ones and updates.
TEST_F(SoundManagerTest, RequestsFromThreadsWhileTheUpdateThreadCancelsAndUpdates) {
  ASSERT_NE(core::test::AddWall(world_, 4, -5, 5), nullptr);
  AttachPool();
  Listen(0, 1, 0);
  SoundEventLookup obstructed;
  ASSERT_TRUE(service_->FindSoundEvent(&obstructed, 0, kObstructedLoop, 0xFFFFFFFFu));
  constexpr int kThreads = 4;
  constexpr uint32_t kRounds = 150;
  const qor::math::Matrix34 emitters[kThreads] = {Placed(0, 1, 8), Placed(1, 1, 8), Placed(-1, 1, 8),
                                                  Placed(0, 1, 30)};
  std::atomic<uint64_t> latest[kThreads] = {};
  std::atomic<int> finished{0};
  std::atomic<int> queued{0};
  std::atomic<int> updates{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 1; i <= kRounds; ++i) {
        // Each round waits for an update to have run since the previous one began, so
        // the requests overlap the updates however the threads are scheduled.
        const int seen = updates.load();
        while (updates.load() == seen && updates.load() < static_cast<int>(kRounds) * 2) std::this_thread::yield();
        if (t < 2) {
          const float at[3] = {static_cast<float>(t), 1, 8};
          EffectHandle h;
          service_->PlaySoundEventEx(h, 0, kObstructedLoop, at, kNoTurn);
          if (!h.null() && i % 3 == 0) service_->Stop(h, 0.0f);
          if (!h.null()) queued.fetch_add(1);
        } else {
          // Indices beyond the service's records: the result finds no instance.
          const EffectHandle h{i, 1000u + static_cast<uint32_t>(t)};
          if (!manager_->RequestObstruction(h, obstructed.bank_id, obstructed.cue_id, &emitters[t])) {
            queued.fetch_add(1);
          }
          latest[t].store(h.word());
        }
      }
      finished.fetch_add(1);
    });
  }
  while (finished.load() < kThreads) {
    for (int t = 2; t < kThreads; ++t) {
      const uint64_t w = latest[t].load();
      if (w != 0) manager_->CancelObstruction({static_cast<uint32_t>(w), static_cast<uint32_t>(w >> 32)});
    }
    Step();
    updates.fetch_add(1);
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(queued.load(), 0);
  // Every sound stopped: every job is released within a bounded number of updates.
  service_->StopByGroupMask(~0ull, 0.0f);
  service_->ReleaseAll();
  bool all_free = false;
  for (int i = 0; i < 120 && !all_free; ++i) {
    Step();
    all_free = true;
    for (uint32_t j = 0; j < pool_->job_count(); ++j) all_free = all_free && pool_->job(j).state == core::kObstructionFree;
  }
  EXPECT_TRUE(all_free);
}

}  // namespace
}  // namespace app::system::test
