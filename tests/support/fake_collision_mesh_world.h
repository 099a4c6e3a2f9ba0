#pragma once
// A collision-mesh world that tests every mesh it holds: no broad phase, a plain list of
// zk::CollisionShapeMesh shapes changed under the world's write lock.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "collision/collision_shape_mesh.h"
#include "entity/move/collision_mesh_world.h"
#include "runtime/memory/allocator.h"

namespace test_support {

class FakeCollisionMeshWorld : public core::CollisionMeshWorld {
 public:
  // Holds `mesh` (not owned) from now on.
  void Add(zk::CollisionShapeMesh* mesh) {
    zk::ReaderWriterLock::WriteScope write(lock());
    meshes_.push_back(mesh);
  }
  void Remove(zk::CollisionShapeMesh* mesh) {
    zk::ReaderWriterLock::WriteScope write(lock());
    meshes_.erase(std::remove(meshes_.begin(), meshes_.end(), mesh), meshes_.end());
  }
  // Builds an enabled, owned mesh of the triangles with the given categories and holds
  // it; null when the arrays are inconsistent.
  zk::CollisionShapeMesh* AddTriangles(const std::vector<float>& vertices, const std::vector<uint32_t>& indices,
                                       uint64_t category_bits) {
    auto mesh = std::make_unique<zk::CollisionShapeMesh>(category_bits, qor::memory::GlobalAllocator());
    if (!mesh->BuildFromTriangles(vertices.data(), static_cast<uint32_t>(vertices.size() / 3), indices.data(),
                                  static_cast<uint32_t>(indices.size()))) {
      return nullptr;
    }
    mesh->SetEnabled(true);
    mesh->RefreshTransform();
    owned_.push_back(std::move(mesh));
    Add(owned_.back().get());
    return owned_.back().get();
  }

 protected:
  void VisitMeshesInBox(const float*, const float*, MeshVisitor visit, void* context) override {
    for (zk::CollisionShapeMesh* mesh : meshes_) visit(context, mesh);
  }

 private:
  std::vector<zk::CollisionShapeMesh*> meshes_;  // guarded by the world's lock
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> owned_;
};

}  // namespace test_support
