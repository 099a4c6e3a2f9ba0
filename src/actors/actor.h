#pragma once
// The base of every in-world object: an entity with up to eight tags and eight
// components found by role key, parameter blocks, a time scale that can follow the
// environment's, eased turns of the root yaw and of the body node, physics jobs, and
// the command, condition and event interface its state machine reaches by name hash.
#include <cstdint>
#include <string_view>

#include "actors/actor_component.h"
#include "actors/actor_physics.h"
#include "actors/attack_spawner.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity.h"
#include "runtime/name_hash.h"

namespace app::actor {

class ActorStatus;

// Command, condition and event categories.
namespace ActionCategory {
inline constexpr uint32_t kBehavior = qor::util::NameHashConst("behavior");
inline constexpr uint32_t kState = qor::util::NameHashConst("state");
inline constexpr uint32_t kInput = qor::util::NameHashConst("input");
inline constexpr uint32_t kPhysics = qor::util::NameHashConst("physics");
inline constexpr uint32_t kOther = qor::util::NameHashConst("other");
inline constexpr uint32_t kCollision = qor::util::NameHashConst("collision");
inline constexpr uint32_t kEffect = qor::util::NameHashConst("effect");
inline constexpr uint32_t kSound = qor::util::NameHashConst("sound");
inline constexpr uint32_t kCharacter = qor::util::NameHashConst("character");
// Our own commands of the state data: the command's name is an actor tag that the state
// adds as it is entered and removes as it is left.
inline constexpr uint32_t kTagAdd = qor::util::NameHashConst("tag_add");
inline constexpr uint32_t kTagRemove = qor::util::NameHashConst("tag_remove");
// Our own condition category: "interaction" "requested" is the request bit the player's
// interaction sets in the actor's StandardAction flag word (see Actor::TestCondition).
inline constexpr uint32_t kInteraction = qor::util::NameHashConst("interaction");
inline constexpr uint32_t kCamera = qor::util::NameHashConst("camera");
inline constexpr uint32_t kAttackObject = qor::util::NameHashConst("attack_object");
}  // namespace ActionCategory

// Bone key of the actor's root node (as is 0).
inline constexpr uint32_t kRootBoneKey = qor::util::NameHashConst("Root");

class Actor : public core::Entity {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = qor::util::NameHashConst("app::actor::Actor");
  static constexpr uint32_t kMaxTags = 8;
  // A character carries up to thirteen command components besides its extra ones.
  static constexpr uint32_t kMaxComponents = 24;
  static constexpr uint32_t kAllocatorNumber = 5;
  // Takes the environment time scale instead of its own.
  uint8_t follow_environment_scale = 0;

 private:
  // Read every frame by the state machine's hooks: kept together, right after the entity,
  // so that one cache line serves the time scale flag, the turn test and the input reset.
  uint8_t turning_ = 0;  // a yaw or body turn runs (mirrors the two turn records)
  struct YawTurn {
    float start = 0.0f;
    float delta = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
    uint8_t active = 0;
  };
  // Duration and elapsed frames (both 0: no turn) of the body angles' turn.
  struct BodyTurn {
    float from[3] = {};
    float to[3] = {};
    float duration = 0.0f;
    float elapsed = 0.0f;
  };
  ActorComponentForMoveInput* move_input_ = nullptr;  // the first MoveInput component
  uint32_t random_seed_ = 0;
  YawTurn yaw_turn_;
  BodyTurn body_turn_;
  alignas(16) uint32_t component_roles_[kMaxComponents] = {};
  ActorComponent* components_[kMaxComponents] = {};
  uint32_t component_count_ = 0;

  void SyncTurning() { turning_ = yaw_turn_.active != 0 || body_turn_.duration > 0.0f; }
  void ApplyBodyAngles();
  void StartBodyTurn(const float to[3], float duration_frames);

 public:
  explicit Actor(std::string_view name, bool with_body_node = true);
  // Deletes the components and the physics jobs; an actor outside every layer that was
  // never detached detaches first.
  ~Actor() override;

  // Virtual operations in slot order.
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || core::Entity::IsA(tag); }
  // Posts the discarded notification (unless notifications are off) and detaches.
  virtual void Discard();
  // True for the NameHash of the class's full name or a base's.
  virtual bool HasTypeName(uint32_t hash) const { return hash == kTypeHash || core::Entity::HasTypeHash(hash); }
  virtual void OnShow() {}
  virtual void OnHide() {}
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual bool OnMessage(uint32_t message, const void* data, uint32_t size);
  virtual bool OnParamMessage(uint32_t name_hash, const void* data, uint32_t size);
  virtual void OnMotionNotify(uint32_t layer, uint32_t event) {
    (void)layer;
    (void)event;
  }
  // A motion event: its block of `size` bytes (handlers read no field past it) and the
  // animation layer that played it.
  virtual bool HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer);
  // Whether the state machine's current behaviour may be left.
  virtual bool AcceptStateChange(uint32_t behavior_key);
  virtual void OnStateEnter(uint32_t behavior_key);
  virtual void OnStateExit(uint32_t behavior_key);
  // Start of the frame's behaviour work (state-machine update, step in seconds):
  // resets the MoveInput component and draws a new random seed.
  virtual void OnBehaviorBegin(float step);
  // After the behaviours (step in seconds): advances the timed turns and the physics jobs
  // by the actor's time scale times the entity system's.
  virtual void OnBehaviorUpdate(float step);
  // Runs the physics jobs' node work right after the hierarchy refresh (see
  // ActorPhysics::Job::AfterHierarchy); overrides call it.
  void OnHierarchyUpdated() override;
  // A category "behavior" command makes its name the state's next behaviour key; the
  // categories "tag_add" and "tag_remove" add and remove the tag of its name.
  virtual bool ExecuteCommand(uint32_t category, uint32_t name, const void* data);
  // Unknown conditions answer false. data is the condition's argument block of `size`
  // bytes. Our own design, as nothing else lets state data see the player's interaction:
  // category "interaction", name "requested" answers the request bit (bit 0) of the
  // StandardAction flag word, which the player control sets on the actor it interacts
  // with; the condition leaves the bit as it is (a gimmick's access lock clears it on
  // each update).
  virtual bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size);
  virtual uint32_t GetDrawCategory() const { return 0; }
  virtual ActorComponent* GetComponent(uint32_t role_key) const;
  // Ground contact: no move part, or the move's ground bit with no upward speed.
  virtual bool IsOnGround() const;
  // The node an effect or attack follows for a bone key: the root for 0 and
  // kRootBoneKey, else the node of that id in the actor's skeletal figure; null for keys
  // the actor does not know.
  virtual qor::node::ControlNode* FindBoneNode(uint32_t bone_key);

  bool HasTypeHash(uint32_t hash) const override { return HasTypeName(hash); }
  // The own scale, or the environment's while the actor follows it.
  float GetTimeScale() const override;

  // Components: the actor owns what it is given; false when all slots are taken or the
  // component is null.
  bool AddComponent(ActorComponent* component);
  template <typename T>
  T* FindComponent() const {
    ActorComponent* c = GetComponent(T::kRoleKey);
    return c != nullptr && c->IsA(&T::kTypeTag) ? static_cast<T*>(c) : nullptr;
  }
  uint32_t component_count() const { return component_count_; }

  // Tags: false when full or present already.
  bool AddTag(uint32_t tag);
  bool RemoveTag(uint32_t tag);
  bool HasTag(uint32_t tag) const;

  // Parts.
  // Replaces the state machine by a fresh one bound to this actor's commands,
  // conditions and behaviour hooks; false without an entity system.
  bool CreateStateMachine();
  // Binds the behaviour hooks: ready test, enter and exit.
  void BindStateHooks();
  // Gives the actor a fresh move part (replacing one it owns).
  bool AttachMove();
  // A fresh animation component of `layers` layers.
  bool AttachAnimation(uint32_t layers, bool with_root);
  // Hands the motion events of animation set `set_index` (its timeline over the pack,
  // which must outlive it) to HandleEvent; false without the animation or the set.
  bool SetMotionEventHandler(uint32_t set_index, void* timeline_pack, uint64_t size);

  // Notifications.
  // Posts the instantiated notification once; nothing while notifications are off.
  void PostInstantiate();
  void SetNoNotify(bool on) { no_notify = on ? 1 : 0; }

  // Turning. Non-finite angles are ignored.
  void SetYaw(float yaw);
  // Adds to the root yaw, wrapped into [0, 2 pi).
  void AddYaw(float angle);
  // Turns the short way by at most max_step; answers the difference left.
  float TurnToward(float target_yaw, float max_step);
  // A timed turn from the current yaw, finishing a running one first.
  void StartTurn(float target_yaw, float duration_frames);
  // Eases 0.5 - 0.5 cos(pi t / T) from start to target as given: the yaw sweeps
  // target - start, up to a whole turn or more either way (callers that want the short
  // way fold the target first). A duration of 0 or less completes at once.
  void StartTurnFrom(float start_yaw, float target_yaw, float duration_frames);
  // Ends a running timed turn at its target yaw (nothing when none runs). Our own: the
  // first step of StartTurn, for callers that fold a target against the yaw it leaves.
  void FinishTurn();
  void StopTurn();
  bool IsTurning() const { return turning_ != 0; }
  // Body node angles.
  void SetBodyPitch(float pitch);
  void SetBodyRotation(float pitch, float yaw, float roll);
  void StartBodyPitchTurn(float target_pitch, float duration_frames);
  // Returns the body rotation to zero over seconds, at once when seconds <= 0.
  void ResetBodyTilt(float seconds);
  // Advances both timed turns by frames (1/60 s of game time each).
  void AdvanceTurns(float frames);

  // Effects and attacks.
  // Plays an effect of the actor's effect group at the bone, following it; the null
  // handle without an effect service or when the effect does not play.
  app::system::EffectHandle& PlayEffect(app::system::EffectHandle& out, uint32_t effect_id, const float offset[3],
                                        const float angles[3], float scale, uint32_t bone_key);
  // The same with a scale per axis.
  app::system::EffectHandle& PlayEffect(app::system::EffectHandle& out, uint32_t effect_id, const float offset[3],
                                        const float angles[3], const float scale[3], uint32_t bone_key);
  app::system::EffectHandle& PlayEffectRotated(app::system::EffectHandle& out, uint32_t effect_id,
                                               uint32_t bone_key, const float angles[3]);
  // Queues an attack object; group 0 means the actor's own team mask. Index 0xFFFFFFFF
  // without a spawner.
  AttackHandle& RequestAttack(AttackHandle& out, uint32_t attack_id, const float origin[3], const float angles[3],
                              const float vector[3], uint32_t target_shape_id, uint32_t group);

  // Collision-off reasons (2 by command, 4 broken): the status's shapes take part only
  // while no reason is set.
  static constexpr uint32_t kCollisionOffByCommand = 2;
  static constexpr uint32_t kCollisionOffBroken = 4;
  void EnableCollision(uint32_t reasons);
  void DisableCollision(uint32_t reasons);
  uint32_t collision_off_reasons() const { return collision_off_reasons_; }
  // The actor's collision status (not owned; set by the class that makes it).
  ActorStatus* status = nullptr;

  qor::node::ControlNode* GetRootNode() { return &control_node; }
  const float* position() const { return control_node.position; }
  float root_yaw() const { return root_angles[1]; }
  uint32_t random_seed() const { return random_seed_; }

  // Fields.
  uint32_t allocator_number = kAllocatorNumber;
  uint32_t param_id = 0;
  uint32_t effect_group = 0;
  float eye_height = 0.0f;
  float top_height = 0.0f;
  uint32_t tags[kMaxTags] = {};
  uint32_t tag_count = 0;
  uint8_t enemy_flag = 0;
  uint32_t status_kind = 0;  // 0x30000 enemies and crowds, 0x3 player and fellow
  uint32_t team_mask = 0;    // allies share a bit
  uint32_t interaction_type = 0;
  uint32_t interaction_enable = 0;
  float body_radius = 0.0f;
  float body_height = 0.0f;
  float anchor_point[3] = {};
  uint32_t anchor_rotation = 0;
  // Ground is the move's floor contact instead of its ground bit.
  uint8_t floor_ground = 0;
  uint8_t no_notify = 0;
  uint8_t instantiate_posted = 0;
  ActorPhysics::JobList physics_jobs;

 private:
  uint32_t collision_off_reasons_ = 0;

 protected:
  void OnShown(bool changed, uint16_t) override {
    if (changed) OnShow();
  }
  void OnHidden(bool changed, uint16_t) override {
    if (changed) OnHide();
  }
  void OnEnabled(bool changed, uint16_t) override {
    if (changed) OnActivated();
  }
  void OnDisabled(bool changed, uint16_t) override {
    if (changed) OnDeactivated();
  }

};

// Replaces the actor's figure: the old one is taken off, the new one hangs under the body
// node with its pivot bound and the pivot height applied. Null only takes the old one off.
void SetActorFigure(Actor* actor, core::EntityFigure* figure);
// Sets the root yaw (wrapped), rebuilds the rotation and marks the transform dirty;
// non-finite yaws are ignored.
void SetActorYaw(Actor* actor, float yaw);
// The world matrix's third column divided by the actor's scale (not divided when the
// scale is below 1e-7).
void GetActorForwardAxis(const Actor* actor, float out[3]);
// Hands each record of a parameter block to OnParamMessage (ApplyFigureParamSet: to
// OnMessage); answers the records handed over. A bad header hands none; reading stops at
// the first record passing the end.
uint32_t ApplyParamSet(Actor* actor, const void* block, uint64_t size);
uint32_t ApplyFigureParamSet(Actor* actor, const void* block, uint64_t size);
// frames x 60 / (motion length x scale): the playback rate that fits frames of motion
// into the clip; 0 without a motion or with a zero length or scale.
float GetMotionRate(float frames, float motion_length, float scale);
// Gives any entity a fresh move part of the entity system's factory, replacing (and
// giving back) one it owns; false without a factory move. Actor::AttachMove is this.
bool AttachEntityMove(core::Entity* entity);

}  // namespace app::actor
