#include "behaviours/owner_binding_callback.h"

#include "actors/actor_services.h"
#include "characters/character.h"
#include "effects_sound/effects/effect_manager.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

void OwnerBindingCallback(void* context, app::system::EffectPlayOptions* options) {
  const auto* b = static_cast<const OwnerBinding*>(context);
  if (b == nullptr || b->owner == nullptr || options == nullptr) return;
  options->owner_id = core::AcquireActorId(b->owner);
  options->speed = b->owner->GetTimeScale();
  if (!b->sound) options->render_option = b->owner->draw_mask;
  if (b->follow_node != nullptr) {
    options->attach_node = b->follow_node;
    options->attach_actor = b->owner;
  } else if (b->attach) {
    options->attach_actor = b->owner;
  }
  if (b->tag != 0) options->tag = b->tag;
  if (b->scale != nullptr)
    for (int i = 0; i < 3; ++i) options->scale[i] *= b->scale[i];
}

void EndEffectInPlace(const app::system::EffectHandle& handle) {
  if (!HasEffectInstance(handle)) return;
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr) return;
  app::system::EffectReference ref = service->GetInstance(handle);
  if (!ref) return;
  ref->flags = static_cast<uint8_t>(ref->flags & ~app::system::kEffectKeep);
  if (ref.effect != nullptr && service->effects() != nullptr) service->effects()->ResetInstanceTree(*ref.effect);
}

void StopEffectNow(const app::system::EffectHandle& handle) {
  if (!HasEffectInstance(handle)) return;
  if (app::system::EffectService* service = GetActorEffectService()) service->Stop(handle, 0.0f);
}

}  // namespace app::actor
