#include "control/manager/character_control_manager.h"

#include <algorithm>

#include "actors/actor_component.h"
#include "actors/terrain/actor_terrain_detector.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/control_world_hooks.h"
#include "control/npc/perception_record.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "game_data/database.h"
#include "runtime/async/parallel_for_task.h"
#include "stage/gimmicks/gimmick_links.h"

namespace app::game::action {

namespace {
using app::actor::Character;

bool Alive(const Character* c) { return c->character_status() == nullptr || !c->character_status()->IsDead(); }
float Dist2(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}
constexpr uint32_t kDefaultTalkState = 0xEDC5F0E8u;
constexpr uint32_t kPlayerTalkState = 0xE05B619Du;
// The terrain detector's pause reason while the player talks: it looks for no edge to grab.
constexpr uint32_t kTalkPauseReason = 4;

app::actor::ActorTerrainDetector* TerrainDetectorOf(Character* c) {
  app::actor::ActorComponent* d = c->GetComponent(app::actor::ActorTerrainDetector::kRoleKey);
  return d != nullptr && d->IsA(&app::actor::ActorTerrainDetector::kTypeTag)
             ? static_cast<app::actor::ActorTerrainDetector*>(d)
             : nullptr;
}

class DatabaseRecordSource : public ControllerRecordSource {
 public:
  explicit DatabaseRecordSource(const app::system::Database* db) : db_(db) {}
  app::system::ParamView PursuitGraph(uint32_t id) const override {
    return db_ != nullptr && id != 0 ? db_->GetBattleControllerGraph(id) : app::system::ParamView{};
  }
  app::system::ParamView CalmGraph(uint32_t id) const override {
    return db_ != nullptr && id != 0 ? db_->GetCalmControllerGraph(id) : app::system::ParamView{};
  }
  app::system::ParamView FellowGraph(uint32_t id) const override {
    return db_ != nullptr && id != 0 ? db_->GetFellowControllerGraph(id) : app::system::ParamView{};
  }
  app::system::ParamView SenseParam(uint32_t id) const override {
    return db_ != nullptr && id != 0 ? db_->GetCharacterSenseParam(id) : app::system::ParamView{};
  }
  ControllerGameValues GameValues() const override {
    ControllerGameValues v;
    if (db_ == nullptr) return v;
    const app::system::GameSystemParamRecord r = db_->GetGameSystemParams().general;
    if (!r) return v;
    v.alert_threshold = r.alert_threshold();
    v.noise_alert = r.noise_alert();
    v.dead_ally_alert = r.dead_ally_alert();
    v.alerted_ally_alert = r.alerted_ally_alert();
    v.sneaking_sight_factor = r.sneaking_sight_factor();
    v.alert_band[0] = r.alert_band(0), v.alert_band[1] = r.alert_band(1);
    v.priority_decay = r.player_priority_decay();
    return v;
  }

 private:
  const app::system::Database* db_;
};
}  // namespace

std::unique_ptr<ControllerRecordSource> MakeDatabaseRecordSource(const app::system::Database* database) {
  return std::make_unique<DatabaseRecordSource>(database);
}

const zk::TypeTag CharacterControlManager::BehaviorTicker::kTypeTag{
    "app::game::action::CharacterControlManager::BehaviorTicker"};

void CharacterControlManager::BehaviorTicker::Tick(const zk::TickArgument& argument) {
  manager_->UpdateBehavior(argument.time_step);
}

class CharacterControlManager::AlarmLink final : public GimmickControlLink {
 public:
  explicit AlarmLink(CharacterControlManager* manager) : manager_(manager) {}
  bool IsAlarmEngaged(uint32_t alarm_id) override { return manager_->IsAnyControllerAlerted(alarm_id); }

 private:
  CharacterControlManager* manager_;
};

CharacterControlManager::CharacterControlManager(zk::TickProxyTray* tray, core::CameraManager* cameras,
                                                 app::system::Database* database,
                                                 std::unique_ptr<ControllerRecordSource> records)
    : player_control_(database), event_(this), photo_(cameras, database), records_(std::move(records)), cameras_(cameras) {
  if (records_ == nullptr) records_ = MakeDatabaseRecordSource(database);
  values_ = records_->GameValues();
  ticker_ = std::make_unique<BehaviorTicker>(this);
  if (tray != nullptr) tray->AddTicker(ticker_.get());
  if (ControlWorldHooks* hooks = GetControlWorldHooks()) hooks->AddLayerTicker(ticker_.get());
  qor::async::InitializeTaskSystem();
  alarm_link_ = std::make_unique<AlarmLink>(this);
  SetGimmickControlLink(alarm_link_.get());
  hit_feedback_ = std::make_unique<PlayerHitFeedback>(dynamic_cast<app::system::GameCameraManager*>(cameras));
}

template <class T>
void CharacterControlManager::DrainQueue(qor::async::AtomicList& queue, bool delete_unlisted) {
  for (qor::async::ListNode* n = queue.ExchangeHead(nullptr); n != nullptr;) {
    qor::async::ListNode* next = n->next.load(std::memory_order_acquire);
    T* object = static_cast<T*>(n->payload);
    if (delete_unlisted && object->index < 0) delete object;
    qor::async::AtomicList::RetireNode(n);
    n = next;
  }
}

CharacterControlManager::~CharacterControlManager() {
  if (GetGimmickControlLink() == alarm_link_.get()) SetGimmickControlLink(nullptr);
  ReleaseTicker();
  // Removals are only marks here: every object goes with its list or its add queue.
  DrainQueue<NonPlayableCharacterController>(controller_remove_, false);
  DrainQueue<NonPlayableCharacterControllerGroup>(group_remove_, false);
  DrainQueue<NonPlayableCharacterController>(controller_add_, true);
  for (NonPlayableCharacterController* c : controllers_) delete c;
  controllers_.clear();
  DrainQueue<NonPlayableCharacterControllerGroup>(group_add_, true);
  for (NonPlayableCharacterControllerGroup* g : groups_) delete g;
  groups_.clear();
}

void CharacterControlManager::ReleaseTicker() {
  if (ticker_ != nullptr) ticker_->Detach();
}

bool CharacterControlManager::AcceptsNotification(uint32_t kind) const {
  return kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32;
}

void CharacterControlManager::OnNotification(uint32_t kind, const void* payload) {
  if (payload == nullptr) return;
  switch (kind) {
    case kNotifyActorInstantiate: {
      const auto& p = *static_cast<const ActorNotification*>(payload);
      if (p.actor == nullptr || (p.actor->status_kind & kTargetKindBits) == 0) return;
      qor::async::ScopedCriticalSection hold(target_lock_);
      targets_.push_back(p.actor_id);
      break;
    }
    case kNotifyActorDiscard: {
      const auto& p = *static_cast<const ActorNotification*>(payload);
      qor::async::ScopedCriticalSection hold(target_lock_);
      auto it = std::find(targets_.begin(), targets_.end(), p.actor_id);
      if (it != targets_.end()) targets_.erase(it);
      break;
    }
    case kNotifyUnionActionOrder: {
      const auto& p = *static_cast<const UnionActionOrder*>(payload);
      union_actor_ = p.actor_id;
      union_radius_ = p.radius;
      break;
    }
    case kNotifyFogOrder: {
      const auto& p = *static_cast<const FogOrder*>(payload);
      fog_[0] = p.position[0], fog_[1] = p.position[1], fog_[2] = p.position[2], fog_[3] = p.radius;
      break;
    }
    case kNotifyCharacterEventOrder:
      event_.OnOrder(*static_cast<const CharacterEventOrderPayload*>(payload));
      break;
    case kNotifyGimmickAlarm:
      pending_hold_id_.store(static_cast<const GimmickAlarm*>(payload)->alarm_id, std::memory_order_release);
      break;
    default:
      break;
  }
}

namespace {
// A controlled character does not move relative to the player's camera.
void UnbindCamera(Character* character) {
  if (auto* bind = character->FindComponent<app::actor::ActorComponentForBindCamera>())
    bind->camera_mode = app::actor::ActorComponentForBindCamera::kUnbound;
}
}  // namespace

NonPlayableCharacterController* CharacterControlManager::CreateController(NonPlayableCharacterControllerGroup* group,
                                                                          Character* character,
                                                                          const ControllerCreation& values) {
  if (character == nullptr) return nullptr;
  UnbindCamera(character);
  auto* c = new NonPlayableCharacterController(this, group, character, values,
                                               records_->PursuitGraph(values.pursuit_graph_id),
                                               records_->CalmGraph(values.calm_graph_id));
  controller_add_.Push(qor::async::AtomicList::NewNode(c));
  c->SetTargetFromManager();
  pending_creations_.fetch_add(1, std::memory_order_acq_rel);
  return c;
}

NonPlayableCharacterControllerGroup* CharacterControlManager::CreateControllerGroup(uint8_t token_limit) {
  auto* g = new NonPlayableCharacterControllerGroup(token_limit);
  group_add_.Push(qor::async::AtomicList::NewNode(g));
  return g;
}

void CharacterControlManager::DestroyController(NonPlayableCharacterController* controller) {
  // A second request for the same controller is ignored.
  if (controller == nullptr || controller->destroy_queued.exchange(1, std::memory_order_acq_rel) != 0) return;
  controller->ReleaseAttackToken();
  if (controller->group() != nullptr) controller->group()->RemoveMember(controller);
  controller_remove_.Push(qor::async::AtomicList::NewNode(controller));
}

void CharacterControlManager::DestroyControllerGroup(NonPlayableCharacterControllerGroup* group) {
  if (group == nullptr || group->destroy_queued.exchange(1, std::memory_order_acq_rel) != 0) return;
  group_remove_.Push(qor::async::AtomicList::NewNode(group));
}

void CharacterControlManager::CreateFellowController(Character* fellow, uint32_t pursuit_graph_id) {
  if (fellow == nullptr) return;
  UnbindCamera(fellow);
  auto* f = new FellowCharacterController(this, fellow, pursuit_graph_id, records_->FellowGraph(pursuit_graph_id));
  fellow->SetNpcControlled(true);
  fellow_ = f;
  controller_add_.Push(qor::async::AtomicList::NewNode(f));
  f->target_id = f->ChooseTargetId();
  pending_creations_.fetch_add(1, std::memory_order_acq_rel);
}

void CharacterControlManager::DestroyFellowController() {
  if (fellow_ == nullptr) return;
  DestroyController(fellow_);
  fellow_ = nullptr;
}

void CharacterControlManager::SuspendFellowController() {
  if (fellow_ != nullptr) fellow_->suspended = 1;
}

void CharacterControlManager::SetSuspendBits(uint32_t bits, bool on) {
  if (on) suspension_.fetch_or(bits, std::memory_order_acq_rel);
  else suspension_.fetch_and(~bits, std::memory_order_acq_rel);
}

void CharacterControlManager::SetPlayer(uint32_t actor_id, app::actor::PlayableCharacter* hero) {
  player_given_.store(hero, std::memory_order_release);
  player_actor_id_.store(actor_id, std::memory_order_release);
  hit_feedback_->set_player(actor_id);
  player_changed_.store(1, std::memory_order_release);
}

template <class T>
void CharacterControlManager::ApplyRemovals(qor::async::AtomicList& queue, std::vector<T*>& list) {
  // Newest request first.
  for (qor::async::ListNode* n = queue.ExchangeHead(nullptr); n != nullptr;) {
    qor::async::ListNode* next = n->next.load(std::memory_order_acquire);
    T* object = static_cast<T*>(n->payload);
    qor::async::AtomicList::RetireNode(n);
    n = next;
    if (object->index >= 0) {
      const auto i = static_cast<size_t>(object->index);
      list[i] = list.back();
      list[i]->index = object->index;
      list.pop_back();
      if constexpr (std::is_same_v<T, NonPlayableCharacterController>) {
        if (object == talk_candidate_) talk_candidate_ = nullptr, talk_removed_ = true;
      }
      delete object;
    } else {
      object->index = -2;
    }
  }
}

template <class T>
void CharacterControlManager::ApplyAdditions(qor::async::AtomicList& queue, std::vector<T*>& list, bool controllers) {
  for (qor::async::ListNode* n = queue.ExchangeHead(nullptr); n != nullptr;) {
    qor::async::ListNode* next = n->next.load(std::memory_order_acquire);
    T* object = static_cast<T*>(n->payload);
    qor::async::AtomicList::RetireNode(n);
    n = next;
    if (object->index == -2) {
      delete object;
      continue;
    }
    object->index = static_cast<int32_t>(list.size());
    if constexpr (std::is_same_v<T, NonPlayableCharacterController>) {
      if (controllers && object->group() != nullptr) object->group()->AddMember(object);
    }
    list.push_back(object);
  }
}

NonPlayableCharacterController* CharacterControlManager::ControllerOf(const Character* character) const {
  for (NonPlayableCharacterController* c : controllers_) {
    if (c->character() == character) return c;
  }
  return nullptr;
}

void CharacterControlManager::ApplyFog(Character* c, bool inside) {
  c->SetControlFlag(Character::kControlInBossFog, inside);
}

void CharacterControlManager::RunLoop(std::vector<NonPlayableCharacterController*>& items, bool perceive) {
  const uint32_t count = static_cast<uint32_t>(items.size());
  auto body = [&](uint32_t i) {
    if (perceive) {
      items[i]->Perceive();
    } else {
      items[i]->Update();
      items[i]->WriteMoveInput();
    }
  };
  if (loop_workers_ == 1 || count < 2) {
    for (uint32_t i = 0; i < count; ++i) body(i);
    return;
  }
  qor::async::ParallelFor(count, body);
}

void CharacterControlManager::StepTalkCandidate(NonPlayableCharacterController* candidate, bool removed) {
  const uint32_t event_id = candidate != nullptr ? candidate->GetTalkEventValue() : 0;
  const uint32_t talk = candidate != nullptr ? candidate->GetTalkId(last_talk_counter_) : 0;
  if (candidate == talk_candidate_ && event_id == talk_event_id_ && talk == talk_id_ && !removed) return;
  ControlWorldHooks* hooks = GetControlWorldHooks();
  if (hooks != nullptr) {
    if (talk_event_id_ != 0) hooks->RemoveGameEvent(talk_event_id_);
    if (candidate != nullptr) hooks->PushGameEvent(event_id, static_cast<int32_t>(talk), 1);
  }
  talk_candidate_ = candidate;
  talk_event_id_ = event_id;
  talk_id_ = talk;
}

void CharacterControlManager::UpdateBehavior(float frame_seconds) {
  frame_seconds_ = frame_seconds;
  // 1. The mask and the photo step.
  const uint32_t mask = suspension_.load(std::memory_order_acquire);
  bool active = mask == 0;
  const uint32_t low_bits = mask & 0xFFFFu;
  {
    // Photo mode measures its focus from the hero.
    const uint32_t id = player_actor_id_.load(std::memory_order_acquire);
    core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
    photo_.SetHeroPosition(e != nullptr && e->IsA(&app::actor::Actor::kTypeTag)
                               ? static_cast<app::actor::Actor*>(e)->position()
                               : nullptr);
  }
  photo_.Update((mask & kSuspendPhoto) != 0, frame_seconds);
  // 2-6. The queued requests.
  talk_removed_ = false;
  {
    qor::async::ScopedCriticalSection hold(controller_lock_);
    ApplyRemovals(controller_remove_, controllers_);
    ApplyRemovals(group_remove_, groups_);
    ApplyAdditions(group_add_, groups_, false);
    ApplyAdditions(controller_add_, controllers_, true);
  }
  if (pending_creations_.exchange(0, std::memory_order_acq_rel) != 0) {
    for (NonPlayableCharacterController* c : controllers_) c->ResolveRoute();
  }
  // 7. Character event orders.
  if (event_.Step()) active = false;
  // 8. The player.
  const uint32_t player_id = player_actor_id_.load(std::memory_order_acquire);
  core::Entity* player = player_id != 0 ? core::FindActorById(player_id) : nullptr;
  if (player != nullptr && player->IsA(&app::actor::Actor::kTypeTag)) {
    // The step drives the given character only while the id still names it.
    app::actor::PlayableCharacter* given = player_given_.load(std::memory_order_acquire);
    if (given != nullptr && static_cast<core::Entity*>(given) == player) {
      hero_.Bind(given);
      player_control_.SetCharacter(&hero_);
    } else {
      player_control_.ClearCharacter();
    }
    player_character_ = player->IsA(&Character::kTypeTag) ? static_cast<Character*>(player) : nullptr;
  } else {
    hero_.Bind(nullptr);
    player_control_.ClearCharacter();
    player_character_ = nullptr;
  }
  // 9. Fog.
  bool player_in_fog = false;
  if (player_character_ != nullptr) {
    player_in_fog = fog_[3] > 0.0f && Dist2(player_character_->position(), fog_) <= fog_[3] * fog_[3];
    ApplyFog(player_character_, player_in_fog);
  }
  // 10. The target list, then the player's step.
  frame_targets_.clear();
  detected_outside_fog_ = 0;
  {
    qor::async::ScopedCriticalSection hold(target_lock_);
    for (uint32_t id : targets_) {
      core::Entity* e = core::FindActorById(id);
      if (e == nullptr || !e->IsA(&app::actor::Actor::kTypeTag)) continue;
      auto* a = static_cast<app::actor::Actor*>(e);
      if ((a->status_kind & kNpcKindBits) == 0) continue;
      bool in_fog = false;
      if (e->IsA(&Character::kTypeTag)) {
        auto* c = static_cast<Character*>(e);
        if (player_in_fog) {
          in_fog = true;
        } else {
          in_fog = fog_[3] > 0.0f && Dist2(c->position(), fog_) <= fog_[3] * fog_[3];
        }
        ApplyFog(c, in_fog);
      }
      LockOnCandidate t;
      t.actor_id = id;
      for (int i = 0; i < 3; ++i) t.position[i] = a->position()[i];
      t.body_height = a->body_height;
      // Only enemies take the lock-on; crowd characters share the kind bits.
      t.is_enemy = e->IsA(&app::actor::EnemyCharacter::kTypeTag);
      t.in_fog = in_fog;
      if (e->IsA(&Character::kTypeTag)) {
        auto* c = static_cast<Character*>(e);
        t.alive = Alive(c);
        const app::actor::CharacterStatus* status = c->character_status();
        t.first_state_word = status != nullptr ? status->state_word : 0;
        const NonPlayableCharacterController* controller = ControllerOf(c);
        t.detected_or_engaged = controller != nullptr && controller->IsDetectedOrEngaged();
      }
      frame_targets_.push_back(t);
    }
  }
  // Outside-fog detection: an engaged controller whose character stands outside the
  // sphere while the player does too. Without fog (radius 0) no one is inside, so any
  // engaged controller raises it.
  if (!player_in_fog) {
    for (NonPlayableCharacterController* c : controllers_) {
      if (c->IsEngaged() && Dist2(c->character()->position(), fog_) > fog_[3] * fog_[3]) detected_outside_fog_ = 1;
    }
  }
  player_control_.Update(active,
                         PlayerTargetList{frame_targets_.data(), static_cast<uint32_t>(frame_targets_.size())},
                         frame_seconds);
  // 11. Groups.
  if (active) {
    const uint32_t hold_id = pending_hold_id_.exchange(0, std::memory_order_acq_rel);
    uint8_t fighting = 0;
    uint32_t profile = 0, fighter = 0;
    for (NonPlayableCharacterControllerGroup* g : groups_) {
      if (hold_id != 0) g->hold_id = hold_id;
      g->Update(group_fighting_ != 0);
      if (g->state() == NonPlayableCharacterControllerGroup::kStateFighting) {
        fighting = 1, profile = g->fighter_profile, fighter = g->fighter_actor_id;
      }
    }
    if (fighting != group_fighting_) {
      group_fighting_ = fighting;
      fighter_profile_ = profile;
      fighter_actor_id_ = fighter;
    }
    if (ControlWorldHooks* hooks = GetControlWorldHooks()) last_talk_counter_ = hooks->TalkCounter();
  }
  // 12. Every controller.
  const bool changed = player_changed_.exchange(0, std::memory_order_acq_rel) != 0;
  active_.clear();
  NonPlayableCharacterController* candidate = talk_candidate_;
  float best = -3.4028235e38f;
  bool chose = false;
  for (NonPlayableCharacterController* c : controllers_) {
    if (changed) c->SetTargetFromManager();
    c->ClearRequests();
    if (active) {
      active_.push_back(c);
      if (union_actor_ != 0 && c->IsNoticing(union_actor_, union_radius_)) c->StartNotice();
      NonPlayableCharacterController* partner = nullptr;
      if (c->FindChatPartner(&partner)) {
        c->SetPartnerId(partner->self_id);
        partner->SetPartnerId(c->self_id);
      }
      c->LoadTalkRecords(last_talk_counter_);
      if (group_fighting_ == 0 && c->OffersTalk(last_talk_counter_, &best)) candidate = c, chose = true;
    } else if (low_bits != 0) {
      c->suspended = 1;
    }
  }
  // 13. The talk candidate.
  if (active) StepTalkCandidate(chose ? candidate : nullptr, talk_removed_);
  // 14. Perception.
  RunLoop(active_, true);
  // 15. The union-action order lives one tick.
  union_actor_ = 0;
  union_radius_ = 0.0f;
  // 16. Every controller's update.
  if (active) RunLoop(controllers_, false);
}

// ---- talks ----

void CharacterControlManager::BeginTalkControl(const uint32_t* ids, uint32_t count, bool freeze) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  if (player_character_ != nullptr) {
    player_character_->EnterLivingMode();
    if (auto* look = player_character_->FindComponent<app::actor::CharacterComponentForLookatIKFace>()) look->Allow(1, 0.0f);
    if (auto* living = player_character_->FindComponent<app::actor::CharacterComponentForLivingAction>()) {
      living->living_state = kPlayerTalkState;
    }
    if (app::actor::ActorTerrainDetector* detector = TerrainDetectorOf(player_character_))
      detector->pause_reasons |= kTalkPauseReason;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Character* c = FindTalkCharacter(ids[i]);
    auto* living = c != nullptr ? c->FindComponent<app::actor::CharacterComponentForLivingAction>() : nullptr;
    if (living == nullptr) continue;
    living->living_state = kDefaultTalkState;
    living->talk_motion_key = 0;
    if (freeze) c->SetFlag(Character::kFlagBehavior8, true);
  }
}

void CharacterControlManager::EndTalkControl(const uint32_t* ids, uint32_t count, bool freeze) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  if (player_character_ != nullptr) {
    player_character_->EnterBattleMode();
    if (auto* look = player_character_->FindComponent<app::actor::CharacterComponentForLookatIKFace>()) {
      look->Suppress(1, -1.0f);
    }
    if (app::actor::ActorTerrainDetector* detector = TerrainDetectorOf(player_character_))
      detector->pause_reasons &= ~kTalkPauseReason;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Character* c = FindTalkCharacter(ids[i]);
    auto* living = c != nullptr ? c->FindComponent<app::actor::CharacterComponentForLivingAction>() : nullptr;
    if (living == nullptr) continue;
    living->living_state = 0;
    living->talk_motion_key = 0;
    if (freeze) c->SetFlag(Character::kFlagBehavior8, true);
  }
}

void CharacterControlManager::SetTalkCharacterState(uint32_t talk_character_id, uint32_t state_hash) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  Character* c = FindTalkCharacter(talk_character_id);
  auto* living = c != nullptr ? c->FindComponent<app::actor::CharacterComponentForLivingAction>() : nullptr;
  if (living != nullptr) living->living_state = state_hash;
}

void CharacterControlManager::ClearTalkMotions() {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  auto clear = [](Character* c) {
    auto* living = c != nullptr ? c->FindComponent<app::actor::CharacterComponentForLivingAction>() : nullptr;
    if (living != nullptr) living->talk_motion_key = 0;
  };
  clear(player_character_);
  for (NonPlayableCharacterController* c : controllers_) clear(c->character());
}

namespace {
app::actor::CharacterComponentForLivingAction* LivingActionOf(Character* c) {
  return c != nullptr ? c->FindComponent<app::actor::CharacterComponentForLivingAction>() : nullptr;
}
}  // namespace

void CharacterControlManager::SetTalkMotion(uint32_t talk_character_id, uint32_t motion_key) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  Character* c = talk_character_id == player_actor_id_ ? player_character_ : FindTalkCharacter(talk_character_id);
  if (auto* living = LivingActionOf(c)) living->talk_motion_key = motion_key;
}

void CharacterControlManager::SetTalkExpression(uint32_t talk_character_id, uint32_t expression_key) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  Character* c = talk_character_id == player_actor_id_ ? player_character_ : FindTalkCharacter(talk_character_id);
  if (auto* living = LivingActionOf(c)) {
    living->talk_expression_key = expression_key;
    living->expression_changed = 1;
  }
}

void CharacterControlManager::ClearTalkExpressions() {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  if (auto* living = LivingActionOf(player_character_)) living->talk_expression_key = 0;
  for (NonPlayableCharacterController* c : controllers_)
    if (auto* living = LivingActionOf(c->character())) living->talk_expression_key = 0;
}

Character* CharacterControlManager::FindTalkCharacter(uint32_t id) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  // Distances count from the player, else from the camera of view 1, else of view 0.
  float ref[3] = {0, 0, 0};
  if (player_character_ != nullptr) {
    for (int i = 0; i < 3; ++i) ref[i] = player_character_->position()[i];
  } else if (cameras_ != nullptr) {
    const core::CameraViewRecord* view = cameras_->GetViewCamera(1);
    if (view == nullptr) view = cameras_->GetViewCamera(0);
    if (view != nullptr) for (int i = 0; i < 3; ++i) ref[i] = view->camera.eye[i];
  }
  Character* best = nullptr;
  float best_d = 3.4028235e38f;
  for (NonPlayableCharacterController* c : controllers_) {
    Character* ch = c->character();
    if (ch->FindComponent<app::actor::CharacterComponentForLivingAction>() == nullptr) continue;
    if (!ch->IsA(&app::actor::MobCharacter::kTypeTag)) continue;
    const auto* te = GetTalkEventComponent(ch, app::actor::CharacterComponentForTalkEvent::kRoleKey);
    if (te == nullptr || te->talk_event_id != id) continue;
    const float d = Dist2(ch->position(), ref);
    if (d < best_d) best_d = d, best = ch;
  }
  return best;
}

app::actor::CharacterComponentForLookatIKFace* CharacterControlManager::GetLookatIKFaceComponent(
    const app::actor::Actor* actor) {
  return actor != nullptr ? actor->FindComponent<app::actor::CharacterComponentForLookatIKFace>() : nullptr;
}

app::actor::Actor* CharacterControlManager::FindEventActor(uint32_t actor_id) {
  core::Entity* e = actor_id != 0 ? core::FindActorById(actor_id) : nullptr;
  return e != nullptr && e->IsA(&app::actor::Actor::kTypeTag) ? static_cast<app::actor::Actor*>(e) : nullptr;
}

bool CharacterControlManager::IsPlayerActionSetReady() const {
  if (player_character_ == nullptr) return true;
  return player_character_->requested_action_set == player_character_->current_action_set;
}

bool CharacterControlManager::IsAnyControllerAlerted(uint32_t alarm_id) {
  qor::async::ScopedCriticalSection hold(controller_lock_);
  for (NonPlayableCharacterController* c : controllers_) {
    if (c->share_id == alarm_id && Alive(c->character()) &&
        NonPlayableCharacterController::IsPursuitModeValue(c->mode)) {
      return true;
    }
  }
  return false;
}

// ---- the fellow ----

FellowCharacterController::FellowCharacterController(CharacterControlManager* manager, Character* fellow,
                                                     uint32_t graph_id, app::system::ParamView graph)
    : NonPlayableCharacterController(manager, nullptr, fellow, ControllerCreation{graph_id, 0, kControllerFellow, 0},
                                     graph, app::system::ParamView{}) {}

void FellowCharacterController::Update() {
  AdvanceClock();
  ResolveTarget();
  StepPriority();
  FeedActionTarget();
  if (!HandleInterrupts(false, false)) RunBehaviorGraph();
}

void FellowCharacterController::SetTargetFromManager() { target_id = ChooseTargetId(); }

uint32_t FellowCharacterController::ChooseTargetId() {
  uint32_t result = 0;
  float best = 3.4028235e38f;
  for (uint32_t i = 0; i < manager_->controller_count(); ++i) {
    NonPlayableCharacterController* c = manager_->controller(i);
    if (c == this) continue;
    Character* ch = c->character();
    if (!Alive(ch) || (ch->status_kind & CharacterControlManager::kNpcKindBits) == 0) continue;
    const float d = Dist2(ch->position(), character_->position());
    if (d <= best) best = d, result = c->self_id;
  }
  return result;
}

core::CollisionMeshWorld* CharacterControlManager::collision_world() const {
  return collision_world_ != nullptr ? collision_world_ : app::actor::GetTerrainCollisionWorld();
}

}  // namespace app::game::action
