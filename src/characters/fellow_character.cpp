#include "characters/fellow_character.h"

namespace app::actor {

const zk::TypeTag FellowCharacter::kTypeTag{"app::actor::FellowCharacter"};

FellowCharacter::FellowCharacter(uint32_t character_id) : PlayableCharacter(kName, character_id) {
  // The player's side: struck by the enemies, striking them and the townspeople, never
  // the player.
  SetSideMasks(CharacterSide::kFellow, CharacterSide::kEnemies | CharacterSide::kCrowd);
}

}  // namespace app::actor
