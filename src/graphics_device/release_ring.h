#pragma once
// Deferred release of device objects. Released resources hand their interfaces to the
// ring from any thread; the "Resource Release Thread" releases each record at the third
// frame end after its release (frame indices in a ring of 4), so command lists still
// waiting for replay never use a destroyed object.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/gpu/object.h"
#include "host/gpu/resource.h"
#include "host/gpu/view.h"
#include "runtime/async/atomic_list.h"
#include "runtime/async/event_pool.h"
#include "runtime/async/thread.h"

namespace qor::gfx {

class ReleaseRing;
namespace testing {
size_t QueuedReleases(const ReleaseRing& ring);
}

// Allocated from the global allocator (qor::memory::Allocate) by the releasing resource.
struct ReleaseRecord {
  uint32_t frame_stamp = 0;
  host::gpu::Resource* resource = nullptr;
  host::gpu::ShaderResourceView* shader_view = nullptr;
  host::gpu::UnorderedAccessView* unordered_view = nullptr;
  host::gpu::RenderTargetView* render_target_view = nullptr;
  host::gpu::DepthStencilView* depth_view = nullptr;
  host::gpu::Object* object = nullptr;  // any other device object, such as a sampler
  ReleaseRecord* next = nullptr;  // pending-list link
};

// A record from the global allocator with every field cleared.
ReleaseRecord* NewReleaseRecord();

class ReleaseRing {
 public:
  ReleaseRing();
  ~ReleaseRing();
  ReleaseRing(const ReleaseRing&) = delete;
  ReleaseRing& operator=(const ReleaseRing&) = delete;

  uint32_t current_frame() const { return current_.load(std::memory_order_acquire); }
  // The stamp a release made now carries.
  uint32_t previous_frame() const { return previous_.load(std::memory_order_acquire); }
  bool thread_started() const { return thread_.IsStarted(); }

 private:
  friend void PushDeferredRelease(ReleaseRing&, ReleaseRecord*);
  friend void AdvanceReleaseRing(ReleaseRing&);
  friend void ShutdownReleaseRing(ReleaseRing&);
  friend size_t testing::QueuedReleases(const ReleaseRing&);
  static void ThreadMain(void* ring);
  void Pass();
  void ReleaseEverything();

  qor::async::AtomicList incoming_;        // nodes whose payload is a ReleaseRecord
  ReleaseRecord* pending_head_ = nullptr;  // release thread (and shut-down) only
  ReleaseRecord* pending_tail_ = nullptr;
  std::atomic<uint32_t> current_{0};
  std::atomic<uint32_t> previous_{3};
  qor::async::Thread thread_;
  qor::async::EventRecord* wake_ = nullptr;  // from the event pool while the thread runs
  std::atomic<uint32_t> running_{1};
  std::atomic<uint32_t> frame_to_release_{0};
};

// The ring of the process.
ReleaseRing& GlobalReleaseRing();

// Pushes a record stamped by the caller; lock-free, any thread.
void PushDeferredRelease(ReleaseRing& ring, ReleaseRecord* record);
// Frame end: starts the release thread on the first call, advances the indices and
// wakes the thread to release the records stamped with the new current index.
void AdvanceReleaseRing(ReleaseRing& ring);
// Releases each non-null interface of the record and clears it.
void ReleaseRecordInterfaces(ReleaseRecord* record);
// Device shut-down: ends the thread and releases every pending and incoming record now.
void ShutdownReleaseRing(ReleaseRing& ring);

}  // namespace qor::gfx
