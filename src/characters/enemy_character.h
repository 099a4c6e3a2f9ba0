#pragma once
// An enemy: a character loaded by character id that takes part in the stage field, with
// its status values scaled by the database's factors for the game's difficulty level.
#include <cstdint>
#include <string_view>

#include "characters/character.h"
#include "characters/character_field_item.h"

namespace app::actor {

class EnemyCharacter : public Character, public CharacterFieldItem {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::EnemyCharacter");
  static constexpr uint32_t kStatusKind = 0x30000;
  // The per-level factors are records of "game_system_param" keyed by this plus the
  // difficulty level: f32 hit-point factor, f32 attack factor. The record layout and key
  // are our own (the data defines no other home for them).
  static constexpr uint32_t kLevelFactorRecordBase = 0x100;

  // (entity name, its name hash (the name_hash() the entity computes from the name),
  // character data id, enemy index, group id, construction
  // byte, construction flag). Starts loading the files of the character id and sets the
  // enemy flag byte; the loaded bit follows when the files are ready.
  EnemyCharacter(std::string_view name, uint32_t name_hash, uint32_t character_id, uint32_t index, uint32_t group_id,
                 uint8_t construction_byte, uint32_t construction_flag);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  // Re-applies the status values from the ones it had before the first call, scaled by
  // the factors of the database's current difficulty level: maximum hit points (current
  // hit points keep their share of the maximum) and the attack factor. Without a database,
  // a status or the level's record the values stay (false).
  bool ApplyStatusParams();

  uint32_t group_id;
  uint8_t construction_byte;
  // The enemy's own battle music while it is the alerted watched enemy (0 = none: the
  // field's cue by alert plays). Our own word: no record carries it, so nothing sets
  // it outside tests.
  uint32_t battle_cue = 0;
  // The message id of the enemy's name the head-up display shows (0 = none). Our own
  // word, like the battle cue: no record carries it.
  uint32_t name_message_id = 0;

  // After the transform update: the field box follows the character.
  void OnHierarchyUpdated() override;

 private:
  struct BaseValues {
    uint8_t taken = 0;
    int32_t max_hit_points = 0;
    float attack_factor = 1.0f;
  } base_;
};

}  // namespace app::actor
