#include "renderer/lighting/clustered_shading.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/math_operations.h"
#include "renderer/shadow/local_light_shadows.h"
#include "scene/nodes/draw_packet.h"
#include "scene/lights/light_sectors.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

uint32_t CeilDiv(uint32_t a, uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

using qor::gfxt::LocalLight;

// The light record keeps the packed record's tail (colour, direction, cone scale and
// offset) and the bounds (sphere centre, radius) as runs in the same order, so each is
// one block copy.
constexpr size_t kPackedTailBytes = sizeof(PackedLocalLight) - offsetof(PackedLocalLight, colour);
static_assert(offsetof(PackedLocalLight, direction) == offsetof(PackedLocalLight, colour) + 12);
static_assert(offsetof(PackedLocalLight, spot_scale) == offsetof(PackedLocalLight, colour) + 24);
static_assert(offsetof(PackedLocalLight, spot_offset) == offsetof(PackedLocalLight, colour) + 28);
static_assert(kPackedTailBytes == 32);
static_assert(offsetof(LocalLight, direction) == offsetof(LocalLight, radiant_colour) + 12);
static_assert(offsetof(LocalLight, cone_scale) == offsetof(LocalLight, radiant_colour) + 24);
static_assert(offsetof(LocalLight, cone_offset) == offsetof(LocalLight, radiant_colour) + 28);
static_assert(offsetof(LocalLight, sphere_radius) == offsetof(LocalLight, sphere_centre) + 12);

// FloatToHalf with the usual case, a range that is a normal half, done inline; zeros,
// denormals, overflow, infinity and NaN take FloatToHalf itself.
inline uint16_t RangeToHalf(float range) {
  uint32_t bits;
  std::memcpy(&bits, &range, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  if (exponent - 113u < 30u) {
    // Rebias the exponent (127 to 15) and truncate the mantissa to 10 bits.
    return static_cast<uint16_t>(((bits >> 16) & 0x8000u) | (((bits >> 13) & 0x3FFFFu) - (112u << 10)));
  }
  uint16_t half;
  FloatToHalf(&half, range);
  return half;
}

inline void Pack(const LocalLight& light, uint16_t shadow_slot, PackedLocalLight& out) {
  std::memcpy(out.position, light.position, sizeof out.position);
  out.range = RangeToHalf(light.range);
  out.shadow_slot = shadow_slot;
  std::memcpy(reinterpret_cast<std::byte*>(&out) + offsetof(PackedLocalLight, colour),
              reinterpret_cast<const std::byte*>(&light) + offsetof(LocalLight, radiant_colour), kPackedTailBytes);
}

// Packs both light buffers and selects the shadowed lights in one pass over the light
// records: the pass gathers the casters in list order (the only lights the selection
// keeps), the selection then reads records already in cache, and the casters' slots are
// written into their packed records afterwards.
void PackLightsAndSelectShadows(const LocalLight* const* lights, uint32_t n, const float eye[3],
                                PackedLocalLight* packed, LocalLightBounds* bounds) {
  // Module work arrays, like the rest of the module's state used on the rendering thread only.
  static const LocalLight* casters[kMaxClusterLights];
  static uint16_t caster_index[kMaxClusterLights];
  uint32_t caster_count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const LocalLight& l = *lights[i];
    Pack(l, kNoShadowSlot, packed[i]);
    std::memcpy(&bounds[i], reinterpret_cast<const std::byte*>(&l) + offsetof(LocalLight, sphere_centre),
                sizeof(LocalLightBounds));
    casters[caster_count] = &l;
    caster_index[caster_count] = static_cast<uint16_t>(i);
    caster_count += l.flag != 0 ? 1 : 0;
  }
  SelectShadowedLocalLights(casters, caster_count, eye);
  for (uint32_t c = 0; c < caster_count; ++c) packed[caster_index[c]].shadow_slot = ShadowSlotFor(casters[c]);
}

// The frame's scaled render size (at least 1 x 1).
void RenderSize(float out[2]) {
  const qor::gfxt::ViewParameters& p = Renderer().view.constants.data();
  out[0] = std::max(p.scaled_size[0], 1.0f);
  out[1] = std::max(p.scaled_size[1], 1.0f);
}

void FillConstants(uint32_t light_count) {
  const ClusteredShading& s = GetClusteredShading();
  RendererState& r = Renderer();
  const qor::gfxt::ViewParameters& p = r.view.constants.data();
  ClusteredShadingConstants& c = ClusteredShadingBuffer().data();
  std::copy(s.counts, s.counts + 3, c.cluster_counts);
  c.light_count = light_count;
  c.inverse_projection[0] = p.projection[0][0] != 0.0f ? 1.0f / p.projection[0][0] : 0.0f;
  c.inverse_projection[1] = p.projection[1][1] != 0.0f ? 1.0f / p.projection[1][1] : 0.0f;
  c.near_z = r.frame_camera != nullptr ? r.frame_camera->near_z : r.render_camera.near_z;
  c.far_z = kClusterFarDistance;
  std::memcpy(c.view, p.view, sizeof c.view);
  float size[2];
  RenderSize(size);
  for (int i = 0; i < 2; ++i) {
    c.tile_uv[i] = static_cast<float>(s.tile[i]) / size[i];
    c.tile_ndc[i] = 2.0f * static_cast<float>(s.tile[i]) / size[i];
  }
}

void WriteClusterConstants(DeferredLightingConstants& c) {
  const ClusteredShading& s = GetClusteredShading();
  const ClusteredShadingConstants& k = ClusteredShadingBuffer().data();
  c.cluster_near = k.near_z;
  c.cluster_far = kClusterFarDistance;
  std::copy(s.counts, s.counts + 3, c.cluster_counts);
  c.local_light_count = s.light_count;
  const uint32_t shadow_size = GetLocalShadows().size;
  c.local_shadow_texel = shadow_size != 0 ? 1.0f / static_cast<float>(shadow_size) : 0.0f;
}

}  // namespace

ClusteredShading& GetClusteredShading() {
  static ClusteredShading state;
  return state;
}

qor::gfxt::RendererConstantBuffer<ClusteredShadingConstants>& ClusteredShadingBuffer() {
  static qor::gfxt::RendererConstantBuffer<ClusteredShadingConstants> buffer("ClusteredShadingConstants");
  return buffer;
}

float ClusterSliceDepth(uint32_t k, float near_z) {
  const float f = static_cast<float>(k) / static_cast<float>(kClusterSlices);
  return near_z + (kClusterFarDistance - near_z) * f * f;
}

void PackLocalLight(const qor::gfxt::LocalLight& light, uint16_t shadow_slot, PackedLocalLight& out) {
  Pack(light, shadow_slot, out);
}

void CreateClusteredShading(uint32_t shadow_quality, qor::memory::AllocatorBase* allocator) {
  ClusteredShading& s = GetClusteredShading();
  s.counts[0] = s.counts[1] = s.counts[2] = 0;
  s.tile[0] = s.tile[1] = 0;
  s.light_count = 0;
  s.shadow_quality = shadow_quality;
  qor::gfxt::InitializeLightSectors(allocator);
  s.gather_distance = kClusterFarDistance;
  Renderer().sun = StartupSunRecord();
  s.lights.Create(sizeof(PackedLocalLight), kMaxClusterLights, qor::gfx::kBufferDynamic, 0, 0, nullptr);
  s.bounds.Create(sizeof(LocalLightBounds), kMaxClusterLights, qor::gfx::kBufferDynamic, 0, 0, nullptr);
  s.assign = qor::gfxt::FindComputeShader(kClusterLightAssignId);
  ResetShadowSlotMap();
  CreateLocalLightShadowMaps(shadow_quality);
}

void CreateClusterGrid(uint32_t width, uint32_t height, uint32_t tile_width, uint32_t tile_height) {
  ClusteredShading& s = GetClusteredShading();
  s.tile[0] = tile_width;
  s.tile[1] = tile_height;
  s.counts[0] = CeilDiv(width, tile_width);
  s.counts[1] = CeilDiv(height, tile_height);
  s.counts[2] = kClusterSlices;
  s.block_mask.Release();
  s.light_mask.Release();
  const uint32_t clusters = s.counts[0] * s.counts[1] * s.counts[2];
  if (clusters == 0) return;
  s.block_mask.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR8Uint), clusters, qor::gfx::kBufferDefault, 1,
                      nullptr);
  s.light_mask.Create(qor::gfx::DxgiToEngineFormat(host::gpu::Format::kR32G32Uint), clusters * 8,
                      qor::gfx::kBufferDefault, 1, nullptr);
}

void UpdateClusteredLightList(qor::gfx::CommandContext** context, const qor::gfxt::LocalLight* const* lights,
                              uint32_t count) {
  static_assert(kMaxClusterLights <= kMaxShadowCandidates && kMaxClusterLights <= 0x10000);
  ClusteredShading& s = GetClusteredShading();
  const uint32_t n = std::min(count, kMaxClusterLights);
  float eye[3];
  {
    const RendererState& r = Renderer();
    qor::gfxt::CameraEye(r.frame_camera != nullptr ? *r.frame_camera : r.render_camera, eye);
  }
  s.light_count = n;
  bool selected = false;
  if (n != 0 && s.lights.resource != nullptr && s.bounds.resource != nullptr) {
    auto* packed = static_cast<PackedLocalLight*>(qor::gfx::MapBuffer(s.lights, context));
    auto* bounds = static_cast<LocalLightBounds*>(qor::gfx::MapBuffer(s.bounds, context));
    if (packed != nullptr && bounds != nullptr) {
      PackLightsAndSelectShadows(lights, n, eye, packed, bounds);
      selected = true;
    }
    qor::gfx::UnmapBuffer(s.lights, context);
    qor::gfx::UnmapBuffer(s.bounds, context);
  }
  if (!selected) SelectShadowedLocalLights(lights, n, eye);
  FillConstants(n);
  ClusteredShadingBuffer().Upload(context);
  DispatchClusterLightAssign(context);
}

void UpdateClusteredLights(qor::gfx::CommandContext** context) {
  const RendererState& r = Renderer();
  const qor::gfxt::CameraView& view = r.frame_camera != nullptr ? *r.frame_camera : r.render_camera;
  const qor::gfxt::GatheredLights gathered = qor::gfxt::GatherVisibleLights(view);
  UpdateClusteredLightList(context, gathered.lights, gathered.count);
}

void DispatchClusterLightAssign(qor::gfx::CommandContext** context) {
  ClusteredShading& s = GetClusteredShading();
  if (s.assign == nullptr || context == nullptr || *context == nullptr || s.block_mask.resource == nullptr) return;
  qor::gfx::CommandContext& c = **context;
  float size[2];
  RenderSize(size);
  c.SetComputeShader(*s.assign);
  c.SetCSUnorderedAccessViews(0, s.block_mask, 0xFFFFFFFFu);
  c.SetCSUnorderedAccessViews(1, s.light_mask, 0xFFFFFFFFu);
  c.SetCSShaderResources(0, s.bounds);
  c.SetCSConstantBuffers(0, ClusteredShadingBuffer().buffer());
  const auto groups = [](float v, uint32_t tile) {
    const uint32_t pixels = static_cast<uint32_t>(v + 0.5f);
    return CeilDiv(pixels, tile == 0 ? 64 : tile);
  };
  c.Dispatch(groups(size[0], s.tile[0]), groups(size[1], s.tile[1]), kClusterSlices / 16);
  c.UnbindCSUnorderedAccess(0, 2);
  c.UnbindCSResources(0, 1);
}

void ReleaseClusteredShading() {
  ClusteredShading& s = GetClusteredShading();
  s.lights.Release();
  s.bounds.Release();
  s.block_mask.Release();
  s.light_mask.Release();
  ClusteredShadingBuffer().Release();
  s.assign = nullptr;
  s.light_count = 0;
  ReleaseLocalLightShadows();
  qor::gfxt::ReleaseLightSectors();
}

void RegisterClusteredShadingHooks() { RegisterLightingConstantsWriter(kClusterConstantsSlot, &WriteClusterConstants); }

}  // namespace mirra
