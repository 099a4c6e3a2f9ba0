#include "scene/nodes/scene_graph_node.h"

#include <utility>

namespace qor::gfxt {

ResourceRef& ResourceRef::operator=(ResourceRef&& other) noexcept {
  if (this != &other) {
    BaseSceneGraphNode* old = node_;
    node_ = std::exchange(other.node_, nullptr);
    if (old != nullptr) old->ReleaseReference();
  }
  return *this;
}

void ResourceRef::Assign(BaseSceneGraphNode* node) {
  if (node != nullptr) node->AddReference();
  BaseSceneGraphNode* old = std::exchange(node_, node);
  if (old != nullptr) old->ReleaseReference();
}

void ResourceRef::Release() {
  BaseSceneGraphNode* old = std::exchange(node_, nullptr);
  if (old != nullptr) old->ReleaseReference();
}

BaseSceneGraphNode::~BaseSceneGraphNode() {
  next.Release();
  prev.Release();
}

void BaseSceneGraphNode::ReleaseReference() {
  if (ref_count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (allocator != nullptr) {
    memory::Delete(allocator, this);
  } else {
    delete this;
  }
}

void SceneNodeList::PushBack(BaseSceneGraphNode* node) {
  if (count == 0) {
    head.Assign(node);
    tail.Assign(node);
  } else {
    tail->next.Assign(node);
    node->prev.Assign(tail);
    tail.Assign(node);
  }
  ++count;
}

void SceneNodeList::Remove(BaseSceneGraphNode* node) {
  // Hold the node while its links are rewritten: the list may own its last count.
  ResourceRef keep(node);
  if (head.get() == node) {
    head.Assign(node->next);
    if (head) head->prev.Release();
    if (!head) tail.Release();
  } else {
    node->prev->next.Assign(node->next);
    if (node->next) {
      node->next->prev.Assign(node->prev);
    } else {
      tail.Assign(node->prev);
    }
  }
  node->prev.Release();
  node->next.Release();
  --count;
}

void SceneNodeList::Clear() {
  while (head) Remove(head.get());
  count = 0;
  head.Release();
  tail.Release();
}

}  // namespace qor::gfxt
