#pragma once
// Camera shake and pad vibration on a landed hit, declared here for the statuses. A hit
// with none registered shakes nothing and does not vibrate.
#include <cstdint>

namespace app::actor {

class ActorStatus;

struct StatusFeedbackHooks {
  void (*camera_shake)(void* context, const ActorStatus* target, int32_t damage) = nullptr;
  void (*vibration)(void* context, const ActorStatus* target, int32_t damage) = nullptr;
  void* context = nullptr;
};

// The character control manager installs the player's for its life.
void SetStatusFeedbackHooks(const StatusFeedbackHooks& hooks);
const StatusFeedbackHooks& GetStatusFeedbackHooks();
// Runs whichever hooks are registered.
void PlayHitFeedback(const ActorStatus* target, int32_t damage);

}  // namespace app::actor
