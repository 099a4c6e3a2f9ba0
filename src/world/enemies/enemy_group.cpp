#include "world/enemies/enemy_group.h"

#include <cmath>

#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/character_status.h"
#include "collision/collision_records.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "control/npc/npc_controller_group.h"
#include "effects_sound/service/effect_service.h"
#include "engine/core/run_log.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "game_data/database.h"
#include "game_data/param_table_index.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/util/thread_random.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/streaming/location_point_slots.h"
#include "world/action/battle_talk_condition_registry.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/move_route.h"
#include "world/game_world/world_notifications.h"
#include "world/enemies/segment_hits.h"

namespace app::game::action {
namespace {

bool InsideCylinder(const float p[3], const float c[3], float radius, float half_height) {
  if (std::fabs(p[1] - c[1]) > half_height) return false;
  const float dx = p[0] - c[0], dz = p[2] - c[2];
  return dx * dx + dz * dz <= radius * radius;
}

bool InsideCylinder(const float p[3], const uint8_t* centre, float radius, float half_height) {
  const float c[3] = {RecordF32(centre, 0), RecordF32(centre, 4), RecordF32(centre, 8)};
  return InsideCylinder(p, c, radius, half_height);
}

void ReadPoint(const uint8_t* p, float out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = RecordF32(p, 4 * a);
}

constexpr uint16_t kReasonRemovedFromPlay = 0x20;

bool HasFinishMark(const actor::Character* character) {
  const actor::CharacterStatus* status = character->character_status();
  return status != nullptr && status->finish_mark != 0;
}

// What the return effect takes from the member's character, copied before the play.
struct ReturnEffectOptions {
  uint32_t owner_id;
  float time_scale;
  uint32_t render_option;
};

void ConfigureReturnEffect(void* context, system::EffectPlayOptions* options) {
  const auto* o = static_cast<const ReturnEffectOptions*>(context);
  options->owner_id = o->owner_id;
  options->speed = o->time_scale;
  options->render_option = o->render_option;
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == item) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace

EnemyGroup::EnemyGroup(EnemyManager* manager_in, const uint8_t* record_in, uint32_t size,
                       const EnemyRecordLayout& layout_in, uint32_t id, const float offset_in[3], bool child_in)
    : manager(manager_in), record(record_in, record_in + size), layout(layout_in), group_id(id) {
  for (int a = 0; a < 3; ++a) offset[a] = offset_in[a];
  child = child_in ? 1 : 0;
  TranslateEnemyGroupRecord(record.data(), layout, offset);
  for (int a = 0; a < 3; ++a) centre[a] = RecordF32(record.data(), enemy_record::kCentre + 4 * a);
  activation[0] = RecordF32(record.data(), enemy_record::kActivationRadius);
  activation[1] = RecordF32(record.data(), enemy_record::kActivationHalfHeight);
  deactivation[0] = RecordF32(record.data(), enemy_record::kDeactivationRadius);
  deactivation[1] = RecordF32(record.data(), enemy_record::kDeactivationHalfHeight);
  const uint32_t chance = record[enemy_record::kSpawnChance];
  chosen = qor::util::ThreadRandom::Get().NextU32() % 100u < chance ? 1 : 0;
  flag_counter = manager->flag_counter();
  flags_satisfied = AreFlagsSatisfied() ? 1 : 0;
}

EnemyGroup::~EnemyGroup() {
  ReleaseAllMembers();
  if (EnemyLocateGroup* parent = located_group(); parent != nullptr && parent != static_cast<EnemyGroup*>(this))
    Erase(parent->children, static_cast<EnemyGroup*>(this));
}

EnemyLocateGroup* EnemyGroup::located_group() const { return static_cast<EnemyLocateGroup*>(located); }

bool EnemyGroup::AreFlagsSatisfied() const {
  const system::Database* database = manager->services().database;
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t set = RecordU32(record.data(), enemy_record::kFlagsSet + 4 * i);
    const uint32_t clear = RecordU32(record.data(), enemy_record::kFlagsClear + 4 * i);
    // Without a database no flag is set.
    const bool set_ok = set == 0 || (database != nullptr && database->IsGameFlagSet(set));
    const bool clear_ok = clear == 0 || database == nullptr || !database->IsGameFlagSet(clear);
    if (!set_ok || !clear_ok) return false;
  }
  return true;
}

bool EnemyGroup::IsInsideArea(const float p[3], float extra) const {
  if (layout.area_count == 0) return true;
  for (uint32_t i = 0; i < layout.area_count; ++i) {
    const uint8_t* area = record.data() + layout.areas + kEnemyAreaSize * i;
    if (InsideCylinder(p, area, extra + RecordF32(area, 12), extra + RecordF32(area, 16))) return true;
  }
  return false;
}

bool EnemyGroup::ShouldDeactivate() const {
  if (manager->flag_recheck_request != 0 && !AreFlagsSatisfied()) return true;
  if (!IsInsideDeactivation(manager->player_position())) return true;
  if (located == nullptr) return true;
  return child != 0 && located->list != EnemyListKind::kActive;
}

bool EnemyGroup::StepSpawn() {
  switch (spawn_step) {
    case 0:
      addition_timer = 0.0f;
      free_slots = 0;
      reinforcements_spawned = 0;
      next_addition = key_members = key_members_gone = 0;
      total = static_cast<uint16_t>(layout.member_count + layout.reinforcement_count);
      gone = dead = 0;
      [[fallthrough]];
    case 1:
      for (uint32_t i = static_cast<uint32_t>(waiting.size()); i < layout.member_count; ++i)
        waiting.push_back(CreateMemberWork(static_cast<uint16_t>(i), false));
      spawn_step = 2;
      return false;
    case 2: {
      if (manager->hold_mask_a != 0) return false;
      const EnemyCharacterFactory* factory = manager->services().factory;
      for (const EnemyWorkData* work : waiting) {
        if (work->character == nullptr || factory == nullptr || !factory->IsLoaded(work->character)) return false;
      }
      while (!waiting.empty()) ActivateMember(waiting.front(), true);
      spawn_step = 3;
      return true;
    }
    default:
      return true;
  }
}

EnemyWorkData* EnemyGroup::CreateMemberWork(uint16_t index, bool revival) {
  auto* work = new EnemyWorkData();
  work->member = member_record(index);
  work->character_id = RecordU32(work->member, enemy_member::kCharacterId);
  work->group_id = group_id;
  work->member_index = index;
  work->revival = revival ? 1 : 0;
  if (work->member[enemy_member::kKeyFlag] != 0) ++key_members;
  manager->QueueSpawn(work);
  return work;
}

void EnemyGroup::ChooseSpawnPoint(float out[3]) const {
  const uint32_t count = layout.spawn_point_count;
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  auto point = [&](uint32_t i, float p[3]) { ReadPoint(record.data() + layout.spawn_points + kEnemySpawnPointSize * i, p); };
  const core::CameraManager* cameras = manager->services().cameras;
  const core::CameraViewRecord* view = cameras != nullptr ? cameras->GetViewCamera(0) : nullptr;
  if (view == nullptr) {
    point(random.NextU32() % count, out);
    return;
  }
  const qor::gfxt::CameraView& camera = view->camera;
  const float eye[3] = {camera.world.m[0][3], camera.world.m[1][3], camera.world.m[2][3]};
  uint32_t candidates[256];
  uint32_t n = 0;
  float p[3];
  // Outside the view first, then hidden behind the terrain, then far from the camera.
  for (uint32_t i = 0; i < count; ++i) {
    point(i, p);
    if (!camera.IsSphereInFrustum(p, 0.0f, camera.near_z, camera.far_z)) candidates[n++] = i;
  }
  for (uint32_t i = 0; n == 0 && i < count; ++i) {
    point(i, p);
    const float delta[3] = {0.99f * (p[0] - eye[0]), 0.99f * (p[1] - eye[1]), 0.99f * (p[2] - eye[2])};
    if (SegmentHits(manager->services().terrain, eye, delta, 5, 256, nullptr)) candidates[n++] = i;
  }
  if (n == 0) {
    for (uint32_t i = 0; i < count; ++i) {
      point(i, p);
      const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
      if (dx * dx + dy * dy + dz * dz > 100.0f) candidates[n++] = i;
    }
  }
  point(n == 0 ? 0 : candidates[random.NextU32() % n], out);
  const float a = 6.2831855f * random.NextFloat();
  out[0] += 0.01f * std::sin(a);
  out[2] += 0.01f * std::cos(a);
}

void EnemyGroup::PlaceMember(EnemyWorkData* work) {
  actor::Character* character = work->character;
  const uint8_t* m = work->member;
  float position[3];
  ReadPoint(m + enemy_member::kPosition, position);
  float yaw = RecordF32(m, enemy_member::kYaw);
  // A member placed on a route whose route is missing keeps its own position, in every group.
  const bool on_route = m[enemy_member::kRoutePlacement] != 0 && work->revival == 0;
  const system::MoveRouteRecord* route = nullptr;
  if (on_route && manager->services().routes != nullptr)
    route = manager->services().routes->Find(RecordU32(m, enemy_member::kRouteId));
  if (route != nullptr && route->point_count != 0) {
    const system::MoveRoutePoint& p = route->point(qor::util::ThreadRandom::Get().NextU32() % route->point_count);
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    yaw = p.yaw;
  } else if (!on_route && ((child != 0 && m[enemy_member::kOwnPosition] == 0) || work->revival != 0) &&
             layout.spawn_point_count != 0) {
    // A record without spawn points keeps the member's own position.
    ChooseSpawnPoint(position);
    const float* player = manager->player_position();
    yaw = std::atan2(player[0] - position[0], player[2] - position[2]);
  }
  // The ground within 3 below.
  const float down[3] = {0.0f, -3.0f, 0.0f};
  float ground = 0.0f;
  if (SegmentHits(manager->services().terrain, position, down, 1, 0, &ground)) position[1] = ground;
  for (int a = 0; a < 3; ++a) character->home_position[a] = position[a];
  character->home_yaw = yaw;
  actor::SetActorYaw(character, yaw);
  auto* move = static_cast<core::EntityMove*>(character->move);
  if (move != nullptr) {
    move->SetPosition(position, true);
  } else {
    character->SetActorPositionXYZ(position[0], position[1], position[2]);
  }
  for (int a = 0; a < 3; ++a) character->placement_position[a] = position[a];
  character->placement_yaw = yaw;
  character->placement_blend = 0.5f;
  if (move != nullptr) core::ResetEntityMove(move);
  character->placement_byte = m[enemy_member::kPlacementByte];
  character->placement_word = RecordU32(m, enemy_member::kPlacementWord);
  character->AddDisableFlags(1);
}

void EnemyGroup::ActivateMember(EnemyWorkData* work, bool first_spawn) {
  actor::Character* character = work->character;
  PlaceMember(work);
  character->time_scale = time_scale;
  character->SetMeshDrawFlag(mesh_draw != 0);
  EnemyLocateGroup* owner = located_group();
  CharacterControlManager* control = manager->services().control;
  if (control != nullptr && owner != nullptr && owner->controller_group != nullptr) {
    ControllerCreation values;
    values.kind = kControllerEnemy;
    values.pursuit_graph_id = RecordU32(work->member, enemy_member::kPursuitGraph);
    values.calm_graph_id = RecordU32(work->member, enemy_member::kCalmGraph);
    values.route_id = RecordU32(work->member, enemy_member::kRouteId);
    work->controller = control->CreateController(owner->controller_group, character, values);
    if (work->controller != nullptr)
      work->controller->share_id = RecordU32(owner->record_data(), enemy_record::kControllerWord);
  }
  if (work->member[enemy_member::kWatchFlag] != 0) {
    const uint32_t slot = manager->AddWatchedMember(work);
    // The character's status carries the slot plus one for its controller (0: none).
    if (slot != EnemyWorkData::kNoWatchSlot) {
      if (actor::CharacterStatus* status = character->character_status()) status->watch_slot = slot + 1;
    }
  }
  const EnemyManagerServices& services = manager->services();
  const uint32_t conditions = RecordU32(work->member, enemy_member::kTalkConditions);
  BattleTalkConditionRegistry* talks =
      first_spawn && conditions != 0 && services.battle_talks != nullptr ? services.battle_talks(services.context) : nullptr;
  if (talks != nullptr && services.database != nullptr) {
    uint32_t size = 0;
    const void* talk_record = services.database->FindParamRecord(system::kBattleTalkConditionParam, conditions, &size);
    talks->RegisterArchive(character->registry_id, talk_record, size);
  }
  const uint32_t action_key = RecordU32(work->member, enemy_member::kActionDataKey);
  auto* location = first_spawn && action_key != 0 && layout.archive_size != 0
                       ? character->FindComponent<actor::CharacterComponentForActionDataLocation>()
                       : nullptr;
  if (location != nullptr) {
    qor::util::ArchiveReader archive;
    if (archive.Attach(record.data() + layout.archive, layout.archive_size)) {
      uint32_t size = 0;
      if (void* block = archive.FindByKey(action_key, &size)) location->Setup(block, size, offset);
    }
  }
  const bool side_zero = RecordU32(record.data(), enemy_record::kSideWord) == 0;
  // One side's members never strike each other; they strike the other side, the player
  // and the fellow.
  using namespace actor::CharacterSide;
  const uint32_t friends = kPlayer | kFellow;
  character->SetSideMasks(side_zero ? kEnemyA : kEnemyB, side_zero ? kEnemyB | friends : kEnemyA | friends);
  character->RemoveDisableFlags(1);
  if (character->fade() != 1.0f) character->StartFade(1.0f, first_spawn ? 0.5f : 0.13333334f);
  Erase(waiting, work);
  active.push_back(work);
}

bool EnemyGroup::IsMemberFinished(EnemyWorkData* work, bool* left_area, bool* removed) {
  *left_area = false;
  *removed = false;
  actor::Character* character = work->character;
  if ((manager->hold_mask_a & 2u) != 0) {
    *removed = (character->PeekDisableWord() & kReasonRemovedFromPlay) != 0;
    return false;
  }
  if (forced_annihilation != 0 || !IsInsideDeactivation(character->position())) {
    *left_area = true;
    return true;
  }
  const actor::CharacterStatus* status = character->character_status();
  // Only playable characters set the down bit (dead and removed from play), and enemy
  // characters are not playable ones: a dead status stands in for it.
  if ((character->state_byte & actor::Character::kStateDown) != 0 || (status != nullptr && status->IsDead()) ||
      HasFinishMark(character))
    return true;
  // The disable word first (read once a tick without its lock, for the return too): the
  // mode word is read under the Database's lock.
  *removed = (character->PeekDisableWord() & kReasonRemovedFromPlay) != 0;
  if (!*removed) return false;
  const system::Database* database = manager->services().database;
  if (database == nullptr || database->GetModeWord() == 0) return false;
  // Removed from play: an ordinary member counts as defeated, a key member only once down.
  if (work->member[enemy_member::kKeyFlag] == 0) {
    if (status == nullptr || !status->IsDead()) RecordDefeat(work);
    *left_area = true;
    return true;
  }
  if (status == nullptr || status->IsAlive()) return false;
  *left_area = true;
  return true;
}

void EnemyGroup::RetireMember(EnemyWorkData* work, bool left_area) {
  Erase(active, work);
  down.push_back(work);
  ++gone;
  if (work->member[enemy_member::kKeyFlag] != 0) ++key_members_gone;
  if (left_area) {
    work->remove_mark = 1;
    work->character->AddHideFlags(8);
  }
  const uint32_t reward = RecordU32(work->member, enemy_member::kRewardId);
  if (forced_annihilation == 0 && reward != 0) actor::GrantReward(manager->services().database, reward, true, 0.0f);
  // A member done for good is not revived.
  if (!HasFinishMark(work->character)) revive_queue.push_back(work->member_index);
}

void EnemyGroup::RecordDefeat(EnemyWorkData* work) {
  if (work->defeat_recorded != 0) return;
  work->defeat_recorded = 1;
  zk::LogRunStep("enemy defeated (actor %u, group %x)", core::AcquireActorId(work->character), group_id);
  if (system::Database* database = manager->services().database)
    database->RecordEnemyDefeat(work->character_id, work->group_id, 0);
}

void EnemyGroup::CollectLocationPoints() {
  game::LocationPointSlots* slots = manager->services().location_points;
  if (!location_points.empty() || slots == nullptr) return;
  qor::memory::ScratchScope scratch;
  uint32_t count = 0;
  const game::LocationPoint* points =
      slots->CollectNear(&count, centre, deactivation[0], deactivation[1], scratch.allocator());
  for (uint32_t i = 0; points != nullptr && i < count; ++i) {
    float yaw;
    std::memcpy(&yaw, &points[i].value, 4);
    location_points.push_back({points[i].x, points[i].y, points[i].z, yaw});
  }
}

void EnemyGroup::QueueDefeatEvent(EnemyWorkData* work, uint32_t kind, bool left_area) {
  work->event_queued = 1;
  if (kind == EnemyEvent::kTalk) {
    manager->QueueTalkEvent(work, this, left_area);
    return;
  }
  CollectLocationPoints();
  actor::Character* character = work->character;
  const float* p = character->position();
  float position[3] = {character->home_position[0], character->home_position[1], character->home_position[2]};
  float yaw = character->home_yaw;
  float best = 0.0f;
  bool found = false;
  // The nearest point; of equal distances the later one.
  for (const EnemyLocationPoint& point : location_points) {
    const float dx = point.x - p[0], dy = point.y - p[1], dz = point.z - p[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (found && d > best) continue;
    found = true;
    best = d;
    position[0] = point.x, position[1] = point.y, position[2] = point.z;
    yaw = point.yaw;
  }
  manager->QueueCutSceneEvent(work, this, position, yaw);
}

void EnemyGroup::UpdateReturningMember(float seconds, EnemyWorkData* work, uint32_t state, bool removed) {
  if (!removed) return;
  actor::Character* character = work->character;
  if (work->return_timer < 1.0f) {
    work->return_timer += seconds;
    return;
  }
  // Back at its home point, with the return effect there and its controller's graph
  // started afresh.
  if (system::EffectService* effects = manager->services().effects) {
    ReturnEffectOptions options{core::AcquireActorId(character), character->time_scale,
                                character->IsNpcControlled() ? 128u : 160u};
    system::EffectHandle handle;
    effects->PlayEffect(handle, 0, EnemyWorkData::kReturnEffect, character->home_position, qor::math::kIdentityQuaternion,
                        {&options, &ConfigureReturnEffect});
  }
  character->RestartAt(character->home_position, character->home_yaw, state, true);
  character->RemoveDisableFlags(kReasonRemovedFromPlay);
  if (work->controller != nullptr) work->controller->RequestRestart();
  work->return_timer = 0.0f;
}

void EnemyGroup::ReleaseMember(EnemyWorkData* work) {
  // Out of the watch table first: its readers take the member lock and read the
  // member's controller.
  manager->ClearWatchedMember(work);
  const EnemyManagerServices& services = manager->services();
  if (work->controller != nullptr && services.control != nullptr) services.control->DestroyController(work->controller);
  work->controller = nullptr;
  if (RecordU32(work->member, enemy_member::kTalkConditions) != 0 && services.battle_talks != nullptr &&
      work->character != nullptr) {
    if (BattleTalkConditionRegistry* talks = services.battle_talks(services.context))
      talks->Unregister(work->character->registry_id);
  }
  manager->DropEventsOf(work, nullptr);
  manager->QueueRetire(work);
}

void EnemyGroup::ReleaseAllMembers() {
  for (std::vector<EnemyWorkData*>* list : {&waiting, &active, &down}) {
    std::vector<EnemyWorkData*> works;
    works.swap(*list);
    for (EnemyWorkData* work : works) ReleaseMember(work);
  }
  revive_queue.clear();
}

void EnemyGroup::Update(float seconds) {
  if (state == 0) {
    UpdateMembers(seconds);
    if (located == this) static_cast<EnemyLocateGroup*>(this)->OnGroupAnnihilated();
    if (!ShouldDeactivate()) return;
    state = 1;
  }
  if (state == 1) {
    ReleaseAllMembers();
    engaged = 0;
    if (child != 0 && located != nullptr) {
      Erase(located_group()->children, this);
      located = nullptr;
      linked = 0;
    }
    state = 2;
  }
  engaged = 0;
}

void EnemyGroup::UpdateMembers(float seconds) {
  const bool holds_clear = manager->hold_mask_a == 0 && manager->hold_mask_b == 0;
  const EnemyLocateGroup* owner = located_group();
  if (IsInsideArea(manager->player_position(), 0.0f) && owner != nullptr && owner->controller_group != nullptr &&
      owner->controller_group->state() == NonPlayableCharacterControllerGroup::kStateFighting && holds_clear)
    addition_timer += seconds * 60.0f;
  if (forced_annihilation != 0 && reinforcements_spawned < layout.reinforcement_count) {
    gone = static_cast<uint16_t>(gone + layout.reinforcement_count - reinforcements_spawned);
    reinforcements_spawned = static_cast<uint16_t>(layout.reinforcement_count);
  }
  uint32_t engaged_count = 0;
  // By index: a retired member leaves its slot to the next.
  for (size_t i = 0; i < active.size();) {
    EnemyWorkData* work = active[i];
    actor::Character* character = work->character;
    bool left_area = false, removed = false;
    bool retired = false;
    const uint32_t event_kind = RecordU32(work->member, enemy_member::kEventKind);
    const uint32_t event_id = RecordU32(work->member, enemy_member::kEventId);
    const bool pausing_event = event_id != 0 && (event_kind == EnemyEvent::kTalk || event_kind == EnemyEvent::kCutScene);
    if (!IsMemberFinished(work, &left_area, &removed)) {
      UpdateReturningMember(seconds, work, 0, removed);
      const uint32_t reinforcement = RecordU32(work->member, enemy_member::kReinforcementGroup);
      if (reinforcement != 0 && work->order_sent == 0 && character->HasFlag11() && holds_clear) {
        work->order_sent = 1;
        manager->PostOrder(kWorldNotifyEnemyManagementReinforceOrder, reinforcement);
      }
      if (body_clear == 0 && character->HasFlag18() && holds_clear) {
        manager->PostOrder(kWorldNotifyEnemyManagementAdditionOrder, group_id);
        character->SetFlag18(false);
      }
    } else if (forced_annihilation != 0) {
      RetireMember(work, left_area);
      retired = true;
    } else if (pausing_event) {
      // It stays active until its event has run.
      if (work->event_queued == 0) QueueDefeatEvent(work, event_kind, left_area);
    } else {
      if (event_kind == 1 && event_id != 0) {
        if (StoryServices* story = GetStoryServices()) story->RequestTalk(event_id, 0, true, 0);
      }
      if (!HasFinishMark(character)) character->AddSuspendFlags(1);
      RetireMember(work, left_area);
      retired = true;
    }
    const actor::CharacterStatus* status = character->character_status();
    const bool dead_member = status != nullptr && status->IsDead();
    if (dead_member && work->death_counted == 0) {
      work->death_counted = 1;
      ++dead;
      // Our own place for the defeat record of a member that died (one removed from play
      // alive was recorded by IsMemberFinished): the play log, the karma counters and the
      // missions' defeat counts learn of every death once, whether its defeat event runs
      // first or it fell outside the area; a forced annihilation is no defeat.
      if (forced_annihilation == 0) RecordDefeat(work);
    }
    if (!(dead_member && pausing_event)) work->engaged = character->IsNpcControlled() ? 1 : 0;
    if (work->engaged != 0) ++engaged_count;
    if (!retired) ++i;
  }
  for (size_t i = 0; i < down.size();) {
    EnemyWorkData* work = down[i];
    if (work->remove_mark == 0 && body_clear == 0) {
      // A finished member's body is not thinned; removed from play, it comes back home.
      if (!HasFinishMark(work->character)) {
        manager->AddBody(work);
      } else {
        const bool removed = (work->character->PeekDisableWord() & kReasonRemovedFromPlay) != 0;
        UpdateReturningMember(seconds, work, EnemyWorkData::kFinishedReturnState, removed);
      }
      ++i;
      continue;
    }
    down.erase(down.begin() + static_cast<std::ptrdiff_t>(i));
    ReleaseMember(work);
    ++free_slots;
  }
  body_clear = 0;
  engaged = engaged_count != 0 ? 1 : 0;
  UpdateReinforcements();
  UpdateAdditions();
}

void EnemyGroup::UpdateReinforcements() {
  if (manager->hold_mask_a != 0 || manager->hold_mask_b != 0) return;
  const EnemyLocateGroup* owner = located_group();
  if (owner != nullptr && owner->key_members != 0 && owner->key_members_gone >= owner->key_members) return;
  const uint32_t present = static_cast<uint32_t>(active.size() + waiting.size());
  if (reinforcements_spawned < layout.reinforcement_count && present < layout.member_count) {
    if (present == 0) free_slots = static_cast<uint16_t>(layout.member_count);
    if (free_slots != 0 && !revive_queue.empty()) {
      const uint16_t index = revive_queue.front();
      revive_queue.erase(revive_queue.begin());
      waiting.push_back(CreateMemberWork(index, true));
      ++reinforcements_spawned;
      --free_slots;
    }
  }
  if (active.size() != layout.member_count && !waiting.empty()) {
    const EnemyCharacterFactory* factory = manager->services().factory;
    for (EnemyWorkData* work : waiting) {
      if (work->character != nullptr && factory != nullptr && factory->IsLoaded(work->character)) {
        ActivateMember(work, false);
        break;
      }
    }
  }
}

void EnemyGroup::UpdateAdditions() {
  if (manager->hold_mask_a != 0 || manager->hold_mask_b != 0) return;
  if (next_addition >= layout.addition_count) return;
  const EnemyLocateGroup* owner = located_group();
  if (owner != nullptr && owner->key_members != 0 && owner->key_members_gone >= owner->key_members) return;
  const uint8_t* entry = record.data() + layout.additions + kEnemyAdditionSize * next_addition;
  const uint32_t threshold = RecordU32(entry, 4);
  bool due = true;
  if (layout.addition_mode == 0) {
    due = gone < total && static_cast<float>(threshold) <= addition_timer;
  } else if (layout.addition_mode == 1) {
    due = reinforcements_spawned >= threshold;
  }
  if (!due) return;
  ++next_addition;
  manager->PostOrder(kWorldNotifyEnemyManagementReinforceOrder, RecordU32(entry, 0));
}

void EnemyGroup::ForEachCharacter(bool include_waiting, void (*visit)(actor::Character*, void*), void* context) const {
  for (const EnemyWorkData* work : active)
    if (work->character != nullptr) visit(work->character, context);
  for (const EnemyWorkData* work : down)
    if (work->character != nullptr) visit(work->character, context);
  if (include_waiting)
    for (const EnemyWorkData* work : waiting)
      if (work->character != nullptr) visit(work->character, context);
}

EnemyLocateGroup::EnemyLocateGroup(EnemyManager* manager_in, const uint8_t* record_in, uint32_t size,
                                   const EnemyRecordLayout& layout_in, uint32_t id, const float offset_in[3])
    : EnemyGroup(manager_in, record_in, size, layout_in, id, offset_in, false) {
  located = this;
  linked = 1;
  if (CharacterControlManager* control = manager->services().control) {
    controller_group = control->CreateControllerGroup(record[enemy_record::kTokenLimit]);
    if (controller_group != nullptr) {
      if (layout.area_count != 0)
        controller_group->SetAreas(reinterpret_cast<const TerritoryArea*>(record.data() + layout.areas),
                                   static_cast<uint8_t>(layout.area_count));
      for (uint32_t i = 0; i < 4; ++i) controller_group->decay[i] = RecordF32(record.data(), enemy_record::kAlertDecay + 4 * i);
      controller_group->discovery_code = group_id;
      controller_group->group_id = group_id;
    }
  }
}

EnemyLocateGroup::~EnemyLocateGroup() {
  ReleaseAllMembers();
  for (EnemyGroup* c : children) {
    c->located = nullptr;
    c->linked = 0;
  }
  children.clear();
  if (controller_group != nullptr && manager->services().control != nullptr)
    manager->services().control->DestroyControllerGroup(controller_group);
  controller_group = nullptr;
  located = nullptr;
}

void EnemyLocateGroup::Reset() {
  EnemyGroup::Reset();
  sum_total = sum_gone = sum_dead = 0;
  sum_key = sum_key_gone = 0;
}

void EnemyLocateGroup::Update(float seconds) { EnemyGroup::Update(seconds); }

void EnemyLocateGroup::OnGroupAnnihilated() {
  uint32_t t = total, g = gone, d = dead, k = key_members, kg = key_members_gone;
  for (const EnemyGroup* c : children) {
    if (c->spawn_step != 3) continue;
    t += c->total, g += c->gone, d += c->dead, k += c->key_members, kg += c->key_members_gone;
  }
  sum_total = static_cast<uint16_t>(t), sum_gone = static_cast<uint16_t>(g), sum_dead = static_cast<uint16_t>(d);
  sum_key = static_cast<uint8_t>(k), sum_key_gone = static_cast<uint8_t>(kg);
  const EnemyManagerServices& services = manager->services();
  if (t != 0 && t == d && mission_reported == 0) {
    if (services.on_group_annihilated != nullptr) services.on_group_annihilated(services.context, group_id);
    mission_reported = 1;
  }
  const bool key_wipe = k != 0 && kg >= k;
  const bool total_wipe = t != 0 && g >= t;
  if (key_wipe || total_wipe) {
    if (annihilation_handled == 0 && forced_annihilation == 0 && services.database != nullptr)
      services.database->RecordEnemyGroupDefeat(group_id);
    annihilation_handled = 1;
  }
}

}  // namespace app::game::action
