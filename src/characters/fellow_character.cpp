#include "characters/fellow_character.h"

namespace app::actor {

const zk::TypeTag FellowCharacter::kTypeTag{"app::actor::FellowCharacter"};

FellowCharacter::FellowCharacter(uint32_t character_id) : PlayableCharacter(kName, character_id) {}

}  // namespace app::actor
