#include "behaviours/locomotion/cling_movement.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "behaviours/behavior_support.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor {
const zk::TypeTag BehaviorWorkForClingMove::kTypeTag{"BehaviorWorkForClingMove"};
const zk::TypeTag BehaviorWorkForClingStart::kTypeTag{"BehaviorWorkForClingStart"};
const zk::TypeTag BehaviorWorkForClingTurn::kTypeTag{"BehaviorWorkForClingTurn"};
const zk::TypeTag BehaviorWorkForClingJump::kTypeTag{"BehaviorWorkForClingJump"};
const zk::TypeTag BehaviorWorkForClingCancelClimb::kTypeTag{"BehaviorWorkForClingCancelClimb"};
const zk::TypeTag BehaviorWorkForClingCancelFall::kTypeTag{"BehaviorWorkForClingCancelFall"};
}  // namespace app::actor

namespace app::actor::behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Move = BehaviorWorkForClingMove;

// At most this many carry-overs onto neighbouring edges in one walk: the neighbours come
// from collision data, so nothing else bounds the loop.
constexpr int kMaxCarryOvers = 16;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The margin of the look-ups: the probe height plus 0.01.
float ClingMargin(const Character* c) { return ProbeHeight(c) + 0.01f; }

void ClearPoint(ClingPoint* cp) { *cp = ClingPoint{}; }
}  // namespace

ActorTerrainDetector* DetectorOf(const Character* c) {
  ActorComponent* d = c->GetComponent(ActorTerrainDetector::kRoleKey);
  return d != nullptr && d->IsA(&ActorTerrainDetector::kTypeTag) ? static_cast<ActorTerrainDetector*>(d) : nullptr;
}

float ProbeHeight(const Character* c) {
  const core::EntityMove* m = MoveOf(c);
  if (m != nullptr && m->collision != nullptr) return m->collision->worker.radius + m->collision->worker.skin;
  return BodyRadiusOf(c);
}

float EdgeLean(const float e[3]) {
  const float h2 = e[0] * e[0] + e[2] * e[2];
  if (!(h2 > kTiny)) return 0.5f;
  return 0.5f - 0.5f * std::atan2(e[1], std::sqrt(h2)) / kClingLeanSlope;
}

void FindClingPoint(Component* component, ClingPoint* out, float position[3], float margin) {
  const ActorTerrainDetector* d = DetectorOf(component->owner_character());
  if (d == nullptr || d->cling_valid == 0) {
    ClearPoint(out);
    return;
  }
  out->side = d->EvaluateClingEdge(&out->negativeEnd, &out->positiveEnd, out->edgeDirection, &out->edgeLength);
  WalkClingEdge(component, out, position, margin, 0.0f);
}

void WalkClingEdge(Component* component, ClingPoint* cp, float position[3], float margin, float distance) {
  cp->reachedNegative = cp->reachedPositive = cp->lost = 0;
  const float m = margin + 0.01f;
  ActorTerrainDetector* d = DetectorOf(component->owner_character());
  if (d == nullptr || d->cling_valid == 0) return;
  if (std::fabs(distance) <= kTiny) {
    const float* start = d->cling_point[cp->side & 1u];
    const float rel[3] = {position[0] - start[0], position[1] - start[1], position[2] - start[2]};
    float t = Dot(cp->edgeDirection, rel);
    if (t > cp->edgeLength - m && cp->positiveEnd != ActorTerrainDetector::kEndContinues) cp->reachedPositive = 1;
    if (t < m && cp->negativeEnd != ActorTerrainDetector::kEndContinues) cp->reachedNegative = 1;
    if (cp->reachedNegative != 0 && cp->reachedPositive == 0) t = std::min(margin, cp->edgeLength);
    if (cp->reachedPositive != 0 && cp->reachedNegative == 0) t = std::max(cp->edgeLength - margin, 0.0f);
    for (int i = 0; i < 3; ++i) position[i] = start[i] + cp->edgeDirection[i] * t;
    return;
  }
  const bool positive = distance > 0.0f;
  float remaining = std::fabs(distance);
  for (int carried = 0; remaining > 0.0f; ++carried) {
    if (carried > kMaxCarryOvers) {
      cp->lost = 1;
      return;
    }
    float dir[3];
    for (int i = 0; i < 3; ++i) dir[i] = positive ? cp->edgeDirection[i] : -cp->edgeDirection[i];
    const uint32_t kind = positive ? cp->positiveEnd : cp->negativeEnd;
    const uint32_t s = positive ? (cp->side & 1u) : 1u - (cp->side & 1u);
    const float* start = d->cling_point[s];
    const float rel[3] = {position[0] - start[0], position[1] - start[1], position[2] - start[2]};
    const float t = Dot(dir, rel) + remaining;
    const bool continues = kind == ActorTerrainDetector::kEndContinues;
    const float limit = continues ? cp->edgeLength : cp->edgeLength - m;
    const uint32_t ahead_end = s == 0 ? 1u : 0u;
    if (!d->HasClingPointChanged(ahead_end) && t > limit) {
      cp->lost = 1;
      return;
    }
    if (!continues) {
      if (t <= limit) {
        for (int i = 0; i < 3; ++i) position[i] = start[i] + dir[i] * t;
        return;
      }
      const float* ahead = d->cling_point[ahead_end];
      const uint32_t behind = positive ? cp->negativeEnd : cp->positiveEnd;
      const float to_ahead[3] = {ahead[0] - position[0], ahead[1] - position[1], ahead[2] - position[2]};
      const float room = behind != ActorTerrainDetector::kEndContinues ? cp->edgeLength - m : cp->edgeLength;
      if (Dot(dir, to_ahead) + remaining <= room) {
        const float at = std::max(cp->edgeLength - margin, 0.0f);
        for (int i = 0; i < 3; ++i) position[i] = start[i] + dir[i] * at;
      }
      if (positive) {
        cp->reachedPositive = 1;
      } else {
        cp->reachedNegative = 1;
      }
      return;
    }
    if (t <= limit) {
      for (int i = 0; i < 3; ++i) position[i] = start[i] + dir[i] * t;
      return;
    }
    // Carry over onto the neighbour with what is left: the way past this edge's end (not
    // the way walked to reach it, which would walk the neighbour by the wrong amount).
    for (int i = 0; i < 3; ++i) position[i] = start[i] + dir[i] * cp->edgeLength;
    remaining = t - cp->edgeLength;
    d->CommitClingPoint(ahead_end);
    cp->side = d->EvaluateClingEdge(&cp->negativeEnd, &cp->positiveEnd, cp->edgeDirection, &cp->edgeLength);
  }
}

void RefreshClingEdge(Component* component, ClingPoint* cp) {
  Character* c = component->owner_character();
  const core::EntityMove* m = MoveOf(c);
  ActorTerrainDetector* d = DetectorOf(c);
  if (m == nullptr || d == nullptr) return;
  const float r = m->collision != nullptr ? m->collision->worker.radius + m->collision->worker.skin : BodyRadiusOf(c);
  if (d->ProbeWalls(r + 0.01f, r, &cp->positiveEnd, &cp->negativeEnd)) {
    const float* a = d->cling_point[0];
    const float* b = d->cling_point[1];
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    cp->edgeLength = std::sqrt(Dot(e, e));
  }
}

void BlendClingLean(Component* component, bool immediate, const float edge[3], float elapsed, float blend_seconds) {
  Character* c = component->owner_character();
  const float target = EdgeLean(edge);
  if (immediate || (blend_seconds >= 0.0f && blend_seconds < kTiny)) {
    c->lean_level = target;
    return;
  }
  const float rate = std::clamp(blend_seconds < 0.0f ? elapsed / 0.16666666f : elapsed / blend_seconds, 0.0f, 1.0f);
  const float step = rate * (target - c->lean_level);
  c->lean_level = std::fabs(step) <= kTiny ? target : c->lean_level + step;
}

qor::node::ControlNode* ClingAnchorNode(Character* c, float position[3]) {
  qor::node::ControlNode* node = c->FindBoneNode(kClingHoldBone);
  if (node == nullptr || node == &c->control_node) {
    for (int i = 0; i < 3; ++i) position[i] = c->position()[i];
    return &c->control_node;
  }
  for (int i = 0; i < 3; ++i) position[i] = node->world->m[i][3];
  return node;
}

void ClingSetUpMove(Character* c, qor::node::ControlNode* node, const float point[3], bool freeze) {
  c->cling_anchor_node = node;
  for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = point[i];
  core::EntityMove* m = MoveOf(c);
  if (m == nullptr) return;
  if (freeze) m->stopped |= kMoveHoldCling;
  if (m->collision != nullptr) {
    core::EntityMoveCollision* col = m->collision;
    col->SetLandingSwitch(kCollisionSwitchBit, true);
    col->centre_offset[0] = 0.0f;
    col->centre_offset[1] = 0.0f;
    col->centre_offset[2] = -(col->worker.radius + col->worker.skin) - 0.1f;
  }
  m->config_flags |= kJumpBits;
}

void ClingAnchorOff(Component* component) { component->owner_character()->cling_anchor_node = nullptr; }

void BeginClingMove(Component* component) {
  Character* c = component->owner_character();
  float position[3];
  qor::node::ControlNode* node = ClingAnchorNode(c, position);
  Component::BehaviorWorkBase* old = component->primary_work;
  if (old != nullptr && old->IsA(&Move::kTypeTag)) {
    component->keep_primary_work = 1;
  } else {
    ClingPoint cp;
    if (old != nullptr && old->IsA(&BehaviorWorkForClingStart::kTypeTag)) {
      cp = static_cast<BehaviorWorkForClingStart*>(old)->clingPoint;
    } else if (old != nullptr && old->IsA(&BehaviorWorkForClingTurn::kTypeTag)) {
      cp = static_cast<BehaviorWorkForClingTurn*>(old)->clingPoint;
    } else if (old != nullptr && old->IsA(&BehaviorWorkForClingJump::kTypeTag)) {
      cp = static_cast<BehaviorWorkForClingJump*>(old)->move.clingPoint;
    } else {
      FindClingPoint(component, &cp, position, ClingMargin(c));
    }
    Move* work = new (component->work_area()) Move();
    work->clingPoint = cp;
    component->primary_work = work;
    component->keep_primary_work = 1;
  }
  ClingSetUpMove(c, node, position, true);
  c->gait_level = 0.0f;
  c->lean_level = 0.5f;
  if (const ActorTerrainDetector* d = DetectorOf(c)) {
    const float e[3] = {d->cling_point[1][0] - d->cling_point[0][0], d->cling_point[1][1] - d->cling_point[0][1],
                        d->cling_point[1][2] - d->cling_point[0][2]};
    c->lean_level = EdgeLean(e);
  }
}

void UpdateClingMove(Component* component, Move* work, float elapsed, bool commit) {
  Character* c = component->owner_character();
  ClingPoint& cp = work->clingPoint;
  RefreshClingEdge(component, &cp);
  work->moveFlags &= static_cast<uint8_t>(~(Move::kInputBackward | Move::kInputForward));
  bool corner = false, sideways = false, idle = true;
  const auto* input = c->FindComponent<ActorComponentForMoveInput>();
  const float magnitude = input != nullptr ? input->input_level : 0.0f;
  const bool positive_before = (work->moveFlags & Move::kPositive) != 0;
  if (std::fabs(magnitude) <= kTiny) {
    if ((work->moveFlags & Move::kStarting) != 0) {
      idle = false;
      corner = positive_before ? cp.reachedPositive != 0 : cp.reachedNegative != 0;
    }
  } else {
    const float rel = input->stick_angle;
    if (std::fabs(rel) > 2.6179938f) {
      work->moveFlags = static_cast<uint8_t>((work->moveFlags | Move::kInputBackward) & ~Move::kPositive);
    } else if (std::fabs(rel) < 0.5235988f) {
      work->moveFlags = static_cast<uint8_t>((work->moveFlags | Move::kInputForward) & ~Move::kPositive);
    } else {
      sideways = true;
      idle = false;
      if (rel <= 0.0f) {
        work->moveFlags &= static_cast<uint8_t>(~Move::kPositive);
        corner = cp.reachedNegative != 0;
      } else {
        work->moveFlags |= Move::kPositive;
        corner = cp.reachedPositive != 0;
      }
    }
  }
  const bool positive = (work->moveFlags & Move::kPositive) != 0;
  ActorTerrainDetector* d = DetectorOf(c);
  float anchor[3];
  if (c->cling_anchor_node != nullptr && c->cling_anchor_node != &c->control_node) {
    for (int i = 0; i < 3; ++i) anchor[i] = c->cling_anchor_node->world->m[i][3];
  } else {
    for (int i = 0; i < 3; ++i) anchor[i] = c->position()[i];
  }
  work->cornerRequest = Move::kNoCorner;
  if (corner && sideways) {
    if (!positive && cp.reachedNegative != 0) {
      if (cp.negativeEnd == ActorTerrainDetector::kEndOuterCorner) work->cornerRequest = Move::kNegativeOuter;
      if (cp.negativeEnd == ActorTerrainDetector::kEndInnerCorner) work->cornerRequest = Move::kNegativeInner;
    } else if (positive && cp.reachedPositive != 0) {
      if (cp.positiveEnd == ActorTerrainDetector::kEndOuterCorner) work->cornerRequest = Move::kPositiveOuter;
      if (cp.positiveEnd == ActorTerrainDetector::kEndInnerCorner) work->cornerRequest = Move::kPositiveInner;
    }
  }
  const bool use_margin = d != nullptr && d->NeedsClingMargin(positive, cp.negativeEnd, cp.positiveEnd);
  bool stopped = idle;
  if (corner && sideways && work->cornerRequest == Move::kNoCorner) {
    // A plain end: reach over to a candidate beyond it, else stop.
    const uint32_t s = positive ? (cp.side & 1u) : 1u - (cp.side & 1u);
    uint8_t same = 0;
    if (d != nullptr && d->TryClingPoint(anchor, s == 0 ? 1u : 0u, &same)) {
      FindClingPoint(component, &cp, anchor, 0.0f);
      if (same != 0) d->ResetProbes();
      RefreshClingEdge(component, &cp);
    } else {
      stopped = true;
    }
  } else if (corner) {
    stopped = true;
  }
  if (!stopped) {
    float speed = 0.0f, blend = 0.0f;
    if ((work->moveFlags & Move::kMoving) != 0) {
      blend = InputBlend(magnitude);
      speed = Character::GetClingSpeed(blend) * elapsed;
    }
    if ((work->moveFlags & Move::kStarting) != 0) {
      float progress = 1.0f;
      if (const auto* anim = static_cast<const core::EntityAnimation*>(c->animation)) {
        const core::EntityAnimation::AnimationSet* set = anim->current();
        if (set != nullptr && !set->layers.empty() && set->layers[0] != nullptr && set->layers[0]->has_motion())
          progress = std::min(set->layers[0]->FractionOfMotion(set->layers[0]->position) * 1.3333334f, 1.0f);
      }
      // Without a motion the first step counts as played.
      speed *= progress;
      if (progress >= 1.0f) work->moveFlags &= static_cast<uint8_t>(~Move::kStarting);
    }
    const float margin = use_margin ? ClingMargin(c) : 0.0f;
    if (std::fabs(speed) > kTiny) WalkClingEdge(component, &cp, anchor, margin, positive ? speed : -speed);
    if ((work->moveFlags & Move::kMoving) != 0 && commit) {
      for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = anchor[i];
    }
    if (cp.lost == 0) {
      if ((work->moveFlags & Move::kMoving) == 0) work->moveFlags |= Move::kStarting;
      work->moveFlags |= Move::kMoving;
      work->targetGaitLevel = blend;
    } else {
      // Lost: no step is taken, so the gait goes back to standing.
      work->moveFlags &= static_cast<uint8_t>(~(Move::kStarting | Move::kMoving));
      work->targetGaitLevel = 0.0f;
      const uint32_t s = positive ? (cp.side & 1u) : 1u - (cp.side & 1u);
      if (d != nullptr && d->HasClingPointChanged(s == 0 ? 1u : 0u)) cp.lost = 0;
    }
  } else {
    work->moveFlags = static_cast<uint8_t>((work->moveFlags & ~Move::kWasMoving) |
                                           ((work->moveFlags & Move::kMoving) != 0 ? Move::kWasMoving : 0));
    work->moveFlags &= static_cast<uint8_t>(~(Move::kStarting | Move::kMoving));
    work->targetGaitLevel = 0.0f;
  }
  if (d != nullptr) {
    SetActorYaw(c, std::atan2(-d->cling_normal[0], -d->cling_normal[2]));
    const float e[3] = {d->cling_point[1][0] - d->cling_point[0][0], d->cling_point[1][1] - d->cling_point[0][1],
                        d->cling_point[1][2] - d->cling_point[0][2]};
    BlendClingLean(component, false, e, elapsed, -1.0f);
  }
  EaseBlend(&c->gait_level, work->targetGaitLevel, elapsed);
}

}  // namespace app::actor::behaviors
