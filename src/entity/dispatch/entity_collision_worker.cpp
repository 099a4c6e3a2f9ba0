#include "entity/dispatch/entity_collision_worker.h"

#include "collision/collision_checker.h"
#include "collision/collision_shape_3d.h"
#include "collision/collision_shape_group.h"
#include "collision/collision_shape_mesh.h"
#include "entity/dispatch/entity_collision_dispatcher.h"
#include "runtime/memory/allocator.h"

namespace core {

namespace {
qor::memory::AllocatorBase* AllocatorOf(const EntityCollisionWorker::CollisionNode* node) {
  return node->allocator != nullptr ? node->allocator : qor::memory::GlobalAllocator();
}
}  // namespace

EntityCollisionWorker::CollisionNode::~CollisionNode() {
  if (shape != nullptr) zk::CollisionChecker::QueueRemove(shape);
}

EntityCollisionWorker::CollisionShape::CollisionShape(EntityCollisionWorker* owner, zk::CollisionShape3D* leaf,
                                                      qor::node::TransformNode* transform)
    : CollisionNode(leaf), node(transform), worker(owner) {
  leaf->SetUserData(static_cast<CollisionNode*>(this), kLeafNodeTag);
  if (transform != nullptr) leaf->SetTransformNode(transform, true);
}

EntityCollisionWorker::~EntityCollisionWorker() {
  // At shut-down the dispatcher may be gone already: then nothing refers to this worker.
  if (EntityCollisionDispatcher* dispatcher = EntityCollisionDispatcher::Get()) {
    dispatcher->ReleaseInstantNodesOf(this);
    dispatcher->RemoveWorker(this);
  }
  while (head != nullptr) {
    CollisionNode* node = head;
    DetachNode(node);
    qor::memory::Delete(AllocatorOf(node), node);
  }
}

EntityCollisionWorker::CollisionNode* EntityCollisionWorker::AddCollisionNode(zk::CollisionShape* shape,
                                                                               qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = qor::memory::GlobalAllocator();
  auto* node = qor::memory::New<CollisionNode>(allocator, shape);
  node->allocator = allocator;
  shape->SetEnabled(true);
  shape->SetActive(true);
  shape->SetUserData(node, kGroupNodeTag);
  AppendNode(node);
  return node;
}

void EntityCollisionWorker::AppendNode(CollisionNode* node) {
  node->prev = tail;
  node->next = nullptr;
  (tail != nullptr ? tail->next : head) = node;
  tail = node;
}

void EntityCollisionWorker::DetachNode(CollisionNode* node) {
  (node->prev != nullptr ? node->prev->next : head) = node->next;
  (node->next != nullptr ? node->next->prev : tail) = node->prev;
  node->prev = node->next = nullptr;
  if (node->shape != nullptr) {
    node->shape->SetEnabled(false);
    node->shape->SetActive(false);
    node->shape->SetUserData(nullptr, node->Tag());
  }
}

void EntityCollisionWorker::RemoveCollisionNode(CollisionNode* node) {
  CollisionNode* found = head;
  while (found != nullptr && found != node) found = found->next;
  if (found == nullptr) return;
  if (node->instant != 0) {
    node->shape->SetEnabled(false);
    node->shape->SetActive(false);
    return;
  }
  if (node->Tag() == kLeafNodeTag) {
    auto* leaf = static_cast<zk::CollisionShape3D*>(node->shape);
    if (zk::CollisionShapeGroup* group = leaf->GetParentGroup()) group->RemoveMember(leaf);
  }
  DetachNode(node);
  qor::memory::Delete(AllocatorOf(node), node);
}

EntityCollisionWorker::CollisionNode* EntityCollisionWorker::FindCollisionNode(int32_t id) const {
  for (CollisionNode* node = head; node != nullptr; node = node->next) {
    if (node->id == id) return node;
  }
  return nullptr;
}

EntityCollisionWorker::CollisionNode* EntityCollisionWorker::NodeOfShape(const zk::CollisionShape* shape) {
  return static_cast<CollisionNode*>(shape->GetUserData());
}

void EntityCollisionWorker::AddInstantCollisionNode(CollisionNode* node, qor::memory::AllocatorBase* allocator) {
  EntityCollisionDispatcher* dispatcher = EntityCollisionDispatcher::Get();
  if (dispatcher == nullptr) return;
  dispatcher->AddInstantNode(this, node, allocator);
  node->instant = 1;
}

bool EntityCollisionWorker::BuildBoxCollisionMesh(zk::CollisionShapeMesh* mesh, const float c[3], const float h[3]) {
  float v[24];
  for (uint32_t i = 0; i < 8; ++i) {
    const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
    const float sy = (i & 4) != 0 ? -1.0f : 1.0f;
    const float sz = (i & 2) != 0 ? -1.0f : 1.0f;
    v[i * 3] = c[0] + sx * h[0];
    v[i * 3 + 1] = c[1] + sy * h[1];
    v[i * 3 + 2] = c[2] + sz * h[2];
  }
  static const uint32_t kIndices[36] = {0, 1, 2, 2, 1, 3, 6, 5, 4, 6, 7, 5, 2, 3, 6, 3, 7, 6,
                                        1, 0, 4, 4, 5, 1, 4, 0, 2, 2, 6, 4, 3, 1, 5, 5, 7, 3};
  return mesh->BuildFromTriangles(v, 8, kIndices, 36);
}

}  // namespace core
