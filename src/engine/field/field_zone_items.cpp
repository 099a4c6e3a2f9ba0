// The zone's side of item placement: which chunk cells an item covers and the chunk
// nodes that link it to them.
#include <algorithm>
#include <cmath>

#include "engine/field/field.h"
#include "engine/field/field_chunk.h"
#include "engine/field/field_zone.h"

namespace zk {

namespace {


FieldCellBox CellBoxOf(const uint32_t* cells) {
  FieldCellBox box;
  if (cells[0] == FieldItem::kNoCell) return box;
  for (int a = 0; a < 3; ++a) {
    box.min[a] = cells[a];
    box.max[a] = cells[3 + a];
  }
  return box;
}


}  // namespace

FieldCellBox FieldZone::CellsOf(const float* min, const float* max) const {
  FieldCellBox box;
  for (int a = 0; a < 3; ++a) {
    const float span = static_cast<float>(chunk_count_[a]) * chunk_size_[a];
    for (int corner = 0; corner < 2; ++corner) {
      const float v = (corner == 0 ? min[a] : max[a]) - grid_min_[a];
      uint32_t cell;
      if (!(v > 0.0f)) {
        cell = 0;  // also a NaN location
      } else if (v >= span) {
        cell = chunk_count_[a] - 1;
      } else {
        cell = std::min(static_cast<uint32_t>(v / chunk_size_[a]), chunk_count_[a] - 1);
      }
      (corner == 0 ? box.min : box.max)[a] = cell;
    }
    box.max[a] = std::max(box.max[a], box.min[a]);
  }
  return box;
}

uint32_t FieldZone::NodeCountFor(const float* min, const float* max) const {
  uint64_t n = 1;
  for (int a = 0; a < 3; ++a) {
    const float extent = max[a] - min[a] - 0.001f;
    const float cells = extent > 0.0f ? extent / chunk_size_[a] : 0.0f;
    // Clipped to the window an item never covers more than the window's cells.
    const uint64_t per_axis = cells < static_cast<float>(window_size_[a]) ? static_cast<uint64_t>(cells) + 2 : window_size_[a];
    n *= std::min<uint64_t>(per_axis, window_size_[a]);
  }
  return static_cast<uint32_t>(n);
}

void FieldZone::PlaceItem(FieldItem* item) {
  const FieldItemLocation* location = item->item()->GetLocation();
  // Nodes from an earlier zone are all free again here; they are reused when enough.
  item->ReleaseNodes();
  if (!item->ReserveNodes(NodeCountFor(location->min, location->max), allocator_)) {
    outside_.PushBack(&item->zone_link_);
    return;
  }
  item->cells_[0] = FieldItem::kNoCell;
  UpdateItemCells(item);
}

void FieldZone::UpdateItemCells(FieldItem* item) {
  IFieldItem* owner = item->item();
  owner->SetChunkActive(true);
  const FieldItemLocation* location = owner->GetLocation();
  FieldCellBox cells = CellsOf(location->min, location->max);
  const FieldCellBox& window = ranges_[0].box;
  FieldCellBox old = CellBoxOf(item->cells_);
  const bool moved = item->moved_;
  item->moved_ = false;

  if (!old.empty() && !(old == cells)) {
    // Leave the chunks of cells the item no longer covers.
    auto* n = item->chunk_used_.front();
    while (n != nullptr) {
      auto* node = static_cast<FieldItem::ChunkNode*>(n);
      n = n->next();
      FieldChunk* chunk = node->chunk;
      if (cells.Contains(chunk->cell())) continue;
      const bool was_level4 = chunk->level() == 4;
      item->ReleaseChunkNode(node);
      if (was_level4 && !item->HeldByLevel4ChunkOtherThan(nullptr)) field_->MarkOutOfRange(item);
    }
  }
  if (!cells.Overlaps(window)) {
    outside_.PushBack(&item->zone_link_);
    item->cells_[0] = FieldItem::kNoCell;
    return;
  }
  (owner->IsMovable() ? placed_movable_ : placed_fixed_).PushBack(&item->zone_link_);
  for (int a = 0; a < 3; ++a) {
    cells.min[a] = std::max(cells.min[a], window.min[a]);
    cells.max[a] = std::min(cells.max[a], window.max[a]);
  }
  // A moved item is taken in again by the chunks it stays in, which refits its tree leaf
  // and refreshes its range level.
  if (moved) {
    for (auto* n = item->chunk_used_.front(); n != nullptr; n = n->next()) {
      auto* node = static_cast<FieldItem::ChunkNode*>(n);
      node->chunk->intake_.PushBack(&node->chunk_link);
    }
  }
  if (cells == old) return;
  uint64_t needed = 1;
  for (int a = 0; a < 3; ++a) needed *= uint64_t{cells.max[a] - cells.min[a] + 1};
  if (needed > item->node_capacity_) {
    // The box grew beyond the nodes made for it: start again with larger arrays.
    const bool was_in_range = item->HeldByLevel4ChunkOtherThan(nullptr);
    item->ReleaseNodes();
    if (!item->ReserveNodes(static_cast<uint32_t>(needed), allocator_)) {
      outside_.PushBack(&item->zone_link_);
    }
    // Its new chunks announce it again when they hold it at level 4.
    if (was_in_range) field_->MarkOutOfRange(item);
    if (item->node_capacity_ < needed) return;
    old = FieldCellBox();
  }
  cells.ForEachCell([&](const uint32_t* cell) {
    if (old.Contains(cell)) return;
    if (FieldChunk* chunk = ChunkAt(cell)) chunk->LinkItem(item);
  });
  for (int a = 0; a < 3; ++a) {
    item->cells_[a] = cells.min[a];
    item->cells_[3 + a] = cells.max[a];
  }
}

void FieldZone::RelocateItems() {
  const bool window_moved = (flags_ & kWindowMoved) != 0;
  if (window_moved) {
    while (!outside_.empty()) {
      FieldItem* item = FieldItem::FromZoneLink(outside_.front());
      item->item()->GetLocation()->changed = 0;
      to_place_.PushBack(&item->zone_link_);
    }
    to_place_.TakeAll(placed_fixed_);
  }
  for (auto* n = placed_movable_.front(); n != nullptr;) {
    FieldItem* item = FieldItem::FromZoneLink(n);
    n = n->next();
    FieldItemLocation* location = item->item()->GetLocation();
    if (location->changed != 0) {
      location->changed = 0;
      item->moved_ = true;
    } else if (!window_moved) {
      continue;
    }
    to_place_.PushBack(&item->zone_link_);
  }
  while (!to_place_.empty()) UpdateItemCells(FieldItem::FromZoneLink(to_place_.front()));
}

}  // namespace zk
