#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "effects_sound/sound_collision_fixture.h"

namespace core {
namespace {

using testing::AreaSpec;
using testing::SoundCollisionHarness;
using testing::SoundDesc;

void CountDone(uint32_t state, const SoundCollisionRecord*, uint32_t, void* context) {
  if (state == 2) static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

TEST(SoundCollisionThreads, RequestsFromFourThreadsWhileTheUpdateRuns) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  constexpr int kIdsPerThread = 8;
  SoundCollisionHarness h(kThreads * kIdsPerThread, 1024);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::atomic<int> finished{0};
  std::atomic<bool> timed_out{false};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<AreaSpec> specs;
      for (int i = 0; i < kIdsPerThread; ++i) {
        // Groups shared across threads, so partners form between their entries.
        specs.push_back({static_cast<uint32_t>(t * 100 + i + 1), static_cast<float>(i * 3), 1, 6,
                         SoundDesc(static_cast<uint16_t>(i % 3), 40, 1.0f)});
      }
      const auto& records = h.Records(specs);
      const float offset[3] = {0, 0, 0};
      std::atomic<int> done{0};
      auto wait_for = [&](int count) {
        while (done.load() < count) {
          if (std::chrono::steady_clock::now() > deadline) {
            timed_out = true;
            return false;
          }
          std::this_thread::yield();
        }
        return true;
      };
      for (int round = 0; round < kRounds; ++round) {
        h.manager->RequestAddCollisions(records.data(), kIdsPerThread, &CountDone, &done, offset);
        if (!wait_for(2 * round + 1)) break;
        h.manager->RequestRemoveCollisions(records.data(), kIdsPerThread, &CountDone, &done);
        if (!wait_for(2 * round + 2)) break;
      }
      finished.fetch_add(1);
    });
  }
  float x = 0;
  while (finished.load() < kThreads) {
    x = x > 30 ? 0 : x + 0.7f;
    h.Listen(x);
    h.Update(1.0f);
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(timed_out.load());
  h.Update(1.0f, 3);
  EXPECT_EQ(h.manager->used_entries(), 0);
  EXPECT_TRUE(h.ActiveIds().empty());
  EXPECT_EQ(h.manager->pending_requests(), 0u);
}

}  // namespace
}  // namespace core
