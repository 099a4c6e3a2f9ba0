#pragma once
// Scene-graph nodes over the engine's mesh components: a small holder of the mesh object
// with a deleter that runs when the node dies (the engine mesh releases its shape
// through it), and one node class per component kind whose per-frame hook raises the
// component's bounds-dirty and changed flags.
#include <cstdint>

#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/nodes/scene_graph_node.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace zk {

template <class T>
class SceneGraphMeshResource {
 public:
  using Deleter = void (*)(void* argument);

  SceneGraphMeshResource() = default;
  virtual ~SceneGraphMeshResource() {
    if (deleter != nullptr) deleter(argument);
  }
  SceneGraphMeshResource(const SceneGraphMeshResource&) = delete;
  SceneGraphMeshResource& operator=(const SceneGraphMeshResource&) = delete;

  qor::gfxt::RenderingObjectGroup* GetRenderingObject();

  T* mesh = nullptr;  // not owned by the holder: the deleter disposes of it
  uint8_t update_every_frame = 0;
  Deleter deleter = nullptr;
  void* argument = nullptr;
};

template <>
inline qor::gfxt::RenderingObjectGroup* SceneGraphMeshResource<qor::gfxt::StaticMeshComponent>::GetRenderingObject() {
  return mesh;
}
template <>
inline qor::gfxt::RenderingObjectGroup*
SceneGraphMeshResource<qor::gfxt::ClusterInstanceStaticMeshComponent>::GetRenderingObject() {
  return mesh;
}
template <>
inline qor::gfxt::RenderingObjectGroup* SceneGraphMeshResource<qor::gfxt::SkeletalMeshHolder>::GetRenderingObject() {
  return mesh != nullptr ? &mesh->component : nullptr;
}

template <class T>
class SceneGraphMeshNodeOf : public qor::gfxt::SceneGraphNode<SceneGraphMeshResource<T>> {
 public:
  using qor::gfxt::SceneGraphNode<SceneGraphMeshResource<T>>::SceneGraphNode;
  void OnUpdate() override;
};

// Static: the moved bit becomes bounds-dirty; changed unless the block is created and
// clean and no material constants changed. Instanced: bounds-dirty follows the moved
// bit, always changed. Skeletal: the holder's node update.
template <>
void SceneGraphMeshNodeOf<qor::gfxt::StaticMeshComponent>::OnUpdate();
template <>
void SceneGraphMeshNodeOf<qor::gfxt::ClusterInstanceStaticMeshComponent>::OnUpdate();
template <>
void SceneGraphMeshNodeOf<qor::gfxt::SkeletalMeshHolder>::OnUpdate();

using StaticMeshSceneNode = SceneGraphMeshNodeOf<qor::gfxt::StaticMeshComponent>;
using SkeletalMeshSceneNode = SceneGraphMeshNodeOf<qor::gfxt::SkeletalMeshHolder>;
using InstancedMeshSceneNode = SceneGraphMeshNodeOf<qor::gfxt::ClusterInstanceStaticMeshComponent>;

// Node construction: a node from `allocator` (the global allocator when null) with an
// empty holder, mask 255, held by `out`. Null when memory runs out.
struct SceneGraphMeshNode {
  static StaticMeshSceneNode* CreateStatic(qor::gfxt::ResourceRef* out, qor::memory::AllocatorBase* allocator);
  static SkeletalMeshSceneNode* CreateSkeletal(qor::gfxt::ResourceRef* out, qor::memory::AllocatorBase* allocator);
  static InstancedMeshSceneNode* CreateInstanced(qor::gfxt::ResourceRef* out, qor::memory::AllocatorBase* allocator);
};

}  // namespace zk
