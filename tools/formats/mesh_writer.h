#pragma once
// Builds mesh images ("mesh"), model images ("qmdl": a skeleton followed by a mesh) and
// cluster-instance images. Offsets and counts are computed; tests that need malformed
// images patch the result.
#include <array>
#include <cstdint>
#include <vector>

namespace formats {

struct MeshGeometryDesc {
  uint32_t vertex_count = 0;
  uint32_t format = 0;                 // vertex-stream mask
  std::vector<uint8_t> vertices;       // the vertex bytes as stored
  std::vector<uint8_t> indices;        // 16- or 32-bit indices
  bool wide_indices = false;
};

struct MeshMaterialDesc {
  uint32_t id = 0;
  uint32_t shader_set = 0;
  std::vector<uint32_t> pixel_textures;                 // indices or texture ids
  std::vector<std::array<uint8_t, 4>> pixel_samplers;   // filter, address U, V, reserved
  std::vector<uint32_t> vertex_textures;
  std::vector<std::array<uint8_t, 4>> vertex_samplers;
  std::array<float, 32> parameters{};
};

struct MeshPrimitiveDesc {
  uint16_t material = 0;
  uint16_t geometry = 0;
  uint32_t node = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
};

struct MeshNodeBoundsDesc {
  uint16_t node = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
};

struct MeshImageDesc {
  uint32_t flags = 0;  // bit 0 embedded textures, bit 1 single buffer, bit 2 split positions
  std::vector<MeshMaterialDesc> materials;
  std::vector<MeshPrimitiveDesc> primitives;
  std::vector<MeshNodeBoundsDesc> node_bounds;
  std::vector<MeshGeometryDesc> geometries;
  std::vector<std::vector<uint8_t>> textures;  // "qtex" images
  float box[6] = {0, 0, 0, 0, 0, 0};
};

// Layout: 0x48-byte header, material, primitive and node-bounds tables, then the
// geometry offset table (its offset is the length of the table prefix), the texture
// offset table, geometry records with their data, texture images.
std::vector<uint8_t> BuildMeshImage(const MeshImageDesc& desc);

// Interleaved vertices of a format: the given positions (full-size positions only),
// colour 0xFFFFFFFF, every other stream zero.
std::vector<uint8_t> BuildVertices(uint32_t format, const std::vector<std::array<float, 3>>& positions);

struct SkeletonNodeDesc {
  uint32_t id = 0;
  uint8_t flag = 0;
  int8_t palette = -1;
  int32_t parent = -1;
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float rest[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

struct SkeletonDesc {
  std::vector<SkeletonNodeDesc> nodes;
  std::vector<std::vector<uint16_t>> palettes;  // node indices of each palette's bones
  uint16_t drawn_nodes = 0;                      // also the primitive-block count
  uint16_t first_bone = 0;
  uint16_t bone_count = 0;
};

// The skeleton at 0x10 (0x30-byte header, node records, palette records), then the mesh.
std::vector<uint8_t> BuildModelImage(const SkeletonDesc& skeleton, const std::vector<uint8_t>& mesh);

struct InstanceClusterDesc {
  uint32_t first = 0;
  uint32_t count = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
};

// Instances as 3 x 4 matrices (48 bytes each), or in the 64-byte GPU layout (the matrix,
// three reciprocal axis lengths, a zero) when `gpu_layout` is set.
std::vector<uint8_t> BuildInstanceImage(const std::vector<InstanceClusterDesc>& clusters,
                                        const std::vector<std::array<float, 12>>& matrices, bool gpu_layout);

}  // namespace formats
