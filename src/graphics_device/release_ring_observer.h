#pragma once
// Where the release thread reports its passes to the observer of the ring's test seam
// (release_ring_testing.h). Nothing installs one outside tests.
#include <shared_mutex>

namespace qor::gfx {
class ReleaseRing;
}

namespace qor::gfx::release_detail {

class PassObserver {
 public:
  virtual ~PassObserver() = default;
  // On the release thread: before a pass reads the frame to release, and after it.
  virtual void BeforePass(const ReleaseRing& ring) = 0;
  virtual void AfterPass(const ReleaseRing& ring) = 0;
};

// The slot is read under the shared lock around each call and changed under the
// exclusive one, so an observer is never called after it was removed.
std::shared_mutex& ObserverMutex();
PassObserver*& Observer();

}  // namespace qor::gfx::release_detail
