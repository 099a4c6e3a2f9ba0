#include <algorithm>
#include <cmath>

#include "characters/playable_character.h"
#include "control/camera/game_camera.h"
#include "control/manager/control_world_hooks.h"
#include "control/manager/player_control.h"
#include "engine/core/run_log.h"
#include "game_data/database.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"

namespace app::game::action {

namespace {

using qor::math::Vector3;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kTravelStep = 5.0f;
constexpr uint32_t kThirdForm = 2;

constexpr uint32_t Bit(uint32_t i) { return 1u << i; }

// Logical buttons.
enum : uint32_t {
  kInteract = 8,
  kActionA = 9,
  kActionB = 10,
  kAttack1 = 11,
  kAttack2 = 12,
  kDash = 13,
  kActionC = 14,
  kAim = 15,
  kModifier = 16,
  kLimited1 = 17,
  kLimited2 = 18,
  kLockOn = 19,
  kMenuA = 20,
  kMenuB = 21,
  kSwitchFirst = 22,
  kSwitchSecond = 23,
};

// Into (-pi, pi] after [0, 2 pi).
float WrapDirection(float a) {
  a = qor::math::WrapAngle(a);
  return a > qor::math::kPi ? a - qor::math::kTwoPi : a;
}

}  // namespace

void PlayerControl::SetRetirePosition(const float* p) {
  for (int i = 0; i < 3; ++i) retire_[i] = p != nullptr ? p[i] : kNoPosition;
}

bool PlayerControl::CanInteract(uint32_t kind) const {
  if (!hero_->OnGround()) return false;
  return kind == 2 || (hero_->InteractionEnabled() && hero_->FormIndex() != kThirdForm);
}

void PlayerControl::Movement(StandardAction& sa, const Vector3& move, float dt) {
  float m = std::sqrt(move.x * move.x + move.y * move.y);
  if (m < 0.1f) m = 0.0f;
  else if (m > 0.9f) m = 1.0f;
  app::actor::ActorComponentForMoveInput* input = hero_->move_input();
  if (m == 0.0f) {
    move_time_ = 0.0f;
    sa.move_amount = sa.move_yaw = sa.stick_angle = 0.0f;
    if (input != nullptr) input->Set(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const float stick = std::atan2(move.x, move.y);
  Vector3 f;
  if (camera_ != nullptr) {
    f = {camera_->view->forward[0], camera_->view->forward[1], camera_->view->forward[2]};
  } else {
    float x[3], y[3], z[3];
    hero_->Axes(x, y, z);
    f = {z[0], z[1], z[2]};
    if (std::fabs(f.x) <= kEpsilon && std::fabs(f.z) <= kEpsilon) {
      f = qor::math::Cross({-y[0], -y[1], -y[2]}, {x[0], x[1], x[2]});
    }
  }
  const float yaw = std::atan2(-f.x, -f.z);
  sa.move_amount = m;
  sa.stick_angle = stick;
  sa.move_yaw = WrapDirection(stick + yaw);
  // The behaviours read the request as the MoveInput: its angle is relative to the facing.
  if (input != nullptr) input->Set(m, WrapDirection(sa.move_yaw - hero_->Yaw()), sa.move_yaw, stick);
  move_time_ += dt;
}

void PlayerControl::WriteNormalBits(uint32_t& bits, const ButtonMasks& m, bool modifier, uint32_t r) const {
  if (!modifier) {
    if (!(r & kNoActionA)) {
      if (m.pressed & Bit(kActionA)) bits |= 0x1;
      if (m.held & Bit(kActionA)) bits |= 0x2;
    }
    if (!(r & kNoActionB)) {
      if (m.pressed & Bit(kActionB)) bits |= 0x4;
      if (m.held & Bit(kActionB)) bits |= 0x8;
      if (m.multi_tap & Bit(kActionB)) bits |= 0x10;
      if (m.released & Bit(kActionB)) bits |= 0x20;
    }
    if (!(r & kNoActionC)) {
      if (m.pressed & Bit(kActionC)) bits |= 0x80;
      if (m.held & Bit(kActionC)) bits |= 0x100;
    }
  }
  if (m.pressed & Bit(kLimited1)) bits |= 0x400;
  if ((hero_->ControlFlags() & kHeroLimited2Forced) ||
      ((m.pressed & Bit(kLimited2)) && hero_->FormIndex() != kThirdForm)) {
    bits |= 0x800;
  }
}

void PlayerControl::WriteAttackAction(AttackAction* aa, PlayableControl* pc, const ButtonMasks& m, bool modifier,
                                      uint32_t r) {
  if (aa == nullptr) return;
  if (modifier && pc != nullptr) {
    const bool slots_a = !(r & kNoSlotsA), slots_b = !(r & kNoSlotsB);
    if (slots_a || slots_b) aa->input_word |= 0x4000;
    // The first pressed of these buttons picks slot A's entry (and slot B's for two); the
    // component takes a request only for a usable entry.
    struct Choice {
      uint32_t button;
      int32_t slot_a;
      int32_t slot_b;
    };
    static constexpr Choice kChoices[] = {{kActionB, 2, -1}, {kActionA, 3, -1}, {kInteract, 0, -1},
                                          {kAttack1, 1, -1}, {kAttack2, 4, 1},  {kActionC, -1, 0}};
    for (const Choice& c : kChoices) {
      if (!(m.pressed & Bit(c.button))) continue;
      if (c.slot_a >= 0 && slots_a) pc->RequestSlotA(static_cast<uint32_t>(c.slot_a));
      if (c.slot_b >= 0 && slots_b) pc->RequestSlotB(static_cast<uint32_t>(c.slot_b));
      break;
    }
  } else if (!modifier) {
    if (pc != nullptr && pc->long_hold != 0) {
      if (m.long_hold & Bit(kAttack1)) aa->input_word |= 0x20000;
      if (m.released & Bit(kAttack1)) aa->input_word |= 0x10000;
    } else if (m.pressed & Bit(kAttack1)) {
      aa->input_word |= 0x10000;
    }
  }
  if (pc == nullptr || pc->attack_states == 0 || (r & kNoAttackStates)) return;
  static constexpr uint32_t kGroups[4] = {kAttack1, kAttack2, kActionB, kActionA};
  for (uint32_t g = 0; g < 4; ++g) {
    const uint32_t b = Bit(kGroups[g]);
    uint32_t w = 0;
    if (m.pressed & b) w |= 0x1;
    if (m.released & b) w |= 0x2;
    if (pc->multi_tap != 0 && (m.multi_tap & b)) w |= 0x4;
    if (pc->long_hold != 0 && (m.long_hold & b)) w |= 0x8;
    if (m.held & b) w |= 0x10;
    aa->state_word |= w << (5 * g);
  }
}

void PlayerControl::LockOnRelease() {
  if (lock_on_target_ != 0) zk::LogRunStep("lock-on released");
  lock_on_target_ = 0;
  if (camera_ != nullptr) camera_->CancelRecentre();
}

bool PlayerControl::SelectLockOnTarget(const PlayerTargetList& targets, bool second_direction) {
  if (camera_ == nullptr) return false;
  const auto& w = camera_->view->world.m;
  const Vector3 eye{w[0][3], w[1][3], w[2][3]};
  const LockOnCandidate* current = targets.Find(lock_on_target_);
  if (current != nullptr && !current->is_enemy) current = nullptr;
  Vector3 ref;
  if (current != nullptr) {
    ref = {current->position[0] - eye.x, 0.0f, current->position[2] - eye.z};
  } else {
    ref = {camera_->view->forward[0], 0.0f, camera_->view->forward[2]};
  }
  qor::math::NormalizeVector3(ref);
  const LockOnCandidate* best = nullptr;
  float best_score = 0.0f;
  for (uint32_t i = 0; i < targets.count; ++i) {
    const LockOnCandidate& c = targets.items[i];
    if (!c.is_enemy || &c == current || c.actor_id == lock_on_target_ || c.first_state_word != 0 || !c.alive ||
        c.in_fog || !c.detected_or_engaged) {
      continue;
    }
    Vector3 v{c.position[0] - eye.x, 0.0f, c.position[2] - eye.z};
    qor::math::NormalizeVector3(v);
    const float d = qor::math::Dot(v, ref);
    // Seen from above, a positive turn from the reference is to the left: the first
    // direction looks left, the second right.
    const bool left = qor::math::Cross(ref, v).y > 0.0f;
    const bool wrong_side = second_direction ? left : !left;
    const float score = wrong_side ? -d - 2.0f : d;
    if (best == nullptr || score > best_score) best = &c, best_score = score;
  }
  if (best != nullptr) {
    if (best->actor_id != lock_on_target_) zk::LogRunStep("lock-on taken (actor %u)", best->actor_id);
    lock_on_target_ = best->actor_id;
    return true;
  }
  return lock_on_target_ != 0;
}

uint32_t PlayerControl::RecoverOrRetire(ControlWorldHooks& hooks, app::actor::ActorComponentForActionTarget* at) {
  const uint32_t base = hooks.CurrentBaseStage();
  const app::system::GameSystemBaseStageRecord stages =
      database_ != nullptr ? database_->GetGameSystemParams().base_stages : app::system::GameSystemBaseStageRecord();
  const bool special = stages.IsSpecialStage(base);
  if (retire_[0] != kNoPosition) {
    if (at != nullptr) std::copy(retire_, retire_ + 3, at->destination_point);
    if (special) SetRetirePosition(nullptr);
    return 0x10000;
  }
  uint32_t bits = 0;
  // Below a special base stage's limit: the hero is sent to the default base, towards the
  // stage's origin.
  const app::system::StageBaseParam record = special ? database_->GetStageBaseParam(base) : app::system::StageBaseParam();
  float p[3];
  hero_->Position(p);
  const bool below = record && record.y() > 1000 && p[1] < static_cast<float>(record.y()) - 75.0f;
  if (below && below_limit_ == 0) hooks.RequestBaseStage(stages.default_stage());
  below_limit_ = below ? 1 : 0;
  if (below) {
    if (at != nullptr) {
      at->destination_point[0] = static_cast<float>(record.x());
      at->destination_point[1] = 0.0f;
      at->destination_point[2] = static_cast<float>(record.z());
    }
    bits |= 0x8000;
  }
  // On the default base with its recovery option, the hero's recovery consumes the point
  // and sets the hero down on the ground there.
  if (!(hero_->ControlFlags() & kHeroRecoverToPoint) || at == nullptr || at->destination_point[0] == kNoPosition ||
      base != stages.default_stage() || database_ == nullptr) {
    return bits;
  }
  const app::system::StageBaseParam home = database_->GetStageBaseParam(base);
  if (!home || !(home.options() & app::system::StageBaseParam::kRecoveryOption)) return bits;
  float to[3] = {at->destination_point[0], at->destination_point[1] + 100.0f, at->destination_point[2]};
  at->destination_point[0] = kNoPosition;
  float ground = 0.0f;
  if (hooks.FindTerrainHeight(to[0], to[2], &ground)) to[1] = ground;
  hero_->RequestWarp(to, hero_->Yaw(), kRecoveryBlend);
  return bits;
}

void PlayerControl::CollectNearbyPoints() {
  nearby_actor_ = 0;
  nearby_count_ = 0;
  const ControlWorldHooks* hooks = GetControlWorldHooks();
  app::actor::PlayableCharacter* hero = hero_ != nullptr ? hero_->character() : nullptr;
  if (hooks == nullptr || hero == nullptr) return;
  float facing[3];
  app::actor::GetActorForwardAxis(hero, facing);
  nearby_actor_ = hooks->FindNearbyInteractionPoint(hero->position(), kNearbyRadius, kNearbyFactor, facing,
                                                    nearby_points_, kNearbyCapacity, &nearby_count_);
  nearby_count_ = std::min(nearby_count_, kNearbyCapacity);
}

void PlayerControl::FlushPlayLog() {
  if (database_ != nullptr) {
    if (air_time_ > 0.0f) database_->RecordAirTime(static_cast<uint32_t>(air_time_ * 1000.0f));
    if (extra_mode_time_ > 0.0f) database_->RecordExtraModeTime(static_cast<uint32_t>(extra_mode_time_ * 1000.0f));
  }
  air_time_ = extra_mode_time_ = 0.0f;
}

void PlayerControl::Update(bool control_active, const PlayerTargetList& targets, float dt) {
  menu_request_a_ = menu_request_b_ = 0;
  if (hero_ == nullptr) {
    ClearButtonState();
    nearby_count_ = 0;
    return;
  }
  const bool enabled = control_active && hero_->ControlLockWord() == 0;
  if (!enabled) ClearButtonState();
  nearby_actor_ = 0;
  interaction_kind_ = 0;
  interaction_value_ = 0.0f;

  StandardAction* sa = hero_->standard_action();
  if (sa == nullptr) return;
  sa->input_bits = 0;
  AttackAction* aa = hero_->attack_action();
  if (aa != nullptr) aa->input_word = aa->state_word = aa->action_value = 0;
  // The ActionTarget's point stays until it is consumed.
  app::actor::ActorComponentForActionTarget* at = hero_->action_target();
  PlayableControl* pc = hero_->playable_control();
  if (pc != nullptr) {
    pc->BeginFrame();
    if (enabled) pc->Advance(dt);
  }
  if (auto* living = hero_->living_action()) living->request_word = 0;
  app::actor::CharacterComponentForSneakingAction* sneaking = hero_->sneaking_action();
  if (sneaking != nullptr) sneaking->request_word = 0;
  if (auto* reticle = hero_->targeting_reticle()) reticle->scale = 1.0f;

  const ButtonMasks m = MapLogicalButtons(enabled);
  masks_ = m;
  Vector3 move{0.0f, 0.0f, 0.0f}, cam{0.0f, 0.0f, 0.0f}, mouse{0.0f, 0.0f, 0.0f};
  if (enabled) ReadSticks(m.held, &move, &cam, &mouse);
  if (m.pressed & Bit(kMenuA)) menu_request_a_ = 1;
  if (m.pressed & Bit(kMenuB)) menu_request_b_ = 1;
  if (enabled) {
    CollectNearbyPoints();
    UpdateTargeting(targets);
    DropTargets(targets);
  }

  const bool modifier = (m.held & Bit(kModifier)) != 0;
  const uint32_t flags = hero_->ControlFlags();
  const uint32_t r = Restriction();
  const uint8_t block = control_flags();
  const bool special_permitted = (flags & kHeroSpecialAllowed) && !(r & kNoSpecial);
  const bool special_release = (flags & kHeroSpecialAllowed) && (flags & kHeroSpecialRelease) && !(r & kNoSpecial);
  const bool aim_permitted = (flags & kHeroAimAllowed) && !(r & kNoAim) && !(camera_ != nullptr && camera_->IsLayerHolding());

  Movement(*sa, move, dt);

  uint32_t bits = 0;
  if (pc != nullptr) {
    if (pc->acknowledged != 0) special_latch_ = 0, pc->acknowledged = 0;
    const bool allowed = enabled && block == 0 && !modifier && special_permitted && pc->GaugeAllowsSpecial();
    if (!allowed) {
      special_latch_ = 0;
      pc->StopCharge();
    } else {
      if (m.held & Bit(kAttack2)) {
        bits |= 0x200;
        pc->StartCharge();
      }
      if (m.released & Bit(kAttack2)) pc->StopCharge(), special_latch_ = 1;
      if (special_latch_ && special_release) {
        bits |= 0x200;
        if (aa != nullptr) aa->input_word |= 0x8000;
      }
    }
  }
  const bool aim = aim_permitted && (m.held & Bit(kAim)) != 0;
  if (aim) bits |= 0x20200;

  ControlWorldHooks* hooks = GetControlWorldHooks();
  NearbyInteraction nearby;
  if (enabled && !modifier && hooks != nullptr) {
    const PeekedGameEvent ev = hooks->PeekGameEvent();
    if (ev.id != 0 && hooks->IsInteractionAllowed(ev.id)) {
      switch (ev.kind) {
        case 0: case 6: interaction_kind_ = 6; break;
        case 1: case 7: interaction_kind_ = 5; break;
        case 8: interaction_kind_ = 7; break;
        default: break;
      }
      if (ev.value == -1) {
        const uint32_t linked = hooks->FieldDisplayLinkedId();
        if (linked != 0 && linked != ev.id) interaction_kind_ = 0;
      }
    }
    // The nearby actor's interaction type (0 while any of its state words is set).
    if (interaction_kind_ == 0 && nearby_actor_ != 0) {
      nearby = hooks->DescribeInteraction(nearby_actor_);
      switch (nearby.actor_id != 0 ? nearby.interaction_type : 0) {
        case 1: interaction_kind_ = 1; break;
        case 2: interaction_kind_ = 2; break;
        case 3: case 4: case 5: interaction_kind_ = 3; break;
        case 6:
          // The ready SneakingAction takes the actor as its target.
          if (sneaking != nullptr && sneaking->IsReady()) {
            interaction_kind_ = 4;
            sneaking->target_actor_id = nearby.actor_id;
          }
          break;
        default: break;
      }
    }
  }

  bool normal_written = false;
  if (!(flags & kHeroInteractOnly)) {
    uint32_t kind = interaction_kind_;
    if (!enabled || block != 0 || (r & kNoInteraction) || !CanInteract(kind)) kind = 0;
    const bool perform = kind != 0 && (((m.held & Bit(kInteract)) && kind == 3) || (m.pressed & Bit(kInteract)));
    if (perform) {
      switch (kind) {
        case 1: case 2: case 3:
          if (kind == 3) bits |= 0x2000;
          if (hooks != nullptr) hooks->SetActorInputBits(nearby.actor_id, 0x1);
          interaction_value_ = nearby.access_value;
          break;
        case 4: bits |= 0x1000; break;
        default: bits |= 0x1000000; break;
      }
    } else {
      WriteNormalBits(bits, m, modifier, r);
      normal_written = true;
    }
  } else if (m.pressed & Bit(kInteract)) {
    bits |= 0x1000;
  } else {
    WriteNormalBits(bits, m, modifier, r);
    normal_written = true;
  }

  if ((r & kNoDash) || !(flags & kHeroDashAllowed)) {
    hero_->SetControlFlags(kHeroDashing, false);
    dash_latch_ = 0;
  }
  if (normal_written) {
    if (!(r & kNoDash) && (m.held & Bit(kDash))) {
      hero_->SetControlFlags(kHeroDashing, true);
      dash_latch_ = 1;
    }
    if (dash_latch_) bits |= 0x40;
  }
  if (sa->move_amount > 0.0f && (hero_->ControlFlags() & kHeroDashing)) dash_move_time_ += dt;
  else dash_move_time_ = 0.0f;

  if (hooks != nullptr && hooks->CurrentBaseStage() != 0) bits |= RecoverOrRetire(*hooks, at);

  app::actor::CharacterComponentForActionLimiter* limiter = hero_->action_limiter();
  bool limited_2 = false;
  if (limiter == nullptr || limiter->has_permissions == 0) {
    bits &= ~0x400u;
  } else {
    const bool limited_1 = limiter->permit_limited[0] != 0 && !(r & kNoLimited1);
    limited_2 = limiter->permit_limited[1] != 0 && !(r & kNoLimited2);
    if (!limited_1) bits &= ~0x400u;
    limiter->attack_restricted = (r & kNoAttackStates) != 0 ? 1 : 0;
    limiter->limiter_enabled = (r & kLimiterFlag) == 0 ? 1 : 0;
  }
  if (!limited_2 && !(flags & kHeroLimited2Forced)) bits &= ~0x800u;

  if (normal_written) WriteAttackAction(aa, pc, m, modifier, r);
  sa->input_bits = bits;

  if (lock_on_target_ != 0) {
    const LockOnCandidate* t = targets.Find(lock_on_target_);
    if (t == nullptr || !t->is_enemy || !t->alive || (t->first_state_word & 0x20) || t->in_fog ||
        !t->detected_or_engaged || aim) {
      LockOnRelease();
    }
  }
  if (camera_ == nullptr) {
    camera_input_time_ = 0.0f;
  } else {
    bool turned = false;
    if (std::fabs(cam.x) > kEpsilon || std::fabs(cam.y) > kEpsilon) camera_->AddStickInput(cam.x, cam.y), turned = true;
    if (std::fabs(mouse.x) > kEpsilon || std::fabs(mouse.y) > kEpsilon) {
      camera_->AddMouseInput(mouse.x, mouse.y), turned = true;
    }
    if (turned) camera_input_time_ += dt;

    if (!aim && !(flags & kHeroLockOnBlocked)) {
      bool recentre = false;
      if (!(r & kNoCamera)) {
        if (m.long_hold & Bit(kLockOn)) LockOnRelease();
        if (m.released & Bit(kLockOn)) recentre = true;
      }
      if (m.pressed & (Bit(kSwitchFirst) | Bit(kSwitchSecond))) {
        if (SelectLockOnTarget(targets, (m.pressed & Bit(kSwitchSecond)) != 0)) recentre = true;
      }
      if (const LockOnCandidate* t = targets.Find(lock_on_target_)) {
        camera_->look_point = {t->position[0], t->position[1] + t->body_height * 0.5f, t->position[2]};
        camera_->recentre_hold = kLockOnRecentreHold;
      }
      if (recentre) camera_->RequestRecentre(kRecentreDuration);
    }
    if (aim) camera_->camera_flags |= app::system::GameCamera::kAimRequested;
    else camera_->camera_flags &= static_cast<uint8_t>(~app::system::GameCamera::kAimRequested);
    // The reticle's point is the camera's focus for this frame (the camera clears the flag
    // once it has consumed it).
    const app::actor::CharacterComponentForTargetingReticle* reticle = hero_->targeting_reticle();
    if (reticle != nullptr && reticle->reticle_has_target != 0) {
      camera_->focus_point = {reticle->target_point[0], reticle->target_point[1], reticle->target_point[2]};
      camera_->camera_flags |= app::system::GameCamera::kFocusPointGiven;
    }
  }

  if (enabled) {
    if (!hero_->OnGround()) {
      air_time_ += dt;
      if (hero_->ExtraModeActive()) extra_mode_time_ += dt;
    } else {
      FlushPlayLog();
    }
  }
  if (!enabled || block != 0) {
    distance_started_ = 0;
    distance_ = 0.0f;
  } else if (hero_->OnGround()) {
    float p[3];
    hero_->Position(p);
    if (distance_started_) {
      distance_ += std::sqrt((p[0] - last_x_) * (p[0] - last_x_) + (p[2] - last_z_) * (p[2] - last_z_));
      if (distance_ >= kTravelStep) {
        if (database_ != nullptr) database_->AddTravelDistance(static_cast<uint32_t>(distance_ * 100.0f));
        distance_ = 0.0f;
      }
    }
    last_x_ = p[0], last_z_ = p[2];
    distance_started_ = 1;
  }
}

}  // namespace app::game::action
