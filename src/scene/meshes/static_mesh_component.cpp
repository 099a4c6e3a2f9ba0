#include "scene/meshes/static_mesh_component.h"

#include "engine/commands/render_command_queue.h"

namespace qor::gfxt {

StaticMeshComponent::StaticMeshComponent() {
  primitives = &info_;
  primitive_count = 1;
}

StaticMeshComponent::~StaticMeshComponent() { Release(); }

void StaticMeshComponent::Init(uint32_t lod_count, const float* lod_distances, uint32_t count, bool cull_beyond_last,
                               memory::AllocatorBase* alloc) {
  Release();
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  InitLods(lod_count, lod_distances, count, cull_beyond_last);
  lod_data_.Reset(max_lod + 1u, allocator);
  lods.Reset(max_lod + 1u, allocator);
  local_bounds = kEmptyBox;
}

void StaticMeshComponent::SetLod(uint32_t lod, MeshResourcePtr resource) {
  if (lod >= lods.size() || lod >= lod_data_.size() || !resource) return;
  SingleBlockBinder binder(&info_);
  if (!BuildLodData(lod_data_[lod], lods[lod], resource, binder, &lods[lod].lod_parameters, &uses_material_constants,
                    allocator))
    return;
  GrowBox(local_bounds, resource->Image().header().box);
  mesh_flags |= kBoundsChanged;
  struct Ready {
    StaticMeshComponent* component;
    uint8_t lod;
  };
  mirra::PostRenderCommand(Ready{this, static_cast<uint8_t>(lod)},
                           [](Ready& r) { r.component->MarkLodReady(r.lod); });
  resource.Reset();
}

void StaticMeshComponent::SetInstanceBinding(StaticMeshLODData& data, uint32_t count, void* instance_buffer,
                                             void* extra0, void* extra1) {
  for (CallableRenderingObject& item : data.items) {
    item.instance_count = count;
    item.instance_buffer = instance_buffer;
    item.extra_buffers[0] = extra0;
    item.extra_buffers[1] = extra1;
  }
}

void StaticMeshComponent::Release() {
  for (uint32_t i = 0; i < lod_data_.size() && i < lods.size(); ++i) ReleaseLodData(lod_data_[i], lods[i]);
  lod_data_.Release();
  lods.Release();
  info_.buffer.Release();
  info_.created = 0;
}

}  // namespace qor::gfxt
