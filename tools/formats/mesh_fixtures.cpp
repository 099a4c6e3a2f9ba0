#include "formats/mesh_fixtures.h"

#include <array>
#include <string>

#include "formats/qarc_writer.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"

namespace formats {

std::vector<uint8_t> PositionShader(uint8_t stage, uint32_t id) {
  ShaderContainerDesc d;
  d.stage = stage;
  d.id = id;
  d.name = "S" + std::to_string(id);
  if (stage == 0) {
    d.inputs.push_back({"POSITION", 0, 0, 3, 0x7});
    d.outputs.push_back({"SV_Position", 0, 0, 3, 0xF});
  } else {
    d.inputs.push_back({"SV_Position", 0, 0, 3, 0xF});
    d.outputs.push_back({"SV_Target", 0, 0, 3, 0xF});
  }
  return BuildShaderContainer(d);
}

std::vector<uint8_t> PositionShaderSet(uint32_t id, const std::map<uint32_t, uint32_t>& vertex_slots,
                                       const std::map<uint32_t, uint32_t>& pixel_slots, uint8_t kind) {
  ShaderSetDesc d;
  d.id = id;
  d.modes[0] = kind;
  for (const auto& [slot, shader] : vertex_slots) d.blobs[slot] = PositionShader(0, shader);
  for (const auto& [slot, shader] : pixel_slots) d.blobs[slot] = PositionShader(1, shader);
  return BuildShaderSetImage(d);
}

std::vector<uint8_t> NumberedArchive(const std::vector<std::vector<uint8_t>>& entries) {
  QarcWriter w;
  for (size_t i = 0; i < entries.size(); ++i) w.Add(static_cast<uint32_t>(i + 1), 0, entries[i], "e" + std::to_string(i));
  return w.Build();
}

std::vector<uint8_t> FixtureBaseSetArchive() {
  return NumberedArchive({PositionShaderSet(kFixtureFallbackSets[0], {{0, 1}}, {{1, 2}}),
                          PositionShaderSet(kFixtureFallbackSets[1], {{0, 3}}, {}),
                          PositionShaderSet(kFixtureFallbackSets[2], {{0, 4}}, {{1, 5}})});
}

std::vector<uint8_t> FixtureMaterialSetArchive() {
  return NumberedArchive(
      {PositionShaderSet(kFixtureMeshSet, {{0, 10}, {2, 11}, {4, 12}, {5, 13}, {8, 14}}, {{1, 20}, {3, 21}, {9, 22}}),
       PositionShaderSet(kFixtureFlatSet, {{0, 30}}, {{1, 31}}, 1)});
}

std::vector<uint8_t> CycleIndices(uint32_t count, bool wide) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = i % 4;
    for (uint32_t b = 0; b < (wide ? 4u : 2u); ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  return out;
}

MeshGeometryDesc PositionGeometry(uint32_t format, uint32_t vertex_count, uint32_t index_count, bool wide) {
  MeshGeometryDesc g;
  g.format = format;
  g.vertex_count = vertex_count;
  std::vector<std::array<float, 3>> positions;
  for (uint32_t i = 0; i < vertex_count; ++i) positions.push_back({float(i), float(i * 2), float(i * 3)});
  g.vertices = BuildVertices(format, positions);
  g.indices = CycleIndices(index_count, wide);
  g.wide_indices = wide;
  return g;
}

SkeletonDesc FixtureSkeleton() {
  SkeletonDesc s;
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
  return s;
}

}  // namespace formats
