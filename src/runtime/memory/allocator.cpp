#include "runtime/memory/allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/os/sysinfo.h"
#include "runtime/memory/allocator_thread_safe_proxy.h"
#include "runtime/memory/binning_allocator.h"
#include "runtime/memory/os_page_cached_allocator.h"
#include "runtime/memory/region_allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace qor::memory {
namespace {

using GlobalBinning = BinningAllocator<OSPageCachedAllocator>;

// The global allocators live in static storage and are never destroyed, so memory may
// be freed during static destruction and from late thread exits.
alignas(GlobalBinning) std::byte g_binning_storage[sizeof(GlobalBinning)];
alignas(AllocatorThreadSafeProxy) std::byte g_proxy_storage[sizeof(AllocatorThreadSafeProxy)];
alignas(Allocator) std::byte g_static_storage[sizeof(Allocator)];

void* StaticAllocate(uint64_t size, uint32_t alignment) {
  size_t a = alignment < 16 ? 16 : alignment;
  if ((a & (a - 1)) != 0) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, a, static_cast<size_t>(size)) != 0) return nullptr;
  return p;
}

void StaticFree(void* raw) { std::free(raw); }

std::atomic<GlobalBinning*> g_direct{nullptr};

AllocatorBase* BuildGlobal() {
  const SystemMemoryInfo info = GetSystemMemoryInfo();
  auto* binning = ::new (g_binning_storage) GlobalBinning(info.allocation_granularity);
  binning->SetName("OS");
  // Every engine thread allocates from it: each keeps its own cache of free slots.
  binning->EnableThreadCache();
  if (binning->IsThreadSafe()) {
    g_direct.store(binning, std::memory_order_release);
    return binning;
  }
  return ::new (g_proxy_storage) AllocatorThreadSafeProxy(binning);
}

AllocatorBase* BuildStatic() { return ::new (g_static_storage) Allocator(StaticAllocate, StaticFree, "static"); }

std::atomic<AllocatorBase*> g_default{nullptr};

}  // namespace

AllocatorBase* GlobalAllocator() {
  static AllocatorBase* const global = BuildGlobal();
  return global;
}

void Initialize() {
  ThreadScratchAllocator::CreateSlot();
  GlobalAllocator();
  ResetDefaultAllocator();
}

namespace {

// The global binning allocator when it serves callers itself (it is not wrapped in a
// proxy): its class is final, so the global functions call it without a virtual call.
inline GlobalBinning* DirectGlobal() {
  GlobalBinning* direct = g_direct.load(std::memory_order_acquire);
  if (direct != nullptr) return direct;
  GlobalAllocator();
  return g_direct.load(std::memory_order_acquire);
}

}  // namespace

void* Allocate(uint64_t size) {
  if (GlobalBinning* direct = DirectGlobal()) return direct->Allocate(size, 0);
  return GlobalAllocator()->Allocate(size, 0);
}

void* AllocateFrom(AllocatorBase* allocator, uint64_t size, uint32_t alignment) {
  if (allocator == nullptr) allocator = GlobalAllocator();
  return allocator->Allocate(size == 0 ? 1 : size, alignment);
}

void FreeTo(AllocatorBase* allocator, void* pointer) {
  if (pointer == nullptr) return;
  if (allocator == nullptr) allocator = GlobalAllocator();
  allocator->Free(pointer);
}

void Free(void* pointer) {
  if (pointer == nullptr) return;
  if (GlobalBinning* direct = DirectGlobal()) {
    direct->Free(pointer);
  } else {
    GlobalAllocator()->Free(pointer);
  }
}

void FreeArray(void* pointer) { Free(pointer); }

SystemMemoryInfo GetSystemMemoryInfo() {
  static const SystemMemoryInfo info = [] {
    const host::os::SystemInfo system = host::os::GetSystemInfo();
    return SystemMemoryInfo{system.total_physical_bytes, system.allocation_granularity};
  }();
  return info;
}

AllocatorBase* StaticAllocator() {
  static AllocatorBase* const allocator = BuildStatic();
  return allocator;
}

AllocatorBase* DefaultAllocator() {
  AllocatorBase* current = g_default.load(std::memory_order_acquire);
  return current != nullptr ? current : StaticAllocator();
}

void SetDefaultAllocator(AllocatorBase* allocator) { g_default.store(allocator, std::memory_order_release); }

void ResetDefaultAllocator() { g_default.store(StaticAllocator(), std::memory_order_release); }

}  // namespace qor::memory
