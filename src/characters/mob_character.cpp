#include "characters/mob_character.h"

namespace app::actor {

const zk::TypeTag MobCharacter::kTypeTag{"app::actor::MobCharacter"};

MobCharacter::MobCharacter(std::string_view name, uint32_t, uint32_t character_id,
                           uint8_t construction_byte_value, uint32_t index)
    : Character(name, character_id, 0, construction_byte_value),
      CharacterFieldItem(this, true),
      construction_byte(construction_byte_value) {
  character_index = index;
  status_kind = kStatusKind;
  // The crowd side strikes no one; the player's side may strike it, the enemies may not.
  SetSideMasks(CharacterSide::kCrowd, 0);
  AddCommandComponents();
}

void MobCharacter::OnHierarchyUpdated() {
  Character::OnHierarchyUpdated();
  RefreshFieldLocation();
}

}  // namespace app::actor
