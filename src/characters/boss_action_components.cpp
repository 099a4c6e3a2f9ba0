#include "characters/boss_action_components.h"

namespace app::actor {

const zk::TypeTag CharacterBossStartComponent::kTypeTag{"app::actor::CharacterBossStartComponent"};
const zk::TypeTag CharacterBossCheckComponent::kTypeTag{"app::actor::CharacterBossCheckComponent"};
const zk::TypeTag CharacterBossAttackDataComponent::kTypeTag{"app::actor::CharacterBossAttackDataComponent"};

void StartExtraComponent(CharacterBossStartComponent* component, const float position[3]) {
  if (component == nullptr) return;
  component->active = 1;
  component->OnStart(position);
}

bool CheckExtraComponentValue(const CharacterBossCheckComponent* component, uint32_t value) {
  return component == nullptr || component->Accepts(value);
}

}  // namespace app::actor
