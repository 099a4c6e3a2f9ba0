#include "behaviours/hero/stretch_arm.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/status/actor_status.h"
#include "behaviours/behavior_support.h"
#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "characters/character.h"
#include "collision/collision_records.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "scene/nodes/control_node.h"

namespace app::actor {

namespace {
using namespace hooking;
using behaviors::kTiny;
using behaviors::MoveOf;
using behaviors::StartTurnShortWay;
using Node = qor::node::ControlNode;
constexpr float kPi = qor::math::kPi;
constexpr float kHalfPi = kPi * 0.5f;

void WorldPosition(const Node* node, float out[3]) {
  const auto& m = node->world->m;
  out[0] = m[0][3], out[1] = m[1][3], out[2] = m[2][3];
}
float Length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The root bone's world position, or the character's position without one.
void RootOrPosition(const Character* owner, const HookingArmData* work, float out[3]) {
  if (work->arm.root != nullptr) {
    WorldPosition(work->arm.root, out);
  } else {
    std::memcpy(out, owner->position(), sizeof(float) * 3);
  }
}

// The pitch of a direction: -atan2(y, horizontal length); straight up -pi/2, down pi/2.
float PitchOf(const float d[3]) {
  const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  if (h <= kTiny) return d[1] >= 0.0f ? -kHalfPi : kHalfPi;
  return -std::atan2(d[1], h);
}

void SetGravitySuspended(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  m->no_gravity = on ? static_cast<uint8_t>(m->no_gravity | behaviors::kBehaviorSuspendBit)
                     : static_cast<uint8_t>(m->no_gravity & ~behaviors::kBehaviorSuspendBit);
}

void StopMove(core::EntityMove* m) {
  if (m == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
}
}  // namespace

Node* FindFigureBone(const Actor* actor, uint32_t bone_key) {
  core::EntityFigure* figure = actor != nullptr ? actor->figure : nullptr;
  if (figure == nullptr) return nullptr;
  const uint32_t count = figure->GetNodeCount();
  for (uint32_t i = 0; i < count; ++i) {
    Node* node = figure->GetNodeRecord(i);
    if (node != nullptr && node->id == bone_key) return node;
  }
  return nullptr;
}

uint32_t ArmBoneKey(const char* pattern, uint32_t advance) {
  char name[HookingArmData::kPatternSize];
  const size_t n = pattern != nullptr ? strnlen(pattern, sizeof name - 1) : 0;
  if (n == 0) return 0;
  std::memcpy(name, pattern, n);
  name[n] = 0;
  name[n - 1] = static_cast<char>(name[n - 1] + advance);
  return qor::util::NameHash(name);
}

void FindArmBones(CharacterComponentForStateBehavior* component, StretchArmRecord* arm, uint32_t first_bone,
                  const char* bone_pattern, uint32_t bone_count, const float axis[3]) {
  Character* owner = component->owner_character();
  arm->root = nullptr;
  arm->reserved = 0;
  if (owner->figure == nullptr) return;
  arm->root = FindFigureBone(owner, first_bone);
  arm->tip = bone_count > 0 ? FindFigureBone(owner, ArmBoneKey(bone_pattern, bone_count - 1)) : nullptr;
  float length = 0.0f;
  if (arm->root != nullptr && arm->tip != nullptr) {
    float r[3], t[3];
    WorldPosition(arm->root, r);
    WorldPosition(arm->tip, t);
    length = std::fabs((t[0] - r[0]) * axis[0] + (t[1] - r[1]) * axis[1] + (t[2] - r[2]) * axis[2]);
  }
  arm->maxLength = arm->minLength = arm->length = length;
  arm->applied = 0.0f;
}

void StretchArm(CharacterComponentForStateBehavior* component, StretchArmRecord* arm, const char* bone_pattern,
                uint32_t bone_count, const float axis[3]) {
  Character* owner = component->owner_character();
  if (owner->figure == nullptr || arm->root == nullptr || bone_count == 0) return;
  float length = arm->length;
  if (length < arm->minLength) length = arm->minLength;
  if (length > arm->maxLength) length = arm->maxLength;
  arm->length = length;
  // The animation writes the bones' local positions every frame it plays; without it the
  // last stretch is still in them and is taken out first.
  Node* first = FindFigureBone(owner, ArmBoneKey(bone_pattern, 0));
  float previous = arm->applied;
  if (first == nullptr || std::memcmp(first->position, arm->sentinel, sizeof arm->sentinel) != 0) previous = 0.0f;
  for (uint32_t k = 1; k <= bone_count; ++k) {
    Node* bone = FindFigureBone(owner, ArmBoneKey(bone_pattern, k - 1));
    if (bone == nullptr) continue;
    const float move = static_cast<float>(k) * (length - previous) / static_cast<float>(bone_count);
    if (move == 0.0f) continue;
    for (int i = 0; i < 3; ++i) bone->position[i] += move * axis[i];
    bone->dirty |= qor::node::TransformNode::kDirtyPosition;
  }
  arm->applied = length;
  if (first != nullptr) std::memcpy(arm->sentinel, first->position, sizeof arm->sentinel);
}

void UpdateHookArm(CharacterComponentForStateBehavior* component, HookingArmData* work, const float offset[3],
                   float reach) {
  if (work->noStretch != 0) return;
  if (work->arm.root != nullptr) {
    float r[3];
    WorldPosition(work->arm.root, r);
    const float d[3] = {work->hookPoint[0] - offset[0] - r[0], work->hookPoint[1] - offset[1] - r[1],
                        work->hookPoint[2] - offset[2] - r[2]};
    work->arm.length = Length3(d) * reach;
    StretchArm(component, &work->arm, work->bonePattern, work->boneCount, work->axis);
  }
  if (Node* hand = work->hand) {
    hand->flags &= static_cast<uint8_t>(~qor::node::TransformNode::kSkipSelf);
    hand->UpdateSelf();
    float h[3];
    WorldPosition(hand, h);
    float z[3] = {work->hookPoint[0] - h[0], work->hookPoint[1] - h[1], work->hookPoint[2] - h[2]};
    const float zl = Length3(z);
    if (zl > kTiny) {
      for (float& c : z) c /= zl;
      // x = unit(up x z), y = z x x, then both turned by handRoll about z.
      float x[3] = {z[2], 0.0f, -z[0]};
      const float xl = Length3(x);
      if (xl > kTiny) {
        for (float& c : x) c /= xl;
      } else {
        x[0] = 1.0f, x[1] = 0.0f, x[2] = 0.0f;
      }
      float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
      const float c = std::cos(work->handRoll), s = std::sin(work->handRoll);
      float xr[3], yr[3];
      for (int i = 0; i < 3; ++i) {
        xr[i] = c * x[i] + s * y[i];
        yr[i] = c * y[i] - s * x[i];
      }
      qor::math::Matrix34 m;
      for (int i = 0; i < 3; ++i) {
        m.m[i][0] = xr[i];
        m.m[i][1] = yr[i];
        m.m[i][2] = z[i];
        m.m[i][3] = h[i] + offset[i];
      }
      hand->local = m;
      *hand->world = m;
      // Locked: the node's own update (the animation's pose) does not overwrite it.
      hand->flags |= qor::node::TransformNode::kSkipSelf;
      for (qor::node::TransformNode* child = hand->first_child; child != nullptr; child = child->next_sibling)
        child->UpdateHierarchy();
    }
  }
  if ((work->phaseFlags & HookingArmData::kPulling) != 0 && work->arm.tip != nullptr) {
    auto& m = work->arm.tip->world->m;
    m[0][3] = work->hookPoint[0], m[1][3] = work->hookPoint[1], m[2][3] = work->hookPoint[2];
  }
}

void SetFlightCollision(Actor* actor, bool off) {
  core::EntityMove* m = MoveOf(actor);
  if (m == nullptr) return;
  if (m->collision != nullptr) {
    if (off) {
      m->collision->Disable();
    } else {
      m->collision->Enable();
    }
  }
  if (m->contact != nullptr) {
    m->contact->disabled = off ? static_cast<uint8_t>(m->contact->disabled | behaviors::kBehaviorSuspendBit)
                               : static_cast<uint8_t>(m->contact->disabled & ~behaviors::kBehaviorSuspendBit);
  }
}

void ApplyHeroHit(Character* hero, Character* target, uint32_t kind, uint32_t attack_param) {
  CharacterStatus* status = target != nullptr ? target->character_status() : nullptr;
  if (status == nullptr || hero == nullptr) return;
  status->reaction_kind = kind;
  status->damage.reaction_kind = kind;
  status->last_attacker_id = core::AcquireActorId(hero);
  if (kind != kHitGrab && kind != kHitRelease) status->current_attack_id = attack_param;
}

void SetUpHookingArm(CharacterComponentForStateBehavior* component, HookingArmData* work, bool left_arm) {
  Character* owner = component->owner_character();
  auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  core::EntityMove* m = MoveOf(owner);
  if (reticle == nullptr || m == nullptr) return;
  std::memcpy(work->hookPoint, reticle->hook_point, sizeof work->hookPoint);
  if (reticle->reticle_has_target == 0) {
    work->resultFlags |= HookingArmData::kFailed;
  } else {
    work->reticleDirection[0] = reticle->reach_direction[0];
    work->reticleDirection[1] = reticle->reach_direction[2];
    if (reticle->target_actor_id == 0) {
      owner->aim.active = 1;
      std::memcpy(owner->aim.point, reticle->hook_point, sizeof owner->aim.point);
      for (int i = 0; i < 3; ++i) owner->aim.direction[i] = -reticle->reach_direction[i];
      owner->aim.blend = 0.01f;
    } else {
      work->hookedActorId = reticle->target_actor_id;
    }
  }
  owner->SetFlag(kHookingFlag, true);
  if (work->noStretch == 0) {
    work->axis[0] = left_arm ? 1.0f : -1.0f;
    work->axis[1] = work->axis[2] = 0.0f;
    work->hand = FindFigureBone(owner, left_arm ? kLeftHand : kRightHand);
    work->handRoll = left_arm ? -kHalfPi : kHalfPi;
    FindArmBones(component, &work->arm, work->firstBone, work->bonePattern, work->boneCount, work->axis);
    work->arm.maxLength = FLT_MAX;
  } else {
    work->arm.root = FindFigureBone(owner, work->firstBone);
  }
  std::memcpy(work->keptStep, m->frame_displacement, sizeof work->keptStep);
  work->keptTimeScale = owner->GetTimeScale();
  m->config_flags |= behaviors::kJumpBits;
}

bool UpdateHookReach(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  const float* p = owner->position();
  const float heading = std::atan2(work->hookPoint[0] - p[0], work->hookPoint[2] - p[2]);
  if ((work->turnFlags & 0x1) == 0) {
    if (work->turnDuration > 0.0f) {
      StartTurnShortWay(owner, heading, work->turnDuration);
      work->turnFlags |= 0x1;
      work->turnDuration = 0.0f;
    }
  } else if (!owner->IsTurning()) {
    SetActorYaw(owner, heading);
  }
  float step[3] = {0.0f, 0.0f, 0.0f};
  if (m != nullptr) {
    if (work->brakeDuration == 0.0f) {
      std::memcpy(work->keptStep, m->frame_displacement, sizeof work->keptStep);
      work->keptTimeScale = owner->GetTimeScale();
      std::memcpy(step, m->frame_displacement, sizeof step);
    } else if (work->brakeElapsed < work->brakeDuration) {
      m->stopped |= kMoveHold;
      work->brakeElapsed += elapsed;
      const float f = work->brakeElapsed / work->brakeDuration;
      if (f < 1.0f) {
        float scale = 1.0f - f;
        if (work->keptTimeScale != 0.0f) scale *= owner->GetTimeScale() / work->keptTimeScale;
        for (int i = 0; i < 3; ++i) step[i] = work->keptStep[i] * scale;
        const float to[3] = {p[0] + step[0], p[1] + step[1], p[2] + step[2]};
        core::SetActorPosition(owner, to);
      }
    }
  }
  if (work->reachDuration > 0.0f) {
    work->reachElapsed += elapsed;
    if (work->reachElapsed >= work->reachDuration) {
      work->phaseFlags |= HookingArmData::kPulling;
      work->elapsed = 0.0f;
      if (m != nullptr) {
        SetGravitySuspended(m, true);
        SetFlightCollision(owner, true);
        m->stopped &= static_cast<uint8_t>(~kMoveHold);
        float root[3];
        RootOrPosition(owner, work, root);
        const float d[3] = {work->hookPoint[0] - root[0], work->hookPoint[1] - root[1], work->hookPoint[2] - root[2]};
        const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        float yaw = 0.0f, pitch;
        if (h <= kTiny) {
          pitch = d[1] >= 0.0f ? -kHalfPi : kHalfPi;
        } else {
          yaw = std::atan2(d[0], d[2]);
          pitch = -std::atan2(d[1], h);
        }
        SetActorYaw(owner, yaw);
        owner->StartBodyPitchTurn(pitch, 6.0f);
        const float v[3] = {work->pullSpeed * std::cos(pitch) * std::sin(yaw), -work->pullSpeed * std::sin(pitch),
                            work->pullSpeed * std::cos(pitch) * std::cos(yaw)};
        m->SetVelocity(v, true);
        m->acceleration_model = 1;
        m->steer_direction[0] = m->steer_direction[1] = m->steer_direction[2] = 0.0f;
        m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->pullSpeed;
        m->steer_mode = 2;
        const float drag = behaviors::FormValue(owner, kFormPullDrag);
        behaviors::SetBrake(m, drag, drag, 1);
        for (int i = 0; i < 3; ++i) step[i] = v[i] * elapsed;
      }
    }
    const float reach = work->reachElapsed / work->reachDuration;
    UpdateHookArm(component, work, step, reach < 1.0f ? reach : 1.0f);
  }
  return false;
}

bool UpdateHookPull(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (work->elapsed > kPullTimeout) {
    work->resultFlags |= HookingArmData::kFailed;
    return false;
  }
  float root[3];
  RootOrPosition(owner, work, root);
  const float d[3] = {work->hookPoint[0] - root[0], work->hookPoint[1] - root[1], work->hookPoint[2] - root[2]};
  const float speed = m != nullptr ? m->speed : 0.0f;
  if (Length3(d) <= elapsed * speed + 0.25f) {
    work->resultFlags = static_cast<uint8_t>((work->resultFlags | HookingArmData::kArrived) & ~HookingArmData::kGroundAhead);
    StopMove(m);
    const float* p = owner->position();
    const float placed[3] = {work->hookPoint[0] + (p[0] - root[0]) * 1.25f, work->hookPoint[1] + (p[1] - root[1]) * 1.25f,
                             work->hookPoint[2] + (p[2] - root[2]) * 1.25f};
    if (m != nullptr) {
      m->SetPosition(placed, false);
    } else {
      core::SetActorPosition(owner, placed);
    }
    if (work->hookedActorId == 0 && m != nullptr && m->collision != nullptr) {
      bool ahead = true;
      if (TerrainCollisionWorld* world = GetTerrainCollisionWorld()) {
        float f[3];
        GetActorForwardAxis(owner, f);
        const float fl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
        if (fl > kTiny) {
          const float origin[3] = {placed[0], work->hookPoint[1] + 0.5f, placed[2]};
          core::CollisionMeshQuery q;
          q.direction[0] = f[0] / fl * 1.86f;
          q.direction[2] = f[2] / fl * 1.86f;
          q.include_mask = 5;
          q.exclude_mask = 0x100;
          zk::CollisionHitRecord hit;
          // Walkable: a mesh of the ground category (bit 0).
          if (core::RaycastCollisionMeshes(*world, origin, q, &hit)) ahead = (hit.mesh_category & 1u) != 0;
        }
      }
      if (ahead) work->resultFlags |= HookingArmData::kGroundAhead;
    }
    return true;
  }
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (m != nullptr)
    for (int i = 0; i < 3; ++i) offset[i] = m->world_velocity[i] * elapsed;
  UpdateHookArm(component, work, offset, 1.0f);
  return false;
}

bool UpdateHookingArm(CharacterComponentForStateBehavior* component, float elapsed, HookingArmData* work) {
  Character* owner = component->owner_character();
  work->elapsed += elapsed;
  if (work->hookedActorId != 0) {
    auto* target = static_cast<Actor*>(core::FindActorById(work->hookedActorId));
    Character* c = target != nullptr && target->HasTypeName(Character::kTypeHash) ? static_cast<Character*>(target)
                                                                                   : nullptr;
    bool lost = c == nullptr || c->character_status() == nullptr;
    if (!lost && c->move != nullptr) lost = (MoveOf(c)->move_flags & core::EntityMove::kGrounded) == 0;
    if (!lost) {
      if ((work->grabFlags & 0x1) == 0) {
        ApplyHeroHit(owner, c, kHitGrab, 0);
        work->grabFlags |= 0x1;
        work->grabTimer = 0.16666666f;
      } else {
        work->grabTimer -= elapsed;
        if (work->grabTimer < behaviors::kFrameSeconds && c->character_status()->reaction_kind != kReactionGrabbed)
          lost = true;
      }
    }
    if (lost) {
      work->resultFlags |= HookingArmData::kFailed;
      work->hookedActorId = 0;
    }
  }
  if ((work->phaseFlags & HookingArmData::kPulling) == 0) {
    UpdateHookReach(component, elapsed, work);
  } else if (UpdateHookPull(component, elapsed, work)) {
    SetGravitySuspended(MoveOf(owner), false);
    SetFlightCollision(owner, false);
    return true;
  }
  if ((work->resultFlags & HookingArmData::kFailed) == 0 && work->reachDuration > 0.0f &&
      (work->phaseFlags & HookingArmData::kPulling) == 0) {
    const float* p = owner->position();
    const float dx = work->hookPoint[0] - p[0], dz = work->hookPoint[2] - p[2];
    // The reticle's direction runs from the hook back toward the hero: once the way to
    // the hook turns along it, the reach has passed the hook point and fails.
    if (work->reticleDirection[0] * dx + work->reticleDirection[1] * dz >= 0.0f) {
      work->resultFlags |= HookingArmData::kFailed;
    }
  }
  return false;
}

void EndHookingArm(CharacterComponentForStateBehavior* component, HookingArmData* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (work->hookedActorId != 0) {
    auto* target = static_cast<Actor*>(core::FindActorById(work->hookedActorId));
    if (target != nullptr && target->HasTypeName(Character::kTypeHash)) {
      auto* c = static_cast<Character*>(target);
      if (c->character_status() != nullptr) {
        bool release = (work->resultFlags & HookingArmData::kArrived) != 0;
        const auto* action = owner->GetStandardActionComponent();
        release = release && action != nullptr && (action->flag_word & 0x100u) != 0;
        if (const CharacterStatus* own = owner->character_status())
          release = release && ((own->flags_word | own->state_word) & 0x80u) == 0;
        const auto* mode = GetTobrenExtraModeControl(owner);
        release = release && (mode == nullptr || (mode->reticleModeOn == 0 && mode->slowTimeModeOn == 0));
        if (release) {
          ApplyHeroHit(owner, c, kHitReleaseAttack, work->releaseParam);
        } else {
          ApplyHeroHit(owner, c, kHitRelease, 0);
        }
      }
    }
  }
  StopMove(m);
  if (work->noStretch == 0) {
    work->arm.length = work->arm.minLength;
    StretchArm(component, &work->arm, work->bonePattern, work->boneCount, work->axis);
    if (work->arm.tip != nullptr) work->arm.tip->flags &= static_cast<uint8_t>(~qor::node::TransformNode::kSkipSelf);
    if (work->hand != nullptr) work->hand->flags &= static_cast<uint8_t>(~qor::node::TransformNode::kSkipSelf);
  }
  const float pitch = qor::math::WrapAngle(owner->body_angles[0]);
  owner->StartBodyPitchTurn(pitch > kPi ? qor::math::kTwoPi : 0.0f, 10.0f);
  owner->aim = Character::Aim{};
  owner->aim.blend = 0.01f;
  owner->SetFlag(kHookingFlag, false);
  SetGravitySuspended(m, false);
  SetFlightCollision(owner, false);
}

void SetUpHookingJump(CharacterComponentForStateBehavior* component, HookingJumpData* work, const float point[3],
                      float yaw) {
  std::memcpy(work->target, point, sizeof work->target);
  work->turnYaw = yaw;
  work->duration = -1.0f;
  work->launchTime = -1.0f;
  if (core::EntityMove* m = MoveOf(component->owner_character())) m->config_flags |= behaviors::kJumpBits;
}

void UpdateHookingJump(CharacterComponentForStateBehavior* component, float elapsed, HookingJumpData* work) {
  Character* owner = component->owner_character();
  work->elapsed += elapsed;
  if (work->duration >= 0.0f) {
    const float* p = owner->position();
    if (work->progress == 0.0f) {
      const float d[3] = {work->target[0] - p[0], work->target[1] - p[1], work->target[2] - p[2]};
      const bool whole = work->duration == 0.0f || (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f);
      const float frames = work->duration * 60.0f;
      for (int i = 0; i < 3; ++i) work->step[i] = whole ? d[i] : d[i] / frames;
      StartTurnShortWay(owner, work->turnYaw, frames);
    }
    const float previous = work->progress;
    float progress = work->duration == 0.0f ? 1.0f : work->elapsed / work->duration;
    if (progress > 1.0f) {
      progress = 1.0f;
      for (float& s : work->step) s *= 1.0f - previous;
    }
    work->progress = progress;
    if (std::fabs(progress - 1.0f) <= kTiny) work->duration = -1.0f;
    const float k = elapsed * 60.0f;
    const float to[3] = {p[0] + work->step[0] * k, p[1] + work->step[1] * k, p[2] + work->step[2] * k};
    core::SetActorPosition(owner, to);
  }
  if (work->launchTime >= 0.0f && work->launchTime <= work->elapsed) {
    if (core::EntityMove* m = MoveOf(owner)) {
      m->gravity_scale = work->gravityScale;
      const float v[3] = {std::sin(work->turnYaw) * work->forwardSpeed, work->upwardSpeed,
                          std::cos(work->turnYaw) * work->forwardSpeed};
      m->SetVelocity(v, true);
    }
    work->launchTime = -1.0f;
  }
  if (owner->HasTag(kAirSteerTag)) {
    if (const auto* input = owner->FindComponent<ActorComponentForMoveInput>())
      behaviors::StartLocomotionStep(component, elapsed, input->input_level, input->input_angle, false, false);
  }
}

void SetUpHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work) {
  Character* owner = component->owner_character();
  work->climbDuration = 0.06666666f;
  if (core::EntityMove* m = MoveOf(owner)) {
    m->stopped &= static_cast<uint8_t>(~kMoveHold);
    // Switch A (ignore ground) and switch C (no wall contact through the climb).
    if (m->collision != nullptr) {
      m->collision->no_ground |= behaviors::kBehaviorSuspendBit;
      m->collision->SetWallSwitch(behaviors::kBehaviorSuspendBit, true);
    }
    m->config_flags |= behaviors::kJumpBits;
  }
  if (owner->status != nullptr) owner->status->SetStatusFlags(true, ActorStatus::kInvulnerableBehaviour);
  owner->StopTurn();
  if (auto* mode = GetTobrenExtraModeControl(owner)) mode->rocketFlightOn = 1;
}

bool LaunchHookingRocket(CharacterComponentForStateBehavior* component, float velocity[3], HookingRocketData* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (work->launched == 0) {
    if (!(work->launchSpeed > 0.0f) || m == nullptr) return true;
    float f[3];
    GetActorForwardAxis(owner, f);
    float pitch = PitchOf(f);
    if (pitch < work->lowerPitch) pitch = work->lowerPitch;
    if (pitch > work->upperPitch) pitch = work->upperPitch;
    const float yaw = std::atan2(f[0], f[2]);
    const float d[3] = {std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    for (int i = 0; i < 3; ++i) velocity[i] = d[i] * work->launchSpeed;
    m->stopped &= static_cast<uint8_t>(~kMoveHold);
    m->gravity_scale = owner->ScaleBySpeed(work->gravityLevel);
    m->SetVelocity(velocity, true);
    m->acceleration_model = 2;
    m->steer_direction[0] = m->steer_direction[1] = m->steer_direction[2] = 0.0f;
    m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->launchSpeed;
    m->steer_mode = 1;
    behaviors::SetBrake(m, work->glideBrake, work->glideBrake, 1);
    work->launched = 1;
    work->progress = 0.0f;
    return false;
  }
  if (m != nullptr) std::memcpy(velocity, m->world_velocity, sizeof(float) * 3);
  return false;
}

void SteerHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work) {
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (m == nullptr) return;
  const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
  if (input == nullptr || !(input->input_level > 0.0f)) {
    m->gravity_scale = owner->ScaleBySpeed(work->gravityLevel);
    return;
  }
  const float a = std::fabs(input->stick_angle);
  float t, g;
  if (a <= kHalfPi) {
    t = 1.0f - a / kHalfPi;
    g = work->gravityLevel + (work->gravityForward - work->gravityLevel) * t;
  } else {
    t = a / kHalfPi - 1.0f;
    g = work->gravityLevel + (work->gravityBackward - work->gravityLevel) * t;
  }
  m->gravity_scale = owner->ScaleBySpeed(g);
  const float turn = (1.0f - t) * work->turnRate;
  owner->AddYaw(input->stick_angle > 0.0f ? -turn : turn);
}

bool UpdateHookingRocket(CharacterComponentForStateBehavior* component, float elapsed, HookingRocketData* work) {
  if (work->launchSpeed == 0.0f) return false;
  Character* owner = component->owner_character();
  core::EntityMove* m = MoveOf(owner);
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (LaunchHookingRocket(component, v, work)) return false;
  owner->SetBodyPitch(PitchOf(v));
  SteerHookingRocket(component, work);
  work->climbElapsed += elapsed;
  if (work->climbDuration > 0.0f) {
    float ratio = work->climbElapsed / work->climbDuration;
    if (ratio > 1.0f) {
      ratio = 1.0f;
      work->climbElapsed = work->climbDuration = 0.0f;
      if (m != nullptr && m->collision != nullptr) m->collision->SetWallSwitch(behaviors::kBehaviorSuspendBit, false);
      if (owner->status != nullptr) owner->status->SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
      owner->SetControlFlag(kRocketClimbed, true);
    }
    float rise = 0.5f;
    if (m != nullptr && m->collision != nullptr) rise += m->collision->worker.radius + m->collision->worker.skin;
    owner->SetActorPositionY(owner->position()[1] + (ratio - work->progress) * rise);
    work->progress = ratio;
    return false;
  }
  if (owner->body_angles[0] > 0.0f && m != nullptr && m->collision != nullptr)
    m->collision->no_ground &= static_cast<uint8_t>(~behaviors::kBehaviorSuspendBit);
  if (owner->body_angles[0] > work->endPitch) return true;
  if (m != nullptr && m->speed < work->endSpeed) return true;
  if ((work->wallFlags & HookingRocketData::kWallHit) == 0 && m != nullptr && m->collision != nullptr &&
      m->collision->worker.wall_categories != 0) {
    const float* n = m->collision->worker.wall_normal;
    if (n[1] < -0.70710677f) return true;
    work->wallFlags |= HookingRocketData::kWallHit;
    work->wallYaw = std::atan2(n[0], n[2]);
  }
  return false;
}

void EndHookingRocket(CharacterComponentForStateBehavior* component, HookingRocketData* work) {
  (void)work;
  Character* owner = component->owner_character();
  owner->SetControlFlag(kRocketClimbed, false);
  owner->StartBodyPitchTurn(0.0f, 10.0f);
  if (owner->status != nullptr) owner->status->SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
  if (core::EntityMove* m = MoveOf(owner); m != nullptr && m->collision != nullptr) {
    m->collision->no_ground &= static_cast<uint8_t>(~behaviors::kBehaviorSuspendBit);
    m->collision->SetWallSwitch(behaviors::kBehaviorSuspendBit, false);
  }
  if (auto* mode = GetTobrenExtraModeControl(owner)) mode->rocketFlightOn = 0;
}

}  // namespace app::actor
