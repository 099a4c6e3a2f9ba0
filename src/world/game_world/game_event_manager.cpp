#include "world/game_world/game_event_manager.h"

#include <cstring>
#include <new>

#include "runtime/archive/archive_reader.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/event_actor_spawner.h"

namespace app::system {
namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float ReadFloat(const uint8_t* p) {
  const uint32_t bits = Read32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
void ReadVector(const uint8_t* p, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = ReadFloat(p + 4 * i);
}

// The header entry and the nested record archive of an ".evlc" image; false when the
// image is not one. `header_word` is the header's second word.
bool OpenEvlc(const void* image, uint64_t size, qor::util::ArchiveReader& records, uint32_t* header_word) {
  qor::util::ArchiveReader outer;
  if (image == nullptr || !outer.Attach(const_cast<void*>(image), size)) return false;
  if (outer.GetEntryCount() < 2) return false;
  uint32_t header_size = 0;
  const auto* header = static_cast<const uint8_t*>(outer.FindById(kEvlcHeaderId, &header_size));
  if (header == nullptr || header_size < 4 || std::memcmp(header, "evlc", 4) != 0) return false;
  *header_word = header_size >= 8 ? Read32(header + 4) : 0;
  uint32_t nested_size = 0;
  void* nested = outer.FindById(kEvlcRecordsId, &nested_size);
  if (nested == nullptr || !records.Attach(nested, nested_size)) return false;
  return records.GetEntryCount() < 65536;
}

// Whether an event record holds its fixed part and all its spheres and boxes.
bool RecordFits(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < kEventRecordSize) return false;
  const uint64_t need = uint64_t{kEventRecordSize} + uint64_t{Read16(data + 76)} * kEventSphereSize +
                        uint64_t{Read16(data + 78)} * kEventBoxSize;
  return need <= size;
}

EventActorSpawner* g_spawner = nullptr;

}  // namespace

void SetEventActorSpawner(EventActorSpawner* spawner) { g_spawner = spawner; }
EventActorSpawner* GetEventActorSpawner() { return g_spawner; }

GameEventManager::GameEventManager(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()),
      located_index_(255, 360, allocator_),
      objects_(allocator_, kEventObjectCapacity) {}

GameEventManager::~GameEventManager() {
  Clear();
  while (located_ != nullptr) {
    GameEventLocate* record = located_;
    located_ = record->next;
    located_index_.Remove(record->id);
    DeleteLocated(record);
  }
}

uint32_t GameEventManager::ListOf(uint32_t kind) { return kind >= 2 && kind <= 5 ? 0 : 1; }

GameEvent* GameEventManager::FindQueued(uint32_t id) {
  for (List& list : lists_) {
    for (GameEvent* e = list.head; e != nullptr; e = e->next) {
      if (e->id == id) return e;
    }
  }
  return nullptr;
}

void GameEventManager::Unlink(List& list, GameEvent* event) {
  if (event->previous) event->previous->next = event->next; else list.head = event->next;
  if (event->next) event->next->previous = event->previous; else list.tail = event->previous;
  event->previous = event->next = nullptr;
}

bool GameEventManager::PushEvent(uint32_t kind, uint32_t id, uint32_t value, uint32_t second, const float* position,
                                 const float* rotation) {
  if (kind > 8) return false;
  qor::async::ScopedCriticalSection hold(lock_);
  if (kind != 1 && FindQueued(id) != nullptr) return false;
  void* memory = allocator_->Allocate(sizeof(GameEvent), alignof(GameEvent));
  if (memory == nullptr) return false;
  auto* event = new (memory) GameEvent{};
  event->kind = kind;
  event->id = id;
  event->value = value;
  event->second = second;
  for (int i = 0; i < 3; ++i) {
    event->first_vector[i] = position != nullptr ? position[i] : 0.0f;
    event->second_vector[i] = rotation != nullptr ? rotation[i] : 0.0f;
  }
  List& list = lists_[ListOf(kind)];
  event->previous = list.tail;
  if (list.tail) list.tail->next = event; else list.head = event;
  list.tail = event;
  return true;
}

bool GameEventManager::PeekEvent(uint32_t* id, uint32_t* value, uint32_t* kind) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEvent* e = lists_[0].head != nullptr ? lists_[0].head : lists_[1].head;
  *id = e != nullptr ? e->id : 0;
  *value = e != nullptr ? e->value : 0;
  *kind = e != nullptr ? e->kind : kNoEventKind;
  return e != nullptr;
}

bool GameEventManager::HasPriorityEvents() {
  qor::async::ScopedCriticalSection hold(lock_);
  return lists_[0].head != nullptr;
}

bool GameEventManager::IsQueued(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  return FindQueued(id) != nullptr;
}

uint32_t GameEventManager::GetEventValue(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEvent* e = FindQueued(id);
  return e != nullptr ? e->value : 0;
}

uint32_t GameEventManager::GetEventSecond(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEvent* e = FindQueued(id);
  return e != nullptr ? e->second : 0;
}

void GameEventManager::GetEventPosition(uint32_t id, float out[3]) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEvent* e = FindQueued(id);
  for (int i = 0; i < 3; ++i) out[i] = e != nullptr ? e->first_vector[i] : 0.0f;
}

void GameEventManager::GetEventRotation(uint32_t id, float out[3]) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEvent* e = FindQueued(id);
  for (int i = 0; i < 3; ++i) out[i] = e != nullptr ? e->second_vector[i] : 0.0f;
}

void GameEventManager::RemoveEvents(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  for (List& list : lists_) {
    for (GameEvent* e = list.head; e != nullptr;) {
      GameEvent* next = e->next;
      if (e->id == id) {
        Unlink(list, e);
        e->~GameEvent();
        allocator_->Free(e);
      }
      e = next;
    }
  }
}

void GameEventManager::SetCurrentScript(void* script) {
  qor::async::ScopedCriticalSection hold(lock_);
  current_script_ = script;
}

void* GameEventManager::current_script() {
  qor::async::ScopedCriticalSection hold(lock_);
  return current_script_;
}

void GameEventManager::Clear() {
  qor::async::ScopedCriticalSection hold(lock_);
  for (List& list : lists_) {
    while (list.head != nullptr) {
      GameEvent* e = list.head;
      Unlink(list, e);
      e->~GameEvent();
      allocator_->Free(e);
    }
  }
  current_script_ = nullptr;
  for (uint32_t i = 0; i < objects_.count(); ++i) {
    const uint32_t id = objects_[i].id;
    objects_[i] = EventObjectEntry{id, kNoEventKind, 0, 0, 0, 0};
  }
  objects_.Clear();
}

GameEventLocate* GameEventManager::FindLocated(uint32_t id) {
  if (!located_index_.Find(id)) return nullptr;
  return reinterpret_cast<GameEventLocate*>(static_cast<uintptr_t>(located_index_.cursor_value()));
}

bool GameEventManager::AddLocatedEvents(const void* image, uint64_t size, const float origin[3]) {
  qor::util::ArchiveReader records;
  uint32_t header_word = 0;
  if (!OpenEvlc(image, size, records, &header_word)) return false;
  const uint32_t n = records.GetEntryCount();
  for (uint32_t i = 0; i < n; ++i) {
    qor::async::ScopedCriticalSection hold(lock_);
    const uint32_t id = records.GetEntryKey(i);
    if (GameEventLocate* known = FindLocated(id)) {
      ++known->references;
      continue;
    }
    uint32_t record_size = 0;
    const auto* data = static_cast<const uint8_t*>(records.GetEntryData(i, &record_size));
    if (!RecordFits(data, record_size)) continue;
    void* memory = allocator_->Allocate(sizeof(GameEventLocate), alignof(GameEventLocate));
    auto* copy = static_cast<uint8_t*>(allocator_->Allocate(record_size, 16));
    if (memory == nullptr || copy == nullptr) {
      if (memory != nullptr) allocator_->Free(memory);
      if (copy != nullptr) allocator_->Free(copy);
      continue;
    }
    std::memcpy(copy, data, record_size);
    auto* record = new (memory) GameEventLocate{};
    for (int k = 0; k < 3; ++k) record->origin[k] = origin != nullptr ? origin[k] : 0.0f;
    record->record = copy;
    record->record_size = record_size;
    record->id = id;
    record->references = 1;
    for (uint32_t w = 0; w < 6; ++w) record->has_flag_conditions |= Read32(copy + 8 + 4 * w) != 0 ? 1 : 0;
    if (!located_index_.Insert(id, reinterpret_cast<uintptr_t>(record))) {
      DeleteLocated(record);
      continue;
    }
    record->next = located_;
    if (located_ != nullptr) located_->previous = record;
    located_ = record;
    EventObjectEntry* entry = objects_.FindOrInsert(id, EventObjectEntry{id, kNoEventKind, 0, 0, 0, 0});
    if (entry != nullptr && entry->enabled != 0) {
      const EventObjectEntry copy_of_entry = *entry;
      EnableEventObject(id, copy_of_entry.kind, copy_of_entry.value, copy_of_entry.mission_controlled != 0, true);
    }
  }
  return true;
}

void GameEventManager::RemoveLocatedEvents(const void* image, uint64_t size) {
  qor::util::ArchiveReader records;
  uint32_t header_word = 0;
  if (!OpenEvlc(image, size, records, &header_word) || header_word > 65535) return;
  const uint32_t n = records.GetEntryCount();
  for (uint32_t i = 0; i < n; ++i) {
    qor::async::ScopedCriticalSection hold(lock_);
    const uint32_t id = records.GetEntryKey(i);
    GameEventLocate* record = FindLocated(id);
    if (record == nullptr) continue;
    if (record->references >= 2) {
      --record->references;
      continue;
    }
    if (record->previous) record->previous->next = record->next; else located_ = record->next;
    if (record->next) record->next->previous = record->previous;
    located_index_.Remove(id);
    DeleteLocated(record);
  }
}

void GameEventManager::DeleteLocated(GameEventLocate* record) {
  DiscardActor(*record);
  allocator_->Free(record->record);
  record->~GameEventLocate();
  allocator_->Free(record);
}

void GameEventManager::DiscardActor(GameEventLocate& record) {
  if (record.actor == nullptr) return;
  if (EventActorSpawner* spawner = GetEventActorSpawner()) spawner->DiscardEventActor(record.actor);
  record.actor = nullptr;
}

void GameEventManager::SpawnEventActor(GameEventLocate& record, uint32_t kind, uint32_t value, uint32_t second,
                                       uint32_t third, uint32_t fourth, const float* first_vector,
                                       const float* second_vector) {
  if (record.actor != nullptr) return;
  EventActorSpawner* spawner = GetEventActorSpawner();
  if (spawner == nullptr) return;
  const uint8_t* r = record.record;
  const uint32_t sphere_count = Read16(r + 76);
  const uint32_t box_count = Read16(r + 78);
  // Shapes are handed over in short batches on the stack; records carry a handful.
  constexpr uint32_t kMaxShapes = 64;
  EventSphere spheres[kMaxShapes];
  EventBox boxes[kMaxShapes];
  const uint8_t* p = r + kEventRecordSize;
  for (uint32_t i = 0; i < sphere_count; ++i, p += kEventSphereSize) {
    if (i >= kMaxShapes) continue;
    for (int k = 0; k < 3; ++k) spheres[i].position[k] = record.origin[k] + ReadFloat(p + 4 * k);
    spheres[i].radius = ReadFloat(p + 12);
  }
  for (uint32_t i = 0; i < box_count; ++i, p += kEventBoxSize) {
    if (i >= kMaxShapes) continue;
    for (int k = 0; k < 3; ++k) {
      boxes[i].position[k] = record.origin[k] + ReadFloat(p + 4 * k);
      boxes[i].rotation[k] = ReadFloat(p + 12 + 4 * k);
      boxes[i].half_extents[k] = ReadFloat(p + 24 + 4 * k);
    }
  }
  EventActorSpawn spawn{};
  spawn.event_id = record.id;
  spawn.kind = kind;
  spawn.second = second;
  spawn.third = third;
  spawn.fourth = fourth;
  switch (kind) {
    case 2: case 3: spawn.event_value = record.id; break;
    case 4: case 6: spawn.event_value = second; break;
    case 5: spawn.event_value = third; break;
    default: spawn.event_value = value; break;
  }
  spawn.extra = fourth;
  for (int k = 0; k < 3; ++k) {
    spawn.first_vector[k] = first_vector != nullptr ? first_vector[k] : 0.0f;
    spawn.second_vector[k] = second_vector != nullptr ? second_vector[k] : 0.0f;
  }
  spawn.spheres = spheres;
  spawn.sphere_count = sphere_count < kMaxShapes ? sphere_count : kMaxShapes;
  spawn.boxes = boxes;
  spawn.box_count = box_count < kMaxShapes ? box_count : kMaxShapes;
  record.actor = spawner->SpawnEventActor(spawn);
}

void GameEventManager::Update() {
  EngineLink* link = GetEngineLink();
  qor::async::ScopedCriticalSection hold(lock_);
  for (GameEventLocate* record = located_; record != nullptr; record = record->next) {
    if (record->has_flag_conditions == 0) continue;
    const uint8_t* r = record->record;
    bool pass = true;
    for (uint32_t w = 0; w < 6 && pass; ++w) {
      const uint32_t flag = Read32(r + 8 + 4 * w);
      if (flag == 0) continue;
      const bool set = link != nullptr && link->IsGameFlagSet(flag);
      pass = w < 3 ? set : !set;
    }
    if (pass && record->actor == nullptr) {
      float first[3], second[3];
      ReadVector(r + 48, first);
      ReadVector(r + 60, second);
      SpawnEventActor(*record, Read32(r + 72), Read32(r + 32), Read32(r + 36), Read32(r + 40), Read32(r + 44), first,
                      second);
    } else if (!pass && record->actor != nullptr) {
      DiscardActor(*record);
      RemoveEvents(record->id);
    }
  }
}

void GameEventManager::EnableEventObject(uint32_t id, uint32_t kind, uint32_t value, bool mission_controlled,
                                         bool visible) {
  qor::async::ScopedCriticalSection hold(lock_);
  GameEventLocate* record = FindLocated(id);
  if (record != nullptr) SpawnEventActor(*record, kind, value, 0, 0, 0, nullptr, nullptr);
  EventObjectEntry* entry = objects_.FindOrInsert(id, EventObjectEntry{id, kNoEventKind, 0, 0, 0, 0});
  if (entry == nullptr) return;
  entry->enabled = 1;
  entry->kind = kind;
  entry->value = value;
  entry->id_copy = id;
  entry->mission_controlled = mission_controlled ? 1 : 0;
  if (!visible) {
    entry->enabled = 0;
    if (record != nullptr && record->actor != nullptr) {
      if (EventActorSpawner* spawner = GetEventActorSpawner()) spawner->SetEventActorVisible(record->actor, false);
    }
  }
}

void GameEventManager::DisableEventObject(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  if (GameEventLocate* record = FindLocated(id); record != nullptr && record->actor != nullptr) {
    DiscardActor(*record);
    RemoveEvents(id);
  }
  if (EventObjectEntry* entry = objects_.FindOrInsert(id, EventObjectEntry{id, kNoEventKind, 0, 0, 0, 0})) {
    *entry = EventObjectEntry{id, kNoEventKind, 0, 0, 0, 0};
  }
}

void GameEventManager::SetMissionObjectsHidden(bool hide) {
  qor::async::ScopedCriticalSection hold(lock_);
  EventActorSpawner* spawner = GetEventActorSpawner();
  for (uint32_t i = 0; i < objects_.count(); ++i) {
    EventObjectEntry& entry = objects_[i];
    if (entry.mission_controlled == 0) continue;
    entry.enabled = hide ? 0 : 1;
    GameEventLocate* record = FindLocated(entry.id);
    if (record != nullptr && record->actor != nullptr && spawner != nullptr) {
      spawner->SetEventActorVisible(record->actor, !hide);
    }
  }
}

uint32_t GameEventManager::queued_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (List& list : lists_) {
    for (GameEvent* e = list.head; e != nullptr; e = e->next) ++n;
  }
  return n;
}

uint32_t GameEventManager::located_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  uint32_t n = 0;
  for (GameEventLocate* r = located_; r != nullptr; r = r->next) ++n;
  return n;
}

uint32_t GameEventManager::located_references(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEventLocate* r = FindLocated(id);
  return r != nullptr ? r->references : 0;
}

void* GameEventManager::located_actor(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  const GameEventLocate* r = FindLocated(id);
  return r != nullptr ? r->actor : nullptr;
}

bool GameEventManager::FindEventObject(uint32_t id, EventObjectEntry* out) {
  qor::async::ScopedCriticalSection hold(lock_);
  const EventObjectEntry* e = objects_.Find(id);
  if (e != nullptr) *out = *e;
  return e != nullptr;
}

uint32_t GameEventManager::event_object_count() {
  qor::async::ScopedCriticalSection hold(lock_);
  return objects_.count();
}

}  // namespace app::system
