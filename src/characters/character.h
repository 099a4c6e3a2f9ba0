#pragma once
// The character: an actor that loads its files by data id through a loading job, takes
// its form records from the database, switches between up to four forms, fades, carries
// the values, flag words and components the behaviours, controllers and managers use,
// and drives its state behaviour component and its extra components.
//
// Loading: the constructor requests the files of character_files.h and lists the
// character's loading job. Once every file has arrived the job applies the action
// archives' parameter sets, makes the animation sets, the state machine's players of the
// battle and living sets and the attack table, gives the character the plain state
// behaviour component when its parameters named no type, sets the loaded bit and starts
// its start set (see SetStartActionSet) when present, else the other one.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "actors/actor.h"
#include "characters/character_component.h"
#include "characters/character_files.h"
#include "characters/character_status.h"
#include "characters/loading_job.h"
#include "characters/value_ramp.h"
#include "engine/assets/asset_base.h"
#include "game_data/param_records.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace app::actor {

class CharacterComponentForStateBehavior;
namespace ActorPhysics {
class ClothJob;
}

// The status's modifier object: a value changed by the active modifiers of a kind. Our
// own seam until the status carries one; without it values stay as they are.
class StatusModifier {
 public:
  virtual ~StatusModifier() = default;
  virtual float Query(uint32_t kind, float value) const = 0;
};

// The sides of the collision side-mask pair (first word: the sides a character takes;
// second: the sides its attacks land on). The enemy groups' two sides and the player and
// fellow bits their members strike come with the groups' pairs; the crowd bit is our own:
// no enemy side opposes it, so enemies and townspeople never strike each other.
namespace CharacterSide {
inline constexpr uint32_t kPlayer = 0x1;
inline constexpr uint32_t kFellow = 0x2;
inline constexpr uint32_t kCrowd = 0x4;
inline constexpr uint32_t kEnemyA = 0x10000;
inline constexpr uint32_t kEnemyB = 0x20000;
inline constexpr uint32_t kEnemies = kEnemyA | kEnemyB;
}  // namespace CharacterSide

class Character : public Actor, public app::LoadingJob::Interface {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = 0xF488B9C9u;  // NameHash("app::actor::Character")
  static constexpr uint8_t kNoForm = 255;
  static constexpr uint32_t kFormCount = 4;
  // The form keys, upper case then lower case.
  static constexpr uint32_t kFormKeys[2][kFormCount] = {
      {qor::util::NameHashConst("FORM1"), qor::util::NameHashConst("FORM2"), qor::util::NameHashConst("FORM3"),
       qor::util::NameHashConst("FORM4")},
      {qor::util::NameHashConst("form1"), qor::util::NameHashConst("form2"), qor::util::NameHashConst("form3"),
       qor::util::NameHashConst("form4")},
  };
  static constexpr uint32_t kRampCount = 3;
  static constexpr uint32_t kFadeRamp = 0;
  static constexpr uint32_t kMaxExtraComponents = 4;
  // The motion event (category "character") of the battle behaviours' timed turn, with
  // the block {speed, tolerance, frames}.
  static constexpr uint32_t kSetBehaviorTurnEvent = qor::util::NameHashConst("SetBehaviorTurn");
  // Our own events of category "collision", from the motion's data events or the state's
  // enter and exit commands (little-endian blocks; a shorter block is consumed without
  // effect):
  //   "AttackSphere" {u32 attack record id, u32 bone key (0: the root), f32 offset x, y, z
  //   in the bone's frame, f32 radius, i32 damage, u8 slot, u8 shape id} (30 bytes): an
  //   attack sphere at the bone's point, carrying the status's attack parameter of the
  //   slot for that record id with that damage; it replaces the slot's shape of that id.
  //   "EndAttackShape" {u8 slot, u8 shape id}: ends that shape.
  static constexpr uint32_t kAttackSphereEvent = qor::util::NameHashConst("AttackSphere");
  static constexpr uint32_t kEndAttackShapeEvent = qor::util::NameHashConst("EndAttackShape");
  static constexpr uint32_t kAttackSphereBlock = 30;
  static constexpr uint32_t kEndAttackShapeBlock = 2;
  // Our own: a character in play carries one damage sphere on its root node, the size of
  // its form's body (height field 0, radius field 1; these values without a form record),
  // centred at half its height. No record gives a character's damage shapes.
  static constexpr float kDefaultBodyHeight = 1.8f;
  static constexpr float kDefaultBodyRadius = 0.5f;

  // Flag word bits.
  static constexpr uint32_t kFlagNpcControlled = 1u << 1;
  static constexpr uint32_t kFlagInBarrel = 0x04;
  static constexpr uint32_t kFlagLocomotion4 = 0x10;
  static constexpr uint32_t kFlagBehavior8 = 1u << 8;
  static constexpr uint32_t kFlagBehavior11 = 1u << 11;
  static constexpr uint32_t kFlagStageDiveFalling = 0x2000;
  static constexpr uint32_t kFlagStageDiveRising = 0x4000;
  static constexpr uint32_t kFlagEndFloatingCharge = 1u << 17;
  static constexpr uint32_t kFlagWantsMembers = 1u << 18;
  // Control flag word bits.
  static constexpr uint32_t kControlInBossFog = 1u << 1;
  static constexpr uint32_t kControlConcealed = 1u << 2;
  static constexpr uint32_t kControlFlag11 = 1u << 11;
  static constexpr uint32_t kControlFlag12 = 1u << 12;
  static constexpr uint32_t kControlBeyondTerritory = 1u << 17;
  // State byte: bit 6 down (dead and removed from play).
  static constexpr uint8_t kStateDown = 1u << 6;
  // Hide-flag byte bit mirrored by the stealth.
  static constexpr uint8_t kHideStealth = 0x10;
  // Action flag word bit 15 while swinging.
  static constexpr uint32_t kActionSwinging = 1u << 15;

  // (entity name, character data id, placement word, placement byte, form index,
  // construction flags). Requests the files and lists the loading job; data id 0 has no
  // files (its load fails at once).
  Character(std::string_view name, uint32_t data_id, uint32_t placement_word = 0, uint8_t placement_byte = 2,
            uint8_t form_index = 0, uint32_t construction_flags = 0);
  // Ends the behaviour, deletes the state behaviour component and the status, releases
  // the files.
  ~Character() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || Actor::IsA(tag); }
  bool HasTypeName(uint32_t hash) const override { return hash == kTypeHash || Actor::HasTypeName(hash); }
  // Ends the behaviour, leaves the loading list (under its lock), frees the status
  // shapes, then the actor's discard.
  void Discard() override;
  // The parameter "HitPoints" (u32, 1 to 2^31 - 1) gives the status its maximum and
  // current hit points. Our own parameter: no record names where they come from.
  static constexpr uint32_t kHitPointsParam = qor::util::NameHashConst("HitPoints");
  bool OnParamMessage(uint32_t name_hash, const void* data, uint32_t size) override;
  void OnMotionNotify(uint32_t layer, uint32_t event) override;
  bool HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) override;
  // The collision events above (true: the name is one of them).
  bool HandleCollisionEvent(uint32_t name, const void* data, uint32_t size);
  bool AcceptStateChange(uint32_t behavior_key) override;
  void OnStateEnter(uint32_t behavior_key) override;
  void OnStateExit(uint32_t behavior_key) override;
  // The character's per-frame step, then the behaviour's leave step.
  void OnBehaviorUpdate(float step) override;
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override;
  ActorComponent* GetComponent(uint32_t role_key) const override;
  // The actor's ground test, or while a MaintainAltitude component holds an altitude.
  bool IsOnGround() const override;
  // The avoid hook: nothing but for the playable character.
  virtual void OnAvoid() {}

  // The loading job's question.
  bool IsLoadingFinished(app::LoadingJob& job) override;

  // Takes the action archive of set 1 "battle" or 3 "living" (the image must outlive the
  // character): applies its parameter set, makes its animation set, its machine's player
  // and, when the character has none yet, its attack table. A bad archive adds nothing;
  // false then, and for another set or a set that has its archive.
  bool AttachActionArchive(uint32_t set, void* image, uint64_t size);

  // The per-frame step: the fade (by the game frame time), the safe-ground record, then
  // the extra components in their order. OnBehaviorUpdate runs it.
  void StepCharacter(float step);

  // Components.
  // Adds a component the character owns; an extra component is also stepped each frame.
  bool AddCharacterComponent(CharacterComponent* component);
  // The end of the set-up (run by the loading job after the parameter sets): a character
  // whose parameters named no behaviour type gets the plain component.
  void CompleteSetUp();
  // Gives the character its state behaviour component (owned); false when it has one.
  bool SetStateBehaviorComponent(CharacterComponentForStateBehavior* component);
  CharacterComponentForStateBehavior* state_behavior() const { return state_behavior_; }
  ActorComponentForStandardAction* GetStandardActionComponent() const {
    return FindComponent<ActorComponentForStandardAction>();
  }
  ActorComponentForAttackAction* GetAttackActionComponent() const {
    return FindComponent<ActorComponentForAttackAction>();
  }
  CharacterExtraComponent* GetExtraModeControlComponent() const;
  uint32_t extra_count() const { return extra_count_; }
  CharacterExtraComponent* extra(uint32_t i) const { return i < extra_count_ ? extras_[i] : nullptr; }

  // Forms.
  // Switches to form 0-3 (figure, form record); above 3 nothing changes (false). Tells the
  // extra components; a stealth that concealed the character is lifted.
  bool ChangeForm(uint32_t form_index);
  // Inline: asked of every character every frame.
  bool IsInForm(uint32_t form_key) const {
    if (form_index_ >= kFormCount) return false;  // no form (255)
    return kFormKeys[0][form_index_] == form_key || kFormKeys[1][form_index_] == form_key;
  }
  uint8_t form_index() const { return form_index_; }
  uint32_t form_id(uint32_t index) const { return index < kFormCount ? form_ids_[index] : 0; }
  const app::system::CharacterFormParams& form_params() const { return form_params_; }

  // The terrain classes of a character's own move collision: ground 1, walls 4 and the
  // third class 32; its queries ignore class 0x100, as the behaviours' terrain queries do
  // (the exclude mask is our own choice).
  static constexpr uint32_t kMoveGroundMask = 0x1;
  static constexpr uint32_t kMoveWallMask = 0x4;
  static constexpr uint32_t kMoveThirdMask = 0x20;
  static constexpr uint32_t kMoveExcludeMask = 0x100;
  // Gives the character's move its terrain collision (once; false without a move): a
  // vertical capsule sized by the current form and the masks above. A controlled kind asks
  // for it where it is made, and gets it when its move is attached at the end of loading.
  bool AttachMoveCollision();
  // value x the form record's speed factor (field 2; a record without one counts 1).
  float ScaleBySpeed(float value) const;
  bool IsExtraModeReady() const;

  // Fade (ramp 0) and the other ramps.
  void StartFade(float target, float seconds) { ramps[kFadeRamp].Start(target, seconds); ramp_changed = 1; }
  // Ramps 1 and 2 advance in the per-frame step from these calls until they reach their
  // targets; other indices are ignored.
  void StartRamp(uint32_t index, float target, float seconds);
  void SetRamp(uint32_t index, float value);
  // Full opacity at once.
  void ResetCharacterFade();
  float fade() const { return ramps[kFadeRamp].current; }
  // The view camera's fade (our own form of the per-tick visibility against the camera):
  // a character closer than kCameraFadeNear to the eye is not drawn, from kCameraFadeFar
  // on it is drawn fully, linearly between; the figure shows it times the fade ramp from
  // the next per-frame step on. Any thread; a non-finite eye changes nothing.
  static constexpr float kCameraFadeNear = 0.5f;
  static constexpr float kCameraFadeFar = 1.5f;
  void UpdateCameraFade(const float eye[3]);
  float camera_fade() const { return camera_fade_.load(std::memory_order_relaxed); }

  // Flags.
  bool IsNpcControlled() const { return (flag_word.load(std::memory_order_relaxed) & kFlagNpcControlled) != 0; }
  void SetNpcControlled(bool on) { SetFlag(kFlagNpcControlled, on); }
  void SetLocomotionFlag(bool on) { SetFlag(kFlagInBarrel, on); }
  bool HasLocomotionFlag4() const { return (flag_word.load(std::memory_order_relaxed) & kFlagLocomotion4) != 0; }
  bool HasFlag11() const { return (control_flags & kControlFlag11) != 0; }
  bool HasFlag12() const { return (control_flags & kControlFlag12) != 0; }
  bool HasFlag18() const { return (flag_word.load(std::memory_order_relaxed) & kFlagWantsMembers) != 0; }
  void SetFlag18(bool on) { SetFlag(kFlagWantsMembers, on); }
  void SetFlag(uint32_t bits, bool on) {
    if (on) {
      flag_word.fetch_or(bits, std::memory_order_relaxed);
    } else {
      flag_word.fetch_and(~bits, std::memory_order_relaxed);
    }
  }
  void SetControlFlag(uint32_t bits, bool on) { control_flags = on ? control_flags | bits : control_flags & ~bits; }
  void SetMeshDrawFlag(bool on);
  bool loaded() const { return loaded_ != 0; }
  // The cloth job made from the figure's cloth description; null without one.
  ActorPhysics::ClothJob* cloth_job() const { return cloth_job_; }
  bool load_failed() const { return load_failed_ != 0; }

  // Actions and states.
  // Requests the current set's initial state and clears the status's pending down; the
  // extra modes end unless `keep_extra_modes`.
  void RequestNeutralState(bool keep_extra_modes = false);
  // Action set 1 or 3, when the character has that set's machine.
  bool EnterBattleMode() { return SelectActionSet(CharacterFiles::kBattleSet); }
  bool EnterLivingMode() { return SelectActionSet(CharacterFiles::kLivingSet); }
  bool SelectActionSet(uint32_t set);
  // Warps to the position and yaw and restarts the current set at `state` (its initial
  // state when 0). A teleport places the move too (no sweep from the old position) and
  // clears its motion. A non-finite position or yaw changes nothing.
  void RestartAt(const float position[3], float yaw, uint32_t state, bool teleport);
  bool IsActionAllowed(uint32_t flag) const;
  uint32_t GetDamageReactionKind() const { return damage_reaction_kind; }
  // The sight-gain factor: the override when non-zero; 1.0 without a movement ratio;
  // else the database's visibility for a ratio above 0.7, above 0.3, or lower.
  float GetVisibility() const;
  // The MoveInput level as the movement ratio; negative without a MoveInput component.
  float MovementRatio() const;
  void SetMoveLevel(uint8_t level) { move_level = static_cast<float>(level); }
  static float GetClingSpeed(float blend) { return 1.0f + 3.5f * blend; }

  // Motion and camera.
  // The camera motion `id` of the camera-motion archive (battle set's, else living's),
  // null when none.
  const void* FindCharacterCameraMotion(uint32_t id, uint32_t* size) const;
  // The character event of a motion: turn block {speed, tolerance, frames} for the battle
  // behaviour's timed turn (nothing without one).
  void SetBehaviorTurn(uint32_t layer, const float block[3]);
  void CancelBehaviorTurn();
  // The attack table's record of `key` (cached), null when none.
  const void* FindAttackRecord(uint32_t key, uint32_t* size);

  // Placement.
  void SetActorPositionY(float y);
  void SetActorPositionXYZ(float x, float y, float z);
  void ResetPose();

  // The status (owned).
  CharacterStatus* character_status() const { return status_; }
  // Makes `handler` (the ability manager) the status's event handler; null removes it.
  void SetStatusEventHandler(CharacterStatus::IStatusEventHandler* handler);
  const StatusModifier* status_modifier = nullptr;

  uint32_t data_id() const { return data_id_; }
  app::LoadingJob& loading_job() { return job_; }

 protected:
  // The command components a controlled character carries, made once where the kind is
  // made: MoveInput, StandardAction, AttackAction, ActionTarget, BindCamera, ActionLimiter,
  // LivingAction, AttackHoming, MaintainAltitude and ActionDataLocation. Our own set: what
  // the player control, the NPC controllers' commands and the locomotion, attack and
  // living behaviours read of their character.
  void AddCommandComponents();
  // Set by AddCommandComponents: the move attached at the end of loading gets its
  // terrain collision.
  uint8_t wants_move_collision_ = 0;
  // The state data's "input" conditions (our own set, named by the state data): "move"
  // and "stop" (the MoveInput level above 0, or 0), "attack" (the AttackAction's attack
  // input, the player's or an NPC controller's inputs 0-8, or a pending attack request),
  // "avoid" and "jump" (the StandardAction's action button B and A presses) and "landed"
  // (on the ground) and "dead" (the status is dead; a status never given its hit points is
  // dead only by its dead flag). False for other names.
  bool TestInputCondition(uint32_t name) const;
  bool ApplyHitPointsParam(const void* data, uint32_t size);

  // The set a character with both sets comes into play in: the living set (our own rule:
  // no record says which), so that an NPC starts calm and its controller selects the
  // battle set once it fights; the player's is the battle set, since the talk control
  // switches him to the living set only for a talk and back to battle after it.
  void SetStartActionSet(uint32_t set) { start_action_set_ = set; }

  // For a kind with a status class of its own: replaces the status the constructor made
  // (which holds no shapes yet) and deletes that one. Null is ignored.
  void ReplaceCharacterStatus(CharacterStatus* replacement);

 public:

  // What the per-frame step reads, kept in one cache line: the extra components, the
  // status (its death test), the form, the ramp bytes and the fade ramp.
 private:
  alignas(64) CharacterExtraComponent* extras_[kMaxExtraComponents] = {};
  CharacterStatus* status_ = nullptr;
  uint8_t form_index_ = kNoForm;
  uint8_t extra_count_ = 0;

 public:
  uint8_t ramp_changed = 0;
  // Bit i: ramp i (1 or 2) still has to reach its target; set by StartRamp and SetRamp.
  uint8_t ramp_active = 0;
  // Values: ramp 0 is the fade.
  ValueRamp ramps[kRampCount];
  uint8_t pose_reset_request = 0;
  uint8_t warp_request = 0;
  // Locomotion values (written by the locomotion behaviours).
  float max_speed = 0.0f;
  float acceleration = 0.0f;
  float deceleration = 0.0f;
  float turn_rate = 0.0f;  // radians per second
  uint8_t speed_locked = 0;
  float gait_level = 0.0f;
  float lean_level = 0.5f;
  float pending_turn = 0.0f;
  float move_speed_scale = 1.0f;
  uint8_t locomotion_mode = 0;
  float move_level = 0.0f;
  // Flag words. The first is read by other threads (the enemy manager's counts, the script
  // functions) while the character's own steps set its bits: a relaxed atomic word.
  std::atomic<uint32_t> flag_word{0};
  uint32_t control_flags = 0;
  uint32_t action_flags = 0;
  uint8_t motion_flags = 0;
  uint32_t action_lock = 0;
  uint32_t playable_state_flags = 0;
  uint32_t playable_state_flags2 = 0;  // the second playable-state word (bit 1: hanging on a swing)
  uint8_t reaction_timeout = 0;
  uint8_t hide_flags = 0;
  uint8_t draw_mask = 0xFF;
  uint8_t state_byte = 0;
  // Set after each behaviour update while the state machine stands in its action set's
  // initial state (our own rule: the controllers wait for it before their next action).
  uint8_t idle = 0;
  uint8_t neutral_state = 0;
  // The player's ready byte: set while the character may be handed to an event (the
  // enemies' defeat talk waits for it). Our own default: set from construction; no
  // behaviour clears it yet.
  uint8_t ready = 1;
  uint8_t base_form_index = kNoForm;
  // Records.
  uint32_t profile_id = 0;
  app::system::ParamView profile_record;
  struct Aim {
    uint8_t active = 0;
    float point[3] = {};
    float direction[3] = {};
    float blend = 0.0f;
  } aim;
  // While the anchor node is set, the per-frame step places the character so that the
  // node's world position is the anchor point (unless the root transform is overridden).
  qor::node::ControlNode* cling_anchor_node = nullptr;
  float cling_anchor_point[3] = {};
  // The root transform a behaviour writes: while the override byte is 1 the per-frame
  // step places the character at its translation and yaw (rotation about y) whenever the
  // dirty byte is not 0, and clears the dirty byte.
  qor::math::Matrix34 root_transform{};
  uint8_t root_transform_dirty = 0;
  uint8_t root_transform_override = 0;
  // The spawn transform: where the character was put (the post its NPC controller
  // returns to), its yaw and the blend it was put with.
  float placement_position[3] = {};
  float placement_yaw = 0.0f;
  float placement_blend = 0.0f;
  float home_position[3] = {};
  float home_yaw = 0.0f;
  // The safe-ground record: while safe_point_pending is set and the character stands on
  // the ground, the per-frame step runs the timer down (seconds) and at its end records
  // the position as safe_point and clears the pending byte (a landing warp asks for it).
  float safe_point[3] = {};
  float safe_point_timer = 0.0f;
  uint8_t safe_point_pending = 0;
  float height_offset = 0.0f;
  float visibility_override = 0.0f;
  // The side-mask pair (sides taken, sides struck), set through SetSideMasks so that the
  // status's collision filter carries it too. {0, 0}: no side (the status hits and is hit
  // by anyone).
  void SetSideMasks(uint32_t sides, uint32_t opposed);
  uint32_t side_mask(uint32_t i) const { return side_mask_[i & 1]; }
  uint32_t placement_word;
  uint8_t placement_byte;
  uint32_t construction_flags;
  uint32_t character_index = 0;
  uint32_t damage_reaction_kind = 0;
  uint32_t current_action_set = 0;
  uint32_t requested_action_set = 0;
  uint64_t counters[2] = {};
  uint8_t chat_capable = 0;
  uint8_t fellow_priority = 0;

 private:
  struct File {
    zk::AssetHandle handle = 0;
    void* data = nullptr;
    uint64_t size = 0;
  };
  struct ActionSet {
    qor::util::ArchiveReader archive;
    bool present = false;
  };
  void RequestFiles();
  void ReleaseFiles();
  // Everything after the files arrived.
  void FinishLoading();
  void ReadForms();
  void ApplyForm(uint8_t index);
  // The move collision's capsule from the form: radius = body radius, middle height = body
  // height, no margin (our own mapping: the readers take the form's body radius and height
  // in place of the collision's radius plus margin and middle height when there is no
  // collision). Without a form record the worker keeps its own size.
  void ApplyMoveCollisionSize();
  // The move's fall speed limit and its rate from the form: field 32 (the fall speed
  // limit; 0 none) and field 16 (the vertical brake). Without a form record or a move
  // nothing changes.
  void ApplyMoveFallLimit();
  void ApplyFadeToFigure();
  // The cloth job over a skeletal figure whose shape carries a cloth description; none
  // when it carries none or no cloth could be built from it.
  void AttachCloth(core::EntityFigure* figure, void* shape, uint64_t size);
  void DropCloth();
  std::atomic<float> camera_fade_{1.0f};
  float applied_camera_fade_ = 1.0f;  // the per-frame step's copy
  // The behaviours' placements: the height an active MaintainAltitude component holds,
  // then the root transform override, else the cling anchor; without an anchor the
  // terrain detector's probe for an edge to grab.
  void KeepBehaviorPlacement();

  uint32_t side_mask_[2] = {};
  uint32_t start_action_set_ = CharacterFiles::kLivingSet;
  uint32_t data_id_;
  uint8_t initial_form_;
  uint8_t loaded_ = 0;
  uint8_t load_failed_ = 0;
  uint8_t files_requested_ = 0;
  uint32_t form_ids_[kFormCount] = {};
  app::system::CharacterFormParams form_params_;
  app::LoadingJob job_{this};
  File files_[7];
  ActionSet action_sets_[2];
  qor::util::ArchiveReader attack_table_;
  uint32_t attack_cache_key_ = 0;
  const void* attack_cache_record_ = nullptr;
  uint32_t attack_cache_size_ = 0;
  core::EntityFigure* own_figure_ = nullptr;
  ActorPhysics::ClothJob* cloth_job_ = nullptr;  // in physics_jobs, over own_figure_'s model
  CharacterComponentForStateBehavior* state_behavior_ = nullptr;
};

// Form keys: two names per form, "FORM1".."FORM4" and "form1".."form4" for indices 0-3;
// an unknown key gives 255. FormIndexToHash answers the upper-case name, index 0's for
// other indices.
uint8_t FormHashToIndex(uint32_t form_key);
uint32_t FormIndexToHash(uint32_t form_index);

// Seconds that `frames` of the motion on `layer` of the character's current set take to
// play: frames of 1/60 s over the layer's playback speed (1 without a layer or a positive
// speed); the conversion the behaviours give their events' frame counts.
float MotionFramesToSeconds(const Character* character, int32_t layer, float frames);

}  // namespace app::actor
