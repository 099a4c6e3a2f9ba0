#pragma once
// Bakes triangle collision images: "QMCL" meshes and "QHCL" height fields with a uniform
// grid of cubic cells listing every triangle whose box touches them (with the corner
// selectors of each triangle's box), and "ZCOL" meshes that add a grid of edges.
#include <cstdint>
#include <vector>

namespace formats {

struct CollisionMeshSource {
  char magic[4] = {'Q', 'M', 'C', 'L'};
  std::vector<float> vertices;   // x, y, z per vertex
  std::vector<uint32_t> indices;  // three per triangle
  std::vector<uint16_t> attributes;  // per triangle; missing ones are 0
  uint32_t cell_size = 4;
  // "ZCOL": two end points per edge (x, y, z each) and one normal per edge.
  std::vector<float> edge_points;
  std::vector<float> edge_normals;
};

std::vector<uint8_t> BuildCollisionMeshImage(const CollisionMeshSource& source);

// A w x h grid of heights (row-major, x fastest) at `spacing` apart, two triangles per
// square, as a "QHCL" image.
std::vector<uint8_t> BuildHeightFieldImage(uint32_t w, uint32_t h, const std::vector<float>& heights, float spacing,
                                           uint32_t cell_size);
// The triangles of that grid (for tests that need the same data as a plain mesh).
CollisionMeshSource HeightFieldSource(uint32_t w, uint32_t h, const std::vector<float>& heights, float spacing,
                                      uint32_t cell_size);

}  // namespace formats
