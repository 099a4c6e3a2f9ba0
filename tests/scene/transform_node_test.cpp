#include "scene/nodes/transform_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/node_scale_mode.h"
#include "runtime/math/quaternion.h"
#include "scene/nodes/control_node.h"

namespace qor::node {
namespace {

using math::Matrix34;

std::vector<TransformNode*> Children(const TransformNode& n) {
  std::vector<TransformNode*> out;
  for (TransformNode* c = n.first_child; c != nullptr; c = c->next_sibling) out.push_back(c);
  return out;
}

void ExpectMatrix(const Matrix34& a, const Matrix34& b, float eps = 1e-5f) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
  }
}

void SetPosition(TransformNode& n, float x, float y, float z) {
  n.position[0] = x;
  n.position[1] = y;
  n.position[2] = z;
  n.dirty |= TransformNode::kDirtyPosition;
}

TEST(TransformNode, SetParentAppendsMovesAndDetaches) {
  TransformNode a, b, x, y, z;
  struct Step {
    TransformNode* node;
    TransformNode* parent;
    bool result;
    std::vector<TransformNode*> a_children, b_children;
  };
  const Step steps[] = {
      {&x, nullptr, false, {}, {}},               // detached to detached: nothing
      {&x, &a, true, {&x}, {}},
      {&y, &a, true, {&x, &y}, {}},
      {&z, &a, true, {&x, &y, &z}, {}},           // appended as the third
      {&z, &a, false, {&x, &y, &z}, {}},          // same parent
      {&x, &b, true, {&y, &z}, {&x}},             // first child moves
      {&z, &b, true, {&y}, {&x, &z}},             // last child moves, appended
      {&y, nullptr, true, {}, {&x, &z}},
  };
  for (const Step& s : steps) {
    s.node->dirty = 0;
    EXPECT_EQ(s.node->SetParent(s.parent), s.result);
    EXPECT_EQ(s.node->dirty, s.result ? TransformNode::kDirtyComponents : 0u);
    EXPECT_EQ(s.node->parent, s.parent);
    EXPECT_EQ(Children(a), s.a_children);
    EXPECT_EQ(Children(b), s.b_children);
  }
  EXPECT_EQ(x.next_sibling, &z);
  EXPECT_EQ(z.next_sibling, nullptr);
}

TEST(TransformNode, SetParentRefusesACycle) {
  TransformNode root, child, grandchild;
  ASSERT_TRUE(child.SetParent(&root));
  ASSERT_TRUE(grandchild.SetParent(&child));
  root.dirty = 0;
  EXPECT_FALSE(root.SetParent(&grandchild));
  EXPECT_FALSE(root.SetParent(&root));
  EXPECT_FALSE(child.SetParent(&grandchild));
  EXPECT_EQ(root.parent, nullptr);
  EXPECT_EQ(root.dirty, 0u);
  EXPECT_EQ(child.parent, &root);
  EXPECT_EQ(Children(child), std::vector<TransformNode*>{&grandchild});
  root.UpdateHierarchy();  // terminates
  EXPECT_FLOAT_EQ(grandchild.world->m[0][0], 1.0f);
}

TEST(TransformNode, DestructionAndResetReleaseChildrenWithTheirSubtrees) {
  TransformNode root, kept, grandchild;
  auto* middle = new TransformNode;
  ASSERT_TRUE(middle->SetParent(&root));
  ASSERT_TRUE(kept.SetParent(middle));
  ASSERT_TRUE(grandchild.SetParent(&kept));
  delete middle;
  EXPECT_EQ(root.first_child, nullptr);
  EXPECT_EQ(kept.parent, nullptr);
  EXPECT_EQ(grandchild.parent, &kept);

  SetPosition(kept, 1, 2, 3);
  kept.flags = TransformNode::kSkipSelf;
  kept.SetScaleMode(TransformNode::kScaleModeCompensated);
  kept.Reset();
  EXPECT_EQ(grandchild.parent, nullptr);
  EXPECT_EQ(kept.first_child, nullptr);
  EXPECT_EQ(kept.position[0], 0.0f);
  EXPECT_EQ(kept.flags, 0);
  EXPECT_EQ(kept.dirty, TransformNode::kDirtyComponents);
  EXPECT_EQ(kept.scale_mode, TransformNode::kScaleModeSingle);
  EXPECT_EQ(kept.update, &TransformNode::DefaultUpdate);
  EXPECT_EQ(kept.unscaled_world, &kept.world_store);
}

TEST(TransformNode, SkipBitsLeaveTheNodeOrTheWholeSubtree) {
  TransformNode root, child;
  ASSERT_TRUE(child.SetParent(&root));
  root.UpdateHierarchy();

  // Bit 3: nothing of the subtree runs and bit 0 stays.
  SetPosition(root, 5, 0, 0);
  SetPosition(child, 0, 1, 0);
  root.last_dirty = 0;
  root.flags = TransformNode::kSkipSubtree | TransformNode::kWorldChanged;
  root.UpdateHierarchy();
  EXPECT_EQ(root.world->m[0][3], 0.0f);
  EXPECT_EQ(child.world->m[1][3], 0.0f);
  EXPECT_NE(root.flags & TransformNode::kWorldChanged, 0);
  EXPECT_EQ(root.last_dirty, 0u);

  // Bit 2: the node keeps its matrices, its children still update.
  root.flags = TransformNode::kSkipSelf;
  root.UpdateHierarchy();
  EXPECT_EQ(root.world->m[0][3], 0.0f);
  EXPECT_EQ(root.dirty & TransformNode::kDirtyPosition, TransformNode::kDirtyPosition);
  EXPECT_EQ(child.world->m[1][3], 1.0f);
  EXPECT_EQ(child.last_dirty & TransformNode::kDirtyPosition, TransformNode::kDirtyPosition);
}

TEST(TransformNode, UnchangedChildrenFollowAMovedParentOnly) {
  TransformNode root, child, grandchild;
  ASSERT_TRUE(child.SetParent(&root));
  ASSERT_TRUE(grandchild.SetParent(&child));
  SetPosition(child, 0, 1, 0);
  SetPosition(grandchild, 0, 0, 2);
  root.UpdateHierarchy();
  EXPECT_EQ(grandchild.world->m[1][3], 1.0f);
  EXPECT_EQ(grandchild.flags, TransformNode::kWorldChangedSince);  // bit 0 lives for one pass

  grandchild.flags = 0;
  root.UpdateHierarchy();  // nothing dirty: nothing changes
  EXPECT_EQ(grandchild.flags, 0);

  SetPosition(root, 10, 0, 0);
  root.UpdateHierarchy();
  EXPECT_EQ(grandchild.world->m[0][3], 10.0f);
  EXPECT_EQ(grandchild.world->m[2][3], 2.0f);
  EXPECT_EQ(grandchild.flags, TransformNode::kWorldChangedSince);
}

TEST(TransformNode, LocalMatrixWrittenDirectlyIsUsedAsItIs) {
  TransformNode n;
  n.local = math::IdentityMatrix34();
  n.local.m[0][3] = 7.0f;
  n.position[0] = 99.0f;
  n.dirty = TransformNode::kDirtyLocalWritten | TransformNode::kDirtyPosition;
  n.UpdateSelf();
  EXPECT_EQ(n.world->m[0][3], 7.0f);
  EXPECT_EQ(n.dirty, 0u);
  EXPECT_EQ(n.last_dirty, TransformNode::kDirtyLocalWritten | TransformNode::kDirtyPosition);
}

TEST(TransformNode, RotationAndScaleTolerances) {
  struct Case {
    math::Quaternion rotation;
    float scale_x;
    float column0_x;  // world m[0][0]
  };
  const Case cases[] = {
      {{0, 0, 0, 1.0000001f}, 1.0f, 1.0f},     // identity within epsilon: exact identity
      {{0, 0, 0, 1}, 1.00000005f, 1.0f},       // scale within tolerance: unscaled
      {{0, 0, 0, 1}, 1.01f, 1.01f},            // column 0 only
  };
  for (const Case& c : cases) {
    TransformNode n;
    n.rotation = c.rotation;
    SetPosition(n, 1, 2, 3);
    n.scale[0] = c.scale_x;
    n.UpdateSelf();
    Matrix34 expect = math::IdentityMatrix34();
    expect.m[0][0] = c.column0_x;
    expect.m[0][3] = 1;
    expect.m[1][3] = 2;
    expect.m[2][3] = 3;
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 4; ++col) EXPECT_EQ(n.world->m[r][col], expect.m[r][col]) << c.scale_x;
    }
  }
  // A real rotation goes through the quaternion, and scale multiplies its columns.
  TransformNode n;
  math::EulerToQuaternion(n.rotation, 0.0f, math::kPi / 2, 0.0f);
  n.scale[1] = 2.0f;
  n.UpdateSelf();
  Matrix34 expect;
  Matrix34::FromRotationTranslation(expect, n.rotation, {0, 0, 0});
  for (int r = 0; r < 3; ++r) expect.m[r][1] *= 2.0f;
  ExpectMatrix(*n.world, expect);
}

TEST(TransformNode, CompensatedChildrenFollowTheScaledPositionButNotTheScale) {
  TransformNode parent, child;
  parent.SetScaleMode(TransformNode::kScaleModeCompensated);
  child.SetScaleMode(TransformNode::kScaleModeCompensated);
  ASSERT_TRUE(child.SetParent(&parent));
  parent.scale[0] = parent.scale[1] = parent.scale[2] = 2.0f;
  SetPosition(parent, 1, 0, 0);
  SetPosition(child, 3, 0, 0);
  parent.UpdateHierarchy();
  EXPECT_EQ(parent.world->m[0][0], 2.0f);
  EXPECT_EQ(parent.unscaled_world->m[0][0], 1.0f);
  // Child position: parent's scaled frame maps (3, 0, 0) to 1 + 2 * 3.
  EXPECT_FLOAT_EQ(child.world->m[0][3], 7.0f);
  EXPECT_FLOAT_EQ(child.world->m[0][0], 1.0f);  // axes without the parent's scale

  // Switching the child to mode 3 keeps one matrix without scale; a plain child of a
  // mode-3 node takes the parent's (unscaled) world.
  child.scale[0] = 1.00000005f;
  child.SetScaleMode(math::SelectNodeScaleMode(child.scale, child.scale_mode));
  ASSERT_EQ(child.scale_mode, TransformNode::kScaleModeUnit);
  EXPECT_EQ(child.world, child.unscaled_world);
  TransformNode leaf;
  ASSERT_TRUE(leaf.SetParent(&child));
  SetPosition(leaf, 0, 1, 0);
  child.dirty |= TransformNode::kDirtyComponents;
  parent.UpdateHierarchy();
  EXPECT_FLOAT_EQ(child.world->m[0][3], 7.0f);
  EXPECT_FLOAT_EQ(leaf.world->m[0][3], 7.0f);
  EXPECT_FLOAT_EQ(leaf.world->m[1][3], 1.0f);

  // A mode-2 node under a mode-1 parent composes with the parent's scaled world.
  TransformNode plain, compensated;
  compensated.SetScaleMode(TransformNode::kScaleModeCompensated);
  ASSERT_TRUE(compensated.SetParent(&plain));
  plain.scale[0] = 3.0f;
  SetPosition(compensated, 1, 0, 0);
  plain.UpdateHierarchy();
  EXPECT_FLOAT_EQ(compensated.unscaled_world->m[0][0], 3.0f);
  EXPECT_FLOAT_EQ(compensated.world->m[0][3], 3.0f);
}

// A control-node tree for the mask rows: root > a > (b, c), a kind-0 node under root.
struct MaskTree {
  ControlNode root, a, b, c, stop, below_stop;
  MaskTree() {
    a.SetParent(&root);
    b.SetParent(&a);
    c.SetParent(&a);
    stop.SetParent(&root);
    below_stop.SetParent(&stop);
    stop.kind = 0;
  }
};

TEST(UpdateNodeMask, ReasonsPropagateFourBitsHigherAndStopWhereTheKindSays) {
  struct Row {
    const char* what;
    void (*act)(MaskTree&);
    uint32_t root, a, b, stop, below_stop;
  };
  const Row rows[] = {
      {"set 0x1 on the root", [](MaskTree& t) { UpdateNodeMaskRecursive(&t.root, false, 0x1); },
       0x1, 0x10, 0x10, 0x10, 0},
      {"set then clear", [](MaskTree& t) {
         UpdateNodeMaskRecursive(&t.root, false, 0x1);
         UpdateNodeMaskRecursive(&t.root, true, 0x1);
       }, 0, 0, 0, 0, 0},
      {"a direct reason on a node hidden from above for it does not visit the children", [](MaskTree& t) {
         UpdateNodeMaskRecursive(&t.root, false, 0x2);
         t.b.own_hide_mask = 0;
         t.c.own_hide_mask = 0;
         UpdateNodeMaskRecursive(&t.a, false, 0x2);
       }, 0x2, 0x22, 0, 0x20, 0},
      {"another direct reason reaches the children", [](MaskTree& t) {
         UpdateNodeMaskRecursive(&t.root, false, 0x1);
         UpdateNodeMaskRecursive(&t.a, false, 0x2);
       }, 0x1, 0x12, 0x30, 0x10, 0},
      {"a repeated set repairs children that lost the bits", [](MaskTree& t) {
         UpdateNodeMaskRecursive(&t.root, false, 0x1);
         t.a.own_hide_mask = 0;
         t.b.own_hide_mask = 0;
         UpdateNodeMaskRecursive(&t.root, false, 0x1);
       }, 0x1, 0x10, 0x10, 0x10, 0},
      {"clearing bits that are not set does nothing", [](MaskTree& t) {
         t.b.own_hide_mask = t.c.own_hide_mask = 0x10;
         UpdateNodeMaskRecursive(&t.root, true, 0x1);
       }, 0, 0, 0x10, 0, 0},
  };
  for (const Row& r : rows) {
    MaskTree t;
    r.act(t);
    EXPECT_EQ(t.root.own_hide_mask, r.root) << r.what;
    EXPECT_EQ(t.a.own_hide_mask, r.a) << r.what;
    EXPECT_EQ(t.b.own_hide_mask, r.b) << r.what;
    EXPECT_EQ(t.c.own_hide_mask, r.b) << r.what;
    EXPECT_EQ(t.stop.own_hide_mask, r.stop) << r.what;
    EXPECT_EQ(t.below_stop.own_hide_mask, r.below_stop) << r.what;
  }
}

TEST(UpdateNodeMask, KindFourSwitchesSubtreeSkippingAndDirtiesTheParent) {
  ControlNode parent, node, child;
  node.SetParent(&parent);
  child.SetParent(&node);
  node.kind = 4;
  parent.dirty = 0;
  UpdateNodeMaskRecursive(&node, false, 0x1);
  EXPECT_EQ(node.own_hide_mask, 0x1u);
  EXPECT_NE(node.flags & TransformNode::kSkipSubtree, 0);
  EXPECT_EQ(child.own_hide_mask, 0u);
  EXPECT_FALSE(node.IsVisible());
  UpdateNodeMaskRecursive(&node, true, 0x1);
  EXPECT_EQ(node.flags & TransformNode::kSkipSubtree, 0);
  EXPECT_EQ(parent.dirty, TransformNode::kDirtyComponents);
  EXPECT_TRUE(node.IsVisible());
}

}  // namespace
}  // namespace qor::node
