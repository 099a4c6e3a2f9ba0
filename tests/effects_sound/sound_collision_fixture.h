#pragma once
// A sound collision manager over point shapes, with callbacks that record what happened
// and give each activated sound entry a sound handle named after its id.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "effects_sound/sound_area/sound_collision_manager.h"
#include "runtime/memory/allocator.h"

namespace core::testing {

inline SoundCollisionDesc SoundDesc(uint16_t group, uint32_t sound_id, float volume = 1.0f, int32_t pitch = 0) {
  SoundCollisionDesc d{};
  d.kind = SoundCollisionDesc::kSound;
  d.group = group;
  d.sound.sound_id = sound_id;
  d.sound.volume = volume;
  d.sound.pitch = pitch;
  return d;
}

inline SoundCollisionDesc EnvironmentDesc(uint16_t group, uint16_t send_a, uint16_t send_b, float scale_a = 1.0f,
                                          float scale_b = 1.0f) {
  SoundCollisionDesc d{};
  d.kind = SoundCollisionDesc::kEnvironment;
  d.group = group;
  d.environment.send_index[0] = send_a;
  d.environment.send_index[1] = send_b;
  d.environment.send_scale[0] = scale_a;
  d.environment.send_scale[1] = scale_b;
  return d;
}

inline SoundCollisionDesc ZoneDesc(uint16_t group, uint32_t control, uint32_t mask) {
  SoundCollisionDesc d{};
  d.kind = SoundCollisionDesc::kAisacZone;
  d.group = group;
  d.zone.control_id = control;
  d.zone.zone_mask = mask;
  return d;
}

// One placed point shape: centre on the x axis, inner and outer radius, and bounds
// reaching `reach` from the centre on each axis (0: bounds around the whole world).
struct AreaSpec {
  uint32_t id;
  float x;
  float inner;
  float outer;
  SoundCollisionDesc desc;
  float reach = 0;
};

struct CollisionEvent {
  char what;  // 'a' activated, 'd' deactivated, 'r' request done
  uint32_t id;
  friend bool operator==(const CollisionEvent&, const CollisionEvent&) = default;
};

class SoundCollisionHarness {
 public:
  explicit SoundCollisionHarness(uint32_t max_entries = 16, uint32_t queue_capacity = 64) {
    qor::memory::Initialize();
    manager = std::make_unique<SoundCollisionManagerFoundation>(max_entries, queue_capacity,
                                                                qor::memory::GlobalAllocator());
    manager->SetActivatedCallback(&Activated, this);
    manager->SetDeactivatedCallback(&Deactivated, this);
  }

  // The manager goes first: its destructor still calls the callbacks.
  ~SoundCollisionHarness() { manager.reset(); }
  SoundCollisionHarness(const SoundCollisionHarness&) = delete;
  SoundCollisionHarness& operator=(const SoundCollisionHarness&) = delete;

  // Records kept alive here until the harness goes.
  const std::vector<SoundCollisionRecord>& Records(const std::vector<AreaSpec>& specs) {
    std::lock_guard<std::mutex> hold(storage_mutex_);
    auto& records = record_sets_.emplace_back();
    for (const AreaSpec& s : specs) {
      auto& block = blocks_.emplace_back(Block(s));
      auto& desc = descs_.emplace_back(s.desc);
      records.push_back({kSoundCollisionPoint, block.data(), &desc, s.id});
    }
    return records;
  }
  // The point shape's parameter block.
  static std::array<float, 11> Block(const AreaSpec& s) {
    if (s.reach == 0) return {s.x, 0, 0, -1000, -1000, -1000, 1000, 1000, 1000, s.inner, s.outer};
    const float r = s.reach;
    return {s.x, 0, 0, s.x - r, -r, -r, s.x + r, r, r, s.inner, s.outer};
  }
  std::vector<SoundCollisionRecord> Ids(const std::vector<uint32_t>& ids) {
    std::vector<SoundCollisionRecord> r;
    for (uint32_t id : ids) r.push_back({kSoundCollisionPoint, nullptr, nullptr, id});
    return r;
  }

  void Add(const std::vector<AreaSpec>& specs, uint32_t tag = 0) {
    const auto& records = Records(specs);
    const float offset[3] = {0, 0, 0};
    manager->RequestAddCollisions(records.data(), static_cast<uint32_t>(records.size()), &Done, Tag(tag), offset);
  }
  void Remove(const std::vector<uint32_t>& ids, uint32_t tag = 0) {
    void* context = Tag(tag);
    std::vector<SoundCollisionRecord>* records = nullptr;
    {
      std::lock_guard<std::mutex> hold(storage_mutex_);
      records = &record_sets_.emplace_back(Ids(ids));
    }
    manager->RequestRemoveCollisions(records->data(), static_cast<uint32_t>(records->size()), &Done, context);
  }
  void Listen(float x, float y = 0, float z = 0, float yaw = 0) {
    const float p[3] = {x, y, z};
    manager->SetListeningPoint(p, yaw);
  }
  void Update(float frames = 1.0f, int times = 1) {
    for (int i = 0; i < times; ++i) manager->Update(frames);
  }

  SoundCollisionEntry& Entry(uint32_t id) {
    SoundCollisionEntry* e = manager->FindEntry(id);
    if (e == nullptr) throw std::runtime_error("no entry " + std::to_string(id));
    return *e;
  }
  std::vector<uint32_t> ActiveIds() const {
    std::vector<uint32_t> ids;
    for (auto* n = manager->active_list().front(); n != nullptr; n = n->next()) {
      ids.push_back(static_cast<const SoundCollisionEntry*>(n)->id);
    }
    return ids;
  }
  std::vector<uint32_t> LiveIds() const {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < manager->used_entries(); ++i) ids.push_back(manager->EntryAt(i)->id);
    return ids;
  }
  std::vector<CollisionEvent> TakeEvents() {
    std::lock_guard<std::mutex> hold(events_mutex_);
    return std::exchange(events_, {});
  }
  uint32_t activations = 0;

  std::unique_ptr<SoundCollisionManagerFoundation> manager;

 private:
  // Request tags travel in the context pointer: tag t is (harness, t) in a table.
  void* Tag(uint32_t tag) {
    std::lock_guard<std::mutex> hold(storage_mutex_);
    return &tags_.emplace_back(std::pair<SoundCollisionHarness*, uint32_t>{this, tag});
  }
  void Record(char what, uint32_t id) {
    std::lock_guard<std::mutex> hold(events_mutex_);
    events_.push_back({what, id});
  }
  static void Activated(SoundCollisionEntry* e, void* context) {
    auto* self = static_cast<SoundCollisionHarness*>(context);
    ++self->activations;
    if (e->desc.kind == SoundCollisionDesc::kSound) e->sound_handle = {e->id, e->id};
    self->Record('a', e->id);
  }
  static void Deactivated(SoundCollisionEntry* e, void* context) {
    static_cast<SoundCollisionHarness*>(context)->Record('d', e->id);
  }
  static void Done(uint32_t state, const SoundCollisionRecord*, uint32_t, void* context) {
    auto* tag = static_cast<std::pair<SoundCollisionHarness*, uint32_t>*>(context);
    if (state == 2) tag->first->Record('r', tag->second);
  }

  std::mutex storage_mutex_;
  std::mutex events_mutex_;
  std::deque<std::array<float, 11>> blocks_;
  std::deque<SoundCollisionDesc> descs_;
  std::deque<std::vector<SoundCollisionRecord>> record_sets_;
  std::deque<std::pair<SoundCollisionHarness*, uint32_t>> tags_;
  std::vector<CollisionEvent> events_;
};

}  // namespace core::testing
