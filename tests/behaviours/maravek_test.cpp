// Maravek's great sword, Durnask lunge and sand-sword volleys.
#include <cmath>

#include "actors/actor_component.h"
#include "behaviours/bosses/maravek_state_behavior_component.h"
#include "behaviours/harness/boss_world_fixture.h"
#include "behaviours/harness/recording_spawner.h"

namespace app::actor::testing {
namespace {

using Maravek = CharacterMaravekComponentForStateBehavior;
using Durnask = Maravek::BehaviorWorkForDurnaskAttack;
using Sand = Maravek::BehaviorWorkForSandSwordAttack;

class MaravekTest : public BossWorldHarness {
 protected:
  Character& Boss() {
    Character& c = MakeFighter("maravek", {}, "maravek");
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    return c;
  }
  static Maravek& Of(Character& c) { return static_cast<Maravek&>(BattleOf(c)); }
  // A volley block at the owner's own frame: opening id, delay, volley id, count,
  // interval, blades, spacing, variant filter.
  static BlockWriter SandBlock(uint32_t opening, float delay, uint32_t volleys, uint32_t blades, float spacing,
                               uint8_t filter = 0, uint8_t variant = 0) {
    BlockWriter w;
    w.U32(0).F32(0.0f).F32(1.0f).F32(0.0f).U32(opening).F32(delay).U32(21).U32(volleys).F32(0.1f);
    w.U32(blades).F32(spacing).U8(filter).U8(variant);
    return w;
  }
};

TEST_F(MaravekTest, ADurnaskOfNoTimeIsPlacedAtItsEndAndTheReturnPutsItBack) {
  Character& c = Boss();
  Enter(c, "MARAVEK_DURNASK_ATTACK");
  EXPECT_NE(MoveOf(c).no_gravity & 0x04, 0) << "hovering";
  Unique(c, "MARAVEK_SET_DURNASK", BlockWriter().F32(0.0f).F32(8.0f).bytes());
  EXPECT_EQ(Of(c).WorkAs<Durnask>()->started, 0) << "a block one field short";
  EXPECT_TRUE(Unique(c, "MARAVEK_SET_DURNASK", BlockWriter().F32(0.0f).F32(8.0f).F32(2.0f).bytes()));
  EXPECT_FALSE(Frame(c));
  EXPECT_NEAR(c.position()[2], 8.0f, 1e-5f);
  EXPECT_NEAR(c.position()[1], 2.0f, 1e-5f);
  EXPECT_TRUE(Unique(c, "MARAVEK_DURNASK_RETURN", {}));
  EXPECT_TRUE(Frame(c));
  EXPECT_NEAR(c.position()[2], 0.0f, 1e-5f);
  Enter(c, "MARAVEK_SAND_SWORD_ATTACK");
  EXPECT_EQ(MoveOf(c).no_gravity & 0x04, 0);
}

TEST_F(MaravekTest, SandSwordFansSpreadAboutTheYawAndAnEmptyVolleyFiresNothing) {
  Character& c = Boss();
  RecordingSpawner spawner;
  SetActorYaw(&c, 0.5f);
  Enter(c, "MARAVEK_SAND_SWORD_ATTACK");
  Unique(c, "MARAVEK_SET_SAND_SWORD", SandBlock(33, 0.0f, 0, 3, 0.2f).bytes());
  Frames(c, 5);
  EXPECT_TRUE(spawner.requests.empty()) << "no timed volleys: not even the opening fan";
  Unique(c, "MARAVEK_SET_SAND_SWORD", SandBlock(33, 0.0f, 1, 1, 0.2f).Short());
  Unique(c, "MARAVEK_SET_SAND_SWORD", SandBlock(33, 0.0f, 1, 1, 0.2f).bytes());
  Frame(c);
  ASSERT_EQ(spawner.requests.size(), 1u) << "the opening fan of one blade";
  EXPECT_EQ(spawner.requests[0].attack_id, 33u);
  EXPECT_NEAR(spawner.requests[0].angles[1], 0.5f, 1e-6f);
  Frame(c);
  ASSERT_EQ(spawner.requests.size(), 2u) << "then the timed volley";
  EXPECT_EQ(spawner.requests[1].attack_id, 21u);
  spawner.requests.clear();
  Unique(c, "MARAVEK_SET_SAND_SWORD", SandBlock(0, 0.0f, 1, 3, 0.2f).bytes());
  Frame(c);
  ASSERT_EQ(spawner.requests.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(spawner.requests[i].angles[1], 0.5f + 0.2f * (i - 1), 1e-6f);

  spawner.requests.clear();
  Component<ActorComponentForStandardAction>(c).action_variant = 2;
  EXPECT_TRUE(Unique(c, "MARAVEK_SET_SAND_SWORD", SandBlock(0, 0.0f, 1, 1, 0.0f, 1, 3).bytes()))
      << "filtered out, still handled";
  Frames(c, 3);
  EXPECT_TRUE(spawner.requests.empty());
}

TEST_F(MaravekTest, TheSwordVariantIndexStaysWithinTheTable) {
  EXPECT_EQ(LargeSwordVariantIndex(5, 2), 3u);
  EXPECT_EQ(LargeSwordVariantIndex(2, 5), 0u);
  const uint32_t table[9] = {0x101, 2, 3, 4, 5, 6, 7, 8, 0x1FF};
  uint8_t v = 0;
  EXPECT_TRUE(LargeSwordVariant(table, 9, 0, &v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(LargeSwordVariant(table, 9, 8, &v));
  EXPECT_EQ(v, 0xFF);
  EXPECT_FALSE(LargeSwordVariant(table, 9, 9, &v)) << "an attack count above the table";
  Character& c = Boss();
  auto& action = Component<ActorComponentForStandardAction>(c);
  action.action_variant = 4;
  Enter(c, "MARAVEK_LARGE_SWORD_ATTACK");
  Frames(c, 3);
  EXPECT_EQ(action.action_variant, 4) << "no AttackAction component: nothing changes";
  EXPECT_TRUE(Unique(c, "MARAVEK_PLACE_DUNEWHIRL", {}));
}

}  // namespace
}  // namespace app::actor::testing
