#include "entity/animation/event_timeline.h"

#include <algorithm>
#include <utility>

#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"

namespace core {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}

using Timeline = EntityAnimation::EventTimeline;

Timeline::EventTimeline(void* image, uint64_t size, EventReceiver receiver_in, uint32_t layer_count)
    : receiver(receiver_in), cursors(layer_count) {
  Attach(image, size);
}

bool Timeline::Attach(void* image, uint64_t size) {
  if (pack != nullptr || image == nullptr) return false;
  qor::util::ArchiveReader reader;
  if (!reader.Attach(image, size) || reader.GetEntryCount() == 0) return false;
  reader_ = std::move(reader);
  pack = image;
  max_variant = static_cast<uint8_t>(std::min<uint32_t>(reader_.GetEntryCount() - 1, 255));
  variant = 0;
  uint32_t table_size = 0;
  void* table = reader_.GetEntryData(0, &table_size);
  if (table == nullptr || !table_.Attach(table, table_size)) table_.Release();
  return true;
}

void SelectMotionPackVariant(Timeline* timeline, uint32_t v) {
  if (timeline == nullptr || timeline->pack == nullptr || v > timeline->max_variant) return;
  uint32_t size = 0;
  void* table = timeline->reader_.GetEntryData(v, &size);
  qor::util::ArchiveReader reader;
  const bool ok = table != nullptr && reader.Attach(table, size);
  if (v != 0 && (!ok || reader.GetEntryCount() == 0)) return;
  timeline->table_ = std::move(reader);
  timeline->variant = static_cast<uint8_t>(v);
}

bool Timeline::FindEntry(uint32_t motion_id, const uint8_t** begin, const uint8_t** end) const {
  uint32_t size = 0;
  const void* data = table_.FindByKey(motion_id, &size);
  if (!HasMagicAndVersion(data, size, "eTML", kTimelineVersion)) return false;
  *begin = static_cast<const uint8_t*>(data) + kTimelineHeaderSize;
  *end = static_cast<const uint8_t*>(data) + size;
  return true;
}

void Timeline::BindLayer(AnimationSet* set, uint32_t i) {
  if (i >= cursors.size() || i >= set->layers.size()) return;
  Cursor& cursor = cursors[i];
  cursor = {};
  const AnimationLayer* layer = set->layers[i];
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  if (!FindEntry(layer->motion_id, &begin, &end)) return;
  cursor.timeline = begin;
  cursor.end = end;
  cursor.last_position = layer->position;
  const uint8_t* at = begin;
  TimelineEvent e;
  while (ReadTimelineEvent(at, end, &e) && e.position < cursor.last_position) at = NextTimelineEvent(at, e);
  cursor.next = at;  // may be the end of the list: a loop wrap restarts from the first event
  cursor.last_position -= kEpsilon;
}

const uint8_t* Timeline::FireEvents(const uint8_t* at, const uint8_t* end, Entity* entity, uint32_t layer,
                                    float weight, float limit) {
  TimelineEvent e;
  while (ReadTimelineEvent(at, end, &e) && e.position <= limit) {
    receiver(entity, layer, weight, e.category, e.name, e.data, e.data_size);
    at = NextTimelineEvent(at, e);
  }
  return at;
}

void EntityAnimation::AnimationSet::DispatchEvents(Entity* entity) {
  if (timeline == nullptr || timeline->receiver == nullptr) return;
  const size_t n = std::min(layers.size(), timeline->cursors.size());
  for (size_t i = 0; i < n; ++i) {
    const AnimationLayer* layer = layers[i];
    EventTimeline::Cursor& cursor = timeline->cursors[i];
    if (!layer->has_motion() || cursor.timeline == nullptr || cursor.next == nullptr) continue;
    if (layer->position == cursor.last_position) continue;
    const uint32_t index = static_cast<uint32_t>(i);
    if ((layer->flags & AnimationLayer::kWrapped) != 0) {
      timeline->FireEvents(cursor.next, cursor.end, entity, index, layer->weight, 1.0f);
      cursor.last_position = 0.0f;
      cursor.next = cursor.timeline;
    }
    cursor.next = timeline->FireEvents(cursor.next, cursor.end, entity, index, layer->weight, layer->position);
    cursor.last_position = layer->position;
  }
}

}  // namespace core
