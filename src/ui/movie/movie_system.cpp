#include "ui/movie/movie_system.h"

#include <algorithm>
#include <atomic>

#include "host/kit/movie/movie_kit.h"

namespace qor::movie {
namespace {

namespace kit = host::kit::movie;

constexpr uint32_t kLibraryVersion = 0x02161700;

std::atomic<memory::AllocatorBase*> g_allocator{nullptr};
std::atomic<uint32_t> g_max_players{0};
std::atomic<int32_t> g_live_players{0};

}  // namespace

void* MovieAllocate(void* user, uint64_t size, uint32_t alignment) {
  auto* allocator = static_cast<memory::AllocatorBase*>(user);
  return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

void MovieFree(void* user, void* pointer) {
  auto* allocator = static_cast<memory::AllocatorBase*>(user);
  if (allocator != nullptr && pointer != nullptr) allocator->Free(pointer);
}

void MovieSystem::Initialize(int32_t max_players, memory::AllocatorBase* allocator) {
  const uint32_t n = static_cast<uint32_t>(std::max(1, max_players));
  g_allocator = allocator;
  g_max_players = n;
  g_live_players = 0;
  kit::SetAllocator(MovieAllocate, MovieFree, allocator);
  kit::InitializeLibrary({n, 0, kLibraryVersion});
  kit::SetLibraryOption(1, 0);
}

void MovieSystem::Finalize() {
  kit::FinalizeLibrary();
  kit::SetAllocator(nullptr, nullptr, nullptr);
  g_allocator = nullptr;
  g_max_players = 0;
  g_live_players = 0;
}

memory::AllocatorBase* MovieSystem::allocator() { return g_allocator; }
uint32_t MovieSystem::max_players() { return g_max_players; }
uint32_t MovieSystem::live_players() { return static_cast<uint32_t>(std::max(0, g_live_players.load())); }
void MovieSystem::AddLivePlayer(int32_t delta) { g_live_players += delta; }

}  // namespace qor::movie
