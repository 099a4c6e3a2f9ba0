#pragma once
// The damage filter hook of a status: a component of the damaged actor that may rewrite
// a frame's hit before the status applies it (a staged boss that takes no or half damage
// for a while). The status asks it once per frame in which it took a hit with a non-zero
// reaction kind; when the filter answers true the status applies the damage, secondary
// damage and reaction kind as the filter left them, otherwise the hit as it came.
#include <cstdint>

namespace app::actor {

class ActorStatus;

class StatusDamageFilter {
 public:
  virtual ~StatusDamageFilter() = default;
  virtual bool FilterDamage(ActorStatus* status, int32_t* damage, uint32_t* secondary_damage,
                            uint32_t* reaction_kind) = 0;
};

}  // namespace app::actor
