// Seed inputs of the scene fuzz targets, written with the format writers: meshes over the
// sets the targets load, models, instance images, shader-set archives, light sets and
// motions.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/cloth_writer.h"
#include "formats/dds_writer.h"
#include "formats/light_set_writer.h"
#include "formats/mesh_fixtures.h"
#include "formats/mesh_writer.h"
#include "formats/motion_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"
#include "formats/shader_container_writer.h"
#include "formats/shape_writer.h"
#include "runtime/name_hash.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;

// Two geometries (positions; positions and colour), three primitives, two materials.
formats::MeshImageDesc Mesh(uint32_t flags, uint32_t set = formats::kFixtureMeshSet) {
  formats::MeshImageDesc d;
  d.flags = flags;
  d.materials.resize(2);
  d.materials[0].id = 1;
  d.materials[0].shader_set = set;
  d.materials[0].pixel_textures = {0};
  d.materials[0].pixel_samplers = {{{1, 2, 0, 0}}};
  d.materials[1].id = 2;
  d.materials[1].shader_set = set;
  d.geometries = {formats::PositionGeometry(0x1, 4, 6), formats::PositionGeometry(0x5, 8, 12, true)};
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
  out.Add("mesh_image_fuzz", "single_flat", SeedWriter::Prefixed({1}, formats::BuildMeshImage(Mesh(0x2, formats::kFixtureFlatSet))));
  formats::MeshImageDesc textured = Mesh(0x1);
  textured.textures = {Texture()};
  out.Add("mesh_image_fuzz", "textured", SeedWriter::Prefixed({0}, formats::BuildMeshImage(textured)));
}

void ModelSeeds(SeedWriter& out) {
  const formats::SkeletonDesc s = formats::FixtureSkeleton();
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
  out.Add("shader_set_fuzz", "base", SeedWriter::Prefixed({0}, formats::FixtureBaseSetArchive()));
  out.Add("shader_set_fuzz", "material", SeedWriter::Prefixed({1}, formats::FixtureMaterialSetArchive()));
  formats::ShaderContainerDesc cs;
  cs.stage = 2;
  cs.threads[0] = cs.threads[1] = cs.threads[2] = 4;
  cs.bindings = {{"output", 4, 0}};
  formats::QarcWriter compute;
  compute.Add(1, 0, formats::BuildShaderContainer(cs), "cull_instances.cs");
  compute.Add(2, 0, formats::BuildShaderContainer(cs), "lod.pick.cs");
  out.Add("shader_set_fuzz", "compute", SeedWriter::Prefixed({2}, compute.Build()));
}

void LightSetSeeds(SeedWriter& out) {
  formats::LightSetWriter lights;
  lights.AddPoint({{1, 2, 3}, {1, 1, 1}, 4.0f, 10.0f});
  lights.AddSpot({{0, 5, 0}, {1, 0.5f, 0}, 2.0f, 20.0f, {0, -1, 0}, 0.6f, 0.3f, 1.0f});
  lights.AddSpot({{0, 5, 0}, {1, 1, 1}, 1.0f, 8.0f, {0, 0, -1}, 2.0f, 2.5f, 0.0f});
  out.Add("light_set_fuzz", "mixed", lights.Build());
  out.Add("light_set_fuzz", "empty", formats::LightSetWriter().Build());
}

std::vector<formats::MotionClipDesc> SampleClips() {
  using qor::util::NameHashConst;
  const float s = std::sqrt(0.5f);
  formats::MotionChannelDesc node{3, NameHashConst("transform"),
                                  {{NameHashConst("tx"), 0, {0, 1}, {0, 2}},
                                   {NameHashConst("rotate"), 0, {0, 1}, {0, 0, 0, 1, 0, s, 0, s}},
                                   {NameHashConst("visibility"), 1, {0, 0.5f}, {1, 0}}}};
  formats::MotionChannelDesc material{9, NameHashConst("material"), {{NameHashConst("param0x"), 0, {0, 1, 1}, {0, 1, 2}}}};
  return {{1, 1.0f, {node, material}}, {2, 2.0f, {material}}};
}

void MotionSeeds(SeedWriter& out) {
  out.Add("motion_data_fuzz", "direct", formats::WriteMotionImage(SampleClips()));
  out.Add("motion_data_fuzz", "archive", formats::WriteMotionArchive(SampleClips()));
}

void ShapeSeeds(SeedWriter& out) {
  const std::vector<uint8_t> mesh = formats::BuildMeshImage(Mesh(0));
  formats::ShapeDesc d;
  const float box[6] = {-1, -1, -1, 2, 2, 2};
  std::memcpy(d.box, box, sizeof box);
  for (uint32_t l = 0; l < 3; ++l) {
    formats::ShapeLevelDesc level;
    level.distance = 10.0f * static_cast<float>(l + 1);
    level.key = 0x40 + l;
    level.textures = {0x100 + l, 0x200 + l};
    level.geometry = mesh;
    d.levels.push_back(level);
  }
  out.Add("shape_archive_fuzz", "last_level_in_shape", formats::BuildShapeArchive(d));
  d.flags = formats::kShapeAllLevels;
  out.Add("shape_archive_fuzz", "every_level_in_shape", formats::BuildShapeArchive(d));
  d.flags = formats::kShapeInstanced;
  out.Add("shape_archive_fuzz", "instanced", formats::BuildShapeArchive(d));
  d.flags = 0;
  d.skeleton = formats::BuildModelImage(formats::FixtureSkeleton(), mesh);
  out.Add("shape_archive_fuzz", "skeletal", formats::BuildShapeArchive(d));
  // A skeletal figure with a cloth chain from its first node and a grid over two chains.
  formats::SkeletonDesc strap = formats::FixtureSkeleton();
  for (uint32_t i = 0; i < strap.nodes.size(); ++i) {
    strap.nodes[i].id = 0x11 + i;
    strap.nodes[i].position[1] = i == 0 ? 1.0f : -0.25f;
  }
  d.skeleton = formats::BuildModelImage(strap, mesh);
  formats::ClothEntryDesc chain;
  chain.roots = {0x11};
  chain.colliders = {{0x14, {0, 0, 0}, 0.2f}};
  formats::ClothEntryDesc grid;
  grid.roots = {0x11, 0x12};
  grid.rows = 2;
  d.cloth = formats::WriteClothDescription({chain, grid});
  out.Add("shape_archive_fuzz", "skeletal_cloth", formats::BuildShapeArchive(d));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  MeshSeeds(out);
  ModelSeeds(out);
  InstanceSeeds(out);
  ShaderSetSeeds(out);
  LightSetSeeds(out);
  MotionSeeds(out);
  ShapeSeeds(out);
  return out.Result();
}
