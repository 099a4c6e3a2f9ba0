#include "scene/meshes/scene_graph_mesh_node.h"

#include "runtime/memory/allocator.h"

namespace zk {

namespace {

using qor::gfxt::RenderingObjectGroup;

constexpr uint8_t kChanged = 0x20;

template <class Node>
Node* Create(qor::gfxt::ResourceRef* out, qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = qor::memory::GlobalAllocator();
  Node* node = qor::memory::New<Node>(allocator, allocator);
  out->Assign(node);
  return node;
}

// The component's moved bit 0 becomes its bounds-dirty flag.
template <class Component>
void TakeMoved(Component& c, uint8_t moved_bit) {
  if (c.mesh_flags & moved_bit) {
    c.flags |= RenderingObjectGroup::kWorldBoundsStale;
    c.mesh_flags = static_cast<uint8_t>(c.mesh_flags & ~moved_bit);
  }
}

}  // namespace

template <>
void SceneGraphMeshNodeOf<qor::gfxt::StaticMeshComponent>::OnUpdate() {
  qor::gfxt::StaticMeshComponent* c = resource.mesh;
  if (c == nullptr) return;
  TakeMoved(*c, qor::gfxt::StaticMeshComponent::kBoundsChanged);
  const qor::gfxt::MeshRenderingInfo& block = c->rendering_info();
  if (!block.created || block.dirty || c->uses_material_constants != 0) c->flags |= kChanged;
  c->uses_material_constants = 0;
}

template <>
void SceneGraphMeshNodeOf<qor::gfxt::ClusterInstanceStaticMeshComponent>::OnUpdate() {
  qor::gfxt::ClusterInstanceStaticMeshComponent* c = resource.mesh;
  if (c == nullptr) return;
  using C = qor::gfxt::ClusterInstanceStaticMeshComponent;
  c->flags = static_cast<uint8_t>((c->flags & ~RenderingObjectGroup::kWorldBoundsStale) |
                                  ((c->mesh_flags & C::kMeshBoundsChanged) ? RenderingObjectGroup::kWorldBoundsStale : 0));
  c->mesh_flags = static_cast<uint8_t>(c->mesh_flags & ~C::kMeshBoundsChanged);
  c->flags |= kChanged;
}

template <>
void SceneGraphMeshNodeOf<qor::gfxt::SkeletalMeshHolder>::OnUpdate() {
  if (resource.mesh != nullptr) resource.mesh->OnNodeUpdate();
}

StaticMeshSceneNode* SceneGraphMeshNode::CreateStatic(qor::gfxt::ResourceRef* out,
                                                      qor::memory::AllocatorBase* allocator) {
  return Create<StaticMeshSceneNode>(out, allocator);
}

SkeletalMeshSceneNode* SceneGraphMeshNode::CreateSkeletal(qor::gfxt::ResourceRef* out,
                                                          qor::memory::AllocatorBase* allocator) {
  return Create<SkeletalMeshSceneNode>(out, allocator);
}

InstancedMeshSceneNode* SceneGraphMeshNode::CreateInstanced(qor::gfxt::ResourceRef* out,
                                                            qor::memory::AllocatorBase* allocator) {
  return Create<InstancedMeshSceneNode>(out, allocator);
}

}  // namespace zk
