// The graph interpreter of the NPC controllers, its 29 conditions and 8 flow functions.
// Every read of a node, argument or successor goes through the checked graph view; a
// node of another kind or a result past the node's successors ends the frame's pass.
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "characters/boss_action_components.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/playable_character.h"
#include "control/manager/character_control_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/npc_components.h"
#include "control/npc/npc_controller.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "runtime/name_hash.h"

namespace app::game::action {

namespace {
constexpr uint32_t kActionAcceptTag = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAcceptTag = qor::util::NameHashConst("AttackAcceptTag");
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kStandbyLivingAction = 0x3ad86ca4u;
using C = NonPlayableCharacterController;

float Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
float Threshold(const C& c) { return c.manager() != nullptr ? c.manager()->game_values().alert_threshold : 100.0f; }

uint32_t Bit(bool v) { return v ? 1u : 0u; }

// Conditions: (controller, node) -> successor index.
// A boss's extra component under its role (the stage fog of a boss that raises one): 0
// while it is active.
uint32_t CondBossComponent(C& c, uint32_t) {
  if (const auto* fog = app::actor::GetVashekStageFog(c.character())) return fog->active != 0 ? 0u : 1u;
  const auto* part = c.character()->FindComponent<app::actor::CharacterBossStartComponent>();
  return part != nullptr && part->IsActive() ? 0u : 1u;
}
// Condition 2: a boss with a stealth form may act (1) while visible or reappearing; 0
// while it vanishes or stays concealed, and without the component.
uint32_t CondStealthMayAct(C& c, uint32_t) {
  const app::actor::Character* boss = c.character();
  return boss->FindComponent<app::actor::CharacterQuorrelComponentForForm2Stealth>() != nullptr &&
                 app::actor::QuorrelMayAct(boss)
             ? 1u
             : 0u;
}
uint32_t CondForm(C& c, uint32_t) {
  const uint8_t f = c.character()->form_index();
  return f == 1 ? 1u : (f == 2 ? 2u : 0u);
}
// Condition 3: the stage of a staged boss's performance while it runs, so its graph
// branches by stage; 0 without the component or while the performance is off.
uint32_t CondPerformanceStage(C& c, uint32_t) {
  const auto* performance = app::actor::GetLastboss2Performance(c.character());
  return performance != nullptr && performance->IsPerformanceActive() ? performance->stage : 0u;
}
uint32_t CondAltitude(C& c, uint32_t) {
  const auto* a = c.character()->FindComponent<app::actor::CharacterComponentForMaintainAltitude>();
  return a != nullptr && a->IsActive() ? 0u : 1u;
}
uint32_t CondFlag11(C& c, uint32_t) { return c.character()->HasFlag11() ? 0u : 1u; }
uint32_t CondTimer(C& c, uint32_t n) {
  const uint32_t k = c.current_graph().ArgU32(n, 0);
  if (k >= C::kTimerCount || c.timers[k] < 0.0f) return 0;
  return c.clock - c.timers[k] <= static_cast<float>(c.current_graph().ArgU32(n, 1)) ? 1u : 0u;
}
uint32_t CondWeighted(C& c, uint32_t n) {
  uint64_t sum = 0;
  uint32_t w[5];
  for (uint32_t i = 0; i < 5; ++i) sum += w[i] = c.current_graph().ArgU32(n, i);
  if (sum == 0) return 0;
  uint64_t pick = c.NextRandom() % sum;
  for (uint32_t i = 0; i < 5; ++i) {
    if (pick < w[i]) return i;
    pick -= w[i];
  }
  return 0;
}
uint32_t CondTargetIsPlayer(C& c, uint32_t) {
  core::Entity* e = c.target_id != 0 ? core::FindActorById(c.target_id) : nullptr;
  return Bit(e != nullptr && e->IsA(&app::actor::PlayableCharacter::kTypeTag));
}
uint32_t CondDistanceBand(C& c, uint32_t n) {
  const float d = Distance(c.character()->position(), c.target->position());
  return Bit(d <= c.current_graph().ArgF32(n, 0) || d >= c.current_graph().ArgF32(n, 1));
}
uint32_t CondAngleWindow(C& c, uint32_t n) {
  const float* p = c.character()->position();
  const float* t = c.target->position();
  const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
  const float e = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  float d = std::atan2(dx, dz) - c.character()->root_yaw();
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  const BehaviorGraph& g = c.current_graph();
  const bool inside = -g.ArgF32(n, 1) < e && e < g.ArgF32(n, 0) && -g.ArgF32(n, 3) < d && d < g.ArgF32(n, 2);
  return inside ? 0u : 1u;
}
uint32_t CondHitPoints(C& c, uint32_t n) {
  const app::actor::CharacterStatus* s = c.character()->character_status();
  if (s == nullptr || s->hit_points.max <= 0.0f) return 1;
  return Bit(s->hit_points.current / s->hit_points.max * 100.0f <
             static_cast<float>(c.current_graph().ArgU32(n, 0)));
}
uint32_t CondAlertBand(C& c, uint32_t) {
  const float q = c.alert / Threshold(c);
  const ControllerGameValues v = c.manager() != nullptr ? c.manager()->game_values() : ControllerGameValues{};
  if (q < v.alert_band[0] / 100.0f) return 0;
  return q < v.alert_band[1] / 100.0f ? 1u : 2u;
}
uint32_t CondRefused(C& c, uint32_t) { return Bit((c.flags_d & C::kDRefused) != 0); }
uint32_t CondNoted(C& c, uint32_t) { return Bit((c.flags_a & C::kAInterruptNoted) != 0); }
uint32_t CondInterrupted(C& c, uint32_t) { return Bit((c.flags_b & C::kBInterrupted) != 0); }
uint32_t CondDown(C& c, uint32_t) { return Bit((c.flags_b & C::kBDown) != 0); }
// The user-disabled bit of the character's animation part: set while the animation is
// switched off (EntityUpdatableComponent::Disable).
uint32_t CondAnimationBit(C& c, uint32_t) {
  const core::EntityUpdatableComponent* animation = c.character()->animation;
  return Bit(animation != nullptr && (animation->state_bits() & core::EntityUpdatableComponent::kUserDisabled) != 0);
}
uint32_t CondAimTime(C& c, uint32_t n) {
  return Bit(c.target_aim_time < static_cast<float>(c.current_graph().ArgU32(n, 0)));
}
uint32_t CondAttackable(C& c, uint32_t) {
  const app::actor::CharacterStatus* s = c.target->character_status();
  if (s == nullptr) return 1;
  // The protection bit is bit 4 (0x10) of the invulnerability mask, which the damage
  // reactions set while a reaction makes the character invulnerable.
  return (s->invulnerable_mask() & 0x10u) != 0 || c.target->damage_reaction_kind == 12 ? 0u : 1u;
}
uint32_t CondTargetOutside(C& c, uint32_t) { return Bit(!c.IsTargetInTerritory()); }
uint32_t CondFewEnemies(C&, uint32_t) {
  ControlWorldHooks* h = GetControlWorldHooks();
  const int32_t n = h != nullptr ? h->CountPresentEnemyMembers() : -1;
  return Bit(n < 2);
}
uint32_t CondToken(C& c, uint32_t) { return c.AcquireAttackToken(); }

// The territory re-check of the two situation conditions.
void TerritoryRecheck(C& c) {
  if (c.mode != kModeCombatBeyondTerritory) return;
  const bool inside = c.IsSelfInTerritory();
  if ((inside || (c.flags_c & C::kCInsideOverride) != 0) && (c.group() == nullptr || c.group()->state() == 1)) {
    c.EnterMode(kModeSearch, true);
  }
  if (inside) c.EnterMode(kModeCombat, false);
}
uint32_t CondPursuitSituation(C& c, uint32_t) {
  TerritoryRecheck(c);
  const BehaviorGraph& g = c.current_graph();
  switch (c.mode) {
    case kModeCombat: return Bit((c.flags_d & C::kDNotice) != 0);
    case kModeSearch:
      if ((c.flags_c & C::kCCalmAlert) != 0) {
        if ((c.flags_c & C::kCAlertedNotNoise) != 0) return 4;
        return g.Successor(0, 2) != 0 ? 2u : 4u;
      }
      if ((c.flags_c & C::kCAlertedNotNoise) != 0) return 5;
      return g.Successor(0, 3) != 0 ? 3u : 5u;
    case kModeCombatBeyondTerritory: return 6;
    case kModeReturn: return 7;
    default: c.stop_flags |= 1; return 0;
  }
}
uint32_t CondRoutePoint(C& c, uint32_t n) {
  // The current route point's value byte; without a route or point, or for a
  // pass-through point, the last successor.
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (c.route != nullptr && hooks != nullptr) {
    const ControlWorldHooks::MoveRouteView v = hooks->ViewMoveRoute(c.route);
    if (c.route_point < v.point_count) {
      const uint8_t value = v.points[uint64_t{ControlWorldHooks::MoveRouteView::kPointSize} * c.route_point + 16];
      if (value <= 254) return value;
    }
  }
  const uint32_t count = c.current_graph().node(n).successor_count;
  return count > 0 ? count - 1 : 0;
}
uint32_t CondRouteEnd(C& c, uint32_t) { return Bit((c.flags_c & C::kCRouteEnd) != 0); }
uint32_t CondCalmSituation(C& c, uint32_t) {
  TerritoryRecheck(c);
  if (c.mode == kModePartner) return 1;
  if (c.mode == kModeNormal) return 0;
  c.stop_flags |= 1;
  return 0;
}

// Flows.
uint32_t FlowStartTimer(C& c, uint32_t n) {
  const uint32_t k = c.current_graph().ArgU32(n, 0);
  if (k < C::kTimerCount) c.timers[k] = c.clock;
  return 0;
}
uint32_t FlowForgetCalmAlert(C& c, uint32_t) {
  c.flags_c &= ~C::kCCalmAlert;
  c.alert_priority = 0;
  return 0;
}
uint32_t FlowSaveNode(C& c, uint32_t n) {
  c.flags_d |= C::kDSavedNode;
  c.saved_node = c.current_graph().ArgU32(n, 0);
  return 0;
}
uint32_t FlowDropSaved(C& c, uint32_t) {
  c.flags_d &= ~C::kDSavedNode;
  return 0;
}
uint32_t FlowReleaseToken(C& c, uint32_t) {
  c.ReleaseAttackToken();
  return 0;
}
uint32_t FlowNoticeHandled(C& c, uint32_t) {
  c.flags_d &= ~C::kDNotice;
  return 0;
}
uint32_t FlowTalkOnce(C& c, uint32_t n) {
  const BehaviorGraph& g = c.current_graph();
  const uint32_t id = g.ArgU32(n, 0), repeat = g.ArgU32(n, 1), bit = g.ArgU32(n, 2) & 31u;
  uint32_t& played = c.played_talks[(c.flags_a & C::kAPursuitGraph) != 0 ? 0 : 1];
  ControlWorldHooks* h = GetControlWorldHooks();
  if (id == 0 || (repeat == 0 && (played & (1u << bit)) != 0) || h == nullptr || h->IsTalkRunning(id)) return 1;
  h->RequestTalk(id);
  played |= 1u << bit;
  return 0;
}
uint32_t FlowPartnerDone(C& c, uint32_t) {
  c.flags_d |= C::kDPartnerDone;
  return 0;
}
}  // namespace

const C::ConditionFunction C::kConditionTable[BehaviorGraph::kConditionCount] = {
    CondBossComponent, CondForm,       CondStealthMayAct,  CondPerformanceStage, CondAltitude, CondFlag11,
    CondAltitude,      CondTimer,      CondWeighted,       CondTargetIsPlayer, CondDistanceBand, CondAngleWindow,
    CondHitPoints,     CondAlertBand,  CondRefused,        CondRefused,      CondNoted,      CondInterrupted,
    CondDown,          CondAnimationBit, CondAimTime,      CondAttackable,   CondTargetOutside, CondFewEnemies,
    CondToken,         CondPursuitSituation, CondRoutePoint, CondRouteEnd,   CondCalmSituation,
};
const C::FlowFunction C::kFlowTable[BehaviorGraph::kFlowCount] = {
    FlowStartTimer, FlowForgetCalmAlert, FlowSaveNode,      FlowDropSaved,
    FlowReleaseToken, FlowNoticeHandled, FlowTalkOnce,      FlowPartnerDone,
};

bool C::RootGate() {
  switch (mode) {
    case kModeCombat:
    case kModeCombatBeyondTerritory:
    case kModeReturn:
    case kModePartner:
      return true;
    case kModeSearch: {
      // Spawned alerted, it first turns back to its placement yaw.
      if ((flags_a & kASpawnedAlerted) != 0 && !TurnToHomeYaw(mode)) return false;
      // The alert reaction: an alarm request, done once the character accepts actions.
      if ((flags_c & kCAlertReaction) == 0) return true;
      if ((action_flags & 1) == 0) {
        if (auto* aa = attack_action()) aa->input_word |= 1;
        if (auto* at = action_target()) {
          at->target_actor_id = target_id;
          at->look = IsTargetInTerritory() ? 0 : 1;
        }
        if (!character_->HasTag(kAttackAcceptTag)) action_flags |= 1;
        return false;
      }
      if (character_->HasTag(kActionAcceptTag) || character_->HasTag(kAttackAcceptTag)) {
        flags_c &= ~kCAlertReaction;
        action_flags &= ~1;
        return true;
      }
      return false;
    }
    case kModeNormal:
      return PatrolStep();
    case kModeStandby:
      if ((flags_a & kAHold) != 0) {
        if (auto* l = character_->FindComponent<app::actor::CharacterComponentForLivingAction>()) {
          l->living_state = kStandbyLivingAction;
        }
      }
      return false;
    default:
      return false;
  }
}

void C::RunBehaviorGraph() {
  if (!has_graph()) return;
  stop_flags = 0;
  uint32_t root_returns = 0;
  // Actions that finish at once could form a ring that never meets the root: a pass runs
  // each node at most once more than the graph has nodes.
  uint32_t actions_left = current_graph_->node_count() + 1;
  for (;;) {
    if ((flags_b & kBChooseTarget) != 0) {
      const uint32_t chosen = ChooseTargetId();
      // The target resolved this update stays valid for the pass: look up only a new one.
      if (chosen != target_id || target == nullptr) {
        core::Entity* e = chosen != 0 ? core::FindActorById(chosen) : nullptr;
        target = e != nullptr && e->IsA(&app::actor::Character::kTypeTag) ? static_cast<app::actor::Character*>(e)
                                                                            : nullptr;
      }
      target_id = chosen;
      flags_b &= ~kBChooseTarget;
    }
    if (target == nullptr) {
      flags_b |= kBChooseTarget;
      return;
    }
    if (node == 0) {
      if (!RootGate()) return;
      root_flags = 0;
    }
    GraphNode n = current_graph_->node(node);
    if (n.kind != kGraphAction) {
      StepDecision();
      if ((stop_flags & 1) != 0) return;
      continue;
    }
    if (actions_left-- == 0) return;
    flags_a &= ~kAInterruptNoted;
    flags_b &= ~(kBInterrupted | kBDown);
    uint32_t r = 0;
    const uint8_t* args = current_graph_->Arguments(n);
    if ((action_flags & 8) == 0) {
      bool passed = true;
      if (n.function < BehaviorGraph::kActionCount && kActionTable[n.function].start != nullptr) {
        passed = kActionTable[n.function].start(*this, args);
      }
      if (passed) {
        action_flags |= 8;
        flags_d &= ~kDRefused;
      } else {
        flags_d |= kDRefused;
        r = 1;
      }
    }
    if ((action_flags & 8) != 0 && n.function < BehaviorGraph::kActionCount) {
      if (!kActionTable[n.function].execute(*this, args)) return;  // runs on next frame
      NoteRefusal();  // a request the character refused fails the action
    }
    EndAction();
    const uint32_t next = current_graph_->Successor(n, r < n.successor_count ? r : 0);
    node = next;
    if (next == 0 && ++root_returns >= 2) return;
  }
}

void C::StepDecision() {
  uint32_t root_visits = 0;
  // A ring of decision nodes that never meets the root or an action ends the pass after
  // as many steps as twice the graph's nodes.
  uint32_t steps_left = 2 * current_graph_->node_count() + 2;
  for (;;) {
    if (steps_left-- == 0) {
      stop_flags |= 1;
      return;
    }
    const GraphNode n = current_graph_->node(node);
    if (n.kind == kGraphAction) return;
    if (node == 0 && root_visits++ > 0) {
      stop_flags |= 1;
      return;
    }
    if (node == 0) flags_b |= kBChooseTarget;
    uint32_t r;
    if (n.kind == kGraphCondition) {
      r = n.function < BehaviorGraph::kConditionCount ? kConditionTable[n.function](*this, node) : 0;
      if ((stop_flags & 1) != 0) return;
    } else if (n.kind == kGraphFlow) {
      r = n.function < BehaviorGraph::kFlowCount ? kFlowTable[n.function](*this, node) : 0;
    } else {
      stop_flags |= 1;  // another kind ends the pass
      return;
    }
    if (n.successor_count == 0 || r >= n.successor_count) {
      stop_flags |= 1;  // a result past the successors ends the pass
      return;
    }
    node = current_graph_->Successor(n, r);
  }
}

void C::EndAction() {
  if (current_graph_ == nullptr || !current_graph_->valid() || current_graph_->node(node).kind != kGraphAction) return;
  action_time = 0.0f;
  action_side = 0;
  action_flags = 0;
  override_sense = nullptr;
  ClearPathSteering();
  if (auto* at = action_target()) {
    at->destination_point[0] = app::actor::ActorComponentForActionTarget::kNoDestination;
  }
  if (auto* limiter = character_->FindComponent<app::actor::CharacterComponentForActionLimiter>()) {
    limiter->RestoreLimit();
  }
  if (auto* sa = standard_action()) sa->refusal = 0;
}

}  // namespace app::game::action
