#pragma once
// GPU-driven culling of the mesh passes. Node occlusion: the box of every node of the
// main view's material lists is tested against the depth pyramid into one 20-byte
// indirect draw record per node, which the G-buffer and pre-pass draws read. Clustered
// instances: once per frame a level is chosen per instance and instances are counted per
// level and view; then per view (main and each cascade) the visible instances of each
// level are compacted and the indirect arguments of each level's draw items written.
// Every dispatch runs 64 threads per group along x. All of it records on the render task
// thread into the immediate context.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/constant_buffers.h"
#include "renderer/resources/scene_view.h"
#include "scene/nodes/rendering_object.h"

namespace mirra {

// Program ids of the compute table, by role and batch size.
inline constexpr uint32_t kNodeOcclusionProgram = 0xA7694E14;
inline constexpr uint32_t kCalcLodPrograms[3] = {0xE6765AED, 0x7F7F0B57, 0x08783BC1};
inline constexpr uint32_t kClearCountersProgram = 0x7FEAEDB8;
inline constexpr uint32_t kCountCascadeProgram = 0x152B5EF6;
inline constexpr uint32_t kFinishCountsProgram = 0x9B81CA46;
inline constexpr uint32_t kFrustumCullPrograms[7] = {0x847244BC, 0x1D7B1506, 0x6A7C2590, 0xF418B033,
                                                     0x831F80A5, 0x1A16D11F, 0x6D11E189};
inline constexpr uint32_t kOcclusionCullPrograms[7] = {0xA8EAF60E, 0x31E3A7B4, 0x46E49722, 0xD8800281,
                                                       0xAF873217, 0x368E63AD, 0x4189533B};
inline constexpr uint32_t kLevelOffsetPrograms[4] = {0xC4BB171C, 0x5DB246A6, 0x2AB57630, 0xB4D1E393};
inline constexpr uint32_t kIndirectArgPrograms[8] = {0xAE5F2C8E, 0x37567D34, 0x40514DA2, 0xDE35D801,
                                                     0xA932E897, 0x303BB92D, 0x473C89BB, 0xD783942A};
inline constexpr uint32_t kCullProgramCount = 33;

inline constexpr uint32_t kCullGroupSize = 64;
inline constexpr uint32_t kCountersPerView = 48;
inline constexpr uint32_t kMaxClusterLevels = 8;
inline constexpr uint32_t kLodBatch = 3;
inline constexpr uint32_t kCullBatch = 7;
inline constexpr uint32_t kLevelOffsetBatch = 4;
inline constexpr uint32_t kIndirectBatch = 8;

// Groups along x for n work items.
inline uint32_t CullGroups(uint32_t n) { return (n + kCullGroupSize - 1) / kCullGroupSize; }

struct OcclusionBoundsRecord {
  float centre[3];
  uint32_t start_index;
  float half_extent[3];
  uint32_t index_count;
};
static_assert(sizeof(OcclusionBoundsRecord) == 32);

struct ClusterRecord {
  uint8_t constants[64];  // head of the chosen level's first item's object constants
  uint32_t highest_level;
  uint32_t level_limit;
  uint32_t levels_differ;  // highest level and level limit differ: culled beyond its last distance
  uint32_t current_level;
  uint32_t cluster_count;
  uint32_t level_values[9];  // the switch distances, bit for bit
  int32_t level_state[8];
  float cull_delay;          // seconds
  uint32_t parameter_pair[2];
  uint32_t parameters[2];
};
static_assert(sizeof(ClusterRecord) == 172);
static_assert(offsetof(ClusterRecord, highest_level) == 64);
static_assert(offsetof(ClusterRecord, level_values) == 84);
static_assert(offsetof(ClusterRecord, level_state) == 120);
static_assert(offsetof(ClusterRecord, cull_delay) == 152);
static_assert(offsetof(ClusterRecord, parameter_pair) == 156);
static_assert(offsetof(ClusterRecord, parameters) == 164);

struct OcclusionCullingParam {
  uint32_t count;
  uint32_t top_mip;
  float uv_scale[2];
  float view_size[2];
  uint32_t pad[2];
  float view_projection[4][4];
};
static_assert(sizeof(OcclusionCullingParam) == 96);
static_assert(offsetof(OcclusionCullingParam, view_size) == 16);
static_assert(offsetof(OcclusionCullingParam, view_projection) == 32);

struct CullEntry {
  uint32_t ordinal;
  uint32_t instances;
  uint32_t clusters;
  uint32_t pad;
};

struct InstanceCalcLODParam {
  float camera[3];
  float lod_factor;
  uint32_t view_count3;
  uint32_t zero;
  uint32_t pad[2];
  CullEntry entries[kLodBatch];
};
static_assert(sizeof(InstanceCalcLODParam) == 80);

struct InstanceCullingParam {
  float planes[6][4];
  float camera[3];
  float pad0;
  uint32_t view_count3;
  uint32_t view_index;
  uint32_t shadow_view;
  uint32_t pad1;
  CullEntry entries[kCullBatch];
};
static_assert(sizeof(InstanceCullingParam) == 240);
static_assert(offsetof(InstanceCullingParam, view_count3) == 112);
static_assert(offsetof(InstanceCullingParam, entries) == 128);

struct InstanceCullingIndirectParam {
  struct Entry {
    uint32_t index_count;
    uint32_t level;
    uint32_t pad[2];
  } entries[kIndirectBatch];
};
static_assert(sizeof(InstanceCullingIndirectParam) == 128);

struct InstanceClearDrawNumParam {
  uint32_t values[4];
};
static_assert(sizeof(InstanceClearDrawNumParam) == 16);

struct CountInstanceNumParameters {
  uint32_t view_count3;
  uint32_t ordinal;
  uint32_t cluster_count;
  uint32_t pad;
  struct Entry {
    uint32_t instances;
    uint32_t clusters;
    uint32_t pad[2];
  } entries[8];
};
static_assert(sizeof(CountInstanceNumParameters) == 144);

struct SetLodDrawOffsetParameters {
  uint32_t zero[8];
  uint32_t view_index;
  uint32_t ordinal;
  uint32_t view_count3;
  uint32_t batch;
};
static_assert(sizeof(SetLodDrawOffsetParameters) == 48);

struct MeshCullingState {
  qor::gfx::IndirectArgsBuffer draw_args;  // capacity in u32
  qor::gfx::StructuredBuffer occlusion_bounds;
  qor::gfx::TypedBuffer instance_counters;
  qor::gfx::StructuredBuffer cluster_records;
  qor::gfx::ComputeShader* node_occlusion = nullptr;
  qor::gfx::ComputeShader* calc_lod[kLodBatch] = {};
  qor::gfx::ComputeShader* clear_counters = nullptr;
  qor::gfx::ComputeShader* count_cascades = nullptr;
  qor::gfx::ComputeShader* finish_counts = nullptr;
  qor::gfx::ComputeShader* frustum_cull[kCullBatch] = {};
  qor::gfx::ComputeShader* occlusion_cull[kCullBatch] = {};
  qor::gfx::ComputeShader* level_offsets[kLevelOffsetBatch] = {};
  qor::gfx::ComputeShader* indirect_args[kIndirectBatch] = {};
  // The never-created resource bound where a component has no buffer.
  qor::gfx::GPUResource empty;
  qor::gfxt::RendererConstantBuffer<OcclusionCullingParam> node_params{"OcclusionCullingParam"};
  qor::gfxt::RendererConstantBuffer<OcclusionCullingParam> instance_occlusion{"OcclusionCullingParam"};
  qor::gfxt::RendererConstantBuffer<InstanceCalcLODParam> lod_params{"InstanceCalcLODParam"};
  qor::gfxt::RendererConstantBuffer<InstanceCullingParam> cull_params{"InstanceCullingParam"};
  qor::gfxt::RendererConstantBuffer<InstanceCullingIndirectParam> indirect_params{"InstanceCullingIndirectParam"};
  qor::gfxt::RendererConstantBuffer<InstanceClearDrawNumParam> clear_params{"InstanceClearDrawNumParam"};
  qor::gfxt::RendererConstantBuffer<CountInstanceNumParameters> count_params{"CountInstanceNumParameters"};
  qor::gfxt::RendererConstantBuffer<SetLodDrawOffsetParameters> offset_params{"SetLodDrawOffsetParameters"};
};

MeshCullingState& GetMeshCulling();

// Looks up the 33 programs (a missing id leaves a null program).
void InitMeshCulling();
// Releases the four buffers and the constant buffers.
void ReleaseMeshCulling();

// The element count a growing occlusion buffer is re-made with for `needed` elements
// when it holds `capacity`: max(n + n / 2, 2c, 1024); `capacity` itself when it suffices.
uint32_t GrownOcclusionCapacity(uint32_t needed, uint32_t capacity);
// Components' worth the clustered-instance buffers are re-made with: max(10, 1.5 N).
uint32_t GrownComponentCapacity(uint32_t components);

// The level a component's cluster record and level calculation use: the highest level
// 255 or past the eight state bytes, or a state byte of -1 before any other byte, skips
// the component (-1); 1s are passed over and the first other byte is the level; all 1s
// give 1.
int32_t ClusterLevelOf(const qor::gfxt::RenderingObjectGroup& component);

void FillOcclusionCullingParam(OcclusionCullingParam& record, uint32_t count, const qor::gfxt::SceneView& view,
                               const qor::gfx::PixelBuffer& texture, bool use_previous);

// Uploads the bounds of lists 5, 7, 6, 8 and 9 once per frame (numbering every node's
// draw slot), then tests them all against `depth` and sets the frame's occlusion results.
void RunMeshOcclusionCulling(qor::gfx::CommandContext** context, const qor::gfx::PixelBuffer& depth,
                             bool use_previous);
// Once per frame: counters cleared, cluster records written, levels chosen, cascade
// instances counted, counts finished.
void UpdateClusterInstanceLod(qor::gfx::CommandContext** context, uint32_t cascade_count, float lod_factor);
// Per view: instances culled and compacted, per-level offsets and the items' indirect
// arguments written. `depth` null culls by the frustum only.
void CullClusterInstances(qor::gfx::CommandContext** context, const qor::gfxt::SceneView& view, uint32_t view_index,
                          uint32_t view_count, const qor::gfx::PixelBuffer* depth, bool shadow_view);

}  // namespace mirra
