#include "actors/collision_world/actor_cling_collision.h"

#include "actors/collision_world/collision_mesh_worlds.h"
#include "runtime/memory/allocator.h"

namespace app::actor {

ActorClingCollision::ActorClingCollision(zk::CollisionShapeMesh* shape, const ActorClingData& data)
    : item_(shape), data_(data) {
  item_.owner = this;
  if (shape != nullptr) shape->SetUserData(this, shape->GetUserWord());
}

ActorClingCollision::~ActorClingCollision() {
  if (world_ != nullptr) {
    zk::ReaderWriterLock::WriteScope write(world_->lock());
    world_->RemoveCling(this);
  }
  if (item_.mesh != nullptr && item_.mesh->GetUserData() == this) {
    item_.mesh->SetUserData(nullptr, item_.mesh->GetUserWord());
  }
}

void ActorClingCollision::SetTransform(const qor::math::Matrix34& matrix) {
  if (item_.mesh == nullptr) return;
  if (world_ == nullptr) {
    item_.mesh->SetWorldMatrix(matrix, true);
    return;
  }
  // Queries read the shape's matrices and box, and the tree reads its leaf box: both
  // change together, with no query running.
  zk::ReaderWriterLock::WriteScope write(world_->lock());
  item_.mesh->SetWorldMatrix(matrix, true);
  world_->Refit(&item_);
}

void ActorClingCollision::SetEnabled(bool enabled) {
  if (item_.mesh == nullptr) return;
  if (world_ == nullptr) {
    item_.mesh->SetEnabled(enabled);
    return;
  }
  zk::ReaderWriterLock::WriteScope write(world_->lock());
  item_.mesh->SetEnabled(enabled);
}

ActorClingCollision* ActorClingCollision::FromMesh(const zk::CollisionShape* mesh) {
  return mesh != nullptr ? static_cast<ActorClingCollision*>(mesh->GetUserData()) : nullptr;
}

ActorClingCollision* CreateActorClingCollision(zk::CollisionShapeMesh* shape, const ActorClingData& data) {
  if (shape == nullptr) return nullptr;
  return qor::memory::New<ActorClingCollision>(qor::memory::GlobalAllocator(), shape, data);
}

void DestroyActorClingCollision(ActorClingCollision* cling) {
  if (cling != nullptr) qor::memory::Delete(qor::memory::GlobalAllocator(), cling);
}

ClingCollisionWorld::~ClingCollisionWorld() {
  VisitItems([](void*, CollisionMeshItem* item) { static_cast<ActorClingCollision*>(item->owner)->world_ = nullptr; },
             nullptr);
}

bool ClingCollisionWorld::InsertCling(ActorClingCollision* cling) {
  if (cling == nullptr || cling->world_ != nullptr) return false;
  zk::ReaderWriterLock::WriteScope write(lock());
  if (!Insert(&cling->item_)) return false;
  cling->world_ = this;
  return true;
}

void ClingCollisionWorld::RemoveCling(ActorClingCollision* cling) {
  if (cling == nullptr || cling->world_ != this) return;
  Remove(&cling->item_);
  cling->world_ = nullptr;
}

}  // namespace app::actor
