#pragma once
// The test course held twice: by the brute-force fake world and by a real terrain world,
// with a height field of its own beside the course's meshes.
#include <cmath>
#include <memory>
#include <vector>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "formats/collision_mesh_writer.h"
#include "support/terrain_course.h"

namespace app::actor::testing {

class TwoWorlds {
 public:
  TwoWorlds() : real(qor::memory::GlobalAllocator()) {
    // A 16 x 16 height field of rolling ground at x 25-40, z 0-15.
    std::vector<float> heights;
    for (int z = 0; z < 16; ++z) {
      for (int x = 0; x < 16; ++x) heights.push_back(0.5f * std::sin(0.7f * x) + 0.3f * std::cos(0.5f * z));
    }
    height_image = formats::BuildHeightFieldImage(16, 16, heights, 1.0f, 4);
    height_field = std::make_unique<zk::CollisionShapeHeightField>(course::kGround, height_image.data(),
                                                                   height_image.size());
    qor::math::Matrix34 m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[0][3] = 25.0f;
    height_field->SetWorldMatrix(m, true);
    height_field->SetEnabled(true);
    height_field->RefreshTransform();
    course.world.Add(height_field.get());
    for (const auto& mesh : course.meshes()) Hold(mesh.get());
    Hold(height_field.get());
  }
  ~TwoWorlds() {
    zk::ReaderWriterLock::WriteScope write(real.lock());
    for (auto& item : items) real.RemoveTerrain(item.get());
  }
  void Hold(zk::CollisionShapeMesh* mesh) {
    items.push_back(std::make_unique<CollisionMeshItem>(mesh));
    real.InsertTerrain(items.back().get());
  }

  course::Course course;
  std::vector<uint8_t> height_image;
  std::unique_ptr<zk::CollisionShapeHeightField> height_field;
  TerrainCollisionWorld real;
  std::vector<std::unique_ptr<CollisionMeshItem>> items;
};

}  // namespace app::actor::testing
