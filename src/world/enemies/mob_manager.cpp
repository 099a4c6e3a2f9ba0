#include "world/enemies/mob_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "collision/collision_records.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "game_data/param_records.h"
#include "characters/mob_character.h"
#include "control/manager/character_control_manager.h"
#include "entity/camera/camera_manager.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "game_data/database.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"
#include "runtime/util/thread_random.h"
#include "world/enemies/segment_hits.h"

namespace app::game::action {
namespace {

uint32_t U32(const uint8_t* p, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
float F32(const uint8_t* p, uint32_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// The nested group archive of a placement image; false for a foreign image.
bool OpenGroups(const void* image, uint64_t size, qor::util::ArchiveReader& outer, qor::util::ArchiveReader& groups) {
  if (image == nullptr) return false;
  if (!outer.Attach(const_cast<void*>(image), size) || outer.GetEntryCount() < 2) return false;
  uint32_t header_size = 0;
  const auto* header = static_cast<const uint8_t*>(outer.FindById(kMobHeaderEntryId, &header_size));
  if (header == nullptr || header_size < 8 || U32(header, 0) != kMobPlacementMagic || U32(header, 4) > 0xFFFF)
    return false;
  uint32_t groups_size = 0;
  void* nested = outer.FindById(kMobGroupsEntryId, &groups_size);
  if (nested == nullptr || !groups.Attach(nested, groups_size)) return false;
  return groups.GetEntryCount() < 0x10000;
}

}  // namespace

bool CheckMobGroupRecord(const uint8_t* record, uint64_t size) {
  if (record == nullptr || size < kMobRecordHeaderSize) return false;
  uint16_t count;
  std::memcpy(&count, record + 0x38, 2);
  return uint64_t{kMobRecordHeaderSize} + uint64_t{kMobEntrySize} * count <= size;
}

bool MobCharacterFactory::IsLoaded(const actor::Character* character) const { return character->loaded(); }

void MobCharacterFactory::Discard(actor::Character* character) {
  const bool queued = character->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  character->Discard();
  if (!queued) delete character;
}

actor::Character* LayerMobCharacterFactory::Create(std::string_view name, uint32_t name_hash, uint32_t character_id,
                                                   uint8_t construction_byte, uint32_t index) {
  auto* character = new actor::MobCharacter(name, name_hash, character_id, construction_byte, index);
  if (layer_ != nullptr) layer_->AddObject(character);
  character->PostInstantiate();
  return character;
}

MobGroup::MobGroup(MobManager* manager_in, const uint8_t* record_in, uint32_t size, uint32_t id,
                   const float offset_in[3])
    : manager(manager_in), record(record_in, record_in + size), group_id(id) {
  for (int a = 0; a < 3; ++a) offset[a] = offset_in[a];
  for (int a = 0; a < 3; ++a) centre[a] = F32(record.data(), 4 + 4 * a) + offset[a];
  activation[0] = F32(record.data(), 0x10), activation[1] = F32(record.data(), 0x14);
  deactivation[0] = F32(record.data(), 0x18), deactivation[1] = F32(record.data(), 0x1C);
  if (CharacterControlManager* control = manager->services().control) {
    controller_group = control->CreateControllerGroup(0);
    if (controller_group != nullptr) {
      controller_group->group_id = group_id;
      // Calm and pursuit decay at once down to the common alert threshold.
      float threshold = 0.0f;
      if (const system::Database* database = manager->services().database) {
        const system::GameSystemParamRecord common = database->GetGameSystemParams().general;
        if (common) threshold = static_cast<float>(common.alert_threshold());
      }
      controller_group->decay[0] = 0.0f, controller_group->decay[1] = threshold;
      controller_group->decay[2] = 0.0f, controller_group->decay[3] = threshold;
    }
  }
  flag_counter = manager->flag_counter();
  flags_satisfied = AreFlagsSatisfied() ? 1 : 0;
}

MobGroup::~MobGroup() {
  ReleaseMobs(true);
  if (controller_group != nullptr && manager->services().control != nullptr)
    manager->services().control->DestroyControllerGroup(controller_group);
}

uint32_t MobGroup::mob_count() const {
  uint16_t n;
  std::memcpy(&n, record.data() + 0x38, 2);
  return n;
}

bool MobGroup::AreFlagsSatisfied() const {
  const system::Database* database = manager->services().database;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t set = U32(record.data(), 0x20 + 4 * i), clear = U32(record.data(), 0x2C + 4 * i);
    if (set != 0 && (database == nullptr || !database->IsGameFlagSet(set))) return false;
    if (clear != 0 && database != nullptr && database->IsGameFlagSet(clear)) return false;
  }
  return true;
}

bool MobGroup::Inside(const float p[3], const float cylinder[2], float extra) const {
  const float radius = cylinder[0] + extra, height = cylinder[1] + extra;
  if (std::fabs(p[1] - centre[1]) > height) return false;
  const float dx = p[0] - centre[0], dz = p[2] - centre[2];
  return dx * dx + dz * dz <= radius * radius;
}

bool MobGroup::StepSpawn() {
  if (spawn_step == 0) spawn_step = 1;
  if (spawn_step == 1) {
    const uint32_t n = mob_count();
    while (waiting.size() < n) {
      if (!manager->TakeSpawnTurn()) return false;
      const uint8_t* e = entry(static_cast<uint32_t>(waiting.size()));
      auto* work = new MobWork();
      work->entry = e;
      work->index = manager->TakeIndex();
      char name[21];
      std::snprintf(name, sizeof(name), "MobCharacter%08x", work->index);
      MobCharacterFactory* factory = manager->services().factory;
      if (factory != nullptr) work->character = factory->Create(name, qor::util::NameHash(name), U32(e, 0x10), e[0x25], work->index);
      if (actor::Character* c = work->character) {
        const float a = 6.2831855f * qor::util::ThreadRandom::Get().NextFloat();
        float p[3];
        for (int i = 0; i < 3; ++i) p[i] = F32(e, 4 * i) + offset[i];
        p[0] += 0.01f * std::sin(a);
        p[2] += 0.01f * std::cos(a);
        const float down[3] = {0.0f, -3.0f, 0.0f};
        float ground = 0.0f;
        if (SegmentHits(manager->services().terrain, p, down, 1, 0, &ground)) p[1] = ground;
        // Placed as an enemy member is: home, yaw, a teleport of the move part, and the
        // spawn transform that the crowd controller walks back to.
        const float yaw = F32(e, 0x0C);
        for (int i = 0; i < 3; ++i) c->home_position[i] = p[i];
        c->home_yaw = yaw;
        actor::SetActorYaw(c, yaw);
        auto* move = static_cast<core::EntityMove*>(c->move);
        if (move != nullptr) {
          move->SetPosition(p, true);
        } else {
          c->SetActorPositionXYZ(p[0], p[1], p[2]);
        }
        for (int i = 0; i < 3; ++i) c->placement_position[i] = p[i];
        c->placement_yaw = yaw;
        c->placement_blend = 0.5f;
        if (move != nullptr) core::ResetEntityMove(move);
        c->AddDisableFlags(1);
      }
      waiting.push_back(work);
    }
    spawn_step = 2;
    return false;
  }
  if (spawn_step == 2) {
    const MobCharacterFactory* factory = manager->services().factory;
    for (const MobWork* work : waiting)
      if (work->character == nullptr || factory == nullptr || !factory->IsLoaded(work->character)) return false;
    CharacterControlManager* control = manager->services().control;
    for (MobWork* work : waiting) {
      actor::Character* c = work->character;
      c->time_scale = time_scale;
      c->SetMeshDrawFlag(mesh_draw != 0);
      if (auto* talk = c->FindComponent<actor::CharacterComponentForTalkEvent>()) {
        if (U32(work->entry, 0x1C) != 0) talk->talk_event_id = U32(work->entry, 0x1C);
        if (U32(work->entry, 0x20) != 0) talk->second_word = U32(work->entry, 0x20);
      }
      if (control != nullptr && controller_group != nullptr) {
        ControllerCreation values;
        values.kind = kControllerCrowd;
        values.pursuit_graph_id = values.calm_graph_id = U32(work->entry, 0x14);
        values.route_id = U32(work->entry, 0x18);
        work->controller = control->CreateController(controller_group, c, values);
      }
      c->RemoveDisableFlags(1);
      if (c->fade() != 1.0f) c->StartFade(1.0f, 0.13333334f);
      c->placement_byte = work->entry[0x24];
      if (c->move != nullptr) static_cast<core::EntityMove*>(c->move)->move_flags |= 1u;
      active.push_back(work);
    }
    waiting.clear();
    spawn_step = 3;
  }
  return true;
}

bool MobGroup::DeleteMob(MobWork* work, bool force) {
  if (!manager->TakeDeletionTurn(force)) return false;
  manager->ReleaseIndex(work->index);
  if (work->controller != nullptr && manager->services().control != nullptr)
    manager->services().control->DestroyController(work->controller);
  if (work->character != nullptr && manager->services().factory != nullptr)
    manager->services().factory->Discard(work->character);
  delete work;
  return true;
}

void MobGroup::Update() {
  const float* player = manager->player_position();
  if (flags_satisfied == 0 || !Inside(player, deactivation, 0.0f)) {
    for (MobWork* work : active) {
      work->delete_mark = 1;
      leaving.push_back(work);
    }
    active.clear();
    // Bodies go too: one kept would hold the group active after the player left.
    for (MobWork* work : leaving) work->delete_mark = 1;
  }
  if ((manager->hold_mask & 2u) == 0) {
    for (size_t i = 0; i < active.size();) {
      MobWork* work = active[i];
      const actor::CharacterStatus* status = work->character != nullptr ? work->character->character_status() : nullptr;
      const bool strayed = work->character != nullptr && !Inside(work->character->position(), deactivation, 30.0f);
      if (strayed || (status != nullptr && !status->IsAlive())) {
        if (strayed) work->delete_mark = 1;
        leaving.push_back(work);
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (size_t i = 0; i < leaving.size();) {
    MobWork* work = leaving[i];
    if (work->delete_mark != 0) {
      if (DeleteMob(work, false)) {
        leaving.erase(leaving.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    } else {
      manager->AddBody(work);
    }
    ++i;
  }
  if (active.empty() && leaving.empty()) state = 2;
}

void MobGroup::ReleaseMobs(bool force) {
  for (std::vector<MobWork*>* list : {&waiting, &active, &leaving}) {
    for (size_t i = 0; i < list->size();) {
      if (DeleteMob((*list)[i], force)) {
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
}

MobManager::MobManager(const MobManagerServices& services)
    : services_(services), index_(255, kIndexCapacity, qor::memory::GlobalAllocator()) {}

MobManager::~MobManager() {
  qor::async::ScopedCriticalSection hold(lock_);
  for (std::vector<MobGroup*>* list : {&registered_, &activating_, &active_}) {
    for (MobGroup* group : *list) delete group;
    list->clear();
  }
}

uint32_t MobManager::flag_counter() const {
  return services_.database != nullptr ? services_.database->game_flag_change_counter() : 0;
}

std::vector<MobGroup*>& MobManager::ListOf(MobGroup::List list) {
  return list == MobGroup::List::kActivating ? activating_ : list == MobGroup::List::kActive ? active_ : registered_;
}

void MobManager::Move(MobGroup* group, MobGroup::List to) {
  if (group->list != MobGroup::List::kNone) {
    std::vector<MobGroup*>& from = ListOf(group->list);
    from.erase(std::find(from.begin(), from.end(), group));
  }
  group->list = to;
  if (to != MobGroup::List::kNone) ListOf(to).push_back(group);
}

bool MobManager::AddLocatedMobs(const void* image, uint64_t size, const float offset[3]) {
  qor::util::ArchiveReader outer, groups;
  if (!OpenGroups(image, size, outer, groups)) return false;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < groups.GetEntryCount(); ++i) {
    uint32_t entry_size = 0;
    const auto* data = static_cast<const uint8_t*>(groups.GetEntryData(i, &entry_size));
    const uint32_t id = groups.GetEntryKey(i);
    if (index_.Find(id)) {
      ++reinterpret_cast<MobGroup*>(index_.cursor_value())->references;
      continue;
    }
    // The entry table must fit the record; a record that does not is skipped.
    if (id == 0 || !CheckMobGroupRecord(data, entry_size) || index_.used_count() >= index_.capacity()) continue;
    auto* group = new MobGroup(this, data, entry_size, id, offset != nullptr ? offset : zero);
    Move(group, MobGroup::List::kRegistered);
    index_.Insert(id, reinterpret_cast<uint64_t>(group));
  }
  return true;
}

void MobManager::RemoveLocatedMobs(const void* image, uint64_t size) {
  qor::util::ArchiveReader outer, groups;
  if (!OpenGroups(image, size, outer, groups)) return;
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < groups.GetEntryCount(); ++i) {
    const uint32_t id = groups.GetEntryKey(i);
    if (!index_.Find(id)) continue;
    auto* group = reinterpret_cast<MobGroup*>(index_.cursor_value());
    if (group->references >= 2) {
      --group->references;
      continue;
    }
    group->references = 0;
    Move(group, MobGroup::List::kNone);
    index_.Remove(id);
    bodies_.clear();
    delete group;
  }
}

void MobManager::SetPlayerPosition(const float p[3]) {
  qor::async::ScopedCriticalSection hold(lock_);
  if ((hold_mask & 3u) == 0) ForcePlayerPosition(p);
}

void MobManager::ForcePlayerPosition(const float p[3]) {
  qor::async::ScopedCriticalSection hold(lock_);
  for (int a = 0; a < 3; ++a) player_[a] = p[a];
}

bool MobManager::TakeSpawnTurn() {
  if (spawn_cooldown_ > 0.0f) return false;
  spawn_cooldown_ = 2.0f;
  return true;
}

bool MobManager::TakeDeletionTurn(bool force) {
  if (!force && deletion_cooldown_ > 0.0f) return false;
  deletion_cooldown_ = 2.0f;
  return true;
}

uint32_t MobManager::TakeIndex() {
  for (uint32_t i = 0; i < kIndexCount; ++i) {
    if ((index_bits_[i / 32] & (1u << (i % 32))) == 0) {
      index_bits_[i / 32] |= 1u << (i % 32);
      return i;
    }
  }
  return kNoMobIndex;
}

void MobManager::ReleaseIndex(uint32_t index) {
  // A mob spawned with every index taken holds none.
  if (index < kIndexCount) index_bits_[index / 32] &= ~(1u << (index % 32));
}

bool MobManager::IsSettled() {
  qor::async::ScopedCriticalSection hold(lock_);
  return nothing_activating_ != 0 || (registered_.empty() && activating_.empty());
}

MobGroup* MobManager::FindGroup(uint32_t group_id) {
  qor::async::ScopedCriticalSection hold(lock_);
  return index_.Find(group_id) ? reinterpret_cast<MobGroup*>(index_.cursor_value()) : nullptr;
}

void MobManager::Update(float frame_seconds) {
  qor::async::ScopedCriticalSection hold(lock_);
  for (float* cooldown : {&spawn_cooldown_, &deletion_cooldown_})
    if (*cooldown > 0.0f) *cooldown = std::max(0.0f, *cooldown - frame_seconds * 60.0f);
  nothing_activating_ = 0;
  const uint32_t counter = flag_counter();
  if (hold_mask == 0) {
    // By index: most groups stay, and a moved one leaves its slot to the next.
    for (size_t i = 0; i < registered_.size();) {
      MobGroup* group = registered_[i];
      group->RefreshFlags(counter);
      if (group->flags_satisfied == 0 || !group->Inside(player_, group->activation, 0.0f)) {
        ++i;
      } else {
        group->spawn_step = 0;
        group->state = 0;
        group->mesh_draw = applied_mesh_draw_;
        group->time_scale = applied_time_scale_;
        Move(group, MobGroup::List::kActivating);
      }
    }
  }
  if (activating_.empty()) nothing_activating_ = 1;
  {
    const std::vector<MobGroup*> groups = activating_;
    for (MobGroup* group : groups)
      if (group->StepSpawn()) Move(group, MobGroup::List::kActive);
  }
  bodies_.clear();
  {
    const std::vector<MobGroup*> groups = active_;
    for (MobGroup* group : groups) {
      group->RefreshFlags(counter);
      group->Update();
      if (group->state == 2) Move(group, MobGroup::List::kRegistered);
    }
  }
  ThinBodies();
  if (requested_time_scale != applied_time_scale_ || requested_mesh_draw != applied_mesh_draw_) {
    applied_time_scale_ = requested_time_scale;
    applied_mesh_draw_ = requested_mesh_draw;
    for (std::vector<MobGroup*>* list : {&activating_, &active_}) {
      for (MobGroup* group : *list) {
        group->time_scale = applied_time_scale_;
        group->mesh_draw = applied_mesh_draw_;
        for (std::vector<MobWork*>* works : {&group->active, &group->leaving}) {
          for (MobWork* work : *works) {
            if (work->character == nullptr) continue;
            work->character->time_scale = applied_time_scale_;
            work->character->SetMeshDrawFlag(applied_mesh_draw_ != 0);
          }
        }
      }
    }
  }
}

bool MobManager::IsBodyHidden(const actor::Character* character) const {
  const core::CameraViewRecord* view = services_.cameras != nullptr ? services_.cameras->GetViewCamera(0) : nullptr;
  if (view == nullptr) return true;
  const float* p = character->position();
  if (!view->camera.IsSphereInFrustum(p, 0.0f, view->camera.near_z, view->camera.far_z)) return true;
  const float eye[3] = {view->camera.world.m[0][3], view->camera.world.m[1][3], view->camera.world.m[2][3]};
  const float delta[3] = {0.99f * (p[0] - eye[0]), 0.99f * (p[1] - eye[1]), 0.99f * (p[2] - eye[2])};
  return SegmentHits(services_.terrain, eye, delta, 13, 256, nullptr);
}

void MobManager::ThinBodies() {
  size_t count = bodies_.size();
  if (count < kKeptBodies + 1) return;
  std::vector<MobWork*> kept;
  for (MobWork* work : bodies_) {
    if (count >= kKeptBodies + 1 && IsBodyHidden(work->character)) {
      work->delete_mark = 1;
      --count;
    } else {
      kept.push_back(work);
    }
  }
  if (kept.size() > kKeptBodies) {
    const core::CameraViewRecord* view = services_.cameras != nullptr ? services_.cameras->GetViewCamera(0) : nullptr;
    if (view != nullptr) {
      const float eye[3] = {view->camera.world.m[0][3], view->camera.world.m[1][3], view->camera.world.m[2][3]};
      auto distance = [&](const MobWork* w) {
        const float* p = w->character->position();
        const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
        return dx * dx + dy * dy + dz * dz;
      };
      std::stable_sort(kept.begin(), kept.end(), [&](const MobWork* a, const MobWork* b) { return distance(a) > distance(b); });
    }
    for (size_t i = 0; kept.size() - i > kKeptBodies; ++i) kept[i]->delete_mark = 1;
  }
}

bool MobManager::GetMobPosition(float out[3], uint32_t talk_event_id) {
  qor::async::ScopedCriticalSection hold(lock_);
  const MobGroup* placed = nullptr;
  const uint8_t* placed_entry = nullptr;
  for (const std::vector<MobGroup*>* list : {&registered_, &activating_, &active_}) {
    for (const MobGroup* group : *list) {
      for (const std::vector<MobWork*>* works : {&group->waiting, &group->active, &group->leaving}) {
        for (const MobWork* work : *works) {
          if (U32(work->entry, 0x1C) != talk_event_id) continue;
          if (work->character != nullptr) {
            const float* p = work->character->position();
            out[0] = p[0], out[1] = p[1] + work->character->height_offset, out[2] = p[2];
            return true;
          }
          break;
        }
      }
      for (uint32_t i = 0; placed == nullptr && i < group->mob_count(); ++i) {
        if (U32(group->entry(i), 0x1C) == talk_event_id) placed = group, placed_entry = group->entry(i);
      }
    }
  }
  if (placed == nullptr) return false;
  for (int a = 0; a < 3; ++a) out[a] = F32(placed_entry, 4 * a) + placed->offset[a];
  return true;
}

}  // namespace app::game::action
