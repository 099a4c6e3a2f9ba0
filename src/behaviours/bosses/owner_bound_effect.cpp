#include "behaviours/bosses/owner_bound_effect.h"

#include "behaviours/owner_binding_callback.h"
#include "characters/character.h"
#include "actors/actor_services.h"

namespace app::actor {

app::system::EffectHandle PlayOwnerBoundEffect(Character* owner, bool endless, uint32_t effect_id, const float position[3],
                                               const qor::math::Quaternion& rotation, uint32_t tag,
                                               const float scale[3]) {
  app::system::EffectHandle handle;
  app::system::EffectService* service = GetActorEffectService();
  if (service == nullptr || owner == nullptr) return handle;
  OwnerBinding binding;
  binding.owner = owner;
  binding.attach = true;
  binding.tag = tag;
  binding.scale = scale;
  const app::system::EffectConfigure configure = BindToOwner(binding);
  if (endless) return service->PlayEffectEx(handle, owner->effect_group, effect_id, position, rotation, configure);
  return service->PlayEffect(handle, owner->effect_group, effect_id, position, rotation, configure);
}

}  // namespace app::actor
