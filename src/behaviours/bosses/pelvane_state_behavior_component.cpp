#include "behaviours/bosses/pelvane_state_behavior_component.h"

#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/owner_bound_effect.h"
#include "behaviours/warp_placement.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace app::actor {

using Pelvane = CharacterPelvaneComponentForStateBehavior;
using BeamWarpWork = Pelvane::BehaviorWorkForBeamWarp;
using LocationEffectWork = Pelvane::BehaviorWorkForLocationEffectWarp;
using ShortWarpWork = Pelvane::BehaviorWorkForShortWarp;
using WarpStopWork = Pelvane::BehaviorWorkForWarpStop;
using behaviors::kTiny;
using behaviors::MoveOf;

const zk::TypeTag Pelvane::kTypeTag{"app::actor::CharacterPelvaneComponentForStateBehavior"};
const zk::TypeTag LocationEffectWork::kTypeTag{"BehaviorWorkForLocationEffectWarp"};
const zk::TypeTag ShortWarpWork::kTypeTag{"BehaviorWorkForShortWarp"};
const zk::TypeTag WarpStopWork::kTypeTag{"BehaviorWorkForWarpStop"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr float kLeanFullAngle = 0.87266463f;  // 50 degrees lean fully
constexpr float kLeanSeconds = 0.16666666f;
constexpr uint32_t kLocationKind = 2;  // the points of kinds 0 and 1
constexpr uint32_t kLandingKind = 1, kLandingOption = 1;
constexpr qor::math::Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// The beam and arrival effects carry the warp tag; the beam effect is laid along +Z at unit
// length, so its z scale is the beam's length.
app::system::EffectHandle PlayBound(Character* owner, bool endless, uint32_t id, const float position[3],
                                    const qor::math::Quaternion& rotation, uint32_t tag, float length) {
  const float scale[3] = {1.0f, 1.0f, length};
  return PlayOwnerBoundEffect(owner, endless, id, position, rotation, tag, length > 0.0f ? scale : nullptr);
}

// Where the boss faces after a warp: the action target's point, or its actor's position;
// false without a target.
bool FacingPoint(const Character* owner, float out[3]) {
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->has_target == 0) return false;
  if (target->target_actor_id == 0) {
    std::memcpy(out, target->target_point, 3 * sizeof(float));
    return true;
  }
  core::Entity* e = core::FindActorById(target->target_actor_id);
  if (e == nullptr || !e->HasTypeHash(Actor::kTypeHash)) return false;
  std::memcpy(out, static_cast<Actor*>(e)->position(), 3 * sizeof(float));
  return true;
}

// The hit point projected onto the beam from the boss toward destination, lowered onto
// ground that lies within reach below or above it.
void CutBeam(Character* owner, const float hit[3], float destination[3]) {
  const float* p = owner->position();
  float e[3] = {destination[0] - p[0], destination[1] - p[1], destination[2] - p[2]};
  const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  // A beam of no length has no direction: the boss stays where it is.
  if (!(length > kTiny) || !std::isfinite(length)) {
    std::memcpy(destination, p, 3 * sizeof(float));
  } else {
    for (float& v : e) v /= length;
    const float s[3] = {p[0], p[1] + pelvane::kBeamHeight, p[2]};
    const float t = (hit[0] - s[0]) * e[0] + (hit[1] - s[1]) * e[1] + (hit[2] - s[2]) * e[2];
    for (int i = 0; i < 3; ++i) destination[i] = p[i] + e[i] * t;
  }
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return;
  const float half = behaviors::BodyHeightOf(owner) * 0.5f;
  const float ground = SweepSphereAgainstWorld(*world, destination, half, kWarpIncludeMask, kWarpExcludeMask, nullptr);
  if (ground != kNoGroundHeight && std::fabs(ground - destination[1]) <= pelvane::kGroundReach)
    destination[1] = ground;
}

void StartBeam(Character* owner, BeamWarpWork* w, const float destination[3]) {
  const float* p = owner->position();
  w->beamStarted = 1;
  w->beamStart[0] = p[0], w->beamStart[1] = p[1] + pelvane::kBeamHeight, w->beamStart[2] = p[2];
  const float d[3] = {destination[0] - p[0], destination[1] - p[1], destination[2] - p[2]};
  w->beamLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  BeamRotation(d, w->beamRotation);
  const qor::math::Quaternion q{w->beamRotation[0], w->beamRotation[1], w->beamRotation[2], w->beamRotation[3]};
  w->beamEffect = PlayBound(owner, true, pelvane::kBeamEffect, w->beamStart, q, pelvane::kWarpEffectTag, w->beamLength);
  const float arrival[3] = {destination[0], destination[1] + pelvane::kBeamHeight, destination[2]};
  PlayBound(owner, false, pelvane::kArrivalEffect, arrival, kIdentity, pelvane::kWarpEffectTag, 0.0f);
  CharacterStatus* status = owner->character_status();
  if (status == nullptr) return;
  const float centre[3] = {w->beamStart[0] + d[0] * 0.5f, w->beamStart[1] + d[1] * 0.5f, w->beamStart[2] + d[2] * 0.5f};
  const float half[3] = {pelvane::kBeamHalfWidth, pelvane::kBeamHalfHeight, w->beamLength * 0.5f};
  w->beamShape = status->AddBodyMesh(centre, half, w->beamRotation);
  // Only a hit on the beam cuts it: one taken before the beam existed does not.
  status->beam_interrupt.Clear();
}

bool AttackStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Pelvane*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) UpdateAttackWork(self, step, attack);
  Character* owner = self->owner_character();
  const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (target == nullptr || target->has_target == 0) return false;
  const float* own = owner->position();
  const float* aim = own;
  if (target->target_actor_id == 0) {
    aim = target->target_point;
  } else if (core::Entity* e = core::FindActorById(target->target_actor_id);
             e != nullptr && e->HasTypeHash(Character::kTypeHash)) {
    const CharacterStatus* status = static_cast<Character*>(e)->character_status();
    if (status == nullptr || !status->IsDead()) aim = static_cast<Character*>(e)->position();
  }
  const float diff = behaviors::FoldedDifference(owner->root_yaw(), std::atan2(aim[0] - own[0], aim[2] - own[2]));
  const float f = std::fmin(std::fabs(diff) / kLeanFullAngle, 1.0f);
  const float lean = diff >= 0.0f ? 0.5f - 0.5f * f : 0.5f + 0.5f * f;
  const float rate = std::fmin(std::fmax(step / kLeanSeconds, 0.0f), 1.0f);
  const float change = rate * (lean - owner->lean_level);
  if (std::fabs(change) <= kTiny) {
    owner->lean_level = lean;
  } else {
    owner->lean_level += change;
  }
  return false;
}

void AttackExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Pelvane*>(component);
  if (AttackWork* attack = self->BattleWorkAs<AttackWork>()) EndAttackWork(self, attack);
}

bool LocationEffectWarpStep(CharacterComponentForStateBehavior* component, float) {
  auto* self = static_cast<Pelvane*>(component);
  BeamWarpWork* w = self->BeamWork();
  LocationWarpWork* location = self->BattleWorkAs<LocationWarpWork>();
  if (w == nullptr || location == nullptr) return false;
  return PelvaneWarpStep(self, w, location->point);
}

void RemoveBeamShapes(Character* owner) {
  if (CharacterStatus* status = owner->character_status()) status->RemoveShapes(ActorCollisionGroup::kBody);
}

void LocationEffectWarpExit(CharacterComponentForStateBehavior* component) {
  Character* owner = component->owner_character();
  if (app::system::EffectService* service = GetActorEffectService())
    service->StopByOwnerAndId(pelvane::kWarpEffectTag, core::AcquireActorId(owner), 0.0f);
  RemoveBeamShapes(owner);
  if (auto* w = static_cast<Pelvane*>(component)->BeamWork()) w->beamShape = nullptr;
}

bool ShortWarpStep(CharacterComponentForStateBehavior* component, float step) {
  auto* self = static_cast<Pelvane*>(component);
  BeamWarpWork* beam = self->BeamWork();
  ApproachWarpWork* approach = self->BattleWorkAs<ApproachWarpWork>();
  if (beam == nullptr || !beam->IsA(&ShortWarpWork::kTypeTag) || approach == nullptr) return false;
  auto* w = static_cast<ShortWarpWork*>(beam);
  if (w->approachDone != 0) return PelvaneWarpStep(self, w, approach->point);
  if (!UpdateApproachWarp(self, step, approach, true)) return false;
  w->approachDone = 1;
  Character* owner = self->owner_character();
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>();
      target != nullptr && target->has_target != 0) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) d2 += (approach->point[i] - target->target_point[i]) * (approach->point[i] - target->target_point[i]);
    if (d2 < approach->ringRadiusMin * approach->ringRadiusMin)
      approach->flags &= static_cast<uint8_t>(~ApproachWarpWork::kFound);
  }
  if ((approach->flags & ApproachWarpWork::kFound) == 0) {
    // No usable landing point: the failed warp uses up its cost of the remaining count.
    if (auto* action = owner->FindComponent<ActorComponentForAttackAction>()) {
      const uint16_t cost = static_cast<uint16_t>(action->attack_count);
      const uint16_t left = static_cast<uint16_t>(action->attacks_used);
      if (left != 0) action->attacks_used = cost > left ? 0u : static_cast<uint32_t>(left - cost);
    }
  }
  return false;
}

void ShortWarpExit(CharacterComponentForStateBehavior* component) {
  auto* self = static_cast<Pelvane*>(component);
  if (BeamWarpWork* w = self->BeamWork()) {
    if (app::system::EffectService* service = GetActorEffectService(); service != nullptr && !w->beamEffect.null())
      service->Stop(w->beamEffect, 0.0f);
    w->beamShape = nullptr;
  }
  RemoveBeamShapes(self->owner_character());
}

bool WarpStopStep(CharacterComponentForStateBehavior* component, float) {
  auto* self = static_cast<Pelvane*>(component);
  const WarpStopWork* w = self->BattleWorkAs<WarpStopWork>();
  app::system::EffectService* service = GetActorEffectService();
  if (w == nullptr || service == nullptr || w->beamEffect.null()) return true;
  app::system::EffectReference ref = service->GetInstance(w->beamEffect);
  const bool live = static_cast<bool>(ref);
  ref.Release();
  return !live;
}
}  // namespace

void BeamRotation(const float d[3], float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > kTiny) || !std::isfinite(length)) return;
  const float u[3] = {d[0] / length, d[1] / length, d[2] / length};
  const float s = std::sqrt(std::fmax(2.0f * (1.0f + u[2]), 0.0f));
  if (s <= kTiny) {
    // Straight down -Z: every axis in the xy plane turns +Z onto it; the half turn about y.
    if (u[2] < 0.0f) out[1] = 1.0f, out[3] = 0.0f;
    return;
  }
  out[0] = -u[1] / s;
  out[1] = u[0] / s;
  out[3] = s * 0.5f;
}

float CurrentMotionFrame(const Character* owner) {
  const auto* anim = static_cast<const core::EntityAnimation*>(owner->animation);
  if (anim == nullptr) return 0.0f;
  const core::EntityAnimation::AnimationSet* set = anim->current();
  if (set == nullptr || set->layers.empty() || set->layers[0] == nullptr) return 0.0f;
  const core::EntityAnimation::AnimationLayer& layer = *set->layers[0];
  if (!layer.has_motion() || layer.reference_player >= layer.player_count) return 0.0f;
  return layer.players[layer.reference_player].clock.time * 60.0f;
}

bool PelvaneWarpStep(Pelvane* component, BeamWarpWork* w, float destination[3]) {
  if (w->timingSet == 0) return false;
  Character* owner = component->owner_character();
  const float time = CurrentMotionFrame(owner) / 60.0f;
  if (w->beamStarted == 0) StartBeam(owner, w, destination);
  CharacterStatus* status = owner->character_status();
  if (status != nullptr && status->beam_interrupt.flag != 0) {
    CutBeam(owner, status->beam_interrupt.position, destination);
    status->beam_interrupt.Clear();
    w->arrived = 1;
  }
  if (w->endEffectPlayed == 0 && (time >= w->endEffectTime || w->arrived != 0)) {
    PlayBound(owner, false, pelvane::kEndEffect, owner->position(), kIdentity, 0, 0.0f);
    w->endEffectPlayed = 1;
  }
  if (time < w->warpTime && w->arrived == 0) return false;
  owner->warp_request |= pelvane::kWarpMark;
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetPosition(destination, false);
  } else {
    core::SetActorPosition(owner, destination);
  }
  float face[3];
  if (FacingPoint(owner, face)) SetActorYaw(owner, std::atan2(face[0] - destination[0], face[2] - destination[2]));
  return true;
}

Pelvane::CharacterPelvaneComponentForStateBehavior(Character* owner)
    : CharacterComponentForBattleStateBehavior(owner) {}

BeamWarpWork* Pelvane::BeamWork() const {
  if (character_work == nullptr) return nullptr;
  if (character_work->IsA(&LocationEffectWork::kTypeTag) || character_work->IsA(&ShortWarpWork::kTypeTag))
    return static_cast<BeamWarpWork*>(character_work);
  return nullptr;
}

bool Pelvane::BeginBehavior(uint32_t key) {
  if (key == pelvane::kAttack) {
    BeginAttack();
  } else if (key == pelvane::kLocationEffectWarp) {
    BeginLocationEffectWarp();
  } else if (key == pelvane::kShortWarp) {
    BeginShortWarp();
  } else if (key == pelvane::kWarpStop) {
    BeginWarpStop();
  } else {
    return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
  }
  return true;
}

bool Pelvane::QueryBehaviorConditionBlock(uint32_t category, uint32_t name, BehaviorBlock block, bool* result) {
  if (category == ActionCategory::kCharacter && name == pelvane::kWarpArrived) {
    const BeamWarpWork* w = BeamWork();
    if (result != nullptr) *result = w != nullptr && w->arrived != 0;
    return true;
  }
  return CharacterComponentForBattleStateBehavior::QueryBehaviorConditionBlock(category, name, block, result);
}

bool Pelvane::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique && name == pelvane::kSetWarpTiming) {
    if (BeamWarpWork* w = BeamWork(); w != nullptr && k.Holds(8)) {
      w->warpTime = k.F32(0);
      w->endEffectTime = k.F32(4);
      w->timingSet = 1;
    }
    return true;
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

void Pelvane::BeginAttack() {
  AttackWork* attack = PlaceBattleWork<AttackWork>();
  SetUpAttackWork(this, attack, false, false);
  update_function = &AttackStep;
  exit_function = &AttackExit;
}

void Pelvane::BeginLocationEffectWarp() {
  character_work = new (work_area_) LocationEffectWork();
  keep_character_work = 1;
  LocationWarpWork* location = PlaceBattleWork<LocationWarpWork>();
  const auto* target = owner_character()->FindComponent<ActorComponentForActionTarget>();
  if (target != nullptr && target->destination_point[0] != ActorComponentForActionTarget::kNoDestination) {
    std::memcpy(location->point, target->destination_point, sizeof location->point);
  } else {
    PickLocationWarpPoint(this, location, kLocationKind, true);
  }
  update_function = &LocationEffectWarpStep;
  exit_function = &LocationEffectWarpExit;
}

void Pelvane::BeginShortWarp() {
  character_work = new (work_area_) ShortWarpWork();
  keep_character_work = 1;
  ApproachWarpWork* approach = PlaceBattleWork<ApproachWarpWork>();
  SetUpApproachWarpWork(this, approach, kLandingKind, kLandingOption);
  update_function = &ShortWarpStep;
  exit_function = &ShortWarpExit;
}

void Pelvane::BeginWarpStop() {
  const BeamWarpWork* beam = BeamWork();
  const app::system::EffectHandle handle = beam != nullptr ? beam->beamEffect : app::system::EffectHandle{};
  WarpStopWork* w = PlaceBattleWork<WarpStopWork>();
  w->beamEffect = handle;
  if (app::system::EffectService* service = GetActorEffectService(); service != nullptr && !handle.null()) {
    app::system::EffectReference ref = service->GetInstance(handle);
    // The beam plays out: its end requested and its emission stopped through the tree.
    if (ref.effect != nullptr && service->effects() != nullptr) {
      ref.effect->finish_now = 1;
      service->effects()->ResetInstanceTree(*ref.effect);
    }
    ref.Release();
  }
  update_function = &WarpStopStep;
}

}  // namespace app::actor
