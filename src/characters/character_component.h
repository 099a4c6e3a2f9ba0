#pragma once
// Components of characters, found by role key like every actor component (the role is
// the class-name text after "ComponentFor") and confirmed with IsA. CharacterComponent is
// their common base; the records below carry what the behaviours, controllers and
// managers read and write. Extra components (CharacterExtraComponent) are the ones the
// character steps every frame.
#include <cstdint>

#include "actors/actor_component.h"

namespace core {
class MotionCamera;
}

namespace app::actor {

class Character;
class CharacterBarrel;

class CharacterComponent : public ActorComponent {
 public:
  static const zk::TypeTag kTypeTag;
  explicit CharacterComponent(uint32_t role) : ActorComponent(role) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || ActorComponent::IsA(tag); }
  Character* character() const;
};

// A component the character drives every frame, after its fade and before the state
// behaviour's leave step. The behaviours (subsystem of the state behaviours) derive the
// extra mode, performance, gravity area, ice wall, icicle, stage fog, sand whirl and
// stealth components from it; the character steps them in the order of their `order`.
class CharacterExtraComponent : public CharacterComponent {
 public:
  static const zk::TypeTag kTypeTag;
  // Step order of the extra components.
  enum Order : uint32_t {
    kOrderExtraMode = 0,
    kOrderPerformance = 1,
    kOrderGravityArea = 2,
    kOrderIceWall = 3,
    kOrderIcicle = 4,
    kOrderStageFog = 5,
    kOrderDunewhirl = 6,
    kOrderStealth = 7,
    kOrderOther = 8,
  };
  CharacterExtraComponent(uint32_t role, uint32_t step_order) : CharacterComponent(role), order(step_order) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || CharacterComponent::IsA(tag); }

  // The frame's step (seconds of game time); `dead` is the status's death test.
  virtual void Step(Character& owner, float step, bool dead) = 0;
  // After the character switched to `new_form` (0-3); `timer_scale` is 1.0 changed by the
  // status modifier. True when the component concealed the character until now: the
  // character then restores full opacity and clears its concealed control bit.
  virtual bool OnFormChanged(Character& owner, uint8_t new_form, float timer_scale) {
    (void)owner, (void)new_form, (void)timer_scale;
    return false;
  }
  // The character's neutral reset; extra modes end unless `keep_extra_modes`.
  virtual void OnNeutralReset(Character& owner, bool keep_extra_modes) { (void)owner, (void)keep_extra_modes; }
  // False only while an extra mode cannot be entered (the hero's form timer running out).
  virtual bool IsExtraModeReady() const { return true; }
  // Whether this is the extra mode control component (GetExtraModeControlComponent).
  virtual bool IsExtraModeControl() const { return false; }

  const uint32_t order;
};

class CharacterComponentForActionLimiter : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForActionLimiter, CharacterComponent, "ActionLimiter")

 public:
  static constexpr uint32_t kActionCount = 8;
  CharacterComponentForActionLimiter() : CharacterComponent(kRoleKey) {}
  // Action `flag` (a bit index below kActionCount) is allowed while its count is not 0;
  // a negative count never runs out. Other indices are allowed.
  bool Allows(uint32_t flag) const { return flag >= kActionCount || remaining[flag] != 0; }

  int32_t remaining[kActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The counts in full, in the same order: what a refill (the wall kick's) gives back. No
  // record sets them, so they are the counts a character starts with (-1: unlimited);
  // whoever limits a count sets its limit with it.
  int32_t limits[kActionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The limit an NPC command may lower for its action and the character's own value it
  // returns to when the action ends.
  uint16_t current_limit = 0;
  uint16_t base_limit = 0;
  void RestoreLimit() { current_limit = base_limit; }
  // The player control's view: whether the limiter carries permissions, the two limited
  // actions it permits, and what the control tells it (the attack restriction, and the
  // limiter switched off by the tutorial).
  uint8_t has_permissions = 1;
  uint8_t permit_limited[2] = {1, 1};
  uint8_t attack_restricted = 0;
  uint8_t limiter_enabled = 1;
  uint32_t avoid_counter = 0;
  uint32_t rush_counter = 0;
  uint32_t hover_counter = 0;
  // Air jumps left; the aerial jump spends one while it is above 0.
  uint16_t jump_counter = 0;
  // What the head-up display reads: bit 0 of the hint flags asks for the limiter's hint,
  // and the display bytes let the hint and the reticle's target show while the first is
  // clear or the second is set. Our own home for them: nothing sets them outside tests yet.
  uint8_t hint_flags = 0;
  uint8_t display_bytes[2] = {};
};

class CharacterComponentForAttackHoming : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForAttackHoming, CharacterComponent, "AttackHoming")

 public:
  CharacterComponentForAttackHoming() : CharacterComponent(kRoleKey) {}
  // The attack work's homing: a timed lunge and a timed turn toward the attack's target,
  // each armed by a motion event and run by the attack behaviours (all 0 at rest).
  static constexpr uint8_t kLunging = 0x1, kArrived = 0x2, kLungeRequested = 0x4;
  static constexpr uint8_t kTurning = 0x1, kTurnRequested = 0x2;
  void ClearLunge() {
    lungeDuration = freeLunge = maxLunge = stopDistance = 0.0f;
    fixedLunge = 0;
    lungeElapsed = lungeLength = stopRange = lungeDone = 0.0f;
    lungeDirection[0] = lungeDirection[1] = lungeDirection[2] = 0.0f;
    lungeFlags = 0;
  }
  void ClearTurn() {
    turnDuration = yawOffset = turnRate = turnElapsed = turnTarget = 0.0f;
    turnFlags = 0;
  }
  void Clear() {
    ClearLunge();
    ClearTurn();
    suspended = started = 0;
  }
  float lungeDuration = 0.0f;
  float freeLunge = 0.0f;
  float maxLunge = 0.0f;
  float stopDistance = 0.0f;
  uint8_t fixedLunge = 0;
  float turnDuration = 0.0f;
  float yawOffset = 0.0f;
  float turnRate = 0.0f;
  float lungeElapsed = 0.0f;
  float lungeLength = 0.0f;
  float stopRange = 0.0f;
  float lungeDone = 0.0f;
  float lungeDirection[3] = {};
  uint8_t lungeFlags = 0;
  float turnElapsed = 0.0f;
  float turnTarget = 0.0f;
  uint8_t turnFlags = 0;
  uint8_t suspended = 0;
  uint8_t started = 0;
};

// Holds the owner at an altitude; its role key is also its type hash 0xCE0F5988.
class CharacterComponentForMaintainAltitude : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForMaintainAltitude, CharacterComponent, "MaintainAltitude")

 public:
  static constexpr uint32_t kTypeHash = 0xCE0F5988u;
  CharacterComponentForMaintainAltitude() : CharacterComponent(kRoleKey) {}
  void Start(float altitude) {
    active = 1;
    held_altitude = altitude;
  }
  // Stops holding; `keep` leaves the held value as it is (cleared otherwise).
  void Stop(bool keep = false) {
    active = 0;
    if (!keep) held_altitude = 0.0f;
  }
  // Whether `altitude` lies within reach from `position`: at most maxHeight above it and
  // at least minGap above the ground height given (no limit while maxHeight is 0).
  bool CanReach(const float position[3], float altitude, float ground_height) const;
  bool IsActive() const { return active != 0; }

  uint8_t active = 0;
  float held_altitude = 0.0f;
  float max_height = 0.0f;
  float min_gap = 0.0f;
  float blend = 0.0f;  // how fast the held altitude is approached (an NPC command sets it)
};

class CharacterComponentForSneakingAction : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForSneakingAction, CharacterComponent, "SneakingAction")

 public:
  CharacterComponentForSneakingAction() : CharacterComponent(kRoleKey) {}
  // The barrel accessory the owner carries: the actor of barrelActorId when it is a
  // CharacterBarrel, else null.
  CharacterBarrel* GetBarrel() const;

  uint32_t barrel_actor_id = 0;
  uint32_t takedown_hit_count = 0;
  uint8_t takedown_flag = 0;
  uint32_t chain_state = 0;
  uint32_t last_victim_id = 0;
  uint32_t chain_left = 0;
  uint32_t chain_max = 0;
  uint32_t state = 0;  // 0: ready for a new target; 4: performing on its target
  // What the player control asks of it (our own fields for the step's sneak requests):
  // the request word it clears each frame, the current target, and the count the target's
  // value asks for, clamped to the maximum (always the maximum while the count is fixed),
  // with a variation index 0-2.
  static constexpr uint32_t kStatePerforming = 4;
  bool IsReady() const { return state == 0; }
  uint32_t request_word = 0;
  uint32_t target_actor_id = 0;
  uint32_t requested_count = 0;
  uint32_t max_count = 0;
  uint8_t fixed_count = 0;
  uint32_t variation = 0;
};

class CharacterComponentForTargetingReticle : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForTargetingReticle, CharacterComponent, "TargetingReticle")

 public:
  CharacterComponentForTargetingReticle() : CharacterComponent(kRoleKey) {}
  uint32_t mode_word = 0;
  float target_point[3] = {};
  float aim_point[3] = {};
  float hook_point[3] = {};
  float reach_direction[3] = {};
  uint32_t target_shape_id = 0;
  uint32_t target_actor_id = 0;  // the aimed actor (the reticle's lock)
  uint8_t reticle_has_target = 0;
  // Per frame: the reticle's scale (1.0 at the start of the player control's step). The
  // pending sneak target (0: none) and its value (the count it asks for).
  float scale = 1.0f;
  uint32_t sneak_target_id = 0;
  uint32_t sneak_target_value = 0;
  uint8_t reticle_has_next = 0;
  uint32_t swing_route_id = 0;
};

// Placement points of a character's actions: a base point and offset tables per kind.
class CharacterComponentForActionDataLocation : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForActionDataLocation, CharacterComponent, "ActionDataLocation")

 public:
  static constexpr uint32_t kKindCount = 5;
  CharacterComponentForActionDataLocation() : CharacterComponent(kRoleKey) {}
  // Block: {u32 count[5]} then count[0] + ... + count[4] offsets of three f32, kind by
  // kind. Copies the placement offset and points the tables into the block (which must
  // outlive the component). A null block changes nothing; a short or overlong one sets
  // no tables (the offset is still copied) and answers false.
  bool Setup(const void* block, uint64_t size, const float placement_offset[3]);
  // Point `index` of `kind`: base point + placement offset + the table's offset; false
  // outside the tables.
  bool GetPoint(uint32_t kind, uint32_t index, float out[3]) const;

  float base_point[3] = {};
  float placement_offset[3] = {};
  uint32_t point_count[kKindCount] = {};
  const uint8_t* offsets[kKindCount] = {};  // three little-endian f32 per point
};

// Preloads a cut scene while it exists: through the cut-scene player's hooks, empty
// until that player installs them (SetCutScenePreloadHooks).
class CharacterComponentForCutSceneAttack : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForCutSceneAttack, CharacterComponent, "CutSceneAttack")

 public:
  CharacterComponentForCutSceneAttack(uint32_t cut_scene, uint32_t first_order, uint32_t second_order);
  // Releases the preload.
  ~CharacterComponentForCutSceneAttack() override;
  // Starts the preload (once).
  void Start();
  // Posts the character event order {actor id, kind 2, the two ids} to the world.
  void PostCutSceneAttackOrder();

  uint32_t cut_scene_id;
  uint32_t order_ids[2];
  uint8_t preloading = 0;
};

class CharacterComponentForChanceAttack : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForChanceAttack, CharacterComponent, "ChanceAttack")

 public:
  CharacterComponentForChanceAttack() : CharacterComponent(kRoleKey) {}
  uint32_t armed_word = 0;
  uint32_t armed_character_id = 0;
};

// Plays camera motions of the owner's current form through the game cameras' link,
// empty until the game cameras install it (SetGameCameraLink).
class CharacterComponentForMotionCamera : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForMotionCamera, CharacterComponent, "MotionCamera")

 public:
  CharacterComponentForMotionCamera() : CharacterComponent(kRoleKey) {}
  // Plays the owner's camera motion `id`; false when the form has none or no game camera
  // takes it.
  bool PlayMotionCamera(uint32_t id);
  uint32_t playing_id = 0;
};

class CharacterComponentForLivingAction : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForLivingAction, CharacterComponent, "LivingAction")

 public:
  CharacterComponentForLivingAction() : CharacterComponent(kRoleKey) {}
  float living_turn_rate = 0.0f;  // radians per 1/60 s
  uint32_t living_state = 0;
  uint32_t request_word = 0;  // cleared by the player control each frame
  uint32_t chat_partner_id = 0;
  // The motion and expression keys a talk asks of the character (0: none); the changed
  // flag marks a new expression for the character's motions to pick up.
  uint32_t talk_motion_key = 0;
  uint32_t talk_expression_key = 0;
  uint8_t expression_changed = 0;
};

class CharacterComponentForFinishDirection : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForFinishDirection, CharacterComponent, "FinishDirection")

 public:
  CharacterComponentForFinishDirection() : CharacterComponent(kRoleKey) {}
  uint32_t state_word = 0;
  uint32_t last_remaining_enemies = 0;
};

class CharacterComponentForLookatIKFace : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForLookatIKFace, CharacterComponent, "LookatIKFace")

 public:
  CharacterComponentForLookatIKFace() : CharacterComponent(kRoleKey) {}
  // Clear or set suppression bits of the look-at with a blend time in seconds.
  void Allow(uint32_t bits, float blend_seconds) {
    suppression_bits &= ~bits;
    blend_time = blend_seconds;
  }
  void Suppress(uint32_t bits, float blend_seconds) {
    suppression_bits |= bits;
    blend_time = blend_seconds;
  }
  uint32_t suppression_bits = 0;
  float blend_time = 0.0f;
};

class CharacterComponentForTalkEvent : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForTalkEvent, CharacterComponent, "TalkEvent")

 public:
  CharacterComponentForTalkEvent() : CharacterComponent(kRoleKey) {}
  uint32_t talk_event_id = 0;
  uint32_t second_word = 0;
};

// A component's reference to another actor: BindActorId stores the actor's id.
struct ActorReferenceRecord {
  uint32_t actor_id = 0;
};
void BindActorId(ActorReferenceRecord* record, Actor* actor);

}  // namespace app::actor
