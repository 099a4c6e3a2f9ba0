#include "renderer/shadow/local_light_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics_device/device_binding.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/pixel_format.h"
#include "renderer/frame/renderer_state.h"
#include "runtime/memory/allocator.h"
#include "scene/nodes/scene_graph.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;

constexpr uint32_t kSizeByQuality[5] = {0, 256, 512, 512, 1024};
constexpr float kMaxFieldOfView = 3.1241393f;
constexpr float kStraightDownTolerance = 0.0001f;
constexpr uint32_t kAlwaysDuePositions = 4;

uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

float Distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Contains(const gfxt::LocalLight* const* lights, uint32_t count, const gfxt::LocalLight* light) {
  for (uint32_t i = 0; i < count; ++i) {
    if (lights[i] == light) return true;
  }
  return false;
}

void PushFreeSlot(LocalShadowState& s, uint32_t slot) {
  if (s.free_count < kLocalShadowSlots) s.free_slots[s.free_count++] = static_cast<uint16_t>(slot);
}

void RebuildInUse(LocalShadowState& s) {
  if (s.in_use.size() < s.map.capacity()) s.in_use.Reset(s.map.capacity(), qor::memory::GlobalAllocator());
  s.in_use_count = 0;
  for (uint32_t b = 0; b < s.map.capacity() && s.in_use_count < s.in_use.size(); ++b) {
    if (s.map.state(b) == ShadowSlotMap::kUsed) s.in_use[s.in_use_count++] = &s.map.bucket(b);
  }
}

}  // namespace

uint32_t ShadowSlotMap::Home(const gfxt::LocalLight* light) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(light));
}

bool ShadowSlotMap::Reset(uint32_t capacity) {
  Release();
  capacity = PowerOfTwoAtLeast(std::max(capacity, 1u));
  if (!records_.Reset(capacity, qor::memory::GlobalAllocator()) ||
      !states_.Reset(capacity, qor::memory::GlobalAllocator())) {
    Release();
    return false;
  }
  return true;
}

void ShadowSlotMap::Release() {
  records_.Release();
  states_.Release();
  used_ = deleted_ = longest_probe_ = 0;
}

ShadowSlotRecord* ShadowSlotMap::Find(const gfxt::LocalLight* light) {
  const uint32_t n = capacity();
  if (n == 0) return nullptr;
  const uint32_t home = Home(light);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t b = (home + k) & (n - 1);
    longest_probe_ = std::max(longest_probe_, k + 1);
    if (states_[b] == kEmpty) return nullptr;
    if (states_[b] == kUsed && records_[b].light == light) return &records_[b];
  }
  return nullptr;
}

bool ShadowSlotMap::Rehash(uint32_t new_capacity) {
  qor::util::AllocatedArray<ShadowSlotRecord> old_records = std::move(records_);
  qor::util::AllocatedArray<uint8_t> old_states = std::move(states_);
  if (!records_.Reset(new_capacity, qor::memory::GlobalAllocator()) ||
      !states_.Reset(new_capacity, qor::memory::GlobalAllocator())) {
    records_ = std::move(old_records);
    states_ = std::move(old_states);
    return false;
  }
  used_ = deleted_ = 0;
  for (uint32_t b = 0; b < old_states.size(); ++b) {
    if (old_states[b] != kUsed) continue;
    ShadowSlotRecord* r = Insert(old_records[b].light);
    *r = old_records[b];
  }
  return true;
}

ShadowSlotRecord* ShadowSlotMap::Insert(const gfxt::LocalLight* light) {
  if (capacity() == 0 && !Reset(16)) return nullptr;
  // Without an empty bucket a probe for an absent light would visit every bucket; keep
  // one free by rehashing (growing when the live entries need it).
  if (used_ + deleted_ + 1 >= capacity()) {
    uint32_t next = capacity();
    while (used_ + 1 >= next) next *= 2;
    if (!Rehash(next)) return nullptr;
  }
  const uint32_t n = capacity();
  const uint32_t home = Home(light);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t b = (home + k) & (n - 1);
    longest_probe_ = std::max(longest_probe_, k + 1);
    if (states_[b] == kUsed) continue;
    if (states_[b] == kDeleted) --deleted_;
    states_[b] = kUsed;
    ++used_;
    records_[b] = ShadowSlotRecord{};
    records_[b].light = light;
    return &records_[b];
  }
  return nullptr;
}

void ShadowSlotMap::Erase(ShadowSlotRecord* record) {
  const uint32_t b = static_cast<uint32_t>(record - &records_[0]);
  if (b >= capacity() || states_[b] != kUsed) return;
  states_[b] = kDeleted;
  --used_;
  ++deleted_;
}

LocalShadowState& GetLocalShadows() {
  static LocalShadowState state;
  return state;
}

uint32_t LocalShadowMapSize(uint32_t quality) { return kSizeByQuality[quality < 5 ? quality : 4]; }

void ResetShadowSlotMap() {
  LocalShadowState& s = GetLocalShadows();
  s.map.Reset(16);
  s.free_count = 0;
  for (uint32_t i = kLocalShadowSlots; i > 0; --i) s.free_slots[s.free_count++] = static_cast<uint16_t>(i - 1);
  s.selected_count = 0;
  s.in_use_count = 0;
}

void CreateLocalLightShadowMaps(uint32_t quality) {
  LocalShadowState& s = GetLocalShadows();
  for (gfx::DepthStencilBuffer& slice : s.slices) slice.Release();
  s.depth_array.Release();
  s.quality = quality;
  s.size = LocalShadowMapSize(quality);
  // A zero-sized array is refused by the device: no maps, and no light gets a slot.
  if (s.size == 0) return;
  s.depth_array.Create(gfx::DxgiToEngineFormat(host::gpu::Format::kD16Unorm), s.size, s.size, kLocalShadowSlots, 1);
  for (uint32_t i = 0; i < kLocalShadowSlots; ++i) gfx::DepthStencilBuffer::CreateMipViews(s.slices[i], s.depth_array, i, 0);
  if (s.matrices.resource == nullptr) {
    s.matrices.Create(64, kLocalShadowSlots, gfx::kBufferDynamic, 0, 0, nullptr);
    s.matrices_dirty.store(0, std::memory_order_relaxed);
  }
}

void ReleaseLocalLightShadows() {
  LocalShadowState& s = GetLocalShadows();
  for (gfx::DepthStencilBuffer& slice : s.slices) slice.Release();
  s.depth_array.Release();
  s.matrices.Release();
  s.map.Release();
  s.in_use.Release();
  s.in_use_count = s.selected_count = s.free_count = 0;
  s.size = 0;
}

float LightSphereDistance(const gfxt::LocalLight& light, const float eye[3]) {
  return std::max(0.0f, Distance(light.sphere_centre, eye) - light.sphere_radius);
}

float LightCentreDistance(const gfxt::LocalLight& light, const float eye[3]) {
  return Distance(light.sphere_centre, eye);
}

void SelectShadowedLocalLights(const gfxt::LocalLight* const* lights, uint32_t count, const float eye[3]) {
  const uint32_t n = std::min(count, kMaxShadowCandidates);
  const gfxt::LocalLight* casters[kMaxShadowCandidates];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (lights[i] != nullptr && lights[i]->flag != 0) casters[kept++] = lights[i];
  }
  if (kept > kLocalShadowSlots) {
    SortPointers(casters, kept, [eye](const gfxt::LocalLight* a, const gfxt::LocalLight* b) {
      return LightSphereDistance(*a, eye) < LightSphereDistance(*b, eye);
    });
    kept = kLocalShadowSlots;
  }
  AssignShadowSlots(casters, kept, eye);
}

void AssignShadowSlots(const gfxt::LocalLight* const* selected, uint32_t count, const float eye[3]) {
  LocalShadowState& s = GetLocalShadows();
  if (s.map.capacity() == 0) ResetShadowSlotMap();
  count = std::min(count, kLocalShadowSlots);
  const gfxt::LocalLight* fresh[kLocalShadowSlots];
  uint32_t fresh_count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (s.map.Find(selected[i]) == nullptr) fresh[fresh_count++] = selected[i];
  }
  for (uint32_t b = 0; b < s.map.capacity(); ++b) {
    if (s.map.state(b) != ShadowSlotMap::kUsed) continue;
    ShadowSlotRecord& r = s.map.bucket(b);
    r.selected = Contains(selected, count, r.light) ? 1 : 0;
  }
  if (fresh_count != 0) {
    // Slots of unselected lights are taken back only when the new lights need them.
    uint32_t evict = fresh_count > s.free_count ? fresh_count - s.free_count : 0;
    for (uint32_t b = 0; b < s.map.capacity() && evict != 0; ++b) {
      if (s.map.state(b) != ShadowSlotMap::kUsed || s.map.bucket(b).selected != 0) continue;
      PushFreeSlot(s, s.map.bucket(b).slot);
      s.map.Erase(&s.map.bucket(b));
      --evict;
    }
    for (uint32_t i = 0; i < fresh_count && s.free_count != 0; ++i) {
      ShadowSlotRecord* r = s.map.Insert(fresh[i]);
      if (r == nullptr) break;
      r->slot = s.free_slots[--s.free_count];
      r->selected = 1;
      r->caster_stamp = 0;
    }
  }
  RebuildInUse(s);
  s.selected_count = 0;
  for (uint32_t b = 0; b < s.map.capacity() && s.selected_count < kLocalShadowSlots; ++b) {
    if (s.map.state(b) == ShadowSlotMap::kUsed && s.map.bucket(b).selected != 0) {
      s.selected[s.selected_count++] = &s.map.bucket(b);
    }
  }
  if (s.selected_count > 1) {
    SortPointers(s.selected, s.selected_count, [eye](const ShadowSlotRecord* a, const ShadowSlotRecord* b) {
      return LightCentreDistance(*a->light, eye) < LightCentreDistance(*b->light, eye);
    });
  }
}

uint16_t ShadowSlotFor(const gfxt::LocalLight* light) {
  LocalShadowState& s = GetLocalShadows();
  if (s.size == 0) return 0xFFFF;
  for (uint32_t i = 0; i < s.selected_count; ++i) {
    if (s.selected[i]->light == light) return static_cast<uint16_t>(s.selected[i]->slot);
  }
  return 0xFFFF;
}

void BuildLightCamera(const gfxt::LocalLight& light, gfxt::CameraView& camera) {
  camera.projection_kind = gfxt::CameraView::kPerspective;
  camera.projection_params[0] = std::min(2.0f * light.outer_angle, kMaxFieldOfView);
  camera.aspect = 1.0f;
  camera.near_z = 0.1f;
  camera.far_z = light.range;
  camera.view_kind = gfxt::CameraView::kLookAt;
  bool down = std::fabs(light.direction[0]) <= kStraightDownTolerance &&
              std::fabs(light.direction[1] + 1.0f) <= kStraightDownTolerance &&
              std::fabs(light.direction[2]) <= kStraightDownTolerance;
  for (int a = 0; a < 3; ++a) {
    camera.eye[a] = light.position[a];
    camera.target[a] = light.position[a] + light.direction[a];
  }
  camera.up[0] = down ? 1.0f : 0.0f;
  camera.up[1] = down ? 0.0f : 1.0f;
  camera.up[2] = 0.0f;
  camera.projection_dirty = 1;
  camera.view_dirty = 1;
  camera.Update();
}

bool PrepareLocalLightShadow(uint32_t i, gfx::CommandContext** context, gfxt::CameraView& camera,
                             gfxt::DrawPacketArray& casters) {
  LocalShadowState& s = GetLocalShadows();
  casters.set_count(0);
  if (i >= s.selected_count || s.size == 0 || context == nullptr || *context == nullptr) return false;
  ShadowSlotRecord& r = *s.selected[i];
  const gfxt::LocalLight& light = *r.light;
  const uint32_t frame = gfx::Gfx().present_count.load(std::memory_order_relaxed);
  const bool due = i < kAlwaysDuePositions || ((r.slot ^ frame) & 3) == 0;
  BuildLightCamera(light, camera);
  std::memcpy(r.matrix, camera.view_projection.m, sizeof r.matrix);
  gfx::CommandContext& c = **context;
  const gfx::DepthStencilBuffer& slice = s.slices[r.slot];
  if (!due) {
    if (r.caster_stamp != 0) return false;
    c.ClearDepthStencil(slice, 1.0f, 0, 0);
    r.caster_stamp = kStampCleared;
    r.refreshed = 1;
    return false;
  }
  uint64_t signature = 0;
  uint8_t dynamic = 0;
  gfxt::SceneGraph* graph = Renderer().scene_graph;
  if (graph != nullptr) {
    gfxt::TraversalView view;
    view.kind = 1;
    view.camera = &camera;
    view.width = view.height = s.size;
    graph->CollectLocalShadowPackets(view, casters, &signature, &dynamic);
  }
  if (signature == 0 || signature == kStampCleared) signature = kStampReservedSignature;
  if (light.stationary != 0 && dynamic == 0 && signature == r.caster_stamp) return false;
  c.SetRenderTargets(nullptr, 0, &slice);
  c.ClearDepthStencil(slice, 1.0f, 0, 0);
  const gfx::RectU32 rect{0, 0, s.size, s.size};
  c.SetViewport(rect, 0.0f, 1.0f);
  c.SetScissorRect(rect);
  r.caster_stamp = signature;
  r.refreshed = 1;
  s.matrices_dirty.store(1, std::memory_order_relaxed);
  return casters.count() != 0;
}

void UploadLocalLightShadowMatrices(gfx::CommandContext** context) {
  LocalShadowState& s = GetLocalShadows();
  if (s.matrices_dirty.load(std::memory_order_relaxed) == 0 || s.matrices.resource == nullptr) return;
  auto* out = static_cast<float*>(gfx::MapBuffer(s.matrices, context));
  if (out != nullptr) {
    for (uint32_t i = 0; i < s.in_use_count; ++i) {
      const ShadowSlotRecord& r = *s.in_use[i];
      if (r.slot < kLocalShadowSlots) std::memcpy(out + 16 * r.slot, r.matrix, sizeof r.matrix);
    }
  }
  gfx::UnmapBuffer(s.matrices, context);
  s.matrices_dirty.store(0, std::memory_order_relaxed);
}

}  // namespace mirra
