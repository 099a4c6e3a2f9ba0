#include "actors/collision_world/collision_mesh_worlds.h"

#include "entity/move/terrain_collision_worker.h"

namespace app::actor {
namespace {

struct Worlds {
  qor::memory::AllocatorBase* allocator = nullptr;
  TerrainCollisionWorld* terrain = nullptr;
  ClingCollisionWorld* cling = nullptr;
};
Worlds g_worlds;

}  // namespace

bool CreateCollisionMeshWorlds(qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr || g_worlds.terrain != nullptr) return false;
  auto* terrain = qor::memory::New<TerrainCollisionWorld>(allocator, allocator);
  auto* cling = terrain != nullptr ? qor::memory::New<ClingCollisionWorld>(allocator, allocator) : nullptr;
  if (cling == nullptr) {
    if (terrain != nullptr) qor::memory::Delete(allocator, terrain);
    return false;
  }
  g_worlds = Worlds{allocator, terrain, cling};
  core::SetTerrainCollisionWorld(terrain);
  return true;
}

void DestroyCollisionMeshWorlds() {
  if (g_worlds.terrain == nullptr) return;
  if (core::TerrainCollisionWorld() == g_worlds.terrain) core::SetTerrainCollisionWorld(nullptr);
  qor::memory::Delete(g_worlds.allocator, g_worlds.cling);
  qor::memory::Delete(g_worlds.allocator, g_worlds.terrain);
  g_worlds = Worlds{};
}

TerrainCollisionWorld* GetTerrainCollisionWorld() { return g_worlds.terrain; }
ClingCollisionWorld* GetClingCollisionWorld() { return g_worlds.cling; }

}  // namespace app::actor
