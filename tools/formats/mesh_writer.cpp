#include "formats/mesh_writer.h"

#include <cmath>
#include <cstring>

#include "formats/word_store.h"
#include "runtime/util/vertex_format.h"

namespace formats {

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out.at(at) = static_cast<uint8_t>(v);
  out.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void PutF32(std::vector<uint8_t>& out, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, at, bits);
}
void PutBytes(std::vector<uint8_t>& out, size_t at, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}
size_t Align(size_t v, size_t a) { return (v + a - 1) / a * a; }
uint32_t U32(size_t v) { return static_cast<uint32_t>(v); }

constexpr size_t kMeshHeader = 0x48;
constexpr size_t kMaterialSize = 304, kPrimitiveSize = 40, kNodeBoundsSize = 28, kGeometrySize = 0x24;

void PutMaterial(std::vector<uint8_t>& out, size_t at, const MeshMaterialDesc& m) {
  PutU32(out, at, m.id);
  PutU32(out, at + 4, m.shader_set);
  PutU32(out, at + 8, U32(m.pixel_textures.size()));
  for (size_t i = 0; i < m.pixel_textures.size() && i < 16; ++i) PutU32(out, at + 12 + 4 * i, m.pixel_textures[i]);
  for (size_t i = 0; i < m.pixel_samplers.size() && i < 16; ++i)
    for (size_t b = 0; b < 4; ++b) out.at(at + 76 + 4 * i + b) = m.pixel_samplers[i][b];
  PutU32(out, at + 140, U32(m.vertex_textures.size()));
  for (size_t i = 0; i < m.vertex_textures.size() && i < 4; ++i) PutU32(out, at + 144 + 4 * i, m.vertex_textures[i]);
  for (size_t i = 0; i < m.vertex_samplers.size() && i < 4; ++i)
    for (size_t b = 0; b < 4; ++b) out.at(at + 160 + 4 * i + b) = m.vertex_samplers[i][b];
  for (size_t i = 0; i < 32; ++i) PutF32(out, at + 176 + 4 * i, m.parameters[i]);
}

}  // namespace

std::vector<uint8_t> BuildMeshImage(const MeshImageDesc& d) {
  const size_t materials = kMeshHeader;
  const size_t primitives = materials + kMaterialSize * d.materials.size();
  const size_t node_bounds = primitives + kPrimitiveSize * d.primitives.size();
  const size_t geometry_table = node_bounds + kNodeBoundsSize * d.node_bounds.size();
  const size_t texture_table = geometry_table + 4 * d.geometries.size();
  size_t end = Align(texture_table + 4 * d.textures.size(), 16);
  std::vector<size_t> geometry_at, texture_at;
  for (const MeshGeometryDesc& g : d.geometries) {
    geometry_at.push_back(end);
    end = Align(end + kGeometrySize, 16);
    end = Align(end + g.vertices.size(), 16);
    end = Align(end + g.indices.size(), 16);
  }
  for (const std::vector<uint8_t>& t : d.textures) {
    texture_at.push_back(end);
    end = Align(end + t.size(), 16);
  }
  std::vector<uint8_t> out(end, 0);
  std::memcpy(out.data(), "mesh", 4);
  PutU32(out, 0x04, U32(end));
  PutU32(out, 0x0C, d.flags);
  PutU16(out, 0x10, static_cast<uint16_t>(d.materials.size()));
  PutU16(out, 0x12, static_cast<uint16_t>(d.primitives.size()));
  PutU16(out, 0x14, static_cast<uint16_t>(d.node_bounds.size()));
  PutU16(out, 0x16, static_cast<uint16_t>(d.geometries.size()));
  PutU16(out, 0x18, static_cast<uint16_t>(d.textures.size()));
  PutU32(out, 0x1C, U32(materials));
  PutU32(out, 0x20, U32(primitives));
  PutU32(out, 0x24, U32(node_bounds));
  PutU32(out, 0x28, U32(geometry_table));
  PutU32(out, 0x2C, U32(texture_table));
  for (int i = 0; i < 6; ++i) PutF32(out, 0x30 + 4 * i, d.box[i]);
  for (size_t i = 0; i < d.materials.size(); ++i) PutMaterial(out, materials + kMaterialSize * i, d.materials[i]);
  for (size_t i = 0; i < d.primitives.size(); ++i) {
    const MeshPrimitiveDesc& p = d.primitives[i];
    const size_t at = primitives + kPrimitiveSize * i;
    PutU16(out, at, p.material);
    PutU16(out, at + 2, p.geometry);
    PutU32(out, at + 4, p.node);
    PutU32(out, at + 8, p.first_index);
    PutU32(out, at + 12, p.index_count);
    for (int k = 0; k < 6; ++k) PutF32(out, at + 16 + 4 * k, p.box[k]);
  }
  for (size_t i = 0; i < d.node_bounds.size(); ++i) {
    const size_t at = node_bounds + kNodeBoundsSize * i;
    PutU16(out, at, d.node_bounds[i].node);
    for (int k = 0; k < 6; ++k) PutF32(out, at + 4 + 4 * k, d.node_bounds[i].box[k]);
  }
  for (size_t i = 0; i < d.geometries.size(); ++i) {
    const MeshGeometryDesc& g = d.geometries[i];
    const size_t at = geometry_at[i];
    const size_t vertices = Align(kGeometrySize, 16);
    const size_t indices = Align(vertices + g.vertices.size(), 16);
    PutU32(out, geometry_table + 4 * i, U32(at));
    PutU32(out, at + 0x04, g.vertex_count);
    PutU32(out, at + 0x08, U32(g.vertices.size()));
    PutU32(out, at + 0x0C, U32(vertices));
    PutU32(out, at + 0x10, g.format);
    PutU32(out, at + 0x18, U32(g.indices.size()));
    PutU32(out, at + 0x1C, U32(indices));
    PutU32(out, at + 0x20, g.wide_indices ? 1u : 0u);
    PutBytes(out, at + vertices, g.vertices);
    PutBytes(out, at + indices, g.indices);
  }
  for (size_t i = 0; i < d.textures.size(); ++i) {
    PutU32(out, texture_table + 4 * i, U32(texture_at[i]));
    PutBytes(out, texture_at[i], d.textures[i]);
  }
  return out;
}

std::vector<uint8_t> BuildVertices(uint32_t format, const std::vector<std::array<float, 3>>& positions) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  const uint8_t zero[16] = {};
  for (const auto& p : positions) {
    for (uint32_t stream = 0; stream < qor::util::kVertexStreamCount; ++stream) {
      if (!(format & (1u << stream))) continue;
      const uint32_t bytes = qor::util::VertexStreamElementSize(stream, format);
      if (stream == 0) {
        put(p.data(), bytes);
      } else if (stream == 2) {
        const uint32_t colour = 0xFFFFFFFFu;
        put(&colour, 4);
      } else {
        put(zero, bytes);
      }
    }
  }
  return out;
}

std::vector<uint8_t> BuildModelImage(const SkeletonDesc& s, const std::vector<uint8_t>& mesh) {
  constexpr size_t kSkeletonHeader = 0x30, kNodeSize = 100, kPaletteSize = 516;
  const size_t nodes = kSkeletonHeader;
  const size_t palettes = nodes + kNodeSize * s.nodes.size();
  const size_t skeleton_size = Align(palettes + kPaletteSize * s.palettes.size(), 16);
  std::vector<uint8_t> out(0x10 + skeleton_size + mesh.size(), 0);
  std::memcpy(out.data(), "qmdl", 4);
  PutU32(out, 0x04, U32(out.size()));
  PutU32(out, 0x08, U32(skeleton_size));
  PutU32(out, 0x0C, U32(mesh.size()));
  const size_t k = 0x10;
  PutU16(out, k + 0x10, static_cast<uint16_t>(s.nodes.size()));
  PutU16(out, k + 0x12, s.drawn_nodes);
  PutU16(out, k + 0x14, s.bone_count);
  PutU16(out, k + 0x16, static_cast<uint16_t>(s.palettes.size()));
  PutU32(out, k + 0x18, U32(nodes));
  PutU32(out, k + 0x1C, U32(palettes));
  PutU16(out, k + 0x24, s.drawn_nodes);
  PutU16(out, k + 0x2A, s.first_bone);
  PutU16(out, k + 0x2C, s.bone_count);
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    const SkeletonNodeDesc& n = s.nodes[i];
    const size_t at = k + nodes + kNodeSize * i;
    PutU32(out, at, n.id);
    out[at + 4] = n.flag;
    out[at + 5] = static_cast<uint8_t>(n.palette);
    PutU32(out, at + 8, static_cast<uint32_t>(n.parent));
    PutU32(out, at + 12, 0xFFFFFFFFu);
    for (int c = 0; c < 3; ++c) {
      PutF32(out, at + 16 + 4 * c, n.position[c]);
      PutF32(out, at + 28 + 4 * c, n.rotation[c]);
      PutF32(out, at + 40 + 4 * c, n.scale[c]);
    }
    for (int c = 0; c < 12; ++c) PutF32(out, at + 52 + 4 * c, n.rest[c]);
  }
  for (size_t p = 0; p < s.palettes.size(); ++p) {
    const size_t at = k + palettes + kPaletteSize * p;
    for (size_t b = 0; b < s.palettes[p].size() && b < 256; ++b) PutU16(out, at + 2 * b, s.palettes[p][b]);
    PutU16(out, at + 512, static_cast<uint16_t>(s.palettes[p].size()));
  }
  PutBytes(out, k + skeleton_size, mesh);
  return out;
}

std::vector<uint8_t> BuildInstanceImage(const std::vector<InstanceClusterDesc>& clusters,
                                        const std::vector<std::array<float, 12>>& matrices, bool gpu_layout) {
  const size_t record = gpu_layout ? 64 : 48;
  const size_t instances = 0x10 + 32 * clusters.size();
  std::vector<uint8_t> out(instances + record * matrices.size(), 0);
  PutU32(out, 0x04, U32(clusters.size()));
  PutU32(out, 0x08, U32(matrices.size()));
  PutU32(out, 0x0C, gpu_layout ? 2u : 0u);
  for (size_t i = 0; i < clusters.size(); ++i) {
    const size_t at = 0x10 + 32 * i;
    PutU32(out, at, clusters[i].first);
    PutU32(out, at + 4, clusters[i].count);
    for (int c = 0; c < 6; ++c) PutF32(out, at + 8 + 4 * c, clusters[i].box[c]);
  }
  for (size_t i = 0; i < matrices.size(); ++i) {
    const size_t at = instances + record * i;
    for (int c = 0; c < 12; ++c) PutF32(out, at + 4 * c, matrices[i][c]);
    if (gpu_layout) {
      for (int axis = 0; axis < 3; ++axis) {
        const float* m = matrices[i].data();
        const float len = std::sqrt(m[axis] * m[axis] + m[4 + axis] * m[4 + axis] + m[8 + axis] * m[8 + axis]);
        PutF32(out, at + 48 + 4 * axis, len > 0 ? 1.0f / len : 0.0f);
      }
    }
  }
  return out;
}

}  // namespace formats
