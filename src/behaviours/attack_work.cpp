#include "behaviours/attack_work.h"

#include <cmath>
#include <cstring>

#include "actors/attack_tables.h"
#include "actors/target_search.h"
#include "behaviours/behavior_support.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_3d.h"
#include "collision/collision_shape_box.h"
#include "collision/collision_shape_group.h"
#include "collision/collision_shape_sphere.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"

namespace app::actor {

using namespace behaviors;
using Homing = CharacterComponentForAttackHoming;

namespace {
constexpr float kReversedAngle = 2.0943952f;  // 2 pi / 3

Character* Owner(CharacterComponentForBattleStateBehavior* c) { return c->owner_character(); }

float LoadF32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

Actor* FindActor(uint32_t id) {
  if (id == 0) return nullptr;
  auto* a = static_cast<Actor*>(core::FindActorById(id));
  return a != nullptr && a->HasTypeName(Actor::kTypeHash) ? a : nullptr;
}

// The middle of the target's move capsule above its position, turned by its rotation.
void RaisedByCapsule(const Actor* target, float out[3]) {
  const float* p = target->position();
  out[0] = p[0], out[1] = p[1], out[2] = p[2];
  const core::EntityMove* move = MoveOf(target);
  if (move == nullptr || move->collision == nullptr) return;
  const auto& w = move->collision->worker;
  const float up = (2.0f * w.radius + w.height) * 0.5f;
  float r[9];
  core::GetRotationMatrix(target, r, false);
  // Row-major: the column 1 is the rotated up axis.
  out[0] += r[1] * up;
  out[1] += r[4] * up;
  out[2] += r[7] * up;
}

void ForwardAxis(const Actor* a, float out[3]) { GetActorForwardAxis(a, out); }

void SetMoveHold(const Actor* a, bool on) {
  core::EntityMove* m = MoveOf(a);
  if (m == nullptr) return;
  m->stopped = on ? static_cast<uint8_t>(m->stopped | kMoveHoldLunge) : static_cast<uint8_t>(m->stopped & ~kMoveHoldLunge);
}

bool InputHeld(const ActorComponentForMoveInput* input) { return input != nullptr && input->input_level > 0.0f; }
}  // namespace

float behaviors::BodyRadiusOfMove(const Actor* actor) {
  const core::EntityMove* m = MoveOf(actor);
  if (m == nullptr) return 0.0f;
  float r = 0.0f;
  if (m->collision != nullptr) r = m->collision->worker.radius + m->collision->worker.skin;
  if (m->contact != nullptr && m->contact->radius > r) r = m->contact->radius;
  return r;
}

AttackRecordView ReadAttackRecord(Character* owner, uint32_t attack_id) {
  AttackRecordView v;
  if (owner == nullptr) return v;
  uint32_t size = 0;
  const auto* rec = static_cast<const uint8_t*>(owner->FindAttackRecord(attack_id, &size));
  // An entry too short for the fields read below counts as absent.
  if (rec == nullptr || size < AttackRecordView::kSize) return v;
  v.present = true;
  v.word0 = LoadF32(rec);
  v.distance_a = LoadF32(rec + 0x04);
  v.distance_b = LoadF32(rec + 0x08);
  v.distance_c = LoadF32(rec + 0x0C);
  v.cone = LoadF32(rec + 0x10);
  v.search_request = LoadU32(rec + 0x14);
  v.search_a = LoadF32(rec + 0x18);
  v.search_b = LoadF32(rec + 0x1C);
  v.max_lunge = LoadF32(rec + 0x20);
  v.stop_distance = LoadF32(rec + 0x24);
  v.turn_angle = LoadF32(rec + 0x28);
  v.free_lunge = LoadF32(rec + 0x2C);
  v.flag_a = rec[0x30];
  v.fixed_lunge = rec[0x31];
  return v;
}

bool FindTargetShapePosition(uint32_t shape_id, float out[3]) {
  if (shape_id == 0) return false;
  auto* shape = static_cast<zk::CollisionShape3D*>(zk::CollisionChecker::FindShape(shape_id));
  if (shape == nullptr || !shape->IsEnabled() || shape->GetId() == 0) return false;
  if (shape->HasParentGroup() && !shape->GetParentGroup()->IsEnabled()) return false;
  shape->GetPosition(out);
  return true;
}

void SetUpAttackWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, bool continued,
                     bool keep_limit) {
  Character* owner = Owner(component);
  work->continued = continued ? 1 : 0;
  work->attackId = work->statusAttackId = 0;
  work->hitLanded = work->recordFlag = work->freeAxis = work->freeAxisOnly = 0;
  if (auto* action = owner->FindComponent<ActorComponentForAttackAction>()) {
    work->attackId = work->statusAttackId = action->attack_id;
    work->freeAxis = (action->request_bits & 1u) != 0 ? 1 : 0;
    work->freeAxisOnly = (action->request_bits & 3u) == 3u ? 1 : 0;
    work->recordFlag = ReadAttackRecord(owner, work->attackId).flag_a;
  }
  if (CharacterStatus* status = owner->character_status()) status->current_attack_id = work->statusAttackId;
  if (work->freeAxis != 0) {
    core::EntityMove* m = MoveOf(owner);
    if (work->freeAxisOnly == 0 && m != nullptr && m->collision != nullptr) m->collision->no_ground |= 0x04;
    if (!keep_limit) {
      if (auto* limiter = owner->FindComponent<CharacterComponentForActionLimiter>()) {
        // Count 2 of the limiter is the attack count.
        if (limiter->remaining[2] > 0) --limiter->remaining[2];
      }
    }
  }
  if (!continued) {
    work->targetActorId = work->targetShapeId = 0;
    work->hasTarget = 0;
    work->searchRequest = work->lastSearch = 0;
    float f[3];
    ForwardAxis(owner, f);
    for (int i = 0; i < 3; ++i) work->targetPoint[i] = 50.0f * f[i];
    if (auto* target = owner->FindComponent<ActorComponentForActionTarget>(); target != nullptr && target->has_target) {
      if (target->target_actor_id == 0) {
        std::memcpy(work->targetPoint, target->target_point, sizeof work->targetPoint);
      } else {
        work->targetActorId = target->target_actor_id;
        work->targetShapeId = target->target_shape_id;
      }
      work->hasTarget = 1;
    }
    RefreshAttackTarget(component, work);
  }
  work->openStates = work->armedStates = work->newStates = work->nextState = 0;
  work->nextChosen = work->nextReversed = work->statesEvaluated = 0;
  if (!continued) work->nextDirection = kNoDirection;
  if (auto* homing = owner->FindComponent<Homing>()) homing->Clear();
}

void UpdateAttackWork(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work) {
  Character* owner = Owner(component);
  if (const CharacterStatus* status = owner->character_status()) {
    for (uint32_t i = 0; i < status->landed_count(); ++i)
      if (status->landed(i).attack_id == status->current_attack_id) work->hitLanded = 1;
  }
  if (work->searchRequest != 0) {
    const AttackRecordView rec = ReadAttackRecord(owner, work->attackId);
    TargetSearchVolume volume{rec.distance_a, rec.distance_b, rec.distance_c, rec.cone};
    const float eye = owner->eye_height > 0.0f ? owner->eye_height : 1.5f;
    float direction[3];
    const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
    bool searched = false;
    if (InputHeld(input)) {
      direction[0] = std::sin(input->input_world_yaw);
      direction[1] = 0.0f;
      direction[2] = std::cos(input->input_world_yaw);
    } else {
      ForwardAxis(owner, direction);
      auto* target = owner->FindComponent<ActorComponentForActionTarget>();
      if (target != nullptr && target->has_target) {
        searched = true;
        if (target->target_actor_id == 0) {
          std::memcpy(work->targetPoint, target->target_point, sizeof work->targetPoint);
          work->targetActorId = 0;
          work->hasTarget = 1;
        } else {
          TargetSearchVolume wide = volume;
          wide.cone = 3.14159265f;
          TargetSearchResult found;
          if (FindAimPoint(owner, work->searchRequest, direction, FindActor(target->target_actor_id), eye, 0, wide,
                           work->searchParamA, work->searchParamB, &found)) {
            std::memcpy(work->targetPoint, found.point, sizeof work->targetPoint);
            work->targetShapeId = found.shape_id;
            work->targetActorId = target->target_actor_id;
            work->hasTarget = 1;
          }
        }
      }
    }
    if (!searched) {
      TargetSearchResult found;
      if (FindAttackTarget(owner, work->searchRequest, direction, eye, 0, volume, work->searchParamA,
                           work->searchParamB, &found)) {
        work->targetActorId = found.actor_id;
        work->targetShapeId = found.shape_id;
        std::memcpy(work->targetPoint, found.point, sizeof work->targetPoint);
        work->hasTarget = 1;
      }
    }
    work->lastSearch = work->searchRequest;
  }
  work->searchRequest = 0;
  RefreshAttackTarget(component, work);
  RefreshAttackInput(component, work);
  UpdateAttackHoming(component, elapsed, work);
}

void RefreshAttackTarget(CharacterComponentForBattleStateBehavior* component, AttackWork* work) {
  if (work->hasTarget == 0) return;
  Character* owner = Owner(component);
  if (work->targetActorId == 0) {
    auto* target = owner->FindComponent<ActorComponentForActionTarget>();
    if (target != nullptr && target->has_target) {
      if (target->target_actor_id == 0) {
        std::memcpy(work->targetPoint, target->target_point, sizeof work->targetPoint);
      } else {
        work->targetActorId = target->target_actor_id;
        work->targetShapeId = target->target_shape_id;
      }
    }
  }
  if (work->targetActorId == 0) return;
  const Actor* target = FindActor(work->targetActorId);
  if (target == nullptr) return;  // a vanished target leaves the last point
  if (work->targetShapeId == 0) {
    if ((work->lastSearch & 0xFFFFu) == kTargetSearchKindCenter) {
      GetTargetCenter(owner, target, owner->position(), work->searchParamA, work->searchParamB, work->targetPoint);
    } else {
      RaisedByCapsule(target, work->targetPoint);
    }
  } else {
    float p[3];
    if (FindTargetShapePosition(work->targetShapeId, p)) std::memcpy(work->targetPoint, p, sizeof p);
  }
}

void SetAttackStateBit(CharacterComponentForBattleStateBehavior* component, AttackWork* work, uint32_t name,
                       bool open) {
  const auto* action = Owner(component)->FindComponent<ActorComponentForAttackAction>();
  if (action == nullptr) return;
  const uint32_t bit = 1u << AttackStateBitIndex(name);
  if (!open) {
    work->openStates &= ~bit;
    return;
  }
  if ((work->openStates & bit) != 0) return;
  work->newStates |= bit;
  work->armedStates |= bit;
  work->openStates |= bit;
  const uint32_t last = AttackStateGroupLast(name);
  if (last != kAttackStateCount && (action->requested_attack_state & (1u << last)) != 0) work->armedStates &= ~bit;
}

void RefreshAttackInput(CharacterComponentForBattleStateBehavior* component, AttackWork* work) {
  Character* owner = Owner(component);
  const auto* action = owner->FindComponent<ActorComponentForAttackAction>();
  if (action == nullptr || action->requested_attack_state == 0 || work->nextState != 0) return;
  if (work->openStates == 0) {
    work->statesEvaluated = 0;
    return;
  }
  for (uint32_t i = 0; i < kAttackStateCount; ++i) {
    const uint32_t bit = 1u << i;
    if ((work->newStates & bit) != 0 || (work->openStates & bit) == 0 || (action->requested_attack_state & bit) == 0)
      continue;
    if ((work->armedStates & bit) != 0) {
      work->nextState = AttackStateBitName(i);
      work->nextChosen = 1;
      work->nextReversed = 0;
      work->nextDirection = kNoDirection;
      const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
      if (InputHeld(input)) {
        work->nextDirection = input->input_world_yaw;
        if (std::fabs(input->input_angle) > kReversedAngle) work->nextReversed = 1;
      }
      break;
    }
    work->armedStates |= bit;
  }
  work->statesEvaluated = 1;
  work->newStates = 0;
}

void SetUpAttackHomingWork(CharacterComponentForBattleStateBehavior* component, AttackWork* work, float duration,
                           uint32_t kind) {
  Character* owner = Owner(component);
  auto* h = owner->FindComponent<Homing>();
  if (h == nullptr) return;
  h->suspended = h->started = 0;
  if (kind == 0) {
    h->ClearLunge();
    h->ClearTurn();
  } else if (kind == 1) {
    h->ClearLunge();
  } else if (kind == 2) {
    h->ClearTurn();
  } else {
    return;
  }
  const AttackRecordView rec = ReadAttackRecord(owner, work->attackId);
  const float turn_angle = rec.present ? rec.turn_angle : 0.0f;
  if (kind == 0 || kind == 1) {
    h->maxLunge = rec.present ? rec.max_lunge : 0.0f;
    h->stopDistance = rec.present ? rec.stop_distance : 0.0f;
    h->freeLunge = rec.present ? rec.free_lunge : 0.0f;
    h->fixedLunge = rec.present ? rec.fixed_lunge : 0;
  }
  if (kind == 0 || kind == 2) {
    h->turnRate = std::fabs(duration) > kTiny ? turn_angle / duration : turn_angle;
    h->turnDuration = duration;
    h->turnFlags |= Homing::kTurnRequested;
  }
  if (kind == 0 || kind == 1) {
    h->lungeDuration = duration;
    h->lungeFlags |= Homing::kLungeRequested;
  }
}

namespace {
// The horizontal (or, with free axes, full) unit direction from the owner to aim; length
// out; (0, 0, 1) and length 0 when within the tolerance.
void DirectionTo(const Actor* owner, const float aim[3], bool free_axis, float dir[3], float* length) {
  const float* p = owner->position();
  dir[0] = aim[0] - p[0];
  dir[1] = free_axis ? aim[1] - p[1] : 0.0f;
  dir[2] = aim[2] - p[2];
  const float l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (l <= kTiny) {
    dir[0] = 0.0f, dir[1] = 0.0f, dir[2] = 1.0f;
    *length = 0.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) dir[i] /= l;
  *length = l;
}

void HomingTurn(Character* owner, Homing* h, float elapsed, const float* aim, bool free_axis) {
  if ((h->turnFlags & Homing::kTurnRequested) != 0) {
    if (h->turnDuration <= 0.0f) return;
    h->started = 1;
    bool enabled = false;
    float yaw = owner->root_yaw();
    if (aim == nullptr) {
      const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
      if (InputHeld(input)) {
        yaw = input->input_world_yaw;
        enabled = h->turnRate != 0.0f;
      }
    } else {
      float d[3], l;
      DirectionTo(owner, aim, free_axis, d, &l);
      yaw = std::atan2(d[0], d[2]);
      enabled = h->turnRate != 0.0f;
    }
    h->turnTarget = yaw;
    h->turnFlags = enabled ? Homing::kTurning : 0;
  }
  if ((h->turnFlags & Homing::kTurning) == 0) return;
  if (h->turnDuration > 0.0f) h->turnElapsed += elapsed;
  if (h->turnDuration <= h->turnElapsed) h->turnFlags &= static_cast<uint8_t>(~Homing::kTurning);
  const float left = owner->TurnToward(Wrap(h->turnTarget + h->yawOffset), elapsed * h->turnRate);
  if (std::fabs(left) <= kTiny) h->turnFlags &= static_cast<uint8_t>(~Homing::kTurning);
}

void HomingLunge(Character* owner, Homing* h, float elapsed, const float* aim, const Actor* target_actor,
                 uint32_t target_shape, bool free_axis) {
  if ((h->lungeFlags & Homing::kLungeRequested) != 0) {
    if (h->lungeDuration <= 0.0f) return;
    h->stopRange = h->stopDistance;
    h->started = 1;
    float dir[3];
    if (aim == nullptr) {
      float yaw = owner->root_yaw();
      const auto* input = owner->FindComponent<ActorComponentForMoveInput>();
      if (InputHeld(input)) yaw = input->input_world_yaw;
      dir[0] = std::sin(yaw), dir[1] = 0.0f, dir[2] = std::cos(yaw);
      h->lungeLength = h->freeLunge;
      h->stopRange = 0.0f;
    } else {
      h->stopRange = h->stopDistance + BodyRadiusOfMove(owner);
      if (target_actor != nullptr) {
        h->stopRange += BodyRadiusOfMove(target_actor);
      } else if (target_shape != 0) {
        if (auto* shape = zk::CollisionChecker::FindShape(target_shape)) {
          if (shape->GetKind() == zk::kShapeSphere) {
            h->stopRange += static_cast<zk::CollisionShapeSphere*>(shape)->GetRadius();
          } else if (shape->GetKind() == zk::kShapeBox) {
            const float* e = static_cast<zk::CollisionShapeBox*>(shape)->GetHalfExtents();
            h->stopRange += std::fmin(e[0], std::fmin(e[1], e[2]));
          }
        }
      }
      float length;
      DirectionTo(owner, aim, free_axis, dir, &length);
      h->lungeLength = h->maxLunge;
      if (h->fixedLunge == 0 && length - h->stopRange <= h->maxLunge) h->lungeLength = length - h->stopRange;
      h->stopRange = target_actor == nullptr && target_shape == 0 ? 0.0f : h->stopRange * h->stopRange;
    }
    std::memcpy(h->lungeDirection, dir, sizeof dir);
    if (h->lungeLength > 0.0f) {
      h->lungeFlags |= Homing::kLunging;
      SetMoveHold(owner, true);
    } else {
      h->lungeFlags &= static_cast<uint8_t>(~Homing::kLunging);
      h->lungeLength = 0.0f;
    }
    h->lungeFlags &= static_cast<uint8_t>(~Homing::kLungeRequested);
  }
  if ((h->lungeFlags & Homing::kLunging) == 0) return;
  float t = 1.0f;
  if (h->lungeDuration > 0.0f) {
    h->lungeElapsed += elapsed;
    t = h->lungeElapsed / h->lungeDuration;
  }
  if (!(h->lungeDuration > 0.0f) || !(t < 1.0f)) {
    t = 1.0f;
    h->lungeFlags &= static_cast<uint8_t>(~Homing::kLunging);
    SetMoveHold(owner, false);
  }
  if (h->stopRange > 0.0f && aim != nullptr) {
    const float* p = owner->position();
    const float dx = aim[0] - p[0], dy = aim[1] - p[1], dz = aim[2] - p[2];
    if (dx * dx + dy * dy + dz * dz <= h->stopRange) {
      h->lungeFlags = static_cast<uint8_t>((h->lungeFlags & ~Homing::kLunging) | Homing::kArrived);
      SetMoveHold(owner, false);
      return;
    }
  }
  const float u = 2.0f * t;
  const float s = u < 1.0f ? h->lungeLength * 0.5f * u * u * u
                           : h->lungeLength * 0.5f * ((u - 2.0f) * (u - 2.0f) * (u - 2.0f) + 2.0f);
  const float step = s - h->lungeDone;
  const float* p = owner->position();
  const float next[3] = {p[0] + h->lungeDirection[0] * step, p[1] + h->lungeDirection[1] * step,
                         p[2] + h->lungeDirection[2] * step};
  core::SetActorPosition(owner, next);
  h->lungeDone = s;
  core::EntityMove* m = MoveOf(owner);
  if (m != nullptr && m->collision != nullptr && !free_axis &&
      !owner->HasTypeName(qor::util::NameHashConst("app::actor::PlayableCharacter"))) {
    // The step is a placement, not a velocity: the collision sweep treats it as a warp.
    m->collision->warp_pending = 1;
  }
}
}  // namespace

void UpdateAttackHoming(CharacterComponentForBattleStateBehavior* component, float elapsed, AttackWork* work) {
  Character* owner = Owner(component);
  auto* h = owner->FindComponent<Homing>();
  if (h == nullptr || h->suspended != 0) return;
  float aim_storage[3];
  const float* aim = nullptr;
  const Actor* target_actor = nullptr;
  uint32_t target_shape = 0;
  const bool none = (h->started != 0 && h->stopRange <= 0.0f) || work->hasTarget == 0;
  if (!none) {
    target_actor = FindActor(work->targetActorId);
    if (target_actor != nullptr) {
      std::memcpy(aim_storage, target_actor->position(), sizeof aim_storage);
    } else if (FindTargetShapePosition(work->targetShapeId, aim_storage)) {
      target_shape = work->targetShapeId;
    } else {
      std::memcpy(aim_storage, work->targetPoint, sizeof aim_storage);
    }
    aim = aim_storage;
  }
  HomingLunge(owner, h, elapsed, aim, target_actor, target_shape, work->freeAxis != 0);
  HomingTurn(owner, h, elapsed, aim, work->freeAxis != 0);
}

void ResetAttackComponent(CharacterComponentForBattleStateBehavior* component) {
  Character* owner = Owner(component);
  SetMoveHold(owner, false);
  if (auto* h = owner->FindComponent<Homing>()) h->Clear();
}

void EndAttackWork(CharacterComponentForBattleStateBehavior* component, AttackWork*) {
  Character* owner = Owner(component);
  if (core::EntityMove* m = MoveOf(owner)) m->DetachContact();
  ResetAttackComponent(component);
  if (CharacterStatus* status = owner->character_status()) status->current_attack_id = 0;
}

bool GetAttackWorkTargetPosition(CharacterComponentForBattleStateBehavior*, float out[3], const AttackWork* work) {
  std::memcpy(out, work->targetPoint, 3 * sizeof(float));
  return work->hasTarget != 0;
}

bool UpdateApproachAttack(CharacterComponentForBattleStateBehavior* component, ApproachAttackWork* work,
                          float elapsed) {
  Character* owner = Owner(component);
  const float frames = elapsed * 60.0f;
  UpdateAttackWork(component, elapsed, work);
  if (work->active == 0) return false;
  core::EntityMove* m = MoveOf(owner);
  if (work->started == 0) {
    if (m != nullptr) {
      const float v[3] = {0.0f, 0.0f, work->startSpeed};
      m->SetVelocity(v, false);
      SetBrake(m, work->drag, work->drag, 3);
    }
    work->started = 1;
    work->result = 0;
  }
  const float* p = owner->position();
  bool near = false;
  float heading;
  if (work->hasTarget != 0) {
    const float dx = work->targetPoint[0] - p[0], dy = work->targetPoint[1] - p[1], dz = work->targetPoint[2] - p[2];
    near = dx * dx + dy * dy + dz * dz <= work->arriveDistanceSquared;
    heading = std::atan2(dx, dz);
  } else {
    float f[3];
    ForwardAxis(owner, f);
    heading = std::atan2(f[0], f[2]);
  }
  const float diff = FoldedDifference(owner->root_yaw(), heading);
  if (std::fabs(diff) > work->maxAngle) {
    work->result = 2;
    return true;
  }
  if (near) {
    work->result = 3;
    return true;
  }
  if (m != nullptr) {
    m->steer_direction[0] = 0.0f, m->steer_direction[1] = 0.0f, m->steer_direction[2] = work->approachAcceleration;
    m->max_speed[0] = m->max_speed[1] = m->max_speed[2] = work->approachSpeed;
    m->acceleration_model = 3;
    m->steer_mode = 1;
    SetBrake(m, work->drag, FormValue(owner, kFormVerticalBrake), 3);
  }
  const float limit = frames * work->turnPerFrame;
  owner->AddYaw(diff > limit ? limit : (diff < -limit ? -limit : diff));
  work->frames += frames;
  if (work->frameLimit > 0.0f && work->frames >= work->frameLimit) {
    work->result = 1;
    return true;
  }
  return false;
}

}  // namespace app::actor
