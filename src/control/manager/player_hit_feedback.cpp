#include "control/manager/player_hit_feedback.h"

#include "actors/actor.h"
#include "actors/status/status_feedback_hooks.h"
#include "characters/character_status.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/control_world_hooks.h"
#include "engine/core/run_log.h"
#include "entity/core/entity_operations.h"

namespace app::game::action {

PlayerHitFeedback::PlayerHitFeedback(system::GameCameraManager* cameras) : cameras_(cameras) {
  actor::StatusFeedbackHooks hooks;
  hooks.camera_shake = &Shake;
  hooks.vibration = &Vibrate;
  hooks.context = this;
  actor::SetStatusFeedbackHooks(hooks);
}

PlayerHitFeedback::~PlayerHitFeedback() {
  if (actor::GetStatusFeedbackHooks().context == this) actor::SetStatusFeedbackHooks({});
}

bool PlayerHitFeedback::OnPlayer(const actor::ActorStatus* target, int32_t damage, bool* heavy) const {
  const uint32_t player = player_.load(std::memory_order_acquire);
  if (target == nullptr || damage <= 0 || player == 0 || target->owner() == nullptr) return false;
  if (!target->IsKind(actor::CharacterStatus::kKind)) return false;
  if (core::FindActorById(player) != target->owner()) return false;
  const auto* status = static_cast<const actor::CharacterStatus*>(target);
  const int64_t max = status->hit_points.max;
  *heavy = status->hit_points.current <= 0 || int64_t{damage} * 4 >= max;
  return true;
}

void PlayerHitFeedback::Shake(void* context, const actor::ActorStatus* target, int32_t damage) {
  const auto* self = static_cast<const PlayerHitFeedback*>(context);
  bool heavy = false;
  if (!self->OnPlayer(target, damage, &heavy)) return;
  // The run's line of the hit, once per hit taken (the shake hook runs once per hit).
  zk::LogRunStep("hero hit (%d hit points left)",
                 static_cast<int>(static_cast<const actor::CharacterStatus*>(target)->hit_points.current));
  if (self->cameras_ == nullptr) return;
  const actor::Actor* owner = target->owner();
  if (owner == nullptr) return;
  const float* p = owner->position();
  const qor::math::Vector3 at{p[0], p[1], p[2]};
  self->cameras_->RequestShakeById(heavy ? kHeavyShake : kLightShake, &at);
}

void PlayerHitFeedback::Vibrate(void* context, const actor::ActorStatus* target, int32_t damage) {
  const auto* self = static_cast<const PlayerHitFeedback*>(context);
  bool heavy = false;
  if (!self->OnPlayer(target, damage, &heavy)) return;
  if (ControlWorldHooks* hooks = GetControlWorldHooks())
    hooks->RequestVibration(0, heavy ? kHeavySeconds : kLightSeconds, heavy ? kHeavyVibration : kLightVibration);
}

}  // namespace app::game::action
