#include "runtime/util/prio_list.h"

namespace qor::util {

void PrioList::Insert(LinkedListPrioNode* node) {
  if (head_ == nullptr) {
    node->previous_ = node->next_ = nullptr;
    head_ = tail_ = node;
    return;
  }
  LinkedListPrioNode* after = tail_;
  while (after != nullptr && after->priority_ > node->priority_) after = after->previous_;
  node->previous_ = after;
  if (after == nullptr) {
    node->next_ = head_;
    head_->previous_ = node;
    head_ = node;
    return;
  }
  node->next_ = after->next_;
  if (after->next_ != nullptr) {
    after->next_->previous_ = node;
  } else {
    tail_ = node;
  }
  after->next_ = node;
}

void PrioList::Remove(LinkedListPrioNode* node) {
  if (node->previous_ != nullptr) {
    node->previous_->next_ = node->next_;
  } else {
    head_ = node->next_;
  }
  if (node->next_ != nullptr) {
    node->next_->previous_ = node->previous_;
  } else {
    tail_ = node->previous_;
  }
  node->previous_ = node->next_ = nullptr;
}

LinkedListPrioNode* PrioList::PopFront() {
  LinkedListPrioNode* node = head_;
  if (node != nullptr) Remove(node);
  return node;
}

}  // namespace qor::util
