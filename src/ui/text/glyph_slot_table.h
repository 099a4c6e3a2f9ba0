#pragma once
// Where a bitmap or outline font's glyphs sit in its page. A bitmap font's page is a grid
// of equal cells; an outline font's page is 204 rows of 204 slot positions whose rows
// take one cell size class each on first use. A slot holds one glyph key and a reference
// count: 0xFFFF never used, 0 free but still holding its glyph (found again and revived),
// 1 or more held. A hash index of the keys, kept in step with the slots, answers
// FindGlyphSlot with the same slot a scan in table order would.
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "ui/text/font_block.h"

namespace qor::gfxt {

class GlyphSlotTable {
 public:
  static constexpr uint16_t kNeverUsed = 0xFFFF;
  static constexpr uint16_t kMaxCount = 0xFFFE;
  static constexpr uint8_t kBorderMask = 0x3F;
  static constexpr uint8_t kStrong = 0x40;
  static constexpr uint8_t kMeasuredOnly = 0x80;
  static constexpr int32_t kClassCount = 7;
  static constexpr int32_t kSizeClasses[kClassCount] = {10, 31, 52, 73, 94, 115, 136};
  static constexpr int32_t kOutlineGrid = 204;  // page size / 10 in each direction

  struct Slot {
    uint16_t code;
    uint16_t count;
    uint8_t pixel_size;
    uint8_t flags;
  };
  struct Row {
    int16_t size_class;  // 0: not yet assigned
    uint16_t y;
  };
  // What a glyph is cached under; bitmap fonts use the code alone.
  struct Key {
    uint16_t code = 0;
    uint8_t pixel_size = 0;
    uint8_t border = 0;
    uint8_t strong = 0;
  };

  GlyphSlotTable() = default;
  GlyphSlotTable(const GlyphSlotTable&) = delete;
  GlyphSlotTable& operator=(const GlyphSlotTable&) = delete;

  // A grid of per_row x rows cells (bitmap font). False when out of memory or empty.
  bool CreateBitmap(int32_t page_width, int32_t page_height, int32_t per_row, int32_t rows,
                    memory::AllocatorBase* allocator);
  // The outline font's 204 x 204 slot positions.
  bool CreateOutline(int32_t page_width, int32_t page_height, memory::AllocatorBase* allocator);

  // Tab, line feed, carriage return, space and ideographic space never take a slot.
  static bool IsBlank(uint16_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D || code == 0x20 || code == 0x3000;
  }
  // The smallest class index whose size holds `needed` pixels (the last when none does).
  static int32_t ClassIndexFor(int32_t needed);
  // The size class of the outline rows an outline key's glyphs go into first.
  static int32_t ClassFor(Key key) { return kSizeClasses[ClassIndexFor(2 * key.border + 1 + key.pixel_size)]; }

  // Takes a slot for the key: a slot already holding it gains a reference (found); a
  // measured-only one asked for drawing loses the mark and is reported reused and not
  // found, so the caller rasterises it now. Otherwise a free slot (reused: its old glyph
  // must be overwritten) or a never-used one is taken. -1 when none is left.
  int32_t AllocGlyphSlot(Key key, bool* found, bool* reused, bool measure_only);
  int32_t FindGlyphSlot(Key key) const;
  // Shortcuts for a key whose lowest slot (FindGlyphSlot's answer) is `head`. AddReferenceAt:
  // when AllocGlyphSlot would answer `head` as found, it gains the reference (true);
  // false when the whole search must decide. DropReferenceAt: ReleaseGlyphSlot's drop when
  // `head` has references left (true).
  // `size_class` is ClassFor(key), the same for every code under one setting.
  bool AddReferenceAt(int32_t head, int32_t size_class, bool measure_only) {
    Slot& s = slots_[static_cast<uint64_t>(head)];
    if (outline_) {
      // The outline search takes the lowest holder in the key's own size class.
      if (row_records_[static_cast<uint64_t>(head / kOutlineGrid)].size_class != size_class) return false;
      if (!measure_only && (s.flags & kMeasuredOnly) != 0) return false;
    }
    if (s.count < kMaxCount) ++s.count;
    return true;
  }
  bool DropReferenceAt(int32_t head) {
    Slot& s = slots_[static_cast<uint64_t>(head)];
    if (s.count == 0 || s.count == kNeverUsed) return false;
    --s.count;
    return true;
  }
  // FindGlyphSlot by scanning the table as the index stands in for.
  int32_t FindGlyphSlotByScan(Key key) const;
  // Drops one reference of the lowest slot holding the key with references left; that
  // slot, or -1 when there was none.
  int32_t ReleaseGlyphSlot(Key key);

  // Changes whenever a slot takes a new key (and with it the index and the rows), so a
  // remembered look-up is still what FindGlyphSlot answers while it is unchanged.
  uint32_t generation() const { return generation_; }
  bool outline() const { return outline_; }
  bool full() const { return full_; }
  int32_t slot_count() const { return per_row_ * rows_; }
  int32_t per_row() const { return per_row_; }
  const Slot& slot(int32_t i) const { return slots_[static_cast<uint64_t>(i)]; }
  Slot& slot(int32_t i) { return slots_[static_cast<uint64_t>(i)]; }
  // Outline font: the size class and top of the row holding slot i.
  int32_t RowClass(int32_t i) const { return row_records_[static_cast<uint64_t>(i / per_row_)].size_class; }
  int32_t RowY(int32_t i) const { return row_records_[static_cast<uint64_t>(i / per_row_)].y; }
  const Row& row(int32_t r) const { return row_records_[static_cast<uint64_t>(r)]; }

 private:
  struct IndexEntry {
    uint32_t key;   // packed key + 1; 0 = empty
    int32_t first;  // lowest slot holding the key
  };

  uint32_t Pack(Key key) const;
  bool Matches(const Slot& s, Key key) const;
  bool CreateIndex(memory::AllocatorBase* allocator);
  uint64_t Probe(uint32_t packed) const;
  void IndexInsert(int32_t slot, uint32_t packed);
  void IndexRemove(int32_t slot, uint32_t packed);
  void Store(int32_t slot, Key key, bool measure_only);
  int32_t AllocBitmap(Key key, bool* found, bool* reused);
  int32_t AllocOutline(Key key, bool* found, bool* reused, bool measure_only);
  // One scan of the outline rows for class s: the slot holding the key, else -1 with the
  // last free and first never-used slot seen.
  int32_t ScanClass(int32_t s, Key key, int32_t* free_slot, int32_t* never_used) const;

  FontBlock<Slot> slots_;
  FontBlock<Row> row_records_;
  FontBlock<IndexEntry> index_;
  FontBlock<int32_t> next_same_key_;  // per slot: next higher slot with the same key, -1 at the end
  uint64_t index_mask_ = 0;
  uint32_t generation_ = 1;
  bool outline_ = false;
  bool full_ = false;
  int32_t page_width_ = 0;
  int32_t page_height_ = 0;
  int32_t per_row_ = 0;
  int32_t rows_ = 0;
};

}  // namespace qor::gfxt
