#include "scene/nodes/control_node.h"

namespace qor::node {

namespace {
// Mask propagation walks control nodes only; a plain transform node in the tree is
// passed over.
ControlNode* AsControl(TransformNode* n) { return dynamic_cast<ControlNode*>(n); }
}  // namespace

void UpdateNodeMaskRecursive(ControlNode* node, bool clear, uint32_t bits) {
  const uint32_t child_bits = (bits & 0xF0u) ? bits : bits << 4;
  uint32_t& mask = *node->hide_mask;
  if (clear) {
    if ((mask & bits) == 0) return;
    mask &= ~bits;
  } else {
    if (mask & bits) {
      const ControlNode* first = AsControl(node->first_child);
      const bool repair = node->kind != 0 && first != nullptr && (*first->hide_mask & child_bits) == 0;
      if (!repair) return;
    }
    mask |= bits;
  }
  if (node->kind == 0) return;
  if (node->kind == 4) {
    if (clear) {
      node->flags &= static_cast<uint8_t>(~TransformNode::kSkipSubtree);
      if (node->parent != nullptr) node->parent->dirty |= TransformNode::kDirtyComponents;
    } else {
      node->flags |= TransformNode::kSkipSubtree;
    }
    return;
  }
  if ((bits & child_bits) == 0 && (mask & child_bits) != 0) return;
  for (TransformNode* c = node->first_child; c != nullptr; c = c->next_sibling) {
    if (ControlNode* child = AsControl(c)) UpdateNodeMaskRecursive(child, clear, child_bits);
  }
}

}  // namespace qor::node
