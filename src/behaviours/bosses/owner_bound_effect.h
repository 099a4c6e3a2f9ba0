#pragma once
// Effects a boss plays in its own effect group, bound to it without following a node
// through the shared owner binding: the boss's actor id (so a stop by owner, with or
// without a tag, finds it), its time scale and draw mask, and an optional tag and scale.
#include <cstdint>

#include "effects_sound/service/effect_service.h"
#include "runtime/math/math_types.h"

namespace app::actor {

class Character;

// `endless` plays an effect that runs until stopped (PlayEffectEx), otherwise one that
// ends by itself. The null handle without an effect service or when the effect does not
// play. A null scale is (1, 1, 1).
app::system::EffectHandle PlayOwnerBoundEffect(Character* owner, bool endless, uint32_t effect_id, const float position[3],
                                               const qor::math::Quaternion& rotation, uint32_t tag = 0,
                                               const float scale[3] = nullptr);

}  // namespace app::actor
