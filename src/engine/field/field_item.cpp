#include "engine/field/field_item.h"

#include <new>

#include "engine/field/field_chunk.h"

namespace zk {

FieldItem::FieldItem(IFieldItem* item, uint32_t zone_id) : item_(item), zone_id_(zone_id) { item_->field_item_ = this; }

FieldItem::~FieldItem() {
  ReleaseNodes();
  FreeNodeArrays();
  if (item_ != nullptr && item_->field_item_ == this) item_->field_item_ = nullptr;
}

void FieldItem::Release(qor::memory::AllocatorBase* allocator) {
  if (references_ > 1) {
    --references_;
    return;
  }
  if (item_ != nullptr) item_->field_item_ = nullptr;
  qor::memory::Delete(allocator, this);
}

FieldItem::TreeNode* FieldItem::TreeNodeIn(const Tree* tree) const {
  for (auto* n = tree_used_.front(); n != nullptr; n = n->next()) {
    TreeNode* t = static_cast<util::OwnedLink<TreeNode>*>(n)->owner();
    if (t->tree == tree) return t;
  }
  return nullptr;
}

bool FieldItem::HeldByLevel4ChunkOtherThan(const FieldChunk* except) const {
  for (auto* n = chunk_used_.front(); n != nullptr; n = n->next()) {
    const FieldChunk* chunk = static_cast<const ChunkNode*>(n)->chunk;
    if (chunk != except && chunk->level() == 4) return true;
  }
  return false;
}

bool FieldItem::ReserveNodes(uint32_t count, qor::memory::AllocatorBase* allocator) {
  if (count <= node_capacity_ && chunk_array_ != nullptr) return true;
  FreeNodeArrays();
  auto* chunks = static_cast<ChunkNode*>(allocator->Allocate(uint64_t{count} * sizeof(ChunkNode), 0));
  auto* trees = static_cast<TreeNode*>(allocator->Allocate(uint64_t{count} * sizeof(TreeNode), 0));
  if (chunks == nullptr || trees == nullptr) {
    if (chunks != nullptr) allocator->Free(chunks);
    if (trees != nullptr) allocator->Free(trees);
    return false;
  }
  node_allocator_ = allocator;
  chunk_array_ = chunks;
  tree_array_ = trees;
  node_capacity_ = count;
  for (uint32_t i = 0; i < count; ++i) {
    ChunkNode* c = ::new (&chunks[i]) ChunkNode();
    c->item = this;
    chunk_free_.PushBack(c);
    TreeNode* t = ::new (&trees[i]) TreeNode();
    t->item = this;
    tree_free_.PushBack(&t->item_link);
  }
  return true;
}

void FieldItem::FreeNodeArrays() {
  if (chunk_array_ == nullptr) return;
  ReleaseNodes();
  for (uint32_t i = 0; i < node_capacity_; ++i) {
    chunk_array_[i].~ChunkNode();
    tree_array_[i].~TreeNode();
  }
  node_allocator_->Free(chunk_array_);
  node_allocator_->Free(tree_array_);
  chunk_array_ = nullptr;
  tree_array_ = nullptr;
  node_capacity_ = 0;
}

void FieldItem::ReleaseChunkNode(ChunkNode* node) {
  FieldChunk* chunk = node->chunk;
  if (chunk != nullptr && chunk->tree() != nullptr) {
    if (TreeNode* t = TreeNodeIn(chunk->tree())) {
      Tree::Remove(t);
      tree_free_.PushBack(&t->item_link);
    }
  }
  node->chunk_link.Unlink();
  node->chunk = nullptr;
  chunk_free_.PushBack(node);
}

void FieldItem::ReleaseNodes() {
  while (!chunk_used_.empty()) ReleaseChunkNode(static_cast<ChunkNode*>(chunk_used_.front()));
  // Tree nodes always belong to a chunk node's chunk; any left over are taken out too.
  while (!tree_used_.empty()) {
    TreeNode* t = static_cast<util::OwnedLink<TreeNode>*>(tree_used_.front())->owner();
    Tree::Remove(t);
    tree_free_.PushBack(&t->item_link);
  }
  cells_[0] = kNoCell;
}

}  // namespace zk
