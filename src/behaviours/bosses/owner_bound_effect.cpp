#include "behaviours/bosses/owner_bound_effect.h"

#include "actors/actor.h"
#include "actors/actor_services.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

namespace {
struct OwnerBinding {
  core::Entity* owner;
  uint32_t owner_id;
  float time_scale;
  uint32_t tag;
  const float* scale;
};

void ConfigureBound(void* context, app::system::EffectPlayOptions* options) {
  const auto* b = static_cast<const OwnerBinding*>(context);
  options->attach_actor = b->owner;
  options->owner_id = b->owner_id;
  options->speed = b->time_scale;
  options->tag = b->tag;
  if (b->scale != nullptr) {
    for (int i = 0; i < 3; ++i) options->scale[i] *= b->scale[i];
  }
}
}  // namespace

app::system::EffectHandle PlayOwnerBoundEffect(Actor* owner, bool endless, uint32_t effect_id, const float position[3],
                                               const qor::math::Quaternion& rotation, uint32_t tag,
                                               const float scale[3]) {
  app::system::EffectHandle handle;
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr || owner == nullptr) return handle;
  OwnerBinding binding{owner, core::AcquireActorId(owner), owner->GetTimeScale(), tag, scale};
  const app::system::EffectConfigure configure{&binding, &ConfigureBound};
  if (endless) return service->PlayEffectEx(handle, owner->effect_group, effect_id, position, rotation, configure);
  return service->PlayEffect(handle, owner->effect_group, effect_id, position, rotation, configure);
}

}  // namespace app::actor
