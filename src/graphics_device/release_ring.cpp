#include "graphics_device/release_ring.h"

#include <new>
#include <shared_mutex>

#include "graphics_device/release_ring_observer.h"
#include "runtime/memory/allocator.h"

namespace qor::gfx {

namespace release_detail {

// Never destroyed: the global ring's thread may still pass through it while static
// objects are destroyed at exit.
std::shared_mutex& ObserverMutex() {
  static auto* const mutex = new std::shared_mutex;
  return *mutex;
}

PassObserver*& Observer() {
  static PassObserver* observer = nullptr;
  return observer;
}

}  // namespace release_detail

namespace {

template <class T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

void Free(ReleaseRecord* r) {
  ReleaseRecordInterfaces(r);
  r->~ReleaseRecord();
  qor::memory::Free(r);
}

}  // namespace

ReleaseRing::ReleaseRing() {
  // Construction advances the ring once: current 1, previous 0.
  current_.store(1);
  previous_.store(0);
}

ReleaseRing::~ReleaseRing() { ShutdownReleaseRing(*this); }

ReleaseRecord* NewReleaseRecord() {
  void* p = qor::memory::Allocate(sizeof(ReleaseRecord));
  if (!p) throw std::bad_alloc();
  return new (p) ReleaseRecord;
}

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
  ReleaseAndClear(r->object);
}

void PushDeferredRelease(ReleaseRing& ring, ReleaseRecord* record) {
  ring.incoming_.Push(qor::async::AtomicList::NewNode(record));
}

void AdvanceReleaseRing(ReleaseRing& ring) {
  if (!ring.thread_.IsStarted()) {
    ring.wake_ = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kAutoReset);
    ring.running_.store(1, std::memory_order_release);
    ring.thread_.Start(&ReleaseRing::ThreadMain, &ring, 65536, -1, qor::async::kAllProcessors,
                       "Resource Release Thread");
  }
  uint32_t current = (ring.current_.load(std::memory_order_relaxed) + 1) % 4;
  ring.current_.store(current, std::memory_order_release);
  ring.previous_.store((current + 3) % 4, std::memory_order_release);
  ring.frame_to_release_.exchange(current, std::memory_order_acq_rel);
  ring.wake_->event.Set();
}

void ReleaseRing::ThreadMain(void* arg) {
  auto* ring = static_cast<ReleaseRing*>(arg);
  while (ring->running_.load(std::memory_order_acquire)) {
    ring->wake_->event.Wait();
    if (!ring->running_.load(std::memory_order_acquire)) break;
    ring->Pass();
  }
}

namespace {

// Tells the test seam's observer, when one is installed, where the thread stands.
void NotifyPass(const ReleaseRing& ring, bool after) {
  std::shared_lock<std::shared_mutex> slot(release_detail::ObserverMutex());
  release_detail::PassObserver* observer = release_detail::Observer();
  if (observer == nullptr) return;
  if (after) {
    observer->AfterPass(ring);
  } else {
    observer->BeforePass(ring);
  }
}

}  // namespace

// Only this thread touches the pending list, so a pass takes no lock and releases the
// device objects with none held.
void ReleaseRing::Pass() {
  NotifyPass(*this, false);
  const uint32_t f = frame_to_release_.load(std::memory_order_acquire);
  qor::async::ListNode* taken = incoming_.ExchangeHead(nullptr);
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
  // Append the taken chain in its order (newest first) and give the nodes back.
  while (taken) {
    qor::async::ListNode* next = taken->next.load(std::memory_order_acquire);
    auto* record = static_cast<ReleaseRecord*>(taken->payload);
    qor::async::AtomicList::RetireNode(taken);
    record->next = nullptr;
    (pending_tail_ ? pending_tail_->next : pending_head_) = record;
    pending_tail_ = record;
    taken = next;
  }
  NotifyPass(*this, true);
}

void ReleaseRing::ReleaseEverything() {
  for (qor::async::ListNode* node = incoming_.ExchangeHead(nullptr); node;) {
    qor::async::ListNode* next = node->next.load(std::memory_order_acquire);
    Free(static_cast<ReleaseRecord*>(node->payload));
    qor::async::AtomicList::RetireNode(node);
    node = next;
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
    ring.wake_->event.Set();
    ring.thread_.Join();
    qor::async::EventPool::Instance().Return(ring.wake_);
    ring.wake_ = nullptr;
  }
  ring.ReleaseEverything();
}

}  // namespace qor::gfx
