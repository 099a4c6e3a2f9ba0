#pragma once
// A surface the hero can climb: a collision mesh shape (owned by the object that made it)
// with its cling data, kept in the cling world. Moving or switching a surface that is in
// a world happens under the world's write lock, so queries never see it half-changed and
// its leaf in the tree always holds its box.
#include <cstdint>

#include "actors/collision_world/collision_mesh_item.h"
#include "runtime/math/math_types.h"

namespace app::actor {

class ClingCollisionWorld;

struct ActorClingData {
  uint8_t not_climbable = 0;
  uint32_t flag_id = 0;
};

class ActorClingCollision {
 public:
  // The shape's user pointer becomes this surface, so a hit leads back to its data.
  ActorClingCollision(zk::CollisionShapeMesh* shape, const ActorClingData& data);
  // Leaves its world first (under the world's write lock).
  ~ActorClingCollision();
  ActorClingCollision(const ActorClingCollision&) = delete;
  ActorClingCollision& operator=(const ActorClingCollision&) = delete;

  // Places the shape; in a world its leaf and the ancestors take the new box.
  void SetTransform(const qor::math::Matrix34& matrix);
  void SetEnabled(bool enabled);

  zk::CollisionShapeMesh* shape() const { return item_.mesh; }
  const ActorClingData& data() const { return data_; }
  CollisionMeshItem& item() { return item_; }
  ClingCollisionWorld* world() const { return world_; }
  // The surface of a mesh a cling-world query hit; null for null.
  static ActorClingCollision* FromMesh(const zk::CollisionShape* mesh);

 private:
  friend class ClingCollisionWorld;
  CollisionMeshItem item_;
  ActorClingData data_;
  ClingCollisionWorld* world_ = nullptr;
};

// Null when `shape` is null or memory runs out.
ActorClingCollision* CreateActorClingCollision(zk::CollisionShapeMesh* shape, const ActorClingData& data);
void DestroyActorClingCollision(ActorClingCollision* cling);

}  // namespace app::actor
