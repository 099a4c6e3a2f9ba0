#pragma once
// A zone of the field: a box of the world divided into a regular grid of chunks. Around
// the focus six nested ranges decide which chunks exist (a window that moves with the
// focus) and to which level each is raised.
#include <cstddef>
#include <cstdint>

#include "engine/util/doubly_linked_list.h"
#include "engine/field/field_item.h"
#include "runtime/memory/allocator.h"

namespace zk {

class Field;
class FieldChunk;
class FieldFactory;

// The zone record of the stage data, little-endian.
struct FieldZoneDescription {
  uint8_t header[12];
  uint32_t zone_id;  // 0 is not a valid id
  int32_t centre[3];
  uint32_t extent[3];
  uint32_t range[6];  // world units, range 0 the largest
  uint16_t chunk_size[3];
  uint16_t chunk_count[3];

  static constexpr size_t kSize = 76;
  // Reads a record from its byte image; false when the image is too short.
  static bool Read(const void* data, uint64_t size, FieldZoneDescription* out);
  // A zone can be built from it: an id, and a size and count above 0 per axis.
  bool IsValid() const;
};
static_assert(offsetof(FieldZoneDescription, zone_id) == 12);
static_assert(offsetof(FieldZoneDescription, centre) == 16);
static_assert(offsetof(FieldZoneDescription, extent) == 28);
static_assert(offsetof(FieldZoneDescription, range) == 40);
static_assert(offsetof(FieldZoneDescription, chunk_size) == 64);
static_assert(offsetof(FieldZoneDescription, chunk_count) == 70);
static_assert(sizeof(FieldZoneDescription) == FieldZoneDescription::kSize);

// A box of chunk cells, inclusive; min[0] == kNoCell when empty.
struct FieldCellBox {
  static constexpr uint32_t kNoCell = 0xFFFFFFFFu;
  uint32_t min[3] = {kNoCell, kNoCell, kNoCell};
  uint32_t max[3] = {kNoCell, kNoCell, kNoCell};

  bool empty() const { return min[0] == kNoCell; }
  bool Contains(const uint32_t* cell) const {
    if (empty()) return false;
    for (int a = 0; a < 3; ++a) {
      if (cell[a] < min[a] || cell[a] > max[a]) return false;
    }
    return true;
  }
  bool Overlaps(const FieldCellBox& other) const {
    if (empty() || other.empty()) return false;
    for (int a = 0; a < 3; ++a) {
      if (min[a] > other.max[a] || other.min[a] > max[a]) return false;
    }
    return true;
  }
  // Calls fn(cell) for every cell, x fastest, then z, then y.
  template <typename F>
  void ForEachCell(F&& fn) const {
    if (empty()) return;
    uint32_t cell[3];
    for (cell[1] = min[1]; cell[1] <= max[1]; ++cell[1]) {
      for (cell[2] = min[2]; cell[2] <= max[2]; ++cell[2]) {
        for (cell[0] = min[0]; cell[0] <= max[0]; ++cell[0]) fn(static_cast<const uint32_t*>(cell));
      }
    }
  }
  friend bool operator==(const FieldCellBox& a, const FieldCellBox& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty();
    for (int k = 0; k < 3; ++k) {
      if (a.min[k] != b.min[k] || a.max[k] != b.max[k]) return false;
    }
    return true;
  }
};

class FieldZone : public util::DoublyLinkedList::Node {
 public:
  // flags
  static constexpr uint8_t kFocusMoved = 1;
  static constexpr uint8_t kRangesDirty = 2;
  static constexpr uint8_t kWindowMoved = 4;
  static constexpr uint8_t kNotReadyForQueries = 8;
  static constexpr uint8_t kInnerChunksWereReady = 16;
  static constexpr uint8_t kInnerChunksReady = 32;
  static constexpr uint8_t kInnerChunksReadyForItems = 64;
  static constexpr uint8_t kStepDone = 128;
  // hold byte
  static constexpr uint8_t kHoldRequested = 1;
  static constexpr uint8_t kHeld = 2;

  static constexpr int kRangeCount = 6;
  // A zone whose window would hold more chunk cells is not built.
  static constexpr uint64_t kMaxWindowCells = uint64_t{1} << 24;
  // Cell range around the focus per range slot, and the range in 1/256 units.
  struct RangeSlot {
    FieldCellBox box;
    int64_t range = 0;
  };

  // Expects a description that passes IsValid; check usable() afterwards (the window
  // array may not have been allocated).
  FieldZone(Field* field, const FieldZoneDescription& description, qor::memory::AllocatorBase* allocator);
  ~FieldZone() override;

  virtual bool IsUsable() { return true; }
  // Called on every field update.
  virtual void OnUpdate() {}
  // Level work; `leaving` is true when the step goes down.
  // default is the game's answer: a stage zone does this level's work in its poll.
  virtual void EnterLevel1(bool leaving) { (void)leaving; }
  virtual bool PollLevel1() { return true; }
  // default is the game's answer: a stage zone does this level's work in its poll.
  virtual void EnterLevel2(bool leaving) { (void)leaving; }
  virtual bool PollLevel2() { return true; }
  // default is the game's answer: a stage zone does this level's work in its poll.
  virtual void EnterLevel3(bool leaving) { (void)leaving; }
  virtual bool PollLevel3() { return true; }
  // default is the game's answer: a stage zone does this level's work in its poll.
  virtual void EnterLevel4(bool leaving) { (void)leaving; }
  virtual bool PollLevel4() { return true; }

  // The per-update streaming step of the zone.
  void Update();
  // Sets the level and calls the level's work; the step is done once its poll answers.
  void StepLevel(int32_t level, bool down);
  // Places an item into the zone's lists and the chunks its box overlaps.
  void PlaceItem(FieldItem* item);

  bool usable() const { return window_ != nullptr; }
  Field* field() const { return field_; }
  uint32_t zone_id() const { return zone_id_; }
  int32_t level() const { return level_; }
  int32_t target() const { return target_; }
  uint8_t flags() const { return flags_; }
  uint8_t settled() const { return settled_; }
  bool step_done() const { return (flags_ & kStepDone) != 0; }
  uint8_t hold() const { return hold_; }
  void set_hold_requested(bool hold) { hold_ = hold ? (hold_ | kHoldRequested) : (hold_ & ~kHoldRequested); }
  const float* focus() const { return focus_; }
  const float* previous_focus() const { return previous_focus_; }
  const float* bounds_min() const { return bounds_min_; }
  const float* bounds_max() const { return bounds_max_; }
  const float* grid_min() const { return grid_min_; }
  const float* chunk_size() const { return chunk_size_; }
  const uint32_t* chunk_count() const { return chunk_count_; }
  const uint32_t* window_size() const { return window_size_; }
  const RangeSlot& range_slot(int k) const { return ranges_[k]; }
  // The cells of [centre - half, centre + half] (half in 1/256 units), clamped to the grid.
  FieldCellBox CellsAround(const float* centre, const int64_t* half) const;
  // The cell box that range slot k gives for a focus at a zone level.
  FieldCellBox ComputeRangeBox(int k, const float* focus, int32_t zone_level) const;
  // The chunk of an absolute cell, or null outside the window.
  FieldChunk* ChunkAt(const uint32_t* cell) const;
  // Calls fn(chunk) for every chunk of the window.
  template <typename F>
  void ForEachChunk(F&& fn) const {
    for (uint64_t i = 0; i < window_cells_; ++i) {
      if (window_[i] != nullptr) fn(window_[i]);
    }
  }

 private:
  friend class Field;
  friend class FieldChunk;

  static constexpr uint8_t kListKinds = 1;

  // Runs the poll function and stores its answer as the step-done flag.
  void Poll();
  void ComputeRanges();
  void ApplyWindow(const FieldCellBox& box);
  void ApplyRange(int k, const FieldCellBox& box);
  void EnterRange(int k, const uint32_t* cell);
  void LeaveRange(int k, const uint32_t* cell);
  void CreateChunk(const uint32_t* cell);
  void DestroyChunk(const uint32_t* cell);
  uint64_t WindowIndex(const uint32_t* cell) const;
  void UpdateReadiness();

  void RelocateItems();
  void UpdateItemCells(FieldItem* item);
  // The cell box of a world box, clamped to the grid.
  FieldCellBox CellsOf(const float* min, const float* max) const;
  // Chunk cells an item of this box may span per axis, limited to the window.
  uint32_t NodeCountFor(const float* min, const float* max) const;

  bool (FieldZone::*poll_)() = nullptr;
  qor::memory::AllocatorBase* allocator_;
  Field* field_;
  FieldFactory* chunk_factory_ = nullptr;
  float chunk_size_[3];
  int64_t chunk_size_fixed_[3];
  uint32_t chunk_count_[3];
  uint32_t window_size_[3];
  uint64_t window_layer_;
  uint64_t window_cells_;
  FieldChunk** window_ = nullptr;
  RangeSlot ranges_[kRangeCount];
  // Item lists: the item's cells miss the window; placed fixed; placed movable; to place.
  util::DoublyLinkedList outside_;
  util::DoublyLinkedList placed_fixed_;
  util::DoublyLinkedList placed_movable_;
  util::DoublyLinkedList to_place_;
  uint8_t settled_ = 0;
  float centre_[3];
  float bounds_min_[3];
  float bounds_max_[3];
  float grid_min_[3];
  float grid_max_[3];
  float focus_[3] = {0, 0, 0};
  float previous_focus_[3] = {0, 0, 0};
  uint32_t focus_hash_ = 0;
  uint32_t zone_id_;
  int32_t level_ = 0;
  int32_t target_ = 2;
  uint8_t flags_ = kNotReadyForQueries | kStepDone;
  uint8_t hold_ = 0;
};

}  // namespace zk
