#include "ui/text/glyph_slot_table.h"

namespace qor::gfxt {

namespace {

uint64_t Hash(uint32_t packed) { return (uint64_t{packed} * 0x9E3779B97F4A7C15ull) >> 20; }

}  // namespace

bool GlyphSlotTable::CreateBitmap(int32_t page_width, int32_t page_height, int32_t per_row, int32_t rows,
                                  memory::AllocatorBase* allocator) {
  outline_ = false;
  full_ = false;
  page_width_ = page_width;
  page_height_ = page_height;
  per_row_ = per_row;
  rows_ = rows;
  if (per_row <= 0 || rows <= 0) return false;
  if (!slots_.Reset(uint64_t(per_row) * uint64_t(rows), allocator)) return false;
  for (uint64_t i = 0; i < slots_.size(); ++i) slots_[i].count = kNeverUsed;
  return CreateIndex(allocator);
}

bool GlyphSlotTable::CreateOutline(int32_t page_width, int32_t page_height, memory::AllocatorBase* allocator) {
  outline_ = true;
  full_ = false;
  page_width_ = page_width;
  page_height_ = page_height;
  per_row_ = rows_ = kOutlineGrid;
  if (!slots_.Reset(uint64_t(kOutlineGrid) * kOutlineGrid, allocator)) return false;
  for (uint64_t i = 0; i < slots_.size(); ++i) slots_[i].count = kNeverUsed;
  if (!row_records_.Reset(kOutlineGrid, allocator)) return false;
  return CreateIndex(allocator);
}

bool GlyphSlotTable::CreateIndex(memory::AllocatorBase* allocator) {
  uint64_t capacity = 16;
  while (capacity < 2 * slots_.size()) capacity *= 2;
  index_mask_ = capacity - 1;
  if (!index_.Reset(capacity, allocator) || !next_same_key_.Reset(slots_.size(), allocator)) return false;
  return true;
}

int32_t GlyphSlotTable::ClassIndexFor(int32_t needed) {
  for (int32_t c = 0; c < kClassCount; ++c) {
    if (kSizeClasses[c] >= needed) return c;
  }
  return kClassCount - 1;
}

uint32_t GlyphSlotTable::Pack(Key key) const {
  if (!outline_) return key.code;
  return uint32_t{key.code} | uint32_t{key.pixel_size} << 16 | uint32_t(key.border & kBorderMask) << 23 |
         uint32_t(key.strong != 0) << 29;
}

bool GlyphSlotTable::Matches(const Slot& s, Key key) const {
  if (s.count == kNeverUsed || s.code != key.code) return false;
  if (!outline_) return true;
  return s.pixel_size == key.pixel_size && (s.flags & kBorderMask) == (key.border & kBorderMask) &&
         ((s.flags & kStrong) != 0) == (key.strong != 0);
}

uint64_t GlyphSlotTable::Probe(uint32_t packed) const {
  uint64_t i = Hash(packed) & index_mask_;
  while (index_[i].key != 0 && index_[i].key != packed + 1) i = (i + 1) & index_mask_;
  return i;
}

void GlyphSlotTable::IndexInsert(int32_t slot, uint32_t packed) {
  const uint64_t i = Probe(packed);
  IndexEntry& e = index_[i];
  if (e.key == 0) {
    e.key = packed + 1;
    e.first = slot;
    next_same_key_[uint64_t(slot)] = -1;
    return;
  }
  // Keep the chain ascending, so its head is what a scan in slot order meets first.
  if (slot < e.first) {
    next_same_key_[uint64_t(slot)] = e.first;
    e.first = slot;
    return;
  }
  int32_t at = e.first;
  while (next_same_key_[uint64_t(at)] != -1 && next_same_key_[uint64_t(at)] < slot) at = next_same_key_[uint64_t(at)];
  next_same_key_[uint64_t(slot)] = next_same_key_[uint64_t(at)];
  next_same_key_[uint64_t(at)] = slot;
}

void GlyphSlotTable::IndexRemove(int32_t slot, uint32_t packed) {
  uint64_t i = Probe(packed);
  IndexEntry& e = index_[i];
  if (e.key == 0) return;
  if (e.first == slot) {
    e.first = next_same_key_[uint64_t(slot)];
  } else {
    int32_t at = e.first;
    while (at != -1 && next_same_key_[uint64_t(at)] != slot) at = next_same_key_[uint64_t(at)];
    if (at != -1) next_same_key_[uint64_t(at)] = next_same_key_[uint64_t(slot)];
  }
  if (e.first != -1) return;
  // Last holder gone: delete the entry, shifting later entries of its probe run back.
  e.key = 0;
  uint64_t hole = i;
  for (uint64_t j = (i + 1) & index_mask_; index_[j].key != 0; j = (j + 1) & index_mask_) {
    const uint64_t home = Hash(index_[j].key - 1) & index_mask_;
    // Entry j may move into the hole when its home is not in (hole, j].
    const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (between) continue;
    index_[hole] = index_[j];
    index_[j].key = 0;
    hole = j;
  }
}

void GlyphSlotTable::Store(int32_t i, Key key, bool measure_only) {
  if (++generation_ == 0) generation_ = 1;
  Slot& s = slots_[uint64_t(i)];
  if (s.count != kNeverUsed) {
    Key old{s.code, s.pixel_size, uint8_t(s.flags & kBorderMask), uint8_t((s.flags & kStrong) != 0)};
    IndexRemove(i, Pack(old));
  }
  s.code = key.code;
  s.count = 1;
  if (outline_) {
    s.pixel_size = key.pixel_size;
    s.flags = uint8_t((key.border & kBorderMask) | (key.strong ? kStrong : 0) | (measure_only ? kMeasuredOnly : 0));
  }
  IndexInsert(i, Pack(key));
}

int32_t GlyphSlotTable::AllocGlyphSlot(Key key, bool* found, bool* reused, bool measure_only) {
  *found = false;
  *reused = false;
  if (IsBlank(key.code)) {
    *found = true;
    return 0;
  }
  if (slots_.data() == nullptr) return -1;
  return outline_ ? AllocOutline(key, found, reused, measure_only) : AllocBitmap(key, found, reused);
}

int32_t GlyphSlotTable::AllocBitmap(Key key, bool* found, bool* reused) {
  const int32_t hit = FindGlyphSlot(key);
  if (hit >= 0) {
    Slot& s = slots_[uint64_t(hit)];
    if (s.count < kMaxCount) ++s.count;
    *found = true;
    return hit;
  }
  int32_t free_slot = -1, never_used = -1;
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t c = slots_[uint64_t(i)].count;
    if (c == 0) free_slot = i;
    if (c == kNeverUsed && never_used < 0 && !full_) never_used = i;
  }
  int32_t chosen = -1;
  if (!full_) {
    if (never_used >= 0) {
      chosen = never_used;
    } else {
      full_ = true;
    }
  }
  if (chosen < 0) {
    if (free_slot < 0) return -1;
    chosen = free_slot;
    *reused = true;
  }
  Store(chosen, key, false);
  return chosen;
}

int32_t GlyphSlotTable::ScanClass(int32_t s, Key key, int32_t* free_slot, int32_t* never_used) const {
  for (int32_t r = 0; r < rows_; ++r) {
    const Row& row = row_records_[uint64_t(r)];
    if (row.y + s > page_height_) break;
    if (row.size_class != 0 && row.size_class != s) continue;
    for (int32_t col = 0; col < per_row_; ++col) {
      if (row.size_class == 0 && col > 0) break;
      if (int64_t{s} * (col + 1) > page_width_) break;
      const int32_t i = r * per_row_ + col;
      const Slot& slot = slots_[uint64_t(i)];
      if (Matches(slot, key)) return i;
      if (slot.count == 0) *free_slot = i;
      if (slot.count == kNeverUsed && *never_used < 0) *never_used = i;
    }
  }
  return -1;
}

int32_t GlyphSlotTable::AllocOutline(Key key, bool* found, bool* reused, bool measure_only) {
  const int32_t ci = ClassIndexFor(2 * key.border + 1 + key.pixel_size);
  const int32_t cls = kSizeClasses[ci];
  const int32_t next = kSizeClasses[ci + 1 < kClassCount ? ci + 1 : ci];
  int32_t free_slot = -1, never_used = -1;
  // Fast path: the lowest slot of this class holding the key is what the scan meets first.
  int32_t hit = -1;
  const uint64_t e = Probe(Pack(key));
  for (int32_t i = index_[e].key != 0 ? index_[e].first : -1; i != -1; i = next_same_key_[uint64_t(i)]) {
    if (RowClass(i) == cls) {
      hit = i;
      break;
    }
  }
  int32_t scan_class = cls;
  if (hit < 0) hit = ScanClass(cls, key, &free_slot, &never_used);
  if (hit < 0 && free_slot < 0 && never_used < 0 && next > cls) {
    scan_class = next;
    hit = ScanClass(next, key, &free_slot, &never_used);
  }
  if (hit >= 0) {
    Slot& s = slots_[uint64_t(hit)];
    if (s.count < kMaxCount) ++s.count;
    *found = true;
    if (!measure_only && (s.flags & kMeasuredOnly)) {
      s.flags = uint8_t(s.flags & ~kMeasuredOnly);
      *reused = true;
      *found = false;
    }
    return hit;
  }
  const int32_t chosen = free_slot >= 0 ? free_slot : never_used;
  if (chosen < 0) return -1;
  *reused = free_slot >= 0;
  if (chosen % per_row_ == 0) {
    const int32_t r = chosen / per_row_;
    Row& row = row_records_[uint64_t(r)];
    row.size_class = int16_t(scan_class);
    if (r + 1 < rows_) row_records_[uint64_t(r + 1)].y = uint16_t(row.y + scan_class);
  }
  Store(chosen, key, measure_only);
  return chosen;
}

int32_t GlyphSlotTable::FindGlyphSlot(Key key) const {
  if (IsBlank(key.code)) return 0;
  if (index_.data() == nullptr) return -1;
  const IndexEntry& e = index_[Probe(Pack(key))];
  return e.key != 0 ? e.first : -1;
}

int32_t GlyphSlotTable::FindGlyphSlotByScan(Key key) const {
  if (IsBlank(key.code)) return 0;
  if (!outline_) {
    for (int32_t i = 0; i < slot_count(); ++i) {
      if (Matches(slots_[uint64_t(i)], key)) return i;
    }
    return -1;
  }
  for (int32_t r = 0; r < rows_; ++r) {
    const Row& row = row_records_[uint64_t(r)];
    if (row.size_class == 0) break;
    const int32_t n = page_width_ / row.size_class;
    for (int32_t col = 0; col < n && col < per_row_; ++col) {
      if (Matches(slots_[uint64_t(r * per_row_ + col)], key)) return r * per_row_ + col;
    }
  }
  return -1;
}

int32_t GlyphSlotTable::ReleaseGlyphSlot(Key key) {
  if (IsBlank(key.code) || index_.data() == nullptr) return -1;
  const IndexEntry& e = index_[Probe(Pack(key))];
  if (e.key == 0) return -1;
  for (int32_t i = e.first; i != -1; i = next_same_key_[uint64_t(i)]) {
    Slot& s = slots_[uint64_t(i)];
    if (s.count > 0 && s.count != kNeverUsed) {
      --s.count;
      return i;
    }
  }
  return -1;
}

}  // namespace qor::gfxt
