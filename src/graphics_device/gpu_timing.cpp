#include "graphics_device/gpu_timing.h"

#include <algorithm>

#include "graphics_device/device_binding.h"
#include "host/os/clock.h"
#include "runtime/async/thread.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

struct DisjointData {
  uint64_t frequency;
  int32_t disjoint;
  int32_t padding;
};
static_assert(sizeof(DisjointData) == 16);

void ReleaseQuery(QuerySlot& slot) {
  if (gpu::Query* q = slot.object.exchange(nullptr, std::memory_order_acq_rel)) q->Release();
}

// Polls until the data is there or the device answers an error.
QueryAnswer WaitForQueryData(const QuerySlot* query, void* out, uint32_t size) {
  for (;;) {
    QueryAnswer a = PollQueryData(query, out, size);
    if (a != QueryAnswer::kPending) return a;
    qor::async::Sleep(0);
  }
}

}  // namespace

QueryAnswer PollQueryData(const QuerySlot* query, void* out, uint32_t size) {
  gpu::Context* immediate = ImmediateContext();
  gpu::Query* q = query ? query->get() : nullptr;
  if (immediate == nullptr || q == nullptr) return QueryAnswer::kFailed;
  gpu::Result r = immediate->GetData(q, out, size, 0);
  if (r == gpu::kOk) return QueryAnswer::kReady;
  if (r == gpu::kFalse) return QueryAnswer::kPending;
  return QueryAnswer::kFailed;
}

bool TryGetQueryData(const QuerySlot* query, void* out, uint32_t size) {
  return PollQueryData(query, out, size) == QueryAnswer::kReady;
}

void CreateQuery(QuerySlot* slot, uint32_t kind) {
  static constexpr uint32_t kTypes[] = {gpu::kQueryTimestamp, gpu::kQueryTimestampDisjoint, gpu::kQueryOcclusion};
  gpu::Device* device = CurrentDevice();
  if (slot == nullptr || device == nullptr || kind > 2) return;
  gpu::Query* q = nullptr;
  if (device->CreateQuery(kTypes[kind], &q) < 0) q = nullptr;
  if (gpu::Query* old = slot->object.exchange(q, std::memory_order_acq_rel)) old->Release();
}

float ReadGpuTime(const GpuTimingSlot& slot) {
  DisjointData disjoint{};
  uint64_t start = 0, end = 0;
  if (WaitForQueryData(&slot.disjoint, &disjoint, sizeof disjoint) != QueryAnswer::kReady) return -1.0f;
  if (WaitForQueryData(&slot.start, &start, sizeof start) != QueryAnswer::kReady) return -1.0f;
  if (WaitForQueryData(&slot.end, &end, sizeof end) != QueryAnswer::kReady) return -1.0f;
  // A disjoint interval (the clock changed frequency or was interrupted) or a zero
  // frequency gives no meaningful time.
  if (disjoint.disjoint != 0 || disjoint.frequency == 0) return -1.0f;
  const double ticks = static_cast<double>(end - start);
  return static_cast<float>(ticks * 1000.0 / static_cast<double>(disjoint.frequency));
}

void GpuTiming::Create() {
  for (GpuTimingSlot& s : slots_) {
    CreateQuery(&s.start, 0);
    CreateQuery(&s.end, 0);
    CreateQuery(&s.disjoint, 1);
    s.cpu_start = s.cpu_end = 0;
    s.pending = 0;
  }
  write_ = read_ = 0;
  ring_count_ = ring_next_ = 0;
  gpu_frame_ms_.store(0.0f, std::memory_order_release);
  frame_ms_.store(0.0f, std::memory_order_release);
  read_count_.store(0, std::memory_order_release);
  dropped_count_.store(0, std::memory_order_release);
  wait_polls_.store(0, std::memory_order_release);
}

void GpuTiming::Destroy() {
  for (GpuTimingSlot& s : slots_) {
    ReleaseQuery(s.start);
    ReleaseQuery(s.end);
    ReleaseQuery(s.disjoint);
    s.pending = 0;
  }
}

void GpuTiming::OpenSlot(CommandContext& context, uint64_t now) {
  GpuTimingSlot& s = slots_[write_];
  s.pending = 0;
  context.BeginQuery(&s.disjoint);
  context.EndQuery(&s.start);
  s.cpu_start = now;
}

void GpuTiming::CloseSlot(CommandContext& context, uint64_t now) {
  GpuTimingSlot& s = slots_[write_];
  context.EndQuery(&s.end);
  context.EndQuery(&s.disjoint);
  s.cpu_end = now;
  s.pending = 1;
  context.Flush();
  write_ = (write_ + 1) % kSlotCount;
}

void GpuTiming::AddSample(float ms) {
  ring_[ring_next_] = ms;
  ring_next_ = (ring_next_ + 1) % kRingCapacity;
  ring_count_ = std::min(ring_count_ + 1, kRingCapacity);
  gpu_frame_ms_.store(*std::min_element(ring_, ring_ + ring_count_), std::memory_order_release);
  read_count_.fetch_add(1, std::memory_order_acq_rel);
}

void GpuTiming::Free(GpuTimingSlot& slot) {
  slot.pending = 0;
  read_ = (read_ + 1) % kSlotCount;
}

void GpuTiming::ReadBack() {
  GpuTimingSlot& s = slots_[read_];
  if (!s.pending) return;
  DisjointData disjoint{};
  QueryAnswer a;
  if (write_ == read_) {
    // Every slot waits for the device: without a free slot the next frame cannot be
    // timed, so wait for the oldest one.
    for (;;) {
      a = PollQueryData(&s.disjoint, &disjoint, sizeof disjoint);
      if (a != QueryAnswer::kPending) break;
      wait_polls_.fetch_add(1, std::memory_order_acq_rel);
      qor::async::Sleep(0);
    }
  } else {
    a = PollQueryData(&s.disjoint, &disjoint, sizeof disjoint);
  }
  if (a == QueryAnswer::kPending) return;  // read at a later frame
  const float ms = a == QueryAnswer::kReady ? ReadGpuTime(s) : -1.0f;
  if (ms >= 0.0f) {
    AddSample(ms);
    const int64_t freq = host::os::PerfFrequency();
    const uint64_t us = freq > 0 ? (s.cpu_end - s.cpu_start) * 1000000ull / static_cast<uint64_t>(freq) : 0;
    frame_ms_.store(static_cast<float>(us) / 1000.0f, std::memory_order_release);
  } else {
    dropped_count_.fetch_add(1, std::memory_order_acq_rel);
  }
  Free(s);
}

}  // namespace qor::gfx
