// The field's side of items: adding and removing them, placing pending ones, announcing
// range levels and the box and sphere queries over the chunk trees.
#include <cmath>

#include "engine/field/field.h"

namespace zk {

namespace {


template <typename F>
void ForEachChunkIn(const FieldZone& zone, const FieldCellBox& box, F&& fn) {
  box.ForEachCell([&](const uint32_t* cell) {
    if (FieldChunk* c = zone.ChunkAt(cell)) fn(c);
  });
}

int64_t HalfToFixed(double half) {
  if (!(half >= 0.0)) return 0;
  if (half > 1.0e15) half = 1.0e15;
  return static_cast<int64_t>(std::ceil(half * 256.0));
}

}  // namespace

FieldZone* Field::ZoneForItem(FieldItem* item) {
  if (item->zone_id_ != 0) return FindZone(item->zone_id_);
  FieldItemLocation* location = item->item()->GetLocation();
  if (location->changed == 0) return nullptr;
  FieldZone* zone = FindZoneAt(location->min, location->max);
  if (zone != nullptr) item->zone_id_ = zone->zone_id();
  return zone;
}

void Field::AddItem(uint32_t list_kind, IFieldItem* item, uint32_t zone_id) {
  (void)list_kind;
  ReaderWriterLock::WriteScope scope(lock_);
  if (item == nullptr || item->field_item() != nullptr) return;
  auto* record = qor::memory::New<FieldItem>(allocator_, item, zone_id);
  if (record == nullptr) return;
  settled_.PushFront(record);
  FieldZone* zone = nullptr;
  if (zone_id != 0) {
    zone = FindZone(zone_id);
  } else if (item->GetLocation()->changed != 0) {
    zone = FindZoneAt(item->GetLocation()->min, item->GetLocation()->max);
  }
  if (item->IsPlaceable() && zone != nullptr && zone->level() == 4) {
    if (zone_id == 0) record->zone_id_ = zone->zone_id();
    zone->PlaceItem(record);
  } else {
    pending_.PushFront(&record->zone_link_);
  }
}

void Field::RemoveItem(uint32_t list_kind, IFieldItem* item) {
  (void)list_kind;
  ReaderWriterLock::WriteScope scope(lock_);
  if (item == nullptr) return;
  FieldItem* record = item->field_item();
  if (record == nullptr) return;
  record->Unlink();
  record->ReleaseNodes();
  record->zone_link_.Unlink();
  record->Release(allocator_);
}

void Field::PlacePendingItems() {
  for (auto* n = pending_.front(); n != nullptr;) {
    FieldItem* item = FieldItem::FromZoneLink(n);
    n = n->next();
    if (!item->item()->IsPlaceable()) continue;
    FieldZone* zone = ZoneForItem(item);
    if (zone == nullptr) continue;
    if ((zone->flags() & FieldZone::kInnerChunksWereReady) != 0 && zone->level() == 4) {
      item->zone_link_.Unlink();
      zone->PlaceItem(item);
    }
  }
}

void Field::MarkChanged(FieldItem* item) {
  if ((item->flags_ & FieldItem::kInChangedList) == 0) {
    changed_.PushBack(item);
    item->flags_ |= FieldItem::kInChangedList;
  }
  changed_flag_ = 1;
}

void Field::MarkInRange(FieldItem* item, int8_t new_level) {
  item->flags_ = static_cast<uint8_t>((item->flags_ & ~FieldItem::kOutOfRange) | FieldItem::kLevelToAnnounce);
  item->new_level_ = new_level;
  MarkChanged(item);
}

void Field::MarkOutOfRange(FieldItem* item) {
  item->flags_ = static_cast<uint8_t>((item->flags_ & ~FieldItem::kLevelToAnnounce) | FieldItem::kOutOfRange);
  MarkChanged(item);
}

void Field::AnnounceItems() {
  if (changed_flag_ == 0) return;
  while (!changed_.empty()) {
    auto* item = static_cast<FieldItem*>(changed_.front());
    if ((item->flags_ & FieldItem::kOutOfRange) != 0) {
      if (item->level_ != -1) {
        item->level_ = -1;
        item->item()->SetRangeLevel(-1);
      }
    } else if (item->new_level_ != -1 && item->new_level_ != item->level_) {
      item->level_ = item->new_level_;
      item->item()->SetRangeLevel(item->new_level_);
    }
    item->new_level_ = -1;
    item->flags_ &= ~(FieldItem::kOutOfRange | FieldItem::kLevelToAnnounce | FieldItem::kInChangedList);
    settled_.PushFront(item);
    flags_ &= ~kAllSettled;
  }
  changed_flag_ = 0;
}

void Field::QueryBox(PickupList& list, uint32_t list_kind, const float min[3], const float max[3], const Filter* filter) {
  (void)list_kind;
  float centre[3];
  int64_t half[3];
  for (int a = 0; a < 3; ++a) {
    centre[a] = (min[a] + max[a]) * 0.5f;
    // Rounded up so that the cells cover the whole box.
    half[a] = HalfToFixed(std::ceil((double{max[a]} - double{min[a]}) * 0.5));
  }
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    const auto* zone = static_cast<const FieldZone*>(n);
    if ((zone->flags() & FieldZone::kNotReadyForQueries) != 0) continue;
    ForEachChunkIn(*zone, zone->CellsAround(centre, half), [&](FieldChunk* c) {
      Tree* tree = c->tree();
      if (c->level() != 4 || tree == nullptr || tree->item_count() == 0) return;
      const float* origin = tree->origin();
      const float rmin[3] = {min[0] - origin[0], min[1] - origin[1], min[2] - origin[2]};
      const float rmax[3] = {max[0] - origin[0], max[1] - origin[1], max[2] - origin[2]};
      tree->QueryBox(list, rmin, rmax, filter);
    });
  }
}

void Field::QuerySphere(PickupList& list, uint32_t list_kind, const float centre[3], float radius, const Filter* filter) {
  (void)list_kind;
  const int64_t r = HalfToFixed(radius);
  const int64_t half[3] = {r, r, r};
  const float radius_squared = radius * radius;
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    const auto* zone = static_cast<const FieldZone*>(n);
    if ((zone->flags() & FieldZone::kNotReadyForQueries) != 0) continue;
    ForEachChunkIn(*zone, zone->CellsAround(centre, half), [&](FieldChunk* c) {
      Tree* tree = c->tree();
      if (tree == nullptr || tree->item_count() == 0) return;
      const float* origin = tree->origin();
      const float point[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
      const float d2 = tree->DistanceSquared(point);
      if (!(d2 <= radius_squared)) return;
      if (tree->IsLeaf()) {
        Tree::CollectPickups(list, tree->items(), std::sqrt(d2), filter);
        return;
      }
      tree->left()->QuerySweep(list, point, radius_squared, filter);
      tree->right()->QuerySweep(list, point, radius_squared, filter);
    });
  }
}

}  // namespace zk
