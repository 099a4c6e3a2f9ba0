#pragma once
// The stage manager's nine location-point slots, one chunk's point list each. The
// locators register and release lists on the "StageSystem" thread while game threads
// query them, so a reader-writer lock guards the slots, and a query hands back copies:
// nothing it returns points into a list that a release may free.
#include <cstdint>

#include "engine/util/reader_writer_lock.h"
#include "stage/streaming/stage_location_area.h"

namespace qor::memory {
class LinearAllocator;
}

namespace app::game {

class LocationPointSlots {
 public:
  static constexpr uint32_t kSlotCount = 9;
  struct Slot {
    uint32_t chunk_key = 0;
    uint32_t count = 0;
    const LocationPoint* points = nullptr;
  };

  // Nothing when a slot already holds the key; else the first slot without points takes
  // the list. False when all nine are in use (the list is not registered).
  bool Register(uint32_t chunk_key, uint32_t count, const LocationPoint* points);
  // Clears every slot of the key. Once it returns no query reads the list.
  void Unregister(uint32_t chunk_key);
  // Copies of the points p with |position.y - p.y| <= height and a horizontal distance
  // of at most `radius`, slot by slot in order, from `scratch`; null with `*count` 0 when
  // none is registered (or the scratch is exhausted).
  LocationPoint* CollectNear(uint32_t* count, const float position[3], float radius, float height,
                             qor::memory::LinearAllocator* scratch);
  void Clear();

  Slot slot(uint32_t i);
  uint32_t total();

 private:
  zk::ReaderWriterLock lock_;
  Slot slots_[kSlotCount];
};

}  // namespace app::game
