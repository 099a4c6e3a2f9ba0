#pragma once
// Narrow interfaces through which the database tells higher subsystems about what it
// records, and asks them about the world. The owners install them at run time; with
// none installed the database gives neutral answers. The database calls them after it
// has left its lock.
#include <cstdint>
#include <string>

namespace app::system {

// The karma manager's triggers (installed by the action world while a karma manager
// exists).
class KarmaTriggerHooks {
 public:
  virtual ~KarmaTriggerHooks() = default;
  virtual void OnItemRecorded(uint32_t item_id) = 0;
  virtual void OnTrigger12(uint32_t enemy_key, uint32_t unused) = 0;
  virtual void OnDefeatRecorded(uint32_t enemy_key, uint32_t record_index) = 0;
  virtual void OnTrigger1And2() = 0;
  virtual void OnTrigger3() = 0;
  virtual void OnTrigger4() = 0;
  virtual void OnTrigger5() = 0;
};

// The mission manager's notifications (installed by the action world).
class MissionEventHooks {
 public:
  virtual ~MissionEventHooks() = default;
  virtual void OnTalkPlayed(uint32_t talk_id, uint32_t result) = 0;
  virtual void OnEnemyGroupDefeated(uint32_t group_id) = 0;
  // Items were added to the inventory.
  virtual void OnItemAcquired() {}
  // A defeat was counted: the defeated enemy's group id and the number of defeats.
  virtual void OnEnemyDefeatRecorded(uint32_t group_id, uint32_t count) { (void)group_id, (void)count; }
};

// Questions about the current world and its notifications (installed by the action
// world while it exists). Without them the answers are false and nothing is shown.
class WorldQueryHooks {
 public:
  virtual ~WorldQueryHooks() = default;
  // The mission manager has one of its two retry flags set.
  virtual bool IsFieldMenuOpen() = 0;
  // The current purpose holds on failure, or the current mission is a challenge.
  virtual bool IsInRetirableMission() = 0;
  // Shows the world user-interface notification of a defeat.
  virtual void OnEnemyDefeated(uint32_t enemy_key, uint32_t second_id) = 0;
};

// The player's status as the database mirrors it each frame (installed by the action
// world while it runs; the neutral values without a player).
struct PlayerFactors {
  float gimmick_spawn = 1.0f;
  float reward_bonus = 0.0f;
  float access_time_reduction = 0.0f;
};

class PlayerStatusSource {
 public:
  virtual ~PlayerStatusSource() = default;
  virtual PlayerFactors GetFactors() = 0;
  // The player's status bonus in percent for each of the five accessory status kinds,
  // leaving out the worn accessories (the accessory preview adds those itself).
  // A player without such bonuses keeps the zeros.
  virtual void GetStatusBonuses(float out[5]) {
    for (int k = 0; k < 5; ++k) out[k] = 0.0f;
  }
};

// Message texts for the add-on lists' entries, which store message ids (installed by
// the action world while it runs, from the engine's message tables). Without it every
// text stays empty.
class AddonTextSource {
 public:
  virtual ~AddonTextSource() = default;
  // The text of `message_id`; false (and `out` untouched) when the id is unknown.
  virtual bool ResolveText(uint32_t message_id, std::u16string* out) = 0;
};

}  // namespace app::system
