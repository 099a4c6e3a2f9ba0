// Spawns, look-ups, flags, visits and discards from four threads while a fifth runs the
// attack-object tick (run under TSan as well).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "attack_object_fixture.h"

namespace app::actor::testing {
namespace {

TEST_F(AttackObjectTest, FourThreadsSpawnLookUpAndDiscardWhileTheTickRuns) {
  LoadMachine();
  AttackSpawner* spawner = GetAttackSpawner();
  ASSERT_NE(spawner, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> ticks{0};
  std::thread ticker([&] {
    while (!stop.load()) {
      container().Step(kStep);
      ticks.fetch_add(1);
    }
  });
  constexpr int kThreads = 4;
  constexpr int kRounds = 400;
  std::vector<std::vector<AttackHandle>> kept(kThreads);
  std::vector<std::thread> workers;
  std::atomic<uint32_t> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      AttackSpawnRequest request;
      request.owner_id = 100 + t;
      request.attack_id = 1;
      request.group = 0x10;
      for (int i = 0; i < kRounds; ++i) {
        const AttackHandle handle = spawner->QueueAttack(request);
        if (handle.null()) continue;  // the table may be full for a moment
        if (GetAttackObjectAge(handle) == kAttackObjectGone) wrong.fetch_add(1);  // only its owner removes it
        VisitAttackObject(handle, [&](AttackObject::ManageNode& node) {
          if (node.owner_id != request.owner_id) wrong.fetch_add(1);
        });
        if (i % 3 == 0) {
          SetAttackObjectFlags(handle, AttackObject::kFlagRelease);
        } else if (i % 3 == 1) {
          DiscardAttackObject(handle);
        } else {
          kept[t].push_back(handle);
          SetAttackObjectFlags(handle, 0x10);
        }
        if (i % 50 == 49) SetAttackObjectsTimeScale(0xC04, 0.5f);
      }
      DiscardAttackObjectsOf(request.owner_id, 0, 0);
    });
  }
  for (std::thread& w : workers) w.join();
  // Two more ticks: one removes, one frees.
  const uint32_t seen = ticks.load();
  while (ticks.load() < seen + 2) std::this_thread::yield();
  stop.store(true);
  ticker.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(container().live_count(), 0u);
  for (const auto& list : kept) {
    for (const AttackHandle h : list) EXPECT_EQ(GetAttackObjectAge(h), kAttackObjectGone);
  }
}

}  // namespace
}  // namespace app::actor::testing
