// The process-wide registry of graphics items: a list of nodes in registration order
// and a table from item address to node, under one lock.
#include "engine/items/graphics_item_list.h"
#include "engine/util/hash_table.h"
#include <new>

#include "runtime/memory/allocator.h"

namespace zk {

namespace {

constexpr uint32_t kReservedEntries = 16384;

struct RegistryNode {
  TLinkedListNode<RegistryNode> link{this};
  uint32_t flags = 0;
  GraphicsItem* item = nullptr;
};

struct Registry {
  CriticalSectionLock lock;
  TLinkedList<RegistryNode> nodes;
  HashTable* table = nullptr;
  std::atomic<uint8_t> current_index{1};
  std::atomic<uint8_t> next_index{0};
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

uint64_t KeyOf(const GraphicsItem* item) { return reinterpret_cast<uintptr_t>(item); }

void DeleteNode(RegistryNode* node) {
  node->~RegistryNode();
  qor::memory::GlobalAllocator()->Free(node);
}

HashTable* EnsureTable(Registry& r) {
  if (r.table == nullptr) {
    r.table = new HashTable(qor::memory::GlobalAllocator());
    r.table->Reserve(kReservedEntries);
  }
  return r.table;
}

}  // namespace

void RegisterGraphicsItem(GraphicsItem* item) {
  if (item == nullptr || item->HasFlag(GraphicsItem::kRegistered)) return;
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  void* memory = qor::memory::GlobalAllocator()->Allocate(sizeof(RegistryNode), alignof(RegistryNode));
  if (memory == nullptr) return;
  auto* node = new (memory) RegistryNode;
  node->item = item;
  HashTable* table = EnsureTable(r);
  table->Reserve(table->count() + 1);
  if (!table->Insert(KeyOf(item), reinterpret_cast<uintptr_t>(node))) {
    DeleteNode(node);
    return;
  }
  r.nodes.PushBack(&node->link);
  item->SetFlag(GraphicsItem::kRegistered);
}

void UnregisterGraphicsItem(GraphicsItem* item) {
  if (item == nullptr || !item->HasFlag(GraphicsItem::kRegistered)) return;
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  item->ClearFlag(GraphicsItem::kRegistered);
  RegistryNode* node = nullptr;
  if (uint64_t* value = r.table != nullptr ? r.table->Find(KeyOf(item)) : nullptr) {
    node = reinterpret_cast<RegistryNode*>(static_cast<uintptr_t>(*value));
    r.table->Remove(KeyOf(item));
  } else {
    // Without its table (freed at shut-down) the node is searched, so no node is left
    // behind pointing at a deleted item.
    for (TLinkedListNode<RegistryNode>* n = r.nodes.first(); n != nullptr && node == nullptr; n = n->next)
      if (n->owner->item == item) node = n->owner;
  }
  if (node == nullptr) return;
  r.nodes.Remove(&node->link);
  DeleteNode(node);
}

void ReleaseTransientGraphicsItems() {
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  TLinkedListNode<RegistryNode>* link = r.nodes.first();
  while (link != nullptr) {
    TLinkedListNode<RegistryNode>* next = link->next;
    RegistryNode* node = link->owner;
    if (node->item->CanUnregister()) {
      if (r.table != nullptr) r.table->Remove(KeyOf(node->item));
      r.nodes.Remove(link);
      node->item->ClearFlag(GraphicsItem::kRegistered);
      DeleteNode(node);
    }
    link = next;
  }
}

void ResetGraphicsItemRegistryTable() {
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  if (r.table == nullptr) {
    EnsureTable(r);
    return;
  }
  // The nodes still listed keep their items registered; the table is rebuilt from them.
  r.table->Clear();
  for (TLinkedListNode<RegistryNode>* n = r.nodes.first(); n != nullptr; n = n->next)
    r.table->Insert(KeyOf(n->owner->item), reinterpret_cast<uintptr_t>(n->owner));
}

void FreeGraphicsItemRegistryTable() {
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  delete r.table;
  r.table = nullptr;
}

uint32_t GraphicsItemRegistryCount() {
  Registry& r = TheRegistry();
  CriticalSectionLock::Scoped hold(r.lock);
  return r.nodes.size();
}

void BeginGraphicsItemFrame() {
  Registry& r = TheRegistry();
  const uint8_t next = r.next_index.load(std::memory_order_relaxed);
  r.current_index.store(next, std::memory_order_relaxed);
  r.next_index.store(static_cast<uint8_t>((next - 1) & 1), std::memory_order_relaxed);
}

uint32_t CurrentGraphicsItemMaskIndex() { return TheRegistry().current_index.load(std::memory_order_relaxed) & 1; }

}  // namespace zk
