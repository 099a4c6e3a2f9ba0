#include "graphics_device/release_ring.h"

namespace qor::gfx {
namespace {

template <class T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

void Free(ReleaseRecord* r) {
  ReleaseRecordInterfaces(r);
  delete r;
}

}  // namespace

ReleaseRing::ReleaseRing() {
  // Construction advances the ring once: current 1, previous 0.
  current_.store(1);
  previous_.store(0);
}

ReleaseRing::~ReleaseRing() { ShutdownReleaseRing(*this); }

ReleaseRing& GlobalReleaseRing() {
  static ReleaseRing ring;
  return ring;
}

void ReleaseRecordInterfaces(ReleaseRecord* r) {
  ReleaseAndClear(r->resource);
  ReleaseAndClear(r->shader_view);
  ReleaseAndClear(r->unordered_view);
  ReleaseAndClear(r->render_target_view);
  ReleaseAndClear(r->depth_view);
}

void PushDeferredRelease(ReleaseRing& ring, ReleaseRecord* record) {
  // The record's own link serves as the list node.
  ReleaseRecord* head = ring.incoming_.load(std::memory_order_relaxed);
  do {
    record->next = head;
  } while (!ring.incoming_.compare_exchange_weak(head, record, std::memory_order_release,
                                                 std::memory_order_relaxed));
}

void AdvanceReleaseRing(ReleaseRing& ring) {
  if (!ring.thread_.IsStarted()) {
    ring.running_.store(1, std::memory_order_release);
    ring.thread_.Start(&ReleaseRing::ThreadMain, &ring, "Resource Release Thread", 65536, -1, ~0ull);
  }
  uint32_t current = (ring.current_.load(std::memory_order_relaxed) + 1) % 4;
  ring.current_.store(current, std::memory_order_release);
  ring.previous_.store((current + 3) % 4, std::memory_order_release);
  ring.frame_to_release_.exchange(current, std::memory_order_acq_rel);
  ring.wake_.Set();
}

void ReleaseRing::ThreadMain(void* arg) {
  auto* ring = static_cast<ReleaseRing*>(arg);
  while (ring->running_.load(std::memory_order_acquire)) {
    ring->wake_.Wait();
    if (!ring->running_.load(std::memory_order_acquire)) break;
    ring->Pass();
  }
}

void ReleaseRing::Pass() {
  {
    std::lock_guard<std::mutex> hold(hold_);
    const uint32_t f = frame_to_release_.load(std::memory_order_acquire);
    ReleaseRecord* taken = incoming_.exchange(nullptr, std::memory_order_acquire);
    // Release the pending records stamped with this frame, keeping the others in order.
    ReleaseRecord* prev = nullptr;
    for (ReleaseRecord* r = pending_head_; r;) {
      ReleaseRecord* next = r->next;
      if (r->frame_stamp == f) {
        (prev ? prev->next : pending_head_) = next;
        if (pending_tail_ == r) pending_tail_ = prev;
        Free(r);
      } else {
        prev = r;
      }
      r = next;
    }
    // Append the taken chain in its order (newest first).
    while (taken) {
      ReleaseRecord* next = taken->next;
      taken->next = nullptr;
      (pending_tail_ ? pending_tail_->next : pending_head_) = taken;
      pending_tail_ = taken;
      taken = next;
    }
  }
  {
    std::lock_guard<std::mutex> lock(pass_mutex_);
    passes_.fetch_add(1, std::memory_order_acq_rel);
  }
  pass_done_.notify_all();
}

void ReleaseRing::WaitForPasses(uint64_t count) {
  std::unique_lock<std::mutex> lock(pass_mutex_);
  pass_done_.wait(lock, [&] { return passes_.load(std::memory_order_acquire) >= count; });
}

void ReleaseRing::HoldPasses(bool hold) {
  if (hold && !held_) {
    hold_.lock();
    held_ = true;
  } else if (!hold && held_) {
    held_ = false;
    hold_.unlock();
  }
}

void ReleaseRing::ReleaseEverything() {
  for (ReleaseRecord* r = incoming_.exchange(nullptr, std::memory_order_acquire); r;) {
    ReleaseRecord* next = r->next;
    Free(r);
    r = next;
  }
  for (ReleaseRecord* r = pending_head_; r;) {
    ReleaseRecord* next = r->next;
    Free(r);
    r = next;
  }
  pending_head_ = pending_tail_ = nullptr;
}

void ShutdownReleaseRing(ReleaseRing& ring) {
  if (ring.thread_.IsStarted()) {
    ring.running_.store(0, std::memory_order_release);
    ring.wake_.Set();
    ring.thread_.Join();
    ring.wake_.Reset();
  }
  ring.ReleaseEverything();
}

}  // namespace qor::gfx
