#pragma once
// Clustered light assignment: the frame's visible local lights packed into two GPU
// light buffers (512 at most) and assigned to a view-space grid of 64 x 64-pixel tiles x
// 16 depth slices by one compute dispatch, which fills a block mask (one bit per 64
// lights) and a 512-bit light mask per cluster. The lighting and fog passes read them
// with "ClusteredShadingConstants". Everything runs on the rendering thread.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "renderer/resources/constant_buffers.h"
#include "runtime/memory/allocator.h"
#include "scene/lights/local_light.h"

namespace mirra {

inline constexpr uint32_t kClusterSlices = 16;
inline constexpr uint32_t kMaxClusterLights = 512;
inline constexpr float kClusterFarDistance = 200.0f;
// The assignment program's id in the compute table.
inline constexpr uint32_t kClusterLightAssignId = 0xE5D3B35A;
inline constexpr uint16_t kNoShadowSlot = 0xFFFF;
// The lighting-constants writer slot the clusters fill.
inline constexpr uint32_t kClusterConstantsSlot = 1;

struct PackedLocalLight {
  float position[3];
  uint16_t range;        // half float
  uint16_t shadow_slot;  // 0-15, kNoShadowSlot without a shadow
  float colour[3];
  float direction[3];
  float spot_scale;
  float spot_offset;
};
static_assert(sizeof(PackedLocalLight) == 48);

struct LocalLightBounds {
  float centre[3];
  float radius;
};
static_assert(sizeof(LocalLightBounds) == 16);

struct alignas(16) ClusteredShadingConstants {
  uint32_t cluster_counts[3];
  uint32_t light_count;
  float inverse_projection[2];  // 1 / projection[0][0], 1 / projection[1][1]
  float near_z;
  float far_z;
  float view[4][4];   // world to view, rows as in the view parameters
  float tile_uv[2];   // tile size / render size
  float tile_ndc[2];  // 2 x tile size / render size
};
static_assert(sizeof(ClusteredShadingConstants) == 112);
static_assert(offsetof(ClusteredShadingConstants, view) == 32);
static_assert(offsetof(ClusteredShadingConstants, tile_uv) == 96);

struct ClusteredShading {
  uint32_t counts[3] = {0, 0, 0};
  uint32_t tile[2] = {0, 0};
  uint32_t light_count = 0;
  uint32_t shadow_quality = 0;
  float gather_distance = kClusterFarDistance;
  qor::gfx::StructuredBuffer lights;  // PackedLocalLight x 512, dynamic
  qor::gfx::StructuredBuffer bounds;  // LocalLightBounds x 512, dynamic
  qor::gfx::TypedBuffer block_mask;   // R8_UINT, one per cluster
  qor::gfx::TypedBuffer light_mask;   // R32G32_UINT, eight per cluster
  qor::gfx::ComputeShader* assign = nullptr;
};

ClusteredShading& GetClusteredShading();
qor::gfxt::RendererConstantBuffer<ClusteredShadingConstants>& ClusteredShadingBuffer();

// Renderer creation: counts and tile cleared, the light sectors started, the sun's
// start-up record, the two light buffers, the assignment program looked up.
void CreateClusteredShading(uint32_t shadow_quality, qor::memory::AllocatorBase* allocator);
// Creation and every resize: the grid for the main targets' size and both cluster buffers.
void CreateClusterGrid(uint32_t width, uint32_t height, uint32_t tile_width, uint32_t tile_height);
// The frame's step: gathers the main view's visible lights and assigns them.
void UpdateClusteredLights(qor::gfx::CommandContext** context);
// The same for a given ordered light list (cut to its first 512).
void UpdateClusteredLightList(qor::gfx::CommandContext** context, const qor::gfxt::LocalLight* const* lights,
                              uint32_t count);
void DispatchClusterLightAssign(qor::gfx::CommandContext** context);
void ReleaseClusteredShading();

// View depth where slice k (0-16) starts: n + (200 - n) (k / 16)^2.
float ClusterSliceDepth(uint32_t k, float near_z);
void PackLocalLight(const qor::gfxt::LocalLight& light, uint16_t shadow_slot, PackedLocalLight& out);
void RegisterClusteredShadingHooks();

}  // namespace mirra
