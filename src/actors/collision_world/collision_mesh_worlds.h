#pragma once
// The two collision-mesh worlds of the game: the terrain world (static terrain and gimmick
// meshes: every ground, line, box and sweep query, the camera sweep, the terrain worker)
// and the cling world (the surfaces the hero can climb, also read by sound obstruction).
#include "actors/collision_world/collision_mesh_tree_world.h"

namespace app::actor {

class ActorClingCollision;

class TerrainCollisionWorld : public CollisionMeshTreeWorld {
 public:
  using CollisionMeshTreeWorld::CollisionMeshTreeWorld;
  // A terrain piece or gimmick collision enters under the write lock (an item for a
  // zk::StaticCollision names its shape); false when it cannot (see Insert).
  bool InsertTerrain(CollisionMeshItem* item) { return Insert(item); }
  // The caller holds the write lock; an item the world does not hold is ignored.
  void RemoveTerrain(CollisionMeshItem* item) { Remove(item); }
};

class ClingCollisionWorld : public CollisionMeshTreeWorld {
 public:
  using CollisionMeshTreeWorld::CollisionMeshTreeWorld;
  // Surfaces still held forget the world.
  ~ClingCollisionWorld() override;
  // Under the write lock; the surface then refits its leaf whenever it moves.
  bool InsertCling(ActorClingCollision* cling);
  // The caller holds the write lock.
  void RemoveCling(ActorClingCollision* cling);
};

// Makes both worlds and installs the terrain world as the one terrain queries read.
// False (nothing made) when they exist already or memory runs out.
bool CreateCollisionMeshWorlds(qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator());
// Uninstalls and deletes both; items still held are detached. No query may be running.
void DestroyCollisionMeshWorlds();
// Null before creation and after destruction.
TerrainCollisionWorld* GetTerrainCollisionWorld();
ClingCollisionWorld* GetClingCollisionWorld();

}  // namespace app::actor
