#include "graphics_device/render_state.h"

#include <algorithm>
#include <cfloat>

#include "graphics_device/device_binding.h"

namespace qor::gfx {
namespace gpu = host::gpu;

namespace {

// Device comparison functions: 1 never, 2 less, 3 equal, 4 less-equal, 5 greater,
// 6 not-equal, 7 greater-equal, 8 always.
uint32_t ComparisonFunc(uint32_t code) {
  static constexpr uint32_t kFuncs[7] = {2, 4, 5, 7, 3, 6, 1};
  return code < 7 ? kFuncs[code] : 8;
}

uint32_t StencilOp(uint32_t code) { return code < 8 ? code + 1 : 1; }

// Device address modes: 1 wrap, 2 mirror, 3 clamp, 4 border.
uint32_t AddressMode(uint32_t code) {
  static constexpr uint32_t kModes[4] = {1, 3, 2, 4};
  return code < 4 ? kModes[code] : 1;
}

uint32_t FilterOf(uint32_t code, bool comparison) {
  uint32_t f;
  switch (code) {
    case 1: f = 0x14; break;  // linear minification and magnification, point mip
    case 2: f = 0x15; break;
    case 3: case 4: f = 0x55; break;
    default: f = 0x0; break;
  }
  return comparison ? f | 0x80 : f;
}

// Device blend factors: 1 zero, 2 one, 3 source colour, 5 source alpha, 6 inverse source
// alpha; operations: 1 add, 3 reverse subtract.
gpu::RenderTargetBlendDesc BlendTargetDesc(uint32_t mode, uint32_t mask) {
  struct Row {
    uint32_t enable, src, dst, op, src_a, dst_a, op_a;
  };
  static constexpr Row kRows[7] = {
      {0, 2, 1, 1, 2, 1, 1}, {1, 5, 6, 1, 2, 1, 1}, {1, 2, 2, 1, 2, 2, 1}, {1, 1, 3, 1, 2, 1, 1},
      {1, 5, 2, 3, 2, 1, 1}, {1, 5, 2, 1, 2, 1, 1}, {1, 2, 6, 1, 2, 2, 1},
  };
  gpu::RenderTargetBlendDesc d{0, 0, 0, 0, 0, 0, 0, 0};
  if (mode < 7) {
    const Row& r = kRows[mode];
    d = {r.enable, r.src, r.dst, r.op, r.src_a, r.dst_a, r.op_a, 0};
  }
  d.write_mask = mask & 15;
  return d;
}

template <class T>
void Store(HandleSlot<T>* slot, T* object) {
  if (T* old = slot->object.exchange(object, std::memory_order_acq_rel)) old->Release();
}

// Lazy table: nested by U, then V, then W, then filter.
constexpr uint32_t kLazyCount = 135;
constexpr uint32_t LazyIndex(uint32_t filter, uint32_t u, uint32_t v, uint32_t w) {
  return ((u * 3 + v) * 3 + w) * 5 + filter;
}

struct LazyTable {
  SamplerHandle slots[kLazyCount];
  LazyTable() {
    for (uint32_t u = 0; u < 3; ++u)
      for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t w = 0; w < 3; ++w)
          for (uint32_t f = 0; f < 5; ++f) {
            SamplerHandle* s = Slot(f, u, v, w);
            s->address_u = static_cast<uint8_t>(u);
            s->address_v = static_cast<uint8_t>(v);
            s->address_w = static_cast<uint8_t>(w);
          }
  }
  ~LazyTable() {
    for (SamplerHandle& s : slots) ReleaseAndClear(&s);
  }
  SamplerHandle* Slot(uint32_t f, uint32_t u, uint32_t v, uint32_t w) {
    // The point-clamp entry is the default sampler every pixel buffer points at.
    if (f == 0 && u == 1 && v == 1 && w == 1) return &SamplerPointClamp;
    return &slots[LazyIndex(f, u, v, w)];
  }
};

LazyTable& Lazy() {
  static LazyTable table;
  return table;
}

// Slots of the predefined blend, depth and rasterizer families and the two comparison
// samplers, released at shut-down and process exit.
struct Families {
  BlendStateSlot blend[7];
  DepthStencilStateSlot depth[12];
  RasterizerStateSlot raster[9];
  SamplerHandle shadow_bilinear, shadow_point;
  ~Families() { ReleaseAll(); }
  void ReleaseAll() {
    for (auto& s : blend) ReleaseAndClear(&s);
    for (auto& s : depth) ReleaseAndClear(&s);
    for (auto& s : raster) ReleaseAndClear(&s);
    ReleaseAndClear(&shadow_bilinear);
    ReleaseAndClear(&shadow_point);
  }
};

Families& Family() {
  static Families families;
  return families;
}

BlendStateSlot* BlendFamily(uint32_t mode) {
  BlendStateSlot* slot = &Family().blend[mode];
  if (!slot->get()) {
    BlendTarget targets[8];
    for (BlendTarget& t : targets) t = {0, 15};
    targets[0].blend_mode = mode;
    CreateBlendState(slot, targets);
  }
  return slot;
}

RasterizerStateSlot* RasterFamily(uint32_t index) {
  RasterizerStateSlot* slot = &Family().raster[index];
  if (!slot->get()) {
    const uint32_t cull = index % 3;
    if (index < 3) {
      CreateRasterizerState(slot, cull, 1, 0, 0, 0.0f, 0.0f, 0, 0);
    } else if (index < 6) {
      CreateRasterizerStatePreset(slot, cull, 0, 1, 0, 0);
    } else {
      CreateRasterizerStatePreset(slot, cull, 1, 1, 0, 1);
    }
  }
  return slot;
}

SamplerHandle* SamplerFamily(uint32_t filter, uint32_t address) { return LookupRenderState(filter, address, address, 1); }

SamplerHandle* ShadowSampler(SamplerHandle* slot, uint32_t filter) {
  if (!slot->get()) CreateSamplerState(slot, filter, 1, 1, 1, 0, 0, 0, 0);
  return slot;
}

}  // namespace

void DepthModeDesc(uint32_t mode, gpu::DepthStencilDesc* d) {
  struct Row {
    uint32_t enable, write, func;
  };
  static constexpr Row kRows[12] = {
      {0, 0, 8}, {1, 0, 2}, {1, 0, 3}, {1, 0, 5}, {1, 1, 8}, {1, 1, 2},
      {1, 1, 3}, {1, 1, 5}, {1, 0, 4}, {1, 0, 7}, {1, 1, 4}, {1, 1, 7},
  };
  const Row& r = kRows[mode < 12 ? mode : 0];
  d->depth_enable = r.enable;
  d->depth_write_mask = r.write;
  d->depth_func = r.func;
}

void CreateBlendState(BlendStateSlot* slot, const BlendTarget targets[8]) {
  gpu::BlendDesc desc;
  desc.alpha_to_coverage = 0;
  desc.independent_blend = 1;
  for (int i = 0; i < 8; ++i) desc.target[i] = BlendTargetDesc(targets[i].blend_mode, targets[i].write_mask);
  gpu::BlendState* state = nullptr;
  ThrowIfFailed(BoundDevice().CreateBlendState(desc, &state));
  Store(slot, state);
}

void CreateDepthStencilState(DepthStencilStateSlot* slot, uint32_t depth_mode, uint8_t stencil_enable,
                             uint32_t front_func, uint32_t front_fail, uint32_t front_depth_fail, uint32_t front_pass,
                             uint32_t back_func, uint32_t back_fail, uint32_t back_depth_fail, uint32_t back_pass,
                             uint8_t read_mask, uint8_t write_mask) {
  gpu::DepthStencilDesc desc;
  DepthModeDesc(depth_mode, &desc);
  desc.stencil_enable = stencil_enable ? 1 : 0;
  desc.stencil_read_mask = read_mask;
  desc.stencil_write_mask = write_mask;
  desc.front = {StencilOp(front_fail), StencilOp(front_depth_fail), StencilOp(front_pass), ComparisonFunc(front_func)};
  desc.back = {StencilOp(back_fail), StencilOp(back_depth_fail), StencilOp(back_pass), ComparisonFunc(back_func)};
  gpu::DepthStencilState* state = nullptr;
  ThrowIfFailed(BoundDevice().CreateDepthStencilState(desc, &state));
  Store(slot, state);
}

void CreateRasterizerState(RasterizerStateSlot* slot, uint32_t cull, uint8_t depth_clip, uint8_t bias_on,
                           int32_t depth_bias, float slope_scaled_bias, float bias_clamp, uint8_t multisample,
                           uint8_t wireframe) {
  gpu::RasterizerDesc desc;
  desc.fill_mode = wireframe ? 2 : 3;
  desc.cull_mode = cull == 1 ? 2 : (cull == 2 ? 1 : 3);
  desc.front_counter_clockwise = 1;
  desc.depth_bias = bias_on ? depth_bias : 0;
  desc.slope_scaled_depth_bias = bias_on ? slope_scaled_bias : 0.0f;
  desc.depth_bias_clamp = bias_on ? bias_clamp : 0.0f;
  desc.depth_clip_enable = depth_clip ? 1 : 0;
  desc.scissor_enable = 1;
  desc.multisample_enable = multisample ? 1 : 0;
  desc.antialiased_line_enable = 0;
  gpu::RasterizerState* state = nullptr;
  ThrowIfFailed(BoundDevice().CreateRasterizerState(desc, &state));
  Store(slot, state);
}

void CreateRasterizerStatePreset(RasterizerStateSlot* slot, uint32_t cull, uint8_t depth_clip, uint8_t bias_on,
                                 uint8_t multisample, uint8_t wireframe) {
  CreateRasterizerState(slot, cull, depth_clip, bias_on, 0, 2.0f, 0.025f, multisample, wireframe);
}

gpu::SamplerDesc SamplerDescFromCodes(uint32_t filter, uint32_t u, uint32_t v, uint32_t w, uint32_t comparison,
                                      int32_t mip_bias, uint32_t max_anisotropy, uint32_t border) {
  gpu::SamplerDesc d;
  d.filter = FilterOf(filter, comparison != 6);
  d.address_u = AddressMode(u);
  d.address_v = AddressMode(v);
  d.address_w = AddressMode(w);
  d.mip_lod_bias = static_cast<float>(mip_bias) / 100.0f;
  d.max_anisotropy = max_anisotropy >= 1 ? std::min(max_anisotropy, 16u) : 4;
  d.comparison_func = ComparisonFunc(comparison);
  for (int i = 0; i < 4; ++i) d.border_color[i] = static_cast<float>((border >> (8 * i)) & 0xFF) / 255.0f;
  d.min_lod = 0.0f;
  d.max_lod = FLT_MAX;
  return d;
}

void CreateSamplerState(SamplerHandle* slot, uint32_t filter, uint32_t u, uint32_t v, uint32_t w,
                        uint32_t comparison, int32_t mip_bias, uint32_t max_anisotropy, uint32_t border) {
  gpu::SamplerState* state = nullptr;
  ThrowIfFailed(
      BoundDevice().CreateSamplerState(SamplerDescFromCodes(filter, u, v, w, comparison, mip_bias, max_anisotropy, border),
                               &state));
  slot->address_u = static_cast<uint8_t>(u);
  slot->address_v = static_cast<uint8_t>(v);
  slot->address_w = static_cast<uint8_t>(w);
  if (gpu::SamplerState* old = slot->sampler.exchange(state, std::memory_order_acq_rel)) old->Release();
}

void ReleaseAndClear(SamplerHandle* slot) {
  if (gpu::SamplerState* old = slot->sampler.exchange(nullptr, std::memory_order_acq_rel)) old->Release();
}

SamplerHandle* LookupRenderState(uint32_t filter, uint32_t u, uint32_t v, uint32_t w) {
  if (filter > 4 || u > 2 || v > 2 || w > 2) return nullptr;
  SamplerHandle* slot = Lazy().Slot(filter, u, v, w);
  if (slot->get()) return slot;
  gpu::Device* device = CurrentDevice();
  if (!device) return nullptr;
  gpu::SamplerState* state = nullptr;
  ThrowIfFailed(device->CreateSamplerState(SamplerDescFromCodes(filter, u, v, w, 6, 0, 0, 0), &state));
  // The slot's address codes were set when the table was built; only the sampler is
  // published. A thread that loses the race releases its own object.
  gpu::SamplerState* expected = nullptr;
  if (!slot->sampler.compare_exchange_strong(expected, state, std::memory_order_acq_rel)) state->Release();
  return slot;
}

BlendStateSlot* BlendOpaque() { return BlendFamily(0); }
BlendStateSlot* BlendAlpha() { return BlendFamily(1); }
BlendStateSlot* BlendAdditive() { return BlendFamily(2); }
BlendStateSlot* BlendMultiply() { return BlendFamily(3); }
BlendStateSlot* BlendSubtract() { return BlendFamily(4); }
BlendStateSlot* BlendAdditiveAlpha() { return BlendFamily(5); }
BlendStateSlot* BlendPremultiplied() { return BlendFamily(6); }

DepthStencilStateSlot* DepthState(uint32_t mode) {
  if (mode >= 12) return nullptr;
  DepthStencilStateSlot* slot = &Family().depth[mode];
  if (!slot->get()) CreateDepthStencilState(slot, mode, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF);
  return slot;
}
DepthStencilStateSlot* DepthOff() { return DepthState(0); }
DepthStencilStateSlot* DepthTestLess() { return DepthState(1); }
DepthStencilStateSlot* DepthTestEqual() { return DepthState(2); }
DepthStencilStateSlot* DepthTestGreater() { return DepthState(3); }
DepthStencilStateSlot* DepthWriteAlways() { return DepthState(4); }
DepthStencilStateSlot* DepthWriteLess() { return DepthState(5); }
DepthStencilStateSlot* DepthWriteEqual() { return DepthState(6); }
DepthStencilStateSlot* DepthWriteGreater() { return DepthState(7); }
DepthStencilStateSlot* DepthTestLessEqual() { return DepthState(8); }
DepthStencilStateSlot* DepthTestGreaterEqual() { return DepthState(9); }
DepthStencilStateSlot* DepthWriteLessEqual() { return DepthState(10); }
DepthStencilStateSlot* DepthWriteGreaterEqual() { return DepthState(11); }

RasterizerStateSlot* RasterCullBack() { return RasterFamily(0); }
RasterizerStateSlot* RasterCullFront() { return RasterFamily(1); }
RasterizerStateSlot* RasterCullNone() { return RasterFamily(2); }
RasterizerStateSlot* RasterCullBackBias() { return RasterFamily(3); }
RasterizerStateSlot* RasterCullFrontBias() { return RasterFamily(4); }
RasterizerStateSlot* RasterCullNoneBias() { return RasterFamily(5); }
RasterizerStateSlot* RasterWireCullBack() { return RasterFamily(6); }
RasterizerStateSlot* RasterWireCullFront() { return RasterFamily(7); }
RasterizerStateSlot* RasterWireCullNone() { return RasterFamily(8); }

SamplerHandle* SamplerPointMirror() { return SamplerFamily(0, 2); }
SamplerHandle* SamplerPointWrap() { return SamplerFamily(0, 0); }
SamplerHandle* SamplerBilinearClamp() { return SamplerFamily(1, 1); }
SamplerHandle* SamplerBilinearMirror() { return SamplerFamily(1, 2); }
SamplerHandle* SamplerBilinearWrap() { return SamplerFamily(1, 0); }
SamplerHandle* SamplerTrilinearClamp() { return SamplerFamily(2, 1); }
SamplerHandle* SamplerTrilinearMirror() { return SamplerFamily(2, 2); }
SamplerHandle* SamplerTrilinearWrap() { return SamplerFamily(2, 0); }
SamplerHandle* SamplerAnisoClamp() { return SamplerFamily(3, 1); }
SamplerHandle* SamplerAnisoMirror() { return SamplerFamily(3, 2); }
SamplerHandle* SamplerAnisoWrap() { return SamplerFamily(3, 0); }
SamplerHandle* SamplerAniso4Clamp() { return SamplerFamily(4, 1); }
SamplerHandle* SamplerAniso4Mirror() { return SamplerFamily(4, 2); }
SamplerHandle* SamplerAniso4Wrap() { return SamplerFamily(4, 0); }
SamplerHandle* SamplerShadowBilinear() { return ShadowSampler(&Family().shadow_bilinear, 1); }
SamplerHandle* SamplerShadowPoint() { return ShadowSampler(&Family().shadow_point, 0); }

void CreatePredefinedRenderStates() {
  for (uint32_t mode = 0; mode < 7; ++mode) BlendFamily(mode);
  for (uint32_t mode = 0; mode < 12; ++mode) DepthState(mode);
  for (uint32_t i = 0; i < 9; ++i) RasterFamily(i);
  for (uint32_t filter = 0; filter < 5; ++filter)
    for (uint32_t address : {1u, 2u, 0u}) SamplerFamily(filter, address);
  SamplerShadowBilinear();
  SamplerShadowPoint();
  InstallRenderStateLookup(&LookupRenderState);
}

void ReleaseRenderStates() {
  InstallRenderStateLookup(nullptr);
  Family().ReleaseAll();
  for (SamplerHandle& s : Lazy().slots) ReleaseAndClear(&s);
  ReleaseAndClear(&SamplerPointClamp);
}

}  // namespace qor::gfx
