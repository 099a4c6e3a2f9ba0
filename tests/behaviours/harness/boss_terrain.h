#pragma once
// Ground meshes of the terrain collision world for the boss tests: the worlds are made
// with the fixture and each source's triangles are baked as one ground mesh (category 1).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_shape_mesh.h"
#include "support/terrain_course.h"

namespace app::actor::testing {

class BossTerrain {
 public:
  BossTerrain() { created_ = CreateCollisionMeshWorlds(); }
  ~BossTerrain() {
    Clear();
    DestroyCollisionMeshWorlds();
  }
  bool created() const { return created_; }
  void AddGround(const course::Source& s) {
    auto mesh = std::make_unique<zk::CollisionShapeMesh>(course::kGround, qor::memory::GlobalAllocator());
    ASSERT_TRUE(mesh->BuildFromTriangles(s.v.data(), static_cast<uint32_t>(s.v.size() / 3), s.i.data(),
                                         static_cast<uint32_t>(s.i.size())));
    mesh->SetEnabled(true);
    mesh->RefreshTransform();
    items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
    ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(items_.back().get()));
    meshes_.push_back(std::move(mesh));
  }
  void Clear() {
    TerrainCollisionWorld* world = GetTerrainCollisionWorld();
    if (world != nullptr) {
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items_) world->RemoveTerrain(item.get());
    }
    items_.clear();
    meshes_.clear();
  }

 private:
  bool created_ = false;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

}  // namespace app::actor::testing
