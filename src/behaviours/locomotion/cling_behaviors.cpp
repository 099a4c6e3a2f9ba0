#include "behaviours/locomotion/cling_behaviors.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/behavior_block.h"
#include "behaviours/behavior_support.h"
#include "behaviours/primary_work.h"
#include "behaviours/locomotion/cling_movement.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/locomotion_form.h"
#include "behaviours/locomotion/locomotion_steps.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "characters/character_component.h"
#include "entity/move/entity_move_collision.h"

namespace app::actor::behaviors {

namespace {
using Component = CharacterComponentForStateBehavior;
using Move = BehaviorWorkForClingMove;
using Start = BehaviorWorkForClingStart;
using Turn = BehaviorWorkForClingTurn;
using Jump = BehaviorWorkForClingJump;
using Climb = BehaviorWorkForClingCancelClimb;
using Fall = BehaviorWorkForClingCancelFall;


float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Unit(float v[3]) {
  const float l = std::sqrt(Dot(v, v));
  if (l > kTiny) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
}
void EdgeVector(const ActorTerrainDetector* d, float e[3]) {
  for (int i = 0; i < 3; ++i) e[i] = d != nullptr ? d->cling_point[1][i] - d->cling_point[0][i] : 0.0f;
}
float WallYaw(const float n[3]) { return std::atan2(-n[0], -n[2]); }

void SetOffset(core::EntityMove* m, float z) {
  if (m == nullptr || m->collision == nullptr) return;
  m->collision->centre_offset[0] = 0.0f;
  m->collision->centre_offset[1] = 0.0f;
  m->collision->centre_offset[2] = z;
}
float StandOff(const core::EntityMove* m) {
  return m != nullptr && m->collision != nullptr ? -(m->collision->worker.radius + m->collision->worker.skin) - 0.1f
                                                 : 0.0f;
}
void ClearLandingSwitch(core::EntityMove* m) {
  if (m != nullptr && m->collision != nullptr) m->collision->SetLandingSwitch(kCollisionSwitchBit, false);
}
void Stop(core::EntityMove* m) {
  if (m == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
}

void ClingExit(Component* component) { ClingAnchorOff(component); }

// CLING_START ------------------------------------------------------------------------

bool ClingStartStep(Component* component, float step) {
  Start* w = PrimaryAs<Start>(component);
  if (w == nullptr) return false;
  Character* c = component->owner_character();
  RefreshClingEdge(component, &w->clingPoint);
  w->elapsed += step;
  const ActorTerrainDetector* d = DetectorOf(c);
  const float wall = d != nullptr ? WallYaw(d->cling_normal) : w->startYaw;
  if (w->elapsed >= w->duration) {
    for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = w->targetPoint[i];
    SetActorYaw(c, wall);
    return true;
  }
  const float t = w->elapsed / w->duration;
  for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = w->startPoint[i] + (w->targetPoint[i] - w->startPoint[i]) * t;
  SetActorYaw(c, w->startYaw + t * FoldedDifference(w->startYaw, wall));
  float e[3];
  EdgeVector(d, e);
  BlendClingLean(component, false, e, step, -1.0f);
  return false;
}

// CLING_MOVE_LOOP / CLING_MOVE_STOP ---------------------------------------------------

template <bool kCommit>
bool ClingMoveStep(Component* component, float step) {
  if (Move* w = PrimaryAs<Move>(component)) UpdateClingMove(component, w, step, kCommit);
  return false;
}

// CLING_CORNER_TURN -------------------------------------------------------------------

bool CornerTurnStep(Component* component, float step) {
  Turn* w = PrimaryAs<Turn>(component);
  Character* c = component->owner_character();
  ActorTerrainDetector* d = DetectorOf(c);
  if (w == nullptr || d == nullptr) return false;
  RefreshClingEdge(component, &w->clingPoint);
  const auto* input = c->FindComponent<ActorComponentForMoveInput>();
  const bool held = input != nullptr && std::fabs(input->input_level) > kTiny;
  w->flags = static_cast<uint8_t>((w->flags & ~Turn::kInputHeld) | (held ? Turn::kInputHeld : 0));
  const bool own = (w->flags & Turn::kOwnSide) != 0;
  const uint32_t s = own ? (w->clingPoint.side & 1u) : 1u - (w->clingPoint.side & 1u);
  float a[3], b[3], nrm[3];
  for (int i = 0; i < 3; ++i) a[i] = d->cling_point[s][i], b[i] = d->far_point[s][i], nrm[i] = d->far_normal[s][i];
  const float probe = ProbeHeight(c);
  float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  Unit(ab);

  if ((w->flags & Turn::kFinished) == 0) {
    float t = 0.0f;
    bool ran = false;
    float anchor[3] = {}, lean[3] = {};
    float blend_seconds = 0.0f;
    // The slide runs first; a crossing that arrived during it waits until it is over (a
    // crossing that restarted its time on every step of an unfinished slide would leave
    // the slide, and so itself, never finished).
    if (w->slideDuration > 0.0f) {
      ran = true;
      w->slideElapsed += step;
      if (w->slideElapsed >= w->slideDuration) {
        t = 1.0f;
        for (int i = 0; i < 3; ++i) anchor[i] = a[i];
        w->slideElapsed = w->slideDuration = 0.0f;
        if (w->cornerPhase != 0) {
          w->cornerPhase = 3;
          t = 0.0f;
        }
      } else {
        t = w->slideElapsed / w->slideDuration;
        for (int i = 0; i < 3; ++i) anchor[i] = w->startPoint[i] + (a[i] - w->startPoint[i]) * t;
      }
      for (int i = 0; i < 3; ++i) lean[i] = own ? a[i] - w->startPoint[i] : w->startPoint[i] - a[i];
      blend_seconds = w->slideDuration;
    } else if (w->crossDuration > 0.0f) {
      ran = true;
      float target[3];
      for (int i = 0; i < 3; ++i) target[i] = a[i] + ab[i] * (probe + 0.01f);
      w->slideElapsed += step;
      if (w->slideElapsed >= w->crossDuration) {
        t = 1.0f;
        for (int i = 0; i < 3; ++i) anchor[i] = target[i];
        d->CommitClingPoint(s);
        FindClingPoint(component, &w->clingPoint, target, probe + 0.01f);
        if (core::EntityMove* m = MoveOf(c); m != nullptr && m->collision != nullptr)
          m->collision->SetWallSwitch(kCollisionSwitchBit, false);
        w->flags |= Turn::kFinished;
      } else {
        t = w->slideElapsed / w->crossDuration;
        for (int i = 0; i < 3; ++i) anchor[i] = a[i] + (target[i] - a[i]) * t;
      }
      for (int i = 0; i < 3; ++i) lean[i] = own ? target[i] - anchor[i] : anchor[i] - target[i];
      blend_seconds = w->crossDuration;
    }
    if (ran) {
      BlendClingLean(component, false, lean, step, blend_seconds);
      for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = anchor[i];
    }
    // The corner swing: its first half during the slide, the rest during the crossing.
    if (w->cornerPhase == 1) {
      w->cornerPhase = 2;
      // The root transform's translation: the character computes no root transform of its
      // own, so until a swing overrides it that is the character's position.
      const float* from = c->root_transform_override != 0
                              ? nullptr
                              : c->position();
      if (from != nullptr) {
        for (int i = 0; i < 3; ++i) w->cornerFrom[i] = from[i];
      } else {
        for (int i = 0; i < 3; ++i) w->cornerFrom[i] = c->root_transform.m[i][3];
      }
      w->cornerFromYaw = c->root_yaw();
      for (int i = 0; i < 3; ++i) w->cornerTo[i] = a[i] + ab[i] * probe;
      w->cornerTo[1] -= w->startPoint[1] - w->cornerFrom[1];
      w->cornerToYaw = WallYaw(nrm);
    }
    if (w->cornerPhase != 0) {
      const float blend = w->cornerPhase == 3 ? std::min(t * 0.5f + 0.5f, 1.0f) : std::min(t * 0.5f, 0.5f);
      float p[3];
      for (int i = 0; i < 3; ++i) p[i] = w->cornerFrom[i] + (w->cornerTo[i] - w->cornerFrom[i]) * blend;
      const float yaw = w->cornerFromYaw + blend * FoldedDifference(w->cornerFromYaw, w->cornerToYaw);
      const float cy = std::cos(yaw), sy = std::sin(yaw);
      qor::math::Matrix34& r = c->root_transform;
      r.m[0][0] = cy, r.m[0][1] = 0.0f, r.m[0][2] = sy, r.m[0][3] = p[0];
      r.m[1][0] = 0.0f, r.m[1][1] = 1.0f, r.m[1][2] = 0.0f, r.m[1][3] = p[1];
      r.m[2][0] = -sy, r.m[2][1] = 0.0f, r.m[2][2] = cy, r.m[2][3] = p[2];
      c->root_transform_dirty |= 0x3;
      c->root_transform_override = 1;
    }
  }
  if (w->turnDuration != 0.0f) {
    float v[3];
    const bool first_half = w->turnElapsed < w->turnDuration * 0.5f;
    for (int i = 0; i < 3; ++i) {
      v[i] = first_half ? a[i] - w->startPoint[i] : b[i] - a[i];
      if (!own) v[i] = -v[i];
    }
    BlendClingLean(component, false, v, step, w->turnDuration * 0.5f);
    if ((w->flags & Turn::kTurnStarted) == 0) {
      w->turnFrom = Wrap(c->root_yaw());
      w->turnDelta = FoldedDifference(w->turnFrom, WallYaw(nrm));
      w->flags |= Turn::kTurnStarted;
    }
    w->turnElapsed += step;
    float yaw;
    if (w->turnElapsed >= w->turnDuration) {
      w->turnDuration = 0.0f;
      yaw = w->turnFrom + w->turnDelta;
    } else {
      yaw = w->turnFrom + w->turnDelta * w->turnElapsed / w->turnDuration;
    }
    SetActorYaw(c, yaw);
  }
  return (w->flags & Turn::kFinished) != 0;
}

void CornerTurnExit(Component* component) {
  Character* c = component->owner_character();
  ClingAnchorOff(component);
  c->root_transform_override = 0;
  if (core::EntityMove* m = MoveOf(c); m != nullptr && m->collision != nullptr)
    m->collision->SetWallSwitch(kCollisionSwitchBit, false);
}

// CLING_JUMP ----------------------------------------------------------------------------

bool ClingJumpStep(Component* component, float step) {
  Jump* w = PrimaryAs<Jump>(component);
  if (w == nullptr) return false;
  Character* c = component->owner_character();
  if (w->duration > 0.0f) {
    w->elapsed += step;
    if (w->elapsed < w->duration) {
      const float t = w->elapsed / w->duration;
      c->lean_level = w->startLean + (w->targetLean - w->startLean) * t;
      for (int i = 0; i < 3; ++i)
        c->cling_anchor_point[i] = w->startPoint[i] + (w->targetPoint[i] - w->startPoint[i]) * t;
    } else {
      c->lean_level = w->targetLean;
      for (int i = 0; i < 3; ++i) c->cling_anchor_point[i] = w->startPoint[i] = w->targetPoint[i];
      w->startLean = w->targetLean;
      w->duration = 0.0f;
      w->arrived = 1;
    }
  }
  if (w->arrived != 0) UpdateClingMove(component, &w->move, step, false);
  return false;
}

// CLING_CANCEL_CLIMB / CLING_CANCEL_FALL -----------------------------------------------

bool ClimbStep(Component* component, float) {
  Climb* w = PrimaryAs<Climb>(component);
  if (w == nullptr) return false;
  Character* c = component->owner_character();
  core::EntityMove* m = MoveOf(c);
  if ((w->flags & Climb::kLaunched) == 0) {
    if (!(w->upSpeed > 0.0f)) return false;
    ReleaseClingHold(c);
    if (m != nullptr) {
      const float v[3] = {0.0f, w->upSpeed, w->forwardSpeed};
      m->SetVelocity(v, false);
      m->no_gravity &= static_cast<uint8_t>(~kHoverBit);
      SetBrake(m, 0.0f, form::AirVerticalBrake(c), 3);
    }
    SetOffset(m, 0.0f);
    w->flags |= Climb::kLaunched;
    c->cling_anchor_node = nullptr;
    return false;
  }
  if (m == nullptr) return true;
  if (m->world_velocity[1] < 0.0f) {
    ClearLandingSwitch(m);
    return (m->move_flags & core::EntityMove::kGrounded) != 0;
  }
  return false;
}

bool FallStep(Component* component, float step) {
  Fall* w = PrimaryAs<Fall>(component);
  if (w == nullptr) return false;
  core::EntityMove* m = MoveOf(component->owner_character());
  w->elapsed += step;
  if (w->elapsed <= w->duration) {
    const float r = m != nullptr && m->collision != nullptr ? m->collision->worker.radius + m->collision->worker.skin
                                                             : 0.0f;
    SetOffset(m, -(1.0f - w->elapsed / w->duration) * r);
    return false;
  }
  SetOffset(m, 0.0f);
  return true;
}

// AERIAL_LOCOMOTION_* ------------------------------------------------------------------

void InputOf(const Character* c, float* level, float* angle) {
  const auto* input = c->FindComponent<ActorComponentForMoveInput>();
  *level = input != nullptr ? input->input_level : 0.0f;
  *angle = input != nullptr ? input->input_angle : 0.0f;
}

bool AerialMoveStep(Component* component, float step) {
  auto* w = PrimaryAs<BehaviorWorkForAerialLocomotion>(component);
  if (w == nullptr) return false;
  if (UpdateAerialTurn(component, &w->turn, step)) {
    float level, angle;
    InputOf(component->owner_character(), &level, &angle);
    StartLocomotionStep(component, step, level, angle, false, false);
  }
  return false;
}

bool AerialStep(Component* component, float step) {
  float level, angle;
  InputOf(component->owner_character(), &level, &angle);
  StartLocomotionStep(component, step, level, angle, false, false);
  return false;
}

// The cling-move work the conditions read: the primary one, or the one a jump holds.
const Move* ClingMoveWork(Component* component) {
  if (const Move* w = PrimaryAs<Move>(component)) return w;
  if (const Jump* j = PrimaryAs<Jump>(component)) return &j->move;
  return nullptr;
}

namespace key {
constexpr uint32_t kInputBackward = qor::util::NameHashConst("CLING_INPUT_BACKWARD");
constexpr uint32_t kInputForward = qor::util::NameHashConst("CLING_INPUT_FORWARD");
constexpr uint32_t kInputExit = qor::util::NameHashConst("CLING_INPUT_EXIT");
constexpr uint32_t kCornerRequest = qor::util::NameHashConst("CLING_CORNER_REQUEST");
constexpr uint32_t kMoving = qor::util::NameHashConst("CLING_MOVING");
constexpr uint32_t kUp = qor::util::NameHashConst("up");
constexpr uint32_t kDown = qor::util::NameHashConst("down");
constexpr uint32_t kAny = qor::util::NameHashConst("any");
constexpr uint32_t kNone = qor::util::NameHashConst("NONE");
constexpr uint32_t kLeft = qor::util::NameHashConst("LEFT");
constexpr uint32_t kRight = qor::util::NameHashConst("RIGHT");
constexpr uint32_t kSetCancelClimb = qor::util::NameHashConst("SET_CLING_CANCEL_CLIMB");
constexpr uint32_t kSetJumpTime = qor::util::NameHashConst("SET_CLING_JUMP_TIME");
constexpr uint32_t kSetCross = qor::util::NameHashConst("SET_CLING_CROSS");
constexpr uint32_t kSetTurn = qor::util::NameHashConst("SET_CLING_TURN");
constexpr uint32_t kSetSlide = qor::util::NameHashConst("SET_CLING_SLIDE");
}  // namespace key

}  // namespace

void ReleaseClingHold(Character* c) {
  if (core::EntityMove* m = MoveOf(c)) m->stopped &= static_cast<uint8_t>(~kMoveHoldCling);
}

void EnterClingStart(Component* component, uint32_t) {
  Character* c = component->owner_character();
  ActorTerrainDetector* d = DetectorOf(c);
  float p[3];
  qor::node::ControlNode* node = ClingAnchorNode(c, p);
  Start* w = PlacePrimary<Start>(component);
  w->duration = kClingSeconds;
  w->startYaw = Wrap(c->root_yaw());
  for (int i = 0; i < 3; ++i) w->startPoint[i] = w->targetPoint[i] = p[i];
  if (d != nullptr) {
    for (int i = 0; i < 3; ++i) w->targetPoint[i] = d->cling_target[i];
    FindClingPoint(component, &w->clingPoint, w->targetPoint, ProbeHeight(c) + 0.01f);
  }
  ClingSetUpMove(c, node, w->targetPoint, true);
  if (d != nullptr) {
    d->ResetProbes();
    float e[3];
    EdgeVector(d, e);
    c->lean_level = EdgeLean(e);
  }
  component->update_function = &ClingStartStep;
  component->exit_function = &ClingExit;
}

void EnterClingMove(Component* component, uint32_t flag) {
  BeginClingMove(component);
  component->update_function = flag != 0 ? &ClingMoveStep<true> : &ClingMoveStep<false>;
  component->exit_function = &ClingExit;
}

void EnterClingCornerTurn(Component* component, uint32_t) {
  Character* c = component->owner_character();
  ActorTerrainDetector* d = DetectorOf(c);
  float p[3];
  qor::node::ControlNode* node = ClingAnchorNode(c, p);
  ClingPoint cp;
  if (const Start* s = PrimaryAs<Start>(component)) {
    cp = s->clingPoint;
  } else if (const Move* m = PrimaryAs<Move>(component)) {
    cp = m->clingPoint;
  } else {
    float at[3] = {p[0], p[1], p[2]};
    FindClingPoint(component, &cp, at, ProbeHeight(c) + 0.01f);
  }
  Turn* w = PlacePrimary<Turn>(component);
  w->clingPoint = cp;
  for (int i = 0; i < 3; ++i) w->startPoint[i] = p[i];
  if (d != nullptr) {
    const float* a = d->cling_point[cp.side & 1u];
    const float rel[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float along = Dot(rel, cp.edgeDirection);
    for (int i = 0; i < 3; ++i) w->startPoint[i] = a[i] + cp.edgeDirection[i] * along;
  }
  ClingSetUpMove(c, node, w->startPoint, true);
  if (core::EntityMove* m = MoveOf(c); m != nullptr && m->collision != nullptr)
    m->collision->SetWallSwitch(kCollisionSwitchBit, true);
  component->update_function = &CornerTurnStep;
  component->exit_function = &CornerTurnExit;
}

void EnterClingJump(Component* component, uint32_t) {
  Character* c = component->owner_character();
  ActorTerrainDetector* d = DetectorOf(c);
  float p[3];
  qor::node::ControlNode* node = ClingAnchorNode(c, p);
  Jump* w = PlacePrimary<Jump>(component);
  for (int i = 0; i < 3; ++i) w->startPoint[i] = w->targetPoint[i] = p[i];
  c->gait_level = 0.0f;
  float e[3];
  EdgeVector(d, e);
  c->lean_level = w->startLean = w->targetLean = EdgeLean(e);
  if (d != nullptr) {
    if (d->candidate_switch == 0) {
      d->UseClingCandidate1();
    } else {
      d->UseClingCandidate0();
    }
    for (int i = 0; i < 3; ++i) w->targetPoint[i] = d->cling_target[i];
    FindClingPoint(component, &w->move.clingPoint, w->targetPoint, ProbeHeight(c) + 0.01f);
    EdgeVector(d, e);
    w->targetLean = EdgeLean(e);
    d->ResetProbes();
  }
  ClingSetUpMove(c, node, w->startPoint, true);
  Stop(MoveOf(c));
  component->update_function = &ClingJumpStep;
  component->exit_function = &ClingExit;
}

void EnterClingCancelClimb(Component* component, uint32_t) {
  Character* c = component->owner_character();
  PlacePrimary<Climb>(component);
  float p[3];
  qor::node::ControlNode* node = ClingAnchorNode(c, p);
  ClingSetUpMove(c, node, p, false);
  if (core::EntityMove* m = MoveOf(c)) {
    m->no_gravity |= kHoverBit;
    Stop(m);
  }
  component->update_function = &ClimbStep;
  component->exit_function = &ClingExit;
}

void EnterClingCancelFall(Component* component, uint32_t) {
  Character* c = component->owner_character();
  Fall* w = PlacePrimary<Fall>(component);
  w->duration = kClingSeconds;
  core::EntityMove* m = MoveOf(c);
  ReleaseClingHold(c);
  // The drop may land: the landing switch of the hold goes off with it.
  ClearLandingSwitch(m);
  Stop(m);
  SetOffset(m, StandOff(m));
  if (m != nullptr) m->config_flags |= kJumpBits;
  component->update_function = &FallStep;
  component->exit_function = &ClingExit;
}

void EnterAerialLocomotionMove(Component* component, uint32_t) {
  Character* c = component->owner_character();
  ReleaseClingHold(c);
  ClearLandingSwitch(MoveOf(c));
  BehaviorWorkForAerialLocomotion* w = nullptr;
  if (PrimaryAs<BehaviorWorkForStrafeLocomotion>(component) != nullptr) {
    w = PlacePrimary<BehaviorWorkForAerialLocomotion>(component);
    SetUpAerialTurn(component, &w->turn, 0.0f);
  } else if (auto* old = PrimaryAs<BehaviorWorkForAerialLocomotion>(component);
             old != nullptr && old->turn.duration > 0.0f) {
    w = old;
    component->keep_primary_work = 1;
    SetUpAerialTurn(component, &w->turn, w->turn.progress);
  } else {
    PlacePrimary<BehaviorWorkForAerialLocomotion>(component);
  }
  component->update_function = &AerialMoveStep;
  component->exit_function = nullptr;
}

void EnterAerialLocomotionStart(Component* component, uint32_t flag) {
  Character* c = component->owner_character();
  ReleaseClingHold(c);
  core::EntityMove* m = MoveOf(c);
  ClearLandingSwitch(m);
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (m != nullptr) {
    for (int i = 0; i < 3; ++i) v[i] = m->local_velocity[i];
  }
  auto* action = c->FindComponent<ActorComponentForStandardAction>();
  if (action == nullptr || !action->TakeActionVector(v)) {  // a set vector is used once
    v[1] = FormValue(c, kFormStepJumpSpeed);
    if (flag == 1) {
      v[1] = form::AerialJumpSpeed(c);
      if (auto* limiter = c->FindComponent<CharacterComponentForActionLimiter>(); limiter && limiter->jump_counter > 0)
        --limiter->jump_counter;
    } else if (action != nullptr && (action->flag_word & 0x8u) == 0) {
      v[1] = form::AerialStartSpeed(c);
    }
  }
  if (m != nullptr) m->SetVelocity(v, false);
  float level, angle;
  InputOf(c, &level, &angle);
  StartLocomotionStep(component, 0.0f, level, angle, false, true);
  component->update_function = &AerialStep;
  component->exit_function = nullptr;
}

bool QueryClingCondition(Component* component, uint32_t category, uint32_t name, const void* data, uint32_t size,
                         bool* result) {
  if (category != ActionCategory::kBehavior) return false;
  const BehaviorBlock k(data, size);
  bool answer = false;
  const Move* w = ClingMoveWork(component);
  switch (name) {
    case key::kInputBackward:
      answer = w != nullptr && (w->moveFlags & Move::kInputBackward) != 0;
      break;
    case key::kInputForward:
      answer = w != nullptr && (w->moveFlags & Move::kInputForward) != 0;
      break;
    case key::kInputExit: {
      const ActorTerrainDetector* d = DetectorOf(component->owner_character());
      if (w == nullptr || d == nullptr || !k.Holds(4)) break;
      const bool back = (w->moveFlags & Move::kInputBackward) != 0;
      const bool forward = (w->moveFlags & Move::kInputForward) != 0;
      const uint32_t which = k.U32(0);
      if (which == key::kUp) answer = d->probes[0].valid != 0 && back;
      if (which == key::kDown) answer = d->probes[1].valid != 0 && forward;
      if (which == key::kAny) answer = d->probes[0].valid != 0 ? back : (d->probes[1].valid != 0 && forward);
      break;
    }
    case key::kCornerRequest: {
      if (w == nullptr || !k.Holds(1)) break;
      const uint8_t v = k.U8(0);
      answer = v == 0 ? w->cornerRequest != 0 : (v <= 4 && w->cornerRequest == v);
      break;
    }
    case key::kMoving: {
      if (!k.Holds(5)) break;
      const uint32_t which = k.U32(0);
      bool found = true;
      if (const Start* s = PrimaryAs<Start>(component)) {
        answer = which == key::kNone && s->duration <= s->elapsed;
      } else if (const Turn* t = PrimaryAs<Turn>(component)) {
        answer = which == key::kNone && (t->flags & Turn::kInputHeld) == 0;
      } else if (w != nullptr) {
        const bool going = (w->moveFlags & (Move::kStarting | Move::kMoving)) != 0;
        const bool positive = (w->moveFlags & Move::kPositive) != 0;
        answer = which == key::kRight ? going && positive : which == key::kLeft ? going && !positive : !going;
      } else {
        found = false;
      }
      if (found && k.U8(4) == 0) answer = !answer;
      break;
    }
    default:
      return false;
  }
  if (result != nullptr) *result = answer;
  return true;
}

bool HandleClingEvent(Component* component, uint32_t category, uint32_t name, const void* data, uint32_t size,
                      uint32_t layer) {
  if (category != ActionCategory::kCharacter) return false;
  const BehaviorBlock k(data, size);
  const Character* owner = component->owner_character();
  const auto seconds = [&](uint32_t at) { return MotionFramesToSeconds(owner, static_cast<int32_t>(layer), k.F32(at)); };
  switch (name) {
    case key::kSetCancelClimb:
      if (Climb* w = PrimaryAs<Climb>(component); w != nullptr && k.Holds(8)) {
        w->upSpeed = k.F32(0);
        w->forwardSpeed = k.F32(4);
      }
      return true;
    case key::kSetJumpTime:
      if (Jump* w = PrimaryAs<Jump>(component); w != nullptr && k.Holds(4)) w->duration = seconds(0);
      return true;
    case key::kSetCross:
      if (Turn* w = PrimaryAs<Turn>(component); w != nullptr && k.Holds(4)) w->crossDuration = seconds(0);
      return true;
    case key::kSetTurn:
      if (Turn* w = PrimaryAs<Turn>(component); w != nullptr && k.Holds(4)) w->turnDuration = seconds(0);
      return true;
    case key::kSetSlide:
      if (Turn* w = PrimaryAs<Turn>(component); w != nullptr && k.Holds(6)) {
        w->slideDuration = seconds(0);
        w->flags = static_cast<uint8_t>((w->flags & ~Turn::kOwnSide) | (k.U8(4) != 0 ? Turn::kOwnSide : 0));
        w->cornerPhase = k.U8(5) != 0 ? 1 : 0;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace app::actor::behaviors
