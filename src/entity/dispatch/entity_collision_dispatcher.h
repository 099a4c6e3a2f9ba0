#pragma once
// Turns the collision checker's shape pairs into typed contacts for the workers owning the
// shapes: each pair goes to the first kind whose filter accepts it, contacts wait in
// per-kind lists from a fixed pool, are delivered kind by kind, and then every touched
// worker runs its per-frame step once. One dispatcher per process.
#include <atomic>
#include <cstdint>
#include <vector>

#include "entity/dispatch/entity_collision_worker.h"
#include "runtime/async/critical_section.h"

namespace zk {
class CollisionShape;
}

namespace core {

class EntityCollisionDispatcher {
 public:
  using Worker = EntityCollisionWorker;
  using Node = EntityCollisionWorker::CollisionNode;

  // A node released at the end of the next Dispatch.
  struct InstantCollisionNode {
    InstantCollisionNode* prev = nullptr;
    InstantCollisionNode* next = nullptr;
    Worker* worker = nullptr;
    Node* node = nullptr;
    qor::memory::AllocatorBase* allocator = nullptr;
  };

  static EntityCollisionDispatcher* Get() { return instance_.load(std::memory_order_acquire); }

  EntityCollisionDispatcher(uint32_t kind_count, uint32_t capacity, qor::memory::AllocatorBase* allocator);
  virtual ~EntityCollisionDispatcher();
  EntityCollisionDispatcher(const EntityCollisionDispatcher&) = delete;
  EntityCollisionDispatcher& operator=(const EntityCollisionDispatcher&) = delete;

  virtual bool FilterPair(uint32_t kind, Worker* a, Node* node_a, Worker* b, Node* node_b, uint32_t phase) = 0;

  // True for a pair of one worker (nothing recorded) and for an accepted pair (recorded
  // while the pool lasts); false when no kind accepts it or a shape is no leaf node.
  // Safe from several threads at once.
  bool TestNodePair(zk::CollisionShape* a, zk::CollisionShape* b, const float point[3], uint32_t phase);
  // The checker's contact callback: context is the dispatcher.
  static void PairCallback(uint32_t receiver, uint32_t other, const float* point, uint32_t phase, void* context);

  void DeliverContacts();
  void Dispatch();

  void AddInstantNode(Worker* worker, Node* node, qor::memory::AllocatorBase* allocator);
  // Forgets the worker: its pending contacts, its place in the touched queue and in the
  // list of workers to clear next frame.
  void RemoveWorker(Worker* worker);
  void ReleaseInstantNodesOf(Worker* worker);

  uint32_t kind_count() const { return kind_count_; }
  uint32_t capacity() const { return capacity_; }
  // Contacts recorded since the last Dispatch.
  uint32_t recorded() const { return used_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Contact {
    Worker* worker_a;
    Node* node_a;
    Worker* worker_b;
    Node* node_b;
    float point[3];
    uint32_t phase;
    uint32_t next;
  };
  struct KindList {
    uint32_t head = kNone;
    uint32_t tail = kNone;
  };

  void LockContacts();
  void UnlockContacts() { contact_spin_.store(0, std::memory_order_release); }
  static void Release(InstantCollisionNode* item);
  void Unlink(InstantCollisionNode* item);

  static std::atomic<EntityCollisionDispatcher*> instance_;
  qor::async::CriticalSection lock_{4000};
  std::atomic<uint32_t> contact_spin_{0};
  qor::memory::AllocatorBase* allocator_;
  uint32_t kind_count_;
  uint32_t capacity_;
  Contact* contacts_ = nullptr;
  uint32_t used_ = 0;  // contacts are taken from the pool in storage order
  KindList* kinds_ = nullptr;
  Worker** touched_ = nullptr;  // queue items: 2 x capacity
  uint32_t touched_count_ = 0;
  std::vector<Worker*> processed_;
  InstantCollisionNode* instant_head_ = nullptr;
  InstantCollisionNode* instant_tail_ = nullptr;
};

}  // namespace core
