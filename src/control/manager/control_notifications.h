#pragma once
// The payloads of the world notifications the character control manager takes, laid
// out as the world posts them (the world's notification header uses the same layout).
#include <cstdint>

#include "actors/actor_world_hooks.h"

namespace app::game::action {

enum ControlNotificationKind : uint32_t {
  kNotifyActorInstantiate = 1,
  kNotifyActorDiscard = 2,
  kNotifyUnionActionOrder = 4,
  kNotifyFogOrder = 8,
  kNotifyCharacterEventOrder = 16,
  kNotifyGimmickAlarm = 32,
};

using ActorNotification = app::actor::ActorNotificationPayload;  // 1, 2
struct UnionActionOrder {                                        // 4
  uint32_t actor_id;
  float radius;
};
struct FogOrder {  // 8
  float position[3];
  float radius;
};
struct CharacterEventOrderPayload {  // 16
  uint32_t actor_id;
  uint32_t kind;  // 0, 1 or 2
  uint32_t cut_scene_id;
  uint32_t value;  // the finishing strike's attack record
};
struct GimmickAlarm {  // 32
  uint32_t alarm_id;
};
static_assert(sizeof(CharacterEventOrderPayload) == 16 && sizeof(FogOrder) == 16 && sizeof(UnionActionOrder) == 8);

}  // namespace app::game::action
