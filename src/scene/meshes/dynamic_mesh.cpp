#include "scene/meshes/dynamic_mesh.h"

#include <algorithm>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_buffer.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/mesh_lod_data.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kMaterialSlot = 1;

}  // namespace

DynamicMesh::~DynamicMesh() {
  material_.buffer.Release();
  Release();
}

bool DynamicMesh::Create(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count, uint32_t format,
                         uint32_t flags, memory::AllocatorBase* allocator) {
  Release();
  ShaderSet* set = FindShaderSet(shader_set_id);
  if (set == nullptr || set->rigid.empty() || set->rigid[0].vertex == nullptr) return false;
  allocator_ = allocator;
  single_buffered_ = (flags & (DynamicGeometryBuffer::kDoubleBuffered | DynamicGeometryBuffer::kCopyMode)) == 0;
  geometry_.Create(topology, primitive_count, format, flags, allocator);
  shader_set_ = set;
  if (!geometry_.vertex_buffers.empty()) {
    geometry_.input_layouts[0] =
        gfx::GetInputLayout(set->rigid[0], geometry_.vertex_buffers.data(), geometry_.vertex_buffers.size());
  }
  geometry_.input_layouts[1] = nullptr;
  // A 3 x 4 identity, three zeros, eight ones, a zero; the last 32 bytes are the caller's.
  float* v = material_.data.values;
  std::fill(v, v + 24, 0.0f);
  v[0] = v[5] = v[10] = 1.0f;
  std::fill(v + 15, v + 23, 1.0f);
  material_.dirty = 1;
  return true;
}

bool DynamicMesh::SetShaderSet(uint32_t shader_set_id) {
  if (shader_set_ == nullptr) return false;
  if (shader_set_->id == shader_set_id) return true;
  ShaderSet* set = FindShaderSet(shader_set_id);
  if (set == nullptr || set->rigid.empty() || set->rigid[0].vertex == nullptr) return false;
  shader_set_ = set;
  if (!geometry_.vertex_buffers.empty()) {
    geometry_.input_layouts[0] =
        gfx::GetInputLayout(set->rigid[0], geometry_.vertex_buffers.data(), geometry_.vertex_buffers.size());
  }
  return true;
}

void DynamicMesh::Draw(gfx::CommandContext** context, uint32_t first, uint32_t count) {
  if (shader_set_ == nullptr || context == nullptr || *context == nullptr) return;
  Record(**context, first, count, context);
}

void DynamicMesh::DrawWithStates(gfx::CommandContext** context, uint32_t first, uint32_t count,
                                 const gfx::ConstantBuffer* view, const gfx::BlendStateSlot* blend,
                                 const gfx::DepthStencilStateSlot* depth, const gfx::RasterizerStateSlot* raster) {
  if (shader_set_ == nullptr || context == nullptr || *context == nullptr) return;
  gfx::CommandContext& c = **context;
  if (blend != nullptr) c.SetBlendState(blend);
  if (depth != nullptr) c.SetDepthStencilState(depth, 0);
  if (raster != nullptr) c.SetRasterizerState(raster);
  if (view != nullptr) c.SetVSConstantBuffers(0, *view);
  Record(c, first, count, context);
}

void DynamicMesh::Record(gfx::CommandContext& c, uint32_t first, uint32_t count, gfx::CommandContext** slot) {
  const DynamicGeometryBuffer& g = geometry_;
  if (g.vertex_buffers.empty() || g.input_layouts[0] == nullptr) return;
  if (count == 0) {
    // A first vertex at or past the published count draws nothing (never a huge range).
    const uint32_t written = g.halves[g.read_half()].draw_count;
    count = written > first ? written - first : 0;
    if (count == 0) return;
  }
  uint64_t first_index = first, index_count = count;
  if (g.topology == DynamicGeometryBuffer::kQuads) {
    first_index = first_index * 3 / 2;
    index_count = index_count * 3 / 2;
  }
  if (first_index >= g.max_indices) return;
  index_count = std::min<uint64_t>(index_count, g.max_indices - first_index);
  material_.Upload(slot, constant_buffer_name_);
  c.SetGraphicsShader(shader_set_->rigid[0]);
  c.SetPrimitiveTopology(g.primitive_kind);
  c.SetInputLayout(g.input_layouts[0]);
  gfx::BindInputLayoutStreams(c, *g.input_layouts[0], g.vertex_buffers.data());
  c.SetIndexBuffer(g.index_buffer);
  c.SetVSConstantBuffers(kMaterialSlot, material_.buffer);
  c.SetPSConstantBuffers(kMaterialSlot, material_.buffer);
  c.SetPSSamplers(0, &gfx::SamplerPointClamp);
  for (uint32_t i = 0; i < 3 && textures[i] != nullptr; ++i) c.SetPSShaderResources(i, *textures[i]);
  c.DrawIndexed(static_cast<uint32_t>(first_index), static_cast<uint32_t>(index_count));
}

void DynamicMesh::PrepareFrame(gfx::CommandContext** context) {
  if (shader_set_ == nullptr || context == nullptr || *context == nullptr) return;
  geometry_.Swap();
  material_.Upload(context, constant_buffer_name_);
  geometry_.Upload(context);
}

void DynamicMesh::Release() {
  geometry_.Release();
  shader_set_ = nullptr;
}

DynamicMeshComponent::DynamicMeshComponent() {
  primitives = &info_;
  primitive_count = 1;
}

DynamicMeshComponent::~DynamicMeshComponent() { Release(); }

void DynamicMeshComponent::Create(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count,
                                  uint32_t format, uint32_t flags, memory::AllocatorBase* alloc) {
  allocator = alloc;
  creation_allocator = alloc;
  Setup(shader_set_id, topology, primitive_count, format, flags, alloc, 1, nullptr, 0, false);
}

void DynamicMeshComponent::Setup(uint32_t shader_set_id, uint32_t topology, uint32_t primitive_count,
                                 uint32_t format, uint32_t flags, memory::AllocatorBase* alloc, uint8_t lod_count,
                                 const float* lod_distances, uint32_t distance_count, bool cull_beyond_last) {
  Release();
  allocator = alloc != nullptr ? alloc : memory::GlobalAllocator();
  ShaderSet* set = FindShaderSet(shader_set_id);
  material_.id = 0;
  material_.uses_constants = &uses_material_constants;
  material_.BindShaderSet(set);
  if (set != nullptr && set->kind() == 3) std::fill(material_.constants.data.values, material_.constants.data.values + 7, 1.0f);
  geometry_.Create(topology, primitive_count, format, flags, allocator);
  if (set != nullptr && !geometry_.vertex_buffers.empty()) {
    const uint32_t n = geometry_.vertex_buffers.size();
    if (!set->rigid.empty() && set->rigid[0].vertex != nullptr)
      geometry_.input_layouts[0] = gfx::GetInputLayout(set->rigid[0], geometry_.vertex_buffers.data(), n);
    if (set->rigid.size() > 2 && set->rigid[2].vertex != nullptr)
      geometry_.input_layouts[1] = gfx::GetInputLayout(set->rigid[2], geometry_.vertex_buffers.data(), n);
  }
  lod_blocks_.Reset(std::clamp<uint32_t>(lod_count, 1, kMaxLods), allocator);
  local_bounds = kEmptyBox;
  InitLods(lod_count, lod_distances, distance_count, cull_beyond_last);
  this->flags |= kSharedWorldBounds;  // group flags, not the creation flags
  item_.Setup(&geometry_, 0, 0, &info_, nullptr, &material_, local_bounds, lod_blocks_.data());
}

void DynamicMeshComponent::UpdateConstants(gfx::CommandContext** context) {
  if (current_lod < lod_blocks_.size()) lod_blocks_[current_lod].Upload(context, kLodParametersId);
  material_.UpdateConstants(context);
  geometry_.Upload(context);
  MeshObjectGroup::UpdateConstants(context);
}

void DynamicMeshComponent::Release() {
  geometry_.Release();
  info_.buffer.Release();
  info_.created = 0;
  lod_blocks_.Release();
}

}  // namespace qor::gfxt
