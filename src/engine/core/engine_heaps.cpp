#include "engine/core/engine_heaps.h"

#include <recastnavigation/DetourAlloc.h>

#include <atomic>
#include <cassert>

namespace zk {
namespace {

std::atomic<MemoryAllocator*> g_os_heap{nullptr};
std::atomic<MemoryAllocator*> g_zk_heap{nullptr};
std::atomic<MemoryAllocator**> g_numbered{nullptr};
std::atomic<uint32_t> g_numbered_count{0};

void* DetourAllocate(size_t size, dtAllocHint hint) { return NavigationAllocate(size, static_cast<int>(hint)); }

}  // namespace

MemoryAllocator* CreateEngineHeaps() {
  qor::memory::AllocatorBase* global = qor::memory::GlobalAllocator();
  auto* os = qor::memory::New<MemoryAllocator>(global, global, kOsHeapCategory, "__os__");
  if (os == nullptr) return nullptr;
  auto* zk = qor::memory::New<MemoryAllocator>(os, global, kZkHeapCategory, "__zk__");
  g_os_heap.store(os, std::memory_order_release);
  g_zk_heap.store(zk, std::memory_order_release);
  return os;
}

bool CreateNumberedHeaps(uint32_t count, const HeapTableEntry* table) {
  MemoryAllocator* os = OsHeap();
  if (os == nullptr || (count != 0 && table == nullptr)) return false;
  auto** heaps = static_cast<MemoryAllocator**>(os->Allocate(uint64_t{count} * sizeof(MemoryAllocator*), 0));
  if (count != 0 && heaps == nullptr) return false;
  qor::memory::AllocatorBase* global = qor::memory::GlobalAllocator();
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t bit = i + kFirstNumberedHeapBit < 64 ? uint64_t{1} << (i + kFirstNumberedHeapBit) : 0;
    // The name field holds at most 31 characters and may lack a terminator.
    char name[32];
    for (size_t k = 0; k < sizeof(name); ++k) name[k] = table[i].name[k];
    name[sizeof(name) - 1] = '\0';
    heaps[i] = qor::memory::New<MemoryAllocator>(os, global, bit, name);
    if (heaps[i] == nullptr) {
      qor::memory::FreeArray(heaps);
      return false;
    }
  }
  g_numbered_count.store(count, std::memory_order_release);
  g_numbered.store(heaps, std::memory_order_release);
  return true;
}

void DestroyEngineHeaps() {
  MemoryAllocator** heaps = g_numbered.exchange(nullptr, std::memory_order_acq_rel);
  g_numbered_count.store(0, std::memory_order_release);
  qor::memory::FreeArray(heaps);
  MemoryAllocator* zk = g_zk_heap.exchange(nullptr, std::memory_order_acq_rel);
  MemoryAllocator* os = g_os_heap.exchange(nullptr, std::memory_order_acq_rel);
  if (zk != nullptr) {
    assert(os != nullptr);
    qor::memory::Delete(static_cast<qor::memory::AllocatorBase*>(os), zk);
  }
  if (os != nullptr) qor::memory::Delete(qor::memory::GlobalAllocator(), os);
}

MemoryAllocator* OsHeap() { return g_os_heap.load(std::memory_order_acquire); }
MemoryAllocator* ZkHeap() { return g_zk_heap.load(std::memory_order_acquire); }
uint32_t NumberedHeapCount() { return g_numbered_count.load(std::memory_order_acquire); }

qor::memory::AllocatorBase* AllocatorAt(uint32_t i) {
  MemoryAllocator** heaps = g_numbered.load(std::memory_order_acquire);
  if (heaps != nullptr) {
    assert(i < NumberedHeapCount() && "numbered heap out of range");
    if (i < NumberedHeapCount()) return heaps[i];
  }
  if (MemoryAllocator* zk = ZkHeap()) return zk;
  return qor::memory::GlobalAllocator();
}

void* NavigationAllocate(size_t size, int) {
  qor::memory::AllocatorBase* heap = ZkHeap();
  if (heap == nullptr) heap = qor::memory::GlobalAllocator();
  return heap->Allocate(size, 0);
}

void NavigationFree(void* pointer) {
  if (pointer == nullptr) return;
  qor::memory::AllocatorBase* heap = ZkHeap();
  if (heap == nullptr) heap = qor::memory::GlobalAllocator();
  heap->Free(pointer);
}

void InstallNavigationAllocHooks() { dtAllocSetCustom(DetourAllocate, NavigationFree); }

void RemoveNavigationAllocHooks() { dtAllocSetCustom(nullptr, nullptr); }

}  // namespace zk
