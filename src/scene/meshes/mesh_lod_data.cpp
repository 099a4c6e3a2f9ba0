#include "scene/meshes/mesh_lod_data.h"

#include <algorithm>

#include "engine/assets/texture_data_lookup.h"
#include "graphics_device/handle_slots.h"
#include "scene/meshes/material_sampler_table.h"

namespace qor::gfxt {

namespace {

gfx::Texture* ResolveTexture(uint32_t value, MeshResource& resource, bool embedded) {
  if (!embedded) return static_cast<gfx::Texture*>(zk::LookUpTextureData(value));
  return value < resource.textures().size() ? &resource.textures()[value] : nullptr;
}

void SetBit(uint32_t& mask, uint32_t i, bool on) {
  if (on) {
    mask |= 1u << i;
  } else {
    mask &= ~(1u << i);
  }
}

// Primitives whose material names no loaded shader set are not drawn either.
bool Drawable(const MeshResource& resource, const StaticMeshLODData& data, const MeshPrimitiveRecord& p) {
  return resource.PrimitiveDrawable(p) && data.materials[p.material].shader_set != nullptr;
}

}  // namespace

void SetupMeshMaterial(Material& m, const MeshMaterialRecord& r, MeshResource& resource, uint8_t* uses_constants) {
  m.uses_constants = uses_constants;
  m.SetupFromRecord(r.id, r.shader_set, r.parameters);
  const bool embedded = (resource.Image().header().flags & kMeshEmbeddedTextures) != 0;
  for (uint32_t i = 0; i < r.pixel_count; ++i) {
    m.pixel.textures[i] = ResolveTexture(r.pixel_textures[i], resource, embedded);
    SetBit(m.pixel.texture_mask, i, m.pixel.textures[i] != nullptr);
    const uint8_t* s = r.pixel_samplers[i];
    m.pixel.samplers[i] = MaterialPixelSampler(s[0], s[1], s[2]);
    SetBit(m.pixel.sampler_mask, i, m.pixel.samplers[i] != nullptr);
  }
  for (uint32_t i = 0; i < r.vertex_count; ++i) {
    m.vertex.textures[i] = ResolveTexture(r.vertex_textures[i], resource, embedded);
    SetBit(m.vertex.texture_mask, i, m.vertex.textures[i] != nullptr);
    const uint8_t* s = r.vertex_samplers[i];
    m.vertex.samplers[i] = gfx::GetRenderState(s[0], s[1], s[2], 0);
    SetBit(m.vertex.sampler_mask, i, m.vertex.samplers[i] != nullptr);
  }
}

bool BuildLodData(StaticMeshLODData& data, MeshLod& lod, const MeshResourcePtr& resource, ItemBinder& binder,
                  TConstantBuffer<LODParameters>* lod_block, uint8_t* uses_constants, memory::AllocatorBase* allocator) {
  ReleaseLodData(data, lod);
  if (!resource) return true;
  const MeshImage image = resource->Image();
  const MeshHeader& h = image.header();
  if (!data.materials.Reset(h.material_count, allocator)) return false;
  for (uint32_t i = 0; i < h.material_count; ++i) SetupMeshMaterial(data.materials[i], image.Material(i), *resource, uses_constants);

  uint32_t drawable = 0;
  for (uint32_t i = 0; i < h.primitive_count; ++i) {
    MeshRenderingInfo* block = nullptr;
    SkeletalBonePalette* palette = nullptr;
    const MeshPrimitiveRecord p = image.Primitive(i);
    if (Drawable(*resource, data, p) && binder.Bind(p, &block, &palette)) ++drawable;
  }
  if (!data.items.Reset(drawable, allocator)) {
    data.materials.Release();
    return false;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < h.primitive_count && n < drawable; ++i) {
    MeshRenderingInfo* block = nullptr;
    SkeletalBonePalette* palette = nullptr;
    const MeshPrimitiveRecord p = image.Primitive(i);
    if (!Drawable(*resource, data, p) || !binder.Bind(p, &block, &palette)) continue;
    const AABB box = {{p.box[0], p.box[1], p.box[2]}, {p.box[3], p.box[4], p.box[5]}};
    data.items[n++].Setup(&resource->geometries()[p.geometry], p.first_index, p.index_count, block, palette,
                          &data.materials[p.material], box, lod_block);
  }
  data.resource = resource;
  lod.items = data.items.data();
  lod.item_count = data.items.size();
  lod.materials = data.materials.data();
  lod.material_count = data.materials.size();
  return true;
}

void ReleaseLodData(StaticMeshLODData& data, MeshLod& lod) {
  lod.items = nullptr;
  lod.item_count = 0;
  lod.materials = nullptr;
  lod.material_count = 0;
  data.items.Release();
  data.materials.Release();
  data.resource.Reset();
}

void GrowBox(AABB& box, const float other[6]) {
  for (int i = 0; i < 3; ++i) {
    box.min[i] = std::min(box.min[i], other[i]);
    box.max[i] = std::max(box.max[i], other[3 + i]);
  }
}

}  // namespace qor::gfxt
