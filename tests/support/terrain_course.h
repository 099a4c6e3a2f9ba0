#pragma once
// A test course baked with the collision image writer: ground (category 1) and walls
// (category 4) in lanes along z, each lane starting on flat ground at y = 0.
//   z 0-4:   flat, then floors 0.30 lower (x 10-14) and 0.61 lower (x 14-18)
//   z 10-14: ramp of 30 degrees from x 0 to 4, then a plateau
//   z 20-24: ramp of 45 degrees, z 30-34: ramp of 60 degrees (a wall)
//   z 40-44: two walls 0.8 apart along x from x 5 (closer than the capsule's diameter)
//   z 50-54: a ledge at x 5 (baked edge, outward normal +x, a mesh of its own) over
//            ground 5 lower
//   z 60-64: a closed box of inner half size 0.6 around (0, 0, 62), one mesh per side
//   z 70-90: open ground from x -20 to 20
//   z 95-115: a wedge of two walls meeting at (10, 105), opening toward -x
//   z 120-124: flat ground to x 5, then a steep wall face falling 60 degrees to x 5.4 and
//            ground from there on at the face's foot (0.69 lower)
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "collision/collision_shape_mesh.h"
#include "formats/collision_mesh_writer.h"
#include "support/fake_collision_mesh_world.h"

namespace course {

inline constexpr uint64_t kGround = 1;
inline constexpr uint64_t kWall = 4;

struct Source {
  std::vector<float> v;
  std::vector<uint32_t> i;
  // A quad p0 p1 p2 p3 (in order around it), wound so its face looks along `facing`.
  void Quad(const float p[4][3], const float facing[3]) {
    const uint32_t base = static_cast<uint32_t>(v.size() / 3);
    for (int k = 0; k < 4; ++k) v.insert(v.end(), {p[k][0], p[k][1], p[k][2]});
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] * facing[0] + n[1] * facing[1] + n[2] * facing[2] >= 0.0f) {
      i.insert(i.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
      i.insert(i.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  }
  // A horizontal rectangle at height y facing up.
  void Floor(float x0, float x1, float z0, float z1, float y) {
    const float p[4][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
    const float up[3] = {0, 1, 0};
    Quad(p, up);
  }
  // A ramp rising along +x from (x0, 0) by `degrees`, `run` long, and its plateau.
  void Ramp(float x0, float run, float z0, float z1, float degrees) {
    const float top = run * std::tan(degrees * 3.14159265f / 180.0f);
    const float p[4][3] = {{x0, 0, z0}, {x0 + run, top, z0}, {x0 + run, top, z1}, {x0, 0, z1}};
    const float up[3] = {0, 1, 0};
    Quad(p, up);
  }
  // A vertical wall in the plane z = z0 from x0 to x1, 3 high, facing along +z or -z.
  void WallZ(float x0, float x1, float z0, float facing_z, float y0 = 0.0f) {
    const float p[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0 + 3, z0}, {x0, y0 + 3, z0}};
    const float f[3] = {0, 0, facing_z};
    Quad(p, f);
  }
  // A vertical wall from (x0, z0) to (x1, z1), 3 high, facing along `facing` (x, z).
  void Wall(float x0, float z0, float x1, float z1, float facing_x, float facing_z) {
    const float p[4][3] = {{x0, 0, z0}, {x1, 0, z1}, {x1, 3, z1}, {x0, 3, z0}};
    const float f[3] = {facing_x, 0, facing_z};
    Quad(p, f);
  }
  void WallX(float z0, float z1, float x0, float facing_x) {
    const float p[4][3] = {{x0, 0, z0}, {x0, 0, z1}, {x0, 3, z1}, {x0, 3, z0}};
    const float f[3] = {facing_x, 0, 0};
    Quad(p, f);
  }
};

class Course {
 public:
  Course() {
    Source ground, walls, ramp60;
    ground.Floor(-10, 10, -1, 5, 0.0f);
    ground.Floor(10, 14, -1, 5, -0.30f);
    ground.Floor(14, 18, -1, 5, -0.61f);
    ground.Floor(-10, 0, 9, 15, 0.0f);
    ground.Ramp(0, 4, 9, 15, 30.0f);
    ground.Floor(4, 12, 9, 15, 4 * std::tan(30.0f * 3.14159265f / 180.0f));
    ground.Floor(-10, 0, 19, 25, 0.0f);
    ground.Ramp(0, 4, 19, 25, 45.0f);
    ground.Floor(4, 12, 19, 25, 4.0f);
    ground.Floor(-10, 0, 29, 35, 0.0f);
    ramp60.Ramp(0, 2, 29, 35, 60.0f);
    ground.Floor(-10, 20, 39, 45, 0.0f);
    walls.WallZ(5, 15, 41.6f, 1.0f);
    walls.WallZ(5, 15, 42.4f, -1.0f);
    Source ledge;
    ledge.Floor(-10, 5, 49, 55, 0.0f);
    ground.Floor(5, 20, 49, 55, -5.0f);
    ground.Floor(-3, 3, 59, 65, 0.0f);
    ground.Floor(-20, 20, 70, 90, 0.0f);
    ground.Floor(-10, 20, 95, 115, 0.0f);
    walls.Wall(4, 101, 10, 105, -4, 6);
    walls.Wall(4, 109, 10, 105, -4, -6);
    ground.Floor(-10, 5, 119, 125, 0.0f);
    {
      const float foot = -0.4f * std::tan(60.0f * 3.14159265f / 180.0f);
      const float p[4][3] = {{5, 0, 119}, {5.4f, foot, 119}, {5.4f, foot, 125}, {5, 0, 125}};
      const float out[3] = {1, 1, 0};
      walls.Quad(p, out);
      ground.Floor(5.4f, 10, 119, 125, foot);
    }
    Bind(Bake(ground), kGround);
    formats::CollisionMeshSource g;
    g.magic[0] = 'Z';
    g.magic[1] = 'C';
    g.magic[2] = 'O';
    g.magic[3] = 'L';
    g.vertices = ledge.v;
    g.indices = ledge.i;
    g.edge_points = {5, 0, 49, 5, 0, 55};
    g.edge_normals = {1, 0, 0};
    ledge_mesh = Bind(formats::BuildCollisionMeshImage(g), kGround);
    Bind(Bake(walls), kWall);
    Bind(Bake(ramp60), kWall);
    // The box, one wall per side so that a side can be taken away.
    const float c = 62.0f, h = 0.6f;
    Source side[4];
    side[0].WallX(c - 1, c + 1, h, -1.0f);
    side[1].WallX(c - 1, c + 1, -h, 1.0f);
    side[2].WallZ(-1, 1, c + h, -1.0f);
    side[3].WallZ(-1, 1, c - h, 1.0f);
    for (int k = 0; k < 4; ++k) box[k] = Bind(Bake(side[k]), kWall);
  }

  // Every triangle of the meshes of the categories, world space, three corners each.
  std::vector<std::array<float, 9>> Triangles(uint64_t categories) const {
    std::vector<std::array<float, 9>> out;
    for (const auto& m : meshes_) {
      if ((m->GetCategoryBits() & categories) == 0) continue;
      const zk::CollisionMeshImage& image = m->GetImage();
      for (uint32_t t = 0; t < image.triangle_count(); ++t) {
        std::array<float, 9> tri;
        for (int k = 0; k < 3; ++k) {
          const float* p = image.Vertex(image.indices[3 * t + k]);
          for (int a = 0; a < 3; ++a) tri[3 * k + a] = p[a];
        }
        out.push_back(tri);
      }
    }
    return out;
  }

  // Every mesh of the course, in the order they were baked.
  const std::vector<std::unique_ptr<zk::CollisionShapeMesh>>& meshes() const { return meshes_; }

  test_support::FakeCollisionMeshWorld world;
  zk::CollisionShapeMesh* ledge_mesh = nullptr;  // the ledge's upper floor, with its edge
  zk::CollisionShapeMesh* box[4] = {};

 private:
  static std::vector<uint8_t> Bake(const Source& s) {
    formats::CollisionMeshSource src;
    src.vertices = s.v;
    src.indices = s.i;
    return formats::BuildCollisionMeshImage(src);
  }
  zk::CollisionShapeMesh* Bind(std::vector<uint8_t> bytes, uint64_t category) {
    images_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    auto mesh = std::make_unique<zk::CollisionShapeMesh>(category, images_.back()->data(), images_.back()->size());
    mesh->SetEnabled(true);
    mesh->RefreshTransform();
    world.Add(mesh.get());
    meshes_.push_back(std::move(mesh));
    return meshes_.back().get();
  }
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<zk::CollisionShapeMesh>> meshes_;
};

}  // namespace course
