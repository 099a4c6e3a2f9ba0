// Seed inputs of the scene fuzz targets, written with the format writers: meshes over the
// sets the targets load, models, instance images and shader-set archives.
#include <array>
#include <cstring>
#include <vector>

#include "formats/dds_writer.h"
#include "formats/mesh_writer.h"
#include "formats/qtex_writer.h"
#include "mesh_sets.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;

std::vector<uint8_t> Indices(uint32_t count, bool wide) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = i % 4;
    for (uint32_t b = 0; b < (wide ? 4u : 2u); ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  return out;
}

formats::MeshGeometryDesc Geometry(uint32_t format, uint32_t vertices, uint32_t indices, bool wide = false) {
  formats::MeshGeometryDesc g;
  g.format = format;
  g.vertex_count = vertices;
  std::vector<std::array<float, 3>> positions;
  for (uint32_t i = 0; i < vertices; ++i) positions.push_back({float(i), float(i * 2), float(i * 3)});
  g.vertices = formats::BuildVertices(format, positions);
  g.indices = Indices(indices, wide);
  g.wide_indices = wide;
  return g;
}

// Two geometries (positions; positions and colour), three primitives, two materials.
formats::MeshImageDesc Mesh(uint32_t flags, uint32_t set = fuzz::kMeshSet) {
  formats::MeshImageDesc d;
  d.flags = flags;
  d.materials.resize(2);
  d.materials[0].id = 1;
  d.materials[0].shader_set = set;
  d.materials[0].pixel_textures = {0};
  d.materials[0].pixel_samplers = {{{1, 2, 0, 0}}};
  d.materials[1].id = 2;
  d.materials[1].shader_set = set;
  d.geometries = {Geometry(0x1, 4, 6), Geometry(0x5, 8, 12, true)};
  d.primitives = {{0, 0, 0, 0, 6, {0, 0, 0, 1, 1, 1}}, {1, 1, 1, 0, 6, {0, 0, 0, 2, 2, 2}},
                  {0, 1, 0, 6, 6, {-1, -1, -1, 0, 0, 0}}};
  d.node_bounds = {{0, {0, 0, 0, 1, 1, 1}}, {1, {-1, 0, 0, 0, 1, 1}}};
  const float box[6] = {-1, -1, -1, 2, 2, 2};
  std::memcpy(d.box, box, sizeof box);
  return d;
}

std::vector<uint8_t> Texture() {
  formats::DdsImageDesc dds;
  dds.width = 4;
  dds.height = 4;
  dds.mip_count = 1;
  formats::QtexImageDesc q;
  q.width = 4;
  q.height = 4;
  q.mip_count = 1;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(dds, formats::DdsChainBytes(4, 4, 1, 1, 1, 32)));
}

void MeshSeeds(SeedWriter& out) {
  // Control byte: bit 0 copies the table prefix.
  out.Add("mesh_image_fuzz", "plain", SeedWriter::Prefixed({0}, formats::BuildMeshImage(Mesh(0))));
  out.Add("mesh_image_fuzz", "copied_split", SeedWriter::Prefixed({1}, formats::BuildMeshImage(Mesh(0x4))));
  out.Add("mesh_image_fuzz", "single_flat", SeedWriter::Prefixed({1}, formats::BuildMeshImage(Mesh(0x2, fuzz::kFlatSet))));
  formats::MeshImageDesc textured = Mesh(0x1);
  textured.textures = {Texture()};
  out.Add("mesh_image_fuzz", "textured", SeedWriter::Prefixed({0}, formats::BuildMeshImage(textured)));
}

void ModelSeeds(SeedWriter& out) {
  // Nodes 0 and 1 drawn (0 skinned with palette 0), nodes 2 and 3 the bones.
  formats::SkeletonDesc s;
  s.nodes.resize(4);
  s.nodes[0].palette = 0;
  s.nodes[1].parent = 0;
  s.nodes[2].parent = 1;
  s.nodes[3].parent = 2;
  s.nodes[3].rest[3] = 5.0f;
  s.palettes = {{2, 3}, {2}, {3, 2}};
  s.drawn_nodes = 2;
  s.first_bone = 2;
  s.bone_count = 2;
  out.Add("model_image_fuzz", "skinned", formats::BuildModelImage(s, formats::BuildMeshImage(Mesh(0))));
  formats::SkeletonDesc rigid;
  rigid.nodes.resize(1);
  rigid.drawn_nodes = 1;
  out.Add("model_image_fuzz", "rigid", formats::BuildModelImage(rigid, formats::BuildMeshImage(Mesh(0x2))));
}

void InstanceSeeds(SeedWriter& out) {
  const std::vector<std::array<float, 12>> m = {{1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, -5},
                                                {2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2, -9},
                                                {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 50}};
  const std::vector<formats::InstanceClusterDesc> clusters = {{0, 2, {0, -1, -10, 3, 1, -4}},
                                                              {2, 1, {-1, -1, 49, 1, 1, 51}}};
  // Control byte: instance capacity before (bits 0-2), cull beyond the last LOD (bit 3),
  // add an instance afterwards (bit 4).
  out.Add("instance_image_fuzz", "matrices", SeedWriter::Prefixed({0x13}, formats::BuildInstanceImage(clusters, m, false)));
  out.Add("instance_image_fuzz", "gpu_layout", SeedWriter::Prefixed({0x18}, formats::BuildInstanceImage(clusters, m, true)));
  out.Add("instance_image_fuzz", "empty", SeedWriter::Prefixed({0}, formats::BuildInstanceImage({}, {}, false)));
}

void ShaderSetSeeds(SeedWriter& out) {
  // Control byte: 0 base sets, 1 material sets, 2 compute shaders.
  out.Add("shader_set_fuzz", "base", SeedWriter::Prefixed({0}, fuzz::BaseSetArchive()));
  out.Add("shader_set_fuzz", "material", SeedWriter::Prefixed({1}, fuzz::MaterialSetArchive()));
  formats::ShaderContainerDesc cs;
  cs.stage = 2;
  cs.threads[0] = cs.threads[1] = cs.threads[2] = 4;
  cs.bindings = {{"output", 4, 0}};
  formats::QarcWriter compute;
  compute.Add(1, 0, formats::BuildShaderContainer(cs), "cull_instances.cs");
  compute.Add(2, 0, formats::BuildShaderContainer(cs), "lod.pick.cs");
  out.Add("shader_set_fuzz", "compute", SeedWriter::Prefixed({2}, compute.Build()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  MeshSeeds(out);
  ModelSeeds(out);
  InstanceSeeds(out);
  ShaderSetSeeds(out);
  return out.Result();
}
