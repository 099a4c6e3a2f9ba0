#pragma once
// Intrusive list node bases. Every entry of the engine's intrusive lists derives from
// LinkedListNode, whose only virtual operation is its destructor.

#include <cstdint>

namespace qor::util {

class LinkedListNode {
 public:
  LinkedListNode() = default;
  LinkedListNode(const LinkedListNode&) = delete;
  LinkedListNode& operator=(const LinkedListNode&) = delete;
  virtual ~LinkedListNode() = default;
};

// A doubly linked node whose links point at the derived type T.
template <typename T>
class TLinkedListNode : public LinkedListNode {
 public:
  T* previous() const { return previous_; }
  T* next() const { return next_; }
  void set_previous(T* node) { previous_ = node; }
  void set_next(T* node) { next_ = node; }

 private:
  T* previous_ = nullptr;
  T* next_ = nullptr;
};

// A node of a priority-ordered list (see PrioList).
class LinkedListPrioNode : public LinkedListNode {
 public:
  explicit LinkedListPrioNode(uint32_t priority = 0) : priority_(priority) {}

  LinkedListPrioNode* previous() const { return previous_; }
  LinkedListPrioNode* next() const { return next_; }
  uint32_t priority() const { return priority_; }
  // Only while the node is in no list; a listed node keeps its place.
  void set_priority(uint32_t priority) { priority_ = priority; }

 private:
  friend class PrioList;
  LinkedListPrioNode* previous_ = nullptr;
  LinkedListPrioNode* next_ = nullptr;
  uint32_t priority_ = 0;
};

}  // namespace qor::util
