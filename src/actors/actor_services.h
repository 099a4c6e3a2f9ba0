#pragma once
// Process-wide values the actors read: the environment time scale that actors following
// it take as their own, and the effect service their effects play through.
namespace app::system {
class EffectService;
}

namespace app::actor {

// 1.0 until set; the world's time-scale combination writes it.
void SetEnvironmentTimeScale(float scale);
float GetEnvironmentTimeScale();

// The service the root layer creates; the application installs it with the service and
// removes it (null) before the service goes. None: actors play no effects.
void SetActorEffectService(app::system::EffectService* service);
app::system::EffectService* GetActorEffectService();

}  // namespace app::actor
