#include "engine/field/field_zone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/field/field.h"
#include "engine/field/field_chunk.h"

namespace zk {

namespace {

uint32_t ReadU32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// World units to 1/256 units, rounded half away from zero; far values saturate.
int64_t ToFixed(double value) {
  const double scaled = value * 256.0;
  if (!(scaled == scaled)) return 0;
  if (scaled > 4.0e18) return INT64_C(4000000000000000000);
  if (scaled < -4.0e18) return -INT64_C(4000000000000000000);
  return static_cast<int64_t>(std::llround(scaled));
}



}  // namespace

bool FieldZoneDescription::Read(const void* data, uint64_t size, FieldZoneDescription* out) {
  if (data == nullptr || size < kSize) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  std::memcpy(out->header, p, sizeof(out->header));
  out->zone_id = ReadU32(p + 12);
  for (int a = 0; a < 3; ++a) {
    out->centre[a] = static_cast<int32_t>(ReadU32(p + 16 + 4 * a));
    out->extent[a] = ReadU32(p + 28 + 4 * a);
    out->chunk_size[a] = ReadU16(p + 64 + 2 * a);
    out->chunk_count[a] = ReadU16(p + 70 + 2 * a);
  }
  for (int k = 0; k < 6; ++k) out->range[k] = ReadU32(p + 40 + 4 * k);
  return true;
}

bool FieldZoneDescription::IsValid() const {
  if (zone_id == 0) return false;
  for (int a = 0; a < 3; ++a) {
    if (chunk_size[a] == 0 || chunk_count[a] == 0) return false;
  }
  return true;
}

FieldZone::FieldZone(Field* field, const FieldZoneDescription& d, qor::memory::AllocatorBase* allocator)
    : allocator_(allocator), field_(field), zone_id_(d.zone_id) {
  int64_t previous = INT64_MAX;
  for (int k = 0; k < kRangeCount; ++k) {
    ranges_[k].range = std::min(previous, int64_t{d.range[k]} * 256);
    previous = ranges_[k].range;
  }
  window_cells_ = 1;
  for (int a = 0; a < 3; ++a) {
    chunk_size_[a] = static_cast<float>(d.chunk_size[a]);
    chunk_size_fixed_[a] = int64_t{d.chunk_size[a]} * 256;
    chunk_count_[a] = d.chunk_count[a];
    centre_[a] = static_cast<float>(d.centre[a]);
    const float grid = static_cast<float>(chunk_count_[a]) * chunk_size_[a];
    const float half = std::max(static_cast<float>(d.extent[a]), grid) * 0.5f;
    bounds_min_[a] = centre_[a] - half;
    bounds_max_[a] = centre_[a] + half;
    grid_min_[a] = centre_[a] - grid * 0.5f;
    grid_max_[a] = centre_[a] + grid * 0.5f;
    const int64_t size = chunk_size_fixed_[a] > 0 ? chunk_size_fixed_[a] : 1;
    const int64_t span = (2 * ranges_[0].range - 1) / size + 2;
    window_size_[a] = static_cast<uint32_t>(std::min<int64_t>(chunk_count_[a], std::max<int64_t>(span, 1)));
    window_cells_ *= window_size_[a];
  }
  window_layer_ = uint64_t{window_size_[0]} * window_size_[2];
  if (d.IsValid() && window_cells_ <= kMaxWindowCells) {
    window_ = static_cast<FieldChunk**>(allocator->Allocate(window_cells_ * sizeof(FieldChunk*), 0));
    if (window_ != nullptr) std::memset(window_, 0, window_cells_ * sizeof(FieldChunk*));
  }
  chunk_factory_ = field->factory()->CreateZoneFactory(allocator);
  if (chunk_factory_ != nullptr) chunk_factory_->PreparePools(0, window_cells_, allocator);
}

FieldZone::~FieldZone() {
  if (window_ != nullptr) {
    for (uint64_t i = 0; i < window_cells_; ++i) {
      FieldChunk* chunk = window_[i];
      if (chunk == nullptr) continue;
      chunk->ReleaseItems();
      window_[i] = nullptr;
      if (chunk_factory_ != nullptr) chunk_factory_->DestroyChunk(0, chunk, allocator_);
    }
    allocator_->Free(window_);
    window_ = nullptr;
  }
  if (chunk_factory_ != nullptr) {
    chunk_factory_->ReleasePools(0, allocator_);
    qor::memory::Delete(allocator_, chunk_factory_);
  }
}

void FieldZone::StepLevel(int32_t level, bool down) {
  level_ = level;
  switch (level) {
    case 1:
      EnterLevel1(down);
      poll_ = &FieldZone::PollLevel1;
      break;
    case 2:
      EnterLevel2(down);
      poll_ = &FieldZone::PollLevel2;
      break;
    case 3:
      EnterLevel3(down);
      poll_ = &FieldZone::PollLevel3;
      break;
    case 4:
      EnterLevel4(down);
      poll_ = &FieldZone::PollLevel4;
      break;
    default:
      break;
  }
  flags_ = poll_ == nullptr ? (flags_ | kStepDone) : (flags_ & ~kStepDone);
  flags_ |= kRangesDirty;
}

void FieldZone::Poll() {
  const bool done = poll_ == nullptr || (this->*poll_)();
  flags_ = done ? (flags_ | kStepDone) : (flags_ & ~kStepDone);
}

void FieldZone::Update() {
  if (!IsUsable() || window_ == nullptr) return;
  // 1. Hold.
  const bool requested = (hold_ & kHoldRequested) != 0;
  if (requested != ((hold_ & kHeld) != 0)) {
    if (requested) {
      hold_ |= kHeld;
      target_ = std::min(target_, 2);
      flags_ &= ~(kInnerChunksReady | kInnerChunksReadyForItems);
      flags_ |= kRangesDirty;
    } else {
      hold_ &= ~kHeld;
      flags_ |= kFocusMoved;
    }
  }
  // 2. Whether the focus is inside.
  if ((hold_ & kHeld) == 0 && (flags_ & kFocusMoved) != 0) {
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside &= focus_[a] >= bounds_min_[a] && focus_[a] <= bounds_max_[a];
    target_ = inside ? std::max(target_, 4) : std::min(target_, 2);
    flags_ &= ~(kInnerChunksReady | kInnerChunksReadyForItems);
    flags_ |= kRangesDirty;
  }
  // 3. Ranges.
  if ((flags_ & kRangesDirty) != 0) {
    ComputeRanges();
    flags_ &= ~kRangesDirty;
  }
  // 4. Items whose place changed.
  RelocateItems();
  // 5.
  flags_ &= ~kNotReadyForQueries;
  settled_ = 1;
  // 6. One level per chunk, downward steps first.
  for (int pass = 0; pass < 2; ++pass) {
    ForEachChunk([&](FieldChunk* c) {
      if (!c->poll_done()) return;
      const bool step = pass == 0 ? c->target_ < c->level_ : c->target_ > c->level_;
      if (!step) return;
      c->Step(pass == 0);
      if (!c->poll_done()) settled_ = 0;
    });
  }
  // 7. Polls.
  ForEachChunk([&](FieldChunk* c) {
    c->OnUpdate();
    if (c->has_poll()) c->Poll();
    if (!c->poll_done()) settled_ = 0;
  });
  // 8. Readiness of the innermost range.
  UpdateReadiness();
  // 9.
  flags_ &= ~(kFocusMoved | kWindowMoved);
}

void FieldZone::UpdateReadiness() {
  const FieldCellBox& inner = ranges_[5].box;
  for (int test = 0; test < 2; ++test) {
    const uint8_t flag = test == 0 ? kInnerChunksReady : kInnerChunksReadyForItems;
    if (test == 1 && (flags_ & kInnerChunksReady) == 0) {
      flags_ &= ~flag;
      break;
    }
    uint32_t present = 0;
    uint32_t ready = 0;
    inner.ForEachCell([&](const uint32_t* cell) {
      FieldChunk* c = ChunkAt(cell);
      if (c == nullptr) return;
      ++present;
      if (c->level_ == 4 && c->intake_.empty() && (test == 0 ? c->IsReady() : c->IsReadyForItems())) ++ready;
    });
    if (present != 0 && ready == present) {
      flags_ |= kInnerChunksWereReady | flag;
    } else {
      flags_ &= ~flag;
    }
  }
  flags_ &= ~kNotReadyForQueries;
  if (target_ == 4) {
    inner.ForEachCell([&](const uint32_t* cell) {
      FieldChunk* c = ChunkAt(cell);
      if (c != nullptr && !c->IsReady()) flags_ |= kNotReadyForQueries;
    });
  }
}

FieldCellBox FieldZone::CellsAround(const float* centre, const int64_t* half) const {
  FieldCellBox box;
  for (int a = 0; a < 3; ++a) {
    const int64_t size = chunk_size_fixed_[a];
    const int64_t last = int64_t{chunk_count_[a]} - 1;
    const int64_t d = ToFixed(double{centre[a]} - double{grid_min_[a]}) - half[a];
    const int64_t lo = d < 0 ? 0 : std::min(d / size, last);
    const int64_t hi_raw = d + 2 * half[a];
    const int64_t hi = hi_raw < 0 ? 0 : std::min(hi_raw / size, last);
    box.min[a] = static_cast<uint32_t>(lo);
    box.max[a] = static_cast<uint32_t>(std::max(lo, hi));
  }
  return box;
}

FieldCellBox FieldZone::ComputeRangeBox(int k, const float* focus, int32_t zone_level) const {
  const bool active = k <= 2 ? zone_level >= 1 : zone_level >= 3;
  if (!active) return FieldCellBox();
  const int64_t range = ranges_[k].range;
  const int64_t half[3] = {range, range, range};
  return CellsAround(focus, half);
}

void FieldZone::ComputeRanges() {
  for (int k = 0; k < kRangeCount; ++k) {
    const FieldCellBox box = ComputeRangeBox(k, focus_, level_);
    if (box == ranges_[k].box) continue;
    if (k == 0) {
      ApplyWindow(box);
    } else {
      ApplyRange(k, box);
    }
  }
}

uint64_t FieldZone::WindowIndex(const uint32_t* cell) const {
  const FieldCellBox& w = ranges_[0].box;
  return uint64_t{cell[1] - w.min[1]} * window_layer_ + uint64_t{cell[2] - w.min[2]} * window_size_[0] +
         (cell[0] - w.min[0]);
}

FieldChunk* FieldZone::ChunkAt(const uint32_t* cell) const {
  if (window_ == nullptr || !ranges_[0].box.Contains(cell)) return nullptr;
  return window_[WindowIndex(cell)];
}

void FieldZone::ApplyWindow(const FieldCellBox& requested) {
  FieldCellBox box = requested;
  // The window array holds at most window_size_ cells per axis.
  if (!box.empty()) {
    for (int a = 0; a < 3; ++a) box.max[a] = std::min(box.max[a], box.min[a] + window_size_[a] - 1);
  }
  FieldCellBox& stored = ranges_[0].box;
  if (!stored.empty()) {
    stored.ForEachCell([&](const uint32_t* cell) {
      if (!box.Contains(cell)) DestroyChunk(cell);
    });
  }
  if (box.empty()) {
    stored = box;
    flags_ &= ~kInnerChunksWereReady;
    return;
  }
  if (!stored.empty() && stored.Overlaps(box)) {
    // Survivors move to their index relative to the new window. Each axis runs against
    // the direction of the shift so that no entry is overwritten before it moved.
    int64_t shift[3];
    for (int a = 0; a < 3; ++a) shift[a] = int64_t{stored.min[a]} - int64_t{box.min[a]};
    const FieldCellBox old = stored;
    auto run = [&](int a, uint32_t i, uint32_t n) { return shift[a] > 0 ? n - 1 - i : i; };
    uint32_t rel[3];
    for (uint32_t iy = 0; iy < window_size_[1]; ++iy) {
      rel[1] = run(1, iy, window_size_[1]);
      for (uint32_t iz = 0; iz < window_size_[2]; ++iz) {
        rel[2] = run(2, iz, window_size_[2]);
        for (uint32_t ix = 0; ix < window_size_[0]; ++ix) {
          rel[0] = run(0, ix, window_size_[0]);
          const uint64_t to = uint64_t{rel[1]} * window_layer_ + uint64_t{rel[2]} * window_size_[0] + rel[0];
          uint32_t cell[3];
          bool keep = true;
          for (int a = 0; a < 3; ++a) {
            cell[a] = box.min[a] + rel[a];
            keep &= cell[a] <= box.max[a];
          }
          keep &= old.Contains(cell);
          const uint64_t from = keep ? uint64_t{cell[1] - old.min[1]} * window_layer_ +
                                           uint64_t{cell[2] - old.min[2]} * window_size_[0] + (cell[0] - old.min[0])
                                     : 0;
          window_[to] = keep ? window_[from] : nullptr;
        }
      }
    }
  } else {
    // No overlap: every old chunk is gone; the new box is adopted all the same.
    std::memset(window_, 0, window_cells_ * sizeof(FieldChunk*));
  }
  stored = box;
  flags_ |= kWindowMoved;
}

void FieldZone::ApplyRange(int k, const FieldCellBox& box) {
  const FieldCellBox old = ranges_[k].box;
  const FieldCellBox& window = ranges_[0].box;
  old.ForEachCell([&](const uint32_t* cell) {
    if (!box.Contains(cell) && window.Contains(cell)) LeaveRange(k, cell);
  });
  box.ForEachCell([&](const uint32_t* cell) {
    if (!old.Contains(cell) && window.Contains(cell)) EnterRange(k, cell);
  });
  ranges_[k].box = box;
}

void FieldZone::EnterRange(int k, const uint32_t* cell) {
  FieldChunk* c = ChunkAt(cell);
  if (k == 1) {
    if (c == nullptr) CreateChunk(cell);
    c = ChunkAt(cell);
    if (c != nullptr) c->target_ = std::max(c->target_, 1);
    return;
  }
  if (c == nullptr) return;
  if (k == 2) c->target_ = std::max(c->target_, 2);
  if (k == 4) c->target_ = std::max(c->target_, 3);
  if (k == 5) c->target_ = std::max(c->target_, 4);
}

void FieldZone::LeaveRange(int k, const uint32_t* cell) {
  FieldChunk* c = ChunkAt(cell);
  if (c == nullptr) return;
  if (k == 2) c->target_ = std::min(c->target_, 1);
  if (k == 3) c->target_ = std::min(c->target_, 2);
  if (k == 5) c->target_ = std::min(c->target_, 3);
}

void FieldZone::CreateChunk(const uint32_t* cell) {
  if (chunk_factory_ == nullptr) return;
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = grid_min_[a] + static_cast<float>(cell[a]) * chunk_size_[a];
    max[a] = min[a] + chunk_size_[a];
  }
  FieldChunk* c = chunk_factory_->CreateChunk(0, this, cell, min, max, allocator_);
  if (c == nullptr) return;
  window_[WindowIndex(cell)] = c;
  c->flags_ |= FieldChunk::kActive;
  c->SetActive(true);
  c->target_ = std::max(c->target_, 1);
  // Items already covering the cell join the new chunk.
  for (util::DoublyLinkedList* list : {&placed_fixed_, &placed_movable_}) {
    for (auto* n = list->front(); n != nullptr; n = n->next()) {
      FieldItem* item = FieldItem::FromZoneLink(n);
      FieldCellBox cells;
      for (int a = 0; a < 3; ++a) {
        cells.min[a] = item->cells_[a];
        cells.max[a] = item->cells_[3 + a];
      }
      if (cells.Contains(cell)) c->LinkItem(item);
    }
  }
}

void FieldZone::DestroyChunk(const uint32_t* cell) {
  const uint64_t index = WindowIndex(cell);
  FieldChunk* c = window_[index];
  if (c == nullptr) return;
  c->ReleaseItems();
  window_[index] = nullptr;
  chunk_factory_->DestroyChunk(0, c, allocator_);
}

}  // namespace zk
