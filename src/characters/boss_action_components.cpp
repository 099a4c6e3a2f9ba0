#include "characters/boss_action_components.h"

namespace app::actor {

const zk::TypeTag CharacterBossStartComponent::kTypeTag{"app::actor::CharacterBossStartComponent"};
const zk::TypeTag CharacterBossCheckComponent::kTypeTag{"app::actor::CharacterBossCheckComponent"};
const zk::TypeTag CharacterBossAttackDataComponent::kTypeTag{"app::actor::CharacterBossAttackDataComponent"};

}  // namespace app::actor
