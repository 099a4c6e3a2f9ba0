#pragma once
// Shared set-up of the mesh tests: the reference device with the input-layout cache, and
// shader sets for meshes (a material set with rigid and skinned pairs, one of kind 1);
// fixture mesh images built with the formats writers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/mesh_fixtures.h"
#include "formats/mesh_writer.h"
#include "graphics_device/gfx_fixture.h"
#include "graphics_device/input_layout_cache.h"
#include "runtime/memory/allocator.h"
#include "scene/display/shader_set.h"

namespace mesh_test {

inline constexpr uint32_t kMeshSet = formats::kFixtureMeshSet;  // rigid and skinned pairs, casts shadows
inline constexpr uint32_t kFlatSet = formats::kFixtureFlatSet;  // kind 1: one layout only, no shadows
inline constexpr uint32_t kPosition = 0x1;
inline constexpr uint32_t kPositionColour = 0x5;
static_assert(formats::kFixtureFallbackSets[0] == qor::gfxt::kFallbackRigidSet &&
              formats::kFixtureFallbackSets[1] == qor::gfxt::kFallbackSkinnedSet &&
              formats::kFixtureFallbackSets[2] == qor::gfxt::kFallbackInstancedSet);

using formats::PositionGeometry;

inline void* Global(const std::vector<uint8_t>& bytes) {
  void* p = qor::memory::Allocate(bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// Loads the base fallbacks and the two mesh sets and builds the tables.
inline void LoadMeshShaderSets() {
  using namespace qor::gfxt;
  const std::vector<uint8_t> base = formats::FixtureBaseSetArchive();
  const std::vector<uint8_t> material = formats::FixtureMaterialSetArchive();
  const std::vector<uint8_t> compute = formats::NumberedArchive({});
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
  d.geometries = {PositionGeometry(kPosition, 4, 6), PositionGeometry(kPositionColour, 8, 12)};
  d.primitives.resize(3);
  d.primitives[0] = {0, 0, 0, 0, 6, {0, 0, 0, 1, 1, 1}};
  d.primitives[1] = {1, 1, 0, 0, 6, {0, 0, 0, 2, 2, 2}};
  d.primitives[2] = {0, 1, 0, 6, 6, {-1, -1, -1, 0, 0, 0}};
  const float box[6] = {-1, -1, -1, 2, 2, 2};
  std::memcpy(d.box, box, sizeof box);
  return d;
}

}  // namespace mesh_test
