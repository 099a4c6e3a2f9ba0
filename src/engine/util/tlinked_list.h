#pragma once
// Intrusive doubly linked list of nodes embedded in their owners. A node knows its list
// and its owner, so an owner can be unlinked and reached from its node without a search.
// The list takes no lock; its users hold theirs.
#include <cstdint>

namespace zk {

template <class T>
class TLinkedList;

template <class T>
struct TLinkedListNode {
  explicit TLinkedListNode(T* o = nullptr) : owner(o) {}
  TLinkedListNode(const TLinkedListNode&) = delete;
  TLinkedListNode& operator=(const TLinkedListNode&) = delete;

  TLinkedListNode* next = nullptr;
  TLinkedListNode* previous = nullptr;
  TLinkedList<T>* list = nullptr;
  uint32_t flags = 0;
  T* owner;
};

template <class T>
class TLinkedList {
 public:
  using Node = TLinkedListNode<T>;

  TLinkedList() = default;
  TLinkedList(const TLinkedList&) = delete;
  TLinkedList& operator=(const TLinkedList&) = delete;
  // Nodes left in the list are only unlinked.
  ~TLinkedList() {
    while (first_ != nullptr) Remove(first_);
  }

  Node* first() const { return first_; }
  Node* last() const { return last_; }
  uint32_t size() const { return size_; }
  bool empty() const { return first_ == nullptr; }

  // Links a node of no list right after `after` (a node of this list), or at the head
  // when `after` is null.
  void InsertAfter(Node* after, Node* node) {
    node->list = this;
    node->previous = after;
    node->next = after != nullptr ? after->next : first_;
    if (node->next != nullptr) {
      node->next->previous = node;
    } else {
      last_ = node;
    }
    if (after != nullptr) {
      after->next = node;
    } else {
      first_ = node;
    }
    ++size_;
  }
  void PushBack(Node* node) { InsertAfter(last_, node); }
  // Unlinks a node of this list; nothing for a node of another list or of none.
  void Remove(Node* node) {
    if (node->list != this) return;
    if (node->previous != nullptr) {
      node->previous->next = node->next;
    } else {
      first_ = node->next;
    }
    if (node->next != nullptr) {
      node->next->previous = node->previous;
    } else {
      last_ = node->previous;
    }
    node->next = node->previous = nullptr;
    node->list = nullptr;
    --size_;
  }

 private:
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace zk
