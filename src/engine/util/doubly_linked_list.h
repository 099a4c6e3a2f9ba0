#pragma once
// Intrusive doubly linked list. A node knows the list it is in, so it can be unlinked
// without naming the list, and a node in no list has a null list pointer.
#include <cstdint>

namespace zk::util {

class DoublyLinkedList {
 public:
  class Node {
   public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node() { Unlink(); }

    Node* previous() const { return previous_; }
    Node* next() const { return next_; }
    DoublyLinkedList* list() const { return list_; }
    bool linked() const { return list_ != nullptr; }
    // Takes the node out of its list; nothing when it is in none.
    void Unlink() {
      if (list_ != nullptr) list_->Remove(this);
    }

   private:
    friend class DoublyLinkedList;
    Node* previous_ = nullptr;
    Node* next_ = nullptr;
    DoublyLinkedList* list_ = nullptr;
  };

  // A node that also names the object owning it while it is linked.
  class WorkNode : public Node {
   public:
    void* owner() const { return owner_; }
    void set_owner(void* owner) { owner_ = owner; }

   private:
    void* owner_ = nullptr;
  };

  DoublyLinkedList() = default;
  DoublyLinkedList(const DoublyLinkedList&) = delete;
  DoublyLinkedList& operator=(const DoublyLinkedList&) = delete;
  // The nodes stay alive; they are only unlinked.
  ~DoublyLinkedList() {
    while (head_ != nullptr) Remove(head_);
  }

  Node* front() const { return head_; }
  Node* back() const { return tail_; }
  uint32_t count() const { return count_; }
  bool empty() const { return head_ == nullptr; }

  // The Push operations first take the node out of any list it is in.
  void PushFront(Node* node) {
    node->Unlink();
    node->list_ = this;
    node->previous_ = nullptr;
    node->next_ = head_;
    if (head_ != nullptr) {
      head_->previous_ = node;
    } else {
      tail_ = node;
    }
    head_ = node;
    ++count_;
  }
  void PushBack(Node* node) {
    node->Unlink();
    node->list_ = this;
    node->next_ = nullptr;
    node->previous_ = tail_;
    if (tail_ != nullptr) {
      tail_->next_ = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    ++count_;
  }
  // Expects a node of this list.
  void Remove(Node* node) {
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
    node->list_ = nullptr;
    --count_;
  }
  // Moves every node of `other` to the end of this list, keeping their order.
  void TakeAll(DoublyLinkedList& other) {
    while (!other.empty()) PushBack(other.front());
  }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint32_t count_ = 0;
};

// A list link embedded in an object that needs more than one link: it points back at
// its owner.
template <typename Owner>
class OwnedLink : public DoublyLinkedList::Node {
 public:
  explicit OwnedLink(Owner* owner = nullptr) : owner_(owner) {}
  Owner* owner() const { return owner_; }
  void set_owner(Owner* owner) { owner_ = owner; }

 private:
  Owner* owner_;
};

}  // namespace zk::util

// The entity and sound code name the same list under core::util.
namespace core::util {
using DoublyLinkedList = zk::util::DoublyLinkedList;
}  // namespace core::util
