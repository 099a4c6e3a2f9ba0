#pragma once
// Camera shake and pad vibration on a landed hit. Declared here for the statuses; empty
// until the character control registers them (control/), so a hit then shakes nothing.
#include <cstdint>

namespace app::actor {

class ActorStatus;

struct StatusFeedbackHooks {
  void (*camera_shake)(void* context, const ActorStatus* target, int32_t damage) = nullptr;
  void (*vibration)(void* context, const ActorStatus* target, int32_t damage) = nullptr;
  void* context = nullptr;
};

void SetStatusFeedbackHooks(const StatusFeedbackHooks& hooks);
const StatusFeedbackHooks& GetStatusFeedbackHooks();
// Runs whichever hooks are registered.
void PlayHitFeedback(const ActorStatus* target, int32_t damage);

}  // namespace app::actor
