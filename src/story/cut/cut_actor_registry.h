#pragma once
// The cut-scene player's actor registry: every actor a cut scene moves (a borrowed world
// character, a character the cut scene created, a model a cut placed) under its 32-bit
// key, kept sorted by key. A borrowed character's entry also holds what the cut scene
// changed on it, so that it can be given back as it was.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "story/cut/cut_data.h"

namespace app::actor {
class Actor;
}

namespace app::game::action {

inline constexpr float kNoSavedAltitude = 3.4028235e38f;

struct CutSceneActorEntry {
  uint32_t key = 0;
  app::actor::Actor* actor = nullptr;
  uint8_t placed = 0;  // put at the cut-scene root by its first motion command
  uint8_t reserved = 0;
  const void* motion_set = nullptr;  // the ".eanm" data motion set 2 was made from; null: none
  uint32_t motion_id = 0;
  uint8_t uses_own_set = 0;  // motion set 0 is selected for current-motion commands
  uint8_t created = 0;       // a created character or a model: the cut scene's own
  uint8_t alias = 0;         // a second registration of a registered character
  uint8_t model = 0;
  uint8_t saved = 0;  // the fields below hold the character's saved state
  uint32_t saved_disable_reasons = 0;
  uint32_t saved_suspend_reasons = 0;
  uint32_t saved_hide_reasons = 0;
  uint8_t move_was_off = 0;
  uint8_t state_machine_was_off = 0;
  uint8_t animation_was_off = 0;
  float saved_altitude = kNoSavedAltitude;
  uint64_t saved_time_scale_source = 0;
  uint32_t end_show_type = 0;           // 0 shown at the end, 1 hidden, other unchanged
  uint32_t end_state_machine_type = 0;  // 0 restores the saved position
  float saved_body_angles[3] = {};
  float saved_figure_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float saved_position[3] = {};
  float saved_root_angles[3] = {};
  uint32_t saved_motion_set = 0;
};

class CutSceneActorRegistry {
 public:
  CutSceneActorRegistry() { entries_.reserve(100); }

  // The key of (id, index): the id continued by the index as "_%x" cut to two characters.
  static uint32_t Key(uint32_t id, uint32_t index) { return CutModelInstanceKey(id, index); }

  CutSceneActorEntry* Find(uint32_t key) {
    auto it = LowerBound(key);
    return it != entries_.end() && it->key == key ? &*it : nullptr;
  }
  bool Contains(uint32_t key) { return Find(key) != nullptr; }

  // Stores `entry` under its key; an entry of that key is replaced whole.
  CutSceneActorEntry& Put(const CutSceneActorEntry& entry) {
    auto it = LowerBound(entry.key);
    if (it != entries_.end() && it->key == entry.key) {
      *it = entry;
      return *it;
    }
    return *entries_.insert(it, entry);
  }

  void Erase(uint32_t key) {
    auto it = LowerBound(key);
    if (it != entries_.end() && it->key == key) entries_.erase(it);
  }
  void Clear() { entries_.clear(); }

  std::vector<CutSceneActorEntry>& entries() { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<CutSceneActorEntry>::iterator LowerBound(uint32_t key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const CutSceneActorEntry& e, uint32_t k) { return e.key < k; });
  }

  std::vector<CutSceneActorEntry> entries_;
};

}  // namespace app::game::action
