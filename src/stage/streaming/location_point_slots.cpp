#include "stage/streaming/location_point_slots.h"

#include <cmath>

#include "runtime/memory/linear_allocator.h"

namespace app::game {

bool LocationPointSlots::Register(uint32_t chunk_key, uint32_t count, const LocationPoint* points) {
  zk::ReaderWriterLock::WriteScope write(lock_);
  for (const Slot& s : slots_) {
    if (s.points != nullptr && s.chunk_key == chunk_key) return true;
  }
  for (Slot& s : slots_) {
    if (s.points != nullptr) continue;
    s = {chunk_key, count, points};
    return true;
  }
  return false;
}

void LocationPointSlots::Unregister(uint32_t chunk_key) {
  zk::ReaderWriterLock::WriteScope write(lock_);
  for (Slot& s : slots_) {
    if (s.points != nullptr && s.chunk_key == chunk_key) s = Slot{};
  }
}

void LocationPointSlots::Clear() {
  zk::ReaderWriterLock::WriteScope write(lock_);
  for (Slot& s : slots_) s = Slot{};
}

LocationPointSlots::Slot LocationPointSlots::slot(uint32_t i) {
  zk::ReaderWriterLock::ReadScope read(lock_);
  return i < kSlotCount ? slots_[i] : Slot{};
}

uint32_t LocationPointSlots::total() {
  zk::ReaderWriterLock::ReadScope read(lock_);
  uint64_t n = 0;
  for (const Slot& s : slots_) n += s.points != nullptr ? s.count : 0;
  return static_cast<uint32_t>(n);
}

LocationPoint* LocationPointSlots::CollectNear(uint32_t* count, const float position[3], float radius, float height,
                                               qor::memory::LinearAllocator* scratch) {
  *count = 0;
  zk::ReaderWriterLock::ReadScope read(lock_);
  uint64_t total = 0;
  for (const Slot& s : slots_) total += s.points != nullptr ? s.count : 0;
  if (total == 0 || scratch == nullptr) return nullptr;
  LocationPoint* out = scratch->AllocateArray<LocationPoint>(total);
  if (out == nullptr) return nullptr;
  const float r2 = radius * radius;
  uint32_t found = 0;
  for (const Slot& s : slots_) {
    if (s.points == nullptr) continue;
    for (uint32_t i = 0; i < s.count; ++i) {
      const LocationPoint& p = s.points[i];
      if (!(std::fabs(position[1] - p.y) <= height)) continue;
      const float dx = position[0] - p.x;
      const float dz = position[2] - p.z;
      if (dx * dx + dz * dz <= r2) out[found++] = p;
    }
  }
  *count = found;
  return out;
}

}  // namespace app::game
