// The player control step's targeting: the reticle's mode and its lock-on search, the
// drops of the reticle's lock and pending sneak target, and the sneak count.
#include <cmath>

#include "characters/character_status.h"
#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "control/manager/player_control.h"
#include "scene/display/camera_view.h"

namespace app::game::action {

namespace {

// Action bits whose locks choose the alternate target's reticle mode.
constexpr uint32_t kLockedA = 0x400, kLockedB = 0x800;

// The alternate target's mode from the status's locked actions: 2 with neither locked,
// 3 with only the first, 4 with only the second, 0 with both; 2 without a status.
uint32_t AlternateMode(const app::actor::CharacterStatus* status) {
  if (status == nullptr) return 2;
  const uint32_t locked = status->locked_actions_all | status->locked_actions_form;
  const bool a = (locked & kLockedA) != 0, b = (locked & kLockedB) != 0;
  return a ? (b ? 0 : 3) : (b ? 4 : 2);
}

// Our own form of the reticle's lock-on search: the eligible enemy in front of the camera
// closest to the middle of its view (the largest cosine to its forward axis); none leaves
// the reticle without a target.
void PickLockOnTarget(app::actor::CharacterComponentForTargetingReticle* reticle, const PlayerTargetList& targets,
                      const float eye[3], const float forward[3]) {
  const LockOnCandidate* best = nullptr;
  float best_cos = 0.0f;
  for (uint32_t i = 0; i < targets.count; ++i) {
    const LockOnCandidate& c = targets.items[i];
    if (!c.is_enemy || !c.alive || c.in_fog) continue;
    const float d[3] = {c.position[0] - eye[0], c.position[1] + c.body_height * 0.5f - eye[1], c.position[2] - eye[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0f)) continue;
    const float cosine = (d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2]) / length;
    if (cosine > best_cos) best = &c, best_cos = cosine;
  }
  reticle->target_actor_id = best != nullptr ? best->actor_id : 0;
  reticle->reticle_has_target = best != nullptr ? 1 : 0;
  if (best != nullptr) {
    reticle->target_point[0] = best->position[0];
    reticle->target_point[1] = best->position[1] + best->body_height * 0.5f;
    reticle->target_point[2] = best->position[2];
  }
}

}  // namespace

void PlayerControl::UpdateTargeting(const PlayerTargetList& targets) {
  app::actor::CharacterComponentForTargetingReticle* reticle = hero_->targeting_reticle();
  if (reticle == nullptr || camera_ == nullptr || camera_->view == nullptr || hero_->character() == nullptr) return;
  const app::actor::CharacterComponentForSneakingAction* sneaking = hero_->sneaking_action();
  if (sneaking != nullptr && sneaking->state != sneaking->kStatePerforming) {
    reticle->mode_word = 5;
  } else if ((hero_->ControlFlags() & kHeroAlternateTarget) != 0) {
    reticle->mode_word = AlternateMode(hero_->character()->character_status());
  } else {
    reticle->mode_word = 1;
  }
  // The search works on a copy of the view's eye and forward axis.
  const auto& w = camera_->view->world.m;
  const float eye[3] = {w[0][3], w[1][3], w[2][3]};
  const float forward[3] = {camera_->view->forward[0], camera_->view->forward[1], camera_->view->forward[2]};
  PickLockOnTarget(reticle, targets, eye, forward);
}

void PlayerControl::DropTargets(const PlayerTargetList& targets) {
  app::actor::CharacterComponentForTargetingReticle* reticle = hero_->targeting_reticle();
  if (reticle == nullptr) return;
  const uint32_t flags = hero_->ControlFlags();
  const LockOnCandidate* locked = targets.Find(reticle->target_actor_id);
  if ((flags & (kHeroInteractOnly | kHeroAlternateTarget)) != 0 || hero_->InFog() ||
      (locked != nullptr && locked->in_fog)) {
    reticle->target_actor_id = 0;
    reticle->reticle_has_target = 0;
  }
  app::actor::CharacterComponentForSneakingAction* sneaking = hero_->sneaking_action();
  if (reticle->sneak_target_id != 0 &&
      ((flags & kHeroInteractOnly) != 0 ||
       (sneaking != nullptr && reticle->sneak_target_id == sneaking->target_actor_id &&
        sneaking->state != sneaking->kStatePerforming))) {
    reticle->sneak_target_id = 0;
    reticle->sneak_target_value = 0;
  }
  if (reticle->sneak_target_id != 0) ClampSneakCount(reticle->sneak_target_value);
}

void PlayerControl::ClampSneakCount(uint32_t value) {
  app::actor::CharacterComponentForSneakingAction* sneaking = hero_ != nullptr ? hero_->sneaking_action() : nullptr;
  if (sneaking == nullptr) return;
  const uint32_t max = sneaking->max_count;
  sneaking->requested_count = max == 0 ? 0 : (sneaking->fixed_count != 0 || value > max ? max : value);
  random_ = random_ * 1664525u + 1013904223u;
  sneaking->variation = (random_ >> 16) % 3u;
}

}  // namespace app::game::action
