#pragma once
// The display modes of the adapter's outputs, for the settings menu: each (width,
// height) once, with the refresh rate of its first listing in whole hertz.
#include <cstdint>

#include "host/gpu/factory.h"
#include "runtime/memory/allocator.h"

namespace qor::gfx {

struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refresh_hz;
};

// Capacity of a growable list that must hold `needed` entries: one and a half times the
// old capacity (8 when empty), or `needed` when that is more.
uint32_t GrownCapacity(uint32_t capacity, uint32_t needed);

// Whole hertz of a rational refresh rate; a denominator of 0 (rate not given) is 0 Hz.
uint32_t RefreshRateHz(uint32_t numerator, uint32_t denominator);

class DisplayModeList {
 public:
  explicit DisplayModeList(qor::memory::AllocatorBase* allocator = nullptr) : allocator_(allocator) {}
  ~DisplayModeList();
  DisplayModeList(const DisplayModeList&) = delete;
  DisplayModeList& operator=(const DisplayModeList&) = delete;

  // False when out of memory.
  bool Append(const DisplayMode& mode);
  void Clear() { count_ = 0; }
  bool Contains(uint32_t width, uint32_t height) const;

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  const DisplayMode& operator[](uint32_t i) const { return entries_[i]; }

 private:
  qor::memory::AllocatorBase* Allocator();

  qor::memory::AllocatorBase* allocator_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  DisplayMode* entries_ = nullptr;
};

// The list the settings read.
DisplayModeList& DisplayModes();

// Empties `list` and fills it from every output of `adapter` (R8G8B8A8_UNORM modes in
// the order each output reports them, each size once). False without an adapter; a
// failing mode query is thrown as its 32-bit result code.
bool EnumerateDisplayModes(host::gpu::Adapter* adapter, DisplayModeList& list);

}  // namespace qor::gfx
