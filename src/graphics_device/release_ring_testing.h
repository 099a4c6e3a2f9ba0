#pragma once
// Test seam of the release ring. Link veldrake_graphics_device_testing.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "graphics_device/release_ring.h"
#include "graphics_device/release_ring_observer.h"

namespace qor::gfx::testing {

// Watches the passes of one ring's release thread while it exists: counts them, waits
// for them, and can hold the thread before its next pass (so that two frame ends
// arrive without the thread waking in between). One probe at a time.
class ReleaseRingProbe final : public release_detail::PassObserver {
 public:
  explicit ReleaseRingProbe(const ReleaseRing& ring);
  ~ReleaseRingProbe() override;
  ReleaseRingProbe(const ReleaseRingProbe&) = delete;
  ReleaseRingProbe& operator=(const ReleaseRingProbe&) = delete;

  // Passes completed since the probe was made.
  uint64_t passes();
  // Blocks until at least `count` passes have completed.
  void WaitForPasses(uint64_t count);
  void HoldPasses(bool hold);

  void BeforePass(const ReleaseRing& ring) override;
  void AfterPass(const ReleaseRing& ring) override;

 private:
  const ReleaseRing& ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t passes_ = 0;
  bool held_ = false;
};

// Records waiting in the ring's incoming and pending lists; meaningful only while its
// release thread is not running or is held.
size_t QueuedReleases(const ReleaseRing& ring);

}  // namespace qor::gfx::testing
