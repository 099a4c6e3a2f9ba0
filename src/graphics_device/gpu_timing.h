#pragma once
// GPU frame timing: a ring of 16 slots, each with a start and an end timestamp query and
// a timestamp-disjoint query around one frame's work. A slot is opened after a frame's
// batch is submitted, closed at the next submission and read, in order, once the device
// has its data. The last four GPU times are kept; the minimum is the frame's GPU time.
//
// Reads stop at the first error answer of the device (a removed device answers errors
// for ever), and samples the device marks disjoint, or with a zero frequency, are
// dropped rather than turned into a time.
#include <atomic>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/handle_slots.h"

namespace qor::gfx {

struct GpuTimingSlot {
  QuerySlot start;
  QuerySlot end;
  QuerySlot disjoint;
  uint64_t cpu_start = 0;  // performance-counter ticks
  uint64_t cpu_end = 0;
  uint8_t pending = 0;
};

enum class QueryAnswer { kReady, kPending, kFailed };

// GetData on the immediate context with flags 0.
QueryAnswer PollQueryData(const QuerySlot* query, void* out, uint32_t size);
// True when the data is there.
bool TryGetQueryData(const QuerySlot* query, void* out, uint32_t size);
// kind 0 timestamp, 1 timestamp disjoint, 2 occlusion. A failed creation leaves the slot
// empty; recording and reading an empty slot do nothing.
void CreateQuery(QuerySlot* slot, uint32_t kind);
// GPU milliseconds of a slot whose disjoint data is available; negative when the sample
// is unusable (an error answer, a disjoint sample or a zero frequency).
float ReadGpuTime(const GpuTimingSlot& slot);

class GpuTiming {
 public:
  static constexpr uint32_t kSlotCount = 16;
  static constexpr uint32_t kRingCapacity = 4;

  GpuTiming() = default;
  GpuTiming(const GpuTiming&) = delete;
  GpuTiming& operator=(const GpuTiming&) = delete;
  ~GpuTiming() { Destroy(); }

  // Creates every slot's queries (all free), indices 0 and the empty time ring.
  void Create();
  void Destroy();
  // Records Begin of the slot's disjoint query and End of its start query and notes
  // the CPU start time.
  void OpenSlot(CommandContext& context, uint64_t now);
  // Closes the slot at the write index (End of end and disjoint, a Flush), marks it
  // pending and moves the write index on.
  void CloseSlot(CommandContext& context, uint64_t now);
  // Reads at most the oldest pending slot. When every slot is pending it first polls
  // that slot until its data is there (yielding between polls) or the device answers an
  // error. A slot whose sample is dropped still frees its place in the ring.
  void ReadBack();

  float gpu_frame_ms() const { return gpu_frame_ms_.load(std::memory_order_acquire); }
  float frame_ms() const { return frame_ms_.load(std::memory_order_acquire); }
  uint32_t write_index() const { return write_; }
  uint32_t read_index() const { return read_; }
  const GpuTimingSlot& slot(uint32_t i) const { return slots_[i]; }
  // Samples read into the time ring, samples dropped, and polls made while waiting for
  // a full ring (statistics and tests).
  uint64_t samples_read() const { return read_count_.load(std::memory_order_acquire); }
  uint64_t samples_dropped() const { return dropped_count_.load(std::memory_order_acquire); }
  uint64_t wait_polls() const { return wait_polls_.load(std::memory_order_acquire); }

 private:
  void AddSample(float ms);
  void Free(GpuTimingSlot& slot);

  GpuTimingSlot slots_[kSlotCount];
  uint32_t write_ = 0, read_ = 0;
  float ring_[kRingCapacity] = {};
  uint32_t ring_count_ = 0, ring_next_ = 0;
  std::atomic<float> gpu_frame_ms_{0.0f};
  std::atomic<float> frame_ms_{0.0f};
  std::atomic<uint64_t> read_count_{0}, dropped_count_{0}, wait_polls_{0};
};

}  // namespace qor::gfx
