#pragma once
// The allocator interface every engine allocator implements, and the process-wide
// global allocator reached through Allocate / Free / FreeArray.
#include <cstddef>
#include <cstdint>

namespace qor::memory {

// Fixed name buffer shared by the allocators: at most `Capacity - 1` characters and a
// terminator; null sets the empty name.
template <size_t Capacity>
struct AllocatorNameBuffer {
  char text[Capacity] = {};

  void Set(const char* name) {
    size_t n = 0;
    if (name != nullptr) {
      while (n + 1 < Capacity && name[n] != '\0') {
        text[n] = name[n];
        ++n;
      }
    }
    text[n] = '\0';
  }
};

class AllocatorBase {
 public:
  static constexpr size_t kNameCapacity = 32;

  virtual ~AllocatorBase() = default;

  // Alignment 0 means the allocator's default. Null when out of memory.
  virtual void* Allocate(uint64_t size, uint32_t alignment) = 0;
  // A null pointer behaves as Allocate; size 0 frees the block and returns null.
  virtual void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) = 0;
  // Expects a non-null pointer that this allocator gave.
  virtual void Free(void* pointer) = 0;
  // True when the allocator may be called from several threads at once.
  virtual bool IsThreadSafe() const = 0;
  virtual const char* GetName() const = 0;
  // Copies at most 31 characters; null sets the empty name.
  virtual void SetName(const char* name) = 0;
};

struct SystemMemoryInfo {
  uint64_t total_physical_bytes;
  uint64_t allocation_granularity;
};

// Creates the scratch allocators' thread-local slot and the global allocator "OS" and
// resets the default-allocator designation to "static". Safe to call more than once;
// the global functions below also build the global allocator on first use.
void Initialize();

// The global allocator: a binning allocator over cached system pages, named "OS".
AllocatorBase* GlobalAllocator();

// Allocate from the global allocator with the default alignment (16 bytes).
void* Allocate(uint64_t size);
// Return a block to the global allocator; null is ignored. Free is for objects and
// FreeArray for array storage; both are the same operation.
void Free(void* pointer);
void FreeArray(void* pointer);

// Allocate from `allocator`, or from the global allocator when it is null. A size of 0
// takes the smallest block, so a successful call never answers null. Alignment 0 is the
// allocator's default.
void* AllocateFrom(AllocatorBase* allocator, uint64_t size, uint32_t alignment = 0);
// Returns a block from AllocateFrom with the same allocator; null is ignored.
void FreeTo(AllocatorBase* allocator, void* pointer);

// Asked from the system once, then cached.
SystemMemoryInfo GetSystemMemoryInfo();

// The allocator "static": no region of its own, it forwards to the C runtime heap.
// It exists before any engine start-up and is never destroyed.
AllocatorBase* StaticAllocator();
// The process's default-allocator designation; memory start-up and tear-down reset it
// to StaticAllocator().
AllocatorBase* DefaultAllocator();
void SetDefaultAllocator(AllocatorBase* allocator);
void ResetDefaultAllocator();

// Objects made in storage from an allocator and destroyed back into it.
template <typename T, typename... Args>
T* New(AllocatorBase* allocator, Args&&... args);
template <typename T>
void Delete(AllocatorBase* allocator, T* object);

}  // namespace qor::memory

#include <new>
#include <utility>

namespace qor::memory {

template <typename T, typename... Args>
T* New(AllocatorBase* allocator, Args&&... args) {
  void* storage = allocator->Allocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 0);
  if (storage == nullptr) return nullptr;
  return ::new (storage) T(std::forward<Args>(args)...);
}

template <typename T>
void Delete(AllocatorBase* allocator, T* object) {
  if (object == nullptr) return;
  object->~T();
  allocator->Free(object);
}

}  // namespace qor::memory
