#pragma once
// Intrusively reference-counted scene-graph nodes, the references that hold them and the
// doubly linked node lists of a scene graph. Counts change atomically because owners on
// other threads hold references; the links themselves are touched only at the hand-over.
#include <atomic>
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::gfxt {

class BaseSceneGraphNode;
class RenderingObjectGroup;

// A pointer that holds one count of its node.
class ResourceRef {
 public:
  ResourceRef() = default;
  explicit ResourceRef(BaseSceneGraphNode* node) { Assign(node); }
  ResourceRef(const ResourceRef& other) { Assign(other.node_); }
  ResourceRef(ResourceRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  ResourceRef& operator=(const ResourceRef& other) {
    Assign(other.node_);
    return *this;
  }
  ResourceRef& operator=(ResourceRef&& other) noexcept;
  ~ResourceRef() { Release(); }

  // Adds a count to `node`, then lets go of the node held before.
  void Assign(BaseSceneGraphNode* node);
  void Assign(const ResourceRef& source) { Assign(source.node_); }
  void Release();

  BaseSceneGraphNode* get() const { return node_; }
  BaseSceneGraphNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  BaseSceneGraphNode* node_ = nullptr;
};

class BaseSceneGraphNode {
 public:
  // Which of a scene graph's lists holds the node.
  enum ListId : uint8_t { kNoList = 0, kActiveList, kPendingList, kUpdateList };

  explicit BaseSceneGraphNode(memory::AllocatorBase* from = nullptr) : allocator(from) {}
  // Releases next, then prev.
  virtual ~BaseSceneGraphNode();
  BaseSceneGraphNode(const BaseSceneGraphNode&) = delete;
  BaseSceneGraphNode& operator=(const BaseSceneGraphNode&) = delete;

  // Runs when the node is activated and, for update-every-frame nodes, at every Update.
  virtual void OnUpdate() {}
  virtual RenderingObjectGroup* GetRenderingObject() = 0;

  void AddReference() { ref_count.fetch_add(1, std::memory_order_relaxed); }
  // At the last count the node is destroyed and freed to its allocator (or deleted).
  void ReleaseReference();

  ResourceRef prev;
  ResourceRef next;
  std::atomic<uint32_t> ref_count{0};
  memory::AllocatorBase* allocator;
  uint8_t mask = 255;
  uint8_t update_every_frame = 0;
  uint8_t list = kNoList;  // written by the scene graph's lists only
};

// Node subclasses hold their resource and rendering object.
template <class Resource>
class SceneGraphNode : public BaseSceneGraphNode {
 public:
  using BaseSceneGraphNode::BaseSceneGraphNode;
  RenderingObjectGroup* GetRenderingObject() override { return resource.GetRenderingObject(); }
  Resource resource;
};

struct SceneNodeList {
  ResourceRef head;
  ResourceRef tail;
  uint32_t count = 0;

  void PushBack(BaseSceneGraphNode* node);
  // The node must be on this list.
  void Remove(BaseSceneGraphNode* node);
  void Clear();
  ResourceRef GetHead() const { return head; }
  bool empty() const { return count == 0; }
};

}  // namespace qor::gfxt
