#include "ui/text/font_atlas_spans.h"

#include <bit>
#include <cstddef>

namespace qor::gfxt {

void FontAtlasSpanAllocator::Init(uint32_t entries, uint32_t total_size) {
  entries_.assign(entries, Entry{});
  total_ = total_size;
  if (!entries_.empty()) entries_[0] = Entry{kFree, 0, total_size};
  high_water_ = 0;
  dirty_ = 0;
}

int64_t FontAtlasSpanAllocator::Alloc(uint32_t size) {
  int64_t best = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.state != kFree || e.size < size) continue;
    if (e.size == size) {
      best = int64_t(i);
      break;
    }
    if (best < 0 || e.size < entries_[size_t(best)].size) best = int64_t(i);
  }
  if (best < 0) return -1;
  Entry& e = entries_[size_t(best)];
  e.state = kAllocated;
  dirty_ = 1;
  if (uint64_t(e.size) > uint64_t(size) + 8) {
    for (Entry& rest : entries_) {
      if (rest.state != kEmpty) continue;
      rest = Entry{kFree, e.offset + size, e.size - size};
      e.size = size;
      break;
    }
  }
  return e.offset;
}

void FontAtlasSpanAllocator::MakeFree(uint32_t index) {
  Entry& e = entries_[index];
  e.state = kFree;
  // One pass finds both free neighbours: the one starting at this end, the one ending here.
  Entry* after = nullptr;
  Entry* before = nullptr;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& o = entries_[i];
    if (i == index || o.state != kFree) continue;
    if (after == nullptr && o.offset == e.offset + e.size) after = &o;
    if (before == nullptr && o.offset + o.size == e.offset) before = &o;
    if (after != nullptr && before != nullptr) break;
  }
  if (after != nullptr) {
    e.size += after->size;
    *after = Entry{};
  }
  if (before != nullptr) {
    before->size += e.size;
    e = Entry{};
  }
}

void FontAtlasSpanAllocator::Free(uint32_t offset, bool immediate) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if ((e.state != kFree && e.state != kAllocated) || e.offset != offset) continue;
    dirty_ = 1;
    if (e.state == kAllocated && !immediate) {
      e.state = kReleased;
    } else {
      MakeFree(uint32_t(i));
    }
    return;
  }
}

void FontAtlasSpanAllocator::Age(bool flush) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.state == kAged || (flush && e.state == kReleased)) {
      dirty_ = 1;
      MakeFree(uint32_t(i));
    } else if (e.state == kReleased) {
      e.state = kAged;
    }
  }
}

int32_t FontAtlasSpanAllocator::GetHighWater() {
  if (dirty_ != 0) {
    uint32_t end = 0;
    for (const Entry& e : entries_) {
      if (e.state == kAllocated && e.offset + e.size > end) end = e.offset + e.size;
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
