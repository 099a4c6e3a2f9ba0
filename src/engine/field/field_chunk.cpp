#include "engine/field/field_chunk.h"

#include <algorithm>

#include "engine/field/field.h"
#include "engine/field/field_zone.h"

namespace zk {

namespace {

using ChunkNode = FieldItem::ChunkNode;

ChunkNode* ChunkNodeOf(util::DoublyLinkedList::Node* link) {
  return static_cast<util::OwnedLink<ChunkNode>*>(link)->owner();
}

}  // namespace

FieldChunk::FieldChunk(FieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3]) : zone_(zone) {
  for (int a = 0; a < 3; ++a) {
    cell_[a] = cell[a];
    min_[a] = min[a];
    max_[a] = max[a];
  }
}

FieldChunk::~FieldChunk() { ReleaseItems(); }

bool FieldChunk::Poll() {
  const bool done = poll_ == nullptr || (this->*poll_)();
  flags_ = done ? (flags_ | kPollDone) : (flags_ & ~kPollDone);
  return done;
}

void FieldChunk::Step(bool down) {
  const int32_t from = level_;
  const int32_t to = down ? from - 1 : from + 1;
  if (to < 0 || to > 4) return;
  level_ = to;
  switch (from * 10 + to) {
    case 1:  // 0 -> 1
      StepLevel1(false);
      poll_ = &FieldChunk::PollStep1;
      break;
    case 12:
      StepLevel2(false);
      poll_ = &FieldChunk::PollStep2;
      break;
    case 23: {
      const float origin[3] = {(min_[0] + max_[0]) * 0.5f, (min_[1] + max_[1]) * 0.5f, (min_[2] + max_[2]) * 0.5f};
      if (tree_ == nullptr) tree_ = qor::memory::New<Tree>(zone_->allocator_, origin, zone_->allocator_);
      StepLevel3(false);
      poll_ = &FieldChunk::PollStep3;
      break;
    }
    case 34:
      MarkResidentsInRange();
      // The first level-4 poll gives the residents their distance levels.
      flags_ |= kNewItems;
      StepLevel4(false);
      poll_ = &FieldChunk::PollStep4;
      break;
    case 43:
      MarkResidentsOutOfRange();
      StepLevel3(true);
      poll_ = &FieldChunk::PollStep3;
      break;
    case 32:
      DropTree();
      StepLevel2(true);
      poll_ = &FieldChunk::PollStep2;
      break;
    case 21:
      StepLevel1(true);
      poll_ = &FieldChunk::PollStep1;
      break;
    default:  // 1 -> 0: no work, the poll stays
      break;
  }
  flags_ = poll_ == nullptr ? (flags_ | kPollDone) : (flags_ & ~kPollDone);
}

bool FieldChunk::PollStep3() {
  TakeInItems(false);
  return PollLevel3();
}

bool FieldChunk::PollStep4() {
  TakeInItems(true);
  if ((flags_ & kNewItems) != 0 || (zone_->flags() & FieldZone::kFocusMoved) != 0) RefreshItemLevels();
  return PollLevel4();
}

bool FieldChunk::LinkItem(FieldItem* item) {
  auto* free = item->chunk_free_.front();
  if (free == nullptr) return false;
  auto* node = static_cast<ChunkNode*>(free);
  node->chunk = this;
  item->chunk_used_.PushBack(node);
  intake_.PushBack(&node->chunk_link);
  return true;
}

void FieldChunk::TakeInItems(bool announce) {
  Field* field = zone_->field();
  bool queued = false;
  while (!intake_.empty()) {
    ChunkNode* node = ChunkNodeOf(intake_.front());
    resident_.PushBack(&node->chunk_link);
    FieldItem* item = node->item;
    if (announce) field->MarkInRange(item, 0);
    if (tree_ != nullptr && !item->item()->IsExcludedFromTree(field, list_kind_)) {
      if (FieldItem::TreeNode* t = item->TreeNodeIn(tree_)) {
        if (t->node->RefitLeaf()) {
          tree_->QueueRebalance(t->node);
          queued = true;
        }
      } else if (auto* free = item->tree_free_.front()) {
        t = static_cast<util::OwnedLink<FieldItem::TreeNode>*>(free)->owner();
        item->tree_used_.PushBack(&t->item_link);
        tree_->Insert(t);
      }
    }
    flags_ |= kNewItems;
  }
  if (queued) tree_->Rebalance();
}

void FieldChunk::RefreshItemLevels() {
  flags_ &= ~kNewItems;
  if (tree_ == nullptr || tree_->item_count() == 0) return;
  Field* field = zone_->field();
  const float* origin = tree_->origin();
  const float radius_squared = Field::kItemRangeRadius * Field::kItemRangeRadius;
  AABBTreePickupContainerAllocator<Field::PickupData> allocator(&field->scratch());
  for (int pass = 0; pass < 2; ++pass) {
    const float* focus = pass == 0 ? zone_->previous_focus() : zone_->focus();
    const float point[3] = {focus[0] - origin[0], focus[1] - origin[1], focus[2] - origin[2]};
    Field::PickupList list(&allocator);
    tree_->QuerySweep(list, point, radius_squared, nullptr);
    for (const Field::PickupData& p : list) {
      int8_t level = 0;
      if (pass == 1) {
        const float d = p.distance;
        level = d <= 20.0f ? 4 : d <= 40.0f ? 3 : d <= 60.0f ? 2 : d <= 80.0f ? 1 : 0;
      }
      field->MarkInRange(p.item->item, level);
    }
  }
  field->ResetScratch();
}

void FieldChunk::MarkResidentsInRange() {
  Field* field = zone_->field();
  for (auto* n = resident_.front(); n != nullptr; n = n->next()) field->MarkInRange(ChunkNodeOf(n)->item, 0);
}

void FieldChunk::MarkResidentsOutOfRange() {
  Field* field = zone_->field();
  for (auto* n = resident_.front(); n != nullptr; n = n->next()) {
    FieldItem* item = ChunkNodeOf(n)->item;
    if (!item->HeldByLevel4ChunkOtherThan(this)) field->MarkOutOfRange(item);
  }
}

void FieldChunk::DropTree() {
  for (auto* n = resident_.front(); n != nullptr; n = n->next()) {
    FieldItem* item = ChunkNodeOf(n)->item;
    if (tree_ == nullptr) break;
    if (FieldItem::TreeNode* t = item->TreeNodeIn(tree_)) {
      Tree::Remove(t);
      item->tree_free_.PushBack(&t->item_link);
    }
  }
  // Residents go back to intake ahead of any newer intake, in their order.
  util::DoublyLinkedList newer;
  newer.TakeAll(intake_);
  intake_.TakeAll(resident_);
  intake_.TakeAll(newer);
  if (tree_ != nullptr) {
    qor::memory::Delete(zone_->allocator_, tree_);
    tree_ = nullptr;
  }
}

void FieldChunk::ReleaseItems() {
  if (level_ == 4) MarkResidentsOutOfRange();
  for (util::DoublyLinkedList* list : {&intake_, &resident_}) {
    while (!list->empty()) {
      ChunkNode* node = ChunkNodeOf(list->front());
      node->item->ReleaseChunkNode(node);
    }
  }
  if (tree_ != nullptr) {
    qor::memory::Delete(zone_->allocator_, tree_);
    tree_ = nullptr;
  }
}

}  // namespace zk
