#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "formats/estm_writer.h"

namespace core {
namespace {

using formats::EstmAction;
using formats::EstmCondition;
using formats::EstmMachine;
using formats::EstmState;
using formats::EstmTransition;

// The entity carries the test's log and the answers of its conditions.
struct LogEntity : Entity {
  LogEntity() : Entity("sm", false) {}
  std::vector<std::string> log;
  std::vector<uint32_t> true_conditions;
  int condition_calls = 0;
};

bool Condition(Entity* e, uint32_t, uint32_t hash, const void*, uint32_t) {
  auto* le = static_cast<LogEntity*>(e);
  ++le->condition_calls;
  le->log.push_back("cond " + std::to_string(hash));
  for (uint32_t h : le->true_conditions)
    if (h == hash) return true;
  return false;
}
void Action(Entity* e, uint32_t argument, uint32_t hash, const void*) {
  static_cast<LogEntity*>(e)->log.push_back((hash >= 2000 ? "exit " : "enter ") + std::to_string(hash % 1000) +
                                            (argument != 0 ? "/" + std::to_string(argument) : ""));
}

EstmState State(uint32_t id, uint32_t parent_id = 0, uint16_t parent_index = 0) {
  EstmState s;
  s.id = id;
  s.parent_id = parent_id;
  s.parent_index = parent_index;
  s.enter.push_back({1000 + id, 0, {}});
  s.exit.push_back({2000 + id, 0, {}});
  return s;
}

class StateMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
    machine_ = new EntityStateMachine(&system_->state_machine_manager, &Condition, &Action);
    machine_->owner = &entity_;
  }
  void TearDown() override {
    delete machine_;
    EntitySystem::SetInstance(nullptr);
    delete system_;
  }
  void Load(const EstmMachine& m, uint32_t id = 1) {
    images_.push_back(formats::BuildEstm(m));
    machine_->AddState(id, images_.back().data(), images_.back().size());
  }
  void Frame() { machine_->Update(~uint64_t{0}); }

  EntitySystem* system_ = nullptr;
  LogEntity entity_;
  EntityStateMachine* machine_ = nullptr;
  std::vector<std::vector<uint8_t>> images_;
};

// States: 0 = id 10 (outer A), 1 = id 11 (A's child), 2 = id 12 (A's grandchild), 3 = id 20 (outer B).
EstmMachine Nested() {
  EstmMachine m;
  m.initial = 11;
  m.arguments = {0};
  m.states = {State(10), State(11, 10, 0), State(12, 11, 1), State(20)};
  return m;
}

TEST_F(StateMachineTest, StartEntersOuterToInnerAndRequestRules) {
  Load(Nested());
  EXPECT_FALSE(machine_->RequestState(7, 0));
  EXPECT_TRUE(machine_->RequestState(1, 0));
  Frame();
  EXPECT_EQ(entity_.log, (std::vector<std::string>{"enter 10", "enter 11"}));
  EXPECT_EQ(machine_->current_player->CurrentStateId(), 11u);
  EXPECT_FALSE(machine_->RequestState(1, 0));
  EXPECT_TRUE(machine_->StateHasKey(1, 12));
  EXPECT_FALSE(machine_->StateHasKey(1, 13));
}

TEST_F(StateMachineTest, TransitionKinds) {
  struct Case {
    const char* name;
    uint16_t owner_state;  // index whose record carries the transition
    EstmTransition transition;
    std::vector<std::string> log;
    uint32_t innermost;
  };
  const std::vector<Case> cases = {
      {"to own child pushes without exits", 1, {2, 1}, {"enter 12"}, 12},
      {"to another outer state exits innermost first", 1, {3, 1}, {"exit 11", "exit 10", "enter 20"}, 20},
      {"kind 6 re-enters the whole path", 1, {1, 6}, {"exit 11", "exit 10", "enter 10", "enter 11"}, 11},
      {"kind 5 found in the data skips the innermost state", 1, {1, 5}, {}, 11},
      {"kind 1 to itself is not taken", 1, {1, 1}, {}, 11},
      {"disabled transition", 1, {3, 0}, {}, 11},
      {"outer state's transition to its descendant is skipped", 0, {2, 1}, {}, 11},
      {"kind 3 ignores the ancestor rule", 0, {2, 3}, {"enter 12"}, 12},
  };
  TearDown();  // each case builds its own machine
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entity_.true_conditions.clear();
    EstmMachine m = Nested();
    EstmTransition gated = c.transition;
    gated.conditions.push_back({77, 0, 0, {}, {}});  // holds from the second frame on
    m.states[c.owner_state].transitions.push_back(gated);
    SetUp();
    Load(m);
    machine_->RequestState(1, 0);
    Frame();
    entity_.log.clear();
    entity_.true_conditions = {77};
    Frame();
    std::vector<std::string> actions;
    for (const std::string& s : entity_.log)
      if (s.rfind("cond", 0) != 0) actions.push_back(s);
    EXPECT_EQ(actions, c.log);
    EXPECT_EQ(machine_->current_player->CurrentStateId(), c.innermost);
    TearDown();
  }
  SetUp();  // for the fixture's own tear-down
}

TEST_F(StateMachineTest, ConditionsCacheAndAlternatives) {
  EstmMachine m = Nested();
  m.arguments = {0, 5};
  // Transition 1: conditions 100 (twice), 101, 102, 103, 104 -> fails at 101 (false).
  EstmTransition first{3, 1, 0, {{100, 0, 0, {}, {}}, {100, 0, 0, {}, {}}, {101, 0, 1, {}, {}}}};
  // Transition 2 to the child: 100 cached, a negative index always passes, 101 fails but its
  // alternatives 100 and 102 pass.
  EstmTransition second{2, 1, 0, {{100, 0, 0, {}, {}}, {999, 0, -1, {}, {}}, {101, 0, 0, {}, {{100, 0, 0, {}, {}}, {102, 0, 0, {}, {}}}}}};
  m.states[1].transitions = {first, second};
  Load(m);
  machine_->RequestState(1, 0);
  Frame();
  entity_.true_conditions = {100, 102};
  entity_.log.clear();
  Frame();
  EXPECT_EQ(entity_.log, (std::vector<std::string>{"cond 100", "cond 101", "cond 102", "enter 12"}));
}

TEST_F(StateMachineTest, LeastRecentlyUsedEntryIsReplaced) {
  EstmMachine m = Nested();
  std::vector<EstmCondition> conditions;
  for (uint32_t h : {1, 2, 3, 4, 5, 1}) conditions.push_back({h, 0, 0, {}, {}});
  m.states[1].transitions = {{3, 1, 0, conditions}};
  Load(m);
  machine_->RequestState(1, 0);
  Frame();
  entity_.true_conditions = {1, 2, 3, 4, 5};
  entity_.condition_calls = 0;
  entity_.log.clear();
  Frame();
  // Five distinct conditions: the fifth replaced 1, so 1 is evaluated again.
  EXPECT_EQ(entity_.condition_calls, 6);
}

// The cache against a plain model: the last four distinct hashes, most recent first. Hash 3
// fails (an always-passing alternative lets the list go on); the list ends with 3 once more
// without alternatives, so it fails whether that 3 is evaluated or answered from the cache,
// and a wrongly cached result shows as a taken transition or a shorter log.
TEST_F(StateMachineTest, CacheFollowsTheModelOfLeastRecentUse) {
  using Key = std::pair<uint32_t, uint32_t>;  // hash, argument value
  std::vector<std::vector<Key>> sequences = {
      {{1, 0}, {2, 0}, {1, 0}, {3, 0}, {2, 0}, {4, 0}, {5, 0}, {1, 0}, {2, 0}},  // hits at several positions
      {{1, 0}, {1, 1}, {1, 1}, {2, 0}, {1, 0}},                                  // another argument re-evaluates
      {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}, {5, 0}, {2, 0}, {1, 0}},          // eviction after a refresh
      {{3, 0}, {1, 0}, {2, 0}, {4, 0}, {3, 0}, {5, 0}, {6, 0}, {1, 0}},
  };
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    std::vector<Key> keys;
    for (int k = 0; k < 12; ++k) keys.push_back({1 + random() % 6, random() % 2});
    sequences.push_back(keys);
  }
  for (const std::vector<Key>& keys : sequences) {
    std::vector<Key> all = keys;
    all.push_back({3, 0});
    std::vector<std::string> expected;
    std::vector<Key> model;  // most recent first
    for (const Key& key : all) {
      auto hit = std::find_if(model.begin(), model.end(), [&](const Key& e) { return e.first == key.first; });
      const bool evaluate = hit == model.end() || hit->second != key.second;
      if (hit != model.end()) model.erase(hit);
      model.insert(model.begin(), key);
      if (model.size() > 4) model.pop_back();
      if (evaluate) expected.push_back("cond " + std::to_string(key.first));
    }
    EstmMachine m = Nested();
    std::vector<EstmCondition> conditions;
    for (const Key& key : keys) {
      EstmCondition c{key.first, key.second, 0, {}, {}};
      if (key.first == 3) c.alternatives = {{999, 0, -1, {}, {}}};
      conditions.push_back(c);
    }
    conditions.push_back({3, 0, 0, {}, {}});
    m.states[1].transitions = {{3, 1, 0, conditions}};
    TearDown();
    SetUp();
    entity_.true_conditions.clear();
    Load(m);
    machine_->RequestState(1, 0);
    Frame();
    entity_.true_conditions = {1, 2, 4, 5, 6};
    entity_.log.clear();
    Frame();
    EXPECT_EQ(entity_.log, expected);
    EXPECT_EQ(machine_->current_player->CurrentStateId(), 11u);
  }
}

// The priority scan marks the targets of disabled transitions and of the priority
// transitions it tries, on every level, before the normal scan looks at any transition.
TEST_F(StateMachineTest, PriorityScanMarksTargetsBeforeTheNormalScan) {
  struct Case {
    const char* name;
    std::vector<EstmTransition> inner;  // of state 11
    std::vector<EstmTransition> outer;  // of state 10
    uint32_t innermost;
  };
  const EstmTransition to_b{3, 1, 0, {{77, 0, 0, {}, {}}}};
  const std::vector<Case> cases = {
      {"normal transition alone", {to_b}, {}, 20},
      {"a later disabled transition to the same target", {to_b, {3, 0}}, {}, 11},
      {"a failed priority transition to the same target", {to_b, {3, 0x11, 0, {{78, 0, 0, {}, {}}}}}, {}, 11},
      {"the enclosing state's disabled transition", {to_b}, {{3, 0}}, 11},
      {"a disabled transition elsewhere", {to_b, {2, 0}}, {}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EstmMachine m = Nested();
    m.states[1].transitions = c.inner;
    m.states[0].transitions = c.outer;
    TearDown();
    SetUp();
    entity_.true_conditions.clear();
    Load(m);
    machine_->RequestState(1, 0);
    Frame();
    entity_.true_conditions = {77};
    Frame();
    EXPECT_EQ(machine_->current_player->CurrentStateId(), c.innermost);
  }
}

TEST_F(StateMachineTest, EnteringChainsAndCyclesEnd) {
  EstmMachine m = Nested();
  // Kind 2 transitions fire on entering: 11 -> 20 -> 10 ... a cycle through the data.
  m.states[1].transitions = {{3, 2}};
  m.states[3].transitions = {{1, 2}};
  Load(m);
  machine_->RequestState(1, 0);
  Frame();  // must return
  // Eight transitions taken (twice the state count) alternate 11 -> 20 -> 11: the step ends in 11.
  EXPECT_EQ(machine_->current_player->CurrentStateId(), 11u);
}

TEST_F(StateMachineTest, RemovingTheSwitchTargetCancelsTheSwitch) {
  Load(Nested(), 1);
  Load(Nested(), 2);
  machine_->RequestState(1, 0);
  Frame();
  EXPECT_TRUE(machine_->RequestState(2, 0));
  EXPECT_TRUE(machine_->RemoveState(2));
  entity_.log.clear();
  Frame();
  EXPECT_EQ(machine_->current_player->id, 1u);
  EXPECT_TRUE(entity_.log.empty());
}

TEST_F(StateMachineTest, MalformedImagesLeaveThePlayerInert) {
  const std::vector<uint8_t> good = formats::BuildEstm(Nested());
  struct Case {
    const char* name;
    std::function<void(EstmMachine&)> edit;
  };
  const std::vector<Case> cases = {
      {"transition target beyond the states", [](EstmMachine& m) { m.states[1].transitions.push_back({9, 1}); }},
      {"action argument index beyond the table", [](EstmMachine& m) { m.states[0].enter[0].argument = 3; }},
      {"condition argument beyond the table",
       [](EstmMachine& m) { m.states[1].transitions.push_back({3, 1, 0, {{7, 0, 4, {}, {}}}}); }},
      {"parent index pointing at another id", [](EstmMachine& m) { m.states[1].parent_index = 3; }},
      {"ids out of order", [](EstmMachine& m) { std::swap(m.states[0].id, m.states[3].id); }},
      {"zero depth", [](EstmMachine& m) { m.depth = 0; }},
      {"override target beyond the states", [](EstmMachine& m) { m.overrides = {{11, 9}}; }},
      {"alternatives nested too deep",
       [](EstmMachine& m) {
         EstmCondition c{1, 0, 0, {}, {}};
         for (int i = 0; i < 10; ++i) c = EstmCondition{1, 0, 0, {}, {c}};
         m.states[1].transitions.push_back({3, 1, 0, {c}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EstmMachine m = Nested();
    c.edit(m);
    std::vector<uint8_t> image = formats::BuildEstm(m);
    EstmImage reader;
    EXPECT_FALSE(reader.Load(image.data(), image.size()));
  }
  // Raw damage: wrong magic, wrong version, truncated, N larger than the header.
  for (auto [offset_kind, value] : std::vector<std::pair<int, uint8_t>>{{0, 0x00}, {4, 3}, {12, 0xFF}, {17, 0xFF}}) {
    std::vector<uint8_t> image = good;
    EstmImage probe;
    ASSERT_TRUE(probe.Load(image.data(), image.size()));
    // The header is entry 0: find it through the archive.
    qor::util::ArchiveReader outer;
    outer.Attach(image.data(), image.size());
    auto* header = static_cast<uint8_t*>(outer.GetEntryData(0));
    header[offset_kind] = value;
    EstmImage reader;
    EXPECT_FALSE(reader.Load(image.data(), image.size())) << offset_kind;
  }
  std::vector<uint8_t> image = good;
  image[image.size() / 2] ^= 0xFF;
  Load(Nested());
  EstmMachine bad = Nested();
  bad.depth = 0;
  Load(bad, 2);
  EXPECT_FALSE(machine_->StateHasKey(2, 10));
  EXPECT_TRUE(machine_->RequestState(2, 0));
  Frame();
  EXPECT_EQ(machine_->current_player->top(), -1);
}

TEST_F(StateMachineTest, MutatedImagesNeverCrash) {
  EstmMachine m = Nested();
  m.arguments = {0, 5};
  m.states[1].transitions = {{2, 1, 0, {{100, 0, 0, {1, 2}, {{101, 0, 1, {}, {}}}}}}, {3, 0x12}};
  m.states[2].transitions = {{0, 6}};
  m.overrides = {{20, 0}};
  const std::vector<uint8_t> good = formats::BuildEstm(m);
  std::mt19937 random(20261228);
  entity_.true_conditions = {100, 101};
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) image[random() % image.size()] = static_cast<uint8_t>(random());
    EntityStateMachine sm(&system_->state_machine_manager, &Condition, &Action);
    sm.owner = &entity_;
    sm.AddState(1, image.data(), image.size());
    sm.RequestState(1, 0);
    for (int frame = 0; frame < 3; ++frame) sm.Update(~uint64_t{0});
    if (sm.current_player != nullptr && sm.current_player->top() >= 0) ++accepted;
    entity_.log.clear();
  }
  // A reader refusing every damaged machine fails here.
  EXPECT_GT(accepted, 150) << accepted;
}

TEST_F(StateMachineTest, ThreeLevelMachineOverTwentyFrames) {
  EstmMachine m = Nested();
  m.initial = 10;
  // 10 enters its child 11 on entering (kind 2); 11 goes to 12 when 50 holds; 12 leaves
  // for 20 when 51 holds; 20 returns to 10 when 52 holds.
  m.states[0].transitions = {{1, 2}};
  m.states[1].transitions = {{2, 1, 0, {{50, 0, 0, {}, {}}}}};
  m.states[2].transitions = {{3, 1, 0, {{51, 0, 0, {}, {}}}}};
  m.states[3].transitions = {{0, 1, 0, {{52, 0, 0, {}, {}}}}};
  Load(m);
  machine_->RequestState(1, 0);
  std::vector<std::string> all;
  for (int frame = 0; frame < 20; ++frame) {
    entity_.true_conditions.clear();
    if (frame == 3) entity_.true_conditions = {50};
    if (frame == 6) entity_.true_conditions = {51};
    if (frame == 9) entity_.true_conditions = {52};
    entity_.log.clear();
    Frame();
    for (const std::string& s : entity_.log)
      if (s.rfind("cond", 0) != 0) all.push_back(std::to_string(frame) + " " + s);
  }
  EXPECT_EQ(all, (std::vector<std::string>{"0 enter 10", "0 enter 11", "3 enter 12", "6 exit 12", "6 exit 11",
                                           "6 exit 10", "6 enter 20", "9 exit 20", "9 enter 10", "9 enter 11"}));
}

}  // namespace
}  // namespace core
