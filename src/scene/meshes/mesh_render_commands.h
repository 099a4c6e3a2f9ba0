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

}  // namespace zk
