#pragma once
// A transform node with an identity, a name and a hide mask. Entities embed one and
// models are trees of them. The mask pointer addresses the word the mask propagation
// changes; it points at the node's own mask.
#include <cstdint>

#include "scene/nodes/transform_node.h"

namespace qor::node {

class ModelNode;

class ControlNode : public TransformNode {
 public:
  ControlNode() = default;
  ~ControlNode() override = default;

  // Visible while the low 8 bits of the addressed mask word are 0.
  bool IsVisible() const { return (*hide_mask & 0xFFu) == 0; }

  // First, beside the transform flags: an idle frame of a mesh reads these three words.
  uint32_t own_hide_mask = 0;
  uint32_t* hide_mask = &own_hide_mask;
  uint32_t id = 0;
  const char* name = nullptr;
  void* user = nullptr;
  ModelNode* owner = nullptr;
  int32_t index = -1;
};

// Sets (clear false) or clears the hide bits on the node and propagates them: a reason in
// bits 0-3 reaches the descendants four bits higher. Kind 0 stops at the node, kind 4
// switches subtree skipping instead of visiting its children.
void UpdateNodeMaskRecursive(ControlNode* node, bool clear, uint32_t bits);

}  // namespace qor::node
