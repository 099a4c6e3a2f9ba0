// The start tests of the action rows on the baked course: attack positions seen through
// or past the walls, location picks, the side, sky, altitude, boss and airborne checks.
#include "actors/attack_tables.h"
#include "behaviours/bosses/feldor_ice_wall.h"
#include "behaviours/bosses/lastboss2_components.h"
#include "behaviours/bosses/maravek_sand_components.h"
#include "behaviours/bosses/maravek_state_behavior_component.h"
#include "behaviours/bosses/quorrel_form_components.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "characters/boss_action_components.h"
#include "npc_action_row_fixture.h"

namespace npc_test {
namespace {

class ActionStartTest : public ActionRowFixture {};

TEST_F(ActionStartTest, AttackPositionChecksReadTheirRowsIdAndSkipByteAndSeeOnlyPastNoWall) {
  struct Row {
    uint32_t row, size, id_off, skip_off;
  } rows[] = {{0, 19, 0, 18}, {14, 23, 8, 22}, {21, 12, 0, 11}, {24, 55, 0, 54}, {36, 19, 4, 18}, {40, 31, 0, 30}};
  for (const Row& r : rows) {
    Args a(r.size);
    if (r.row == 40) a.U32(20, 1).U32(24, 2);  // the strafe test only checks with counts
    a.U32(r.id_off, 3);  // no attack table: the record searches everywhere
    Place(self, 0, 75), Place(player, 0, 85);
    EXPECT_TRUE(Start(r.row, &a)) << r.row << ": open ground";
    Place(self, 7, 38), Place(player, 7, 46);
    EXPECT_FALSE(Start(r.row, &a)) << r.row << ": a wall between";
    a.U8(r.skip_off, 1);
    EXPECT_TRUE(Start(r.row, &a)) << r.row << ": skipped";
    a.U8(r.skip_off, 0);
    Place(self, 0, 75), Place(player, 0, 85);
    a.U32(r.id_off, 0);
    EXPECT_FALSE(Start(r.row, &a)) << r.row << ": id 0";
    a.U32(r.id_off, 3);
    c->target = nullptr;
    EXPECT_FALSE(Start(r.row, &a)) << r.row << ": no target";
    c->target = player;
  }
  // The strafe rows pass without the check when a count is 0.
  Place(self, 7, 38), Place(player, 7, 46);
  EXPECT_TRUE(Start(42, Args(31).U32(0, 3).U32(20, 0).U32(24, 2)));
  EXPECT_TRUE(Start(45, Args(23).U32(0, 3).U32(12, 1).U32(16, 0)));
  EXPECT_FALSE(Start(45, Args(23).U32(0, 3).U32(12, 1).U32(16, 2)));
}

TEST_F(ActionStartTest, SideSkyAltitudeAndAirborneChecks) {
  // Row 17: between the two close walls, a quarter turn left of the target meets one.
  Place(self, 7, 42), Place(player, 20, 42);
  Args side(32);
  side.U32(0, 3).U32(28, 1).F32(24, 1.0f);
  EXPECT_FALSE(Start(17, &side)) << "the wall 0.4 away";
  side.F32(24, 0.3f);
  EXPECT_TRUE(Start(17, &side));
  Place(self, 0, 75), Place(player, 0, 85);
  side.F32(24, 1.0f);
  EXPECT_TRUE(Start(17, &side)) << "open ground";

  // Row 27: open sky above the target, then the attack position.
  Args sky(19);
  sky.U32(0, 3);
  EXPECT_TRUE(Start(27, &sky));
  // A roof facing down over (0, 80).
  course::Source roof;
  const float corners[4][3] = {{-2, 4, 78}, {2, 4, 78}, {2, 4, 82}, {-2, 4, 82}};
  const float down[3] = {0, -1, 0};
  roof.Quad(corners, down);
  formats::CollisionMeshSource src;
  src.vertices = roof.v, src.indices = roof.i;
  std::vector<uint8_t> image = formats::BuildCollisionMeshImage(src);
  zk::CollisionShapeMesh roof_mesh(course::kWall, image.data(), image.size());
  roof_mesh.SetEnabled(true);
  app::actor::CollisionMeshItem roof_item(&roof_mesh);
  app::actor::GetTerrainCollisionWorld()->InsertTerrain(&roof_item);
  Place(player, 0, 80);
  EXPECT_FALSE(Start(27, &sky));
  sky.U8(18, 1);
  EXPECT_TRUE(Start(27, &sky)) << "the skip byte skips both";
  app::actor::GetTerrainCollisionWorld()->RemoveTerrain(&roof_item);

  // Row 16: an altitude the MaintainAltitude component reaches.
  Args hover(6);
  hover.F32(0, 3.0f);
  EXPECT_FALSE(Start(16, &hover)) << "no component";
  Place(self, 0, 75);
  auto* alt = new app::actor::CharacterComponentForMaintainAltitude;
  alt->max_height = 5.0f, alt->min_gap = 1.0f;
  self->AddCharacterComponent(alt);
  EXPECT_TRUE(Start(16, &hover));
  EXPECT_FALSE(Start(16, Args(6).F32(0, 0.5f))) << "below the gap above the ground";
  EXPECT_FALSE(Start(16, Args(6).F32(0, 9.0f))) << "above the highest reach";

  // Row 30: airborne on a move part whose collision carries flag 8; row 25: a grounded
  // character passes the aim test, an airborne one needs something beyond the aim point.
  EXPECT_FALSE(Start(30, nullptr)) << "no move part";
  core::EntityMove* m = GiveMove();
  Place(player, 0, 85);
  EXPECT_FALSE(Start(30, nullptr)) << "grounded";
  m->move_flags = 0;
  EXPECT_FALSE(Start(30, nullptr)) << "the collision lacks flag 8";
  m->collision->worker.option_flags |= 8;
  EXPECT_TRUE(Start(30, nullptr));
  Args aimed(19);
  aimed.U32(0, 3);
  self->SetActorPositionXYZ(0.0f, 5.0f, 75.0f);
  EXPECT_TRUE(Start(25, &aimed)) << "airborne: the ray along the aim meets the ground beyond";
  player->SetActorPositionXYZ(0.0f, 9.0f, 85.0f);
  EXPECT_FALSE(Start(25, &aimed)) << "aiming upward into the open";
  m->move_flags = core::EntityMove::kGrounded;
  EXPECT_TRUE(Start(25, &aimed));
}

class Check : public app::actor::CharacterBossCheckComponent {
 public:
  void Step(Character&, float, bool) override {}
  bool Accepts(uint32_t value) const override { return value != 7; }
};
class BossStart : public app::actor::CharacterBossStartComponent {
 public:
  void Step(Character&, float, bool) override {}
  void OnStart(const float p[3]) override { std::memcpy(at, p, 12); }
  float at[3] = {};
};

TEST_F(ActionStartTest, BossRowsAskTheirComponents) {
  Args check(19);
  check.U32(4, 7);
  EXPECT_TRUE(Start(29, &check)) << "without the component every value passes";
  self->AddCharacterComponent(new Check);
  EXPECT_FALSE(Start(29, &check));
  EXPECT_TRUE(Start(29, Args(19).U32(4, 8)));

  EXPECT_FALSE(Start(22, nullptr)) << "nothing to start";
  auto* part = new BossStart;
  self->AddCharacterComponent(part);
  self->placement_position[0] = 4.0f;
  const auto active = C::kConditionTable[0];
  EXPECT_EQ(active(*c, 0), 1u);
  EXPECT_TRUE(Start(22, nullptr));
  EXPECT_TRUE(Exec(22, nullptr));
  EXPECT_TRUE(part->IsActive());
  EXPECT_FLOAT_EQ(part->at[0], 4.0f);
  EXPECT_FALSE(Start(22, nullptr)) << "started";
  EXPECT_EQ(active(*c, 0), 0u) << "the condition sees it active";
}

// The game's bosses take the boss rows as their own commands: the ice wall its group, the
// stage fog its start at the placement, the large sword its variant table, and a boss
// with a stealth form answers whether it may act; a staged boss's graph reads its stage.
TEST_F(ActionStartTest, TheGamesBossesTakeTheBossRowsAsTheirCommands) {
  auto* wall = new app::actor::CharacterFeldorComponentForIceWall(self);
  self->AddCharacterComponent(wall);
  EXPECT_FALSE(Start(29, Args(19).U32(4, 1))) << "the wall is not ready";
  EXPECT_EQ(wall->group, app::actor::CharacterFeldorComponentForIceWall::kGroupCount);
  wall->ready = 1;
  EXPECT_TRUE(Start(29, Args(19).U32(4, 1)));
  EXPECT_EQ(wall->group, 1u);

  auto* fog = new app::actor::CharacterVashekComponentForStageFog(self);
  self->AddCharacterComponent(fog);
  self->placement_position[2] = -6.0f;
  const auto active = C::kConditionTable[0];
  EXPECT_EQ(active(*c, 0), 1u);
  EXPECT_TRUE(Start(22, nullptr));
  EXPECT_TRUE(Exec(22, nullptr));
  EXPECT_EQ(fog->pending, 1);
  EXPECT_FLOAT_EQ(fog->centre[2], -6.0f);
  EXPECT_FALSE(Start(22, nullptr)) << "requested";
  fog->active = 1;
  EXPECT_EQ(active(*c, 0), 0u);

  auto* sword = new app::actor::CharacterMaravekComponentForLargeSword(self);
  self->AddCharacterComponent(sword);
  Args attack(55);
  for (uint32_t k = 0; k < app::actor::maravek::kVariantCount; ++k) attack.U32(4 + 4 * k, 0x100 + k);
  Exec(24, attack);
  for (uint32_t k = 0; k < app::actor::maravek::kVariantCount; ++k) EXPECT_EQ(sword->variants[k], 0x100 + k) << k;

  const auto may_act = C::kConditionTable[2];
  EXPECT_EQ(may_act(*c, 0), 0u) << "no stealth form";
  auto* stealth = new app::actor::CharacterQuorrelComponentForForm2Stealth(self);
  self->AddCharacterComponent(stealth);
  const struct {
    uint8_t phase;
    uint32_t answer;
  } phases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}};
  for (const auto& p : phases) {
    stealth->phase = p.phase;
    EXPECT_EQ(may_act(*c, 0), p.answer) << int{p.phase};
  }

  // A staged boss's graph branches by its performance stage while the performance runs.
  const auto stage = C::kConditionTable[3];
  EXPECT_EQ(stage(*c, 0), 0u) << "no performance";
  auto* performance = new app::actor::CharacterLastboss2ComponentForPerformance(self);
  self->AddCharacterComponent(performance);
  performance->stage = 2;
  EXPECT_EQ(stage(*c, 0), 0u) << "the performance is off";
  performance->stageOrders[0] = performance->reinforceOrders[0] = 7;
  EXPECT_EQ(stage(*c, 0), 2u);
}

TEST_F(ActionStartTest, LocationPicksChooseAmongTheKindsSetAndConeIntoTheDestination) {
  // Kind 0 holds one point ahead of the character, kind 1 one behind it.
  std::vector<uint8_t> block = formats::Words({1, 1, 0, 0, 0});
  for (float v : {0.0f, 0.0f, 5.0f, 0.0f, 0.0f, -5.0f}) formats::AppendF32(&block, v);
  auto* loc = new app::actor::CharacterComponentForActionDataLocation;
  const float base[3] = {0.0f, 0.0f, 80.0f};
  ASSERT_TRUE(loc->Setup(block.data(), block.size(), base));
  Place(self, 0, 80);
  Place(player, 0, 88);
  EXPECT_FALSE(Start(18, Args(10).U32(4, 0x042f3a2bu))) << "no location component";
  self->AddCharacterComponent(loc);
  struct Case {
    uint32_t row, kind;
    float cone, z;
  } cases[] = {{18, 0x042f3a2bu, 0, 75}, {28, 0xc79009e1u, 0, 85}, {23, 0x12345678u, 0.5f, 75}};
  for (const Case& k : cases) {
    at->destination_point[0] = ActorComponentForActionTarget::kNoDestination;
    Args a(26);
    a.U32(4, k.kind).F32(16, k.cone);
    ASSERT_TRUE(Start(k.row, &a)) << k.row;
    EXPECT_FLOAT_EQ(at->destination_point[2], k.z) << k.row;
  }
  // Turned round, the point ahead of the placement lies behind the character.
  self->root_angles[1] = 3.14159265f;
  EXPECT_TRUE(Start(23, Args(26).U32(4, 0x12345678u).F32(16, 0.5f)));
  EXPECT_FLOAT_EQ(at->destination_point[2], 85.0f) << "now the point ahead lies behind";
  EXPECT_FALSE(Start(23, Args(26).U32(4, 0x042f3a2bu).F32(16, 0.5f))) << "set 1's point is ahead";
  EXPECT_FALSE(Start(18, nullptr)) << "no block";
  // The hit toward the picked point keeps it as the destination.
  ASSERT_TRUE(Start(18, Args(10).U32(4, 0x042f3a2bu)));
  self->AddTag(kActionAccept);
  EXPECT_FALSE(Exec(18, Args(10).U32(0, app::actor::AttackInputBitName(5))));
  EXPECT_EQ(aa->input_word, 1u << 5);
  EXPECT_FLOAT_EQ(at->destination_point[2], 75.0f);
}

}  // namespace
}  // namespace npc_test
