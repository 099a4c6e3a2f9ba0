#pragma once
// The queue between the field's event actors and the action world: game events of kinds
// 0-8 in two first-in first-out lists (kinds 2-5 come first), the event records placed
// per stage chunk from ".evlc" files, and the event objects the story switches on and
// off. One manager per process, kept by the game event holder. Every operation takes
// the manager's re-entrant lock.
#include <cstdint>

#include "effects_sound/service/id_name_index.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "world/game_world/keyed_record_array.h"

namespace app::system {


// ".evlc" layout.
inline constexpr uint32_t kEvlcHeaderId = 0xA28CB8F4u;
inline constexpr uint32_t kEvlcRecordsId = 0x82D991F8u;
inline constexpr uint32_t kEventRecordSize = 80;   // fixed part of an event record
inline constexpr uint32_t kEventSphereSize = 16;
inline constexpr uint32_t kEventBoxSize = 36;

struct GameEvent {
  GameEvent* previous;
  GameEvent* next;
  uint32_t kind;
  uint32_t id;
  uint32_t value;
  uint32_t second;
  float first_vector[3];
  float second_vector[3];
};

struct GameEventLocate {
  GameEventLocate* previous;
  GameEventLocate* next;
  float origin[3];
  uint8_t* record;  // owned copy of the placement record
  uint32_t record_size;
  void* actor;      // null until spawned
  uint32_t id;
  uint32_t references;
  uint8_t has_flag_conditions;
};

struct EventObjectEntry {
  uint32_t id;
  uint32_t kind;  // kNoEventKind = none
  uint32_t value;
  uint32_t id_copy;
  uint8_t enabled;
  uint8_t mission_controlled;
};

class GameEventManager {
 public:
  static constexpr uint32_t kNoEventKind = 0xFFFFFFFFu;
  static constexpr uint32_t kEventObjectCapacity = 1024;

  // Null takes the global allocator.
  explicit GameEventManager(qor::memory::AllocatorBase* allocator = nullptr);
  virtual ~GameEventManager();
  GameEventManager(const GameEventManager&) = delete;
  GameEventManager& operator=(const GameEventManager&) = delete;

  // Spawns and discards event actors by their records' game flags.
  virtual void Update();

  // False without queueing when an event with the id is queued (kind 1 skips the test);
  // the test and the append hold the lock once, so an id is queued at most once.
  bool PushEvent(uint32_t kind, uint32_t id, uint32_t value, uint32_t second, const float* position = nullptr,
                 const float* rotation = nullptr);
  // The oldest event of list 0, else of list 1; false with 0, 0, kNoEventKind when none.
  bool PeekEvent(uint32_t* id, uint32_t* value, uint32_t* kind);
  bool HasPriorityEvents();
  bool IsQueued(uint32_t id);
  uint32_t GetEventValue(uint32_t id);
  uint32_t GetEventSecond(uint32_t id);
  void GetEventPosition(uint32_t id, float out[3]);
  void GetEventRotation(uint32_t id, float out[3]);
  void RemoveEvents(uint32_t id);
  void SetCurrentScript(void* script);
  void ClearCurrentScript() { SetCurrentScript(nullptr); }
  void* current_script();
  // Deletes every queued event, clears the current script and the event objects; the
  // located records stay.
  void Clear();

  // ".evlc" hand-over; false refuses the file as a whole. Records too short for their
  // spheres and boxes, and records beyond the located index's room, are skipped.
  bool AddLocatedEvents(const void* image, uint64_t size, const float origin[3]);
  void RemoveLocatedEvents(const void* image, uint64_t size);

  void EnableEventObject(uint32_t id, uint32_t kind, uint32_t value, bool mission_controlled, bool visible);
  void DisableEventObject(uint32_t id);
  // The missions' progress restriction: hides (restricted) or shows again every
  // mission-controlled event object and its actor.
  void SetMissionObjectsHidden(bool hide);

  // State for tests and diagnostics.
  uint32_t queued_count();
  uint32_t located_count();
  uint32_t located_references(uint32_t id);
  void* located_actor(uint32_t id);
  bool FindEventObject(uint32_t id, EventObjectEntry* out);
  uint32_t event_object_count();

 private:
  struct List {
    GameEvent* head = nullptr;
    GameEvent* tail = nullptr;
  };
  static uint32_t ListOf(uint32_t kind);
  GameEvent* FindQueued(uint32_t id);
  void Unlink(List& list, GameEvent* event);
  GameEventLocate* FindLocated(uint32_t id);
  void SpawnEventActor(GameEventLocate& record, uint32_t kind, uint32_t value, uint32_t second, uint32_t third,
                       uint32_t fourth, const float* first_vector, const float* second_vector);
  void DiscardActor(GameEventLocate& record);
  void DeleteLocated(GameEventLocate* record);

  qor::memory::AllocatorBase* allocator_;
  List lists_[2];
  IdNameIndex located_index_;
  GameEventLocate* located_ = nullptr;
  KeyedRecordArray<EventObjectEntry> objects_;
  void* current_script_ = nullptr;
  qor::async::CriticalSection lock_{4000};
};

}  // namespace app::system
