#include "graphics_device/resolution.h"

#include <algorithm>
#include <new>
#include <vector>

#include "graphics_device/device_binding.h"

namespace qor::gfx {
namespace gpu = host::gpu;

uint32_t GrownCapacity(uint32_t capacity, uint32_t needed) {
  const uint32_t grown = capacity == 0 ? 8 : capacity + capacity / 2;
  return std::max(grown, needed);
}

uint32_t RefreshRateHz(uint32_t numerator, uint32_t denominator) {
  return denominator == 0 ? 0 : numerator / denominator;
}

DisplayModeList::~DisplayModeList() {
  if (entries_) Allocator()->Free(entries_);
}

qor::memory::AllocatorBase* DisplayModeList::Allocator() {
  if (!allocator_) allocator_ = qor::memory::GlobalAllocator();
  return allocator_;
}

bool DisplayModeList::Append(const DisplayMode& mode) {
  if (count_ == capacity_) {
    const uint32_t capacity = GrownCapacity(capacity_, count_ + 1);
    void* grown = Allocator()->Reallocate(entries_, uint64_t(capacity) * sizeof(DisplayMode), 0);
    if (!grown) return false;
    entries_ = static_cast<DisplayMode*>(grown);
    capacity_ = capacity;
  }
  entries_[count_++] = mode;
  return true;
}

bool DisplayModeList::Contains(uint32_t width, uint32_t height) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (entries_[i].width == width && entries_[i].height == height) return true;
  return false;
}

DisplayModeList& DisplayModes() {
  static DisplayModeList list;
  return list;
}

bool EnumerateDisplayModes(gpu::Adapter* adapter, DisplayModeList& list) {
  list.Clear();
  if (!adapter) return false;
  for (uint32_t index = 0;; ++index) {
    gpu::Output* output = nullptr;
    const gpu::Result found = adapter->EnumOutputs(index, &output);
    if (found == gpu::kNotFound || !output) break;
    gpu::Ref<gpu::Output> hold(output, false);
    uint32_t count = 0;
    ThrowIfFailed(output->GetDisplayModeList(gpu::Format::kR8G8B8A8Unorm, 0, &count, nullptr));
    std::vector<gpu::ModeDesc> modes(count);
    if (count > 0) ThrowIfFailed(output->GetDisplayModeList(gpu::Format::kR8G8B8A8Unorm, 0, &count, modes.data()));
    modes.resize(std::min<size_t>(count, modes.size()));
    for (const gpu::ModeDesc& m : modes) {
      if (list.Contains(m.width, m.height)) continue;
      if (!list.Append({m.width, m.height, RefreshRateHz(m.refresh_numerator, m.refresh_denominator)}))
        throw static_cast<int32_t>(gpu::kOutOfMemory);
    }
  }
  return true;
}

}  // namespace qor::gfx
