#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "actor_fixture.h"
#include "runtime/name_hash.h"

namespace app::actor {
namespace {

using formats::EstmMachine;
using formats::EstmState;
using formats::EstmTransition;

uint32_t H(const char* name) { return qor::util::NameHash(name); }

// Logs every command, condition and hook with its names, one line per frame.
struct RecordingActor : Actor {
  RecordingActor() : Actor("recorder") {
    for (const char* n : {"behavior", "motion", "input", "state", "IDLE", "WALK", "ATTACK", "idle", "walk", "slash",
                          "stop", "move", "attack", "done"})
      names[H(n)] = n;
  }
  std::string Name(uint32_t h) const {
    auto it = names.find(h);
    return it != names.end() ? it->second : std::to_string(h);
  }
  void Log(const std::string& s) { line += (line.empty() ? "" : " ") + s; }
  bool ExecuteCommand(uint32_t category, uint32_t name, const void* data) override {
    Log("!" + Name(category) + ":" + Name(name));
    return Actor::ExecuteCommand(category, name, data);
  }
  bool TestCondition(uint32_t category, uint32_t name, const void*, uint32_t) override {
    const bool pass = true_now.count(name) != 0;
    Log("?" + Name(category) + ":" + Name(name) + (pass ? "=1" : "=0"));
    return pass;
  }
  bool AcceptStateChange(uint32_t key) override {
    Log("ready(" + Name(key) + ")");
    return true;
  }
  void OnStateEnter(uint32_t key) override { Log("enter(" + Name(key) + ")"); }
  void OnStateExit(uint32_t key) override { Log("exit(" + Name(key) + ")"); }
  void OnBehaviorBegin(float step) override {
    Log("begin");
    Actor::OnBehaviorBegin(step);
  }
  void OnBehaviorUpdate(float step) override {
    if (auto* input = FindComponent<ActorComponentForMoveInput>()) seen_level = input->input_level;
    Log("update");
    Actor::OnBehaviorUpdate(step);
  }

  std::map<uint32_t, std::string> names;
  std::set<uint32_t> true_now;
  std::string line;
  float seen_level = -1.0f;
};

// IDLE (1) -> WALK (2) on input "move"; WALK -> ATTACK (3) on input "attack"; ATTACK ->
// IDLE on state "done". Each state names its behaviour and plays a motion on entry.
EstmMachine ThreeStates() {
  EstmMachine m;
  m.initial = 1;
  m.arguments = {H("behavior"), H("motion"), H("input"), H("state")};
  auto state = [](uint32_t id, const char* behavior, const char* motion) {
    EstmState s;
    s.id = id;
    s.enter = {{H(behavior), 0, {}}, {H(motion), 1, {}}};
    return s;
  };
  m.states = {state(1, "IDLE", "idle"), state(2, "WALK", "walk"), state(3, "ATTACK", "slash")};
  m.states[1].exit = {{H("stop"), 1, {}}};
  m.states[0].transitions = {EstmTransition{1, 1, 0, {{H("move"), 0, 2, {}, {}}}}};
  m.states[1].transitions = {EstmTransition{2, 1, 0, {{H("attack"), 0, 2, {}, {}}}}};
  m.states[2].transitions = {EstmTransition{0, 1, 0, {{H("done"), 0, 3, {}, {}}}}};
  return m;
}

class BindingTest : public testing::ActorFixture {};

TEST_F(BindingTest, ThirtyFramesLogTheCommandsConditionsHooksAndKeys) {
  RecordingActor actor;
  Run(actor, ThreeStates());
  const std::map<int, const char*> triggers = {{5, "move"}, {12, "attack"}, {20, "done"}};
  std::vector<std::string> log;
  for (int frame = 0; frame < 30; ++frame) {
    actor.true_now.clear();
    if (auto it = triggers.find(frame); it != triggers.end()) actor.true_now.insert(H(it->second));
    actor.line.clear();
    Frame(actor);
    log.push_back(actor.line);
  }

  const std::string idle = "begin ?input:move=0 update";
  const std::string walk = "begin ?input:attack=0 update";
  const std::string attack = "begin ?state:done=0 update";
  std::vector<std::string> expected;
  // The machine evaluates the transitions of the state it is in before the step's enter
  // actions run, and a state just entered evaluates its own in the same step.
  expected.push_back("begin ?input:move=0 !behavior:IDLE !motion:idle enter(IDLE) ready(IDLE) update");
  for (int f = 1; f < 5; ++f) expected.push_back(idle);
  expected.push_back("begin ?input:move=1 ?input:attack=0 !behavior:WALK !motion:walk exit(IDLE) enter(WALK) ready(WALK) update");
  for (int f = 6; f < 12; ++f) expected.push_back(walk);
  expected.push_back(
      "begin ?input:attack=1 ?state:done=0 !motion:stop !behavior:ATTACK !motion:slash exit(WALK) enter(ATTACK) ready(ATTACK) "
      "update");
  for (int f = 13; f < 20; ++f) expected.push_back(attack);
  expected.push_back("begin ?state:done=1 ?input:move=0 !behavior:IDLE !motion:idle exit(ATTACK) enter(IDLE) ready(IDLE) update");
  for (int f = 21; f < 30; ++f) expected.push_back(idle);
  EXPECT_EQ(log, expected);
  EXPECT_EQ(actor.state_machine->current_behavior, H("IDLE"));
}

TEST_F(BindingTest, UnknownCommandsDoNothingAndConditionsAnswerFalse) {
  Actor actor("plain");
  Run(actor, Idle());
  Frame(actor);
  EXPECT_FALSE(actor.ExecuteCommand(H("motion"), H("walk"), nullptr));
  EXPECT_FALSE(actor.TestCondition(H("input"), H("move"), nullptr, 0));
  EXPECT_FALSE(actor.HandleEvent(H("effect"), H("spark"), nullptr, 0, 0));
  EXPECT_EQ(actor.state_machine->next_behavior, 0u);
  EXPECT_TRUE(actor.ExecuteCommand(H("behavior"), H("RUN"), nullptr));
  EXPECT_EQ(actor.state_machine->next_behavior, H("RUN"));
}

TEST_F(BindingTest, MoveInputWrittenEachFrameSurvivesTheBehaviourStart) {
  RecordingActor actor;
  auto* input = new ActorComponentForMoveInput;
  ASSERT_TRUE(actor.AddComponent(input));
  Run(actor, Idle());
  for (int frame = 0; frame < 3; ++frame) {
    input->Set(0.8f, 0.5f, 1.0f, 0.2f);
    Frame(actor);
    EXPECT_FLOAT_EQ(actor.seen_level, 0.8f);
    EXPECT_FLOAT_EQ(input->input_angle, 0.5f);
  }
  input->SetInputLevel(0.4f);  // this frame only the level
  Frame(actor);
  EXPECT_FLOAT_EQ(actor.seen_level, 0.4f);
  EXPECT_EQ(input->input_angle, 0.0f);
  EXPECT_EQ(input->input_world_yaw, 0.0f);
  EXPECT_EQ(input->stick_angle, 0.0f);
  Frame(actor);  // nothing written
  EXPECT_EQ(actor.seen_level, 0.0f);
}

}  // namespace
}  // namespace app::actor
