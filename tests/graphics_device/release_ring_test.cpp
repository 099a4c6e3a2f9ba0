#include "graphics_device/release_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gfx_fixture.h"
#include "graphics_device/release_ring_testing.h"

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
  static void FrameEnd(ReleaseRing& ring, testing::ReleaseRingProbe& probe) {
    const uint64_t passes = probe.passes();
    AdvanceReleaseRing(ring);
    probe.WaitForPasses(passes + 1);
  }
};

TEST_F(ReleaseRingTest, FreedAtTheThirdFrameEnd) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  EXPECT_EQ(ring.current_frame(), 1u);
  EXPECT_EQ(ring.previous_frame(), 0u);
  FrameEnd(ring, probe);
  const uint64_t id = Release(ring);
  FrameEnd(ring, probe);
  EXPECT_TRUE(Alive(id)) << "end of the frame it was released in";
  FrameEnd(ring, probe);
  EXPECT_TRUE(Alive(id)) << "end of the next frame";
  FrameEnd(ring, probe);
  EXPECT_FALSE(Alive(id)) << "third frame end";
  ShutdownReleaseRing(ring);
}

// A sampler travels in the record's device-object field on the same schedule as a
// resource.
TEST_F(ReleaseRingTest, SamplerInTheObjectFieldIsFreedAtTheThirdFrameEnd) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  gpu::SamplerState* sampler = nullptr;
  ASSERT_EQ(device_->CreateSamplerState(gpu::SamplerDesc{}, &sampler), gpu::kOk);
  const uint64_t id = sampler->serial();
  ReleaseRecord* r = NewReleaseRecord();
  r->frame_stamp = ring.previous_frame();
  r->object = sampler;
  PushDeferredRelease(ring, r);
  FrameEnd(ring, probe);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring, probe);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring, probe);
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, ReleasesBeforeTheFirstPresentWaitForTheThread) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  const uint64_t id = Release(ring);
  EXPECT_FALSE(ring.thread_started());
  EXPECT_EQ(testing::QueuedReleases(ring), 1u);
  FrameEnd(ring, probe);
  EXPECT_TRUE(ring.thread_started());
  FrameEnd(ring, probe);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring, probe);
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, SkippedFrameEndWaitsAFullRing) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  const uint64_t id = Release(ring);  // stamp 0
  FrameEnd(ring, probe);                     // index 2
  FrameEnd(ring, probe);                     // index 3
  // Indices 0 and 1 arrive before the thread wakes: 0 is never processed.
  probe.HoldPasses(true);
  const uint64_t passes = probe.passes();
  AdvanceReleaseRing(ring);
  AdvanceReleaseRing(ring);
  probe.HoldPasses(false);
  probe.WaitForPasses(passes + 1);
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring, probe);  // 2
  FrameEnd(ring, probe);  // 3
  EXPECT_TRUE(Alive(id));
  FrameEnd(ring, probe);  // 0 again: four frame ends after the skipped one
  EXPECT_FALSE(Alive(id));
  ShutdownReleaseRing(ring);
}

TEST_F(ReleaseRingTest, ShutdownFreesPendingAndIncoming) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  const uint64_t pending = Release(ring);
  FrameEnd(ring, probe);
  const uint64_t incoming = Release(ring);
  EXPECT_EQ(testing::QueuedReleases(ring), 2u);
  ShutdownReleaseRing(ring);
  EXPECT_FALSE(Alive(pending));
  EXPECT_FALSE(Alive(incoming));
  EXPECT_EQ(testing::QueuedReleases(ring), 0u);
  EXPECT_FALSE(ring.thread_started());
}

TEST_F(ReleaseRingTest, ManyThreadsRelease) {
  ReleaseRing ring;
  testing::ReleaseRingProbe probe(ring);
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) Release(ring);
    });
  }
  FrameEnd(ring, probe);
  for (std::thread& t : threads) t.join();
  FrameEnd(ring, probe);
  FrameEnd(ring, probe);
  FrameEnd(ring, probe);
  FrameEnd(ring, probe);
  EXPECT_EQ(host::gpu::testing::LiveDeviceObjects().size(), 2u);  // device and context
  ShutdownReleaseRing(ring);
}

}  // namespace
}  // namespace qor::gfx
