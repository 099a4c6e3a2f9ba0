#pragma once
// The data of one LOD of a mesh component: its share of the mesh resource, one material
// per material record and one draw item per drawable primitive record. The static,
// skeletal and cluster-instance components build it by the same rules; they differ in
// which primitive block and bone palette an item uses.
#include <cstdint>

#include "runtime/memory/allocated_array.h"
#include "scene/meshes/mesh_resource.h"
#include "scene/nodes/rendering_object.h"

namespace qor::gfxt {

struct StaticMeshLODData {
  MeshResourcePtr resource;
  util::AllocatedArray<Material> materials;
  util::AllocatedArray<CallableRenderingObject> items;
};

// Chooses the primitive block and palette of a primitive record; false skips the record.
struct ItemBinder {
  virtual bool Bind(const MeshPrimitiveRecord& record, MeshRenderingInfo** primitive,
                    SkeletalBonePalette** palette) = 0;

 protected:
  ~ItemBinder() = default;
};

// Every item uses the same primitive block and no palette.
struct SingleBlockBinder final : ItemBinder {
  explicit SingleBlockBinder(MeshRenderingInfo* block) : block(block) {}
  bool Bind(const MeshPrimitiveRecord&, MeshRenderingInfo** primitive, SkeletalBonePalette** palette) override {
    *primitive = block;
    *palette = nullptr;
    return true;
  }
  MeshRenderingInfo* block;
};

// A material from its record: id, shader set, constants, then textures and samplers per
// stage. Texture counts are at most 16 (pixel) and 4 (vertex); an embedded index past the
// image's textures, or an id the engine's texture look-up does not know, leaves the slot
// empty with its mask bit clear.
void SetupMeshMaterial(Material& material, const MeshMaterialRecord& record, MeshResource& resource,
                       uint8_t* uses_constants);

// Builds `data` from the resource (taking a share of it) and points `lod` at its items and
// materials; the items use `lod_block`. Primitive records the resource cannot draw are
// skipped. False when memory runs out (the LOD is left empty).
bool BuildLodData(StaticMeshLODData& data, MeshLod& lod, const MeshResourcePtr& resource, ItemBinder& binder,
                  TConstantBuffer<LODParameters>* lod_block, uint8_t* uses_constants, memory::AllocatorBase* allocator);
// Drops the items, materials and the resource share; `lod` is emptied.
void ReleaseLodData(StaticMeshLODData& data, MeshLod& lod);

// Grows `box` by `other`.
void GrowBox(AABB& box, const float other[6]);
inline constexpr AABB kEmptyBox = {{3.4028235e38f, 3.4028235e38f, 3.4028235e38f},
                                   {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};

}  // namespace qor::gfxt
