#include "engine/field/field.h"

#include <cmath>
#include <cstdio>

#include "runtime/name_hash.h"

namespace zk {

namespace {

uint32_t FocusHash(const float* focus) {
  char text[160];
  std::snprintf(text, sizeof(text), "%.2f%.2f%.2f", double{focus[0]}, double{focus[1]}, double{focus[2]});
  return qor::util::NameHash(text);
}

FieldZone* ZoneOf(util::DoublyLinkedList::Node* link) { return static_cast<FieldZone*>(link); }

}  // namespace

FieldZone* FieldFactory::NewZone(Field* field, const FieldZoneDescription& description,
                                 qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<FieldZone>(allocator, field, description, allocator);
}

void FieldFactory::DestroyZone(FieldZone* zone, qor::memory::AllocatorBase* allocator) {
  qor::memory::Delete(allocator, zone);
}

Field::Field(FieldFactory* factory, qor::memory::AllocatorBase* allocator)
    : factory_(factory), allocator_(allocator), focus_hash_(FocusHash(focus_)) {}

Field::~Field() {
  lock_.LockWrite();
  for (util::DoublyLinkedList* list : {&settled_, &changed_}) {
    while (!list->empty()) {
      auto* item = static_cast<FieldItem*>(list->front());
      list->Remove(item);
      qor::memory::Delete(allocator_, item);
    }
  }
  while (!zones_.empty()) {
    FieldZone* zone = ZoneOf(zones_.front());
    zones_.Remove(zone);
    factory_->DestroyZone(zone, allocator_);
  }
  cache_ = nullptr;
  lock_.UnlockWrite();
}

bool Field::AddZone(const FieldZoneDescription& description) {
  ReaderWriterLock::WriteScope scope(lock_);
  if (!description.IsValid() || FindZone(description.zone_id) != nullptr) return false;
  FieldZone* zone = factory_->NewZone(this, description, allocator_);
  if (zone == nullptr) return false;
  if (!zone->usable()) {
    factory_->DestroyZone(zone, allocator_);
    return false;
  }
  HandFocusTo(zone);
  zones_.PushBack(zone);
  flags_ |= kFocusChanged;
  return true;
}

void Field::HandFocusTo(FieldZone* zone) {
  for (int a = 0; a < 3; ++a) {
    zone->previous_focus_[a] = zone->focus_hash_ != 0 ? zone->focus_[a] : focus_[a];
    zone->focus_[a] = focus_[a];
  }
  zone->focus_hash_ = focus_hash_;
  zone->flags_ |= FieldZone::kFocusMoved;
  zone->settled_ = 0;
}

void Field::RemoveZoneLocked(FieldZone* zone) {
  zones_.Remove(zone);
  if (cache_ == zone) cache_ = nullptr;
  for (util::DoublyLinkedList* list : {&zone->outside_, &zone->placed_fixed_, &zone->placed_movable_, &zone->to_place_}) {
    while (!list->empty()) {
      FieldItem* item = static_cast<util::OwnedLink<FieldItem>*>(list->front())->owner();
      pending_.PushFront(&item->zone_link_);
    }
  }
  // Destroying the chunks releases every item's chunk and tree nodes.
  factory_->DestroyZone(zone, allocator_);
}

bool Field::RemoveZone(uint32_t zone_id) {
  ReaderWriterLock::WriteScope scope(lock_);
  FieldZone* zone = FindZone(zone_id);
  if (zone == nullptr) return false;
  RemoveZoneLocked(zone);
  return true;
}

bool Field::RetainZones(const uint32_t* zone_ids, uint32_t count) {
  ReaderWriterLock::WriteScope scope(lock_);
  bool removed = false;
  for (auto* n = zones_.front(); n != nullptr;) {
    FieldZone* zone = ZoneOf(n);
    n = n->next();
    bool keep = false;
    for (uint32_t i = 0; i < count && !keep; ++i) keep = zone_ids[i] == zone->zone_id_;
    if (keep) continue;
    RemoveZoneLocked(zone);
    removed = true;
  }
  return removed;
}

bool Field::RemoveAllZones() { return RetainZones(nullptr, 0); }

FieldZone* Field::FindZone(uint32_t zone_id) {
  if (cache_ != nullptr && cache_->zone_id_ == zone_id) return cache_;
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    if (ZoneOf(n)->zone_id_ == zone_id) {
      cache_ = ZoneOf(n);
      return cache_;
    }
  }
  return nullptr;
}

FieldZone* Field::FindZoneAt(const float min[3], const float max[3]) {
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    FieldZone* zone = ZoneOf(n);
    if ((zone->hold_ & FieldZone::kHoldRequested) != 0) continue;
    bool overlap = true;
    for (int a = 0; a < 3; ++a) overlap &= zone->bounds_min_[a] <= max[a] && min[a] <= zone->bounds_max_[a];
    if (overlap) return zone;
  }
  return nullptr;
}

void Field::SetFocus(const float position[3]) {
  ReaderWriterLock::WriteScope scope(lock_);
  if ((flags_ & kFocusSet) != 0) {
    bool same = true;
    for (int a = 0; a < 3; ++a) same &= std::fabs(position[a] - focus_[a]) <= 0.01f;
    if (same) return;
  }
  for (int a = 0; a < 3; ++a) focus_[a] = position[a];
  focus_hash_ = FocusHash(focus_);
  flags_ &= ~(kAllSettled | kInnerChunksReady | kInnerChunksReadyForItems);
  flags_ |= kFocusChanged | kFocusSet;
}

void Field::Update() {
  ReaderWriterLock::WriteScope scope(lock_);
  if ((flags_ & kInitialised) == 0) {
    flags_ |= kInitialised;
    return;
  }
  if ((flags_ & kFocusSet) == 0) return;
  PlacePendingItems();
  if ((flags_ & kFocusChanged) != 0) {
    flags_ &= ~kFocusChanged;
    for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
      HandFocusTo(ZoneOf(n));
    }
  }
  flags_ |= kAllSettled;
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    FieldZone* zone = ZoneOf(n);
    zone->Update();
    if ((zone->flags_ & FieldZone::kNotReadyForQueries) != 0 || zone->settled_ == 0) flags_ &= ~kAllSettled;
  }
  flags_ |= kAllStepsDone;
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    FieldZone* zone = ZoneOf(n);
    if (!zone->step_done()) flags_ &= ~kAllStepsDone;
    if (zone->step_done() && zone->target_ < zone->level_) zone->StepLevel(zone->level_ - 1, true);
    if (!zone->step_done()) flags_ &= ~kAllStepsDone;
    if ((flags_ & kAllStepsDone) != 0 && zone->step_done() && zone->target_ > zone->level_) {
      zone->StepLevel(zone->level_ + 1, false);
      if (!zone->step_done()) flags_ &= ~kAllStepsDone;
    }
    zone->OnUpdate();
    if (zone->poll_ != nullptr) zone->Poll();
  }
  if (!zones_.empty()) {
    bool ready = true;
    bool ready_for_items = true;
    for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
      FieldZone* zone = ZoneOf(n);
      if (zone->level_ != 4) continue;
      const uint8_t f = zone->flags_;
      ready &= (f & FieldZone::kInnerChunksWereReady) != 0 && (f & FieldZone::kInnerChunksReady) != 0;
      ready_for_items &= (f & FieldZone::kInnerChunksWereReady) != 0 && (f & FieldZone::kInnerChunksReadyForItems) != 0;
    }
    flags_ = ready ? (flags_ | kInnerChunksReady) : (flags_ & ~kInnerChunksReady);
    flags_ = ready_for_items ? (flags_ | kInnerChunksReadyForItems) : (flags_ & ~kInnerChunksReadyForItems);
  }
  AnnounceItems();
}

void Field::NotifyChunks(void* argument) {
  ReaderWriterLock::WriteScope scope(lock_);
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    FieldZone* zone = ZoneOf(n);
    zone->ForEachChunk([argument](FieldChunk* c) { c->Notify(argument); });
    zone->flags_ &= ~(FieldZone::kInnerChunksReady | FieldZone::kInnerChunksReadyForItems);
  }
}

void Field::NotifyChunksRemoval(void* argument) {
  ReaderWriterLock::WriteScope scope(lock_);
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    FieldZone* zone = ZoneOf(n);
    zone->ForEachChunk([argument](FieldChunk* c) { c->NotifyRemoval(argument); });
    zone->flags_ &= ~(FieldZone::kInnerChunksReady | FieldZone::kInnerChunksReadyForItems);
  }
}

bool Field::IsAnyChunkBusy() {
  ReaderWriterLock::ReadScope scope(lock_);
  bool busy = false;
  for (auto* n = zones_.front(); n != nullptr; n = n->next()) {
    ZoneOf(n)->ForEachChunk([&busy](FieldChunk* c) { busy = busy || c->IsBusy(); });
  }
  return busy;
}

bool Field::HasZones() {
  ReaderWriterLock::ReadScope scope(lock_);
  return !zones_.empty();
}

qor::memory::LinearAllocator& Field::scratch() {
  if (scratch_base_ == nullptr && scratch_.Grow(4096)) scratch_base_ = scratch_.current_chunk();
  return scratch_;
}

void Field::ResetScratch() {
  if (scratch_base_ != nullptr) scratch_.Rewind(scratch_base_);
}

}  // namespace zk
