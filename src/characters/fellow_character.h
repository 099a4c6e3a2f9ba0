#pragma once
// The companion "FellowCharacter0": built from a character id with the player's parts
// (its status class, state word, warp and safe point), so that the world can warp it back
// like the player. It is not the player: the type-name tests that single out the player
// ("app::actor::PlayableCharacter") answer false for it.
#include <cstdint>

#include "characters/playable_character.h"

namespace app::actor {

class FellowCharacter : public PlayableCharacter {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::FellowCharacter");
  static constexpr const char* kName = "FellowCharacter0";

  explicit FellowCharacter(uint32_t character_id);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || PlayableCharacter::IsA(tag); }
  // Skips the player's name on purpose (see above).
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Character::HasTypeName(hash); }

  // Where the world warps the companion back to after a fall, and the state it restarts
  // in there (0: the initial state).
  float return_position[3] = {};
  float return_yaw = 0.0f;
  uint32_t return_state = 0;
  // The stage of its home (the home position and yaw are the character's).
  uint32_t home_stage = 0;
};

}  // namespace app::actor
