#include "world/action/control_world_hooks_adapter.h"

#include <recastnavigation/DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "characters/character_field_item.h"
#include "engine/field/field.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_proxy.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_components.h"
#include "stage/gimmicks/gimmick_queries.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/enemies/enemy_manager.h"
#include "world/enemies/mob_manager.h"
#include "world/enemies/move_route.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_manager.h"
#include "world/path_finding/path_finder.h"

namespace app::game::action {

void ControlWorldHooksAdapter::AddLayerTicker(zk::TickProxy*) {}

void ControlWorldHooksAdapter::RequestVibration(uint32_t pad, float seconds, uint32_t kind) {
  if (system::EngineLink* link = system::GetEngineLink()) link->RequestVibration(pad, seconds, kind);
}

void ControlWorldHooksAdapter::PushGameEvent(uint32_t id, int32_t value, uint32_t kind) {
  if (system::GameEventManager* events = system::GetGameEventManager())
    events->PushEvent(kind, id, static_cast<uint32_t>(value), 0);
}

void ControlWorldHooksAdapter::RemoveGameEvent(uint32_t id) {
  if (system::GameEventManager* events = system::GetGameEventManager()) events->RemoveEvents(id);
}

PeekedGameEvent ControlWorldHooksAdapter::PeekGameEvent() const {
  PeekedGameEvent out;
  system::GameEventManager* events = system::GetGameEventManager();
  uint32_t id = 0, value = 0, kind = 0;
  if (events != nullptr && events->PeekEvent(&id, &value, &kind)) {
    out.id = id;
    out.value = static_cast<int32_t>(value);
    out.kind = kind;
  }
  return out;
}

namespace {

// A straight path's point flags reach the controllers as they are.
static_assert(ControlWorldHooks::PathAnswer::kJumpLink == DT_STRAIGHTPATH_OFFMESH_CONNECTION);

system::PathFinder* StagePathFinderOf(const ActionWorld* world) {
  game::StageManager* stage = world->services().stage;
  // Another link's path finder (a test's) is no world path finder: no requests then.
  return stage != nullptr ? dynamic_cast<system::PathFinder*>(stage->path_finding()) : nullptr;
}

}  // namespace

void* ControlWorldHooksAdapter::RequestPath(const float from[3], const float to[3], uint32_t include_flags) {
  system::PathFinder* finder = StagePathFinderOf(world_);
  if (finder == nullptr) return nullptr;
  system::PathFindingQueue* request = nullptr;
  finder->RequestPath(&request, from, to, static_cast<uint16_t>(include_flags), 0);
  return request;
}

ControlWorldHooks::PathAnswer ControlWorldHooksAdapter::PollPath(const void* handle) const {
  PathAnswer answer;
  if (handle == nullptr) return answer;
  const auto* request = static_cast<const system::PathFindingQueue*>(handle);
  if (request->state() != system::PathFindingQueue::kDone) {
    answer.state = PathAnswer::kRunning;
    return answer;
  }
  if (request->result() != 1 || request->straight_count() < 1) return answer;
  answer.state = PathAnswer::kFound;
  answer.point_count = request->straight_count();
  answer.points = request->straight_point(0);
  answer.point_flags = request->straight_flags();
  return answer;
}

void ControlWorldHooksAdapter::ReleasePath(void* handle) {
  if (handle == nullptr) return;
  auto* request = static_cast<system::PathFindingQueue*>(handle);
  // Without the stage's path finder the request went with it.
  if (system::PathFinder* finder = StagePathFinderOf(world_)) finder->CancelPath(&request);
}

static_assert(system::kMoveRoutePointSize == ControlWorldHooks::MoveRouteView::kPointSize);

// The handle is the registry's own record: its point count, its non-looping byte as the
// end stop, and its 24-byte points after the header.
ControlWorldHooks::MoveRouteView ControlWorldHooksAdapter::ViewMoveRoute(const void* route) const {
  if (route == nullptr) return {};
  const auto* record = static_cast<const system::MoveRouteRecord*>(route);
  MoveRouteView view;
  view.point_count = record->point_count;
  view.end_stop = record->non_looping;
  view.points = static_cast<const uint8_t*>(route) + system::kMoveRouteRecordHeaderSize;
  return view;
}

const void* ControlWorldHooksAdapter::AcquireMoveRoute(uint32_t route_id) {
  system::MoveRouteRegistry* routes = world_->move_routes();
  if (routes == nullptr) return nullptr;
  const void* record = routes->Acquire(route_id);
  if (record == nullptr) return nullptr;
  qor::async::ScopedCriticalSection hold(held_lock_);
  for (HeldRoute& held : held_) {
    if (held.record == nullptr) {
      held = HeldRoute{record, route_id};
      return record;
    }
  }
  routes->Release(route_id);
  return nullptr;
}

void ControlWorldHooksAdapter::ReleaseMoveRoute(const void* route) {
  system::MoveRouteRegistry* routes = world_->move_routes();
  if (route == nullptr) return;
  uint32_t id = 0;
  bool found = false;
  {
    qor::async::ScopedCriticalSection hold(held_lock_);
    for (HeldRoute& held : held_) {
      if (held.record == route) {
        id = held.id;
        held = HeldRoute{};
        found = true;
        break;
      }
    }
  }
  if (found && routes != nullptr) routes->Release(id);
}

NearbyInteraction ControlWorldHooksAdapter::DescribeNearbyActor(uint32_t actor_id) {
  NearbyInteraction out;
  core::Entity* entity = actor_id != 0 ? core::FindActorById(actor_id) : nullptr;
  if (entity == nullptr || !entity->IsA(&actor::Actor::kTypeTag)) return out;
  auto* actor = static_cast<actor::Actor*>(entity);
  out.actor_id = actor_id;
  if (actor->IsA(&actor::Gimmick::kTypeTag)) {
    auto* gimmick = static_cast<actor::Gimmick*>(actor);
    out.interaction_type = gimmick->inactive_words() == 0 ? gimmick->interaction_kind : 0u;
    const actor::GimmickComponentForAccessLock* lock = gimmick->access_lock();
    out.access_value = lock != nullptr && lock->active != 0 ? lock->progress : 0.0f;
    return out;
  }
  const bool inactive = actor->ReadDisableWord() != 0 || actor->ReadSuspendWord() != 0 || actor->ReadHideWord() != 0;
  out.interaction_type = inactive ? 0u : actor->interaction_type;
  return out;
}

NearbyInteraction ControlWorldHooksAdapter::DescribeInteraction(uint32_t actor_id) const {
  return DescribeNearbyActor(actor_id);
}

namespace {

constexpr float kFacingEpsilon = 1.1920929e-7f;
constexpr uint32_t kNearbyMost = 40;  // the player's nearby list

float Distance2(const float* p, const float* q) {
  const float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The ids of the characters among the field's items within radius of centre (the player
// left out), at most `capacity`; an item listed by two chunk trees is taken once.
uint32_t PickCharacterIds(zk::Field* field, const float centre[3], float radius, const actor::Actor* player,
                          uint32_t* out, uint32_t capacity, qor::memory::LinearAllocator* scratch) {
  zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> allocator(scratch);
  zk::Field::PickupList list(&allocator);
  field->LockRead();
  field->QuerySphere(list, 0, centre, radius, nullptr);
  field->UnlockRead();
  uint32_t n = 0;
  for (const auto& p : list) {
    if (n >= capacity) break;
    auto* item = dynamic_cast<actor::CharacterFieldItem*>(p.item->item->item());
    const uint32_t id = item != nullptr ? item->GetOwnerId() : 0;
    core::Entity* entity = id != 0 ? core::FindActorById(id) : nullptr;
    if (entity == nullptr || entity == player || std::find(out, out + n, id) != out + n) continue;
    out[n++] = id;
  }
  return n;
}

}  // namespace

uint32_t ControlWorldHooksAdapter::ChooseNearbyCharacter(const uint32_t* ids, uint32_t id_count,
                                                         const float position[3], float radius, float factor,
                                                         const float facing[3], NearbyPoint* out, uint32_t capacity,
                                                         uint32_t* out_count, uint32_t best, float best_d2) {
  uint32_t count = *out_count;
  for (uint32_t i = 0; i < id_count; ++i) {
    core::Entity* entity = ids[i] != 0 ? core::FindActorById(ids[i]) : nullptr;
    if (entity == nullptr || !entity->IsA(&actor::Character::kTypeTag)) continue;
    const NearbyInteraction offered = DescribeNearbyActor(ids[i]);
    if (offered.interaction_type == 0) continue;
    const float* p = static_cast<actor::Character*>(entity)->position();
    const float d2 = Distance2(p, position);
    if (d2 > radius * radius) continue;
    if (count < capacity) out[count++] = NearbyPoint{{p[0], p[1], p[2]}, d2, offered.interaction_type};
    if (d2 >= best_d2) continue;
    if (d2 > kFacingEpsilon && factor < 1.0f) {
      const float d[3] = {p[0] - position[0], p[1] - position[1], p[2] - position[2]};
      if ((d[0] * facing[0] + d[1] * facing[1] + d[2] * facing[2]) / std::sqrt(d2) < factor) continue;
    }
    best_d2 = d2;
    best = ids[i];
  }
  std::sort(out, out + count, [](const NearbyPoint& a, const NearbyPoint& b) { return a.d2 < b.d2; });
  *out_count = count;
  return best;
}

uint32_t ControlWorldHooksAdapter::FindNearbyInteractionPoint(const float position[3], float radius, float factor,
                                                              const float facing[3], NearbyPoint* out,
                                                              uint32_t capacity, uint32_t* out_count) const {
  *out_count = 0;
  game::StageManager* stage = world_->services().stage;
  zk::Field* field = stage != nullptr ? stage->field() : nullptr;
  if (field == nullptr || out == nullptr || capacity == 0) return 0;
  qor::memory::ScratchScope scratch;
  if (scratch.allocator() == nullptr) return 0;
  game::InteractableGimmickRecord records[kNearbyMost];
  uint32_t listed = 0;
  const uint32_t gimmick = game::FindInteractableGimmicks(field, records, std::min(capacity, kNearbyMost), &listed,
                                                          position, radius, factor, facing, scratch.allocator());
  for (uint32_t i = 0; i < listed; ++i) {
    const game::InteractableGimmickRecord& r = records[i];
    out[i] = NearbyPoint{{r.position[0], r.position[1], r.position[2]}, r.d2, r.kind};
  }
  *out_count = listed;
  // The gimmick query's choice stands unless a character in front lies nearer.
  float best_d2 = 3.4028235e38f;
  if (core::Entity* e = gimmick != 0 ? core::FindActorById(gimmick) : nullptr)
    best_d2 = Distance2(static_cast<actor::Actor*>(e)->position(), position);
  uint32_t ids[kNearbyMost];
  const uint32_t n = PickCharacterIds(field, position, radius, world_->player(), ids, kNearbyMost, scratch.allocator());
  return ChooseNearbyCharacter(ids, n, position, radius, factor, facing, out, capacity, out_count,
                               best_d2 < 3.4028235e38f ? gimmick : 0, best_d2);
}

void ControlWorldHooksAdapter::SetActorInputBits(uint32_t actor_id, uint32_t bits) {
  core::Entity* entity = actor_id != 0 ? core::FindActorById(actor_id) : nullptr;
  if (entity == nullptr || !entity->IsA(&actor::Actor::kTypeTag)) return;
  if (auto* action = static_cast<actor::Actor*>(entity)->FindComponent<actor::ActorComponentForStandardAction>())
    action->flag_word |= bits;
}

uint32_t ControlWorldHooksAdapter::CurrentBaseStage() const { return world_->current_stage_id(); }

void ControlWorldHooksAdapter::RequestBaseStage(uint32_t base_id) {
  system::Database* database = world_->services().database;
  if (database == nullptr) return;
  qor::async::ScopedCriticalSection hold(database->lock());
  database->save_data().slot_data().general.current_stage = base_id;
}

bool ControlWorldHooksAdapter::FindTerrainHeight(float x, float z, float* height) const {
  return world_->CastGround(x, z, height);
}

bool ControlWorldHooksAdapter::IsMemberPresent(uint32_t actor_id) const {
  EnemyManager* enemies = world_->enemies();
  if (enemies == nullptr || actor_id == 0) return false;
  return enemies->IsPresentMember(core::FindActorById(actor_id));
}

bool ControlWorldHooksAdapter::GetGroupPosition(uint32_t group_id, float out[3]) const {
  EnemyManager* enemies = world_->enemies();
  return enemies != nullptr && enemies->GetGroupPosition(out, group_id);
}

bool ControlWorldHooksAdapter::GetMobPosition(uint32_t mob_id, float out[3]) const {
  MobManager* mobs = world_->mobs();
  return mobs != nullptr && mobs->GetMobPosition(out, mob_id);
}

int32_t ControlWorldHooksAdapter::CountPresentEnemyMembers() const {
  EnemyManager* enemies = world_->enemies();
  return enemies != nullptr ? static_cast<int32_t>(enemies->CountPresentMembers()) : -1;
}

uint32_t ControlWorldHooksAdapter::CollectLocationPoints(const float centre[3], float radius, float height,
                                                         float (*out)[4], uint32_t max) const {
  game::StageManager* stage = world_->services().stage;
  if (stage == nullptr || out == nullptr || max == 0) return 0;
  qor::memory::ScratchScope scratch;
  uint32_t count = 0;
  const game::LocationPoint* points = stage->CollectLocationPointsNear(&count, centre, radius, height, scratch.allocator());
  if (points == nullptr) return 0;
  const uint32_t n = std::min(count, max);
  for (uint32_t i = 0; i < n; ++i) {
    out[i][0] = points[i].x, out[i][1] = points[i].y, out[i][2] = points[i].z;
    std::memcpy(&out[i][3], &points[i].value, 4);
  }
  return n;
}

}  // namespace app::game::action
