// Seed inputs of the collision fuzz targets, written with the collision image baker.
#include <cmath>
#include <cstring>

#include "formats/collision_mesh_writer.h"
#include "support/seed_writer.h"

namespace {

std::vector<uint8_t> Box(float lo, float hi) {
  std::vector<uint8_t> out;
  for (int k = 0; k < 6; ++k) {
    const float f = k < 3 ? lo : hi;
    uint32_t w;
    std::memcpy(&w, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  std::vector<float> heights(36);
  for (int i = 0; i < 36; ++i) heights[i] = std::sin(0.7f * i);
  // Six floats of a query box, then the image.
  out.Add("collision_mesh_image_fuzz", "height_field",
          fuzz::SeedWriter::Prefixed(Box(1, 3), formats::BuildHeightFieldImage(6, 6, heights, 1.0f, 2)));
  formats::CollisionMeshSource mesh = formats::HeightFieldSource(4, 4, heights, 2.0f, 3);
  std::memcpy(mesh.magic, "QMCL", 4);
  mesh.attributes = {1, 2, 3};
  out.Add("collision_mesh_image_fuzz", "mesh", fuzz::SeedWriter::Prefixed(Box(-1, 9), formats::BuildCollisionMeshImage(mesh)));
  std::memcpy(mesh.magic, "ZCOL", 4);
  mesh.edge_points = {0, 0, 0, 6, 0, 0, 0, 1, 6, 6, 1, 6};
  mesh.edge_normals = {0, 1, 0, 1, 0, 0};
  out.Add("collision_mesh_image_fuzz", "zcol", fuzz::SeedWriter::Prefixed(Box(0, 6), formats::BuildCollisionMeshImage(mesh)));
  return out.Result();
}
