#pragma once
// Binding effect and sound requests to the character that plays them, shared by the
// bosses whose effects follow them or live with them (the aura, the fog, the trails).
// `OwnerBindingCallback` is the request callback of the effect service: it stamps the
// request with the owner's actor id and time scale and, for an effect, its draw mask, and
// makes the effect follow a node of the owner while the owner lives. `EndEffectInPlace`
// lets a kept effect (a trail, an aura) finish where it stands instead of cutting it.
#include <cstdint>

#include "effects_sound/service/effect_service.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

class Character;

struct OwnerBinding {
  Character* owner = nullptr;
  // The node the instance follows (a figure bone or the root); null: it stays where it
  // was started.
  qor::node::ControlNode* follow_node = nullptr;
  // Sounds take no draw mask.
  bool sound = false;
  // Bound to the owner without following a node (a stop by owner then finds it too).
  bool attach = false;
  // Non-zero: the tag a stop by owner and tag finds it by.
  uint32_t tag = 0;
  // Non-null: multiplies the effect's scale.
  const float* scale = nullptr;
};

// The effect service's request callback; `context` is an OwnerBinding.
void OwnerBindingCallback(void* context, app::system::EffectPlayOptions* options);
inline app::system::EffectConfigure BindToOwner(OwnerBinding& binding) { return {&binding, &OwnerBindingCallback}; }

// The null handle of the effect service.
inline bool HasEffectInstance(const app::system::EffectHandle& h) { return h.index != 0xFFFFFFFFu; }

// When the handle's instance is live: clears its keep flag and resets its instance tree,
// so that it plays out where it stands and then ends. The handle itself is left as it is.
void EndEffectInPlace(const app::system::EffectHandle& handle);
// Stops the handle's instance at once (fade 0) when there is an effect service.
void StopEffectNow(const app::system::EffectHandle& handle);

}  // namespace app::actor
