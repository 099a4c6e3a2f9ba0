#pragma once
// A list of LinkedListPrioNode kept in ascending priority; equal priorities keep their
// insertion order. The list does not own its nodes.
#include "runtime/util/linked_list_node.h"

namespace qor::util {

class PrioList {
 public:
  LinkedListPrioNode* head() const { return head_; }
  LinkedListPrioNode* tail() const { return tail_; }
  bool empty() const { return head_ == nullptr; }

  // Places the node after the last node whose priority is not above its own. Insertion
  // mostly appends, so the walk starts at the tail.
  void Insert(LinkedListPrioNode* node);
  // Unlinks a node of this list.
  void Remove(LinkedListPrioNode* node);
  // Unlinks and returns the head, or null.
  LinkedListPrioNode* PopFront();

 private:
  LinkedListPrioNode* head_ = nullptr;
  LinkedListPrioNode* tail_ = nullptr;
};

}  // namespace qor::util
