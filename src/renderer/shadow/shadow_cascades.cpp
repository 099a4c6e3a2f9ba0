#include "renderer/shadow/shadow_cascades.h"

#include <cmath>
#include <cstring>

#include "graphics_device/pixel_format.h"
#include "graphics_device/texture_image.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/light_set.h"
#include "renderer/math_operations.h"
#include "renderer/resources/frame_utilities.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/vector_ops.h"

namespace mirra {
namespace {

using qor::gfxt::CameraView;
using qor::math::Matrix34;
using qor::math::Matrix44;
using qor::math::Vector3;

struct QualityRow {
  uint32_t size;
  int32_t cascades;
  host::gpu::Format format;
};
constexpr QualityRow kQuality[5] = {{0, 0, host::gpu::Format::kUnknown},
                                    {512, 3, host::gpu::Format::kD16Unorm},
                                    {1024, 3, host::gpu::Format::kD32Float},
                                    {1024, 4, host::gpu::Format::kD32Float},
                                    {2048, 4, host::gpu::Format::kD32Float}};

constexpr float kSplits3[4] = {0.0f, 0.03f, 0.2f, 0.65f};
constexpr float kSplits4[5] = {0.0f, 0.025f, 0.1f, 0.25f, 0.65f};

// u = 0.5 x + 0.5, v = 0.5 - 0.5 y, depth unchanged.
constexpr Matrix44 kBias = {{{0.5f, 0.0f, 0.0f, 0.5f}, {0.0f, -0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.0f},
                             {0.0f, 0.0f, 0.0f, 1.0f}}};

Matrix44 Identity44() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Matrix44 Mul(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  MultiplyMatrix44(&out.m[0][0], &a.m[0][0], &b.m[0][0]);
  return out;
}

Matrix44 Mul(const Matrix44& a, const Matrix34& b) {
  Matrix44 out;
  qor::math::MultiplyMatrix44By34(out, a, b);
  return out;
}

void Transform(float out[4], const Matrix44& m, const float v[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2] + m.m[r][3] * v[3];
}

Vector3 Vec(const float* v) { return {v[0], v[1], v[2]}; }

Vector3 LightUp(const float* light, const CameraView& camera) {
  if (light[0] == 0.0f && light[1] == -1.0f && light[2] == 0.0f) {
    float s = camera.projection_params[2];
    if (s == 0.0f && camera.projection.m[1][1] != 0.0f) s = 1.0f / camera.projection.m[1][1];
    return {s, s, s};
  }
  return {0.0f, 1.0f, 0.0f};
}

// The camera's eight frustum corners between view distances a and b, in the order
// -x+y, +x+y, -x-y, +x-y on the near plane, then the same on the far plane, moved by m.
void SliceCorners(Vector3 out[8], const CameraView& camera, float a, float b, const Matrix34& m) {
  const float sx = 1.0f / camera.projection.m[0][0], sy = 1.0f / camera.projection.m[1][1];
  const float depth[2] = {a, b};
  for (int f = 0; f < 2; ++f) {
    const float d = depth[f];
    const Vector3 local[4] = {{-d * sx, d * sy, -d}, {d * sx, d * sy, -d}, {-d * sx, -d * sy, -d}, {d * sx, -d * sy, -d}};
    for (int k = 0; k < 4; ++k) {
      out[f * 4 + k] = local[k];
      qor::math::TransformPoint34InPlace(out[f * 4 + k], m);
    }
  }
}

void MarkFixed(CameraView& view) {
  view.projection_kind = CameraView::kOwnerProjection;
  view.view_kind = CameraView::kExternalView;
  view.external_view = nullptr;
  view.projection_dirty = 1;
  view.view_dirty = 1;
  view.Update();
}

void ResetRecords(ShadowCascades& s) {
  for (int32_t i = 0; i < s.cascade_count; ++i) s.cascades[i] = {{0, 0, 0}, 0.0f, {1, 1, 1}, 0.0f};
}

void ReleaseCascadeMaps(ShadowCascades& s) {
  s.cascade_targets.Release();
  s.shadow_map.Release();
  if (s.cascades != nullptr && s.allocator != nullptr) s.allocator->Free(s.cascades);
  s.cascades = nullptr;
  s.cascade_count = 0;
  s.map_width = s.map_height = 0;
}

// The light set's projected-texture block: 64 bytes of matrix, then the image. A block
// too short for its matrix is dropped.
void ReceiveProjectionBlock(LightSetBlock, const void* data, uint32_t size) {
  if (data == nullptr || size < 64) {
    SetShadowProjectionTexture(nullptr);
    return;
  }
  ShadowProjectionRecord record;
  std::memcpy(record.parameters, data, 64);
  record.image = static_cast<const uint8_t*>(data) + 64;
  record.image_size = size - 64;
  SetShadowProjectionTexture(&record);
}

// The cascade fields of "DeferredLightingConstants".
void WriteCascadeConstants(DeferredLightingConstants& c) {
  const ShadowCascades& s = GetShadowCascades();
  std::memcpy(c.cascade_matrix, &s.shadow_matrix.m[0][0], sizeof c.cascade_matrix);
  c.cascade_texel[0] = s.map_width != 0 ? 1.0f / static_cast<float>(s.map_width) : 0.0f;
  c.cascade_texel[1] = s.map_height != 0 ? 1.0f / static_cast<float>(s.map_height) : 0.0f;
  c.cascade_count = static_cast<uint32_t>(s.cascade_count);
  c.shadow_distance = s.frame_shadow_distance;
  std::memset(c.cascades, 0, sizeof c.cascades);
  for (int32_t i = 0; i < s.cascade_count && i < static_cast<int32_t>(kMaxShadowCascades); ++i)
    std::memcpy(c.cascades[i], &s.cascades[i], sizeof(ShadowCascadeRecord));
  // The projected fields carry over while no projected texture exists.
  if (s.projected != nullptr) {
    std::memcpy(c.projected_matrix, s.projected_parameters, sizeof c.projected_matrix);
    c.projected_texel[0] = 1.0f / static_cast<float>(s.projected->width ? s.projected->width : 1);
    c.projected_texel[1] = 1.0f / static_cast<float>(s.projected->height ? s.projected->height : 1);
  }
}

}  // namespace

ShadowCascades& GetShadowCascades() {
  static ShadowCascades cascades;
  return cascades;
}

float BoundSliceSphere(const Vector3 corners[8], Vector3& centre) {
  Vector3 c{0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 8; ++k) c = c + corners[k] * 0.125f;
  const Vector3 diagonal = corners[7] - corners[0];
  float r = 0.5f * std::sqrt(Dot(diagonal, diagonal));
  // Ritter's growth: a corner outside moves the centre toward it and widens the sphere
  // just enough to take it in; corners already inside leave the sphere alone. Growing
  // toward an inside corner as well would shrink the sphere around it and leave far
  // corners of the slice out of their cascade.
  for (int pass = 0; pass < 5; ++pass) {
    for (int k : {1, 2, 4, 7}) {
      const Vector3 to = corners[k] - c;
      const float d = std::sqrt(Dot(to, to));
      if (!(d > r)) continue;
      r = 0.5f * (d + r);
      c = (c * r + corners[k] * (d - r)) * (1.0f / d);
    }
  }
  centre = c;
  return std::ceil(16.0f * r) / 16.0f;
}

void InitShadowCascades(uint32_t quality, float shadow_distance, qor::memory::AllocatorBase* allocator) {
  ShadowCascades& s = GetShadowCascades();
  s.shadow_matrix = Identity44();
  s.shadow_distance = s.frame_shadow_distance = shadow_distance;
  s.allocator = allocator;
  s.quality = quality > 4 ? 4 : quality;
  s.light_camera = CameraView();
  qor::gfxt::InitCascadeCameraView(s.light_camera);
  CreateShadowMaps();
}

void CreateShadowMaps() {
  ShadowCascades& s = GetShadowCascades();
  ReleaseCascadeMaps(s);
  if (s.quality == 0 || s.quality > 4 || s.allocator == nullptr) return;
  const QualityRow& row = kQuality[s.quality];
  auto* records = static_cast<ShadowCascadeRecord*>(
      s.allocator->Allocate(sizeof(ShadowCascadeRecord) * static_cast<uint64_t>(row.cascades), 16));
  if (records == nullptr) return;
  s.cascades = records;
  s.cascade_count = row.cascades;
  ResetRecords(s);
  s.map_width = s.map_height = row.size;
  const uint32_t count = static_cast<uint32_t>(row.cascades);
  s.shadow_map.Create(qor::gfx::DxgiToEngineFormat(row.format), row.size, row.size, count, 1);
  s.cascade_targets.Reset(count, s.allocator);
  for (uint32_t i = 0; i < s.cascade_targets.size(); ++i)
    qor::gfx::DepthStencilBuffer::CreateMipViews(s.cascade_targets[i], s.shadow_map, i, 0);
}

void ReleaseShadowMaps() {
  ShadowCascades& s = GetShadowCascades();
  ReleaseCascadeMaps(s);
  SetShadowProjectionTexture(nullptr);
}

void FitLightCamera(const float light_direction[3], const CameraView& camera, float distance) {
  ShadowCascades& s = GetShadowCascades();
  Matrix34 v;
  qor::math::MakeLookAtMatrix(v, {0.0f, 0.0f, 0.0f}, LightUp(light_direction, camera), Vec(light_direction));
  Matrix34 to_light;
  qor::math::MultiplyAffine34(to_light, v, camera.world);
  Vector3 corners[8];
  SliceCorners(corners, camera, camera.near_z, distance, to_light);
  Vector3 lo = corners[0], hi = corners[0];
  for (const Vector3& p : corners) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  v.m[0][3] -= 0.5f * (lo.x + hi.x);
  v.m[1][3] -= 0.5f * (lo.y + hi.y);
  v.m[2][3] -= hi.z;
  const float depth = hi.z - lo.z;
  Matrix44 p{};
  p.m[0][0] = 2.0f / (hi.x - lo.x);
  p.m[1][1] = 2.0f / (hi.y - lo.y);
  p.m[2][2] = -1.0f / depth;
  p.m[3][3] = 1.0f;
  CameraView& light = s.light_camera;
  light.view = v;
  light.projection = p;
  light.near_z = 0.0f;
  light.far_z = depth;
  MarkFixed(light);
  ResetRecords(s);
  s.shadow_matrix = Mul(kBias, light.view_projection);
}

void FitCascades(const float light_direction[3], const CameraView& camera, float distance) {
  ShadowCascades& s = GetShadowCascades();
  const int32_t k = s.cascade_count;
  const float* table = k == 4 ? kSplits4 : kSplits3;
  float splits[kMaxShadowCascades + 1];
  const float n = camera.near_z;
  for (int32_t i = 0; i <= k && i <= static_cast<int32_t>(kMaxShadowCascades); ++i)
    splits[i] = n + (distance - n) * table[i];
  FitLightCamera(light_direction, camera, distance);
  const Vector3 light = Vec(light_direction), up = LightUp(light_direction, camera);
  const float w = static_cast<float>(s.map_width);
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f}, far_corner[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float o[4];
  Transform(o, s.light_camera.view_projection, origin);
  for (int32_t i = 0; i < k && i < static_cast<int32_t>(kMaxShadowCascades); ++i) {
    Vector3 corners[8];
    SliceCorners(corners, camera, splits[i], splits[i + 1], camera.world);
    Vector3 c;
    const float r = BoundSliceSphere(corners, c);
    Matrix34 view;
    qor::math::MakeLookAtMatrix(view, c - light * r, up, c);
    Matrix44 projection{};
    projection.m[0][0] = projection.m[1][1] = 1.0f / r;
    projection.m[2][2] = -1.0f / (2.0f * r);
    projection.m[3][3] = 1.0f;
    const Matrix44 mc = Mul(Mul(kBias, projection), view);
    Matrix44 inverse;
    if (!InvertMatrix44(&inverse.m[0][0], &mc.m[0][0])) continue;
    const Matrix44 to_shadow = Mul(s.shadow_matrix, inverse);
    float p0[4], p1[4];
    Transform(p0, to_shadow, origin);
    Transform(p1, to_shadow, far_corner);
    ShadowCascadeRecord& rec = s.cascades[i];
    rec.scale[0] = 1.0f / (p1[0] - p0[0]);
    rec.scale[1] = 1.0f / (p1[1] - p0[1]);
    rec.scale[2] = 1.0f;
    rec.offset[0] = -p0[0] * rec.scale[0];
    rec.offset[1] = -p0[1] * rec.scale[1];
    rec.offset[2] = 0.0f;
    rec.split_near = splits[i];
    rec.split_far = splits[i + 1];
    const float x = ((0.5f * o[0] + 0.5f) * rec.scale[0] + rec.offset[0]) * w;
    const float y = ((0.5f - 0.5f * o[1]) * rec.scale[1] + rec.offset[1]) * w;
    rec.offset[0] += (RoundHalfAwayFromZero(x) - x) / w;
    rec.offset[1] += (RoundHalfAwayFromZero(y) - y) / w;
  }
}

void BuildCascadeView(CameraView& out, uint32_t index) {
  const ShadowCascades& s = GetShadowCascades();
  out = s.light_camera;
  if (index >= static_cast<uint32_t>(s.cascade_count)) return;
  const ShadowCascadeRecord& r = s.cascades[index];
  const Matrix44 crop = {{{r.scale[0], 0.0f, 0.0f, 2.0f * r.offset[0] + r.scale[0] - 1.0f},
                          {0.0f, r.scale[1], 0.0f, -(2.0f * r.offset[1] + r.scale[1] - 1.0f)},
                          {0.0f, 0.0f, r.scale[2], r.offset[2]},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
  out.projection = Mul(crop, s.light_camera.projection);
  MarkFixed(out);
}

void SetCascadeTarget(qor::gfx::CommandContext& context, uint32_t index) {
  const ShadowCascades& s = GetShadowCascades();
  if (index >= s.cascade_targets.size()) return;
  context.SetRenderTargets(nullptr, 0, &s.cascade_targets[index]);
  const qor::gfx::RectU32 rect{0, 0, s.map_width, s.map_height};
  context.SetViewport(rect, 0.0f, 1.0f);
  context.SetScissorRect(rect);
}

void SetShadowProjectionTexture(const ShadowProjectionRecord* record) {
  ShadowCascades& s = GetShadowCascades();
  s.projected_texture.Release();
  s.projected = nullptr;
  if (record == nullptr) return;
  std::memcpy(s.projected_parameters, record->parameters, sizeof s.projected_parameters);
  qor::gfx::QtexHeader h;
  if (record->image == nullptr || qor::gfx::ReadQtexHeader(record->image, record->image_size, &h) != 0) return;
  try {
    qor::gfx::CreateTextureFromImage(s.projected_texture, record->image, h.total_size, 0);
    s.projected = &s.projected_texture;
  } catch (int32_t) {
    s.projected_texture.Release();
  }
}

uint32_t PrepareShadowCascadeViews(const float light_direction[3], const CameraView& camera, CameraView* views) {
  ShadowCascades& s = GetShadowCascades();
  s.frame_shadow_distance = s.shadow_distance;
  if (s.cascade_count > 1) {
    FitCascades(light_direction, camera, s.frame_shadow_distance);
  } else {
    FitLightCamera(light_direction, camera, s.frame_shadow_distance);
  }
  const uint32_t count = static_cast<uint32_t>(s.cascade_count);
  for (uint32_t i = 0; i < count && i < kMaxShadowCascades; ++i) BuildCascadeView(views[i], i);
  return count;
}

void RegisterShadowCascadeHooks() {
  RegisterLightSetBlockSink(LightSetBlock::kProjectedShadow, &ReceiveProjectionBlock);
  RegisterLightingConstantsWriter(kCascadeConstantsSlot, &WriteCascadeConstants);
}

}  // namespace mirra
