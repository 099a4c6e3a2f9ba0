#include "renderer/reflection/irradiance_volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "graphics_device/texture_image.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/math_operations.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/resources/constant_buffers.h"
#include "renderer/resources/state_slots.h"
#include "runtime/archive/byte_order.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;

// Engine codes of the state builders.
constexpr uint32_t kDepthTestLess = 1, kDepthTestGreater = 3;
constexpr uint32_t kEqual = 4, kNever = 6, kAlways = 7, kKeep = 0, kZero = 1, kReplace = 2;

// The twelve triangles of the unit cube, counter-clockwise seen from outside.
constexpr float kCube[36][3] = {
    {-0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f},  {-0.5f, -0.5f, -0.5f},
    {0.5f, -0.5f, -0.5f},  {0.5f, -0.5f, 0.5f},   {-0.5f, 0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},
    {-0.5f, 0.5f, 0.5f},   {0.5f, -0.5f, 0.5f},   {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, -0.5f},  {0.5f, -0.5f, -0.5f},
    {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},   {0.5f, -0.5f, -0.5f},  {-0.5f, 0.5f, -0.5f},
    {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, -0.5f},   {0.5f, -0.5f, 0.5f},   {0.5f, -0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},   {0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f},
};

qor::gfxt::RendererConstantBuffer<ProjectVolumeData>& VolumeConstants() {
  static qor::gfxt::RendererConstantBuffer<ProjectVolumeData> buffer("ProjectVolumeData");
  return buffer;
}

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The length of the half-extent vector, scaled by its largest component first so
// that the squares cannot overflow; infinite only when the length itself is out of range.
float BoundingRadius(const float half[3]) {
  const float largest = std::max({half[0], half[1], half[2]});
  if (largest == 0.0f) return 0.0f;
  const float x = half[0] / largest, y = half[1] / largest, z = half[2] / largest;
  return largest * std::sqrt(x * x + y * y + z * z);
}

void ReadFloats(const uint8_t* bytes, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t word = qor::util::LoadU32(bytes + 4 * i);
    std::memcpy(out + i, &word, 4);
  }
}

void DeleteVolume(IrradianceVolume* volume) {
  volume->~IrradianceVolume();
  qor::memory::GlobalAllocator()->Free(volume);
}

struct VolumeCommand {
  IrradianceVolume* volume;
};

void LinkVolume(IrradianceVolume* v) {
  IrradianceVolumes& s = GetIrradianceVolumes();
  v->set_previous(s.tail);
  v->set_next(nullptr);
  if (s.tail != nullptr) s.tail->set_next(v);
  else s.head = v;
  s.tail = v;
}

void UnlinkVolume(IrradianceVolume* v) {
  IrradianceVolumes& s = GetIrradianceVolumes();
  if (v->previous() != nullptr) v->previous()->set_next(v->next());
  else if (s.head == v) s.head = v->next();
  if (v->next() != nullptr) v->next()->set_previous(v->previous());
  else if (s.tail == v) s.tail = v->previous();
  DeleteVolume(v);
}

bool Visible(const IrradianceVolume& v, const qor::gfxt::CameraView& camera) {
  for (const qor::math::Plane& p : camera.planes)
    if (!(p.nx * v.centre[0] + p.ny * v.centre[1] + p.nz * v.centre[2] + p.d < v.radius)) return false;
  return true;
}

void DrawCube(gfx::CommandContext& c, const gfx::GraphicsShader* program,
              const gfx::BlendStateSlot* blend, const gfx::DepthStencilStateSlot* depth,
              const gfx::RasterizerStateSlot* rasterizer, uint32_t stencil_ref) {
  if (program == nullptr) return;
  c.SetGraphicsShader(*program);
  c.SetBlendState(blend);
  c.SetDepthStencilState(depth, stencil_ref);
  c.SetRasterizerState(rasterizer);
  c.DrawIndexed(0, 36);
}

}  // namespace

IrradianceVolumes& GetIrradianceVolumes() {
  static IrradianceVolumes state;
  return state;
}

bool IrradianceVolume::Load(IrradianceVolume& v, const void* image, uint64_t size, const float chunk[12]) {
  if (image == nullptr || size < kVolumeFileHeader || chunk == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  float placement[12], half[3], value;
  ReadFloats(bytes + 4, placement, 12);
  ReadFloats(bytes + 52, half, 3);
  ReadFloats(bytes + 76, &value, 1);
  uint32_t resolution[3];
  for (int i = 0; i < 3; ++i) resolution[i] = qor::util::LoadU32(bytes + 64 + 4 * i);
  if (!AllFinite(placement, 12) || !AllFinite(half, 3) || !std::isfinite(value)) return false;
  for (int i = 0; i < 3; ++i)
    if (half[i] < 0.0f || resolution[i] == 0) return false;
  // The chunk's transform can carry a finite placement out of range, and the radius
  // can overflow even when every extent is finite; an infinite sphere would pass every
  // frustum test, so such a volume is refused before any texture is made.
  float world[12];
  MultiplyAffine34(world, placement, chunk);
  const float radius = BoundingRadius(half);
  if (!AllFinite(world, 12) || !std::isfinite(radius)) return false;
  // A texture that does not fit or does not load drops the ones made before it.
  const auto fail = [&v] {
    for (gfx::Texture& made : v.textures) made.Release();
    return false;
  };
  uint64_t at = kVolumeFileHeader;
  for (gfx::Texture& t : v.textures) {
    if (size - at < 4) return fail();
    const uint64_t n = qor::util::LoadU32(bytes + at);
    at += 4;
    gfx::QtexHeader header;
    if (n > size - at || gfx::ReadQtexHeader(bytes + at, n, &header) != 0) return fail();
    try {
      gfx::CreateTextureFromImage(t, bytes + at, n, 0);
    } catch (int32_t) {
      return fail();
    }
    at += n;
  }
  std::memcpy(v.placement, world, sizeof world);
  std::memcpy(v.half_extents, half, sizeof half);
  std::memcpy(v.resolution, resolution, sizeof resolution);
  v.value = value;
  v.centre[0] = v.placement[3];
  v.centre[1] = v.placement[7];
  v.centre[2] = v.placement[11];
  v.radius = radius;
  return true;
}

IrradianceVolume* AddIrradianceVolume(const void* image, uint64_t size, const float chunk[12]) {
  void* memory = qor::memory::GlobalAllocator()->Allocate(sizeof(IrradianceVolume), alignof(IrradianceVolume));
  if (memory == nullptr) return nullptr;
  auto* v = ::new (memory) IrradianceVolume();
  if (!IrradianceVolume::Load(*v, image, size, chunk)) {
    DeleteVolume(v);
    return nullptr;
  }
  PostRenderCommand(VolumeCommand{v}, [](VolumeCommand& c) { LinkVolume(c.volume); });
  return v;
}

void RemoveIrradianceVolume(IrradianceVolume* volume) {
  if (volume == nullptr) return;
  PostRenderCommand(VolumeCommand{volume}, [](VolumeCommand& c) { UnlinkVolume(c.volume); });
}

bool HasIrradianceVolumes() { return GetIrradianceVolumes().head != nullptr; }

void InitIrradianceVolumes() {
  IrradianceVolumes& s = GetIrradianceVolumes();
  s.program = FindGraphicsProgram(kIrradianceProgram);
  s.stencil_program = FindGraphicsProgram(kIrradianceStencilProgram);
  s.cube.Release();
  s.cube.Create(DynamicGeometryBuffer::kTriangles, 12, 1, 0, qor::memory::GlobalAllocator());
  const float white[4] = {1, 1, 1, 1};
  for (const float* p : kCube) s.cube.AppendColouredVertex(p, white);
  s.cube.Swap();
  s.layout = s.program != nullptr && !s.cube.vertex_buffers.empty()
                 ? gfx::GetInputLayout(*s.program, s.cube.vertex_buffers.data(), s.cube.vertex_buffers.size())
                 : nullptr;
  s.cube.input_layouts[0] = s.layout;
  if (!s.cube_rasterizer.get()) gfx::CreateRasterizerState(&s.cube_rasterizer, 1, 1, 0, 0, 0.0f, 0.0f, 0, 0);
  s.ready = true;
}

void ReleaseIrradianceVolumes() {
  IrradianceVolumes& s = GetIrradianceVolumes();
  for (IrradianceVolume* v = s.head; v != nullptr;) {
    IrradianceVolume* next = v->next();
    DeleteVolume(v);
    v = next;
  }
  s.head = s.tail = nullptr;
  s.cube.Release();
  s.layout = nullptr;
  gfx::ReleaseAndClear(&s.cube_rasterizer);
  for (int i = 0; i < 2; ++i) {
    gfx::ReleaseAndClear(&s.marking[i]);
    gfx::ReleaseAndClear(&s.shading[i]);
  }
  VolumeConstants().Release();
  s.program = s.stencil_program = nullptr;
  s.ready = false;
}

void FillProjectVolumeData(ProjectVolumeData& b, const IrradianceVolume& v, float intensity) {
  for (int i = 0; i < 3; ++i) {
    const float r = static_cast<float>(v.resolution[i]);
    b.resolution[i] = r;
    const float texel = 0.5f / r;
    b.border[i] = v.half_extents[i] != 0.0f ? std::min(v.half_extents[i] * 0.2f * 0.5f / v.half_extents[i], texel)
                                            : texel;
  }
  b.value = v.value;
  b.intensity = intensity;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      b.unit_to_world[row][col] = v.placement[4 * row + col] * 2.0f * v.half_extents[col];
    b.unit_to_world[row][3] = v.placement[4 * row + 3];
  }
  b.unit_to_world[3][0] = b.unit_to_world[3][1] = b.unit_to_world[3][2] = 0.0f;
  b.unit_to_world[3][3] = 1.0f;
  if (!InvertMatrix44(&b.world_to_unit[0][0], &b.unit_to_world[0][0]))
    std::memset(b.world_to_unit, 0, sizeof b.world_to_unit);
}

void ComputeBoxDepthRange(float* min_depth, float* max_depth, const float* m, float d0, bool clamp) {
  float lo = 3.4028235e38f, hi = -3.4028235e38f;
  for (int k = 0; k < 8; ++k) {
    const float c[4] = {(k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f, 1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r)
      out[r] = m[4 * r] * c[0] + m[4 * r + 1] * c[1] + m[4 * r + 2] * c[2] + m[4 * r + 3] * c[3];
    // A corner on the camera plane (w = 0) has no depth either.
    const float depth = out[3] > 0.0f ? out[2] / out[3] : d0;
    lo = std::min(lo, depth);
    hi = std::max(hi, depth);
  }
  if (clamp) {
    lo = std::clamp(lo * 0.99f, 0.0f, 1.0f);
    hi = std::min(hi * 1.01f, 1.0f);
    if (hi < lo) hi = lo;
  }
  *min_depth = lo;
  *max_depth = hi;
}

void RenderIrradianceVolumes(gfx::CommandContext** context, const gfx::GPUResource& linear_depth,
                             gfx::ColorBuffer& light_target, float intensity) {
  IrradianceVolumes& s = GetIrradianceVolumes();
  if (!s.ready || s.head == nullptr || context == nullptr || *context == nullptr) return;
  gfx::CommandContext& c = **context;
  RendererState& r = Renderer();
  SceneTargets& targets = GetSceneTargets();
  const qor::gfxt::CameraView& camera = r.frame_camera != nullptr ? *r.frame_camera : r.render_camera;
  const int reversed = camera.reversed_depth != 0 ? 1 : 0;
  if (!s.marking[reversed].get()) {
    const uint32_t depth = reversed ? kDepthTestGreater : kDepthTestLess;
    gfx::CreateDepthStencilState(&s.marking[reversed], depth, 1, kAlways, kKeep, kKeep, kKeep, kAlways, kKeep, kKeep,
                                 kReplace, 0x08, 0x08);
    gfx::CreateDepthStencilState(&s.shading[reversed], depth, 1, kEqual, kZero, kZero, kKeep, kNever, kKeep, kKeep,
                                 kKeep, 0x08, 0x08);
  }
  // 1. The light target alone with the scene depth, cleared.
  gfx::ColorBuffer* bound[1] = {&light_target};
  c.SetRenderTargets(bound, 1, &targets.scene_depth);
  const qor::gfxt::ViewParameters& p = r.view.constants.data();
  const auto scaled = [](float v) { return v < 1.0f ? 1u : static_cast<uint32_t>(v + 0.5f); };
  SetViewportAndScissor(c, scaled(p.scaled_size[0]), scaled(p.scaled_size[1]));
  const float zero[4] = {0, 0, 0, 0};
  c.ClearRenderTarget(light_target, zero);
  // 2. The cube and the inputs every volume shares.
  s.cube.Upload(context);
  c.SetPrimitiveTopology(s.cube.primitive_kind);
  c.SetInputLayout(s.layout);
  if (s.layout != nullptr) gfx::BindInputLayoutStreams(c, *s.layout, s.cube.vertex_buffers.data());
  c.SetIndexBuffer(s.cube.index_buffer);
  c.SetPSSamplers(0, qor::gfxt::DefaultSampler());
  c.SetPSSamplers(1, gfx::SamplerBilinearClamp());
  c.SetPSShaderResources(0, linear_depth);
  c.SetPSShaderResources(1, targets.gbuffer[0]);
  c.SetVSConstantBuffers(1, r.view.constants.buffer());
  c.SetPSConstantBuffers(1, r.view.constants.buffer());
  // 3. Every enabled volume whose sphere meets the frustum.
  for (IrradianceVolume* v = s.head; v != nullptr; v = v->next()) {
    if (v->enabled == 0 || !Visible(*v, camera)) continue;
    for (uint32_t i = 0; i < 3; ++i)
      if (v->textures[i].resource != nullptr) c.SetPSShaderResources(2 + i, v->textures[i]);
    FillProjectVolumeData(VolumeConstants().data(), *v, intensity);
    VolumeConstants().Upload(context);
    c.SetVSConstantBuffers(0, VolumeConstants().buffer());
    c.SetPSConstantBuffers(0, VolumeConstants().buffer());
    float m[16];
    MultiplyMatrix44(m, &camera.view_projection.m[0][0], &VolumeConstants().data().unit_to_world[0][0]);
    float lo, hi;
    ComputeBoxDepthRange(&lo, &hi, m, -1.0f, false);
    if (lo >= 0.0f && lo <= 1.0f && hi >= 0.0f && hi <= 1.0f) {
      DrawCube(c, s.stencil_program, NoColourBlendState(), &s.marking[reversed], &s.cube_rasterizer,
               kVolumeStencilRef);
      DrawCube(c, s.stencil_program, gfx::BlendAdditive(), &s.shading[reversed], qor::gfxt::DefaultRasterizerState(),
               kVolumeStencilRef);
    } else {
      DrawCube(c, s.program, gfx::BlendAdditive(), qor::gfxt::DefaultDepthStencilState(), &s.cube_rasterizer, 0);
    }
  }
  // 4.
  c.UnbindPSResources(0, 2);
}

}  // namespace mirra
