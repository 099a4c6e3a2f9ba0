#pragma once
// Shared set-up of the mesh tests: the reference device with the input-layout cache, and
// shader sets for meshes (a material set with rigid and skinned pairs, one of kind 1);
// fixture mesh images built with the formats writers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/render_command_queue.h"
#include "formats/mesh_writer.h"
#include "formats/qarc_writer.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"
#include "graphics_device/gfx_fixture.h"
#include "graphics_device/input_layout_cache.h"
#include "runtime/memory/allocator.h"
#include "scene/shader_set.h"

namespace mesh_test {

inline constexpr uint32_t kMeshSet = 0x100;       // rigid and skinned pairs, casts shadows
inline constexpr uint32_t kFlatSet = 0x200;       // kind 1: one layout only, no shadows
inline constexpr uint32_t kPosition = 0x1;
inline constexpr uint32_t kPositionColour = 0x5;

inline std::vector<uint8_t> Shader(uint8_t stage, uint32_t id) {
  formats::ShaderContainerDesc d;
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
  return formats::BuildShaderContainer(d);
}

inline std::vector<uint8_t> Set(uint32_t id, const std::map<uint32_t, uint32_t>& vertex_slots,
                                const std::map<uint32_t, uint32_t>& pixel_slots, uint8_t kind = 0) {
  formats::ShaderSetDesc d;
  d.id = id;
  d.modes[0] = kind;
  for (const auto& [slot, shader] : vertex_slots) d.blobs[slot] = Shader(0, shader);
  for (const auto& [slot, shader] : pixel_slots) d.blobs[slot] = Shader(1, shader);
  return formats::BuildShaderSetImage(d);
}

inline void* Global(const std::vector<uint8_t>& bytes) {
  void* p = qor::memory::Allocate(bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

inline std::vector<uint8_t> Archive(const std::vector<std::vector<uint8_t>>& entries) {
  formats::QarcWriter w;
  for (size_t i = 0; i < entries.size(); ++i) w.Add(static_cast<uint32_t>(i + 1), 0, entries[i], "e" + std::to_string(i));
  return w.Build();
}

// Loads the base fallbacks and the two mesh sets and builds the tables.
inline void LoadMeshShaderSets() {
  using namespace qor::gfxt;
  const std::vector<uint8_t> base = Archive({Set(kFallbackRigidSet, {{0, 1}}, {{1, 2}}),
                                             Set(kFallbackSkinnedSet, {{0, 3}}, {}),
                                             Set(kFallbackInstancedSet, {{0, 4}}, {{1, 5}})});
  const std::vector<uint8_t> material =
      Archive({Set(kMeshSet, {{0, 10}, {2, 11}, {4, 12}, {5, 13}, {8, 14}}, {{1, 20}, {3, 21}, {9, 22}}),
               Set(kFlatSet, {{0, 30}}, {{1, 31}}, 1)});
  const std::vector<uint8_t> compute = Archive({});
  LoadBaseShaderSets(Global(base), base.size());
  LoadMaterialShaderSets(Global(material), material.size());
  LoadComputeShaders(Global(compute), compute.size());
  BuildShaderSetTables();
}

// The device, the layout cache and the mesh sets; pending render commands are run and
// everything released at the end.
class MeshTest : public qor::gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    LoadMeshShaderSets();
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    qor::gfxt::ReleaseShaderSets();
    qor::gfx::ReleaseInputLayouts();
    GfxTest::TearDown();
  }
  static size_t LiveObjects() { return host::gpu::testing::LiveDeviceObjects().size(); }
};

// A triangle list over `vertices` vertices (0, 1, 2, 0, 2, 3, ...), 16-bit.
inline std::vector<uint8_t> Indices16(uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = static_cast<uint16_t>(i % 4);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

inline formats::MeshGeometryDesc Geometry(uint32_t format, uint32_t vertex_count, uint32_t index_count) {
  formats::MeshGeometryDesc g;
  g.format = format;
  g.vertex_count = vertex_count;
  std::vector<std::array<float, 3>> positions;
  for (uint32_t i = 0; i < vertex_count; ++i) positions.push_back({float(i), float(i * 2), float(i * 3)});
  g.vertices = formats::BuildVertices(format, positions);
  g.indices = Indices16(index_count);
  return g;
}

// Two geometries (positions only; positions and colour) and three primitives over them,
// two materials of the mesh set.
inline formats::MeshImageDesc FixtureMesh(uint32_t flags = 0) {
  formats::MeshImageDesc d;
  d.flags = flags;
  d.materials.resize(2);
  d.materials[0].id = 1;
  d.materials[0].shader_set = kMeshSet;
  d.materials[1].id = 2;
  d.materials[1].shader_set = kMeshSet;
  d.geometries = {Geometry(kPosition, 4, 6), Geometry(kPositionColour, 8, 12)};
  d.primitives.resize(3);
  d.primitives[0] = {0, 0, 0, 0, 6, {0, 0, 0, 1, 1, 1}};
  d.primitives[1] = {1, 1, 0, 0, 6, {0, 0, 0, 2, 2, 2}};
  d.primitives[2] = {0, 1, 0, 6, 6, {-1, -1, -1, 0, 0, 0}};
  const float box[6] = {-1, -1, -1, 2, 2, 2};
  std::memcpy(d.box, box, sizeof box);
  return d;
}

}  // namespace mesh_test
