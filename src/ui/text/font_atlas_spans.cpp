#include "ui/text/font_atlas_spans.h"

#include <bit>
#include <cstddef>

namespace qor::gfxt {

// Every non-empty entry covers its own part of the range, so an offset starts at most one
// of them and ends at most one: the two maps find an entry and its neighbours without a
// scan. Per-state bit sets visit only the entries a pass can change, in table order, so
// every choice is the one a scan of the whole table would make.

void FontAtlasSpanAllocator::Init(uint32_t entries, uint32_t total_size) {
  entries_.assign(entries, Entry{});
  total_ = total_size;
  const size_t words = (size_t(entries) + 63) / 64;
  for (auto& set : sets_) set.assign(words, 0);
  starts_.assign(entries != 0 ? size_t(total_size) + 1 : 0, kNone);
  ends_.assign(entries != 0 ? size_t(total_size) + 1 : 0, kNone);
  for (uint32_t i = 0; i < entries; ++i) Mark(i, kEmpty);
  if (!entries_.empty()) Place(0, Entry{kFree, 0, total_size});
  high_water_ = 0;
  dirty_ = 0;
}

void FontAtlasSpanAllocator::Mark(uint32_t index, uint32_t state) {
  const uint32_t old = entries_[index].state;
  const uint64_t bit = uint64_t{1} << (index % 64);
  sets_[old][index / 64] &= ~bit;
  sets_[state][index / 64] |= bit;
  entries_[index].state = state;
}

void FontAtlasSpanAllocator::Place(uint32_t index, const Entry& e) {
  Entry& at = entries_[index];
  if (at.state != kEmpty) {
    if (starts_[at.offset] == index) starts_[at.offset] = kNone;
    if (ends_[at.offset + at.size] == index) ends_[at.offset + at.size] = kNone;
  }
  Mark(index, e.state);
  at.offset = e.offset;
  at.size = e.size;
  if (e.state != kEmpty) {
    starts_[e.offset] = index;
    ends_[e.offset + e.size] = index;
  }
}

int64_t FontAtlasSpanAllocator::Alloc(uint32_t size) {
  if (size == 0) return -1;
  int64_t best = -1;
  const std::vector<uint64_t>& free = sets_[kFree];
  for (size_t w = 0; w < free.size() && (best < 0 || entries_[size_t(best)].size != size); ++w) {
    for (uint64_t bits = free[w]; bits != 0; bits &= bits - 1) {
      const size_t i = w * 64 + size_t(std::countr_zero(bits));
      const Entry& e = entries_[i];
      if (e.size < size) continue;
      if (e.size == size) {
        best = int64_t(i);
        break;
      }
      if (best < 0 || e.size < entries_[size_t(best)].size) best = int64_t(i);
    }
  }
  if (best < 0) return -1;
  const uint32_t index = uint32_t(best);
  const Entry e = entries_[index];
  dirty_ = 1;
  if (uint64_t(e.size) > uint64_t(size) + 8) {
    const int64_t rest = FirstOf(kEmpty);
    if (rest >= 0) {
      Place(index, Entry{kAllocated, e.offset, size});
      Place(uint32_t(rest), Entry{kFree, e.offset + size, e.size - size});
      return e.offset;
    }
  }
  Mark(index, kAllocated);
  return e.offset;
}

int64_t FontAtlasSpanAllocator::FirstOf(uint32_t state) const {
  const std::vector<uint64_t>& set = sets_[state];
  for (size_t w = 0; w < set.size(); ++w) {
    if (set[w] != 0) return int64_t(w * 64 + size_t(std::countr_zero(set[w])));
  }
  return -1;
}

void FontAtlasSpanAllocator::MakeFree(uint32_t index) {
  Entry e = entries_[index];
  e.state = kFree;
  // The free neighbours: the entry starting at this end, the one ending at this start.
  const uint32_t a = starts_[e.offset + e.size];
  const uint32_t b = ends_[e.offset];
  const bool after = a != kNone && a != index && entries_[a].state == kFree;
  const bool before = b != kNone && b != index && entries_[b].state == kFree;
  if (after) {
    e.size += entries_[a].size;
    Place(a, Entry{});
  }
  if (before) {
    const Entry prev = entries_[b];
    Place(index, Entry{});
    Place(b, Entry{kFree, prev.offset, prev.size + e.size});
    return;
  }
  Place(index, e);
}

void FontAtlasSpanAllocator::Free(uint32_t offset, bool immediate) {
  if (offset >= starts_.size()) return;
  const uint32_t i = starts_[offset];
  if (i == kNone) return;
  const Entry& e = entries_[i];
  if (e.state != kFree && e.state != kAllocated) return;
  dirty_ = 1;
  if (e.state == kAllocated && !immediate) {
    Mark(i, kReleased);
  } else {
    MakeFree(i);
  }
}

void FontAtlasSpanAllocator::Age(bool flush) {
  // Released and aged entries as they stand before the pass, in table order.
  const size_t words = sets_[kReleased].size();
  for (size_t w = 0; w < words; ++w) {
    const uint64_t released = sets_[kReleased][w], aged = sets_[kAged][w];
    for (uint64_t bits = released | aged; bits != 0; bits &= bits - 1) {
      const uint32_t bit = uint32_t(std::countr_zero(bits));
      const uint32_t i = uint32_t(w * 64 + bit);
      if ((aged >> bit & 1) != 0 || (flush && (released >> bit & 1) != 0)) {
        dirty_ = 1;
        MakeFree(i);
      } else {
        Mark(i, kAged);
      }
    }
  }
}

int32_t FontAtlasSpanAllocator::GetHighWater() {
  if (dirty_ != 0) {
    uint32_t end = 0;
    const std::vector<uint64_t>& allocated = sets_[kAllocated];
    for (size_t w = 0; w < allocated.size(); ++w) {
      for (uint64_t bits = allocated[w]; bits != 0; bits &= bits - 1) {
        const Entry& e = entries_[w * 64 + size_t(std::countr_zero(bits))];
        if (e.offset + e.size > end) end = e.offset + e.size;
      }
    }
    high_water_ = int32_t(end);
    dirty_ = 0;
  }
  return high_water_;
}

void FontAtlasBlockPool::Init(uint32_t block_size, uint32_t block_count) {
  size_ = block_size;
  count_ = block_count;
  blocks_.assign(uint64_t(block_size) * block_count, 0);
  used_.assign((block_count + 31) / 32, 0);
}

void* FontAtlasBlockPool::Alloc() {
  for (size_t w = 0; w < used_.size(); ++w) {
    if (used_[w] == 0xFFFFFFFFu) continue;
    const uint32_t bit = uint32_t(std::countr_one(used_[w]));
    const uint64_t index = w * 32 + bit;
    if (index >= count_) return nullptr;
    used_[w] |= 1u << bit;
    return blocks_.data() + index * size_;
  }
  return nullptr;
}

void FontAtlasBlockPool::Free(void* block) {
  if (block == nullptr || size_ == 0) return;
  const uint64_t index = uint64_t(static_cast<uint8_t*>(block) - blocks_.data()) / size_;
  if (index < count_) used_[index / 32] &= ~(1u << (index % 32));
}

}  // namespace qor::gfxt
