#include "renderer/culling/mesh_culling.h"

#include <algorithm>
#include <cstring>

#include "graphics_device/device_binding.h"
#include "graphics_device/handle_slots.h"
#include "graphics_device/pixel_format.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/batch_list.h"
#include "renderer/mesh/mesh_draw_bodies.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/nodes/draw_packet.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
using Component = gfxt::RenderingObjectGroup;

constexpr uint32_t kHiddenCounterKept = 0xFFFFFFFFu;
constexpr uint32_t kLargestFloatBits = 0x7F7FFFFFu;
constexpr uint32_t kOcclusionListOrder[5] = {kOpaqueList, kOpaqueMode2List, kLateOpaqueList, kLateOpaqueMode2List,
                                             kBlendedGBufferList};

void FindAll(gfx::ComputeShader** out, const uint32_t* ids, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = gfxt::FindComputeShader(ids[i]);
}

void Bind(gfx::CommandContext& c, gfx::ComputeShader* shader) {
  // A program missing from the compute table binds nothing; its dispatch does nothing.
  if (shader != nullptr) c.SetComputeShader(*shader);
}

void BindUav(gfx::CommandContext& c, uint32_t slot, const gfx::GPUResource* r) {
  c.SetCSUnorderedAccessViews(slot, r != nullptr ? *r : GetMeshCulling().empty, kHiddenCounterKept);
}

void BindSrv(gfx::CommandContext& c, uint32_t slot, const gfx::GPUResource* r) {
  c.SetCSShaderResources(slot, r != nullptr ? *r : GetMeshCulling().empty);
}

struct ComponentList {
  Component* const* items = nullptr;
  uint32_t count = 0;
};

ComponentList Components() {
  const gfxt::SceneGraph* graph = Renderer().scene_graph;
  if (graph == nullptr) return {};
  const gfxt::SceneGraph::ObjectList l = graph->GetInstancedObjects();
  return {l.objects, l.count};
}

// A level a component may address: its highest level within the eight state bytes.
bool LevelsUsable(const Component& c) { return c.max_lod < kMaxClusterLevels; }

void CopyMatrix(const float (&from)[4][4], float (&to)[4][4]) { std::memcpy(to, from, sizeof to); }

void WriteClusterRecord(Component& component, int32_t level, ClusterRecord& r) {
  std::memset(&r, 0, sizeof r);
  const gfxt::ItemSpan items = component.GetLodItems(static_cast<uint8_t>(level));
  if (items.count != 0 && items.items[0].primitive != nullptr) {
    std::memcpy(r.constants, &items.items[0].primitive->data, sizeof r.constants);
  }
  r.highest_level = component.max_lod;
  r.level_limit = component.lod_limit;
  r.levels_differ = component.max_lod != component.lod_limit ? 1 : 0;
  r.current_level = component.current_lod;
  r.cluster_count = component.GetClusterCount();
  std::memcpy(r.level_values, component.distances, sizeof r.level_values);
  if (component.max_lod + 1u < 9) r.level_values[component.max_lod + 1u] = kLargestFloatBits;
  for (uint32_t i = 0; i < kMaxClusterLevels; ++i) r.level_state[i] = static_cast<int8_t>(component.ready[i]);
  r.cull_delay = component.GetCullDelay() / 1000.0f;
  if (auto* ci = dynamic_cast<gfxt::ClusterInstanceStaticMeshComponent*>(&component)) {
    std::memcpy(r.parameter_pair, ci->gpu_parameters, sizeof r.parameter_pair);
    r.parameters[0] = ci->gpu_parameters[2];
    r.parameters[1] = ci->gpu_parameters[3];
  }
}

// Re-makes a counter or record buffer when its bytes do not exceed what is needed.
template <class Make>
void GrowComponentBuffer(gfx::GPUResource& buffer, uint64_t needed_bytes, uint32_t components, Make make) {
  if (buffer.resource != nullptr && buffer.byte_size > needed_bytes) return;
  buffer.Release();
  make(GrownComponentCapacity(components));
}

}  // namespace

MeshCullingState& GetMeshCulling() {
  static MeshCullingState state;
  return state;
}

void InitMeshCulling() {
  MeshCullingState& s = GetMeshCulling();
  s.node_occlusion = gfxt::FindComputeShader(kNodeOcclusionProgram);
  FindAll(s.calc_lod, kCalcLodPrograms, kLodBatch);
  s.clear_counters = gfxt::FindComputeShader(kClearCountersProgram);
  s.count_cascades = gfxt::FindComputeShader(kCountCascadeProgram);
  s.finish_counts = gfxt::FindComputeShader(kFinishCountsProgram);
  FindAll(s.frustum_cull, kFrustumCullPrograms, kCullBatch);
  FindAll(s.occlusion_cull, kOcclusionCullPrograms, kCullBatch);
  FindAll(s.level_offsets, kLevelOffsetPrograms, kLevelOffsetBatch);
  FindAll(s.indirect_args, kIndirectArgPrograms, kIndirectBatch);
}

void ReleaseMeshCulling() {
  MeshCullingState& s = GetMeshCulling();
  s.draw_args.Release();
  s.draw_args.element_count = 0;
  s.occlusion_bounds.Release();
  s.occlusion_bounds.element_count = 0;
  s.instance_counters.Release();
  s.cluster_records.Release();
  s.node_params.Release();
  s.instance_occlusion.Release();
  s.lod_params.Release();
  s.cull_params.Release();
  s.indirect_params.Release();
  s.clear_params.Release();
  s.count_params.Release();
  s.offset_params.Release();
  MeshOcclusionState& o = GetMeshPassState().occlusion;
  o = {};
}

uint32_t GrownOcclusionCapacity(uint32_t needed, uint32_t capacity) {
  if (needed < capacity) return capacity;
  const uint64_t grown = std::max({uint64_t{needed} + needed / 2, uint64_t{capacity} * 2, uint64_t{1024}});
  return static_cast<uint32_t>(std::min<uint64_t>(grown, 0xFFFFFFFFu));
}

uint32_t GrownComponentCapacity(uint32_t components) {
  return static_cast<uint32_t>(std::max(10.0, 1.5 * static_cast<double>(components)));
}

int32_t ClusterLevelOf(const Component& component) {
  if (!LevelsUsable(component)) return -1;
  for (uint32_t l = 0; l <= component.max_lod; ++l) {
    const int8_t state = static_cast<int8_t>(component.ready[l]);
    if (state == 1) continue;
    if (state == -1) return -1;
    return state;
  }
  return 1;
}

void FillOcclusionCullingParam(OcclusionCullingParam& record, uint32_t count, const gfxt::SceneView& view,
                               const gfx::PixelBuffer& texture, bool use_previous) {
  record = {};
  record.count = count;
  record.top_mip = texture.mip_count != 0 ? texture.mip_count - 1 : 0;
  const int32_t* size = use_previous ? view.previous_scaled_size : view.scaled_size;
  const int32_t w = size[0] / 16, h = size[1] / 16;
  record.uv_scale[0] = texture.width != 0 ? static_cast<float>(w) / static_cast<float>(texture.width) : 0.0f;
  record.uv_scale[1] = texture.height != 0 ? static_cast<float>(h) / static_cast<float>(texture.height) : 0.0f;
  record.view_size[0] = static_cast<float>(w);
  record.view_size[1] = static_cast<float>(h);
  const gfxt::ViewParameters& p = const_cast<gfxt::SceneView&>(view).constants.data();
  CopyMatrix(use_previous ? p.previous_view_projection : p.view_projection, record.view_projection);
}

void RunMeshOcclusionCulling(gfx::CommandContext** context, const gfx::PixelBuffer& depth, bool use_previous) {
  if (context == nullptr || *context == nullptr) return;
  MeshCullingState& s = GetMeshCulling();
  MeshPassState& m = GetMeshPassState();
  MeshOcclusionState& o = m.occlusion;
  if (o.bounds_uploaded == 0) {
    uint64_t total = 0;
    for (uint32_t list : kOcclusionListOrder) total += m.lists[list].total_count;
    // Every node's 20-byte record must stay addressable by a 32-bit draw offset.
    if (total > 0xFFFFFFFFu / kIndirectRecordBytes) return;
    const uint32_t n = static_cast<uint32_t>(total);
    if (n != 0) {
      if (n >= s.occlusion_bounds.element_count || s.occlusion_bounds.resource == nullptr) {
        const uint32_t grown = GrownOcclusionCapacity(n, s.occlusion_bounds.element_count);
        s.occlusion_bounds.Release();
        s.occlusion_bounds.Create(sizeof(OcclusionBoundsRecord), grown, gfx::kBufferDynamic, 0, 0, nullptr);
      }
      if (5 * n >= s.draw_args.element_count || s.draw_args.resource == nullptr) {
        const uint32_t grown = GrownOcclusionCapacity(5 * n, s.draw_args.element_count);
        s.draw_args.Release();
        s.draw_args.Create(grown, nullptr);
      }
      // The walk writes each record straight into the one map of the buffer: a staging
      // copy would only be copied again.
      auto* records = static_cast<OcclusionBoundsRecord*>(gfx::MapBuffer(s.occlusion_bounds, context));
      if (records == nullptr) return;
      uint32_t i = 0;
      for (uint32_t list : kOcclusionListOrder) {
        WalkBatchTree(m.lists[list].root.first_child, [&](RenderBatchClusterNode* node) {
          if (i >= n) return;
          OcclusionBoundsRecord& r = records[i];
          const gfxt::CallableRenderingObject* item = node->packet != nullptr ? node->packet->item : nullptr;
          if (item != nullptr) {
            for (int a = 0; a < 3; ++a) {
              r.centre[a] = (item->world_bounds.min[a] + item->world_bounds.max[a]) / 2.0f;
              r.half_extent[a] = item->world_bounds.max[a] - r.centre[a];
            }
            r.start_index = item->start_index;
            r.index_count = item->index_count;
          } else {
            r = {};
          }
          node->draw_slot = i++;
        });
      }
      gfx::UnmapBuffer(s.occlusion_bounds, context);
    }
    o.node_count = n;
    o.bounds_uploaded = 1;
  }
  if (o.node_count == 0) return;
  FillOcclusionCullingParam(s.node_params.data(), o.node_count, Renderer().view, depth, use_previous);
  s.node_params.Upload(context);
  gfx::CommandContext& c = **context;
  Bind(c, s.node_occlusion);
  c.SetCSUnorderedAccessViews(0, s.draw_args, kHiddenCounterKept);
  c.SetCSShaderResources(0, s.occlusion_bounds);
  c.SetCSShaderResources(1, depth);
  c.SetCSSamplers(0, &gfx::SamplerPointClamp);
  c.SetCSConstantBuffers(0, s.node_params.buffer());
  c.Dispatch(CullGroups(o.node_count), 1, 1);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 2);
  o.draw_args = &s.draw_args;
  o.occlusion_valid = 1;
}

void UpdateClusterInstanceLod(gfx::CommandContext** context, uint32_t cascade_count, float lod_factor) {
  if (context == nullptr || *context == nullptr) return;
  MeshCullingState& s = GetMeshCulling();
  gfx::CommandContext& c = **context;
  const ComponentList list = Components();
  const uint32_t n = list.count;
  const uint32_t views = cascade_count + 1;
  const uint64_t counters = uint64_t{n} * views * kCountersPerView;
  if (counters > 0xFFFFFFFFu / 16) return;

  GrowComponentBuffer(s.instance_counters, counters * 4, n, [&](uint32_t capacity) {
    s.instance_counters.Create(gfx::DxgiToEngineFormat(host::gpu::Format::kR32Uint),
                               capacity * views * kCountersPerView, gfx::kBufferDefault, 1, nullptr);
  });
  GrowComponentBuffer(s.cluster_records, uint64_t{n} * sizeof(ClusterRecord), n, [&](uint32_t capacity) {
    s.cluster_records.Create(sizeof(ClusterRecord), capacity, gfx::kBufferDynamic, 0, 0, nullptr);
  });

  if (counters != 0) {
    s.clear_params.data() = {{static_cast<uint32_t>(counters), 0, 0, 0}};
    s.clear_params.Upload(context);
    Bind(c, s.clear_counters);
    c.SetCSUnorderedAccessViews(0, s.instance_counters, kHiddenCounterKept);
    c.SetCSConstantBuffers(0, s.clear_params.buffer());
    c.Dispatch(CullGroups(static_cast<uint32_t>(counters)), 1, 1);
    c.UnbindCSUnorderedAccess(0, 1);

    auto* records = static_cast<ClusterRecord*>(gfx::MapBuffer(s.cluster_records, context));
    if (records != nullptr) {
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t level = ClusterLevelOf(*list.items[i]);
        if (level >= 0) WriteClusterRecord(*list.items[i], level, records[i]);
      }
    }
    gfx::UnmapBuffer(s.cluster_records, context);
  }

  bool any = false;
  for (uint32_t i = 0; i < n && !any; ++i) any = list.items[i]->GetVisibleInstanceCount(0) != 0;
  if (!any) return;

  // Level calculation, three components per dispatch.
  InstanceCalcLODParam& lod = s.lod_params.data();
  lod = {};
  const gfxt::SceneView& main = Renderer().view;
  if (main.camera != nullptr) gfxt::CameraEye(*main.camera, lod.camera);
  lod.lod_factor = lod_factor;
  lod.view_count3 = views * 3;
  uint32_t k = 0, largest = 0;
  const auto flush_lod = [&] {
    if (k == 0) return;
    s.lod_params.Upload(context);
    Bind(c, s.calc_lod[k - 1]);
    c.SetCSUnorderedAccessViews(0, s.instance_counters, kHiddenCounterKept);
    c.SetCSShaderResources(0, s.cluster_records);
    c.SetCSConstantBuffers(0, s.lod_params.buffer());
    c.Dispatch(CullGroups(largest), k, 1);
    c.UnbindCSResources(0, k + 1);
    c.UnbindCSUnorderedAccess(0, 2 * k + 1);
    k = 0;
    largest = 0;
  };
  for (uint32_t i = 0; i < n; ++i) {
    Component& comp = *list.items[i];
    const uint32_t instances = comp.GetVisibleInstanceCount(0);
    if (instances == 0 || ClusterLevelOf(comp) < 0) continue;
    lod.entries[k] = {i, instances, comp.GetVisibleClusterCount(0), 0};
    BindUav(c, 2 * k + 1, comp.GetInstanceBuffer());
    BindUav(c, 2 * k + 2, comp.GetInstanceWorkBuffer());
    BindSrv(c, k + 1, comp.GetClusterDataBuffer());
    largest = std::max(largest, instances);
    if (++k == kLodBatch) flush_lod();
  }
  flush_lod();

  // Cascade counts per component.
  if (cascade_count > 0) {
    CountInstanceNumParameters& count = s.count_params.data();
    const uint32_t cascades = std::min<uint32_t>(cascade_count, 8);
    for (uint32_t i = 0; i < n; ++i) {
      Component& comp = *list.items[i];
      if (comp.GetVisibleInstanceCount(0) == 0) continue;
      count = {};
      uint32_t most = 0;
      for (uint32_t v = 1; v <= cascades; ++v) {
        count.entries[v - 1].instances = comp.GetVisibleInstanceCount(v);
        count.entries[v - 1].clusters = comp.GetVisibleClusterCount(v);
        most = std::max(most, count.entries[v - 1].instances);
      }
      if (most == 0) continue;
      count.view_count3 = views * 3;
      count.ordinal = i;
      count.cluster_count = comp.GetClusterCount();
      s.count_params.Upload(context);
      Bind(c, s.count_cascades);
      c.SetCSUnorderedAccessViews(0, s.instance_counters, kHiddenCounterKept);
      BindSrv(c, 0, comp.GetClusterDataBuffer());
      BindSrv(c, 1, comp.GetInstanceWorkBuffer());
      c.SetCSConstantBuffers(0, s.count_params.buffer());
      c.Dispatch(CullGroups(most), cascade_count, 1);
      c.UnbindCSResources(0, 2);
      c.UnbindCSUnorderedAccess(0, 1);
    }
  }

  s.clear_params.data() = {{n, views * 3, views, 0}};
  s.clear_params.Upload(context);
  Bind(c, s.finish_counts);
  c.SetCSUnorderedAccessViews(0, s.instance_counters, kHiddenCounterKept);
  c.SetCSConstantBuffers(0, s.clear_params.buffer());
  c.Dispatch(CullGroups(n), views, 1);
  c.UnbindCSUnorderedAccess(0, 1);
}

void CullClusterInstances(gfx::CommandContext** context, const gfxt::SceneView& view, uint32_t view_index,
                          uint32_t view_count, const gfx::PixelBuffer* depth, bool shadow_view) {
  if (context == nullptr || *context == nullptr) return;
  MeshCullingState& s = GetMeshCulling();
  gfx::CommandContext& c = **context;
  const ComponentList list = Components();
  bool any = false;
  for (uint32_t i = 0; i < list.count && !any; ++i) any = list.items[i]->GetVisibleInstanceCount(view_index) != 0;
  if (!any) return;

  InstanceCullingParam& p = s.cull_params.data();
  p = {};
  if (view.camera != nullptr) {
    for (uint32_t i = 0; i < 6; ++i) {
      const qor::math::Plane& pl = view.camera->planes[i];
      p.planes[i][0] = pl.nx;
      p.planes[i][1] = pl.ny;
      p.planes[i][2] = pl.nz;
      p.planes[i][3] = pl.d;
    }
    gfxt::CameraEye(*view.camera, p.camera);
  }
  p.view_count3 = view_count * 3;
  p.view_index = view_index;
  p.shadow_view = shadow_view ? 1 : 0;
  c.SetCSShaderResources(0, s.cluster_records);
  c.SetCSUnorderedAccessViews(0, s.instance_counters, kHiddenCounterKept);

  uint32_t base = 1;
  uint32_t params_slot = 0;
  gfx::ComputeShader* const* variants = s.frustum_cull;
  if (depth != nullptr) {
    FillOcclusionCullingParam(s.instance_occlusion.data(), 0, view, *depth, true);
    s.instance_occlusion.Upload(context);
    c.SetCSShaderResources(1, *depth);
    c.SetCSSamplers(0, &gfx::SamplerPointClamp);
    c.SetCSConstantBuffers(0, view.constants.buffer());
    c.SetCSConstantBuffers(1, s.instance_occlusion.buffer());
    base = 2;
    params_slot = 2;
    variants = s.occlusion_cull;
  }

  UnbindResourceRange(c, gfx::ShaderStage::kVertex, 0, 32);
  uint32_t k = 0, largest = 0;
  const auto flush_cull = [&] {
    if (k == 0) return;
    s.cull_params.Upload(context);
    c.SetCSConstantBuffers(params_slot, s.cull_params.buffer());
    Bind(c, variants[k - 1]);
    c.Dispatch(CullGroups(largest), k, 1);
    UnbindResourceRange(c, gfx::ShaderStage::kCompute, base, 3 * k);
    c.UnbindCSUnorderedAccess(1, k);
    k = 0;
    largest = 0;
  };
  for (uint32_t i = 0; i < list.count; ++i) {
    Component& comp = *list.items[i];
    const uint32_t instances = comp.GetVisibleInstanceCount(view_index);
    if (instances == 0) continue;
    p.entries[k] = {i, instances, comp.GetVisibleClusterCount(view_index), 0};
    BindSrv(c, base + 3 * k, comp.GetInstanceBuffer());
    BindSrv(c, base + 3 * k + 1, comp.GetClusterDataBuffer());
    BindSrv(c, base + 3 * k + 2, comp.GetInstanceWorkBuffer());
    BindUav(c, k + 1, comp.GetVisibleInstanceBuffer());
    largest = std::max(largest, instances);
    if (++k == kCullBatch) flush_cull();
  }
  flush_cull();
  c.UnbindCSResources(0, base);
  c.UnbindCSUnorderedAccess(0, 1);
  c.SetCSShaderResources(0, s.instance_counters);

  // Per-level draw offsets, four levels per dispatch. A component whose highest level
  // lies past the eight state bytes has no addressable levels and is skipped.
  SetLodDrawOffsetParameters& off = s.offset_params.data();
  for (uint32_t i = 0; i < list.count; ++i) {
    Component& comp = *list.items[i];
    if (comp.GetVisibleInstanceCount(view_index) == 0 || !LevelsUsable(comp)) continue;
    off = {};
    off.view_index = view_index;
    off.ordinal = i;
    off.view_count3 = view_count * 3;
    uint32_t j = 0;
    const auto flush_offsets = [&] {
      if (j == 0) return;
      s.offset_params.Upload(context);
      Bind(c, s.level_offsets[j - 1]);
      c.SetCSConstantBuffers(0, s.offset_params.buffer());
      c.Dispatch(j, 1, 1);
      c.UnbindCSUnorderedAccess(0, 2 * j);
      j = 0;
    };
    for (uint32_t l = 0; l <= comp.max_lod; ++l) {
      BindUav(c, 2 * j, comp.GetLodCountBuffer(static_cast<uint8_t>(l), false));
      BindUav(c, 2 * j + 1, comp.GetLodCountBuffer(static_cast<uint8_t>(l), true));
      off.batch = l / kLevelOffsetBatch;
      if (++j == kLevelOffsetBatch) flush_offsets();
    }
    flush_offsets();
  }
  c.UnbindCSResources(0, 1);

  // Indirect arguments of every item index, one buffer per level.
  for (uint32_t i = 0; i < list.count; ++i) {
    Component& comp = *list.items[i];
    if (comp.GetVisibleInstanceCount(view_index) == 0 || !LevelsUsable(comp)) continue;
    const uint32_t levels = comp.max_lod + 1u;
    uint32_t most = 0;
    for (uint32_t l = 0; l < levels; ++l) most = std::max(most, comp.GetLodItems(static_cast<uint8_t>(l)).count);
    s.clear_params.data() = {{levels, i, view_count * 3, view_index}};
    s.clear_params.Upload(context);
    for (uint32_t item = 0; item < most; ++item) {
      InstanceCullingIndirectParam& ind = s.indirect_params.data();
      ind = {};
      uint32_t j = 0;
      for (uint32_t l = 0; l < levels; ++l) {
        gfx::IndirectArgsBuffer* args = comp.GetIndirectArgs(static_cast<uint8_t>(l), item);
        if (args == nullptr) continue;
        const gfxt::ItemSpan items = comp.GetLodItems(static_cast<uint8_t>(l));
        ind.entries[j].index_count = item < items.count ? items.items[item].index_count : 0;
        ind.entries[j].level = l;
        c.SetCSUnorderedAccessViews(j, *args, kHiddenCounterKept);
        ++j;
      }
      if (j == 0) continue;
      s.indirect_params.Upload(context);
      c.SetCSShaderResources(0, s.instance_counters);
      Bind(c, s.indirect_args[j - 1]);
      c.SetCSConstantBuffers(0, s.indirect_params.buffer());
      c.SetCSConstantBuffers(1, s.clear_params.buffer());
      c.Dispatch(1, 1, 1);
      c.UnbindCSResources(0, 1);
      c.UnbindCSUnorderedAccess(0, j);
    }
  }
}

}  // namespace mirra
