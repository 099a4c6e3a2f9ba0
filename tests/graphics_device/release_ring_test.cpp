#include "graphics_device/release_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gfx_fixture.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

class ReleaseRingTest : public GfxTest {
 protected:
  // A buffer handed to `ring` as a released resource; answers its serial.
  uint64_t Release(ReleaseRing& ring) {
    gpu::Buffer* b = nullptr;
    EXPECT_EQ(device_->CreateBuffer(gpu::BufferDesc{16, 0, gpu::kBindVertexBuffer, 0, 0, 0}, nullptr, &b), gpu::kOk);
    ReleaseRecord* r = NewReleaseRecord();
    r->frame_stamp = ring.previous_frame();
    r->resource = b;
    PushDeferredRelease(ring, r);
    return b->serial();
  }
  static bool Alive(uint64_t serial) {
    for (const gpu::LiveObject& o : gpu::LiveObjects()) {
      if (o.serial == serial) return true;
    }
    return false;
  }
  // One frame end, waiting for the release thread's pass.
  static void FrameEnd(ReleaseRing& ring) {
    const uint64_t passes = ring.passes();
    AdvanceReleaseRing(ring);
    ring.WaitForPasses(passes + 1);
  }
};

TEST_F(ReleaseRingTest, FreedAtTheThirdFrameEnd) {
  ReleaseRing ring;
  EXPECT_EQ(ring.current_frame(), 1u);
  EXPECT_EQ(ring.previous_frame(), 0u);
  FrameEnd(ring);
  const uint64_t id = Release(ring);
  FrameEnd(ring);
  EXPECT_TRUE(Alive(id)) << "end of the frame it was released in";
  FrameEnd(ring);
  EXPECT_TRUE(Alive(id)) << "end of the next frame";
  FrameEnd(ring);
  EXPECT_FALSE(Alive(id)) << "third frame end";
  ShutdownReleaseRing(ring);
}

// A sampler travels in the record's device-object field on the same schedule as a
// resource.
TEST_F(ReleaseRingTest, SamplerInTheObjectFieldIsFreedAtTheThirdFrameEnd) {
  ReleaseRing ring;
  gpu::SamplerState* sampler = nullptr;
  ASSERT_EQ(device_->CreateSamplerState(gpu::SamplerDesc{}, &sampler), gpu::kOk);
  const uint64_t id = sampler->serial();
  ReleaseRecord* r = NewReleaseRecord();
  r->frame_stamp = ring.previous_frame();
  r->object = sampler;
  PushDeferredRelease(ring, r);
  FrameEnd(ring);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring);
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, ReleasesBeforeTheFirstPresentWaitForTheThread) {
  ReleaseRing ring;
  const uint64_t id = Release(ring);
  EXPECT_FALSE(ring.thread_started());
  EXPECT_EQ(ring.queued(), 1u);
  FrameEnd(ring);
  EXPECT_TRUE(ring.thread_started());
  FrameEnd(ring);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring);
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, SkippedFrameEndWaitsAFullRing) {
  ReleaseRing ring;
  const uint64_t id = Release(ring);  // stamp 0
  FrameEnd(ring);                     // index 2
  FrameEnd(ring);                     // index 3
  // Indices 0 and 1 arrive before the thread wakes: 0 is never processed.
  ring.HoldPasses(true);
  const uint64_t passes = ring.passes();
  AdvanceReleaseRing(ring);
  AdvanceReleaseRing(ring);
  ring.HoldPasses(false);
  ring.WaitForPasses(passes + 1);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring);  // 2
  FrameEnd(ring);  // 3
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring);  // 0 again: four frame ends after the skipped one
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, ShutdownFreesPendingAndIncoming) {
  ReleaseRing ring;
  const uint64_t pending = Release(ring);
  FrameEnd(ring);
  const uint64_t incoming = Release(ring);
  EXPECT_EQ(ring.queued(), 2u);
  ShutdownReleaseRing(ring);
  EXPECT_FALSE(Alive(pending));
  EXPECT_FALSE(Alive(incoming));
  EXPECT_EQ(ring.queued(), 0u);
  EXPECT_FALSE(ring.thread_started());
}

TEST_F(ReleaseRingTest, ManyThreadsRelease) {
  ReleaseRing ring;
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) Release(ring);
    });
  }
  FrameEnd(ring);
  for (std::thread& t : threads) t.join();
  FrameEnd(ring);
  FrameEnd(ring);
  FrameEnd(ring);
  FrameEnd(ring);
  EXPECT_EQ(host::gpu::testing::LiveDeviceObjects().size(), 2u);  // device and context
  ShutdownReleaseRing(ring);
}

}  // namespace
}  // namespace qor::gfx
