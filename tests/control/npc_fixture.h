#pragma once
// An entity system, characters built without files, written controller graphs served by
// a record source, the fake control world hooks and a control manager over them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "characters/character.h"
#include "characters/character_component.h"
#include "control/manager/character_control_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "formats/behavior_graph_writer.h"
#include "support/fake_control_world_hooks.h"

namespace npc_test {

using namespace app::game::action;
using app::actor::Character;
using formats::GraphNodeSpec;

constexpr float kT = 100.0f;

// Graphs and sense records by id.
class Records : public ControllerRecordSource {
 public:
  app::system::ParamView PursuitGraph(uint32_t id) const override { return Find(pursuit, id); }
  app::system::ParamView CalmGraph(uint32_t id) const override { return Find(calm, id); }
  app::system::ParamView FellowGraph(uint32_t id) const override { return Find(pursuit, id); }
  app::system::ParamView SenseParam(uint32_t id) const override { return Find(senses, id); }
  ControllerGameValues GameValues() const override { return values; }

  std::map<uint32_t, std::vector<uint8_t>> pursuit, calm, senses;
  ControllerGameValues values;

 private:
  static app::system::ParamView Find(const std::map<uint32_t, std::vector<uint8_t>>& m, uint32_t id) {
    auto it = m.find(id);
    return it == m.end() ? app::system::ParamView{}
                         : app::system::ParamView(it->second.data(), static_cast<uint32_t>(it->second.size()));
  }
};

// A sense record in the layout the controllers read.
inline std::vector<uint8_t> Sense(const formats::SenseParamSpec& s) {
  std::vector<uint8_t> out = formats::Floats({s.far_gain, s.near_gain, s.near_distance, s.sight_range, s.cone_cosine,
                                              s.pitch, s.hearing_radius, s.proximity_radius});
  for (uint8_t e : s.enable) out.push_back(e);
  out.resize(40, 0);
  return out;
}

// Pursuit graph: root (situation condition 25) -> one action per situation.
inline std::vector<uint8_t> PursuitGraph(uint32_t sense_id) {
  std::vector<GraphNodeSpec> nodes;
  nodes.push_back({0, 25, formats::Words({sense_id}), {1, 1, 1, 1, 1, 1, 1, 1}});
  nodes.push_back({1, 0, {}, {0}});
  return formats::BuildBehaviorGraph(nodes);
}
// Calm graph: root (situation condition 28) -> flow 0 (timer 0) -> action.
inline std::vector<uint8_t> CalmGraph(uint32_t sense_id) {
  std::vector<GraphNodeSpec> nodes;
  nodes.push_back({0, 28, formats::Words({sense_id}), {1, 1}});
  nodes.push_back({2, 0, formats::Words({0}), {2}});
  nodes.push_back({1, 0, {}, {0}});
  return formats::BuildBehaviorGraph(nodes);
}

class NpcFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(1024);
    core::EntitySystem::SetInstance(system_.get());
    auto r = std::make_unique<Records>();
    records = r.get();
    formats::SenseParamSpec s;
    s.far_gain = 1.0f, s.near_gain = 10.0f, s.near_distance = 2.0f, s.sight_range = 20.0f;
    s.cone_cosine = 0.5f, s.proximity_radius = 1.0f;
    for (uint8_t& e : s.enable) e = 1;
    records->senses[1] = Sense(s);
    records->pursuit[10] = PursuitGraph(1);
    records->calm[20] = CalmGraph(1);
    records->values.alert_threshold = kT;
    manager = std::make_unique<CharacterControlManager>(nullptr, nullptr, nullptr, std::move(r));
    manager->SetSuspendBits(CharacterControlManager::kSuspendNotStarted, false);
  }
  void TearDown() override {
    manager.reset();
    characters_.clear();
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
  }
  Character* Make(float x, float z, uint32_t status_kind = 0x30000, uint32_t team = 1) {
    characters_.push_back(std::make_unique<Character>("npc", 0));
    Character* c = characters_.back().get();
    c->SetActorPositionXYZ(x, 0.0f, z);
    c->status_kind = status_kind;
    c->team_mask = team;
    c->eye_height = 1.5f;
    c->body_height = 1.8f;
    c->body_radius = 0.5f;
    if (c->character_status() != nullptr) c->character_status()->hit_points.current = c->character_status()->hit_points.max = 100.0f;
    core::AcquireActorId(c);
    return c;
  }
  Character* MakePlayer(float x, float z) {
    Character* p = Make(x, z, 0x3, 2);
    manager->SetPlayer(core::AcquireActorId(p), nullptr);
    return p;
  }
  static uint32_t Id(Character* c) { return core::AcquireActorId(c); }
  void Tick(int frames = 1) {
    for (int i = 0; i < frames; ++i) manager->UpdateBehavior(1.0f / 60.0f);
  }
  NonPlayableCharacterController* Controller(Character* c, NonPlayableCharacterControllerGroup* g = nullptr,
                                             ControllerKind kind = kControllerEnemy) {
    return manager->CreateController(g, c, ControllerCreation{10, 20, kind, 0});
  }

  control_test::FakeControlWorldHooks hooks;
  Records* records = nullptr;
  std::unique_ptr<CharacterControlManager> manager;

 private:
  std::unique_ptr<core::EntitySystem> system_;
  std::vector<std::unique_ptr<Character>> characters_;
};

}  // namespace npc_test
