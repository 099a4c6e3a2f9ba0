#pragma once
// A small stand-in for the action world's side of the control world hooks: queued game
// events, one nearby interaction, group and crowd positions, and a log of what the
// control asked of it. Installs itself for its lifetime.
#include <cstdint>
#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "control/manager/control_world_hooks.h"

namespace control_test {

class FakeControlWorldHooks : public app::game::action::ControlWorldHooks {
 public:
  FakeControlWorldHooks() { app::game::action::SetControlWorldHooks(this); }
  ~FakeControlWorldHooks() override { app::game::action::SetControlWorldHooks(nullptr); }

  void AddLayerTicker(zk::TickProxy* ticker) override { tickers.push_back(ticker); }
  void PushGameEvent(uint32_t id, int32_t value, uint32_t kind) override { events.push_back({id, value, kind}); }
  void RemoveGameEvent(uint32_t id) override {
    std::erase_if(events, [&](const app::game::action::PeekedGameEvent& e) { return e.id == id; });
  }
  app::game::action::PeekedGameEvent PeekGameEvent() const override {
    return events.empty() ? app::game::action::PeekedGameEvent{} : events.front();
  }
  bool IsInteractionAllowed(uint32_t id) const override { return forbidden_events.count(id) == 0; }
  std::map<uint32_t, bool> forbidden_events;  // event objects a mission does not allow now
  uint32_t FieldDisplayLinkedId() const override { return display_link; }
  // The nearby actor is the chosen point; the query's arguments are kept.
  uint32_t FindNearbyInteractionPoint(const float* position, float radius, float factor, const float* facing,
                                      app::game::action::NearbyPoint* out, uint32_t capacity,
                                      uint32_t* out_count) const override {
    nearby_query = {position[0], position[1], position[2], radius, factor, facing[0], facing[1], facing[2]};
    *out_count = 0;
    if (nearby.actor_id != 0 && capacity > 0) out[(*out_count)++] = {{0, 0, 0}, 0, nearby.interaction_type};
    return nearby.actor_id;
  }
  app::game::action::NearbyInteraction DescribeInteraction(uint32_t actor_id) const override {
    return actor_id == nearby.actor_id ? nearby : app::game::action::NearbyInteraction{};
  }
  mutable std::array<float, 8> nearby_query{};
  void SetActorInputBits(uint32_t actor_id, uint32_t bits) override { actor_bits.emplace_back(actor_id, bits); }
  uint32_t CurrentBaseStage() const override { return base_stage; }
  void RequestBaseStage(uint32_t base_id) override { requested_base = base_id; }
  // The ground the rays meet: `terrain_height` when `has_terrain`; the rays are logged.
  bool FindTerrainHeight(float x, float z, float* height) const override {
    terrain_rays.push_back({x, z});
    if (has_terrain) *height = terrain_height;
    return has_terrain;
  }
  bool has_terrain = false;
  float terrain_height = 0.0f;
  mutable std::vector<std::array<float, 2>> terrain_rays;
  bool IsMemberPresent(uint32_t actor_id) const override { return present.count(actor_id) != 0; }
  bool GetGroupPosition(uint32_t group_id, float out[3]) const override { return Lookup(groups, group_id, out); }
  bool GetMobPosition(uint32_t mob_id, float out[3]) const override { return Lookup(mobs, mob_id, out); }
  // Routes by id in the registry's layout; acquisitions and releases are counted.
  const void* AcquireMoveRoute(uint32_t id) override {
    auto it = routes.find(id);
    if (it == routes.end()) return nullptr;
    ++route_acquired;
    return &it->second;
  }
  void ReleaseMoveRoute(const void*) override { ++route_released; }
  MoveRouteView ViewMoveRoute(const void* route) const override {
    MoveRouteView v;
    if (route == nullptr) return v;
    const auto* r = static_cast<const std::vector<uint8_t>*>(route);
    if (r->size() < 2) return v;
    v.point_count = std::min<uint32_t>((*r)[0], static_cast<uint32_t>((r->size() - 2) / MoveRouteView::kPointSize));
    v.end_stop = (*r)[1];
    v.points = r->data() + 2;
    return v;
  }
  std::map<uint32_t, std::vector<uint8_t>> routes;
  int route_acquired = 0, route_released = 0;
  // Path requests: each new one takes the answer set in `next_path` (state, points and
  // flags); `refuse_paths` queues none. Requests stay listed with their release mark.
  void* RequestPath(const float* from, const float* to, uint32_t include_flags) override {
    if (refuse_paths) return nullptr;
    FakePath p = next_path;
    std::copy(from, from + 3, p.from.begin());
    std::copy(to, to + 3, p.to.begin());
    p.include_flags = include_flags;
    paths.push_back(std::move(p));
    return &paths.back();
  }
  PathAnswer PollPath(const void* request) const override {
    const auto* p = static_cast<const FakePath*>(request);
    PathAnswer a;
    a.state = p->state;
    a.point_count = static_cast<int32_t>(p->point_flags.size());
    a.points = p->points.data();
    a.point_flags = p->point_flags.data();
    return a;
  }
  void ReleasePath(void* request) override { static_cast<FakePath*>(request)->released = true; }
  struct FakePath {
    std::array<float, 3> from{}, to{};
    uint32_t include_flags = 0;
    uint32_t state = PathAnswer::kFound;
    std::vector<float> points;
    std::vector<uint8_t> point_flags;
    bool released = false;
  };
  FakePath next_path;
  bool refuse_paths = false;
  std::deque<FakePath> paths;

  uint32_t TalkCounter() const override { return talk_counter; }
  bool RequestTalk(uint32_t talk_id) override {
    talks.push_back(talk_id);
    return true;
  }
  // Answers from `selectable` ({key1, key2, kind} -> talk id), 0 for other keys.
  uint32_t SelectTalk(uint32_t key1, uint32_t key2, uint32_t kind) const override {
    for (const auto& row : selectable)
      if (row[0] == key1 && row[1] == key2 && row[2] == kind) return row[3];
    return 0;
  }
  std::vector<std::array<uint32_t, 4>> selectable;
  bool IsTalkRunning(uint32_t talk_id) const override {
    return std::find(talks.begin(), talks.end(), talk_id) != talks.end();
  }
  bool StartCutSceneScript(uint32_t script_id) override {
    cut_scenes.push_back(script_id);
    return true;
  }

  uint32_t StartEventCutScene(uint32_t cut_scene_id, const float position[3], uint32_t rotation) override {
    event_starts.push_back({cut_scene_id, {position[0], position[1], position[2]}, rotation});
    return event_handle;
  }
  bool IsEventScriptWaiting(uint32_t) const override { return script_waiting; }
  void CancelEventScript(uint32_t handle) override { cancelled.push_back(handle); }
  void DropEventScript(uint32_t handle) override { dropped.push_back(handle); }
  uint32_t ActiveCutSceneId() const override { return active_cut_scene; }
  bool IsCutSceneStarted() const override { return cut_scene_started; }
  bool IsCutSceneEnded() const override { return cut_scene_ended; }
  uint32_t CollectLocationPoints(const float*, float, float, float (*out)[4], uint32_t max) const override {
    uint32_t n = 0;
    for (const auto& p : location_points) {
      if (n == max) break;
      for (int i = 0; i < 4; ++i) out[n][i] = p[i];
      ++n;
    }
    return n;
  }
  void OnGroupDiscovered(uint32_t code) override { discovered.push_back(code); }
  int32_t CountPresentEnemyMembers() const override { return present_enemies; }

  struct EventStart {
    uint32_t cut_scene;
    float position[3];
    uint32_t rotation;
  };
  std::vector<EventStart> event_starts;
  uint32_t event_handle = 7;
  bool script_waiting = false;
  std::vector<uint32_t> cancelled, dropped;
  uint32_t active_cut_scene = 0;
  bool cut_scene_started = false;
  bool cut_scene_ended = false;
  std::vector<std::array<float, 4>> location_points;
  std::vector<uint32_t> discovered;
  int32_t present_enemies = -1;

  struct Position {
    float p[3];
  };
  std::vector<zk::TickProxy*> tickers;
  std::vector<app::game::action::PeekedGameEvent> events;
  uint32_t display_link = 0;
  app::game::action::NearbyInteraction nearby;
  std::vector<std::pair<uint32_t, uint32_t>> actor_bits;
  uint32_t base_stage = 0;
  uint32_t requested_base = 0;
  std::map<uint32_t, int> present;
  std::map<uint32_t, Position> groups;
  std::map<uint32_t, Position> mobs;
  uint32_t talk_counter = 0;
  std::vector<uint32_t> talks;
  std::vector<uint32_t> cut_scenes;

 private:
  static bool Lookup(const std::map<uint32_t, Position>& m, uint32_t id, float out[3]) {
    auto it = m.find(id);
    if (it == m.end()) return false;
    for (int i = 0; i < 3; ++i) out[i] = it->second.p[i];
    return true;
  }
};

}  // namespace control_test
