#pragma once
// A crowd character (townsperson): a character loaded by character id that takes part in
// the stage field like an enemy.
#include <cstdint>
#include <string_view>

#include "characters/character.h"
#include "characters/character_field_item.h"

namespace app::actor {

class MobCharacter : public Character, public CharacterFieldItem {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::MobCharacter");
  static constexpr uint32_t kStatusKind = 0x30000;

  // (entity name, its name hash (the entity computes it from the name), character data
  // id, construction byte, crowd index).
  MobCharacter(std::string_view name, uint32_t name_hash, uint32_t character_id, uint8_t construction_byte,
               uint32_t index);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Character::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  uint8_t construction_byte;

  // After the transform update: the field box follows the character.
  void OnHierarchyUpdated() override;
};

}  // namespace app::actor
