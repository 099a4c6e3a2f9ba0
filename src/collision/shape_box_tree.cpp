#include "collision/shape_box_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

using Node = ShapeBoxTree::Node;

void Join(Node& out, const Node& a, const Node& b) {
  for (int k = 0; k < 3; ++k) {
    out.min[k] = std::min(a.min[k], b.min[k]);
    out.max[k] = std::max(a.max[k], b.max[k]);
  }
}

}  // namespace

ShapeBoxTree::~ShapeBoxTree() {
  if (nodes_ != nullptr) allocator_->Free(nodes_);
}

int32_t ShapeBoxTree::AllocateNode() {
  if (free_ == kNone) {
    const int64_t capacity = capacity_ == 0 ? 64 : int64_t{capacity_} * 2;
    if (capacity > INT32_MAX / 2) return kNone;
    auto* nodes = static_cast<Node*>(allocator_->Allocate(static_cast<uint64_t>(capacity) * sizeof(Node), alignof(Node)));
    if (nodes == nullptr) return kNone;
    if (capacity_ != 0) std::memcpy(static_cast<void*>(nodes), nodes_, sizeof(Node) * capacity_);
    if (nodes_ != nullptr) allocator_->Free(nodes_);
    nodes_ = nodes;
    for (int32_t i = static_cast<int32_t>(capacity) - 1; i >= capacity_; --i) {
      nodes_[i].parent = free_;
      nodes_[i].height = -1;
      free_ = i;
    }
    capacity_ = static_cast<int32_t>(capacity);
  }
  const int32_t i = free_;
  free_ = nodes_[i].parent;
  Node& n = nodes_[i];
  n.parent = n.left = n.right = kNone;
  n.height = 0;
  n.shape = nullptr;
  return i;
}

void ShapeBoxTree::FreeNode(int32_t i) {
  nodes_[i].parent = free_;
  nodes_[i].height = -1;
  free_ = i;
}

int32_t ShapeBoxTree::Insert(CollisionShape3D* shape, const float min[3], const float max[3], const LeafTag& tag) {
  // Two nodes per leaf at most: take both first so that a failed growth changes nothing.
  const int32_t leaf = AllocateNode();
  if (leaf == kNone) return kNone;
  if (root_ != kNone && free_ == kNone) {
    const int32_t spare = AllocateNode();
    if (spare == kNone) {
      FreeNode(leaf);
      return kNone;
    }
    FreeNode(spare);
  }
  Node& n = nodes_[leaf];
  for (int k = 0; k < 3; ++k) {
    n.min[k] = min[k];
    n.max[k] = max[k];
  }
  n.shape = shape;
  n.tag = tag;
  InsertLeaf(leaf, root_);
  ++leaf_count_;
  return leaf;
}

void ShapeBoxTree::Move(int32_t leaf, const float min[3], const float max[3], const LeafTag& tag) {
  int32_t start = kNone;
  if (leaf != root_) {
    const int32_t parent = nodes_[leaf].parent;
    start = nodes_[parent].left == leaf ? nodes_[parent].right : nodes_[parent].left;
  }
  // The sibling stays in the tree (it takes the parent's place), and the parent's node
  // freed here is the one the insertion takes.
  RemoveLeaf(leaf);
  Node& n = nodes_[leaf];
  for (int k = 0; k < 3; ++k) {
    n.min[k] = min[k];
    n.max[k] = max[k];
  }
  n.tag = tag;
  auto holds = [&](const Node& a) {
    return a.min[0] <= min[0] && a.min[1] <= min[1] && a.min[2] <= min[2] && a.max[0] >= max[0] &&
           a.max[1] >= max[1] && a.max[2] >= max[2];
  };
  while (start != kNone && !holds(nodes_[start])) start = nodes_[start].parent;
  InsertLeaf(leaf, start != kNone ? start : root_);
}

void ShapeBoxTree::Remove(int32_t leaf) {
  RemoveLeaf(leaf);
  FreeNode(leaf);
  --leaf_count_;
}

void ShapeBoxTree::InsertLeaf(int32_t leaf, int32_t start) {
  if (root_ == kNone) {
    root_ = leaf;
    nodes_[leaf].parent = kNone;
    return;
  }
  const float* lmin = nodes_[leaf].min;
  const float* lmax = nodes_[leaf].max;
  // The sibling: the leaf reached by descending, at each node, into the child whose
  // centre lies nearer the new box's centre (by the sum of the axis distances). Trees
  // built so keep near shapes together however often shapes leave and enter again.
  int32_t index = start;
  while (!nodes_[index].IsLeaf()) {
    const Node& n = nodes_[index];
    const Node& l = nodes_[n.left];
    const Node& r = nodes_[n.right];
    float to_left = 0.0f;
    float to_right = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float centre = lmin[k] + lmax[k];
      to_left += std::fabs(centre - l.min[k] - l.max[k]);
      to_right += std::fabs(centre - r.min[k] - r.max[k]);
    }
    index = to_left < to_right ? n.left : n.right;
  }
  const int32_t sibling = index;
  const int32_t old_parent = nodes_[sibling].parent;
  const int32_t parent = AllocateNode();  // reserved by Insert, cannot fail
  Node& p = nodes_[parent];
  p.parent = old_parent;
  Join(p, nodes_[leaf], nodes_[sibling]);
  p.height = nodes_[sibling].height + 1;
  p.left = sibling;
  p.right = leaf;
  if (old_parent != kNone) {
    if (nodes_[old_parent].left == sibling) {
      nodes_[old_parent].left = parent;
    } else {
      nodes_[old_parent].right = parent;
    }
  } else {
    root_ = parent;
  }
  nodes_[sibling].parent = parent;
  nodes_[leaf].parent = parent;
  // The new parent holds two leaves, so it is balanced and its box is right.
  FixUpward(old_parent);
}

void ShapeBoxTree::RemoveLeaf(int32_t leaf) {
  if (leaf == root_) {
    root_ = kNone;
    return;
  }
  const int32_t parent = nodes_[leaf].parent;
  const int32_t grand = nodes_[parent].parent;
  const int32_t sibling = nodes_[parent].left == leaf ? nodes_[parent].right : nodes_[parent].left;
  nodes_[sibling].parent = grand;
  FreeNode(parent);
  if (grand == kNone) {
    root_ = sibling;
    return;
  }
  if (nodes_[grand].left == parent) {
    nodes_[grand].left = sibling;
  } else {
    nodes_[grand].right = sibling;
  }
  FixUpward(grand);
}

void ShapeBoxTree::FixUpward(int32_t i) {
  while (i != kNone) {
    const int32_t top = Balance(i);
    Node& n = nodes_[top];
    const Node before = n;
    n.height = 1 + std::max(nodes_[n.left].height, nodes_[n.right].height);
    Join(n, nodes_[n.left], nodes_[n.right]);
    // A node left as it was, with no rotation, leaves every ancestor as it was: their
    // boxes and heights come from their children's alone.
    if (top == i && n.height == before.height && std::memcmp(n.min, before.min, sizeof(n.min)) == 0 &&
        std::memcmp(n.max, before.max, sizeof(n.max)) == 0) {
      return;
    }
    i = n.parent;
  }
}

int32_t ShapeBoxTree::Balance(int32_t ia) {
  Node& a = nodes_[ia];
  if (a.IsLeaf() || a.height < 2) return ia;
  const int32_t ib = a.left;
  const int32_t ic = a.right;
  Node& b = nodes_[ib];
  Node& c = nodes_[ic];
  const int32_t balance = c.height - b.height;
  auto replace_in_parent = [&](int32_t top) {
    const int32_t up = nodes_[top].parent;
    if (up == kNone) {
      root_ = top;
    } else if (nodes_[up].left == ia) {
      nodes_[up].left = top;
    } else {
      nodes_[up].right = top;
    }
  };
  if (balance > 1) {
    // c comes up; a keeps b and takes c's lower child, c keeps its higher one.
    const int32_t i_f = c.left;
    const int32_t i_g = c.right;
    Node& f = nodes_[i_f];
    Node& g = nodes_[i_g];
    c.left = ia;
    c.parent = a.parent;
    a.parent = ic;
    replace_in_parent(ic);
    const bool keep_f = f.height > g.height;
    const int32_t up = keep_f ? i_f : i_g;
    const int32_t down = keep_f ? i_g : i_f;
    c.right = up;
    a.right = down;
    nodes_[down].parent = ia;
    Join(a, b, nodes_[down]);
    Join(c, a, nodes_[up]);
    a.height = 1 + std::max(b.height, nodes_[down].height);
    c.height = 1 + std::max(a.height, nodes_[up].height);
    return ic;
  }
  if (balance < -1) {
    // b comes up; a keeps c and takes b's lower child, b keeps its higher one.
    const int32_t i_d = b.left;
    const int32_t i_e = b.right;
    Node& d = nodes_[i_d];
    Node& e = nodes_[i_e];
    b.left = ia;
    b.parent = a.parent;
    a.parent = ib;
    replace_in_parent(ib);
    const bool keep_d = d.height > e.height;
    const int32_t up = keep_d ? i_d : i_e;
    const int32_t down = keep_d ? i_e : i_d;
    b.right = up;
    a.left = down;
    nodes_[down].parent = ia;
    Join(a, c, nodes_[down]);
    Join(b, a, nodes_[up]);
    a.height = 1 + std::max(c.height, nodes_[down].height);
    b.height = 1 + std::max(a.height, nodes_[up].height);
    return ib;
  }
  return ia;
}

}  // namespace zk
