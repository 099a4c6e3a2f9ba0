#pragma once
// Control nodes that only tie a static or instanced mesh component to a place in the
// tree. Neither owns its component.
#include <cstdint>

#include "scene/nodes/control_node.h"

namespace qor::gfxt {
class StaticMeshComponent;
class ClusterInstanceStaticMeshComponent;
}  // namespace qor::gfxt

namespace qor::node {

class StaticMeshNode : public ControlNode {
 public:
  StaticMeshNode(gfxt::StaticMeshComponent* c, void* creator_pointer) : component(c), pointer(creator_pointer) {
    name = "StaticMeshNode";
    kind = 0;
  }

  gfxt::StaticMeshComponent* component;
  uint64_t word = 0;
  void* pointer;  // kept for the node's creator
};

class ClusterInstanceStaticMeshNode : public ControlNode {
 public:
  ClusterInstanceStaticMeshNode(gfxt::ClusterInstanceStaticMeshComponent* c, uint64_t creator_word)
      : component(c), word(creator_word) {
    name = "ClusterInstanceStaticMeshNode";
    kind = 0;
  }

  gfxt::ClusterInstanceStaticMeshComponent* component;
  uint64_t word;  // kept for the node's creator
};

}  // namespace qor::node
