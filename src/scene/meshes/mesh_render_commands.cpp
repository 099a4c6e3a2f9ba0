#include "scene/meshes/mesh_render_commands.h"

#include "engine/commands/render_command_queue.h"
#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace zk {

namespace {

using qor::gfxt::MeshRenderingInfo;
using qor::gfxt::ResourceRef;

template <class Target, class Value>
struct MeshCommand {
  ResourceRef node;  // keeps the target alive until the command has run
  Target* target;
  Value value;
};

void SetTransform(MeshRenderingInfo& block, const qor::math::Matrix34& world) {
  // SetWorld also raises the dirty byte, keeps two previous copies, sets moved bit 2
  // and stamps the frame.
  block.SetWorld(world);
}

void SetVisible(MeshRenderingInfo& block, uint8_t visible) {
  block.visibility = static_cast<uint8_t>((block.visibility & ~1u) | (visible & 1u));
  block.moved |= 0x2;
}

void SetParameter(MeshRenderingInfo& block, float value) {
  block.data.extra = value;
  block.dirty = 1;
  block.moved |= 0x1;
}

template <class Target, class Value, class Run>
void Post(qor::gfxt::BaseSceneGraphNode* node, Target* target, Value value, Run run) {
  if (target == nullptr) return;
  mirra::PostRenderCommand(MeshCommand<Target, Value>{ResourceRef(node), target, value}, run);
}

}  // namespace

void PostKeepNodeCommand(qor::gfxt::BaseSceneGraphNode* node) {
  if (node != nullptr) mirra::PostRenderCommand(ResourceRef(node), [](ResourceRef&) {});
}

void PostSetNodeMaskCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t value) {
  Post(node, node, value, [](MeshCommand<qor::gfxt::BaseSceneGraphNode, uint8_t>& c) { c.target->mask = c.value; });
}

void PostSetStaticTransformCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                   const qor::math::Matrix34& world) {
  Post(node, component, world, [](MeshCommand<qor::gfxt::StaticMeshComponent, qor::math::Matrix34>& c) {
    SetTransform(c.target->rendering_info(), c.value);
    c.target->mesh_flags |= qor::gfxt::StaticMeshComponent::kBoundsChanged;
  });
}

void PostSetInstancedTransformCommand(qor::gfxt::BaseSceneGraphNode* node,
                                      qor::gfxt::ClusterInstanceStaticMeshComponent* component,
                                      const qor::math::Matrix34& world) {
  using C = qor::gfxt::ClusterInstanceStaticMeshComponent;
  Post(node, component, world, [](MeshCommand<C, qor::math::Matrix34>& c) {
    SetTransform(c.target->rendering_info(), c.value);
    c.target->mesh_flags |= C::kMeshBoundsChanged;
  });
}

void PostSetStaticVisibleCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                 uint8_t visible) {
  Post(node, component, visible, [](MeshCommand<qor::gfxt::StaticMeshComponent, uint8_t>& c) {
    SetVisible(c.target->rendering_info(), c.value);
  });
}

void PostSetInstancedVisibleCommand(qor::gfxt::BaseSceneGraphNode* node,
                                    qor::gfxt::ClusterInstanceStaticMeshComponent* component, uint8_t visible) {
  Post(node, component, visible, [](MeshCommand<qor::gfxt::ClusterInstanceStaticMeshComponent, uint8_t>& c) {
    SetVisible(c.target->rendering_info(), c.value);
  });
}

void PostSetStaticParameterCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                   float value) {
  Post(node, component, value, [](MeshCommand<qor::gfxt::StaticMeshComponent, float>& c) {
    SetParameter(c.target->rendering_info(), c.value);
  });
}

void PostSetSkeletalParameterCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::SkeletalMeshHolder* mesh,
                                     float value) {
  Post(node, mesh, value, [](MeshCommand<qor::gfxt::SkeletalMeshHolder, float>& c) {
    for (MeshRenderingInfo& block : c.target->component.blocks()) SetParameter(block, c.value);
  });
}

}  // namespace zk
