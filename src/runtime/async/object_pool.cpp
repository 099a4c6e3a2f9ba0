#include "runtime/async/object_pool.h"

#include <cstdlib>
#include <new>

#include "runtime/async/task_exit_event_handler.h"

namespace qor::async {
namespace {

ObjectPool* g_task_pool = nullptr;
ObjectPool* g_exit_handler_pool = nullptr;

constexpr uint32_t RoundUp64(uint32_t n) { return (n + 63u) & ~63u; }

}  // namespace

void* ObjectPool::Allocate() {
  handed_out_.fetch_add(1, std::memory_order_relaxed);
  allocations_.fetch_add(1, std::memory_order_relaxed);
  if (ListNode* node = free_.Pop()) {
    on_free_list_.fetch_sub(1, std::memory_order_relaxed);
    void* block = node->payload;
    AtomicList::RetireNode(node);
    return block;
  }
  void* block = std::aligned_alloc(64, RoundUp64(block_size_));
  if (block == nullptr) {
    handed_out_.fetch_sub(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  made_.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void ObjectPool::Free(void* block) {
  if (block == nullptr) return;
  handed_out_.fetch_sub(1, std::memory_order_relaxed);
  on_free_list_.fetch_add(1, std::memory_order_relaxed);
  free_.Push(AtomicList::NewNode(block));
}

ObjectPool& TaskPool() {
  InitializeTaskSystem();
  return *g_task_pool;
}

ObjectPool& ExitHandlerPool() {
  InitializeTaskSystem();
  return *g_exit_handler_pool;
}

namespace detail {
void InitializePools() {
  g_task_pool = new ObjectPool(kTaskBlockSize);
  g_exit_handler_pool = new ObjectPool(sizeof(TaskExitEventHandler));
}
}  // namespace detail

}  // namespace qor::async
