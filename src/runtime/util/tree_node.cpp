#include "runtime/util/tree_node.h"

namespace qor::util {

TreeNode::~TreeNode() {
  Unlink();
  for (TreeNode* c = first_child_; c != nullptr;) {
    TreeNode* next = c->next_sibling_;
    c->parent_ = nullptr;
    c->next_sibling_ = nullptr;
    c = next;
  }
}

void TreeNode::AddChildFront(TreeNode* child) {
  child->Unlink();
  child->parent_ = this;
  child->next_sibling_ = first_child_;
  first_child_ = child;
}

void TreeNode::AddChildBack(TreeNode* child) {
  child->Unlink();
  child->parent_ = this;
  TreeNode** link = &first_child_;
  while (*link != nullptr) link = &(*link)->next_sibling_;
  *link = child;
}

void TreeNode::SetParent(TreeNode* parent) {
  // Already there: the node keeps its place among its siblings.
  if (parent == parent_) return;
  if (parent == nullptr) {
    Unlink();
  } else {
    parent->AddChildBack(this);
  }
}

void TreeNode::Unlink() {
  if (parent_ == nullptr) return;
  TreeNode** link = &parent_->first_child_;
  while (*link != nullptr && *link != this) link = &(*link)->next_sibling_;
  if (*link == this) *link = next_sibling_;
  parent_ = nullptr;
  next_sibling_ = nullptr;
}

}  // namespace qor::util
