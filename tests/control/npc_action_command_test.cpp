// The action commands driven through a controller's calm graph: root -> one action node ->
// root, on a fixture character whose components and tags the test sets frame by frame.
#include <cstring>

#include "actors/actor_component.h"
#include "npc_fixture.h"
#include "runtime/name_hash.h"

namespace npc_test {
namespace {

using app::actor::ActorComponentForActionTarget;
using app::actor::ActorComponentForAttackAction;
using app::actor::ActorComponentForStandardAction;
using app::actor::CharacterComponentForLivingAction;
using formats::AppendU32;
using C = NonPlayableCharacterController;

constexpr uint32_t kActionAccept = qor::util::NameHashConst("ActionAcceptTag");
constexpr uint32_t kAttackAccept = qor::util::NameHashConst("AttackAcceptTag");

std::vector<uint8_t> Block(std::initializer_list<uint32_t> words, std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendU32(&out, w);
  out.insert(out.end(), bytes);
  return out;
}

class ActionCommandTest : public NpcFixture {
 protected:
  // A controller whose calm graph runs action `row` with `args` (empty: no block), then
  // the root again or, with `stop`, a node of no kind that ends every later pass there.
  C* Run(uint32_t row, std::vector<uint8_t> args, bool stop = false) {
    records->calm[60 + next_id_] = formats::BuildBehaviorGraph(
        {{0, 28, formats::Words({1}), {1, 1}}, {1, row, std::move(args), {stop ? 2u : 0u}}, {9, 0, {}, {0}}});
    self = Make(0, 0);
    sa = new ActorComponentForStandardAction;
    aa = new ActorComponentForAttackAction;
    at = new ActorComponentForActionTarget;
    living = new CharacterComponentForLivingAction;
    self->AddComponent(sa);
    self->AddComponent(aa);
    self->AddComponent(at);
    self->AddCharacterComponent(living);
    self->idle = 1;
    C* c = manager->CreateController(nullptr, self, {10, 60 + next_id_++, kControllerEnemy, 0});
    return c;
  }
  void Tags(bool action, bool attack) {
    action ? (void)self->AddTag(kActionAccept) : (void)self->RemoveTag(kActionAccept);
    attack ? (void)self->AddTag(kAttackAccept) : (void)self->RemoveTag(kAttackAccept);
  }
  Character* self = nullptr;
  ActorComponentForStandardAction* sa = nullptr;
  ActorComponentForAttackAction* aa = nullptr;
  ActorComponentForActionTarget* at = nullptr;
  CharacterComponentForLivingAction* living = nullptr;
  uint32_t next_id_ = 0;
};

TEST_F(ActionCommandTest, AnAttackInAComboWindowIsResentUntilTheWindowIsLeft) {
  Character* player = MakePlayer(0, 50);
  // Row 3: attack position 0, variant 7, count 2..2, restart 1, recover 1, skip test.
  C* c = Run(3, Block({0, 7, 2, 2}, {1, 1, 1}), true);
  Tags(false, true);  // in the combo window
  for (int frame = 0; frame < 3; ++frame) {
    Tick();
    EXPECT_EQ(aa->input_word, 1u << 3) << frame;
    EXPECT_EQ(aa->repeat_count, 2u);
    EXPECT_EQ(sa->action_variant, 7);
    EXPECT_EQ(at->target_actor_id, Id(player));
    EXPECT_EQ(c->action_flags & 1, 0) << "not sent while the window lasts";
  }
  EXPECT_NE(c->flags_b & C::kBRestartOnInterrupt, 0);
  EXPECT_NE(c->flags_b & C::kBRecoverOnInterrupt, 0);
  Tags(false, false);  // the attack began
  Tick();
  EXPECT_NE(c->action_flags & 1, 0);
  Tick();
  EXPECT_EQ(aa->input_word, 0u) << "sent: the input is not repeated";
  EXPECT_NE(aa->state_word & 2u, 0u) << "the attack is held while it runs";
  sa->refusal = 1;
  Tags(true, false);
  Tick();
  EXPECT_EQ(c->node, 2u) << "finished";
  EXPECT_NE(c->flags_d & C::kDRefused, 0) << "the refusal is reported";
}

TEST_F(ActionCommandTest, RandomCountsStayInTheirRangeAndAnInvertedRangeGivesTheMinimum) {
  MakePlayer(0, 50);
  C* c = Run(0, Block({0, 0, 3, 6}, {0, 0, 1}));
  for (int i = 0; i < 200; ++i) {
    const uint32_t n = c->RandomCount(3, 6);
    ASSERT_GE(n, 3u);
    ASSERT_LE(n, 6u);
  }
  EXPECT_EQ(c->RandomCount(9, 2), 9u);
  (void)c->RandomCount(0, 0xFFFFFFFFu);  // the whole range: no division by zero (UBSan)
  EXPECT_EQ(c->RandomCount(4, 0), 4u);
  EXPECT_EQ(c->flags_b & (C::kBRestartOnInterrupt | C::kBRecoverOnInterrupt), 0) << "policy bytes 0 set nothing";
}

TEST_F(ActionCommandTest, AHitRequestSetsItsLookFlagOnceSentAndFollowsTheTarget) {
  Character* player = MakePlayer(3, 40);
  C* c = Run(9, Block({1, 1}, {0, 0, 5}));
  Tags(true, false);
  Tick();
  EXPECT_EQ(aa->input_word, 1u << 10);
  EXPECT_EQ(at->look, 5);
  EXPECT_NE(c->action_flags & 1, 0);
  EXPECT_FLOAT_EQ(at->destination_point[0], 3.0f);
  player->SetActorPositionXYZ(4.0f, 0.0f, 40.0f);
  Tags(false, false);
  Tick();
  EXPECT_FLOAT_EQ(at->destination_point[0], 4.0f);
  EXPECT_EQ(aa->input_word, 0u);
  Tags(true, false);
  Tick();  // accepting input again: finished, the next hit request starts
  EXPECT_EQ(aa->input_word, 1u << 10);
}

TEST_F(ActionCommandTest, LivingActionsRunUntilAcceptingAndStopRequestingAfterTheirDuration) {
  MakePlayer(0, 50);
  records->senses[7] = records->senses[1];
  struct Case {
    uint32_t row;
    uint32_t duration;
    uint32_t hash;
  } cases[] = {{61, 0, 0xc5316b31u}, {74, 3, 0xac40aeffu}};
  for (const Case& k : cases) {
    C* c = Run(k.row, Block({7, k.duration}, {0, 0}), true);
    Tags(true, false);
    Tick();
    EXPECT_EQ(living->living_state, k.hash) << k.row;
    EXPECT_EQ(c->override_sense, nullptr);
    self->idle = 0;
    Tags(false, false);
    int requested = 0;
    for (int frame = 0; frame < 8; ++frame) {
      living->living_state = 0;
      Tick();
      if (living->living_state == k.hash) ++requested;
      ASSERT_NE(c->override_sense, nullptr) << k.row << " frame " << frame;
    }
    // The frame it was sent requests once more; with a duration only while it lasts.
    EXPECT_EQ(requested, k.duration == 0 ? 1 : static_cast<int>(k.duration)) << k.row;
    Tags(true, false);
    Tick();
    EXPECT_EQ(c->node, 2u) << k.row;
    EXPECT_EQ(c->override_sense, nullptr) << "ending the action clears the override";
  }
}

TEST_F(ActionCommandTest, CommandSixtyPassesAtOnceAndGuardHoldsItsBitForItsFrames) {
  MakePlayer(0, 50);
  records->calm[90] = formats::BuildBehaviorGraph({{0, 28, formats::Words({1}), {1, 1}},
                                                   {1, 60, {}, {2}},
                                                   {1, 13, Block({2}, {0, 0, 0}), {3}},
                                                   {9, 0, {}, {0}}});
  Character* ch = Make(0, 0);
  auto* s = new ActorComponentForStandardAction;
  ch->AddComponent(s);
  ch->AddTag(kActionAccept);
  C* c = manager->CreateController(nullptr, ch, {10, 90, kControllerEnemy, 0});
  Tick();  // the character accepts actions: the graph runs in the first frame
  EXPECT_EQ(c->node, 2u) << "row 60 ran and left in the same frame";
  EXPECT_NE(s->request_word & 0x10u, 0u);
  EXPECT_EQ(s->stand_still, 1);
  Tick();
  EXPECT_NE(s->request_word & 0x10u, 0u);
  Tick();
  EXPECT_EQ(c->node, 3u) << "finished after its frames";
}

TEST_F(ActionCommandTest, NullBlocksFinishAtOnceAndShortBlocksMakeNoGraph) {
  MakePlayer(0, 50);
  C* c = Run(0, {});
  Tags(false, true);
  Tick(3);
  EXPECT_EQ(aa->input_word, 0u) << "no block: finished without a request";
  EXPECT_TRUE(c->has_graph());
  // Each row's block must hold what it reads: one byte short is no graph.
  for (uint32_t row : {0u, 9u, 13u, 61u, 75u}) {
    const uint32_t size = BehaviorGraph::ArgumentSize(kGraphAction, row);
    for (uint32_t bytes : {size - 1, size}) {
      std::vector<uint8_t> rec =
          formats::BuildBehaviorGraph({{0, 28, formats::Words({1}), {1, 1}}, {1, row, std::vector<uint8_t>(bytes, 0), {}}});
      std::vector<uint8_t> exact(rec);
      const BehaviorGraph g = BehaviorGraph::Load(exact.data(), static_cast<uint32_t>(exact.size()));
      EXPECT_EQ(g.valid(), bytes == size) << row << " " << bytes;
    }
  }
}

TEST_F(ActionCommandTest, ARefusedRequestFailsTheActionThatEndsAndTheRefusalIsCleared) {
  MakePlayer(0, 50);
  C* c = Run(39, Block({1}, {0, 0, 0}), true);  // wait one frame
  Tags(true, false);
  Tick();
  sa->refusal = 1;
  Tick();
  ASSERT_EQ(c->node, 2u);
  EXPECT_NE(c->flags_d & C::kDRefused, 0);
  EXPECT_EQ(sa->refusal, 0) << "ending the action clears the refusal byte";
}

TEST_F(ActionCommandTest, AFailedStartTestTakesTheSecondSuccessorAndReportsTheFailure) {
  MakePlayer(0, 50);
  // Root -> a hit on a location point (row 18) -> node 2 when it starts, node 3 when not.
  std::vector<uint8_t> block = Block({0, 0x042f3a2bu}, {0, 0});
  records->calm[95] = formats::BuildBehaviorGraph({{0, 28, formats::Words({1}), {1, 1}},
                                                   {1, 18, block, {2, 3}},
                                                   {9, 0, {}, {0}},
                                                   {9, 0, {}, {0}}});
  std::vector<uint8_t> points = formats::Words({0, 1, 0, 0, 0});
  for (float v : {0.0f, 0.0f, 3.0f}) formats::AppendF32(&points, v);
  C* with[2];
  for (int k = 0; k < 2; ++k) {
    Character* ch = Make(0, 0);
    ch->AddComponent(new ActorComponentForActionTarget);
    ch->AddTag(kActionAccept);
    auto* loc = new app::actor::CharacterComponentForActionDataLocation;
    if (k == 1) loc->Setup(points.data(), points.size(), nullptr);
    ch->AddCharacterComponent(loc);
    with[k] = manager->CreateController(nullptr, ch, {10, 95, kControllerEnemy, 0});
  }
  Tick();
  EXPECT_EQ(with[0]->node, 3u) << "no location points: the start test fails";
  EXPECT_NE(with[0]->flags_d & C::kDRefused, 0);
  EXPECT_EQ(with[1]->node, 1u) << "a point picked: the hit runs";
  EXPECT_EQ(with[1]->flags_d & C::kDRefused, 0);
}

}  // namespace
}  // namespace npc_test
