#include "actors/status/status_feedback_hooks.h"

namespace app::actor {
namespace {
StatusFeedbackHooks g_hooks;
}

void SetStatusFeedbackHooks(const StatusFeedbackHooks& hooks) { g_hooks = hooks; }
const StatusFeedbackHooks& GetStatusFeedbackHooks() { return g_hooks; }

void PlayHitFeedback(const ActorStatus* target, int32_t damage) {
  if (g_hooks.camera_shake != nullptr) g_hooks.camera_shake(g_hooks.context, target, damage);
  if (g_hooks.vibration != nullptr) g_hooks.vibration(g_hooks.context, target, damage);
}

}  // namespace app::actor
