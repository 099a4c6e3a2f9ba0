// The actor's collision-off reasons, applied to its status.
#include "actors/actor.h"
#include "actors/status/actor_status.h"

namespace app::actor {

void Actor::EnableCollision(uint32_t reasons) {
  collision_off_reasons_ &= ~reasons;
  if (status != nullptr) status->SetCollisionEnabled(collision_off_reasons_ == 0);
}

void Actor::DisableCollision(uint32_t reasons) {
  collision_off_reasons_ |= reasons;
  if (status != nullptr) status->SetCollisionEnabled(collision_off_reasons_ == 0);
}

}  // namespace app::actor
