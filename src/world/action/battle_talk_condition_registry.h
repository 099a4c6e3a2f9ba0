#pragma once
// The conditions under which enemies speak their short battle lines: per registered
// character (keyed by its entity id) the conditions of its battle-talk record, each
// tested every running tick on hit-point ratios, contacts and distance to a partner, an
// interval and a once flag. A condition fires when its result is true and the result two
// evaluations earlier was false; firing asks for its talk.
//
// The registry sees the world's characters through the views the caller gathers from
// the tracked-actor list (under the world's lock) and asks for talks through a callback;
// both are our own narrow form so that it depends on no character or story type.
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/liner_list.h"

namespace app::game::action {

// One condition record image of a battle-talk record, 33 bytes little-endian.
inline constexpr uint32_t kBattleTalkConditionSize = 33;

struct BattleTalkCondition {
  const uint8_t* record;  // kBattleTalkConditionSize bytes, read only
  float timer;            // seconds since it last fired
  uint32_t fire_count;
  uint8_t result_bits;    // bit 1 the latest result, bit 0 the one before
};

// A character of the world as the conditions read it.
struct BattleTalkCharacter {
  uint32_t entity_id;     // the registry's key
  uint32_t actor_id;
  uint32_t character_id;  // the id partner conditions name
  float hit_points;
  float max_hit_points;
  float position[3];
  const uint32_t* contacts;  // pairs of actor id and contact kind
  uint32_t contact_count;    // pairs
};

class BattleTalkConditionRegistry {
 public:
  using TalkRequest = void (*)(void* context, uint32_t talk_id);

  explicit BattleTalkConditionRegistry(qor::memory::AllocatorBase* allocator = nullptr);
  ~BattleTalkConditionRegistry();
  BattleTalkConditionRegistry(const BattleTalkConditionRegistry&) = delete;
  BattleTalkConditionRegistry& operator=(const BattleTalkConditionRegistry&) = delete;

  // The record's conditions are `count` images of kBattleTalkConditionSize bytes each at
  // `conditions`, which must outlive the entry. An existing key, or a record the
  // Database does not hold (null or no conditions), registers nothing.
  void Register(uint32_t key, const uint8_t* conditions, uint32_t count);
  // The same for a battle-talk record as the Database holds it: an archive whose entries
  // are single conditions (entries shorter than a condition are skipped). A null or
  // malformed record, or one without conditions, registers nothing.
  void RegisterArchive(uint32_t key, const void* record, uint32_t size);
  void Unregister(uint32_t key);
  void Suspend();
  void Resume();
  // Evaluates every listed character that has an entry and hit points; `frame_time` is
  // the tick's elapsed seconds. Does nothing while suspended.
  void Update(const BattleTalkCharacter* characters, uint32_t count, float frame_time, TalkRequest request,
              void* context);

  uint32_t entry_count();
  // A copy of one condition's state; false when the key or index is absent.
  bool GetCondition(uint32_t key, uint32_t index, BattleTalkCondition* out);

 private:
  struct Entry {
    uint32_t key;
    BattleTalkCondition* conditions;
    uint32_t count;
  };
  uint32_t LowerBound(uint32_t key) const;
  void Insert(uint32_t key, const uint8_t* const* conditions, uint32_t count);
  void EvaluateEntry(Entry& entry, const BattleTalkCharacter& self, const BattleTalkCharacter* characters,
                     uint32_t count, float frame_time, TalkRequest request, void* context);

  qor::memory::AllocatorBase* allocator_;
  zk::TLinerList<Entry> entries_;
  uint8_t suspended_ = 0;
  qor::async::CriticalSection lock_{4000};
};

}  // namespace app::game::action
