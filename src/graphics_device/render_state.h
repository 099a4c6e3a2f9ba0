#pragma once
// Blend, depth-stencil, rasterizer and sampler states: compact builders over the engine's
// codes, the predefined families device creation builds, and the lazily filled table of
// 135 samplers addressed by (filter 0-4, address U, V, W 0-2). Every state lives in a
// slot until the slots are released at device shut-down; a failing device creation is
// thrown as its 32-bit result code.
//
// Engine codes: filter 0 point, 1 bilinear, 2 trilinear, 3 and 4 anisotropic (other:
// point); address 0 wrap, 1 clamp, 2 mirror, 3 border (other: wrap); comparison 0 less,
// 1 less-equal, 2 greater, 3 greater-equal, 4 equal, 5 not-equal, 6 never (for samplers:
// no comparison), other always; stencil operation 0 keep, 1 zero, 2 replace,
// 3 increment-saturate, 4 decrement-saturate, 5 invert, 6 increment, 7 decrement (other:
// keep); cull 0 back, 1 front, 2 none.
#include <cstdint>

#include "graphics_device/handle_slots.h"
#include "host/gpu/types.h"

namespace qor::gfx {

// Blend modes: 0 opaque, 1 alpha, 2 additive, 3 multiply, 4 subtract, 5 additive alpha,
// 6 premultiplied; any other mode leaves the target's description zeroed.
struct BlendTarget {
  uint32_t blend_mode;
  uint32_t write_mask;
};

// Depth modes 0-11 (see DepthModeDesc); 12 and above are taken as mode 0.
void DepthModeDesc(uint32_t depth_mode, host::gpu::DepthStencilDesc* desc);

void CreateBlendState(BlendStateSlot* slot, const BlendTarget targets[8]);
void CreateDepthStencilState(DepthStencilStateSlot* slot, uint32_t depth_mode, uint8_t stencil_enable,
                             uint32_t front_func, uint32_t front_fail, uint32_t front_depth_fail, uint32_t front_pass,
                             uint32_t back_func, uint32_t back_fail, uint32_t back_depth_fail, uint32_t back_pass,
                             uint8_t read_mask, uint8_t write_mask);
void CreateRasterizerState(RasterizerStateSlot* slot, uint32_t cull, uint8_t depth_clip, uint8_t bias_on,
                           int32_t depth_bias, float slope_scaled_bias, float bias_clamp, uint8_t multisample,
                           uint8_t wireframe);
// Depth bias 0, slope-scaled bias 2.0, clamp 0.025.
void CreateRasterizerStatePreset(RasterizerStateSlot* slot, uint32_t cull, uint8_t depth_clip, uint8_t bias_on,
                                 uint8_t multisample, uint8_t wireframe);

// The device description of a sampler from engine codes; mip bias is in hundredths,
// max anisotropy 0 means 4, border colour bytes are red, green, blue, alpha.
host::gpu::SamplerDesc SamplerDescFromCodes(uint32_t filter, uint32_t u, uint32_t v, uint32_t w, uint32_t comparison,
                                            int32_t mip_bias, uint32_t max_anisotropy, uint32_t border);
// Creates the sampler into the slot and records the three address codes there; a sampler
// the slot held before is released.
void CreateSamplerState(SamplerHandle* slot, uint32_t filter, uint32_t u, uint32_t v, uint32_t w,
                        uint32_t comparison, int32_t mip_bias, uint32_t max_anisotropy, uint32_t border);

// Releases the object held in a slot and clears it.
template <class Slot>
void ReleaseAndClear(Slot* slot) {
  if (auto* object = slot->object.exchange(nullptr, std::memory_order_acq_rel)) object->Release();
}
void ReleaseAndClear(SamplerHandle* slot);

// The lazy sampler table: the slot of (filter, U, V, W), filled with the sampler of those
// codes (no comparison, bias 0, anisotropy 4, border 0) on first request; null for codes
// out of range or while no device is bound. Safe from any thread: concurrent first
// requests for one slot agree on one sampler.
SamplerHandle* LookupRenderState(uint32_t filter, uint32_t u, uint32_t v, uint32_t w);

// Predefined families: each getter creates its state when its slot is empty.
BlendStateSlot* BlendOpaque();
BlendStateSlot* BlendAlpha();
BlendStateSlot* BlendAdditive();
BlendStateSlot* BlendMultiply();
BlendStateSlot* BlendSubtract();
BlendStateSlot* BlendAdditiveAlpha();
BlendStateSlot* BlendPremultiplied();

DepthStencilStateSlot* DepthOff();
DepthStencilStateSlot* DepthTestLess();
DepthStencilStateSlot* DepthTestEqual();
DepthStencilStateSlot* DepthTestGreater();
DepthStencilStateSlot* DepthWriteAlways();
DepthStencilStateSlot* DepthWriteLess();
DepthStencilStateSlot* DepthWriteEqual();
DepthStencilStateSlot* DepthWriteGreater();
DepthStencilStateSlot* DepthTestLessEqual();
DepthStencilStateSlot* DepthTestGreaterEqual();
DepthStencilStateSlot* DepthWriteLessEqual();
DepthStencilStateSlot* DepthWriteGreaterEqual();
// The state of depth mode 0-11 (null above).
DepthStencilStateSlot* DepthState(uint32_t depth_mode);

RasterizerStateSlot* RasterCullBack();
RasterizerStateSlot* RasterCullFront();
RasterizerStateSlot* RasterCullNone();
RasterizerStateSlot* RasterCullBackBias();
RasterizerStateSlot* RasterCullFrontBias();
RasterizerStateSlot* RasterCullNoneBias();
RasterizerStateSlot* RasterWireCullBack();
RasterizerStateSlot* RasterWireCullFront();
RasterizerStateSlot* RasterWireCullNone();

// The sampler family: lazy-table slots (SamplerPointClamp, handle_slots.h, is the slot of
// (0, 1, 1, 1)) and two comparison samplers outside the table.
SamplerHandle* SamplerPointMirror();
SamplerHandle* SamplerPointWrap();
SamplerHandle* SamplerBilinearClamp();
SamplerHandle* SamplerBilinearMirror();
SamplerHandle* SamplerBilinearWrap();
SamplerHandle* SamplerTrilinearClamp();
SamplerHandle* SamplerTrilinearMirror();
SamplerHandle* SamplerTrilinearWrap();
SamplerHandle* SamplerAnisoClamp();
SamplerHandle* SamplerAnisoMirror();
SamplerHandle* SamplerAnisoWrap();
SamplerHandle* SamplerAniso4Clamp();
SamplerHandle* SamplerAniso4Mirror();
SamplerHandle* SamplerAniso4Wrap();
SamplerHandle* SamplerShadowBilinear();
SamplerHandle* SamplerShadowPoint();

// Device creation: builds every family in the order blend, depth-stencil, rasterizer,
// samplers and installs the lazy table as the engine's render-state lookup.
void CreatePredefinedRenderStates();
// Device shut-down: releases every state in every slot and removes the lookup.
void ReleaseRenderStates();

}  // namespace qor::gfx
