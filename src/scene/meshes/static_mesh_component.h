#pragma once
// The group of a rigid mesh with up to eight LODs, each LOD a shared mesh resource, all
// drawn with one primitive block (the component's world matrix). Filled on the game
// side; a LOD becomes drawable through the render command SetLod posts.
#include <cstdint>

#include "runtime/memory/allocated_array.h"
#include "scene/meshes/mesh_lod_data.h"

namespace qor::gfxt {

class StaticMeshComponent : public MeshObjectGroup {
 public:
  static constexpr uint8_t kBoundsChanged = 0x1;

  StaticMeshComponent();
  ~StaticMeshComponent() override;
  StaticMeshComponent(const StaticMeshComponent&) = delete;
  StaticMeshComponent& operator=(const StaticMeshComponent&) = delete;

  // lod_count LODs (1-8), switch distances ({null, 0}: the default table), whether the
  // mesh is culled beyond its last distance.
  void Init(uint32_t lod_count, const float* distances, uint32_t distance_count, bool cull_beyond_last,
            memory::AllocatorBase* allocator);
  // The same with the distance table handed over as one value.
  struct LodDistances {
    const float* values = nullptr;
    uint32_t count = 0;
  };
  void Init(uint32_t lod_count, LodDistances distances, bool cull_beyond_last, memory::AllocatorBase* allocator) {
    Init(lod_count, distances.values, distances.count, cull_beyond_last, allocator);
  }
  // Builds LOD `lod` from the resource (the LOD keeps its own share; the one handed in
  // is released), grows the local bounds by the mesh box and posts the ready mark.
  void SetLod(uint32_t lod, MeshResourcePtr resource);
  // Writes the instance binding into every draw item of the LOD data.
  static void SetInstanceBinding(StaticMeshLODData& data, uint32_t count, void* instance_buffer, void* extra0,
                                 void* extra1);
  void Release();

  MeshRenderingInfo& rendering_info() { return info_; }
  StaticMeshLODData& lod_data(uint32_t lod) { return lod_data_[lod]; }
  uint8_t mesh_flags = kBoundsChanged;
  uint8_t uses_material_constants = 0;

 private:
  MeshRenderingInfo info_;
  util::AllocatedArray<StaticMeshLODData> lod_data_;
};

}  // namespace qor::gfxt
