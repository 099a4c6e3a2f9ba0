#include "effects_sound/effects/effect_scene_nodes.h"

#include <new>

#include "scene/meshes/dynamic_mesh.h"
#include "scene/meshes/skeletal_mesh.h"

namespace qor::gfxt {

namespace {

constexpr uint8_t kChanged = 0x20;

template <class Node>
Node* CreateNode(memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = memory::GlobalAllocator();
  void* p = allocator->Allocate(sizeof(Node), alignof(Node));
  if (p == nullptr) return nullptr;
  Node* node = ::new (p) Node(allocator);
  node->AddReference();
  return node;
}

}  // namespace

uint32_t IndexCountForVertices(uint32_t topology, uint32_t count) {
  switch (topology) {
    case DynamicGeometryBuffer::kTriangles:
      return count - count % 3;
    case DynamicGeometryBuffer::kLines:
      return count & ~1u;
    case DynamicGeometryBuffer::kQuads:
      return count / 4 * 6;
    default:
      return 0;
  }
}

RenderingObjectGroup* SceneGraphNodeMeshPolicy<DynamicMeshComponent>::GetRenderingObject() const { return mesh; }

void SceneGraphNodeMeshPolicy<DynamicMeshComponent>::Update() {
  DynamicGeometryBuffer& g = mesh->geometry();
  // Nothing written since the last swap: the published geometry stays drawn as it is.
  if ((g.flags & DynamicGeometryBuffer::kSwapPending) == 0) return;
  g.SetDrawCount(g.halves[g.write_half()].vertex_count);
  g.Swap();
  CallableRenderingObject& item = mesh->item();
  item.start_index = 0;
  item.index_count = IndexCountForVertices(g.topology, g.halves[g.read_half()].draw_count);
  mesh->flags |= kChanged;
}

RenderingObjectGroup* SceneGraphNodeMeshPolicy<SkeletalMeshHolder>::GetRenderingObject() const {
  return mesh != nullptr ? &mesh->component : nullptr;
}

void SceneGraphNodeMeshPolicy<SkeletalMeshHolder>::Update() {
  mesh->OnNodeUpdate();
  mesh->component.flags |= kChanged;
}

DynamicMeshSceneNode* CreateDynamicMeshNode(memory::AllocatorBase* allocator) {
  return CreateNode<DynamicMeshSceneNode>(allocator);
}

SkeletalMeshSceneNode* CreateSkeletalMeshNode(memory::AllocatorBase* allocator) {
  return CreateNode<SkeletalMeshSceneNode>(allocator);
}

}  // namespace qor::gfxt
