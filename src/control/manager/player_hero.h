#pragma once
// What the player control step reads and writes of the hero. The hero's components
// (standard action, attack action, playable control, action limiter, action target) are
// plain per-frame records the step fills; the hero answers the rest through the
// queries below. Our own seam: the playable character implements it when it lands; a
// component it lacks answers null and the step skips it.
#include <cstdint>

namespace app::game::action {

// Input bits and movement request of the hero's StandardAction component.
struct StandardActionInput {
  uint32_t input_bits = 0;
  float magnitude = 0.0f;    // 0, 0.1-0.9 as measured, or 1
  float direction = 0.0f;    // world yaw in (-pi, pi]
  float stick_angle = 0.0f;  // relative to the camera
};

// The AttackAction component's input word, attack-state word and action value.
struct AttackActionInput {
  uint32_t input_word = 0;
  uint32_t attack_state = 0;
  uint32_t action_value = 0;
};

// The PlayableControl component: options, the special gauge and the two modifier slots.
struct PlayableControlState {
  static constexpr uint32_t kSlotA = 0;
  static constexpr uint32_t kSlotB = 1;
  bool multi_tap_option = false;
  bool long_hold_option = false;
  bool attack_states_on = true;
  float gauge = 0.0f;
  float gauge_minimum = 0.0f;
  float gauge_start = 0.0f;
  float gauge_rate = 0.0f;  // gauge change per second while the control is enabled
  bool charging = false;
  bool special_acknowledged = false;  // the hero took the released special action
  uint32_t slot_request_mask = 0;     // bit kSlotA / kSlotB: a slot was requested this frame
  uint32_t requested_slot_a = 0xFFFFFFFFu;
  uint32_t requested_slot_b = 0xFFFFFFFFu;
  bool slot_enabled[2] = {true, true};
  bool slot_blocked[2] = {false, false};
  uint32_t slot_a_values[5] = {};  // action values of slot A entries 0-4
};

// The ActionLimiter component: permissions and what the step tells it.
struct ActionLimiterState {
  bool has_permissions = true;
  bool permit_limited_1 = true;
  bool permit_limited_2 = true;
  bool attack_restricted = false;  // restriction 5 given by the step
  bool limiter_enabled = true;     // the inverse of restriction 6
};

// The ActionTarget component's point; x = 3.4028235e38 is no point.
struct ActionTargetPoint {
  float point[3] = {3.4028235e38f, 0.0f, 0.0f};
  uint32_t flags = 0;
};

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

class PlayerHero {
 public:
  virtual ~PlayerHero() = default;
  // Non-zero disables the player's input (read under the hero's own lock).
  virtual uint32_t ControlLockWord() const = 0;
  virtual uint32_t ControlFlags() const = 0;
  virtual void SetControlFlags(uint32_t mask, bool on) = 0;
  virtual StandardActionInput* standard_action() = 0;
  virtual AttackActionInput* attack_action() { return nullptr; }
  virtual PlayableControlState* playable_control() { return nullptr; }
  virtual ActionLimiterState* action_limiter() { return nullptr; }
  virtual ActionTargetPoint* action_target() { return nullptr; }
  virtual void Position(float out[3]) const = 0;
  // The hero's forward axis (its node's Z axis) and its X and Y axes for the degenerate case.
  virtual void Axes(float x[3], float y[3], float z[3]) const = 0;
  virtual bool OnGround() const { return true; }
  // The hero's interaction-enable word is set.
  virtual bool InteractionEnabled() const { return true; }
  virtual bool InFog() const { return false; }
  virtual uint32_t FormIndex() const { return 0; }
  virtual bool ExtraModeActive() const { return false; }
};

}  // namespace app::game::action
