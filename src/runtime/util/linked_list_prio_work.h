#pragma once
// Priority lists and nodes that live in the global allocator and are deleted through
// their virtual destructor (the collision checker's work lists).
#include <cstddef>
#include <new>

#include "runtime/memory/allocator.h"
#include "runtime/util/linked_list_node.h"
#include "runtime/util/prio_list.h"

namespace qor::util {

class LinkedListPrioWork : public PrioList {
 public:
  LinkedListPrioWork() = default;
  virtual ~LinkedListPrioWork() = default;
  static void* operator new(size_t size) { return AllocateOrThrow(size); }
  static void operator delete(void* p) { qor::memory::Free(p); }

 private:
  friend class LinkedListPrioWorkNode;
  static void* AllocateOrThrow(size_t size) {
    void* p = qor::memory::Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
};

class LinkedListPrioWorkNode : public LinkedListPrioNode {
 public:
  using LinkedListPrioNode::LinkedListPrioNode;
  static void* operator new(size_t size) { return LinkedListPrioWork::AllocateOrThrow(size); }
  static void operator delete(void* p) { qor::memory::Free(p); }
};

}  // namespace qor::util
