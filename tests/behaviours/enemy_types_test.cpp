// The common enemy types' own behaviours and events on their components, chosen by the
// behaviour type of their battle archive.
#include <cmath>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/bosses/halvorn_state_behavior_component.h"
#include "behaviours/enemies/enemy_state_behavior_components.h"
#include "behaviours/harness/behaviour_harness.h"
#include "support/terrain_course.h"

namespace app::actor::testing {
namespace {

using Dagger = CharacterDaggerComponentForStateBehavior;
using Zakomeka = CharacterZakomekaComponentForStateBehavior;

class EnemyTypesTest : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
      GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
  }
  void TearDown() override {
    {
      TerrainCollisionWorld* world = GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items_) world->RemoveTerrain(item.get());
    }
    DestroyCollisionMeshWorlds();
    BehaviourHarness::TearDown();
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(EnemyTypesTest, EachTypeGetsItsComponent) {
  EXPECT_TRUE(MakeFighter("d", {}, "dagger").state_behavior()->IsA(&Dagger::kTypeTag));
  EXPECT_TRUE(MakeFighter("o", {}, "orderly").state_behavior()->IsA(&CharacterOrderlyComponentForStateBehavior::kTypeTag));
  EXPECT_TRUE(MakeFighter("z", {}, "zakomeka").state_behavior()->IsA(&Zakomeka::kTypeTag));
}

TEST_F(EnemyTypesTest, TurningRunDrivesOnlyOnItsRequestBit) {
  for (const char* key : {"DAGGER_TURNING_RUN", "DAGGER_TURNING_RUN_REVERSE"}) {
    SCOPED_TRACE(key);
    Character& c = MakeFighter("dagger", {}, "dagger");
    auto& target = Component<ActorComponentForActionTarget>(c);
    auto& action = Component<ActorComponentForAttackAction>(c);
    Enter(c, key);
    auto* w = static_cast<Dagger&>(BattleOf(c)).TurningRunWork();
    ASSERT_NE(w, nullptr);
    const bool reverse = std::string(key).ends_with("REVERSE");
    EXPECT_EQ(w->side, reverse ? 1 : 0);
    MoveOf(c).acceleration_model = 7;
    EXPECT_FALSE(Frame(c));
    EXPECT_EQ(target.has_target, 1) << "the point 5 ahead becomes the target";
    EXPECT_NEAR(target.target_point[2], 5.0f, 1e-4f);
    EXPECT_EQ(MoveOf(c).acceleration_model, 7u) << "no request bit: it stands its ground";
    action.request_bits = reverse ? enemy::kRunRequestSide0 : enemy::kRunRequestSide1;
    Frame(c);
    EXPECT_EQ(MoveOf(c).acceleration_model, 7u) << "the other side's bit does not drive";
    action.request_bits = reverse ? enemy::kRunRequestSide1 : enemy::kRunRequestSide0;
    Frame(c);
    EXPECT_EQ(MoveOf(c).acceleration_model, 2u);
    EXPECT_EQ(MoveOf(c).steer_mode, 2u);
  }
}

TEST_F(EnemyTypesTest, OrderlyFlagIsItsOwnEvent) {
  Character& o = MakeFighter("orderly", {}, "orderly");
  Character& z = MakeFighter("zako", {}, "zakomeka");
  Character& plain = MakeFighter("plain");
  EXPECT_TRUE(Unique(o, "ORDERLY_SET_ENEMY_FLAG", {}));
  EXPECT_TRUE(o.HasFlag11());
  EXPECT_FALSE(Unique(z, "ORDERLY_SET_ENEMY_FLAG", {}));
  EXPECT_FALSE(Unique(plain, "ORDERLY_SET_ENEMY_FLAG", {}));
  EXPECT_FALSE(plain.HasFlag11());
}

TEST_F(EnemyTypesTest, StompLandingPoints) {
  struct Row {
    const char* what;
    float own[3], target[3];
    float max_distance;
    float landing[3];
  };
  const float c60 = 10.0f * std::cos(1.0471976f), s60 = 10.0f * std::sin(1.0471976f);
  const Row rows[] = {
      {"above open ground: 10 away, 60 degrees down", {30, 5, 80}, {30, 0, 90}, 50, {30, 5 - s60, 80 + c60}},
      {"below the target's ground: the same", {0, -1, 80}, {0, 0, 85}, 50, {0, -1 - s60, 80 + c60}},
      {"farther than maxDistance: pulled in, at the ground height", {0, 3, 75}, {0, 0, 85}, 4, {0, 0, 79}},
      {"within reach: on the ground under the target", {0, 3, 80}, {3, 2, 84}, 10, {3, 0, 84}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("zako", {}, "zakomeka");
    core::SetActorPosition(&c, row.own);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    std::copy(row.target, row.target + 3, target.target_point);
    Enter(c, "ZAKOMEKA_STOMP_ATTACK");
    auto* w = static_cast<Zakomeka&>(BattleOf(c)).StompWork();
    ASSERT_NE(w, nullptr);
    auto* attack = BattleOf(c).BattleWorkAs<Battle::BehaviorWorkForAttack>();
    ASSERT_NE(attack, nullptr);
    attack->hasTarget = 1;
    std::copy(row.target, row.target + 3, attack->targetPoint);
    EXPECT_TRUE(Unique(c, "ZAKOMEKA_SET_STOMP", {1, 2, 3}));
    EXPECT_EQ(w->landingSet, 0) << "a short block changes nothing";
    BlockWriter b;
    b.F32(20.0f).F32(30.0f).F32(row.max_distance);
    ASSERT_TRUE(Unique(c, "ZAKOMEKA_SET_STOMP", b.bytes()));
    ASSERT_EQ(w->landingSet, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w->landingPoint[i], row.landing[i], 1e-3f) << i;
    MoveOf(c).move_flags = 0;
    Frame(c);
    EXPECT_EQ(w->launched, 1);
    EXPECT_EQ(MoveOf(c).acceleration_model, 1u);
    EXPECT_FLOAT_EQ(MoveOf(c).max_speed[0], 20.0f);
    characters_.clear();
  }
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

TEST_F(EnemyTypesTest, ZestrikeJumpsRelativeToTheTargetHeight) {
  struct Row {
    const char* what;
    float target_y;
    float low, high;  // the new height's range
  };
  const Row rows[] = {
      {"the target below: the drop", -4.0f, 10.0f - 1.5f, 10.0f - 1.5f},
      {"the target level: between low and high above it", 10.0f, 12.0f, 13.0f},
      {"the target above", 15.0f, 17.0f, 18.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Character& c = MakeFighter("halvorn", {}, "halvorn");
    const float at[3] = {0.0f, 10.0f, 80.0f};
    core::SetActorPosition(&c, at);
    auto& target = Component<ActorComponentForActionTarget>(c);
    target.has_target = 1;
    target.target_point[1] = row.target_y;
    target.target_point[2] = 85.0f;
    Enter(c, "HALVORN_ZESTRIKE_ATTACK");
    EXPECT_TRUE(Unique(c, "HALVORN_SET_ZESTRIKE_HEIGHTS", {1, 2, 3}));
    BlockWriter b;
    b.F32(2.0f).F32(3.0f).F32(-1.5f);
    ASSERT_TRUE(Unique(c, "HALVORN_SET_ZESTRIKE_HEIGHTS", b.bytes()));
    Frame(c);  // the move's own fall this frame runs before the kick
    EXPECT_GE(c.position()[1], row.low - 0.01f);
    EXPECT_LE(c.position()[1], row.high + 0.01f);
    EXPECT_EQ(static_cast<CharacterHalvornComponentForStateBehavior&>(BattleOf(c)).ZestrikeWork()->requested, 0)
        << "once per event";
    characters_.clear();
  }
}

}  // namespace
}  // namespace app::actor::testing
