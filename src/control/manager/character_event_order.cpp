#include "control/manager/character_event_order.h"

#include <cmath>
#include <cstring>

#include "behaviours/bosses/lastboss2_components.h"
#include "characters/attack/attack_object.h"
#include "characters/attack/attack_object_container.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "control/manager/character_control_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/perception_record.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"

namespace app::game::action {

namespace {
app::actor::Character* CharacterOf(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->IsA(&app::actor::Character::kTypeTag) ? static_cast<app::actor::Character*>(e) : nullptr;
}
bool PlayerDownOrDead(const app::actor::Character* player) {
  if (player == nullptr) return false;
  const app::actor::CharacterStatus* s = player->character_status();
  return s != nullptr && ((s->state_word & 0x20u) != 0 || s->IsDead());
}
}  // namespace

void CharacterEventOrder::OnOrder(const CharacterEventOrderPayload& order) {
  if (state_ != kIdle) return;
  // An order naming no character is dropped.
  app::actor::Character* actor = CharacterOf(order.actor_id);
  if (actor == nullptr) return;
  actor_id_ = order.actor_id;
  kind_ = order.kind;
  cut_scene_id_ = order.cut_scene_id;
  value_ = order.value;
  state_ = kWaiting;
  sub_step_ = 0;
  Start(actor);
}

void CharacterEventOrder::Start(app::actor::Character* actor) {
  float point[3] = {actor->anchor_point[0], actor->anchor_point[1], actor->anchor_point[2]};
  uint32_t rotation = actor->anchor_rotation;
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (hooks != nullptr) {
    float points[32][4];
    const uint32_t n = hooks->CollectLocationPoints(actor->position(), 50.0f, 50.0f, points, 32);
    float best = 3.4028235e38f;
    for (uint32_t i = 0; i < n && i < 32; ++i) {
      const float dx = points[i][0] - actor->position()[0], dy = points[i][1] - actor->position()[1],
                  dz = points[i][2] - actor->position()[2];
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (d2 <= best) {
        best = d2;
        point[0] = points[i][0], point[1] = points[i][1], point[2] = points[i][2];
        std::memcpy(&rotation, &points[i][3], 4);
      }
    }
    handle_ = hooks->StartEventCutScene(cut_scene_id_, point, rotation);
  }
  // A cut scene that did not start cancels the event at the next step.
  if (handle_ == 0) state_ = kFinishing;
  SetStatusFlagOnAll(true);
}

void CharacterEventOrder::SetStatusFlagOnAll(bool on) {
  auto apply = [&](app::actor::Character* c) {
    if (c != nullptr && c->status != nullptr) c->status->SetStatusFlags(on, kHeldByEvent);
  };
  apply(manager_->player_character());
  for (uint32_t i = 0; i < manager_->controller_count(); ++i) apply(manager_->controller(i)->character());
}

void CharacterEventOrder::Finish() {
  SetStatusFlagOnAll(false);
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (hooks != nullptr && handle_ != 0) hooks->DropEventScript(handle_);
  handle_ = 0;
  kind_ = kNoKind;
  state_ = kIdle;
  sub_step_ = 0;
}

bool CharacterEventOrder::Step() {
  if (state_ == kIdle) return false;
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (state_ == kWaiting) {
    if (PlayerDownOrDead(manager_->player_character())) {
      if (hooks != nullptr && handle_ != 0 && !hooks->IsEventScriptWaiting(handle_)) hooks->CancelEventScript(handle_);
      state_ = kFinishing;
    } else if (hooks != nullptr && hooks->ActiveCutSceneId() == cut_scene_id_ && hooks->IsCutSceneStarted()) {
      state_ = kRunning;
    }
  }
  if (state_ == kRunning) {
    app::actor::Character* actor = CharacterOf(actor_id_);
    // An unknown kind or a vanished actor has nothing to finish: the event ends now. Our
    // own choice: an event left running would hold every character under the event flag
    // and keep NPC control off for the rest of the run.
    if (kind_ > 2 || actor == nullptr || StepKind(actor)) {
      Finish();
      return true;
    }
    return true;
  }
  if (state_ == kFinishing) Finish();
  return false;
}

bool CharacterEventOrder::StepKind(app::actor::Character* actor) {
  if (sub_step_ == 0) {
    if (kind_ == 0) {
      PreparePhase(actor);
    } else if (kind_ == 1) {
      if (actor->character_status() != nullptr) actor->character_status()->ClearPendingDown();
    } else if (actor->move != nullptr) {
      // The boss stands again where the cut scene left it: its movement stopped, grounded
      // without a landing, and its collision taking the ground below it at the next sweep
      // instead of sweeping there from its place before the cut.
      auto* move = static_cast<core::EntityMove*>(actor->move);
      core::ResetEntityMove(move);
      if (move->collision != nullptr) move->collision->worker.mode_flags |= core::TerrainCollisionWorker::kModeTakeGround;
      move->move_flags =
          static_cast<uint8_t>((move->move_flags | core::EntityMove::kGrounded) & ~core::EntityMove::kLanded);
    }
    sub_step_ = 1;
  }
  if (sub_step_ == 1) {
    ControlWorldHooks* hooks = GetControlWorldHooks();
    if (hooks == nullptr || !hooks->IsCutSceneEnded()) return false;
    sub_step_ = 2;
  }
  Strike(actor);
  return true;
}

void CharacterEventOrder::PreparePhase(app::actor::Character* actor) {
  auto* altitude = GetMaintainAltitudeComponent(actor, app::actor::CharacterComponentForMaintainAltitude::kRoleKey);
  if (altitude != nullptr) altitude->Stop(true);
  if (auto* phase = app::actor::GetLastboss2Performance(actor)) ++phase->stage;
  app::actor::DiscardAttackObjectsOf(actor_id_, 0, app::actor::AttackObject::kFlagRelease);
}

void CharacterEventOrder::StrikeByPhase(app::actor::Character* actor) {
  app::actor::CharacterLastboss2ComponentForPerformance* phase = app::actor::GetLastboss2Performance(actor);
  app::actor::Character* hero = manager_->player_character();
  app::actor::CharacterStatus* as = actor->character_status();
  app::actor::CharacterStatus* hs = hero != nullptr ? hero->character_status() : nullptr;
  if (phase == nullptr || !phase->IsPerformanceActive() || as == nullptr || hs == nullptr) return;
  // Up to the last phase the boss strikes the hero and its controllers start over after
  // the cut scene; in the last phase the hero lands the finishing strike.
  const bool hero_is_target = phase->stage < kFinalPhase;
  app::actor::Character* target = hero_is_target ? hero : actor;
  if (hero_is_target) {
    for (uint32_t i = 0; i < manager_->controller_count(); ++i) {
      NonPlayableCharacterController* c = manager_->controller(i);
      if (c->character() == actor) c->suspended = 1;
    }
  }
  float point[3];
  if (!phase->GetPerformanceStrikePoint(point, target)) return;
  app::actor::CharacterStatus* striker = hero_is_target ? as : hs;
  striker->AddInstantAttackSphereOn(hero_is_target ? hs : as, point, target->body_radius, 0, value_);
  // The reinforcement count only grows; its order table repeats every four.
  if (phase->reinforceOrders[phase->reinforceCount % 4] != 0) phase->reinforcePending = 1;
  if (hero_is_target) hs->SetStatusFlags(false, kHeroTargetFlag);
}

void CharacterEventOrder::Strike(app::actor::Character* actor) {
  if (kind_ == 0) {
    StrikeByPhase(actor);
    return;
  }
  app::actor::Character* hero = manager_->player_character();
  if (hero == nullptr || value_ == 0) return;
  app::actor::CharacterStatus* hs = hero->character_status();
  app::actor::CharacterStatus* as = actor->character_status();
  if (hs == nullptr || as == nullptr) return;
  if (kind_ == 1) {
    // The hero strikes one unit in front of the event actor.
    if (auto* aa = hero->GetAttackActionComponent()) {
      aa->attack_id = kStrikeAttack;
      aa->pending_requests &= ~3u;
    }
    hs->current_attack_id = kStrikeAttack;
    const float yaw = actor->root_yaw();
    const float p[3] = {actor->position()[0] + std::sin(yaw), actor->position()[1],
                        actor->position()[2] + std::cos(yaw)};
    hs->AddInstantAttackSphereOn(as, p, actor->body_radius, 0, value_);
    hs->current_attack_id = 0;
  } else if (kind_ == 2) {
    hs->SetStatusFlags(false, kHeroTargetFlag);
    const float* p = hero->position();
    const float c[3] = {p[0], p[1], p[2]};
    as->AddInstantAttackSphereOn(hs, c, hero->body_height, 0, value_);
  }
}

}  // namespace app::game::action
