#pragma once
// Set-up shared by the scene fuzz targets that load meshes: the reference device, the
// input-layout cache and the fixture shader sets mesh materials name, made once per process;
// and the end of an input, which runs the pending render commands, empties the release
// ring and the layout cache and checks that nothing is left on the device.
#include <cstring>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/mesh_fixtures.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/release_ring.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/mesh_lod_data.h"
#include "scene/display/shader_set.h"
#include "support/reference_device.h"

namespace fuzz {

static_assert(formats::kFixtureFallbackSets[0] == qor::gfxt::kFallbackRigidSet &&
              formats::kFixtureFallbackSets[1] == qor::gfxt::kFallbackSkinnedSet &&
              formats::kFixtureFallbackSets[2] == qor::gfxt::kFallbackInstancedSet);

// The archive as a block of the global allocator, which the set loaders take over.
inline void* GlobalCopy(const uint8_t* bytes, size_t size) {
  void* p = qor::memory::Allocate(size == 0 ? 1 : size);
  FUZZ_CHECK(p != nullptr);
  if (size != 0) std::memcpy(p, bytes, size);
  return p;
}

// Binds the device for an input, loading the mesh sets on the first call.
inline ReferenceDevice& BeginMeshInput() {
  ReferenceDevice& device = ReferenceDevice::Get();
  device.Bind();
  static const bool loaded = [&] {
    qor::gfx::InitializeInputLayoutCache();
    const std::vector<uint8_t> base = formats::FixtureBaseSetArchive();
    const std::vector<uint8_t> material = formats::FixtureMaterialSetArchive();
    const std::vector<uint8_t> compute = formats::NumberedArchive({});
    FUZZ_CHECK(qor::gfxt::LoadBaseShaderSets(GlobalCopy(base.data(), base.size()), base.size()));
    FUZZ_CHECK(qor::gfxt::LoadMaterialShaderSets(GlobalCopy(material.data(), material.size()), material.size()));
    qor::gfxt::LoadComputeShaders(GlobalCopy(compute.data(), compute.size()), compute.size());
    qor::gfxt::BuildShaderSetTables();
    FUZZ_CHECK(qor::gfxt::FindShaderSet(formats::kFixtureMeshSet) != nullptr &&
               qor::gfxt::FindShaderSet(formats::kFixtureFlatSet) != nullptr);
    device.KeepLiveObjects();
    return true;
  }();
  (void)loaded;
  return device;
}

// Every draw item of a built LOD reads a geometry of its resource inside that geometry's
// indices and uses one of the LOD's materials.
inline void CheckLodItems(const qor::gfxt::MeshLod& lod, qor::gfxt::StaticMeshLODData& data) {
  FUZZ_CHECK(lod.item_count == data.items.size());
  if (lod.item_count == 0) return;
  qor::gfxt::MeshResource& r = *data.resource;
  FUZZ_CHECK(lod.item_count <= r.Image().header().primitive_count);
  const auto& geometries = r.geometries();
  for (const qor::gfxt::CallableRenderingObject& item : data.items) {
    FUZZ_CHECK(item.geometry >= geometries.data() && item.geometry < geometries.data() + geometries.size());
    FUZZ_CHECK(uint64_t{item.start_index} + item.index_count <= item.geometry->index_buffer.index_count);
    FUZZ_CHECK(item.geometry->input_layouts[0] != nullptr);
    FUZZ_CHECK(item.material >= data.materials.data() && item.material < data.materials.data() + data.materials.size());
  }
}

// Call with every component and resource of the input gone.
inline void EndMeshInput(ReferenceDevice& device) {
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.Unbind();
  qor::gfx::ReleaseInputLayouts();
  qor::gfx::InitializeInputLayoutCache();
  device.EndInput();
}

}  // namespace fuzz
