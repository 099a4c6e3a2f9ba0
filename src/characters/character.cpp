#include "characters/character.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "actors/actor_cloth_job.h"
#include "actors/terrain/actor_terrain_detector.h"
#include "characters/character_status.h"
#include "characters/state_behavior_component.h"
#include "characters/state_behavior_registry.h"
#include "characters/character_links.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_figure.h"
#include "game_data/database.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor {

const zk::TypeTag Character::kTypeTag{"app::actor::Character"};

Character::Character(std::string_view name, uint32_t data_id, uint32_t placement_word_value,
                     uint8_t placement_byte_value, uint8_t form_index, uint32_t flags)
    : Actor(name),
      placement_word(placement_word_value),
      placement_byte(placement_byte_value),
      construction_flags(flags),
      data_id_(data_id),
      initial_form_(form_index) {
  eye_height = 1.5f;
  status_ = new CharacterStatus(this, allocator_number);
  status = status_;
  RequestFiles();
  app::AddLoadingJob(&job_);
}

Character::~Character() {
  if (state_behavior_ != nullptr) state_behavior_->EndBehavior();
  app::RemoveLoadingJob(&job_);
  delete state_behavior_;
  state_behavior_ = nullptr;
  DropCloth();  // its cloth points into the figure's model
  if (own_figure_ != nullptr) {
    if (figure == own_figure_) SetActorFigure(this, nullptr);
    delete own_figure_;
    own_figure_ = nullptr;
  }
  // The state machine's players read the action archives: the parts go before the files.
  if (!detached() && layer() == nullptr) Detach();
  status = nullptr;
  delete status_;
  status_ = nullptr;
  ReleaseFiles();
}

void Character::Discard() {
  if (state_behavior_ != nullptr) state_behavior_->EndBehavior();
  // Under the list's lock: a pass asking this job finishes its question first.
  app::RemoveLoadingJob(&job_);
  if (status_ != nullptr) status_->RemoveShapes(ActorCollisionGroup::kAll);
  Actor::Discard();
}

bool Character::OnParamMessage(uint32_t name_hash, const void* data, uint32_t size) {
  if (name_hash == CharacterRecord::kStateBehaviorType) return CreateStateBehaviorComponent(this, data, size);
  if (name_hash == kHitPointsParam) return ApplyHitPointsParam(data, size);
  if (name_hash == CharacterRecord::kTobrenExtraModeSetting || name_hash == CharacterRecord::kLastboss3ExtraModeSetting) {
    // A character that has an extra mode component already keeps it.
    if (GetExtraModeControlComponent() != nullptr) return false;
  }
  if (ApplyCharacterRecord(this, name_hash, data, size)) return true;
  return Actor::OnParamMessage(name_hash, data, size);
}

bool Character::ApplyHitPointsParam(const void* data, uint32_t size) {
  if (data == nullptr || size < 4 || status_ == nullptr) return false;
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  if (value == 0 || value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
  status_->hit_points.max = status_->hit_points.current = static_cast<int32_t>(value);
  return true;
}

void Character::OnMotionNotify(uint32_t layer, uint32_t event) {
  if (event == 0) CancelBehaviorTurn();
  Actor::OnMotionNotify(layer, event);
}

bool Character::HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) {
  if (state_behavior_ != nullptr && state_behavior_->HandleBehaviorEvent(category, name, data, size, layer)) {
    return true;
  }
  if (category == ActionCategory::kCharacter && name == kSetBehaviorTurnEvent) {
    // A block shorter than its three values is consumed without effect.
    if (data != nullptr && size >= 12) {
      float block[3];
      std::memcpy(block, data, sizeof block);
      SetBehaviorTurn(layer, block);
    }
    return true;
  }
  if (category == ActionCategory::kCollision && HandleCollisionEvent(name, data, size)) return true;
  return Actor::HandleEvent(category, name, data, size, layer);
}

bool Character::ExecuteCommand(uint32_t category, uint32_t name, const void* data) {
  if (state_behavior_ != nullptr && state_behavior_->ExecuteBehaviorCommand(category, name, data)) return true;
  // A state's command: its block's size is the machine's (none from elsewhere).
  if (category == ActionCategory::kCollision &&
      HandleCollisionEvent(name, data, state_machine != nullptr ? state_machine->active_action_size : 0))
    return true;
  return Actor::ExecuteCommand(category, name, data);
}

bool Character::HandleCollisionEvent(uint32_t name, const void* data, uint32_t size) {
  if (name != kAttackSphereEvent && name != kEndAttackShapeEvent) return false;
  const auto* b = static_cast<const uint8_t*>(data);
  auto u32 = [b](uint32_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
  };
  auto f32 = [&](uint32_t at) {
    const uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  if (status_ == nullptr || b == nullptr) return true;
  if (name == kEndAttackShapeEvent) {
    if (size >= kEndAttackShapeBlock && b[0] < ActorStatus::kAttackSlots) status_->DisableAttackShape(b[0], b[1]);
    return true;
  }
  if (size < kAttackSphereBlock) return true;
  const uint32_t slot = b[28];
  const int32_t shape_id = b[29];
  if (slot >= ActorStatus::kAttackSlots) return true;
  const qor::node::ControlNode* node = FindBoneNode(u32(4));
  if (node == nullptr) node = &control_node;
  const float offset[3] = {f32(8), f32(12), f32(16)};
  const qor::math::Matrix34& m = *node->world;
  float at[3];
  for (int r = 0; r < 3; ++r)
    at[r] = m.m[r][0] * offset[0] + m.m[r][1] * offset[1] + m.m[r][2] * offset[2] + m.m[r][3];
  AttackCollisionParam* param = status_->ReserveAttackParam(slot, u32(0));
  if (param == nullptr) return true;
  param->damage = static_cast<int32_t>(u32(24));
  // A bad radius or point adds nothing (the status refuses it).
  status_->AddAttackSphere(at, f32(20), param, slot, shape_id);
  return true;
}

bool Character::TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) {
  bool result = false;
  if (state_behavior_ != nullptr && state_behavior_->QueryBehaviorCondition(category, name, data, size, &result)) {
    return result;
  }
  if (category == ActionCategory::kInput) return TestInputCondition(name);
  return Actor::TestCondition(category, name, data, size);
}

namespace {
namespace input_key {
constexpr uint32_t kMove = qor::util::NameHashConst("move");
constexpr uint32_t kStop = qor::util::NameHashConst("stop");
constexpr uint32_t kAttack = qor::util::NameHashConst("attack");
constexpr uint32_t kAvoid = qor::util::NameHashConst("avoid");
constexpr uint32_t kJump = qor::util::NameHashConst("jump");
constexpr uint32_t kLanded = qor::util::NameHashConst("landed");
constexpr uint32_t kDead = qor::util::NameHashConst("dead");
}  // namespace input_key
// Input bits of the StandardAction: action buttons A and B pressed; the AttackAction's
// attack button input (the player's) and attack inputs 0-8 (an NPC controller's).
constexpr uint32_t kPressedA = 0x1, kPressedB = 0x4, kAttackInput = 0x10000 | 0x1FF;
}  // namespace

bool Character::TestInputCondition(uint32_t name) const {
  const auto* input = FindComponent<ActorComponentForMoveInput>();
  const ActorComponentForStandardAction* standard = GetStandardActionComponent();
  const ActorComponentForAttackAction* attack = GetAttackActionComponent();
  switch (name) {
    case input_key::kMove:
      return input != nullptr && input->input_level > 0.0f;
    case input_key::kStop:
      return input == nullptr || !(input->input_level > 0.0f);
    case input_key::kAttack:
      return attack != nullptr && ((attack->input_word & kAttackInput) != 0 || attack->pending_requests != 0);
    case input_key::kAvoid:
      return standard != nullptr && (standard->input_bits & kPressedB) != 0;
    case input_key::kJump:
      return standard != nullptr && (standard->input_bits & kPressedA) != 0;
    case input_key::kLanded:
      return IsOnGround();
    case input_key::kDead:
      return status_ != nullptr && status_->IsDeadOnceGivenHitPoints();
    default:
      return false;
  }
}

void Character::AddCommandComponents() {
  AddComponent(new ActorComponentForMoveInput());
  AddComponent(new ActorComponentForStandardAction());
  AddComponent(new ActorComponentForAttackAction());
  AddComponent(new ActorComponentForActionTarget());
  AddComponent(new ActorComponentForBindCamera());
  AddCharacterComponent(new CharacterComponentForActionLimiter());
  AddCharacterComponent(new CharacterComponentForLivingAction());
  AddCharacterComponent(new CharacterComponentForAttackHoming());
  AddCharacterComponent(new CharacterComponentForMaintainAltitude());
  AddCharacterComponent(new CharacterComponentForActionDataLocation());
  // A controlled character walks the terrain: its move gets the collision as soon as it
  // has one.
  wants_move_collision_ = 1;
  if (move != nullptr) AttachMoveCollision();
}

bool Character::AttachMoveCollision() {
  auto* m = static_cast<core::EntityMove*>(move);
  if (m == nullptr) return false;
  if (m->collision != nullptr) return true;
  core::EntityMoveCollision* collision = m->CreateMoveCollision();
  if (collision == nullptr) return false;
  core::TerrainCollisionWorker& worker = collision->worker;
  worker.ground_mask = kMoveGroundMask;
  worker.wall_mask = kMoveWallMask;
  worker.third_mask = kMoveThirdMask;
  worker.exclude_mask = kMoveExcludeMask;
  ApplyMoveCollisionSize();
  return true;
}

void Character::ApplyMoveCollisionSize() {
  auto* m = static_cast<core::EntityMove*>(move);
  if (m == nullptr || m->collision == nullptr || !form_params_) return;
  const float radius = form_params_.body_radius(), height = form_params_.body_height();
  // A record without a usable size leaves the worker's own.
  if (!(radius > 0.0f) || !(height >= 0.0f) || !std::isfinite(radius) || !std::isfinite(height)) return;
  core::TerrainCollisionWorker& worker = m->collision->worker;
  worker.radius = radius;
  worker.height = height;
  worker.skin = 0.0f;
}

void Character::ApplyMoveFallLimit() {
  constexpr uint32_t kFallSpeedLimitField = 32, kVerticalBrakeField = 16;
  auto* m = static_cast<core::EntityMove*>(move);
  if (m == nullptr || !form_params_) return;
  const float limit = form_params_.field(kFallSpeedLimitField), rate = form_params_.field(kVerticalBrakeField);
  // A negative or non-finite value in the record would turn the limit into a push.
  m->terminal_fall_speed = std::isfinite(limit) && limit > 0.0f ? limit : 0.0f;
  m->fall_approach = std::isfinite(rate) && rate > 0.0f ? rate : 0.0f;
}

float MotionFramesToSeconds(const Character* character, int32_t layer, float frames) {
  float speed = 1.0f;
  const auto* anim = character != nullptr ? static_cast<const core::EntityAnimation*>(character->animation) : nullptr;
  const core::EntityAnimation::AnimationSet* set = anim != nullptr ? anim->current() : nullptr;
  if (set != nullptr && layer >= 0 && static_cast<size_t>(layer) < set->layers.size() && set->layers[layer] != nullptr &&
      set->layers[layer]->speed > 0.0f)
    speed = set->layers[layer]->speed;
  return frames * 0.016666666f / speed;
}

namespace {

// 1/60 s by the actor's and the entity system's time scales; the system's scale is the
// engine's frame time x 60 (2 at 30 frames a second), so a step lasts the frame's time.
float BehaviorStep(const Actor& actor) {
  const core::EntitySystem* system = core::EntitySystem::Get();
  return 0.016666666f * actor.GetTimeScale() *
         (system != nullptr ? system->time_scale() : 1.0f);
}

// Starts set `set` at `state` (its initial state for 0). The machine's switch request
// ignores the set that already runs: that one restarts in place instead.
void RestartActionSet(core::EntityStateMachine* machine, uint32_t set, uint32_t state) {
  core::EntityStateMachine::StatePlayer* running = machine->switch_pending != 0 ? nullptr : machine->current_player;
  if (running == nullptr || running->id != set) {
    machine->RequestState(set, state);
    return;
  }
  machine->requested_start = state != 0 ? state : running->image().initial_state();
  machine->restart_request = 1;
}
}  // namespace

bool Character::AcceptStateChange(uint32_t) {
  if (state_behavior_ == nullptr) return true;
  return state_behavior_->UpdateBehavior(BehaviorStep(*this));
}

void Character::OnStateEnter(uint32_t behavior_key) {
  if (state_behavior_ != nullptr) state_behavior_->EnterState(behavior_key);
  Actor::OnStateEnter(behavior_key);
}

void Character::OnStateExit(uint32_t behavior_key) {
  if (state_behavior_ != nullptr) state_behavior_->EndBehavior();
  Actor::OnStateExit(behavior_key);
}

void Character::OnBehaviorUpdate(float step) {
  // A warp places the character elsewhere: its cloth restarts there (our own reader of
  // the request, which nothing else consumes).
  if (warp_request != 0 && cloth_job_ != nullptr) {
    cloth_job_->RequestRestart();
    warp_request = 0;
  }
  Actor::OnBehaviorUpdate(step);
  const float behavior_step = BehaviorStep(*this);
  StepCharacter(behavior_step);
  KeepBehaviorPlacement();
  if (state_machine != nullptr && state_machine->current_player != nullptr) {
    const core::EntityStateMachine::StatePlayer* player = state_machine->current_player;
    idle = player->CurrentStateId() == player->image().initial_state() ? 1 : 0;
  }
  if (state_behavior_ != nullptr && state_behavior_->IsA(&CharacterComponentForStateBehavior::kTypeTag)) {
    state_behavior_->LeaveBehavior(behavior_step);
  }
}

void Character::StepCharacter(float step) {
  const float frame_time = GetGameFrameTime();
  if (ramps[kFadeRamp].Step(frame_time)) ramp_changed = 1;
  if (const float camera = camera_fade_.load(std::memory_order_relaxed); camera != applied_camera_fade_) {
    applied_camera_fade_ = camera;
    ramp_changed = 1;
  }
  if (ramp_active != 0) {
    for (uint32_t i = 1; i < kRampCount; ++i) {
      if ((ramp_active & (1u << i)) == 0) continue;
      ramps[i].Step(frame_time);
      if (!ramps[i].running()) ramp_active &= static_cast<uint8_t>(~(1u << i));
    }
  }
  if (ramp_changed != 0) ApplyFadeToFigure();
  if (safe_point_pending != 0 && IsOnGround()) {
    safe_point_timer -= step;
    if (safe_point_timer <= 0.0f) {
      safe_point_timer = 0.0f;
      std::memcpy(safe_point, position(), sizeof safe_point);
      safe_point_pending = 0;
    }
  }
  if (extra_count_ == 0) return;
  const bool dead = status_ != nullptr && status_->IsDead();
  for (uint32_t i = 0; i < extra_count_; ++i) extras_[i]->Step(*this, step, dead);
}

void Character::ApplyFadeToFigure() {
  if (ramp_changed == 0) return;
  // Without a figure the change is dropped: a figure the character makes later is given
  // the current fade when it is attached.
  if (figure != nullptr) figure->SetFade(ramps[kFadeRamp].current * applied_camera_fade_);
  ramp_changed = 0;
}

void Character::UpdateCameraFade(const float eye[3]) {
  if (eye == nullptr) return;
  const float* p = position();
  const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!std::isfinite(distance)) return;
  const float fade = std::clamp((distance - kCameraFadeNear) / (kCameraFadeFar - kCameraFadeNear), 0.0f, 1.0f);
  camera_fade_.store(fade, std::memory_order_relaxed);
}

void Character::StartRamp(uint32_t index, float target, float seconds) {
  if (index == kFadeRamp) return StartFade(target, seconds);
  if (index >= kRampCount) return;
  ramps[index].Start(target, seconds);
  ramp_active |= static_cast<uint8_t>(1u << index);
}

void Character::SetRamp(uint32_t index, float value) {
  if (index >= kRampCount) return;
  ramps[index].Set(value);
  if (index == kFadeRamp) ramp_changed = 1;
}

void Character::ResetCharacterFade() {
  ramps[kFadeRamp].Set(1.0f);
  ramp_changed = 1;
}

ActorComponent* Character::GetComponent(uint32_t role_key) const {
  if (role_key == CharacterComponentForStateBehavior::kRoleKey && state_behavior_ != nullptr) return state_behavior_;
  return Actor::GetComponent(role_key);
}

bool Character::IsOnGround() const {
  if (const auto* altitude = FindComponent<CharacterComponentForMaintainAltitude>()) {
    if (altitude->IsActive()) return true;
  }
  return Actor::IsOnGround();
}

bool Character::AddCharacterComponent(CharacterComponent* component) {
  if (component == nullptr) return false;
  const bool extra = component->IsA(&CharacterExtraComponent::kTypeTag);
  if (extra && extra_count_ >= kMaxExtraComponents) return false;
  if (!AddComponent(component)) return false;
  if (!extra) return true;
  // Kept sorted by step order; equal orders keep their arrival order.
  auto* e = static_cast<CharacterExtraComponent*>(component);
  uint32_t at = extra_count_;
  while (at > 0 && extras_[at - 1]->order > e->order) {
    extras_[at] = extras_[at - 1];
    --at;
  }
  extras_[at] = e;
  ++extra_count_;
  return true;
}

void Character::CompleteSetUp() {
  if (state_behavior_ == nullptr) SetStateBehaviorComponent(new CharacterComponentForStateBehavior(this));
}

bool Character::SetStateBehaviorComponent(CharacterComponentForStateBehavior* component) {
  if (component == nullptr || state_behavior_ != nullptr) return false;
  component->owner = this;
  state_behavior_ = component;
  return true;
}

CharacterExtraComponent* Character::GetExtraModeControlComponent() const {
  for (uint32_t i = 0; i < extra_count_; ++i)
    if (extras_[i]->IsExtraModeControl()) return extras_[i];
  return nullptr;
}

bool Character::IsExtraModeReady() const {
  const CharacterExtraComponent* mode = GetExtraModeControlComponent();
  return mode == nullptr || mode->IsExtraModeReady();
}

void Character::SetMeshDrawFlag(bool on) {
  if (figure == nullptr) return;
  if (on) {
    RemoveHideFlags(core::kReasonCustom2);
  } else {
    AddHideFlags(core::kReasonCustom2);
  }
}

void Character::RequestNeutralState(bool keep_extra_modes) {
  if (state_machine != nullptr && current_action_set != 0) RestartActionSet(state_machine, current_action_set, 0);
  if (status_ != nullptr) status_->ClearPendingDown();
  for (uint32_t i = 0; i < extra_count_; ++i) extras_[i]->OnNeutralReset(*this, keep_extra_modes);
}

bool Character::SelectActionSet(uint32_t set) {
  if (state_machine == nullptr || state_machine->FindPlayer(set) == nullptr) return false;
  requested_action_set = set;
  if (auto* anim = static_cast<core::EntityAnimation*>(animation)) {
    if (anim->GetSet(set) != nullptr && anim->current_set != set) anim->SelectAnimationSet(set);
  }
  if (!state_machine->RequestState(set, 0)) return false;
  current_action_set = set;
  return true;
}

void Character::RestartAt(const float position[3], float yaw, uint32_t state, bool teleport) {
  // A non-finite place would reach the move and its collision sweep: refused.
  if (position == nullptr || !std::isfinite(position[0]) || !std::isfinite(position[1]) ||
      !std::isfinite(position[2]) || !std::isfinite(yaw))
    return;
  core::SetActorPosition(this, position);
  SetActorYaw(this, yaw);
  warp_request = teleport ? 1 : 0;
  if (teleport && move != nullptr) {
    // Through the move, so that its collision's next sweep starts at the new place rather
    // than sweeping there from the old one.
    auto* m = static_cast<core::EntityMove*>(move);
    m->SetPosition(position, true);
    core::ResetEntityMove(m);
  }
  if (state_machine != nullptr && current_action_set != 0) RestartActionSet(state_machine, current_action_set, state);
}

bool Character::IsActionAllowed(uint32_t flag) const {
  const auto* limiter = FindComponent<CharacterComponentForActionLimiter>();
  return limiter == nullptr || limiter->Allows(flag);
}

float Character::MovementRatio() const {
  const auto* input = FindComponent<ActorComponentForMoveInput>();
  return input != nullptr ? input->input_level : -1.0f;
}

float Character::GetVisibility() const {
  if (visibility_override != 0.0f) return visibility_override;
  const float ratio = MovementRatio();
  if (ratio < 0.0f) return 1.0f;
  const app::system::Database* database = GetCharacterDatabase();
  if (database == nullptr) return 1.0f;
  const app::system::GameSystemParamRecord general = database->GetGameSystemParams().general;
  if (!general) return 1.0f;
  const uint32_t movement = ratio > 0.7f ? 2 : ratio > 0.3f ? 1 : 0;
  return static_cast<float>(general.visibility(movement)) / 100.0f;
}

void Character::SetBehaviorTurn(uint32_t layer, const float block[3]) {
  if (state_behavior_ == nullptr || block == nullptr) return;
  // The duration is frames of the event's motion: the turn lasts while they play.
  state_behavior_->SetBehaviorTurn(block[0], block[1], MotionFramesToSeconds(this, static_cast<int32_t>(layer), block[2]));
}

void Character::CancelBehaviorTurn() {
  if (state_behavior_ != nullptr) state_behavior_->SetBehaviorTurn(0.0f, 0.0f, 0.0f);
  motion_flags &= static_cast<uint8_t>(~0x07u);
}

void Character::SetStatusEventHandler(CharacterStatus::IStatusEventHandler* handler) {
  if (status_ != nullptr) status_->handler = handler;
}

void Character::SetSideMasks(uint32_t sides, uint32_t opposed) {
  side_mask_[0] = sides;
  side_mask_[1] = opposed;
  if (status_ != nullptr) status_->SetCollisionSides(sides, opposed);
}

void Character::ReplaceCharacterStatus(CharacterStatus* replacement) {
  if (replacement == nullptr || replacement == status_) return;
  replacement->SetCollisionSides(side_mask_[0], side_mask_[1]);
  delete status_;
  status_ = replacement;
  status = replacement;
}

void Character::SetActorPositionY(float y) {
  const float at[3] = {control_node.position[0], y, control_node.position[2]};
  core::SetActorPosition(this, at);
}

void Character::SetActorPositionXYZ(float x, float y, float z) {
  qor::node::ControlNode& node = control_node;
  if (node.position[0] != x || node.position[1] != y || node.position[2] != z) {
    node.position[0] = x, node.position[1] = y, node.position[2] = z;
    node.dirty |= qor::node::TransformNode::kDirtyPosition;
    flags.fetch_or(kTransformChanged, std::memory_order_acq_rel);
  }
  // A position still waiting for its hierarchy update is queued even when this call
  // changed nothing.
  if ((node.dirty & qor::node::TransformNode::kDirtyPosition) != 0) RequestHierarchyUpdateOnce();
}

void Character::ResetPose() {
  lean_level = 0.5f;
  SetBodyRotation(0.0f, 0.0f, 0.0f);
  pose_reset_request = 1;
}

}  // namespace app::actor

namespace app::actor {

void Character::KeepBehaviorPlacement() {
  core::EntityMove* m = static_cast<core::EntityMove*>(move);
  // An active MaintainAltitude component holds the height: the character stays at its
  // altitude with no vertical speed.
  if (const auto* altitude = FindComponent<CharacterComponentForMaintainAltitude>();
      altitude != nullptr && altitude->IsActive() && std::isfinite(altitude->held_altitude)) {
    const float p[3] = {position()[0], altitude->held_altitude, position()[2]};
    core::SetActorPosition(this, p);
    if (m != nullptr) {
      m->SetPosition(p, false);
      m->world_velocity[1] = 0.0f;
      m->local_velocity[1] = 0.0f;
    }
  }
  if (root_transform_override == 1) {
    if (root_transform_dirty == 0) return;
    const float p[3] = {root_transform.m[0][3], root_transform.m[1][3], root_transform.m[2][3]};
    core::SetActorPosition(this, p);
    if (m != nullptr) m->SetPosition(p, false);
    SetActorYaw(this, std::atan2(root_transform.m[0][2], root_transform.m[0][0]));
    root_transform_dirty = 0;
    return;
  }
  if (cling_anchor_node == nullptr) {
    // Not holding: the terrain detector looks for an edge to grab.
    if (ActorComponent* d = GetComponent(ActorTerrainDetector::kRoleKey);
        d != nullptr && d->IsA(&ActorTerrainDetector::kTypeTag))
      static_cast<ActorTerrainDetector*>(d)->ProbeAround(position(), root_yaw());
    return;
  }
  // The node's world position: the root's is the character's position; a bone's comes
  // from its last world matrix.
  float at[3] = {position()[0], position()[1], position()[2]};
  if (cling_anchor_node != &control_node) {
    const qor::math::Matrix34& w = *cling_anchor_node->world;
    at[0] = w.m[0][3], at[1] = w.m[1][3], at[2] = w.m[2][3];
  }
  const float p[3] = {position()[0] + cling_anchor_point[0] - at[0], position()[1] + cling_anchor_point[1] - at[1],
                      position()[2] + cling_anchor_point[2] - at[2]};
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
  core::SetActorPosition(this, p);
  // Placed, not swept: the collision takes the anchored position as it is.
  if (m != nullptr) m->SetPosition(p, false);
}

}  // namespace app::actor
