#pragma once
// The union action of a boss that can call a partner: when its knock-down lies down
// (DAMAGE_REACTION_LIE_DOWN) and its order value is above 0, it asks the game world for a
// union action by posting the union-action order notification through the actors' world
// hooks. The component is found by the role key "LirenneUnionAction"; the character's
// parameter set gives the order value (0 after construction: no order). The boss type
// that carries the component as a companion registers with the boss's own behaviours.
#include <cstdint>

#include "characters/character_component.h"

namespace app {

// World notification kind 4 and its payload: the sender's actor id and its order value.
inline constexpr uint32_t kUnionActionOrderNotification = 4;
struct WorldNotificationForCharacterUnionActionOrder {
  uint32_t actor_id;
  float value;
};

}  // namespace app

namespace app::actor {

class CharacterLirenneComponentForUnionAction : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterLirenneComponentForUnionAction, CharacterComponent, "LirenneUnionAction")

 public:
  CharacterLirenneComponentForUnionAction() : CharacterComponent(kRoleKey) {}

  // Posts {the owner's actor id, orderValue} when orderValue is above 0 and a game world
  // has installed the world hooks; answers whether it posted.
  bool PostUnionActionOrder();

  float orderValue = 0.0f;
};

// The character record "UnionActionOrderValue" (an f32): the order value of the
// character's union-action component; nothing without one.
void ApplyUnionActionOrderValue(Character* owner, const uint8_t* payload, uint32_t size);

}  // namespace app::actor
