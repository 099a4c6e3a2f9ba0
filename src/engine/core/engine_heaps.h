#pragma once
// The engine's process-wide heaps: "__os__" (the engine object's heap), "__zk__" (the
// framework's default heap) and the application's numbered heaps, all over the global
// allocator "OS".
#include <cstddef>
#include <cstdint>

#include "engine/core/memory_allocator.h"

namespace zk {

// One entry of the application's heap table; the size is carried, not enforced.
struct HeapTableEntry {
  uint64_t size;
  char name[32];
};
static_assert(sizeof(HeapTableEntry) == 40);

inline constexpr uint64_t kOsHeapCategory = uint64_t{1} << 60;
inline constexpr uint64_t kZkHeapCategory = uint64_t{1} << 61;
inline constexpr uint32_t kFirstNumberedHeapBit = 33;

// The game's table of numbered heaps, handed out by the application's scheme.
inline constexpr uint32_t kGameHeapCount = 8;
inline constexpr HeapTableEntry kGameHeapTable[kGameHeapCount] = {
    {uint64_t{128} << 20, "system"}, {uint64_t{128} << 20, "asset"}, {uint64_t{512} << 20, "texture"},
    {uint64_t{320} << 20, "mesh"},   {uint64_t{256} << 20, "world"}, {uint64_t{64} << 20, "chara"},
    {uint64_t{24} << 20, "ui"},      {0, "other"},
};

// Creates "__os__" from the global allocator and "__zk__" from "__os__"; answers "__os__".
MemoryAllocator* CreateEngineHeaps();
// Creates one heap per table entry (category bit 33 + i) and the array holding them.
// False when "__os__" does not exist or has no memory.
bool CreateNumberedHeaps(uint32_t count, const HeapTableEntry* table);
// Frees the numbered-heap array, deletes "__zk__" and then "__os__" and clears them.
// The numbered heap objects stay alive, so late frees through them still work.
void DestroyEngineHeaps();

MemoryAllocator* OsHeap();
MemoryAllocator* ZkHeap();
uint32_t NumberedHeapCount();

// Numbered heap i; "__zk__" when there is no numbered-heap table or i is not below the
// count; the global allocator before the engine heaps exist.
qor::memory::AllocatorBase* AllocatorAt(uint32_t i);

// The navigation library's allocation functions: both go to "__zk__" (the global
// allocator while it does not exist). Install hands them to the library; Remove restores
// the library's own.
void* NavigationAllocate(size_t size, int hint);
void NavigationFree(void* pointer);
void InstallNavigationAllocHooks();
void RemoveNavigationAllocHooks();

}  // namespace zk
