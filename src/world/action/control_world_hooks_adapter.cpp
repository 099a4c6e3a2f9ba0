#include "world/action/control_world_hooks_adapter.h"

#include <recastnavigation/DetourNavMesh.h>

#include "engine/objects/layer.h"
#include "engine/tick/tick_proxy.h"
#include "stage/streaming/stage_manager.h"
#include "world/action/action_world.h"
#include "world/enemies/move_route.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"
#include "world/path_finding/path_finder.h"

namespace app::game::action {

void ControlWorldHooksAdapter::AddLayerTicker(zk::TickProxy*) {}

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

}  // namespace app::game::action
