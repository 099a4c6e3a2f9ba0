// The control manager's tick (perception and update of controllers on written graphs
// whose actions finish at once, fake world) against oneTBB running the same two loops,
// and one graph pass against a switch-coded walk calling the same conditions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "characters/character.h"
#include "runtime/name_hash.h"
#include "control/manager/character_control_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "formats/behavior_graph_writer.h"
#include "runtime/async/task_scheduler.h"
#include "support/fake_control_world_hooks.h"

#if VELDRAKE_HAVE_TBB
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace {

using namespace app::game::action;
using app::actor::Character;
using formats::Words;

class Records : public ControllerRecordSource {
 public:
  app::system::ParamView PursuitGraph(uint32_t) const override { return View(pursuit); }
  app::system::ParamView CalmGraph(uint32_t) const override { return View(calm); }
  app::system::ParamView FellowGraph(uint32_t) const override { return View(pursuit); }
  app::system::ParamView SenseParam(uint32_t) const override { return View(sense); }
  ControllerGameValues GameValues() const override { return {}; }
  static app::system::ParamView View(const std::vector<uint8_t>& v) {
    return app::system::ParamView(v.data(), static_cast<uint32_t>(v.size()));
  }
  std::vector<uint8_t> pursuit, calm, sense;
};

std::vector<uint8_t> SenseRecord() {
  std::vector<uint8_t> out = formats::Floats({2.0f, 20.0f, 3.0f, 25.0f, 0.3f, 0.0f, 0.0f, 2.0f});
  for (int i = 0; i < 6; ++i) out.push_back(1);
  out.resize(40, 0);
  return out;
}

// A root, `chain` decision nodes and an action.
std::vector<uint8_t> ChainGraph(uint32_t root_condition, uint32_t chain) {
  std::vector<formats::GraphNodeSpec> nodes;
  nodes.push_back({0, root_condition, Words({1}), std::vector<uint32_t>(8, 1)});
  for (uint32_t i = 0; i < chain; ++i) {
    const uint32_t next = i + 2;
    if (i % 2 == 0) nodes.push_back({0, 14, {}, {next, next}});
    else nodes.push_back({2, 5, {}, {next}});
  }
  nodes.push_back({1, 3, {}, {0}});
  return formats::BuildBehaviorGraph(nodes);
}

struct Field {
  explicit Field(uint32_t count, uint32_t chain = 6) {
    system = std::make_unique<core::EntitySystem>(nullptr);
    system->ReserveEntities(1024);
    core::EntitySystem::SetInstance(system.get());
    auto r = std::make_unique<Records>();
    r->pursuit = ChainGraph(25, chain);
    r->calm = ChainGraph(28, chain);
    r->sense = SenseRecord();
    manager = std::make_unique<CharacterControlManager>(nullptr, nullptr, nullptr, std::move(r));
    manager->SetSuspendBits(CharacterControlManager::kSuspendNotStarted, false);
    player = Make(0, 0, 0x3, 2);
    manager->SetPlayer(core::AcquireActorId(player), nullptr);
    NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(2);
    for (uint32_t i = 0; i < count; ++i) {
      manager->CreateController(g, Make(static_cast<float>(i % 20) * 3.0f - 30.0f, static_cast<float>(i / 20) * 4.0f, 0x30000, 1),
                                ControllerCreation{1, 2, kControllerEnemy, 0});
    }
    manager->UpdateBehavior(1.0f / 60.0f);
  }
  ~Field() {
    manager.reset();
    characters.clear();
    core::EntitySystem::SetInstance(nullptr);
  }
  Character* Make(float x, float z, uint32_t kind, uint32_t team) {
    characters.push_back(std::make_unique<Character>("npc", 0));
    Character* c = characters.back().get();
    c->SetActorPositionXYZ(x, 0.0f, z);
    c->SetYaw(0.37f * static_cast<float>(characters.size()));
    c->status_kind = kind, c->team_mask = team;
    c->eye_height = 1.5f, c->body_height = 1.8f, c->body_radius = 0.5f;
    c->character_status()->hit_points.current = c->character_status()->hit_points.max = 100.0f;
    core::AcquireActorId(c);
    return c;
  }
  void MovePlayer(int frame) {
    const float a = static_cast<float>(frame) * 0.02f;
    player->SetActorPositionXYZ(20.0f * std::sin(a), 0.0f, 20.0f * std::cos(a));
  }
  control_test::FakeControlWorldHooks hooks;
  std::unique_ptr<core::EntitySystem> system;
  std::unique_ptr<CharacterControlManager> manager;
  std::vector<std::unique_ptr<Character>> characters;
  Character* player = nullptr;
};

// Args: controllers, slots (the caller and slots - 1 loop participants).
void BM_ControlTick(benchmark::State& state) {
  const uint32_t slots = static_cast<uint32_t>(state.range(1));
  std::unique_ptr<qor::async::TaskScheduler> scheduler;
  if (slots > 1) scheduler = std::make_unique<qor::async::TaskScheduler>(slots - 1);
  Field field(static_cast<uint32_t>(state.range(0)));
  if (slots == 1) field.manager->SetLoopWorkers(1);
  int frame = 0;
  for (auto _ : state) {
    field.MovePlayer(frame++);
    field.manager->UpdateBehavior(1.0f / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ControlTick)->ArgsProduct({{50, 200}, {1, 4, 8}})->UseRealTime();

#if VELDRAKE_HAVE_TBB
// The same two loops through oneTBB, without the manager's other steps.
void BM_TbbControlTick(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(1));
  Field field(static_cast<uint32_t>(state.range(0)));
  field.manager->SetSuspendBits(CharacterControlManager::kSuspendBlocking, true);
  tbb::task_arena arena(slots);
  CharacterControlManager& m = *field.manager;
  int frame = 0;
  for (auto _ : state) {
    field.MovePlayer(frame++);
    arena.execute([&] {
      tbb::parallel_for(0u, m.controller_count(), [&](uint32_t i) { m.controller(i)->Perceive(); });
      tbb::parallel_for(0u, m.controller_count(), [&](uint32_t i) { m.controller(i)->Update(); });
    });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TbbControlTick)->ArgsProduct({{50, 200}, {1, 4, 8}})->UseRealTime();
#endif

// One pass over a graph of `nodes` nodes: the interpreter against a switch-coded walk
// over the same decoded nodes calling the same condition and flow functions.
void BM_GraphPass(benchmark::State& state) {
  Field field(1, static_cast<uint32_t>(state.range(0)) - 2);
  NonPlayableCharacterController* c = field.manager->controller(0);
  c->flags_a &= ~NonPlayableCharacterController::kAWaitTag;
  for (auto _ : state) {
    c->node = 0;
    c->RunBehaviorGraph();
    benchmark::DoNotOptimize(c->node);
  }
}
BENCHMARK(BM_GraphPass)->Arg(20)->Arg(200);

void BM_SwitchGraphPass(benchmark::State& state) {
  Field field(1, static_cast<uint32_t>(state.range(0)) - 2);
  NonPlayableCharacterController* c = field.manager->controller(0);
  const BehaviorGraph& g = c->current_graph();
  struct Node {
    uint32_t kind, function, first, count;
  };
  std::vector<Node> nodes;
  std::vector<uint32_t> successors;
  for (uint32_t i = 0; i < g.node_count(); ++i) {
    const GraphNode n = g.node(i);
    nodes.push_back({n.kind, n.function, static_cast<uint32_t>(successors.size()), n.successor_count});
    for (uint32_t s = 0; s < n.successor_count; ++s) successors.push_back(g.Successor(i, s));
  }
  for (auto _ : state) {
    uint32_t node = 0, roots = 0;
    c->stop_flags = 0;
    while (roots < 2) {
      const Node& n = nodes[node];
      uint32_t r = 0;
      switch (n.kind) {
        case kGraphCondition: r = NonPlayableCharacterController::kConditionTable[n.function](*c, node); break;
        case kGraphFlow: r = NonPlayableCharacterController::kFlowTable[n.function](*c, node); break;
        default: c->EndAction(); break;
      }
      node = r < n.count ? successors[n.first + r] : 0;
      roots += node == 0;
    }
    benchmark::DoNotOptimize(node);
  }
}
BENCHMARK(BM_SwitchGraphPass)->Arg(20)->Arg(200);

}  // namespace

// One frame of action commands: 200 controllers each executing one of the move, strafe,
// circle and attack rows (43 and 44 move away from and toward the target without a path,
// 40 strafes toward it, 47 circles it running, 3 requests an attack) from its written
// argument block, against a switch-coded loop writing the same component words from the
// same arguments.
struct CommandField {
  CommandField() : field(0) {
    for (uint32_t i = 0; i < 200; ++i) {
      Character* c = field.Make(static_cast<float>(i % 20) * 3.0f, static_cast<float>(i / 20) * 4.0f, 0x30000, 1);
      c->AddComponent(new app::actor::ActorComponentForStandardAction);
      c->AddComponent(new app::actor::ActorComponentForAttackAction);
      c->AddComponent(new app::actor::ActorComponentForActionTarget);
      c->AddTag(qor::util::NameHashConst("AttackAcceptTag"));
      NonPlayableCharacterController* n =
          field.manager->CreateController(nullptr, c, ControllerCreation{1, 2, kControllerEnemy, 0});
      controllers.push_back(n);
      rows.push_back(kRows[i % 5]);
    }
    field.manager->UpdateBehavior(1.0f / 60.0f);  // the controllers join the manager's list
    for (NonPlayableCharacterController* n : controllers) {
      n->target = field.player;
      n->target_id = core::AcquireActorId(field.player);
      n->step = 1.0f;
    }
    move_args = formats::Floats({2.0f});
    formats::AppendU32(&move_args, 0);
    formats::AppendU32(&move_args, 600);
    move_args.insert(move_args.end(), {0, 0, 0});
    attack_args = Words({0, 3, 2, 4});
    attack_args.insert(attack_args.end(), {0, 0, 1});
    // Strafe: attack position 0, variant 3, distance 2, minimum 0, maximum 600, counts 2-4.
    strafe_args = Words({0, 3});
    formats::AppendF32(&strafe_args, 2.0f);
    for (uint32_t w : {0u, 600u, 2u, 4u}) formats::AppendU32(&strafe_args, w);
    strafe_args.insert(strafe_args.end(), {0, 0, 1});
    // Circle: 600 frames at distance 6 with side gain 0.2.
    circle_args = Words({600});
    formats::AppendF32(&circle_args, 6.0f);
    formats::AppendF32(&circle_args, 0.2f);
    circle_args.insert(circle_args.end(), {0, 0});
  }
  const uint8_t* Args(uint32_t row) const {
    switch (row) {
      case 3: return attack_args.data();
      case 40: return strafe_args.data();
      case 47: return circle_args.data();
      default: return move_args.data();
    }
  }
  // The action state of a frame in the middle of a row: the moves past their grounded
  // check, the strafe sent, the circle with its side chosen, the attack from its start.
  static void Prime(NonPlayableCharacterController* c, uint32_t row) {
    c->action_time = 0.0f;
    c->path.height_delta = 0.0f;
    c->action_flags = row == 40 ? 1 + 16 : (row == 47 ? 4 + 16 : (row == 3 ? 0 : 16));
    c->action_side = 1;
  }
  static constexpr uint32_t kRows[5] = {43, 44, 40, 47, 3};
  Field field;
  std::vector<NonPlayableCharacterController*> controllers;
  std::vector<uint32_t> rows;
  std::vector<uint8_t> move_args, attack_args, strafe_args, circle_args;
};

void BM_CommandFrame(benchmark::State& state) {
  CommandField f;
  for (auto _ : state) {
    for (size_t i = 0; i < f.controllers.size(); ++i) {
      NonPlayableCharacterController* c = f.controllers[i];
      CommandField::Prime(c, f.rows[i]);
      benchmark::DoNotOptimize(NonPlayableCharacterController::kActionTable[f.rows[i]].execute(*c, f.Args(f.rows[i])));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.controllers.size()));
}
BENCHMARK(BM_CommandFrame)->Arg(200);

void BM_SwitchCommandFrame(benchmark::State& state) {
  CommandField f;
  uint32_t random = 1;
  constexpr float kPi = 3.14159265f;
  const uint32_t attack_tag = qor::util::NameHashConst("AttackAcceptTag");
  for (auto _ : state) {
    for (size_t i = 0; i < f.controllers.size(); ++i) {
      NonPlayableCharacterController* c = f.controllers[i];
      CommandField::Prime(c, f.rows[i]);
      Character* ch = c->character();
      const uint8_t* a = f.Args(f.rows[i]);
      const float* p = ch->position();
      const float* t = c->target->position();
      auto* sa = ch->GetStandardActionComponent();
      switch (f.rows[i]) {
        case 43:
        case 44: {
          float r;
          std::memcpy(&r, a, 4);
          float dx = t[0] - p[0], dz = t[2] - p[2];
          if (f.rows[i] == 43) {
            const float l = std::sqrt(dx * dx + dz * dz);
            if (l > 0.0f) dx = -r * dx / l, dz = -r * dz / l;
          }
          sa->move_yaw = std::atan2(dx, dz);
          sa->move_amount = f.rows[i] == 44 ? 0.9f : 0.4f;
          benchmark::DoNotOptimize(dx * dx + dz * dz > r * r);
          break;
        }
        case 40: {
          float r;
          std::memcpy(&r, a + 8, 4);
          const float v[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
          sa->request_word |= 0x200;
          c->action_time += c->step;
          benchmark::DoNotOptimize(r * r > v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
          sa->move_yaw = std::atan2(v[0], v[2]);
          sa->move_amount = 1.0f;
          break;
        }
        case 47: {
          float want, gain;
          std::memcpy(&want, a + 4, 4);
          std::memcpy(&gain, a + 8, 4);
          const float dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
          const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
          float yaw = std::atan2(dx, dz) + 0.5f * kPi;
          const float turn = gain * std::fmin(std::fabs(d - want), 1.0f);
          yaw += d > want ? -turn : turn;
          yaw = std::remainder(yaw, 2.0f * kPi);
          sa->move_yaw = yaw;
          sa->move_amount = 0.9f;
          c->action_time += c->step;
          benchmark::DoNotOptimize(c->action_time >= 600.0f);
          break;
        }
        default: {
          uint32_t w[4];
          std::memcpy(w, a, 16);
          auto* aa = ch->GetAttackActionComponent();
          aa->input_word |= 1u << 3;
          random = random * 1664525u + 1013904223u;
          aa->repeat_count = w[2] + random % (w[3] - w[2] + 1);
          sa->action_variant = static_cast<uint8_t>(w[1]);
          auto* at = ch->FindComponent<app::actor::ActorComponentForActionTarget>();
          at->target_actor_id = c->target_id;
          at->active = 1;
          benchmark::DoNotOptimize(ch->HasTag(attack_tag));
          break;
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.controllers.size()));
}
BENCHMARK(BM_SwitchCommandFrame)->Arg(200);

BENCHMARK_MAIN();
