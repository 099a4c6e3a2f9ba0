#include "control/npc/npc_controller.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/playable_character.h"
#include "control/manager/character_control_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_components.h"
#include "engine/core/run_log.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "runtime/math/math_types.h"
#include "runtime/name_hash.h"

namespace app::game::action {

namespace {
constexpr uint32_t kActionAcceptTag = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAcceptTag = qor::util::NameHashConst("AttackAcceptTag");
constexpr uint32_t kReactionLivingAction = 0x886e0662u;
constexpr uint32_t kBattleSet = 1;
constexpr uint32_t kLivingSet = 3;

app::actor::Character* CharacterOf(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->IsA(&app::actor::Character::kTypeTag) ? static_cast<app::actor::Character*>(e) : nullptr;
}
bool Alive(const app::actor::Character* c) {
  return c->character_status() == nullptr || !c->character_status()->IsDead();
}
bool HeavyReaction(uint32_t kind) { return (kind >= 3 && kind <= 5) || (kind >= 9 && kind <= 17); }
float Dist2(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}
app::actor::CharacterComponentForLivingAction* Living(const app::actor::Character* c) {
  return c->FindComponent<app::actor::CharacterComponentForLivingAction>();
}
// A living action runs while the LivingAction component holds a request.
bool LivingActionRuns(const app::actor::Character* c) {
  const auto* l = Living(c);
  return l != nullptr && l->living_state != 0;
}
}  // namespace

SenseParams SenseParams::From(app::system::ParamView r) {
  SenseParams s;
  if (!r) return s;
  s.far_gain = r.Read<float>(0), s.near_gain = r.Read<float>(4), s.near_distance = r.Read<float>(8);
  s.sight_range = r.Read<float>(12), s.cone_cosine = r.Read<float>(16), s.pitch = r.Read<float>(20);
  s.hearing_radius = r.Read<float>(24), s.proximity_radius = r.Read<float>(28);
  for (uint32_t i = 0; i < kStimulusSlotCount; ++i) s.enable[i] = r.U8(32 + i);
  return s;
}

NonPlayableCharacterController::NonPlayableCharacterController(CharacterControlManager* manager,
                                                               NonPlayableCharacterControllerGroup* group,
                                                               app::actor::Character* character,
                                                               const ControllerCreation& creation,
                                                               app::system::ParamView pursuit,
                                                               app::system::ParamView calm)
    : pursuit_graph_id(creation.pursuit_graph_id),
      calm_graph_id(creation.calm_graph_id),
      kind(creation.kind),
      route_id(creation.route_id),
      manager_(manager),
      group_(group),
      character_(character) {
  pursuit_graph = BehaviorGraph::Load(pursuit.data(), pursuit.size());
  calm_graph = BehaviorGraph::Load(calm.data(), calm.size());
  group_node.controller = this;
  self_id = core::AcquireActorId(character);
  random_state_ = (uint64_t{character->random_seed()} << 32) ^ self_id ^ 0x9E3779B97F4A7C15ull;
  if (manager_ != nullptr) {
    senses[0] = SenseParams::From(manager_->records().SenseParam(pursuit_graph.sense_id()));
    senses[1] = SenseParams::From(manager_->records().SenseParam(calm_graph.sense_id()));
  }
  // A character whose profile asks for the alert reaction starts searching, alerted from
  // its spawn; one already in its battle set starts fighting.
  if (kind != kControllerFellow && character->profile_record.size() >= 1 && character->profile_record.U8(0) != 0) {
    mode = kModeSearch;
    flags_a |= kASpawnedAlerted;
  } else if (character->current_action_set == kBattleSet && kind != kControllerCrowd) {
    if (kind == kControllerEnemy) zk::LogRunStep("enemy alerted (actor %u)", self_id);
    mode = kModeCombat;
    alert = manager_ != nullptr ? manager_->game_values().alert_threshold + 1.0f : 1.0f;
  }
  current_graph_ = kind == kControllerFellow ? &pursuit_graph : &calm_graph;
  if (kind == kControllerFellow) flags_a |= kAPursuitGraph;
  // The first selection applies the record's hearing.
  SelectSense();
}

NonPlayableCharacterController::~NonPlayableCharacterController() {
  EndAction();
  ClearPathSteering();
  ReleaseAttackToken();
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (route != nullptr && hooks != nullptr) hooks->ReleaseMoveRoute(route);
}

uint32_t NonPlayableCharacterController::NextRandom() {
  // xorshift64*: each controller's own sequence.
  random_state_ ^= random_state_ >> 12;
  random_state_ ^= random_state_ << 25;
  random_state_ ^= random_state_ >> 27;
  return static_cast<uint32_t>((random_state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

void NonPlayableCharacterController::SetTargetFromManager() {
  app::actor::Character* p = manager_ != nullptr ? manager_->player_character() : nullptr;
  const uint32_t id = p != nullptr ? manager_->player_actor_id() : 0;
  perceived_id = id;
  target_id = id;
}

uint32_t NonPlayableCharacterController::ChooseTargetId() {
  struct Candidate {
    uint32_t id;
    uint32_t priority;
  };
  Candidate list[2];
  uint32_t count = 0;
  uint32_t best = 0;
  auto offer = [&](uint32_t id, uint32_t priority) {
    if (count == 0 || priority > best) {
      count = 0;
      best = priority;
    } else if (priority < best) {
      return;
    }
    if (count < 2) list[count++] = {id, priority};
  };
  if (manager_ != nullptr && manager_->player_character() != nullptr) {
    offer(manager_->player_actor_id(), static_cast<uint32_t>(player_priority));
  }
  if (manager_ != nullptr && manager_->fellow() != nullptr) {
    app::actor::Character* f = manager_->fellow()->character();
    if (Alive(f) && f->hide_flags == 0 && (f->team_mask & character_->team_mask) != 0) {
      offer(manager_->fellow()->self_id, f->fellow_priority);
    }
  }
  if (count == 0) return target_id;
  return count == 1 ? list[0].id : list[NextRandom() % count].id;
}

void NonPlayableCharacterController::ClearRequests() {
  territory_cache = 0;
  if (auto* sa = standard_action()) sa->request_word = 0, sa->move_amount = 0.0f;
  if (auto* aa = attack_action()) aa->input_word = 0;
  // A controller that does not run this frame leaves its character standing.
  if (auto* input = character_->FindComponent<app::actor::ActorComponentForMoveInput>()) input->Set(0, 0, 0, 0);
}

void NonPlayableCharacterController::WriteMoveInput() {
  auto* input = character_->FindComponent<app::actor::ActorComponentForMoveInput>();
  const auto* sa = standard_action();
  if (input == nullptr || sa == nullptr) return;
  if (!(sa->move_amount > 0.0f)) {
    input->Set(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  float relative = std::remainder(sa->move_yaw - character_->root_yaw(), 2.0f * qor::math::kPi);
  input->Set(std::min(sa->move_amount, 1.0f), relative, sa->move_yaw, 0.0f);
}

void NonPlayableCharacterController::ResolveRoute() {
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (route != nullptr || route_id == 0 || hooks == nullptr) return;
  route = hooks->AcquireMoveRoute(route_id);
}

bool NonPlayableCharacterController::IsNoticing(uint32_t actor_id, float distance) const {
  core::Entity* e = actor_id != 0 ? core::FindActorById(actor_id) : nullptr;
  if (e == nullptr || e == character_ || !e->IsA(&app::actor::Actor::kTypeTag)) return false;
  if (!Alive(character_) || HeavyReaction(character_->damage_reaction_kind)) return false;
  if (!IsInPursuit() || !has_graph() || current_graph_->node(0).successor_count < 2) return false;
  const auto* a = static_cast<const app::actor::Actor*>(e);
  return Dist2(a->position(), character_->position()) <= distance * distance;
}

void NonPlayableCharacterController::StartNotice() {
  // The notice effect is an id of the character's effect pack that no character data
  // names, so none plays.
  ResetGraph();
  flags_d |= kDNotice;
}

bool NonPlayableCharacterController::FindChatPartner(NonPlayableCharacterController** partner) {
  *partner = nullptr;
  if (kind != kControllerCrowd || manager_ == nullptr) return false;
  auto passes = [&](NonPlayableCharacterController* o) {
    if (o == this || o->mode != kModeNormal) return false;
    const app::actor::Character* c = o->character_;
    if (c->chat_capable == 0 || LivingActionRuns(c)) return false;
    const float reach = character_->body_radius + c->body_radius + 1.0f;
    if (Dist2(c->position(), character_->position()) > reach * reach) return false;
    const float my = character_->root_yaw(), their = c->root_yaw();
    if (std::sin(my) * std::sin(their) + std::cos(my) * std::cos(their) >= 0.0f) return false;
    const float dx = c->position()[0] - character_->position()[0], dz = c->position()[2] - character_->position()[2];
    return std::sin(my) * dx + std::cos(my) * dz > 0.0f;
  };
  if (partner_id != 0) {
    for (uint32_t i = 0; i < manager_->controller_count(); ++i) {
      NonPlayableCharacterController* o = manager_->controller(i);
      if (o->self_id == partner_id) {
        if (passes(o)) return false;  // still paired
        break;
      }
    }
    SetPartnerId(0);
  }
  if (mode != kModeNormal || character_->chat_capable == 0) return false;
  for (uint32_t i = 0; i < manager_->controller_count(); ++i) {
    NonPlayableCharacterController* o = manager_->controller(i);
    if (o->kind == kControllerCrowd && o->partner_id == 0 && passes(o)) {
      *partner = o;
      return true;
    }
  }
  return false;
}

void NonPlayableCharacterController::SetPartnerId(uint32_t id) {
  partner_id = id;
  if (id != 0) flags_d |= kDPartner;
  else flags_d &= ~kDPartner;
}

void NonPlayableCharacterController::LoadTalkRecords(uint32_t counter) {
  if (counter == talk_counter_seen) return;
  talk_counter_seen = counter;
  offered_talk = partner_talk = 0;
  const auto* te = character_->FindComponent<app::actor::CharacterComponentForTalkEvent>();
  const ControlWorldHooks* hooks = GetControlWorldHooks();
  if (te == nullptr || hooks == nullptr) return;
  // The talk event id offers a conversation (kind 1), the second word a talk with a
  // chat partner (kind 0).
  if (te->talk_event_id != 0) offered_talk = hooks->SelectTalk(te->talk_event_id, 0, 1);
  if (te->second_word != 0) partner_talk = hooks->SelectTalk(0, te->second_word, 0);
}

bool NonPlayableCharacterController::OffersTalk(uint32_t counter, float* best) const {
  if (kind != kControllerCrowd || offered_talk == 0 || talk_counter_seen != counter || perceived == nullptr) return false;
  if (manager_ == nullptr || alert <= manager_->game_values().alert_threshold || mode == kModeReaction) return false;
  if (character_->damage_reaction_kind != 0) return false;
  float d[3] = {character_->position()[0] - perceived->position()[0], 0.0f,
                character_->position()[2] - perceived->position()[2]};
  const float len = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  const float yaw = perceived->root_yaw();
  const float dot = len > 0.0f ? (std::sin(yaw) * d[0] + std::cos(yaw) * d[2]) / len : 1.0f;
  if (dot < *best) return false;
  *best = dot;
  return true;
}

uint32_t NonPlayableCharacterController::GetTalkId(uint32_t counter) const {
  return talk_counter_seen == counter ? offered_talk : 0;
}
uint32_t NonPlayableCharacterController::GetTalkEventValue() const { return self_id; }

bool NonPlayableCharacterController::IsEngaged() const {
  if (IsInPursuit()) return true;
  return mode == kModeSearch && !((flags_a & kASpawnedAlerted) != 0 && alert == 0.0f);
}

// ---- the per-frame update ----

void NonPlayableCharacterController::AdvanceClock() {
  core::EntitySystem* es = core::EntitySystem::Get();
  step = character_->GetTimeScale() * (es != nullptr ? es->time_scale() : 1.0f);
  clock += step;
}

void NonPlayableCharacterController::ResolveTarget() { target = CharacterOf(target_id); }

void NonPlayableCharacterController::StepPriority() {
  if (player_priority > 0.0f && manager_ != nullptr) {
    player_priority -= manager_->frame_seconds() * 60.0f * manager_->game_values().priority_decay;
    player_priority = player_priority < 0.0f ? 0.0f : (player_priority > 99.0f ? 99.0f : player_priority);
  }
  const app::actor::CharacterStatus* s = character_->character_status();
  if (s != nullptr && Alive(character_) && (s->hit_flags & app::actor::CharacterStatus::kHitFlag) != 0) {
    core::Entity* attacker = s->last_attacker_id != 0 ? core::FindActorById(s->last_attacker_id) : nullptr;
    if (attacker != nullptr && attacker->IsA(&app::actor::PlayableCharacter::kTypeTag)) player_priority = 99.0f;
  }
  const auto* reticle =
      target != nullptr ? target->FindComponent<app::actor::CharacterComponentForTargetingReticle>() : nullptr;
  if (reticle != nullptr && reticle->target_actor_id == self_id) target_aim_time += step;
  else target_aim_time = 0.0f;
}

void NonPlayableCharacterController::FeedActionTarget() {
  if (target == nullptr) return;
  auto* at = action_target();
  if (at == nullptr) return;
  if (IsInPursuit()) {
    at->target_actor_id = target_id;
    at->has_target = 1;
    at->offset[0] = at->offset[1] = at->offset[2] = 0.0f;
    at->out_of_territory = IsTargetInTerritory() ? 0 : 1;
  } else if (mode == kModeSearch && character_->current_action_set != character_->requested_action_set &&
             last_seen[0] != kNoPosition) {
    at->target_actor_id = 0;
    at->has_target = 1;
    for (int i = 0; i < 3; ++i) at->target_point[i] = last_seen[i];
  } else if (mode == kModePartner && partner_id != 0) {
    at->target_actor_id = partner_id;
    at->has_target = 1;
  } else {
    at->target_actor_id = 0;
    at->has_target = 0;
  }
}

void NonPlayableCharacterController::Update() {
  AdvanceClock();
  ResolveTarget();
  UpdateAlert();
  // Talk step.
  if (Alive(character_)) {
    ControlWorldHooks* hooks = GetControlWorldHooks();
    if (talk_state == 0) talk_state = 1;
    if (talk_state == 1 && partner_talk != 0 && hooks != nullptr && hooks->TalkCounter() == talk_counter_seen &&
        (flags_a & kAHold) == 0 && perceived != nullptr && near_perceived != 0) {
      talk_id = partner_talk;
      talk_state = 3;
      hooks->RequestTalk(talk_id);
      if (auto* te = character_->FindComponent<app::actor::CharacterComponentForTalkEvent>()) te->second_word = 0;
      partner_talk = 0;
    } else if (talk_state == 3 && (hooks == nullptr || !hooks->IsTalkRunning(talk_id))) {
      talk_state = 0;
    }
  }
  // Look-at. The face look-at keeps only its suppression bits and takes no aim target,
  // so the perceived character is not aimed at.
  if (auto* look = character_->FindComponent<app::actor::CharacterComponentForLookatIKFace>()) {
    if (alert > 0.0f || LivingActionRuns(character_)) {
      look->Allow(1, 0.0f);
      look_hold = 60.0f;
    } else if (look_hold > 0.0f) {
      look_hold -= step;
      if (look_hold <= 0.0f) look->Suppress(1, 0.0f);
    }
  }
  StepPriority();
  const bool restart = StepModes();
  if (restart) ResetGraph();
  const bool pursuit = IsPursuitModeValue(mode);
  bool switched = false;
  if (((flags_a & kAPursuitGraph) != 0) != pursuit || current_graph_ == nullptr) {
    SelectGraph(pursuit);
    switched = true;
  }
  alerted = alert > 0.0f ? 1 : 0;
  if (!HandleInterrupts(switched, restart)) RunBehaviorGraph();
}

void NonPlayableCharacterController::SetBeyondTerritory(bool on) {
  character_->SetControlFlag(app::actor::Character::kControlBeyondTerritory, on);
}

void NonPlayableCharacterController::ResetAlert() {
  alert = 0.0f;
  decay_wait = 0.0f;
  highest_source = kNoSource;
  if ((flags_a & kASpawnedAlerted) != 0) flags_a |= kAAlertRanOut;
}

bool NonPlayableCharacterController::EnterMode(uint32_t new_mode, bool force) {
  if (new_mode == mode && !force) return true;
  ChangeModeInPlace(new_mode);
  return true;
}

void NonPlayableCharacterController::ChangeModeInPlace(uint32_t m) {
  const uint32_t previous = mode;
  const float threshold = manager_ != nullptr ? manager_->game_values().alert_threshold : 100.0f;
  SetBeyondTerritory(false);
  mode = m;
  // The alert and suspicion marks shown on entering combat and search are ids of the
  // character's effect pack that no character data names, so neither plays.
  switch (m) {
    case kModeCombat:
      if (previous != kModeCombat && previous != kModeCombatBeyondTerritory && kind == kControllerEnemy)
        zk::LogRunStep("enemy alerted (actor %u)", self_id);
      character_->EnterBattleMode();
      if (previous != kModeCombatBeyondTerritory) alert = threshold + 1.0f, decay_wait = 0.0f;
      flags_c = static_cast<uint8_t>((flags_c & (kCNoRoute | kCRouteEnd | kCResumePatrol | kCArrived | kCInsideOverride)) |
                                     kCAlertedNotNoise);
      sight_lost = 0;
      break;
    case kModeSearch:
      for (float& v : last_seen) v = kNoPosition;
      if (character_->current_action_set == kLivingSet) {
        for (int i = 0; i < 3; ++i) last_seen[i] = alert_position[i];
      }
      character_->EnterBattleMode();
      if (previous == kModeCombat || previous == kModeCombatBeyondTerritory) {
        flags_c |= kCCalmAlert | kCAlertedNotNoise;
        alert = threshold;
      }
      if (previous == kModeReturn && (flags_a & kASpawnedAlerted) != 0 && (flags_c & kCCalmAlert) == 0) {
        flags_c |= kCNoRoute;
      }
      decay_wait = 0.0f;
      break;
    case kModeCombatBeyondTerritory:
      flags_c &= ~kCInsideOverride;
      SetBeyondTerritory(true);
      break;
    case kModeReturn:
      flags_c &= ~kCArrived;
      // Back to the route where it is nearest, unless the route's end was reached.
      if (route != nullptr && (flags_c & kCRouteEnd) == 0) TakeNearestRoutePoint();
      flags_a &= ~kAAlertRanOut;
      alert_priority = 0;
      break;
    case kModeNormal:
      character_->EnterLivingMode();
      flags_c &= ~kCAlertedNotNoise;
      flags_d &= ~kDPartner;
      sight_lost = 0;
      if (route == nullptr) flags_c |= kCNoRoute;
      break;
    case kModePartner:
      if (auto* l = Living(character_)) l->living_turn_rate = 0.08726645f;
      flags_d &= ~kDPartnerDone;
      break;
    case kModeReaction:
      if (auto* l = Living(character_)) l->living_state = kReactionLivingAction;
      if (target != nullptr && target->character_status() != nullptr) {
        remembered_state = target->character_status()->state_word;
      }
      break;
    default:
      break;
  }
}

bool NonPlayableCharacterController::StepModes() {
  const float threshold = manager_ != nullptr ? manager_->game_values().alert_threshold : 100.0f;
  const bool above = alert > threshold;
  const uint32_t group_state = group_ != nullptr ? group_->state() : 0xFFFFFFFFu;
  // The reaction-capable and state-report bytes of the two statuses, and the hold-capable
  // byte the standby asks for, are not kept by the character statuses (no record gives
  // them): every character counts as having them.
  auto reaction_trigger = [&] {
    if (target == nullptr || alert <= 0.0f || target->character_status() == nullptr) return false;
    return target->character_status()->state_word != remembered_state;
  };
  bool restart = false;
  switch (mode) {
    case kModeCombat:
      if (IsSelfInTerritory()) {
        if (group_ == nullptr || group_state == 1) restart = EnterMode(kModeSearch, false);
      } else {
        ChangeModeInPlace(kModeCombatBeyondTerritory);
        restart = true;
      }
      break;
    case kModeSearch:
      if (above) {
        restart = EnterMode(kModeCombat, false);
      } else if ((group_ == nullptr || (group_state != 0 && group_state != 1)) &&
                 ((flags_a & kASpawnedAlerted) == 0 || (alert == 0.0f && (flags_a & kAAlertRanOut) != 0))) {
        ChangeModeInPlace(kModeReturn);
        restart = true;
      } else if ((flags_c & kCAlertReaction) != 0 && node != 0) {
        restart = true;
      }
      break;
    case kModeCombatBeyondTerritory:
      break;
    case kModeReturn: {
      const bool inside = IsSelfInTerritory();
      if (inside && above) {
        restart = EnterMode(kModeCombat, false);
      } else if ((inside || (flags_c & kCInsideOverride) != 0) &&
                 (alert > 0.0f || ((flags_a & kASpawnedAlerted) != 0 && (flags_c & kCArrived) != 0))) {
        restart = EnterMode(kModeSearch, false);
      } else if ((flags_c & kCArrived) != 0) {
        ChangeModeInPlace(kModeNormal);
        restart = true;
      }
      break;
    }
    case kModeNormal:
    case kModePartner:
      if (above && kind != kControllerCrowd) {
        restart = EnterMode(kModeCombat, false);
      } else if (kind != kControllerCrowd && alert > 0.0f) {
        restart = EnterMode(kModeSearch, false);
      } else if (mode == kModeNormal) {
        if (partner_id != 0 && (flags_d & kDPartner) != 0) {
          ChangeModeInPlace(kModePartner);
          restart = true;
        } else if (reaction_trigger()) {
          ChangeModeInPlace(kModeReaction);
          restart = true;
        } else if ((flags_a & kAHold) != 0) {
          ChangeModeInPlace(kModeStandby);
          restart = true;
        }
      } else {
        if (((flags_d & kDPartnerDone) != 0 && character_->idle != 0) || LivingActionRuns(character_)) {
          ChangeModeInPlace(kModeNormal);
          restart = true;
          // Led off its route by the exchange: the patrol resumes toward the same point.
          if (IsAwayFromRoutePoint(character_->body_radius + 1.0f)) flags_c |= kCResumePatrol;
        } else if (reaction_trigger()) {
          ChangeModeInPlace(kModeReaction);
          restart = true;
        } else if ((flags_a & kAHold) != 0) {
          ChangeModeInPlace(kModeStandby);
          restart = true;
        }
      }
      break;
    case kModeReaction:
      if (character_->idle != 0) {
        ChangeModeInPlace(kModeNormal);
        remembered_state = 0;
        restart = true;
      } else if (reaction_trigger()) {
        ChangeModeInPlace(kModeReaction);
        restart = true;
      }
      break;
    case kModeStandby:
      if ((flags_a & kAHold) == 0 && character_->idle != 0) {
        ChangeModeInPlace(kModeNormal);
        restart = true;
      }
      break;
    default:
      break;
  }
  character_->SetNpcControlled(IsInPursuit());
  FeedActionTarget();
  return restart;
}

void NonPlayableCharacterController::ResetGraph() {
  EndAction();
  flags_d &= ~kDSavedNode;
  node = 0;
  ReleaseAttackToken();
  flags_d &= ~kDNotice;
  root_flags = 0;
  flags_a |= kAWaitTag;
  flags_b |= kBChooseTarget;
}

void NonPlayableCharacterController::SelectGraph(bool pursuit) {
  current_graph_ = pursuit || kind == kControllerFellow ? &pursuit_graph : &calm_graph;
  ResetGraph();
  for (float& t : timers) t = -1.0f;
  if (pursuit) flags_a |= kAPursuitGraph;
  else flags_a &= ~kAPursuitGraph;
}

void NonPlayableCharacterController::SkipInterruptedAction(bool graph_switched, bool restart) {
  if ((flags_a & kALightInterrupt) != 0 || graph_switched || restart || !has_graph()) return;
  if ((flags_d & kDSavedNode) != 0) {
    node = saved_node < current_graph_->node_count() ? saved_node : 0;
    flags_d &= ~kDSavedNode;
    EndAction();
    node = current_graph_->Successor(node, 0);
  }
  if (current_graph_->node(node).kind == kGraphAction) {
    EndAction();
    node = current_graph_->Successor(node, 0);
  }
}

bool NonPlayableCharacterController::HandleInterrupts(bool graph_switched, bool restart) {
  if (LivingActionRuns(character_)) {
    suspended = 1;
    return true;
  }
  if (suspended != 0) {
    ResetGraph();
    suspended = 0;
    return true;
  }
  if ((character_->hide_flags & 0x20) != 0) return true;
  const uint32_t reaction = character_->damage_reaction_kind;
  const app::actor::CharacterStatus* s = character_->character_status();
  const bool final_phase = s != nullptr && s->IsInFinalPhase();
  // A heavy interrupt lasts while the reaction does. The interrupted bit it sets is what the
  // graph is told; it is cleared only when an action node runs, which this wait prevents,
  // so it cannot be a cause here or the controller would never run its graph again.
  if (final_phase || HeavyReaction(reaction)) {
    if ((flags_a & kAHeavyInterrupt) == 0) {
      if ((flags_b & kBRecoverOnInterrupt) != 0) flags_b |= kBRecoveryPending;
      if ((flags_b & kBRestartOnInterrupt) != 0) ResetGraph();
      else SkipInterruptedAction(graph_switched, restart);
      flags_a |= kAHeavyInterrupt;
      flags_b |= kBInterrupted;
    }
  } else if (reaction == 1 || reaction == 2) {
    // (The statuses keep no guard byte or guard and stagger counts: only the reaction kinds
    // make a light interrupt.)
    if ((flags_a & (kALightInterrupt | kAHeavyInterrupt)) == 0) {
      SkipInterruptedAction(graph_switched, restart);
      flags_a |= kALightInterrupt | kAInterruptNoted;
    }
  } else if (character_->HasTag(kActionAcceptTag) && character_->HasTag(kAttackAcceptTag)) {
    flags_a &= ~(kALightInterrupt | kAHeavyInterrupt);
  }
  if ((flags_b & kBRecoveryPending) != 0) {
    const bool pass = Alive(character_) && !final_phase;
    if (pass) {
      if (reaction != 0) flags_b |= kBDown;
      else flags_b &= ~kBDown;
      flags_b &= ~kBRecoveryPending;
      action_time = 0.0f, action_side = 0, action_flags = 0;
    } else {
      if (auto* sa = standard_action()) sa->request_word |= 0x4;
      return true;
    }
  }
  if ((flags_a & (kALightInterrupt | kAHeavyInterrupt)) != 0 || !has_graph() ||
      character_->current_action_set != character_->requested_action_set) {
    return true;
  }
  if ((flags_a & kAWaitTag) != 0) {
    if (character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag)) {
      flags_a &= ~kAWaitTag;
      return false;
    }
    return true;
  }
  return false;
}

// ---- groups and territory ----

uint32_t NonPlayableCharacterController::AcquireAttackToken() {
  if ((flags_d & kDToken) != 0) return 0;
  if (group_ == nullptr || !group_->TakeToken()) return 1;
  flags_d |= kDToken;
  return 0;
}

void NonPlayableCharacterController::ReleaseAttackToken() {
  if ((flags_d & kDToken) == 0) return;
  if (group_ != nullptr) group_->ReturnToken();
  flags_d &= ~kDToken;
}

bool NonPlayableCharacterController::IsSelfInTerritory() {
  if ((territory_cache & 3u) != 0) return (territory_cache & 1u) != 0;
  bool inside = true;
  if (group_ != nullptr && group_->area_count() != 0) {
    inside = false;
    float best = 3.4028235e38f;
    const float* p = character_->position();
    for (uint32_t i = 0; i < group_->area_count(); ++i) {
      const TerritoryArea& a = group_->areas()[i];
      const float c[3] = {a.x, a.y, a.z};
      const float d2 = Dist2(c, p);
      if (d2 < best) {
        best = d2;
        nearest_area[0] = a.x, nearest_area[1] = a.y, nearest_area[2] = a.z, nearest_area[3] = a.radius;
      }
      if (a.Contains(p)) inside = true;
    }
  }
  territory_cache |= inside ? 1u : 2u;
  return inside;
}

bool NonPlayableCharacterController::IsTargetInTerritory() {
  if ((territory_cache & 12u) != 0) return (territory_cache & 4u) != 0;
  bool inside;
  if (target == nullptr) {
    inside = false;
  } else if (group_ == nullptr || group_->area_count() == 0) {
    inside = true;
  } else {
    inside = false;
    for (uint32_t i = 0; i < group_->area_count() && !inside; ++i) inside = group_->areas()[i].Contains(target->position());
  }
  territory_cache |= inside ? 4u : 8u;
  return inside;
}

}  // namespace app::game::action
