#pragma once
// Start-up registration of the state behaviour types: the type "common" makes the battle
// component, "tobren" the hero's (with the handler of his extra mode setting), and the
// plain component gets its behaviour table. The application shell calls it once before
// characters load; later behaviour families add their types here.
#include <cstdint>

#include "runtime/name_hash.h"

namespace app::actor {

inline constexpr uint32_t kStateBehaviorTypeCommon = qor::util::NameHashConst("common");

// Registers every type this folder builds; answers how many were newly registered.
uint32_t RegisterStateBehaviorTypes();

}  // namespace app::actor
