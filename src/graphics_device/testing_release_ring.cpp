#include <mutex>
#include <shared_mutex>

#include "graphics_device/release_ring_testing.h"

namespace qor::gfx::testing {

ReleaseRingProbe::ReleaseRingProbe(const ReleaseRing& ring) : ring_(ring) {
  std::unique_lock<std::shared_mutex> slot(release_detail::ObserverMutex());
  release_detail::Observer() = this;
}

ReleaseRingProbe::~ReleaseRingProbe() {
  HoldPasses(false);  // a held thread keeps the slot's shared lock
  std::unique_lock<std::shared_mutex> slot(release_detail::ObserverMutex());
  if (release_detail::Observer() == this) release_detail::Observer() = nullptr;
}

uint64_t ReleaseRingProbe::passes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return passes_;
}

void ReleaseRingProbe::WaitForPasses(uint64_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return passes_ >= count; });
}

void ReleaseRingProbe::HoldPasses(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = hold;
  }
  changed_.notify_all();
}

void ReleaseRingProbe::BeforePass(const ReleaseRing& ring) {
  if (&ring != &ring_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !held_; });
}

void ReleaseRingProbe::AfterPass(const ReleaseRing& ring) {
  if (&ring != &ring_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++passes_;
  }
  changed_.notify_all();
}

size_t QueuedReleases(const ReleaseRing& ring) {
  size_t n = 0;
  for (async::ListNode* node = ring.incoming_.Head(); node; node = node->next.load(std::memory_order_acquire)) ++n;
  for (ReleaseRecord* r = ring.pending_head_; r; r = r->next) ++n;
  return n;
}

}  // namespace qor::gfx::testing
