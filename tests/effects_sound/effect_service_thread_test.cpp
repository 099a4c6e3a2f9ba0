#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/allocation_counter.h"
#include "effect_service_fixture.h"

namespace app::system::test {
namespace {

enum : uint32_t { kEndlessEffect = 0x200, kShortSound = 0x300, kLoopSound = 0x400 };

// Forwards to the global allocator and counts the blocks it hands out.
class CountingAllocator : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    allocations.fetch_add(1);
    return qor::memory::GlobalAllocator()->Allocate(size, alignment);
  }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    allocations.fetch_add(1);
    return qor::memory::GlobalAllocator()->Reallocate(pointer, size, alignment);
  }
  void Free(void* pointer) override { qor::memory::GlobalAllocator()->Free(pointer); }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "counting"; }
  void SetName(const char*) override {}
  std::atomic<uint64_t> allocations{0};
};

class ServiceThreadTest : public EffectServiceTest {
 protected:
  void SetUp() override {
    EffectServiceTest::SetUp();
    service_.reset();
    service_ = std::make_unique<EffectService>(64, 4, nullptr, &counting_);
    RegisterEffects(0, kCommon, EffectFileAsset("effects/common.qefc", {Record(kEndlessEffect)}));
    RegisterSounds(0, kCommon, SoundBankAsset("sounds/common.zksnd", {{kShortSound, kShortCue, 0},
                                                                       {kLoopSound, kLoopCue, 0}}));
  }
  // The sound layer's step runs under the service lock, as the sound update does.
  void LockedFrame() {
    {
      qor::async::ScopedCriticalSection hold(service_->lock());
      host::kit::audio::testing::Advance(17);
      layer_->Update(0.017f);
    }
    service_->Update(0.017f);
    service_->PrepareRender(0.017f);
  }
  CountingAllocator counting_;
};

TEST_F(ServiceThreadTest, TaskThreadsPlayAndStopWhileTheMainThreadUpdates) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::atomic<int> finished{0};
  std::atomic<int> played{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        EffectHandle h;
        switch ((t + i) % 3) {
          case 0:
            service_->PlayEffectWithOptions(h, 7, kEndlessEffect, kOrigin, kNoTurn);
            break;
          case 1:
            service_->PlaySound2DEx(h, 7, kLoopSound);
            break;
          default:
            service_->PlaySoundEvent(h, 0, kShortSound, kOrigin, kNoTurn);
            break;
        }
        if (h.null()) continue;
        played.fetch_add(1);
        if (EffectReference ref = service_->GetInstance(h)) EffectRequest::SetPosition(ref.get(), 1.0f, 2.0f, 3.0f);
        if (i % 2 == 0) service_->Pause(h, 0.0f);
        service_->Stop(h, 0.0f);
      }
      finished.fetch_add(1);
    });
  }
  while (finished.load() < kThreads) LockedFrame();
  for (std::thread& t : threads) t.join();
  EXPECT_GT(played.load(), 0);
  ASSERT_TRUE(FramesUntil([&] { return service_->active_count() == 0; }, 60));
  EXPECT_EQ(service_->container().live_count(), 0u);
}

TEST_F(ServiceThreadTest, AWarmPlayAllocatesOnlyItsRecordAndListNode) {
  for (int i = 0; i < 3; ++i) {  // warm: tables, players and kit voices in use once
    EffectHandle h;
    service_->PlaySound2D(h, 0, kShortSound);
    ASSERT_FALSE(h.null());
    ASSERT_TRUE(FramesUntil([&] { return !Live(h); }));
  }
  Frame();
  const uint64_t before = counting_.allocations.load();
  EffectHandle h;
  {
    zk::testing::AllocationCounter heap;
    service_->PlaySound2D(h, 0, kShortSound);
    EXPECT_EQ(heap.count(), 0u);
  }
  ASSERT_FALSE(h.null());
  EXPECT_EQ(counting_.allocations.load() - before, 2u);
}

}  // namespace
}  // namespace app::system::test
