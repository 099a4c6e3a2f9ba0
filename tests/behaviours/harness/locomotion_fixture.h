#pragma once
// The locomotion fixture: the built sample disc and its database, so that characters
// loaded from it carry the sample form's locomotion fields, the harness course in the
// terrain world, and frames that run the behaviour, the move with its collision part
// and the timed turns the way the character's groups do.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actors/collision_world/collision_mesh_item.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/loading_job.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "characters/sample_disc_fixture.h"
#include "game_data/engine_over_disc.h"
#include "runtime/name_hash.h"
#include "support/scratch_folder.h"
#include "support/terrain_course.h"

namespace app::actor::testing {

// A character whose "input" and "state" conditions the test answers, as a controller and
// the machine's own data would.
class DrivenCharacter : public Character {
 public:
  using Character::Character;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override {
    if (category == ActionCategory::kInput || category == ActionCategory::kState) return inputs.count(name) != 0;
    return Character::TestCondition(category, name, data, size);
  }
  std::set<uint32_t> inputs;
};

// The characters' sample-disc fixture with the behaviour types registered and the test
// course in the terrain world.
class LocomotionFixture : public SampleCharacterTest {
 protected:
  void SetUp() override {
    SampleCharacterTest::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    RegisterStateBehaviorTypes();
    ASSERT_TRUE(CreateCollisionMeshWorlds());
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<CollisionMeshItem>(mesh.get()));
      GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
  }
  void TearDown() override {
    for (auto& c : characters_) c->Discard();
    characters_.clear();
    {
      TerrainCollisionWorld* world = GetTerrainCollisionWorld();
      zk::ReaderWriterLock::WriteScope write(world->lock());
      for (auto& item : items_) world->RemoveTerrain(item.get());
    }
    DestroyCollisionMeshWorlds();
    SampleCharacterTest::TearDown();
    ClearStateBehaviorRegistry();
  }

  // The sample character loaded from the disc at (x, y, z) facing +z, with a move and
  // a collision part standing on the course's ground.
  DrivenCharacter& Load(float x = 0.0f, float y = 0.0f, float z = 80.0f) {
    characters_.push_back(std::make_unique<DrivenCharacter>("sample", 1));
    DrivenCharacter& c = *characters_.back();
    EXPECT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.form_params());
    if (c.move == nullptr) {
      EXPECT_TRUE(c.AttachMove());
    }
    core::EntityMove& m = Move(c);
    core::EntityMoveCollision* collision = m.CreateMoveCollision();
    collision->worker.ground_mask = course::kGround;
    collision->worker.wall_mask = course::kWall;
    const float p[3] = {x, y, z};
    m.SetPosition(p, true);
    core::SetActorPosition(&c, p);
    return c;
  }
  static core::EntityMove& Move(Character& c) { return *static_cast<core::EntityMove*>(c.move); }
  static CharacterComponentForBattleStateBehavior& Behavior(Character& c) {
    return *static_cast<CharacterComponentForBattleStateBehavior*>(c.state_behavior());
  }
  template <typename T>
  static T& Component(Character& c) {
    if (T* t = c.FindComponent<T>()) return *t;
    T* t = new T();
    EXPECT_TRUE(c.AddComponent(t));
    return *t;
  }
  // The stick as a controller writes it: again before every frame.
  static void Stick(Character& c, float level, float angle) {
    Component<ActorComponentForMoveInput>(c).Set(level, angle, c.root_yaw() + angle, 0.0f);
  }
  static void Rewrite(Character& c) {
    if (auto* input = c.FindComponent<ActorComponentForMoveInput>())
      input->Set(input->input_level, input->input_angle, input->input_world_yaw, input->stick_angle);
  }

  // Enters a behaviour directly (exit of the last, enter of the new).
  void Enter(Character& c, const char* behavior) {
    const uint32_t key = qor::util::NameHash(behavior);
    c.OnStateExit(key_);
    c.OnStateEnter(key);
    key_ = key;
  }
  // One frame of a directly entered behaviour: update, move, collision, turns.
  void Frame(Character& c) {
    Rewrite(c);
    c.AcceptStateChange(key_);
    Step(c);
  }
  // One frame through the character's own machine.
  static void MachineFrame(Character& c) {
    Rewrite(c);
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
    Step(c);
  }
  static void Step(Character& c) {
    core::EntityMove& m = Move(c);
    m.Update(~uint64_t{0});
    if (m.collision != nullptr) m.collision->Update(~uint64_t{0});
    c.OnBehaviorUpdate(0.016666666f);
    c.control_node.UpdateSelf();
  }
  static float HorizontalSpeed(Character& c) {
    const float* v = Move(c).world_velocity;
    return std::sqrt(v[0] * v[0] + v[2] * v[2]);
  }
  static uint32_t Behaviour(Character& c) { return c.state_machine->current_behavior; }

  course::Course course_;
  std::vector<std::unique_ptr<CollisionMeshItem>> items_;
  std::vector<std::unique_ptr<DrivenCharacter>> characters_;
  uint32_t key_ = 0;
};

}  // namespace app::actor::testing
