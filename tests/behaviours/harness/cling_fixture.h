#pragma once
// The cling course over the locomotion fixture: ledges at y = 2 baked into "ZCOL" cling
// surfaces of the cling world, above the open ground (z 70-90).
//   surface 0: edges A (-2, 85)-(0, 85) and B (0, 85)-(1.8, 85), wall normal -z: A runs on
//              into B (a continuing end at x 0)
//   surface 1: edge C (1.8, 85)-(1.8, 87), normal +x (an outer corner at B's end), and
//              edge E (1.8, 87)-(3.8, 87), normal -z (an inner corner at C's far end)
//   surface 2: edge G (-4, 85)-(-2.3, 85), normal -z, a gap of 0.3 beyond A's plain end
// A holder faces +z into the wall; walking positive goes toward +x.
#include <memory>
#include <vector>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/terrain/actor_terrain_detector.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "behaviours/locomotion/cling_behaviors.h"
#include "behaviours/locomotion/cling_movement.h"
#include "formats/collision_mesh_writer.h"

namespace app::actor::testing {

class ClingFixture : public LocomotionFixture {
 protected:
  void SetUp() override {
    LocomotionFixture::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    surfaces_[0] = AddSurface({-2, 2, 85, 0, 2, 85, 0, 2, 85, 1.8f, 2, 85}, {0, 0, -1, 0, 0, -1});
    surfaces_[1] = AddSurface({1.8f, 2, 85, 1.8f, 2, 87, 1.8f, 2, 87, 3.8f, 2, 87}, {1, 0, 0, 0, 0, -1});
    surfaces_[2] = AddSurface({-4, 2, 85, -2.3f, 2, 85}, {0, 0, -1});
  }
  void TearDown() override {
    for (ActorClingCollision* s : surfaces_) DestroyActorClingCollision(s);
    LocomotionFixture::TearDown();
  }

  // A surface of the given edges (two end points each) and normals (one per edge), with
  // a thin wall of triangles under each edge so that the image has bounds around it.
  ActorClingCollision* AddSurface(const std::vector<float>& points, const std::vector<float>& normals) {
    formats::CollisionMeshSource src;
    src.magic[0] = 'Z', src.magic[1] = 'C', src.magic[2] = 'O', src.magic[3] = 'L';
    for (size_t e = 0; e + 5 < points.size(); e += 6) {
      const uint32_t base = static_cast<uint32_t>(src.vertices.size() / 3);
      const float* a = &points[e];
      const float* b = &points[e + 3];
      src.vertices.insert(src.vertices.end(), {a[0], a[1], a[2], b[0], b[1], b[2], b[0], a[1] - 2, b[2], a[0], a[1] - 2, a[2]});
      src.indices.insert(src.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    src.edge_points = points;
    src.edge_normals = normals;
    src.cell_size = 2;
    images_.push_back(std::make_unique<std::vector<uint8_t>>(formats::BuildCollisionMeshImage(src)));
    meshes_.push_back(std::make_unique<zk::CollisionShapeMesh>(1, images_.back()->data(), images_.back()->size()));
    zk::CollisionShapeMesh* mesh = meshes_.back().get();
    mesh->SetEnabled(true);
    mesh->RefreshTransform();
    ActorClingCollision* cling = CreateActorClingCollision(mesh, ActorClingData{});
    EXPECT_TRUE(GetClingCollisionWorld()->InsertCling(cling));
    return cling;
  }

  // The sample character at (x, 2, z) facing +z with a detector holding the edge nearest
  // that point.
  DrivenCharacter& Hang(float x, float z = 84.6f) {
    DrivenCharacter& c = Load(x, 2.0f, z);
    SetActorYaw(&c, 0.0f);
    auto& d = Component<ActorTerrainDetector>(c);
    const float hand[3] = {x, 2.0f, z};
    EXPECT_TRUE(d.ProbeCling(hand, 0.0f, 0.6f));
    return c;
  }
  // One frame of the directly entered behaviour; answers whether it finished.
  bool Tick(Character& c) {
    const bool done = c.AcceptStateChange(key_);
    Step(c);
    return done;
  }
  // The stick pushed `angle` off forward (the cling walk reads the stick angle).
  static void Side(Character& c, float level, float angle) {
    Component<ActorComponentForMoveInput>(c).Set(level, angle, c.root_yaw() + angle, angle);
  }
  static ActorTerrainDetector& Detector(Character& c) { return *behaviors::DetectorOf(&c); }
  static bool Frozen(Character& c) { return (Move(c).stopped & behaviors::kMoveHoldCling) != 0; }
  template <typename W>
  static W* Work(Character& c) {
    auto* w = c.state_behavior()->primary_work;
    return w != nullptr && w->IsA(&W::kTypeTag) ? static_cast<W*>(w) : nullptr;
  }
  static bool PlainEvent(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return c.state_behavior()->HandleBehaviorEvent(ActionCategory::kCharacter, qor::util::NameHash(name), block.data(),
                                                   static_cast<uint32_t>(block.size()), 0);
  }
  static int PlainCondition(Character& c, const char* name, const std::vector<uint8_t>& block) {
    bool answer = false;
    const bool handled = c.state_behavior()->QueryBehaviorCondition(
        ActionCategory::kBehavior, qor::util::NameHash(name), block.data(), static_cast<uint32_t>(block.size()),
        &answer);
    return handled ? (answer ? 1 : 0) : -1;
  }

  ActorClingCollision* surfaces_[3] = {};
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
};

}  // namespace app::actor::testing
