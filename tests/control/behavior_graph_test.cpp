// Controller graphs: the checks at load, the interpreter's passes, conditions and flows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "npc_fixture.h"

namespace npc_test {
namespace {

using formats::BuildBehaviorGraph;
using formats::Words;

BehaviorGraph Load(const std::vector<uint8_t>& r) {
  return BehaviorGraph::Load(r.data(), static_cast<uint32_t>(r.size()));
}
void Put(std::vector<uint8_t>& r, size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); }

TEST(BehaviorGraphLoad, AWrittenGraphLoadsWithItsNodeCountAndBadOnesAreNoGraph) {
  const std::vector<uint8_t> good = CalmGraph(7);
  const BehaviorGraph g = Load(good);
  ASSERT_TRUE(g.valid());
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(g.sense_id(), 7u);
  EXPECT_EQ(g.Successor(1, 0), 2u);
  EXPECT_EQ(g.Successor(1, 5), 0u);  // past the table: the root
  // Node 0 fields: kind 0, function 4, arguments 8, successor count 12, successors 16.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } bad[] = {
      {"root arguments past the end", 8 + 8, 0xFFFFFFF0u},
      {"root arguments inside the node table", 8 + 8, 8},
      {"successor table past the end", 8 + 12, 1000000},
      {"successor offset wraps", 8 + 16, 0xFFFFFFFEu},
      {"successor names no node", 8 + 60 + 4, 9},  // the root's first successor word
      {"flow argument block cut short", 8 + 20 + 8, static_cast<uint32_t>(good.size() - 2)},
  };
  for (const auto& b : bad) {
    std::vector<uint8_t> r = good;
    Put(r, b.at, b.value);
    EXPECT_FALSE(Load(r).valid()) << b.what;
  }
  EXPECT_FALSE(BehaviorGraph::Load(nullptr, 100).valid());
  EXPECT_FALSE(BehaviorGraph::Load(good.data(), 20).valid());  // shorter than one node
}

TEST(BehaviorGraphLoad, MutatedRecordsNeverReadOutsideThemselves) {
  // Under ASan: every mutation either loads as a graph whose reads stay inside the copy
  // or is refused.
  std::mt19937 random(1234);
  // The third seed's action nodes carry blocks of their rows' sizes (attack, living action).
  std::vector<uint8_t> attack = Words({0, 1, 2, 3});
  attack.insert(attack.end(), {0, 0, 1});
  const std::vector<uint8_t> seeds[] = {
      PursuitGraph(1), CalmGraph(2),
      BuildBehaviorGraph({{0, 28, Words({1}), {1, 2}}, {1, 3, attack, {2}}, {1, 61, Words({0, 5, 0}), {0}}})};
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint8_t> r = seeds[round % 3];
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) r[random() % r.size()] = static_cast<uint8_t>(random());
    if (random() % 5 == 0) r.resize(random() % r.size());
    std::vector<uint8_t> exact(r);  // heap block of exactly the record's size
    const BehaviorGraph g = BehaviorGraph::Load(exact.data(), static_cast<uint32_t>(exact.size()));
    for (uint32_t n = 0; n < g.node_count(); ++n) {
      const GraphNode node = g.node(n);
      for (uint32_t s = 0; s < node.successor_count && s < 64; ++s) ASSERT_LT(g.Successor(n, s), g.node_count());
      for (uint32_t k = 0; k < 5; ++k) (void)g.ArgU32(n, k);
      // An action's block is read in place by its command: all of its row's bytes.
      if (node.kind == kGraphAction && node.function < BehaviorGraph::kActionCount) {
        const uint8_t* args = g.Arguments(node);
        const uint32_t size = BehaviorGraph::ArgumentSize(kGraphAction, node.function);
        uint32_t sum = 0;
        for (uint32_t b = 0; args != nullptr && b < size; ++b) sum += args[b];
        ASSERT_LE(sum, 255u * size);
      }
    }
  }
}

using GraphTest = NpcFixture;

TEST_F(GraphTest, ARootSituationOfZeroWalksBackAndTheSecondArrivalEndsThePass) {
  // Calm situation 0 leads to the root again: two arrivals, no action, the pass ends.
  records->calm[30] = BuildBehaviorGraph({{0, 28, Words({1}), {0, 0}}, {1, 0, {}, {0}}});
  MakePlayer(0, 50);
  NonPlayableCharacterController* c = manager->CreateController(nullptr, Make(0, 0), {10, 30, kControllerEnemy, 0});
  Tick(2);
  EXPECT_EQ(c->node, 0u);
  EXPECT_NE(c->stop_flags & 1u, 0u);
}

TEST_F(GraphTest, TimersFlowsAndMalformedGraphsLeaveTheCharacterStanding) {
  MakePlayer(0, 50);
  NonPlayableCharacterController* c = Controller(Make(0, 0));
  c->flags_a &= ~NonPlayableCharacterController::kAWaitTag;
  Tick();
  // Flow 0 of the calm graph started timer 0; condition 7 answers by the limit.
  c->flags_a &= ~NonPlayableCharacterController::kAWaitTag;
  Tick();
  ASSERT_GE(c->timers[0], 0.0f);
  records->calm[31] = BuildBehaviorGraph({{0, 7, Words({0, 5}), {0, 0}}});
  NonPlayableCharacterController* t = manager->CreateController(nullptr, Make(1, 0), {10, 31, kControllerEnemy, 0});
  Tick();
  const uint32_t kTimerNode = 0;
  EXPECT_EQ(NonPlayableCharacterController::kConditionTable[7](*t, kTimerNode), 0u);  // not started
  t->timers[0] = t->clock;
  EXPECT_EQ(NonPlayableCharacterController::kConditionTable[7](*t, kTimerNode), 1u);
  t->clock += 6.0f;
  EXPECT_EQ(NonPlayableCharacterController::kConditionTable[7](*t, kTimerNode), 0u);  // over the limit
  // A timer index outside 0-4 reads 0 and writes nothing.
  records->calm[32] = BuildBehaviorGraph({{0, 7, Words({9, 5}), {0, 0}}, {2, 0, Words({9}), {0}}});
  NonPlayableCharacterController* o = manager->CreateController(nullptr, Make(2, 0), {10, 32, kControllerEnemy, 0});
  Tick();
  EXPECT_EQ(NonPlayableCharacterController::kConditionTable[7](*o, 0), 0u);
  EXPECT_EQ(NonPlayableCharacterController::kFlowTable[0](*o, 1), 0u);
  for (float v : o->timers) EXPECT_EQ(v, -1.0f);
  // A bad record is no graph: the controller never walks.
  std::vector<uint8_t> bad = CalmGraph(1);
  Put(bad, 8 + 16, 0xFFFFFFF0u);
  records->calm[33] = bad;
  NonPlayableCharacterController* s = manager->CreateController(nullptr, Make(3, 0), {0, 33, kControllerEnemy, 0});
  Tick(3);
  EXPECT_FALSE(s->has_graph());
  EXPECT_EQ(s->node, 0u);
}

TEST_F(GraphTest, TheAttackableConditionReadsTheProtectionBitOfTheInvulnerabilityMask) {
  Character* p = MakePlayer(0, 50);
  NonPlayableCharacterController* c = Controller(Make(0, 0));
  c->target = p;
  app::actor::CharacterStatus* s = p->character_status();
  ASSERT_NE(s, nullptr);
  auto attackable = [&] { return NonPlayableCharacterController::kConditionTable[21](*c, 0); };
  EXPECT_EQ(attackable(), 1u);
  s->SetStatusFlags(true, 0x10);  // as a damage reaction makes its character invulnerable
  EXPECT_EQ(attackable(), 0u);
  s->SetStatusFlags(false, 0x10);
  s->flags_word |= 0x10;
  EXPECT_EQ(attackable(), 1u) << "the character's flag word is another word";
  s->flags_word &= ~0x10u;
  p->damage_reaction_kind = 12;
  EXPECT_EQ(attackable(), 0u);
}

TEST_F(GraphTest, TheAnimationConditionReadsItsUserDisabledBit) {
  MakePlayer(0, 50);
  Character* self = Make(0, 0);
  NonPlayableCharacterController* c = Controller(self);
  auto animation_off = [&] { return NonPlayableCharacterController::kConditionTable[19](*c, 0); };
  EXPECT_EQ(animation_off(), 0u) << "no animation part";
  ASSERT_TRUE(self->AttachAnimation(1, false));
  EXPECT_EQ(animation_off(), 0u);
  self->animation->Disable();
  EXPECT_EQ(animation_off(), 1u);
  self->animation->Enable();
  EXPECT_EQ(animation_off(), 0u);
}

TEST_F(GraphTest, AnotherNodeKindOrAResultPastTheSuccessorsEndsThePass) {
  MakePlayer(0, 50);
  // Root -> node 1 of kind 9.
  records->calm[40] = BuildBehaviorGraph({{0, 28, Words({1}), {1, 1}}, {9, 0, {}, {0}}});
  // Root's result 1 with a single successor.
  records->calm[41] = BuildBehaviorGraph({{0, 27, Words({1}), {1}}, {1, 0, {}, {0}}});
  for (uint32_t id : {40u, 41u}) {
    NonPlayableCharacterController* c = manager->CreateController(nullptr, Make(0, 0), {10, id, kControllerEnemy, 0});
    c->flags_c |= NonPlayableCharacterController::kCRouteEnd;  // condition 27 answers 1
    Tick();
    c->flags_a &= ~NonPlayableCharacterController::kAWaitTag;
    Tick();
    EXPECT_NE(c->stop_flags & 1u, 0u) << id;
  }
}

TEST_F(GraphTest, FlowSixPlaysATalkOncePerGraph) {
  MakePlayer(0, 50);
  records->calm[50] = BuildBehaviorGraph({{0, 28, Words({1}), {1, 1}}, {2, 6, Words({900, 0, 3}), {0, 0}}});
  NonPlayableCharacterController* c = manager->CreateController(nullptr, Make(0, 0), {10, 50, kControllerEnemy, 0});
  Tick();  // the pass reached the flow and asked for the talk
  EXPECT_EQ(hooks.talks, std::vector<uint32_t>{900});
  EXPECT_EQ(NonPlayableCharacterController::kFlowTable[6](*c, 1), 1u);  // still running
  hooks.talks.clear();  // the talk ended
  EXPECT_EQ(NonPlayableCharacterController::kFlowTable[6](*c, 1), 1u);  // played in this graph
  c->flags_a |= NonPlayableCharacterController::kAPursuitGraph;         // the other graph's set
  EXPECT_EQ(NonPlayableCharacterController::kFlowTable[6](*c, 1), 0u);
}

}  // namespace
}  // namespace npc_test
