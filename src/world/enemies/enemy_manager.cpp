#include "world/enemies/enemy_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "characters/enemy_character.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "entity/camera/camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "world/game_world/game_scene_manager.h"
#include "runtime/name_hash.h"

namespace app::game::action {
namespace {

bool OpenPlacement(const void* image, uint64_t size, qor::util::ArchiveReader& reader) {
  if (image == nullptr || size < kEnemyPlacementHeaderSize) return false;
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(image));
  if (RecordU32(bytes, 0) != kEnemyPlacementMagic) return false;
  return reader.Attach(bytes + kEnemyPlacementHeaderSize, size - kEnemyPlacementHeaderSize);
}

}  // namespace

bool EnemyCharacterFactory::IsLoaded(const actor::Character* character) const { return character->loaded(); }

void EnemyCharacterFactory::Discard(actor::Character* character) {
  // A character in a layer is deleted by the engine after its discard; one outside goes now.
  const bool queued = character->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  character->Discard();
  if (!queued) delete character;
}

actor::Character* LayerEnemyCharacterFactory::Create(std::string_view name, uint32_t name_hash, uint32_t character_id,
                                                     int32_t index, uint32_t group_id, uint8_t construction_byte,
                                                     uint32_t construction_flag) {
  auto* character = new actor::EnemyCharacter(name, name_hash, character_id, static_cast<uint32_t>(index), group_id,
                                              construction_byte, construction_flag);
  if (layer_ != nullptr) layer_->AddObject(character);
  character->PostInstantiate();
  return character;
}

EnemyManager::EnemyManager(const EnemyManagerServices& services)
    : services_(services), index_(255, kIndexCapacity, qor::memory::GlobalAllocator()) {
  flag_snapshot_ = flag_counter();
}

EnemyManager::~EnemyManager() {
  qor::async::ScopedCriticalSection hold(group_lock_);
  // A pause requested or held for a defeat event must not call back into a gone manager.
  const uint32_t state = event_state_.load(std::memory_order_acquire);
  if (state != kEventIdle && state != 0 && services_.scenes != nullptr) services_.scenes->ReleasePause(kEventPauseId, nullptr, 0);
  // Child groups first: a located group's destructor unlinks the children it lists.
  for (std::vector<EnemyGroup*>* list : {&released_, &registered_, &standby_, &activating_, &active_}) {
    std::vector<EnemyGroup*> groups;
    groups.swap(*list);
    std::stable_partition(groups.begin(), groups.end(), [](const EnemyGroup* g) { return g->child != 0; });
    for (EnemyGroup* group : groups) {
      group->list = EnemyListKind::kNone;
      delete group;
    }
  }
  for (EnemyWorkData* work : retire_) {
    if (work->character != nullptr) {
      if (work->character_index >= 0 && work->character_index < 64) index_mask_ &= ~(uint64_t{1} << work->character_index);
      if (services_.factory != nullptr) services_.factory->Discard(work->character);
    }
    delete work;
  }
  retire_.clear();
  // Queued works without characters belong to groups already gone.
  for (EnemyWorkData* work : spawn_queue_) delete work;
  spawn_queue_.clear();
  for (EnemyEvent* event : events_) delete event;
  events_.clear();
}

uint32_t EnemyManager::flag_counter() const {
  return services_.database != nullptr ? services_.database->game_flag_change_counter() : 0;
}

std::vector<EnemyGroup*>& EnemyManager::ListOf(EnemyListKind kind) {
  switch (kind) {
    case EnemyListKind::kRegistered: return registered_;
    case EnemyListKind::kStandby: return standby_;
    case EnemyListKind::kActivating: return activating_;
    case EnemyListKind::kActive: return active_;
    default: return released_;
  }
}

void EnemyManager::Unlink(EnemyGroup* group) {
  if (group->list == EnemyListKind::kNone) return;
  std::vector<EnemyGroup*>& list = ListOf(group->list);
  list.erase(std::find(list.begin(), list.end(), group));
  group->list = EnemyListKind::kNone;
}

void EnemyManager::MoveTo(EnemyGroup* group, EnemyListKind kind) {
  Unlink(group);
  ListOf(kind).push_back(group);
  group->list = kind;
}

bool EnemyManager::IsSettled() {
  qor::async::ScopedCriticalSection hold(group_lock_);
  return nothing_activating_ != 0 || (registered_.empty() && standby_.empty() && activating_.empty());
}

uint32_t EnemyManager::list_size(EnemyListKind kind) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  return static_cast<uint32_t>(ListOf(kind).size());
}

EnemyGroup* EnemyManager::FindGroup(uint32_t group_id) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  return index_.Find(group_id) ? reinterpret_cast<EnemyGroup*>(index_.cursor_value()) : nullptr;
}

bool EnemyManager::AddLocatedGroups(const void* image, uint64_t size, const float offset[3]) {
  qor::util::ArchiveReader reader;
  if (!OpenPlacement(image, size, reader)) return false;
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    uint32_t entry_size = 0;
    const auto* data = static_cast<const uint8_t*>(reader.GetEntryData(i, &entry_size));
    const uint32_t id = reader.GetEntryKey(i);
    if (index_.Find(id)) {
      auto* group = reinterpret_cast<EnemyGroup*>(index_.cursor_value());
      if (group->references != 0xFFFF) ++group->references;
      continue;
    }
    // A record that does not fit its entry is skipped; the rest of the chunk is kept.
    EnemyRecordLayout layout;
    if (id == 0 || !CheckEnemyGroupRecord(data, entry_size, &layout)) continue;
    if (index_.used_count() >= index_.capacity()) continue;
    EnemyGroup* group = data[enemy_record::kChildFlag] != 0
                            ? new EnemyGroup(this, data, entry_size, layout, id, offset, true)
                            : new EnemyLocateGroup(this, data, entry_size, layout, id, offset);
    MoveTo(group, EnemyListKind::kRegistered);
    index_.Insert(id, reinterpret_cast<uint64_t>(group));
  }
  reevaluate_ = 1;
  return true;
}

void EnemyManager::RemoveLocatedGroups(const void* image, uint64_t size) {
  qor::util::ArchiveReader reader;
  if (!OpenPlacement(image, size, reader)) return;
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    const uint32_t id = reader.GetEntryKey(i);
    if (!index_.Find(id)) continue;
    auto* group = reinterpret_cast<EnemyGroup*>(index_.cursor_value());
    if (group->references > 1) {
      --group->references;
      continue;
    }
    group->references = 0;
    index_.Remove(id);
    MoveTo(group, EnemyListKind::kReleased);
  }
}

void EnemyManager::DeleteGroup(EnemyGroup* group) {
  Unlink(group);
  DropEventsOf(nullptr, group);
  delete group;
}

actor::Character* EnemyManager::player_character() const {
  if (services_.player != nullptr) return services_.player(services_.context);
  return services_.control != nullptr ? services_.control->player_character() : nullptr;
}

void EnemyManager::PostOrder(uint32_t kind, uint32_t group_id) {
  if (services_.post_notification != nullptr) services_.post_notification(services_.context, kind, group_id);
}

void EnemyManager::QueueSpawn(EnemyWorkData* work) {
  qor::async::ScopedCriticalSection hold(member_lock_);
  spawn_queue_.push_back(work);
}

void EnemyManager::QueueRetire(EnemyWorkData* work) {
  qor::async::ScopedCriticalSection hold(member_lock_);
  // A work still waiting for its character leaves the spawn queue too.
  auto queued = std::find(spawn_queue_.begin(), spawn_queue_.end(), work);
  if (queued != spawn_queue_.end()) spawn_queue_.erase(queued);
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), work), bodies_.end());
  retire_.push_back(work);
}

uint32_t EnemyManager::AddWatchedMember(EnemyWorkData* work) {
  qor::async::ScopedCriticalSection hold(member_lock_);
  for (uint32_t i = 0; i < kWatchSlots; ++i) {
    if (watch_[i] == nullptr) {
      watch_[i] = work;
      work->watch_slot = i;
      return i;
    }
  }
  return EnemyWorkData::kNoWatchSlot;
}

void EnemyManager::ClearWatchedMember(EnemyWorkData* work) {
  qor::async::ScopedCriticalSection hold(member_lock_);
  if (work->watch_slot < kWatchSlots && watch_[work->watch_slot] == work) watch_[work->watch_slot] = nullptr;
  work->watch_slot = EnemyWorkData::kNoWatchSlot;
  if (work->character != nullptr) {
    if (actor::CharacterStatus* status = work->character->character_status()) status->watch_slot = 0;
  }
}

actor::Character* EnemyManager::FindAlertedWatchedEnemy(uint32_t* battle_cue) {
  qor::async::ScopedCriticalSection hold(member_lock_);
  for (EnemyWorkData* work : watch_) {
    if (work == nullptr || work->controller == nullptr || !work->controller->IsInPursuit()) continue;
    if (battle_cue != nullptr) {
      const bool enemy = work->character != nullptr && work->character->IsA(&actor::EnemyCharacter::kTypeTag);
      *battle_cue = enemy ? static_cast<const actor::EnemyCharacter*>(work->character)->battle_cue : 0u;
    }
    return work->character;
  }
  if (battle_cue != nullptr) *battle_cue = 0;
  return nullptr;
}

actor::Character* EnemyManager::FindLeadingAwareEnemy() {
  qor::async::ScopedCriticalSection hold(member_lock_);
  actor::Character* best = nullptr;
  uint64_t best_value = 0;
  for (EnemyWorkData* work : watch_) {
    if (work == nullptr || work->controller == nullptr || work->character == nullptr) continue;
    if (!NonPlayableCharacterController::IsPursuitModeValue(work->controller->mode)) continue;
    if (work->character->character_status() == nullptr) continue;
    const uint64_t value = std::max(work->character->counters[0], work->character->counters[1]);
    if (value > best_value) best = work->character, best_value = value;
  }
  return best;
}

void EnemyManager::SetPlayerPosition(const float p[3]) {
  if ((hold_mask_a & 3u) == 0) ForcePlayerPosition(p);
}

void EnemyManager::ForcePlayerPosition(const float p[3]) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (int a = 0; a < 3; ++a) player_[a] = p[a];
}

void EnemyManager::SpawnEnemy(EnemyWorkData* work) {
  int32_t index = -1;
  for (int32_t i = 0; i < 64; ++i) {
    if ((index_mask_ & (uint64_t{1} << i)) == 0) {
      index = i;
      index_mask_ |= uint64_t{1} << i;
      break;
    }
  }
  char name[32];
  std::snprintf(name, sizeof(name), "EnemyCharacter%d", index);
  work->character_index = index;
  if (services_.factory == nullptr) return;
  const uint8_t* m = work->member;
  work->character = services_.factory->Create(name, qor::util::NameHash(name), work->character_id, index,
                                              work->group_id, m[enemy_member::kConstructionByte],
                                              m[enemy_member::kConstructionFlag] != 0 ? 1u : 0u);
}

bool EnemyManager::ShouldActivate(const EnemyGroup* group) const {
  // The cylinder first: most standby groups are far away, and their centre lies beside
  // their flags while the located pointer sits at the other end of the object.
  if (!group->IsInsideActivation(player_) || group->linked == 0) return false;
  return group->located != nullptr && group->located->annihilation_handled == 0;
}

void EnemyManager::PromoteRegisteredGroups() {
  reevaluate_ = 0;
  const uint32_t counter = flag_counter();
  const std::vector<EnemyGroup*> groups = registered_;
  for (EnemyGroup* group : groups) {
    group->RefreshFlags(counter);
    if (group->linked != 0 && group->chosen != 0 && group->flags_satisfied != 0) {
      group->annihilation_handled = group->forced_annihilation = group->mission_reported = 0;
      MoveTo(group, EnemyListKind::kStandby);
    }
  }
}

void EnemyManager::Update(float seconds) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  // 1. Discard the characters of released members.
  std::vector<EnemyWorkData*> retired;
  {
    qor::async::ScopedCriticalSection members(member_lock_);
    retired.swap(retire_);
  }
  for (EnemyWorkData* work : retired) {
    if (work->character != nullptr) {
      if (work->character_index >= 0 && work->character_index < 64) index_mask_ &= ~(uint64_t{1} << work->character_index);
      if (services_.factory != nullptr) services_.factory->Discard(work->character);
    }
    delete work;
  }
  // 2. At most five released groups, children first.
  uint32_t deleted = 0;
  for (size_t i = 0; i < released_.size() && deleted < kMaxGroupDeletionsPerTick;) {
    if (released_[i]->child != 0) {
      DeleteGroup(released_[i]);
      ++deleted;
    } else {
      ++i;
    }
  }
  while (!released_.empty() && deleted < kMaxGroupDeletionsPerTick) {
    DeleteGroup(released_.front());
    ++deleted;
  }
  // 3. Two characters.
  for (uint32_t n = 0; n < kMaxSpawnsPerTick; ++n) {
    EnemyWorkData* work = nullptr;
    {
      qor::async::ScopedCriticalSection members(member_lock_);
      if (spawn_queue_.empty()) break;
      work = spawn_queue_.front();
      spawn_queue_.erase(spawn_queue_.begin());
    }
    SpawnEnemy(work);
  }
  // 4. While a defeat event runs no group activates, updates or deactivates.
  if (event_state_.load(std::memory_order_acquire) != kEventIdle) {
    UpdateEvents();
    return;
  }
  // 5. Flags.
  const uint32_t counter = flag_counter();
  if (counter != flag_snapshot_) {
    flag_snapshot_ = counter;
    reevaluate_ = 1;
  }
  if (reevaluate_ != 0) PromoteRegisteredGroups();
  nothing_activating_ = 0;
  bool busy = false;
  // 7. Standby.
  if (hold_mask_a == 0) {
    // By index: most groups stay, and a moved one leaves its slot to the next.
    for (size_t i = 0; i < standby_.size();) {
      EnemyGroup* group = standby_[i];
      group->RefreshFlags(counter);
      if (group->flags_satisfied == 0) {
        MoveTo(group, EnemyListKind::kRegistered);
        continue;
      }
      if (!ShouldActivate(group)) {
        ++i;
        continue;
      }
      group->Reset();
      // Every activation spawns the members anew: a group released earlier has none.
      group->spawn_step = 0;
      group->mesh_draw = applied_mesh_draw_;
      group->time_scale = applied_time_scale_;
      MoveTo(group, EnemyListKind::kActivating);
    }
  }
  // 8. Activating.
  if (activating_.empty()) {
    nothing_activating_ = 1;
  } else {
    const std::vector<EnemyGroup*> groups = activating_;
    for (EnemyGroup* group : groups) {
      if (group->StepSpawn()) {
        MoveTo(group, EnemyListKind::kActive);
      } else if (group->forced_annihilation != 0) {
        busy = true;
      }
    }
  }
  // 9. Active.
  bodies_.clear();
  bool engaged = false;
  bool reinforcements_pending = false;
  {
    for (size_t i = 0; i < active_.size();) {
      EnemyGroup* group = active_[i];
      group->RefreshFlags(counter);
      group->Update(seconds);
      engaged = engaged || group->engaged != 0;
      if (group->ReinforcementCount() != group->reinforcements_spawned) reinforcements_pending = true;
      if (group->forced_annihilation != 0 && group->located != nullptr && group->located->annihilation_handled == 0)
        busy = true;
      if (group->state == 2) {
        MoveTo(group, EnemyListKind::kStandby);
      } else {
        ++i;
      }
    }
  }
  any_engaged_ = engaged ? 1 : 0;
  // 10. A finish direction on the player restarts when fewer enemies remain than it saw.
  actor::Character* player = player_character();
  if (auto* finish = player != nullptr ? player->FindComponent<actor::CharacterComponentForFinishDirection>() : nullptr) {
    uint32_t remaining = 0;
    CountRemainingEnemies(&remaining);
    if (remaining != 0 && remaining < finish->last_remaining_enemies) finish->state_word = 0;
    finish->last_remaining_enemies = remaining;
  }
  // 11. Bodies.
  if (reinforcements_pending && bodies_.size() > kKeptBodies) ThinBodies();
  bodies_.clear();
  ApplyTimeScaleAndMeshDraw();
  {
    qor::async::ScopedCriticalSection members(member_lock_);
    busy_.store(busy || !retire_.empty() ? 1 : 0, std::memory_order_release);
  }
  flag_recheck_request = 0;
}

void EnemyManager::ThinBodies() {
  const core::CameraViewRecord* view = services_.cameras != nullptr ? services_.cameras->GetViewCamera(0) : nullptr;
  if (view != nullptr) {
    const qor::gfxt::CameraView& camera = view->camera;
    const float eye[3] = {camera.world.m[0][3], camera.world.m[1][3], camera.world.m[2][3]};
    auto distance = [&](const EnemyWorkData* w) {
      const float* p = w->character->position();
      const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
      return dx * dx + dy * dy + dz * dz;
    };
    std::stable_sort(bodies_.begin(), bodies_.end(),
                     [&](const EnemyWorkData* a, const EnemyWorkData* b) { return distance(a) > distance(b); });
  }
  size_t remaining = bodies_.size();
  for (EnemyWorkData* work : bodies_) {
    if (remaining <= kKeptBodies) break;
    work->remove_mark = 1;
    --remaining;
  }
}

void EnemyManager::ApplyTimeScaleAndMeshDraw() {
  const bool scale_changed = requested_time_scale != applied_time_scale_;
  const bool draw_changed = requested_mesh_draw != applied_mesh_draw_;
  if (!scale_changed && !draw_changed) return;
  applied_time_scale_ = requested_time_scale;
  applied_mesh_draw_ = requested_mesh_draw;
  for (std::vector<EnemyGroup*>* list : {&activating_, &active_}) {
    for (EnemyGroup* group : *list) {
      group->time_scale = applied_time_scale_;
      group->mesh_draw = applied_mesh_draw_;
      struct Values {
        float scale;
        bool draw;
      } values{applied_time_scale_, applied_mesh_draw_ != 0};
      group->ForEachCharacter(false, [](actor::Character* c, void* v) {
        c->time_scale = static_cast<Values*>(v)->scale;
        c->SetMeshDrawFlag(static_cast<Values*>(v)->draw);
      }, &values);
    }
  }
}

bool EnemyManager::GetGroupPosition(float out[3], uint32_t group_id) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  if (!index_.Find(group_id)) return false;
  const auto* group = reinterpret_cast<const EnemyGroup*>(index_.cursor_value());
  const EnemyWorkData* work = !group->active.empty() ? group->active.front()
                              : !group->down.empty()  ? group->down.front()
                                                      : nullptr;
  if (work == nullptr || work->character == nullptr) return false;
  const float* p = work->character->position();
  out[0] = p[0], out[1] = p[1] + work->character->height_offset, out[2] = p[2];
  return true;
}

void EnemyManager::Annihilate(const float position[3], float radius, float height) {
  // Under the group lock: the tick relinks the lists this walks.
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (EnemyGroup* group : standby_) {
    if (group->located != nullptr && group->IsInsideActivation(position, radius, height))
      group->located->annihilation_handled = 1;
  }
  for (std::vector<EnemyGroup*>* list : {&activating_, &active_}) {
    for (EnemyGroup* group : *list)
      if (group->IsInsideActivation(position, radius, height)) group->forced_annihilation = 1;
  }
  busy_.store(1, std::memory_order_release);
}

void EnemyManager::LinkReinforcementGroup(uint32_t group_id) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  if (!index_.Find(group_id)) return;
  auto* group = reinterpret_cast<EnemyGroup*>(index_.cursor_value());
  const bool registered = group->list == EnemyListKind::kRegistered;
  if (!registered && group->list != EnemyListKind::kStandby) return;
  if (group->child == 0 || group->located != nullptr) return;
  if (!index_.Find(group->parent_id())) return;
  auto* parent = reinterpret_cast<EnemyGroup*>(index_.cursor_value());
  // Only a located group takes children.
  if (parent->child != 0) return;
  group->located = parent;
  group->linked = 1;
  // A reinforce order chooses the group, unless its record never lets it spawn.
  group->chosen = group->record_data()[enemy_record::kSpawnChance] != 0 ? 1 : 0;
  static_cast<EnemyLocateGroup*>(parent)->children.push_back(group);
  if (registered) reevaluate_ = 1;
}

void EnemyManager::RequestBodyClear(uint32_t group_id) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  if (!index_.Find(group_id)) return;
  auto* group = reinterpret_cast<EnemyGroup*>(index_.cursor_value());
  if (group->list == EnemyListKind::kActive) group->body_clear = 1;
}

void EnemyManager::CountRemainingEnemies(uint32_t* count) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (const EnemyGroup* group : active_) {
    for (const EnemyWorkData* work : group->active) {
      const actor::Character* c = work->character;
      if (c == nullptr || !c->IsNpcControlled()) continue;
      if (c->character_status() != nullptr && c->character_status()->IsDead()) continue;
      ++*count;
    }
    if (group->ReinforcementCount() > group->reinforcements_spawned)
      *count += group->ReinforcementCount() - group->reinforcements_spawned;
    if (group->layout.addition_mode == 1) {
      for (uint32_t e = group->next_addition; e < group->layout.addition_count; ++e) {
        const uint32_t id = RecordU32(group->record_data(), group->layout.additions + kEnemyAdditionSize * e);
        if (index_.Find(id)) *count += reinterpret_cast<const EnemyGroup*>(index_.cursor_value())->MemberCount();
      }
    }
  }
}

uint32_t EnemyManager::CountPresentMembers() {
  qor::async::ScopedCriticalSection hold(group_lock_);
  uint32_t n = 0;
  for (const EnemyGroup* group : active_) n += static_cast<uint32_t>(group->waiting.size() + group->active.size());
  return n;
}

bool EnemyManager::IsPresentMember(const core::Entity* entity) {
  if (entity == nullptr) return false;
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (const EnemyGroup* group : active_) {
    for (const std::vector<EnemyWorkData*>* works : {&group->waiting, &group->active}) {
      for (const EnemyWorkData* work : *works)
        if (work->character != nullptr && static_cast<const core::Entity*>(work->character) == entity) return true;
    }
  }
  return false;
}

void EnemyManager::SuspendMembers(uint16_t reasons) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (std::vector<EnemyGroup*>* list : {&activating_, &active_})
    for (EnemyGroup* group : *list)
      group->ForEachCharacter(false, [](actor::Character* c, void* r) { c->AddSuspendFlags(*static_cast<uint16_t*>(r)); },
                              &reasons);
}

void EnemyManager::ResumeMembers(uint16_t reasons) {
  qor::async::ScopedCriticalSection hold(group_lock_);
  for (std::vector<EnemyGroup*>* list : {&activating_, &active_})
    for (EnemyGroup* group : *list)
      group->ForEachCharacter(
          false, [](actor::Character* c, void* r) { c->RemoveSuspendFlags(*static_cast<uint16_t*>(r)); }, &reasons);
}

void ticker::EnemyManagementTicker::Tick(const zk::TickArgument& argument) {
  manager_->Update(argument.time_step);
  actor::Character* player = player_ != nullptr ? player_(context_) : nullptr;
  if (player != nullptr && player->loaded()) player->SetNpcControlled(manager_->any_group_engaged());
}

}  // namespace app::game::action
