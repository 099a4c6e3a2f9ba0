#pragma once
// Intrusive tree node: parent, first child and next sibling, each pointing at the other
// node's tree-node part. A node is in at most one child list.

namespace qor::util {

class TreeNode {
 public:
  TreeNode() = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  // Leaves its parent's child list; its children are left without a parent.
  virtual ~TreeNode();

  TreeNode* parent() const { return parent_; }
  TreeNode* first_child() const { return first_child_; }
  TreeNode* next_sibling() const { return next_sibling_; }

  // Makes child the first child of this node, taking it out of any previous list.
  void AddChildFront(TreeNode* child);
  // Makes child the last child of this node, taking it out of any previous list.
  void AddChildBack(TreeNode* child);
  // Leaves the parent's child list; walks the list to find the predecessor.
  void Unlink();
  // Becomes the last child of parent (out of any previous list first); null unlinks. A
  // node already under parent keeps its place.
  void SetParent(TreeNode* parent);

 private:
  TreeNode* parent_ = nullptr;
  TreeNode* first_child_ = nullptr;
  TreeNode* next_sibling_ = nullptr;
};

// A tree node whose links are read as the derived type T.
template <typename T>
class TTreeNode : public TreeNode {
 public:
  T* parent() const { return static_cast<T*>(TreeNode::parent()); }
  T* first_child() const { return static_cast<T*>(TreeNode::first_child()); }
  T* next_sibling() const { return static_cast<T*>(TreeNode::next_sibling()); }
};

}  // namespace qor::util
