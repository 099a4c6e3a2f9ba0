#pragma once
// A participant in collision dispatch: it owns collision nodes, each wrapping one shape of
// the collision checker, and receives the typed contacts the dispatcher makes from the
// checker's shape pairs. A shape's user pointer is its node and its user word tags the
// node's class.
#include <cstdint>

namespace qor::node {
class TransformNode;
}
namespace qor::memory {
class AllocatorBase;
}
namespace zk {
class CollisionShape;
class CollisionShape3D;
class CollisionShapeMesh;
}  // namespace zk

namespace core {

class EntityCollisionWorker;

// Tags written as the shape's user word.
inline constexpr uint32_t kLeafNodeTag = 0xF5E8751Du;   // NameHash("EntityCollisionWorker::CollisionShape")
inline constexpr uint32_t kGroupNodeTag = 0x5F4DB37Du;  // NameHash("EntityCollisionWorker::CollisionNode")

// Scratch handed to OnCollision: the workers this contact concerns, at most eight.
struct CollisionPairRecord {
  static constexpr uint32_t kCapacity = 8;
  // False (and nothing kept) once the record is full.
  bool Append(EntityCollisionWorker* worker) {
    if (count >= kCapacity) return false;
    workers[count++] = worker;
    return true;
  }
  EntityCollisionWorker* workers[kCapacity] = {};
  uint32_t count = 0;
};

class EntityCollisionWorker {
 public:
  class CollisionParameter {
   public:
    virtual ~CollisionParameter() = default;
    virtual void Apply() = 0;
  };

  // One shape of the worker. The node owns the shape: its destruction queues the shape's
  // removal from the collision checker.
  class CollisionNode {
   public:
    explicit CollisionNode(zk::CollisionShape* owned_shape) : shape(owned_shape) {}
    virtual ~CollisionNode();
    CollisionNode(const CollisionNode&) = delete;
    CollisionNode& operator=(const CollisionNode&) = delete;
    // The tag of this node's class on its shape.
    virtual uint32_t Tag() const { return kGroupNodeTag; }

    CollisionNode* prev = nullptr;
    CollisionNode* next = nullptr;
    zk::CollisionShape* shape;
    // Where the node goes back when deleted (the global allocator when null).
    qor::memory::AllocatorBase* allocator = nullptr;
    int32_t id = 0;
    uint8_t instant = 0;
  };

  // A leaf shape bound to a transform node (the shape follows its world transform); the
  // only kind of node a reported pair names.
  class CollisionShape : public CollisionNode {
   public:
    CollisionShape(EntityCollisionWorker* owner, zk::CollisionShape3D* shape, qor::node::TransformNode* node);
    uint32_t Tag() const override { return kLeafNodeTag; }

    qor::node::TransformNode* node;
    EntityCollisionWorker* worker;
  };

  EntityCollisionWorker() = default;
  // Releases its pending instant nodes and leaves the processed list of the dispatcher,
  // when one exists; then deletes its nodes.
  virtual ~EntityCollisionWorker();
  EntityCollisionWorker(const EntityCollisionWorker&) = delete;
  EntityCollisionWorker& operator=(const EntityCollisionWorker&) = delete;

  // Once per contact on worker A; the worker may name workers in the record.
  virtual void OnCollision(CollisionPairRecord* record, uint32_t kind, EntityCollisionWorker* other,
                           CollisionNode* other_node, CollisionNode* own_node, const float* point,
                           uint32_t phase) = 0;
  // Once per frame for each touched worker, serially.
  virtual void ProcessContacts() = 0;
  // At the next frame's dispatch, in parallel with other workers.
  virtual void ClearContacts() = 0;

  // Wraps a group shape: enabled, activated, tagged, appended.
  CollisionNode* AddCollisionNode(zk::CollisionShape* shape, qor::memory::AllocatorBase* allocator);
  // Appends a node made by the game (a leaf CollisionShape from qor::memory::New on the
  // node's allocator).
  void AppendNode(CollisionNode* node);
  // Nothing when the node is not the worker's; an instant node only has its shape
  // deactivated (the dispatcher deletes it).
  void RemoveCollisionNode(CollisionNode* node);
  CollisionNode* FindCollisionNode(int32_t id) const;
  static CollisionNode* NodeOfShape(const zk::CollisionShape* shape);
  // The node takes part in one checker update and is released after the next dispatch.
  void AddInstantCollisionNode(CollisionNode* node, qor::memory::AllocatorBase* allocator);
  // An axis-aligned box as 12 triangles.
  static bool BuildBoxCollisionMesh(zk::CollisionShapeMesh* mesh, const float centre[3], const float half[3]);

  // Unlinks the node, deactivates and untags its shape; the caller deletes it.
  void DetachNode(CollisionNode* node);

  CollisionNode* head = nullptr;
  CollisionNode* tail = nullptr;
  uint8_t queued = 0;
};

}  // namespace core
