#include "scene/meshes/mesh_render_commands.h"

#include "engine/commands/render_command_queue.h"
#include "scene/meshes/mesh.h"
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

// Every primitive block of a mesh object of that kind.
template <class Visit>
void ForEachBlock(uint8_t kind, void* object, Visit visit) {
  switch (kind) {
    case ShapeDescriptor::kStatic:
      visit(static_cast<qor::gfxt::StaticMeshComponent*>(object)->rendering_info());
      break;
    case ShapeDescriptor::kInstanced:
      visit(static_cast<qor::gfxt::ClusterInstanceStaticMeshComponent*>(object)->rendering_info());
      break;
    case ShapeDescriptor::kSkeletal:
      for (MeshRenderingInfo& block : static_cast<qor::gfxt::SkeletalMeshHolder*>(object)->component.blocks()) {
        visit(block);
      }
      break;
    default:
      break;
  }
}

struct DrawMarkCommand {
  ResourceRef node;  // keeps the mesh object alive until the command has run
  uint8_t kind;
  void* object;
  uint8_t value;
  uint8_t enabled;
};

void SetFlag(MeshRenderingInfo& block, uint8_t bit, bool on) {
  block.render_flags = static_cast<uint8_t>(on ? (block.render_flags | bit) : (block.render_flags & ~bit));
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

void PostSetStencilMarkCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t kind, void* mesh_object, bool mark) {
  if (node == nullptr || mesh_object == nullptr) return;
  mirra::PostRenderCommand(DrawMarkCommand{ResourceRef(node), kind, mesh_object, mark ? uint8_t{1} : uint8_t{0}, 0},
                           [](DrawMarkCommand& c) {
                             ForEachBlock(c.kind, c.object, [&](MeshRenderingInfo& block) {
                               SetFlag(block, MeshRenderingInfo::kRenderFlagStencilMark, c.value != 0);
                             });
                           });
}

void PostSetDrawCategoryCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t kind, void* mesh_object,
                                uint8_t category, bool enabled) {
  if (node == nullptr || mesh_object == nullptr) return;
  mirra::PostRenderCommand(
      DrawMarkCommand{ResourceRef(node), kind, mesh_object, category, enabled ? uint8_t{1} : uint8_t{0}},
      [](DrawMarkCommand& c) {
        ForEachBlock(c.kind, c.object, [&](MeshRenderingInfo& block) {
          block.data.separate_depth_stencil = c.value;
          block.dirty = 1;
          SetFlag(block, MeshRenderingInfo::kRenderFlagSeparateDepth, c.enabled != 0);
        });
      });
}

}  // namespace zk
