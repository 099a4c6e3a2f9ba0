#pragma once
// The render commands that carry an engine mesh's per-frame changes to its component:
// node mask, world matrix, visibility and parameter. Each command holds a reference to
// the mesh's scene-graph node, so the component (which dies with the node) outlives
// every command posted for it. They run at the next hand-over in posting order.
#include <cstdint>

#include "runtime/math/math_types.h"
#include "scene/nodes/scene_graph_node.h"

namespace qor::gfxt {
class StaticMeshComponent;
class ClusterInstanceStaticMeshComponent;
class SkeletalMeshHolder;
}  // namespace qor::gfxt

namespace zk {

// Holds the node until the commands posted before it on this thread have run: the
// component's own commands (a level marked ready, a skeletal model's moves) carry plain
// pointers into objects that die with the node.
void PostKeepNodeCommand(qor::gfxt::BaseSceneGraphNode* node);
// node mask = value
void PostSetNodeMaskCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t value);
// The primitive block's world, its dirty byte, previous copies, moved bit 2 and frame
// stamp; the component's moved bit 0.
void PostSetStaticTransformCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                   const qor::math::Matrix34& world);
void PostSetInstancedTransformCommand(qor::gfxt::BaseSceneGraphNode* node,
                                      qor::gfxt::ClusterInstanceStaticMeshComponent* component,
                                      const qor::math::Matrix34& world);
// Bit 0 of the block's visibility = visible; moved bit 1.
void PostSetStaticVisibleCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                 uint8_t visible);
void PostSetInstancedVisibleCommand(qor::gfxt::BaseSceneGraphNode* node,
                                    qor::gfxt::ClusterInstanceStaticMeshComponent* component, uint8_t visible);
// The block's parameter value, dirty byte and moved bit 0; for a skeletal mesh on every
// block of its component.
void PostSetStaticParameterCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::StaticMeshComponent* component,
                                   float value);
void PostSetSkeletalParameterCommand(qor::gfxt::BaseSceneGraphNode* node, qor::gfxt::SkeletalMeshHolder* mesh,
                                     float value);
// The draw marks of every primitive block of a mesh object (`kind` a ShapeDescriptor kind:
// the static or instanced component's one block, each part's block of a skeletal model).
// Stencil mark: render flags bit 1 = mark. Draw category: the block's separate-depth
// stencil value = category and render flags bit 2 = enabled; the block is uploaded again.
void PostSetStencilMarkCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t kind, void* mesh_object, bool mark);
void PostSetDrawCategoryCommand(qor::gfxt::BaseSceneGraphNode* node, uint8_t kind, void* mesh_object,
                                uint8_t category, bool enabled);

}  // namespace zk
