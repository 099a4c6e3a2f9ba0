#pragma once
// Allocators of a shared text batch: FontAtlasSpanAllocator hands out vertex ranges from a
// fixed table of entries (best fit; released ranges age two frames before reuse, so the GPU
// has stopped reading them), FontAtlasBlockPool hands out fixed-size span records.
#include <cstdint>
#include <vector>

namespace qor::gfxt {

class FontAtlasSpanAllocator {
 public:
  enum State : uint32_t { kEmpty = 0, kReleased = 1, kAged = 2, kFree = 3, kAllocated = 4 };
  struct Entry {
    uint32_t state = kEmpty;
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // entries table entries over total_size units; entry 0 free over the whole range.
  void Init(uint32_t entries, uint32_t total_size);
  // Offset of a range of `size` units, or -1 (also for a size of 0, which no range has).
  // A free entry at most 8 units larger is taken whole; a larger one is split, and taken
  // whole when no empty entry is left for the rest.
  int64_t Alloc(uint32_t size);
  // A drawn range (immediate false) waits for aging; otherwise it is free at once.
  void Free(uint32_t offset, bool immediate);
  void Age(bool flush);
  // End of the highest allocated range.
  int32_t GetHighWater();

  uint32_t total_size() const { return total_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  void MakeFree(uint32_t index);
  // Sets an entry's state, keeping the state's bit set.
  void Mark(uint32_t index, uint32_t state);
  // Rewrites an entry whole, keeping the bit sets and the offset maps.
  void Place(uint32_t index, const Entry& e);
  int64_t FirstOf(uint32_t state) const;

  std::vector<Entry> entries_;
  std::vector<uint64_t> sets_[5];  // per state, bit i set: entry i is in that state
  std::vector<uint32_t> starts_;   // per offset: the non-empty entry starting there, or kNone
  std::vector<uint32_t> ends_;     // per offset: the non-empty entry ending there, or kNone
  uint32_t total_ = 0;
  int32_t high_water_ = 0;
  uint8_t dirty_ = 0;
};

class FontAtlasBlockPool {
 public:
  void Init(uint32_t block_size, uint32_t block_count);
  void* Alloc();
  void Free(void* block);
  uint32_t block_count() const { return count_; }

 private:
  std::vector<uint8_t> blocks_;
  std::vector<uint32_t> used_;  // bit set: block in use
  uint32_t size_ = 0;
  uint32_t count_ = 0;
};

}  // namespace qor::gfxt
