#pragma once
// What the player control step reads and writes of the hero: the playable character's
// components and queries, and the lock-on candidates of a frame.
#include <cstdint>

#include "actors/actor_component.h"
#include "characters/character_component.h"
#include "characters/playable_control.h"

namespace app::actor {
class PlayableCharacter;
}

namespace app::game::action {

// The hero's control-flag word bits the step reads.
enum HeroControlFlag : uint32_t {
  kHeroInteractOnly = 1u << 2,
  kHeroAlternateTarget = 1u << 3,
  kHeroDashing = 1u << 4,
  kHeroDashAllowed = 1u << 5,
  kHeroSpecialAllowed = 1u << 6,
  kHeroAimAllowed = 1u << 7,
  kHeroSpecialRelease = 1u << 8,
  kHeroLimited2Forced = 1u << 10,
  kHeroRecoverToPoint = 1u << 13,  // set the fallen hero down at its ActionTarget point
  kHeroLockOnBlocked = 1u << 16,
};

// One target character of this frame, as the lock-on choice sees it.
struct LockOnCandidate {
  uint32_t actor_id = 0;
  float position[3] = {};
  float body_height = 0.0f;
  bool is_enemy = false;
  uint32_t first_state_word = 0;
  bool alive = true;
  bool in_fog = false;
  bool detected_or_engaged = false;
};

struct PlayerTargetList {
  const LockOnCandidate* items = nullptr;
  uint32_t count = 0;
  const LockOnCandidate* Find(uint32_t actor_id) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (items[i].actor_id == actor_id && actor_id != 0) return &items[i];
    }
    return nullptr;
  }
};

// The player character as the step sees it: its components, found once when it is bound
// (a component it lacks answers null and the step skips it), its flag and control-lock
// words and its queries. The one implementation of the hero: a view over the playable
// character, which builds below control and so cannot implement a control interface.
class PlayerHero {
 public:
  PlayerHero() = default;
  explicit PlayerHero(app::actor::PlayableCharacter* character) { Bind(character); }
  // Binds the view to `character` (null: none) and finds its components.
  void Bind(app::actor::PlayableCharacter* character);
  app::actor::PlayableCharacter* character() const { return character_; }

  // Non-zero disables the player's input (read under the hero's own lock).
  uint32_t ControlLockWord() const;
  uint32_t ControlFlags() const;
  void SetControlFlags(uint32_t mask, bool on);
  app::actor::ActorComponentForStandardAction* standard_action() const { return standard_action_; }
  app::actor::ActorComponentForMoveInput* move_input() const { return move_input_; }
  app::actor::ActorComponentForAttackAction* attack_action() const { return attack_action_; }
  app::actor::ActorComponentForPlayableControl* playable_control() const { return playable_control_; }
  app::actor::CharacterComponentForActionLimiter* action_limiter() const { return action_limiter_; }
  app::actor::ActorComponentForActionTarget* action_target() const { return action_target_; }
  app::actor::CharacterComponentForTargetingReticle* targeting_reticle() const { return targeting_reticle_; }
  app::actor::CharacterComponentForSneakingAction* sneaking_action() const { return sneaking_action_; }
  app::actor::CharacterComponentForLivingAction* living_action() const { return living_action_; }
  void Position(float out[3]) const;
  float Yaw() const;
  // The hero's forward axis (its node's Z axis) and its X and Y axes for the degenerate case.
  void Axes(float x[3], float y[3], float z[3]) const;
  bool OnGround() const;
  // The hero's interaction-enable word is set.
  bool InteractionEnabled() const;
  bool InFog() const;
  uint32_t FormIndex() const;
  bool ExtraModeActive() const;
  // The hero's warp request (our own least form): the playable character warps to the
  // point and yaw at once (no landing: the point's height is already the ground's, its
  // machine restarts at its initial state), and the point, yaw and blend become its spawn
  // transform. A non-finite point or yaw changes nothing.
  void RequestWarp(const float position[3], float yaw, float blend);

 private:
  app::actor::PlayableCharacter* character_ = nullptr;
  app::actor::ActorComponentForStandardAction* standard_action_ = nullptr;
  app::actor::ActorComponentForMoveInput* move_input_ = nullptr;
  app::actor::ActorComponentForAttackAction* attack_action_ = nullptr;
  app::actor::ActorComponentForPlayableControl* playable_control_ = nullptr;
  app::actor::CharacterComponentForActionLimiter* action_limiter_ = nullptr;
  app::actor::ActorComponentForActionTarget* action_target_ = nullptr;
  app::actor::CharacterComponentForTargetingReticle* targeting_reticle_ = nullptr;
  app::actor::CharacterComponentForSneakingAction* sneaking_action_ = nullptr;
  app::actor::CharacterComponentForLivingAction* living_action_ = nullptr;
};

}  // namespace app::game::action
