// Perception and alert of the NPC controllers: six stimuli gathered once per manager pass
// for the perceived character, and the alert update at the start of each update.
#include <cmath>

#include "characters/character.h"
#include "collision/collision_records.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"

namespace app::game::action {

namespace {
using C = NonPlayableCharacterController;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kRayInclude = 13, kRayExclude = 768;

app::actor::Character* CharacterOf(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->IsA(&app::actor::Character::kTypeTag) ? static_cast<app::actor::Character*>(e) : nullptr;
}
bool Alive(const app::actor::Character* c) {
  return c->character_status() == nullptr || !c->character_status()->IsDead();
}
bool Stealthy(const app::actor::Character* c) { return (c->hide_flags & app::actor::Character::kHideStealth) != 0; }
bool Concealed(const app::actor::Character* c) {
  return (c->control_flags & app::actor::Character::kControlConcealed) != 0;
}
void Chest(const app::actor::Character* c, float out[3]) {
  out[0] = c->position()[0], out[1] = c->position()[1] + 0.5f * c->body_height, out[2] = c->position()[2];
}
void SetSlot(StimulusSlot& s, const float* p, float amount, uint32_t priority) {
  s.x = p[0], s.y = p[1], s.z = p[2], s.amount = amount, s.priority = priority;
}
}  // namespace

void C::SelectSense() {
  const SenseParams* next = override_sense;
  if (next == nullptr) next = IsPursuitModeValue(mode) || kind == kControllerFellow ? &senses[0] : &senses[1];
  const bool changed = next != current_sense || !sense_applied_ || next->enable[kSlotNoise] != applied_hearing_ ||
                       next->hearing_radius != applied_hearing_radius_;
  current_sense = next;
  if (changed) ApplySense(*next);
}

void C::ApplySense(const SenseParams& sense) {
  sense_applied_ = true;
  applied_hearing_ = sense.enable[kSlotNoise];
  applied_hearing_radius_ = sense.hearing_radius;
  app::actor::CharacterStatus* st = character_->character_status();
  if (st == nullptr) return;
  if (sense.enable[kSlotNoise] == 0) {
    st->DisableHearing();
    return;
  }
  st->EnableHearing();
  if (st->CountShapes(app::actor::ActorCollisionGroup::k80000) == 0) {
    st->AddSphere80000(character_->GetRootNode(), sense.hearing_radius);
  } else {
    st->SetSphereRadius(app::actor::ActorCollisionGroup::k80000, sense.hearing_radius);
  }
}

bool C::CanSee(const app::actor::Character* t, const float point[3], float* distance, bool sneaking) const {
  const SenseParams& s = current_sense != nullptr ? *current_sense : senses[IsPursuitModeValue(mode) ? 0 : 1];
  const float* p = character_->position();
  const float eye[3] = {p[0], p[1] + character_->eye_height, p[2]};
  const float v[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  const float d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float f = 1.0f;
  if (kind != kControllerCrowd && sneaking && manager_ != nullptr) f = manager_->game_values().sneaking_sight_factor;
  // The statuses keep no stealth rating (nothing gives one), so the rating is 0 and f stays.
  (void)t;
  const float range = s.sight_range * f;
  if (d2 > range * range) return false;
  if (std::fabs(d2) <= kEpsilon) {
    *distance = 0.0f;
    return true;
  }
  const float d = std::sqrt(d2);
  *distance = d;
  const float yaw = character_->root_yaw();
  const float view[3] = {std::sin(yaw) * std::cos(s.pitch), -std::sin(s.pitch), std::cos(yaw) * std::cos(s.pitch)};
  return (v[0] * view[0] + v[1] * view[1] + v[2] * view[2]) / d >= s.cone_cosine;
}

bool C::IsLineBlocked(uint8_t* cache, const float point[3]) const {
  if (*cache == 0) {
    core::CollisionMeshWorld* world = manager_ != nullptr ? manager_->collision_world() : nullptr;
    bool blocked = false;
    if (world != nullptr) {
      const float* p = character_->position();
      const float eye[3] = {p[0], p[1] + character_->eye_height, p[2]};
      core::CollisionMeshQuery q;
      for (int i = 0; i < 3; ++i) q.direction[i] = point[i] - eye[i];
      q.include_mask = kRayInclude;
      q.exclude_mask = kRayExclude;
      q.flags = 4;
      blocked = core::RaycastCollisionMeshes(*world, eye, q, nullptr);
    }
    *cache = blocked ? 1 : 2;
  }
  return *cache == 1;
}

void C::Perceive() {
  perceived = CharacterOf(perceived_id);
  if (perceived == nullptr) return;
  perception = PerceptionRecord{};
  SelectSense();
  const SenseParams& s = *current_sense;
  const ControllerGameValues v = manager_ != nullptr ? manager_->game_values() : ControllerGameValues{};
  const float T = v.alert_threshold;
  const float* pp = perceived->position();
  const bool stealth = Stealthy(perceived);
  float chest[3];
  Chest(perceived, chest);
  uint8_t line = 0;
  // Sight.
  if (!(stealth && Concealed(perceived) && !IsInPursuit())) {
    if (stealth && perceived_stealth == 0 && IsInPursuit() && IsLineBlocked(&line, chest)) {
      perception.flags |= PerceptionRecord::kSlippedIntoStealth;
    }
    float d = 0.0f;
    if (CanSee(perceived, chest, &d, stealth)) {
      float amount = 0.0f;
      if (d <= kEpsilon) {
        amount = T + 1.0f;
      } else if (!IsLineBlocked(&line, chest)) {
        const float span = s.sight_range - s.near_distance;
        float t = span > 0.0f ? (d - s.near_distance) / span : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        amount = t <= kEpsilon ? T + 1.0f
                               : (s.far_gain + (s.near_gain - s.far_gain) * (1.0f - t)) * perceived->GetVisibility() * step;
      }
      if (amount != 0.0f) SetSlot(perception.slots[kSlotSight], pp, amount, 3);
      if ((mode == kModeSearch || mode == kModeReturn) && perceived->HasFlag12()) perception.ally_found = 1;
    }
  }
  if ((perception.flags & PerceptionRecord::kSlippedIntoStealth) != 0) sight_lost = 1;
  else if (perception.slots[kSlotSight].amount != 0.0f) sight_lost = 0;
  // Allies.
  if (Alive(character_) && s.enable[kSlotAllies] != 0 && sight_lost == 0 && manager_ != nullptr) {
    for (uint32_t i = 0; i < manager_->controller_count(); ++i) {
      const C* o = manager_->controller(i);
      if (o == this || (o->character_->team_mask & character_->team_mask) == 0) continue;
      const bool dead = !Alive(o->character_);
      const bool dead_counts = dead && !((flags_b & kBDeadAllySeen) != 0 && (flags_b & kBAlertedAllySeen) != 0);
      const bool alerted_counts = !dead && o->alert > 0.0f && (flags_b & kBAlertedAllySeen) == 0;
      if (!dead_counts && !alerted_counts) continue;
      float oc[3], d;
      Chest(o->character_, oc);
      uint8_t ally_line = 0;
      if (!CanSee(o->character_, oc, &d, false) || IsLineBlocked(&ally_line, oc)) continue;
      StimulusSlot& slot = perception.slots[kSlotAllies];
      perception.ally_source = o->highest_source;
      if (dead_counts) {
        flags_b |= kBDeadAllySeen;
        SetSlot(slot, o->character_->position(), v.dead_ally_alert, 2);
      } else {
        flags_b |= kBAlertedAllySeen;
        if (alert > 0.0f && !o->IsInPursuit()) SetSlot(slot, alert_position, v.alerted_ally_alert, 2);
        else SetSlot(slot, o->alert_position, o->IsInPursuit() ? T + 1.0f : v.alerted_ally_alert, 2);
      }
      break;
    }
  }
  // Noise (the own team's noise in slot 1, a foreign one in slot 2) needs the noise
  // position and team mask a hearing sphere writes into the status; the character statuses
  // keep neither (no noise shape exists), so both noise stimuli stay empty.
  // Proximity (the statuses keep no stealth rating: the full radius).
  {
    const float r = s.proximity_radius;
    const float* p = character_->position();
    const float dx = pp[0] - p[0], dy = pp[1] - p[1], dz = pp[2] - p[2];
    if (r > 0.0f && dx * dx + dy * dy + dz * dz <= r * r) SetSlot(perception.slots[kSlotProximity], pp, T + 1.0f, 3);
  }
  // Damage.
  const app::actor::CharacterStatus* st = character_->character_status();
  if (Alive(character_) && st != nullptr && (st->hit_flags & app::actor::CharacterStatus::kHitFlag) != 0 &&
      st->damage.reaction_kind != 0 && st->damage.reaction_kind != 7) {
    SetSlot(perception.slots[kSlotDamage], pp, T + 1.0f, 3);
  }
  // Group share.
  if (!IsPursuitModeValue(mode) && hold_id != 0 && hold_id == share_id) {
    SetSlot(perception.slots[kSlotGroupShare], pp, 1.0f, 3);
  }
}

void C::UpdateAlert() {
  if (perceived == nullptr || group_ == nullptr) return;
  if (!Alive(character_)) {
    ResetAlert();
    return;
  }
  SelectSense();
  const float T = manager_ != nullptr ? manager_->game_values().alert_threshold : 100.0f;
  float best = 0.0f;
  for (uint32_t k = 0; k < kStimulusSlotCount; ++k) {
    if (current_sense->enable[k] == 0) continue;
    float pos[3];
    uint32_t priority, source;
    // The lock-on hold (a status lock-on count raising the amount to T + 1 in pursuit) is
    // not built: the statuses keep no lock-on count.
    float amount = ReadStimulusSlot[k](perception, pos, &priority, &source);
    if (std::fabs(amount) <= kEpsilon) continue;
    highest_source = highest_source == kNoSource || source > highest_source ? source : highest_source;
    auto take_position = [&] {
      if (priority >= alert_priority) {
        for (int i = 0; i < 3; ++i) alert_position[i] = pos[i];
        alert_priority = priority;
      }
    };
    if (amount + alert > T) {
      take_position();
      best = amount + alert;
      break;
    }
    if (amount > best) {
      best = amount;
      take_position();
    }
  }
  if (perception.ally_found != 0 && character_->profile_record.U8(0) != 0) flags_c |= kCAlertReaction;
  perceived_stealth = Stealthy(perceived) ? 1 : 0;
  if (best <= 0.0f && alert > 0.0f && (flags_c & kCCalmAlert) == 0) {
    const bool pursuit = IsInPursuit();
    const float wait = group_->decay[pursuit ? 2 : 0], rate = group_->decay[pursuit ? 3 : 1];
    // The lost-target effect due when the wait runs out in pursuit is an id of the
    // character's effect pack that no character data names, so none plays.
    if (decay_wait < wait) {
      decay_wait += step;
    } else {
      alert -= rate * step;
      if (alert <= 0.0f) ResetAlert();
    }
  } else if (best > 0.0f) {
    if (kind != kControllerCrowd && !IsInPursuit()) flags_c |= kCCalmAlert;
    if (highest_source != 2) flags_c |= kCAlertedNotNoise;
    decay_wait = 0.0f;
    if (IsInPursuit()) {
      alert = T + 1.0f;
    } else {
      alert += best;
      if (alert > T + 1.0f) alert = T + 1.0f;
    }
  }
  if ((perception.flags & PerceptionRecord::kSlippedIntoStealth) != 0) ResetAlert();
  if (partner_talk != 0) {
    const float r = perceived->body_radius + 4.0f;
    const float* a = perceived->position();
    const float* b = character_->position();
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    near_perceived = dx * dx + dy * dy + dz * dz <= r * r ? 1 : 0;
  }
}

}  // namespace app::game::action
