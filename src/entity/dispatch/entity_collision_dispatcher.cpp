#include "entity/dispatch/entity_collision_dispatcher.h"

#include <algorithm>
#include <new>

#include "collision/collision_checker.h"
#include "collision/collision_shape.h"
#include "host/os/clock.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/memory/allocator.h"

namespace core {

std::atomic<EntityCollisionDispatcher*> EntityCollisionDispatcher::instance_{nullptr};

namespace {
template <typename T>
T* AllocateArray(qor::memory::AllocatorBase* allocator, uint32_t count) {
  void* p = qor::memory::AllocateFrom(allocator, uint64_t{count} * sizeof(T));
  T* array = static_cast<T*>(p);
  for (uint32_t i = 0; i < count; ++i) new (&array[i]) T();
  return array;
}

// The worker of a leaf node, null for anything else.
EntityCollisionWorker::CollisionShape* LeafOf(const zk::CollisionShape* shape) {
  if (shape == nullptr || shape->GetUserData() == nullptr || shape->GetUserWord() != kLeafNodeTag) return nullptr;
  return static_cast<EntityCollisionWorker::CollisionShape*>(
      static_cast<EntityCollisionWorker::CollisionNode*>(shape->GetUserData()));
}
}  // namespace

EntityCollisionDispatcher::EntityCollisionDispatcher(uint32_t kind_count, uint32_t capacity,
                                                     qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()),
      kind_count_(kind_count),
      capacity_(std::max(capacity, 1u)) {
  instance_.store(this, std::memory_order_release);
  kinds_ = AllocateArray<KindList>(allocator_, std::max(kind_count, 1u));
  contacts_ = AllocateArray<Contact>(allocator_, capacity_);
  touched_ = AllocateArray<Worker*>(allocator_, 2 * capacity_);
}

EntityCollisionDispatcher::~EntityCollisionDispatcher() {
  lock_.Enter();
  while (instant_head_ != nullptr) {
    InstantCollisionNode* item = instant_head_;
    Unlink(item);
    Release(item);
  }
  lock_.Leave();
  qor::memory::FreeTo(allocator_, touched_);
  qor::memory::FreeTo(allocator_, contacts_);
  qor::memory::FreeTo(allocator_, kinds_);
  EntityCollisionDispatcher* self = this;
  instance_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void EntityCollisionDispatcher::LockContacts() {
  for (uint32_t tries = 0;; ++tries) {
    uint32_t expected = 0;
    if (contact_spin_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    if (tries >= 64) host::os::Yield();
  }
}

bool EntityCollisionDispatcher::TestNodePair(zk::CollisionShape* a, zk::CollisionShape* b, const float point[3],
                                             uint32_t phase) {
  EntityCollisionWorker::CollisionShape* node_a = LeafOf(a);
  EntityCollisionWorker::CollisionShape* node_b = LeafOf(b);
  if (node_a == nullptr || node_b == nullptr) return false;
  Worker* worker_a = node_a->worker;
  Worker* worker_b = node_b->worker;
  if (worker_a == worker_b) return true;
  uint32_t kind = 0;
  while (kind < kind_count_ && !FilterPair(kind, worker_a, node_a, worker_b, node_b, phase)) ++kind;
  if (kind == kind_count_) return false;
  LockContacts();
  // A full pool drops the contact; the pair still counts as accepted.
  if (used_ < capacity_) {
    const uint32_t index = used_++;
    Contact& c = contacts_[index];
    c = {worker_a, node_a, worker_b, node_b, {point[0], point[1], point[2]}, phase, kNone};
    worker_a->queued = 0;
    worker_b->queued = 0;
    KindList& list = kinds_[kind];
    if (list.tail == kNone) {
      list.head = index;
    } else {
      contacts_[list.tail].next = index;
    }
    list.tail = index;
  }
  UnlockContacts();
  return true;
}

void EntityCollisionDispatcher::PairCallback(uint32_t receiver, uint32_t other, const float* point, uint32_t phase,
                                             void* context) {
  auto* dispatcher = static_cast<EntityCollisionDispatcher*>(context);
  zk::CollisionShape* a = zk::CollisionChecker::FindShape(receiver);
  zk::CollisionShape* b = zk::CollisionChecker::FindShape(other);
  if (dispatcher == nullptr || a == nullptr || b == nullptr || !a->HasUserData() || !b->HasUserData()) return;
  dispatcher->TestNodePair(a, b, point, phase);
}

void EntityCollisionDispatcher::DeliverContacts() {
  CollisionPairRecord record;
  for (uint32_t kind = 0; kind < kind_count_; ++kind) {
    for (uint32_t i = kinds_[kind].head; i != kNone; i = contacts_[i].next) {
      const Contact& c = contacts_[i];
      record.count = 0;
      c.worker_a->OnCollision(&record, kind, c.worker_b, c.node_b, c.node_a, c.point, c.phase);
      for (uint32_t k = 0; k < std::min(record.count, CollisionPairRecord::kCapacity); ++k) {
        Worker* w = record.workers[k];
        if (w->queued == 0 && touched_count_ < 2 * capacity_) touched_[touched_count_++] = w;
        w->queued = 1;
      }
    }
  }
}

void EntityCollisionDispatcher::Dispatch() {
  lock_.Enter();
  std::vector<Worker*> clear;
  clear.swap(processed_);
  lock_.Leave();
  if (!clear.empty()) {
    qor::async::ParallelFor(static_cast<uint32_t>(clear.size()), [&clear](uint32_t i) { clear[i]->ClearContacts(); });
  }
  clear.clear();
  for (uint32_t i = 0; i < touched_count_; ++i) {
    Worker* w = touched_[i];
    w->ProcessContacts();
    w->queued = 0;
    clear.push_back(w);
  }
  lock_.Enter();
  processed_.swap(clear);
  lock_.Leave();
  touched_count_ = 0;
  LockContacts();
  for (uint32_t k = 0; k < std::max(kind_count_, 1u); ++k) kinds_[k] = KindList{};
  used_ = 0;
  UnlockContacts();
  lock_.Enter();
  while (instant_head_ != nullptr) {
    InstantCollisionNode* item = instant_head_;
    Unlink(item);
    Release(item);
  }
  lock_.Leave();
}

void EntityCollisionDispatcher::AddInstantNode(Worker* worker, Node* node, qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = qor::memory::GlobalAllocator();
  auto* item = qor::memory::New<InstantCollisionNode>(allocator);
  item->worker = worker;
  item->node = node;
  item->allocator = allocator;
  lock_.Enter();
  item->prev = instant_tail_;
  if (instant_tail_ != nullptr) {
    instant_tail_->next = item;
  } else {
    instant_head_ = item;
  }
  instant_tail_ = item;
  lock_.Leave();
}

void EntityCollisionDispatcher::Unlink(InstantCollisionNode* item) {
  (item->prev != nullptr ? item->prev->next : instant_head_) = item->next;
  (item->next != nullptr ? item->next->prev : instant_tail_) = item->prev;
  item->prev = item->next = nullptr;
}

void EntityCollisionDispatcher::Release(InstantCollisionNode* item) {
  Node* node = item->node;
  item->worker->DetachNode(node);
  qor::memory::Delete(node->allocator != nullptr ? node->allocator : qor::memory::GlobalAllocator(), node);
  qor::memory::Delete(item->allocator, item);
}

void EntityCollisionDispatcher::RemoveWorker(Worker* worker) {
  // Contacts recorded since the last Dispatch and the queue of touched workers keep raw
  // pointers: a worker going between TestNodePair and Dispatch drops its entries.
  LockContacts();
  for (uint32_t k = 0; k < kind_count_; ++k) {
    KindList kept;
    for (uint32_t i = kinds_[k].head; i != kNone;) {
      const uint32_t next = contacts_[i].next;
      if (contacts_[i].worker_a != worker && contacts_[i].worker_b != worker) {
        contacts_[i].next = kNone;
        if (kept.tail == kNone) {
          kept.head = i;
        } else {
          contacts_[kept.tail].next = i;
        }
        kept.tail = i;
      }
      i = next;
    }
    kinds_[k] = kept;
  }
  touched_count_ = static_cast<uint32_t>(std::remove(touched_, touched_ + touched_count_, worker) - touched_);
  UnlockContacts();
  lock_.Enter();
  for (size_t i = 0; i < processed_.size();) {
    if (processed_[i] == worker) {
      processed_[i] = processed_.back();
      processed_.pop_back();
    } else {
      ++i;
    }
  }
  lock_.Leave();
}

void EntityCollisionDispatcher::ReleaseInstantNodesOf(Worker* worker) {
  lock_.Enter();
  for (InstantCollisionNode* item = instant_head_; item != nullptr;) {
    InstantCollisionNode* next = item->next;
    if (item->worker == worker) {
      Unlink(item);
      Release(item);
    }
    item = next;
  }
  lock_.Leave();
}

}  // namespace core
