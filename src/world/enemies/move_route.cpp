#include "world/enemies/move_route.h"

#include <cstring>
#include <new>

#include "runtime/archive/archive_reader.h"

namespace app::system {
namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The archive after the 8-byte header; false unless the magic matches and it validates.
bool OpenRoutes(const void* image, uint64_t size, qor::util::ArchiveReader& reader) {
  if (image == nullptr || size < kMoveRouteHeaderSize) return false;
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(image));
  if (Read32(bytes) != kMoveRouteMagic) return false;
  return reader.Attach(bytes + kMoveRouteHeaderSize, size - kMoveRouteHeaderSize);
}

}  // namespace

uint8_t MoveRoute::FindNearestPoint(const MoveRouteRecord* route, const float position[3]) {
  uint8_t best = 0;
  float best_distance = 0.0f;
  for (uint32_t i = 0; i < route->point_count; ++i) {
    const MoveRoutePoint& p = route->point(i);
    const float dx = p.x - position[0], dy = p.y - position[1], dz = p.z - position[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best_distance) {
      best = static_cast<uint8_t>(i);
      best_distance = d;
    }
  }
  return best;
}

void MoveRoute::NextPointIndex(const MoveRouteRecord* route, uint8_t* index) {
  const uint32_t next = uint32_t{*index} + 1;
  const uint32_t count = route->point_count;
  if (next >= count) {
    *index = route->non_looping == 0 || count == 0 ? 0 : static_cast<uint8_t>(count - 1);
  } else {
    *index = static_cast<uint8_t>(next);
  }
}

void MoveRoute::PreviousPointIndex(const MoveRouteRecord* route, uint8_t* index) {
  if (*index == 0) {
    if (route->non_looping == 0 && route->point_count != 0) *index = static_cast<uint8_t>(route->point_count - 1);
  } else {
    --*index;
  }
}

MoveRouteRegistry::MoveRouteRegistry(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()),
      index_(kBucketHint, kCapacity, allocator_) {}

MoveRouteRegistry::~MoveRouteRegistry() {
  // Routes still held are freed with the registry.
  for (uint16_t i = 0; i < index_.capacity(); ++i) {
    const IdNameIndex::Node& node = index_.node(i);
    if (node.value != 0) Destroy(reinterpret_cast<MoveRoute*>(static_cast<uintptr_t>(node.value)));
  }
}

MoveRoute* MoveRouteRegistry::Lookup(uint32_t id) {
  if (!index_.Find(id)) return nullptr;
  return reinterpret_cast<MoveRoute*>(static_cast<uintptr_t>(index_.cursor_value()));
}

void MoveRouteRegistry::Destroy(MoveRoute* route) {
  allocator_->Free(route->record);
  route->~MoveRoute();
  allocator_->Free(route);
}

uint32_t MoveRouteRegistry::AddLocatedRoutes(const void* image, uint64_t size, const float offset[3]) {
  qor::util::ArchiveReader reader;
  if (!OpenRoutes(image, size, reader)) return 0;
  uint32_t taken = 0;
  {
    qor::async::ScopedCriticalSection hold(lock_);
    for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
      const uint32_t id = reader.GetEntryKey(i);
      if (MoveRoute* known = Lookup(id)) {
        if (known->references < 0xFFFF) ++known->references;
        ++taken;
        continue;
      }
      uint32_t record_size = 0;
      const auto* data = static_cast<const uint8_t*>(reader.GetEntryData(i, &record_size));
      if (data == nullptr || record_size < kMoveRouteRecordHeaderSize) continue;
      const uint32_t points = data[4];
      const uint64_t need = uint64_t{kMoveRouteRecordHeaderSize} + uint64_t{points} * kMoveRoutePointSize;
      if (points == 0 || need > record_size) continue;
      auto* copy = static_cast<MoveRouteRecord*>(allocator_->Allocate(need, 16));
      void* memory = allocator_->Allocate(sizeof(MoveRoute), alignof(MoveRoute));
      if (copy == nullptr || memory == nullptr) {
        if (copy != nullptr) allocator_->Free(copy);
        if (memory != nullptr) allocator_->Free(memory);
        continue;
      }
      std::memcpy(static_cast<void*>(copy), data, need);
      for (uint32_t p = 0; p < points; ++p) {
        copy->point(p).x += offset != nullptr ? offset[0] : 0.0f;
        copy->point(p).y += offset != nullptr ? offset[1] : 0.0f;
        copy->point(p).z += offset != nullptr ? offset[2] : 0.0f;
      }
      auto* route = new (memory) MoveRoute{copy, id, 1};
      if (!index_.Insert(id, reinterpret_cast<uintptr_t>(route))) {
        Destroy(route);
        continue;
      }
      ++taken;
    }
  }
  if (taken != 0 && added_hook_ != nullptr) added_hook_(added_context_);
  return taken;
}

void MoveRouteRegistry::RemoveLocatedRoutes(const void* image, uint64_t size) {
  qor::util::ArchiveReader reader;
  if (!OpenRoutes(image, size, reader)) return;
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    const uint32_t id = reader.GetEntryKey(i);
    MoveRoute* route = Lookup(id);
    if (route == nullptr) continue;
    if (route->references >= 2) {
      --route->references;
      continue;
    }
    index_.Remove(id);
    Destroy(route);
  }
}

const MoveRouteRecord* MoveRouteRegistry::Find(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  MoveRoute* route = Lookup(id);
  return route != nullptr ? route->record : nullptr;
}

const MoveRouteRecord* MoveRouteRegistry::Acquire(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  MoveRoute* route = Lookup(id);
  if (route == nullptr) return nullptr;
  if (route->references < 0xFFFF) ++route->references;
  return route->record;
}

void MoveRouteRegistry::Release(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  MoveRoute* route = Lookup(id);
  if (route == nullptr) return;
  if (route->references >= 2) {
    --route->references;
    return;
  }
  index_.Remove(id);
  Destroy(route);
}

uint16_t MoveRouteRegistry::route_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  return index_.used_count();
}

uint32_t MoveRouteRegistry::references(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  MoveRoute* route = Lookup(id);
  return route != nullptr ? route->references : 0;
}

}  // namespace app::system
