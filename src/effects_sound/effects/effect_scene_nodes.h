#pragma once
// Scene nodes that wrap an effect mesh: a dynamic quad mesh (quad emitters) or a skeletal
// mesh holder (model emitters). Nodes are counted objects; the instance that registers a
// node and every queued command that names it each hold a reference.
#include <cstdint>

#include "runtime/memory/allocator.h"
#include "scene/nodes/scene_graph_node.h"

namespace qor::gfxt {

class DynamicMeshComponent;
class SkeletalMeshHolder;
class RenderingObjectGroup;

template <class Mesh>
struct SceneGraphNodeMeshPolicy;

template <>
struct SceneGraphNodeMeshPolicy<DynamicMeshComponent> {
  DynamicMeshComponent* mesh = nullptr;
  uint8_t bound = 0;
  RenderingObjectGroup* GetRenderingObject() const;
  // Publishes the written geometry, draws it from index 0 and marks the mesh changed.
  void Update();
};

template <>
struct SceneGraphNodeMeshPolicy<SkeletalMeshHolder> {
  SkeletalMeshHolder* mesh = nullptr;
  uint8_t bound = 0;
  RenderingObjectGroup* GetRenderingObject() const;
  // Packs changed bone palettes and marks the mesh changed.
  void Update();
};

// A mesh node: updated every frame while it is in a graph.
template <class Mesh>
class EffectMeshSceneNode final : public SceneGraphNode<SceneGraphNodeMeshPolicy<Mesh>> {
 public:
  explicit EffectMeshSceneNode(memory::AllocatorBase* from) : SceneGraphNode<SceneGraphNodeMeshPolicy<Mesh>>(from) {
    this->update_every_frame = 1;
  }
  void OnUpdate() override {
    if (this->resource.bound != 0) this->resource.Update();
  }
  // Stores the mesh and marks it bound.
  void Attach(Mesh* mesh) {
    this->resource.mesh = mesh;
    this->resource.bound = mesh != nullptr ? 1 : 0;
  }
  Mesh* mesh() const { return this->resource.mesh; }
};

using DynamicMeshSceneNode = EffectMeshSceneNode<DynamicMeshComponent>;
using SkeletalMeshSceneNode = EffectMeshSceneNode<SkeletalMeshHolder>;

// A node from the allocator with one reference held by the caller (null when out of
// memory).
DynamicMeshSceneNode* CreateDynamicMeshNode(memory::AllocatorBase* allocator);
SkeletalMeshSceneNode* CreateSkeletalMeshNode(memory::AllocatorBase* allocator);

// Draw range of `count` vertices by topology: whole triangles, whole lines, six indices
// per quad, 0 for anything else.
uint32_t IndexCountForVertices(uint32_t topology, uint32_t count);

}  // namespace qor::gfxt
