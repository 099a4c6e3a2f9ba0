// Controlled characters loaded from the sample disc walk the terrain through their own
// move collision: over a small course baked with the collision image writer they fall
// onto the ground, follow a ramp and stop at a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "characters/enemy_character.h"
#include "characters/fellow_character.h"
#include "characters/mob_character.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "sample_disc_fixture.h"
#include "support/terrain_course.h"

namespace app::actor {
namespace {

constexpr float kRampStart = 2.0f, kRampRun = 3.0f, kWallZ = 9.0f;
constexpr float kTop = 1.0f;  // the ramp's rise

// Ahead of a character at the origin facing +z: flat ground at 0 up to z 2, a ramp up to
// z 5, a plateau and a wall across it at z 9 (facing -z, higher than the capsule).
class CharacterTerrainTest : public SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    const float up[3] = {0.0f, 1.0f, 0.0f}, back[3] = {0.0f, 0.0f, -1.0f};
    course::Source ground, wall;
    ground.Floor(-2.0f, 2.0f, -3.0f, kRampStart, 0.0f);
    const float ramp[4][3] = {{-2, 0, kRampStart}, {2, 0, kRampStart}, {2, kTop, kRampStart + kRampRun},
                              {-2, kTop, kRampStart + kRampRun}};
    ground.Quad(ramp, up);
    ground.Floor(-2.0f, 2.0f, kRampStart + kRampRun, 12.0f, kTop);
    const float face[4][3] = {{-2, 0, kWallZ}, {2, 0, kWallZ}, {2, 8, kWallZ}, {-2, 8, kWallZ}};
    wall.Quad(face, back);
    Hold(ground, course::kGround);
    Hold(wall, course::kWall);
    system_->SetTimeScale(1.0f);
    tasks_.run_mask = ~uint64_t{0};
    system_->RegisterGroups(&tasks_);
  }
  void TearDown() override {
    system_->UnregisterGroups(&tasks_);
    {
      zk::ReaderWriterLock::WriteScope write(GetTerrainCollisionWorld()->lock());
      for (auto& item : items_) GetTerrainCollisionWorld()->RemoveTerrain(item.get());
    }
    DestroyCollisionMeshWorlds();
    SampleCharacterTest::TearDown();
  }
  void Hold(const course::Source& source, uint64_t category) {
    formats::CollisionMeshSource image;
    image.vertices = source.v;
    image.indices = source.i;
    images_.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(image)));
    meshes_.push_back(
        std::make_unique<zk::CollisionShapeMesh>(category, images_.back()->data(), images_.back()->size()));
    meshes_.back()->SetEnabled(true);
    meshes_.back()->RefreshTransform();
    items_.push_back(std::make_unique<CollisionMeshItem>(meshes_.back().get()));
    ASSERT_TRUE(GetTerrainCollisionWorld()->InsertTerrain(items_.back().get()));
  }
  // One frame of the entity groups; the tests keep the world matrix current as the
  // hierarchy pass would.
  void Step(Character& c) {
    tasks_.Execute(0);
    c.control_node.UpdateSelf();
  }

  core::TaskManagerFoundation tasks_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
};

TEST_F(CharacterTerrainTest, ControlledKindsFallOntoTheGroundFollowTheRampAndStopAtTheWall) {
  const uint32_t player_record[PlayableCharacter::kRecordWords] = {1, 0, 0, 0};
  struct Kind {
    const char* name;
    std::unique_ptr<Character> character;
  };
  Kind kinds[] = {
      {"player", std::make_unique<PlayableCharacter>(app::system::ParamView(player_record, sizeof player_record), 0)},
      {"enemy", std::make_unique<EnemyCharacter>("Enemy", 0, 1, 0, 0, 0, 0)},
      {"crowd", std::make_unique<MobCharacter>("Mob", 0, 1, 0, 0)},
      {"fellow", std::make_unique<FellowCharacter>(1)},
  };
  for (Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Character& c = *k.character;
    ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
    ASSERT_TRUE(c.loaded());
    auto* move = static_cast<core::EntityMove*>(c.move);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(move->collision, nullptr) << "made with the move";
    const core::TerrainCollisionWorker& worker = move->collision->worker;
    // The sample form: body height 1.8, radius 0.4.
    EXPECT_FLOAT_EQ(worker.radius, 0.4f);
    EXPECT_FLOAT_EQ(worker.height, 1.8f);
    EXPECT_EQ(worker.ground_mask, Character::kMoveGroundMask);
    EXPECT_EQ(worker.wall_mask, Character::kMoveWallMask);
    EXPECT_EQ(worker.third_mask, Character::kMoveThirdMask);

    // Placed half a unit above the ground, it falls and lands there.
    const float above[3] = {0.0f, 0.5f, 0.0f};
    core::SetActorPosition(&c, above);
    c.control_node.UpdateSelf();
    c.RemoveDisableFlags(1);
    bool landed = false;
    for (int f = 0; f < 60; ++f) {
      Step(c);
      landed = landed || (move->move_flags & core::EntityMove::kLanded) != 0;
    }
    EXPECT_TRUE(landed);
    EXPECT_NEAR(c.position()[1], 0.0f, 1e-3f);
    EXPECT_TRUE(c.IsOnGround());

    // Driven forward as the ground locomotion drives it: up the ramp, along its slope.
    move->steer_direction[0] = 0.0f, move->steer_direction[1] = 0.0f, move->steer_direction[2] = 20.0f;
    move->max_speed[0] = 4.0f, move->max_speed[1] = 0.0f, move->max_speed[2] = 4.0f;
    move->acceleration_model = 3;
    move->steer_mode = 1;
    bool on_ramp = false;
    for (int f = 0; f < 300; ++f) {
      Step(c);
      const float z = c.position()[2];
      if (z > kRampStart + 0.5f && z < kRampStart + kRampRun - 0.5f) {
        on_ramp = true;
        ASSERT_NEAR(c.position()[1], (z - kRampStart) * kTop / kRampRun, 0.05f) << "frame " << f << " at z " << z;
      }
    }
    EXPECT_TRUE(on_ramp);
    // Stopped by the wall a radius short of it, standing on the plateau.
    EXPECT_NEAR(c.position()[2], kWallZ - worker.radius, 0.02f);
    EXPECT_NEAR(c.position()[1], kTop, 1e-3f);
    EXPECT_NEAR(c.position()[0], 0.0f, 1e-3f);
    EXPECT_TRUE(c.IsOnGround());

    // A restart past the wall is a warp: the next sweep does not run through the wall.
    const float beyond[3] = {0.0f, kTop, kWallZ + 1.5f};
    c.RestartAt(beyond, 0.0f, 0, true);
    c.control_node.UpdateSelf();
    for (int f = 0; f < 3; ++f) Step(c);
    EXPECT_NEAR(c.position()[2], beyond[2], 1e-3f);
    EXPECT_NEAR(c.position()[1], kTop, 1e-3f);
    c.Discard();
  }
}

}  // namespace
}  // namespace app::actor
