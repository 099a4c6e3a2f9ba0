#pragma once
// The motion events of an animation set: per layer a cursor into the timeline of the
// layer's motion, delivered to the owner's receiver as the layer's position passes them.
#include <cstdint>
#include <vector>

#include "entity/animation/entity_animation.h"
#include "entity/animation/motion_pack.h"
#include "runtime/archive/archive_reader.h"

namespace core {

class EntityAnimation::EventTimeline {
 public:
  struct Cursor {
    const uint8_t* timeline = nullptr;  // first event, null = none
    const uint8_t* end = nullptr;       // end of the timeline's entry
    const uint8_t* next = nullptr;      // next event, null = none
    float last_position = 0.0f;
  };

  EventTimeline(void* pack, uint64_t pack_size, EventReceiver receiver, uint32_t layer_count);

  bool Attach(void* pack, uint64_t pack_size);
  // The timeline entry of the motion in the current variant, checked; else false.
  bool FindEntry(uint32_t motion_id, const uint8_t** begin, const uint8_t** end) const;
  void BindLayer(AnimationSet* set, uint32_t layer);
  // Delivers events from `event` up to `limit`; answers the first one not delivered.
  const uint8_t* FireEvents(const uint8_t* event, const uint8_t* end, Entity* entity, uint32_t layer, float weight,
                            float limit);

  EventReceiver receiver;
  void* pack = nullptr;
  std::vector<Cursor> cursors;
  uint8_t max_variant = 0;
  uint8_t variant = 0;

 private:
  qor::util::ArchiveReader reader_;
  qor::util::ArchiveReader table_;
  friend void SelectMotionPackVariant(EventTimeline* timeline, uint32_t v);
};

// Selects variant v of the timeline pack, when a pack is attached and v is in range.
void SelectMotionPackVariant(EntityAnimation::EventTimeline* timeline, uint32_t v);

}  // namespace core
