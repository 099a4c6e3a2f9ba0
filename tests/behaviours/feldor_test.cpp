// Feldor, his ice wall of placed pieces and his icicles.
#include <algorithm>
#include <cmath>

#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/feldor_state_behavior_component.h"
#include "behaviours/harness/boss_effect_fixture.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "effects_sound/effects/effect_instance.h"
#include "entity/move/entity_move.h"
#include "characters/attack/attack_object_container.h"

namespace app::actor::testing {
namespace {

using IceWall = CharacterFeldorComponentForIceWall;
using Icicles = CharacterFeldorComponentForIcicle;
using Feldor = CharacterFeldorComponentForStateBehavior;
using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;

class FeldorTest : public BossWorldHarness {
 protected:
  Character& Boss() {
    Character& c = MakeFighter("feldor", {}, "feldor");
    c.RemoveDisableFlags(core::kReasonNotActivated);
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    return c;
  }
  static IceWall& WallOf(Character& c) {
    auto* w = c.FindComponent<IceWall>();
    EXPECT_NE(w, nullptr);
    return *w;
  }
  // A 2 x 6 wall around the origin, group 0 along z = 10, group 1 along z = -10.
  void TwoBySix() {
    for (int i = 0; i < 6; ++i) AddPiece(-7.5f + 3.0f * i, 10.0f, 0, feldor::kIceWallPiece);
    for (int i = 0; i < 6; ++i) AddPiece(-7.5f + 3.0f * i, -10.0f, 1, feldor::kIceWallPiece);
  }
  // Enables the wall and runs the frame that gathers it and finds it ready.
  void MakeReady(Character& c) {
    WallOf(c).enabled = 1;
    Frame(c);
    ASSERT_EQ(WallOf(c).ready, 1);
  }
  static std::vector<float> Delays(const IceWall& w, uint32_t group) {
    std::vector<float> d;
    for (const auto& r : w.pieces[group]) {
      if (r.pieceState == IceWall::kShattering) d.push_back(r.pieceDelay);
    }
    std::sort(d.begin(), d.end());
    return d;
  }
  static std::vector<uint8_t> IcicleBlock(uint8_t check = 0, uint8_t mode = 0) {
    BlockWriter w;
    w.U32(9).U32(0);                       // attack id, bone (the boss's own frame)
    w.F32(0).F32(0).F32(0);                // aim offset
    w.F32(0).F32(1).F32(0);                // origin offset
    w.F32(0).F32(0).F32(0);                // angle offsets
    w.F32(10.0f).U8(check).U8(mode);       // range, form check, required variant
    return w.bytes();
  }
};

TEST_F(FeldorTest, FeldorRaisesGroupZeroOfATwoBySixWallAndShattersItWhenHeDies) {
  Character& c = Boss();
  TwoBySix();
  auto& wall = WallOf(c);
  EXPECT_FALSE(wall.SetIceWallGroup(0)) << "not ready yet";
  MakeReady(c);
  for (uint32_t g = 0; g < 2; ++g) {
    for (uint32_t i = 0; i < IceWall::kGroupSize; ++i) EXPECT_EQ(wall.pieces[g][i].pieceActorId != 0, i < 6);
  }
  for (const FakePiece& p : link_.finder.pieces) EXPECT_EQ(PieceFlags(*p.actor), feldor::kPieceLowered);
  ASSERT_TRUE(wall.SetIceWallGroup(0));
  EXPECT_TRUE(Unique(c, "FELDOR_ICE_WALL_RAISE", {}));
  Frame(c);
  for (const FakePiece& p : link_.finder.pieces) {
    EXPECT_EQ(PieceFlags(*p.actor), p.group == 0 ? feldor::kPieceRaised : feldor::kPieceLowered);
  }
  c.character_status()->hit_points.current = 0;  // dead: the raised pieces start breaking
  Frame(c);
  EXPECT_EQ(wall.active, 1);
  EXPECT_EQ(Delays(wall, 0).size(), 5u) << "the first piece's delay 0 ran out in the frame";
  // A dead boss shatters the wall every frame: what is still breaking goes down.
  Frame(c);
  for (const FakePiece& p : link_.finder.pieces) EXPECT_EQ(PieceFlags(*p.actor), feldor::kPieceLowered);
}

TEST_F(FeldorTest, ShatterDelaysFollowTheRaisedPiecesOfEachGroup) {
  Character& c = Boss();
  auto& wall = WallOf(c);
  for (uint32_t i = 0; i < 4; ++i) wall.pieces[0][i].pieceState = i < 3 ? IceWall::kRaised : IceWall::kIdle;
  for (uint32_t i = 0; i < 2; ++i) wall.pieces[1][i].pieceState = IceWall::kRaised;
  wall.ShatterIceWall();
  EXPECT_EQ(Delays(wall, 0), (std::vector<float>{0.0f, 0.08f, 0.16f}));
  EXPECT_EQ(Delays(wall, 1), (std::vector<float>{0.0f, 0.08f}));
  EXPECT_EQ(wall.pieces[0][3].pieceState, IceWall::kLowerRequested);
  EXPECT_EQ(wall.active, 1);
}

TEST_F(FeldorTest, ACharacterKeepsAPieceDownAndThePlayerLowersARaisedOne) {
  Character& c = Boss();
  Actor& blocked = AddPiece(0.0f, 10.0f, 0, feldor::kIceWallPiece);
  Actor& open = AddPiece(20.0f, 10.0f, 0, feldor::kIceWallPiece);
  // Radius 1 (0.5 in the test): 0.8 ahead of the piece lies within the 0.6-wide box.
  AddWalker("walker", 0.0f, 10.8f, 1.0f);
  MakeReady(c);
  WallOf(c).SetIceWallGroup(0);
  WallOf(c).RaiseIceWall();
  Frame(c);
  EXPECT_EQ(PieceFlags(blocked), feldor::kPieceLowered);
  EXPECT_EQ(PieceFlags(open), feldor::kPieceRaised);
  Character& player = AddWalker("player", 25.0f, 10.0f, 1.0f);
  link_.player = &player;
  Frame(c);
  EXPECT_EQ(PieceFlags(open), feldor::kPieceRaised) << "outside the 1.0-wide box";
  const float near[3] = {21.0f, 0.0f, 10.0f};
  core::SetActorPosition(&player, near);
  Frame(c);
  EXPECT_EQ(PieceFlags(open), feldor::kPieceRaised) << "asked to go down";
  Frame(c);
  EXPECT_EQ(PieceFlags(open), feldor::kPieceLowered);
  EXPECT_TRUE(IceWall::IsPieceClear(player, open.position(), 0.0f, 0.2f));
}

TEST_F(FeldorTest, GatheringKeepsTwentyPiecesAGroupAndIgnoresOtherGroups) {
  Character& c = Boss();
  for (int i = 0; i < 45; ++i) AddPiece(static_cast<float>(i), 0.0f, 0, feldor::kIceWallPiece);
  AddPiece(0.0f, 5.0f, 1, 0x1234);  // another gimmick kind
  MakeReady(c);
  auto& wall = WallOf(c);
  uint32_t kept = 0;
  for (const auto& r : wall.pieces[0]) kept += r.pieceActorId != 0 ? 1 : 0;
  EXPECT_EQ(kept, 20u) << "the finder answers 40, a group holds 20";
  for (const auto& r : wall.pieces[1]) EXPECT_EQ(r.pieceActorId, 0u);

  IceWall other(&c);
  AddPiece(500.0f, 0.0f, 2, feldor::kIceWallPiece);
  AddPiece(501.0f, 0.0f, 1, feldor::kIceWallPiece);
  const float far_centre[3] = {500.0f, 0.0f, 0.0f};
  other.GatherIceWallPieces(far_centre);
  EXPECT_NE(other.pieces[1][0].pieceActorId, 0u) << "a single record is not shuffled";
  for (const auto& g : other.pieces) EXPECT_EQ(g[1].pieceActorId, 0u) << "group 2 has no records";
}

TEST_F(FeldorTest, TheWallWaitsForEveryPieceAndForgetsOneThatVanishedWhileRising) {
  Character& c = Boss();
  Actor& piece = AddPiece(0.0f, 10.0f, 0, feldor::kIceWallPiece);
  piece.AddDisableFlags(core::kReasonOutOfRange);
  auto& wall = WallOf(c);
  wall.enabled = 1;
  Frame(c);
  EXPECT_EQ(wall.ready, 0) << "a deactivated piece";
  piece.RemoveDisableFlags(core::kReasonOutOfRange);
  Frame(c);
  EXPECT_EQ(wall.ready, 1);
  wall.SetIceWallGroup(0);
  wall.RaiseIceWall();
  link_.finder.pieces.clear();  // the piece goes
  Frame(c);
  EXPECT_EQ(wall.pieces[0][0].pieceActorId, 0u);
}

TEST_F(FeldorTest, TheWallBreakEndsOnceNoPieceIsChanging) {
  Character& c = Boss();
  AddPiece(0.0f, 10.0f, 0, feldor::kIceWallPiece);
  AddPiece(3.0f, 10.0f, 0, feldor::kIceWallPiece);
  MakeReady(c);
  Enter(c, "FELDOR_ICE_WALL_BREAK");
  EXPECT_TRUE(Frame(c)) << "no standing piece";
  WallOf(c).SetIceWallGroup(0);
  WallOf(c).RaiseIceWall();
  Frame(c);
  Enter(c, "FELDOR_ICE_WALL_BREAK");
  // The second piece's 0.08 s run out on the fifth update, it goes down on the sixth, and
  // the wait sees the wall at rest on the seventh.
  EXPECT_EQ(Frames(c, 30), 7);
}

TEST_F(FeldorTest, TheIceBallStateWithoutCarryingLeavesNoEffect) {
  Character& c = Boss();
  Enter(c, "FELDOR_ICE_BALL_ATTACK");
  auto* w = static_cast<Feldor&>(BattleOf(c)).IceBallWork();
  ASSERT_NE(w, nullptr);
  Frames(c, 3);
  EXPECT_EQ(UniqueCondition(c, "FELDOR_ICE_BALL_SHOWN"), 0);
  EXPECT_TRUE(w->iceBallHandle.null());
  Enter(c, "COMMON_ATTACK");
  EXPECT_EQ(UniqueCondition(c, "FELDOR_ICE_BALL_SHOWN"), 0) << "no ice-ball work: untouched (false)";
}

// The ice ball with the effect service playing it: shown at the carry bone while a
// support carries the boss, let go where it is (playing out) when the carrying ends, and
// stopped at once by the exit.
class FeldorIceBallTest : public BossEffectFixture {
 protected:
  void SetUp() override {
    BossEffectFixture::SetUp();
    SetUpEffects({{feldor::kIceBallEffect, false}});  // played by PlayEffect: it ends by itself
  }
};

TEST_F(FeldorIceBallTest, TheBallFollowsTheCarryAndPlaysOutWhereTheCarryingEnds) {
  Character& boss = MakeFighter("feldor", {}, "feldor");
  Character& carrier = MakeFighter("carrier");
  Enter(boss, "FELDOR_ICE_BALL_ATTACK");
  auto* w = static_cast<Feldor&>(BattleOf(boss)).IceBallWork();
  ASSERT_NE(w, nullptr);
  Frame(boss);
  EXPECT_EQ(w->iceBallShown, 0) << "not carried yet";
  EXPECT_EQ(w->iceBallReleased, 0) << "nothing to let go before it was shown";

  ASSERT_TRUE(core::Attach(&MoveOf(boss), &MoveOf(carrier), nullptr));
  Frame(boss);
  ASSERT_EQ(w->iceBallShown, 1);
  ASSERT_EQ(PlayedId(w->iceBallHandle), feldor::kIceBallEffect);
  EXPECT_NE(RecordOf(w->iceBallHandle)->attach_node, nullptr) << "at the carry bone";
  EXPECT_NE(EffectOf(w->iceBallHandle)->emitting, 0);

  ASSERT_TRUE(core::Attach(&MoveOf(boss), nullptr, nullptr));
  Frame(boss);
  EXPECT_EQ(w->iceBallReleased, 1);
  EXPECT_EQ(RecordOf(w->iceBallHandle)->attach_node, nullptr) << "left where it is";
  ASSERT_NE(EffectOf(w->iceBallHandle), nullptr) << "let go, not stopped";
  EXPECT_EQ(EffectOf(w->iceBallHandle)->emitting, 0) << "it plays out";

  Enter(boss, "COMMON_ATTACK");
  EXPECT_EQ(CountPlaying(feldor::kIceBallEffect), 0u) << "the exit stops it";
  EXPECT_TRUE(w->iceBallHandle.null());
}

TEST_F(FeldorTest, TheTwentyFirstIcicleRecyclesTheOldest) {
  Character& c = Boss();
  AttackObjectContainer& attacks = Attacks();
  Enter(c, "FELDOR_ICE_BALL_ATTACK");
  ASSERT_NE(BattleOf(c).BattleWorkAs<AttackWork>(), nullptr);
  auto& icicles = *c.FindComponent<Icicles>();
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(Unique(c, "FELDOR_ICICLE_THROW", IcicleBlock()));
    attacks.Step(0.1f);  // each one older than the next
  }
  const AttackHandle oldest = icicles.slots[0];
  for (const AttackHandle& h : icicles.slots) EXPECT_FALSE(h.null());
  Unique(c, "FELDOR_ICICLE_THROW", IcicleBlock());
  EXPECT_NE(icicles.slots[0], oldest);
  attacks.Step(0.0f);
  EXPECT_EQ(FindAttackObjectNode(oldest), nullptr) << "released";
  EXPECT_EQ(attacks.live_count(), 20u);

  // A short block, a wrong variant and no shots left throw nothing.
  auto& action = Component<ActorComponentForStandardAction>(c);
  action.action_variant = 1;
  std::vector<uint8_t> short_block = IcicleBlock();
  short_block.pop_back();
  Unique(c, "FELDOR_ICICLE_THROW", short_block);
  std::vector<uint8_t> wrong = IcicleBlock(1, 2);
  Unique(c, "FELDOR_ICICLE_THROW", wrong);
  auto& shots = Component<ActorComponentForAttackAction>(c);
  Unique(c, "FELDOR_ICICLE_THROW", IcicleBlock(1, 1));
  attacks.Step(0.0f);
  attacks.Step(0.0f);
  EXPECT_EQ(attacks.live_count(), 20u);
  shots.shots_left = 1;
  Unique(c, "FELDOR_ICICLE_THROW", IcicleBlock(1, 1));
  EXPECT_EQ(shots.shots_left, 0u);

  EXPECT_TRUE(Unique(c, "FELDOR_ICE_RESET", {}));
  for (const AttackHandle& h : icicles.slots) EXPECT_TRUE(h.null());
  attacks.Step(0.0f);
  attacks.Step(0.0f);
  EXPECT_EQ(attacks.live_count(), 0u);
}

}  // namespace
}  // namespace app::actor::testing
