#pragma once
// World notifications: a kind (one bit) and a payload that lives on the poster's stack
// for the call. Kinds 1 and 2 come from the actors (their payload is the actor seam's
// ActorNotificationPayload); the others from characters, gimmicks, enemy groups, talks
// and cut scenes.
#include <cstdint>

#include "actors/actor_world_hooks.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "behaviours/characters/union_action_component.h"
#include "characters/character_links.h"

namespace app {

enum WorldNotificationKind : uint32_t {
  kWorldNotifyActorInstantiate = actor::kNotifyActorInstantiated,  // 1
  kWorldNotifyActorDiscard = actor::kNotifyActorDiscarded,         // 2
  kWorldNotifyCharacterUnionActionOrder = 4,
  kWorldNotifyCharacterVashekFogOrder = 8,
  kWorldNotifyCharacterEventOrder = 16,
  kWorldNotifyGimmickAlarm = 32,
  kWorldNotifyEnemyManagementReinforceOrder = 64,
  kWorldNotifyEnemyManagementAdditionOrder = 128,
  kWorldNotifyUIMessageResult = 256,
  kWorldNotifyUIActionEnd = 512,
  kWorldNotifyCutScene = 1024,
  kWorldNotifyCutSceneResult = 2048,
};

// The union-action order's poster names its kind itself.
static_assert(kUnionActionOrderNotification == kWorldNotifyCharacterUnionActionOrder);
static_assert(kVashekFogOrderNotification == kWorldNotifyCharacterVashekFogOrder);

// Payloads by kind.
using WorldNotificationForActor = actor::ActorNotificationPayload;  // 1, 2
// 4: WorldNotificationForCharacterUnionActionOrder, declared beside its poster (the
// union-action component of the state behaviours).
// 8: WorldNotificationForCharacterVashekFogOrder, declared beside its poster (the stage
// fog of the state behaviours): the centre and the radius, 0 when the fog goes.
// 16: WorldNotificationForCharacterEventOrder, declared with its poster in
// characters/character_links.h (actor id, the switch or order kind, two event words).
struct WorldNotificationForGimmickAlarm {  // 32
  uint32_t alarm_id;                        // never 0
};
struct WorldNotificationForEnemyManagement {  // 64, 128
  uint32_t group_id;
};
struct WorldNotificationForUIMessageResult {  // 256
  uint32_t result;
};
struct WorldNotificationForUIActionEnd {  // 512
  uint32_t action;
};
struct WorldNotificationForCutScene {  // 1024
  uint32_t words[3];                    // the first is a command number
};
struct WorldNotificationForCutSceneResult {  // 2048
  uint32_t words[2];
};

}  // namespace app
