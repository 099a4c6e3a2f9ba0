// The luminance chain with its GPU-side exposure adaptation, and the bloom pyramid.
#include "graphics_device/render_state.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/post/tone_mapping.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

constexpr float kBloomRadius[kChainLevels] = {5.0f, 15.0f, 7.5f, 10.0f, 10.0f, 10.0f};
// Level 0 blurs with the narrow variant (divisor 5), the others with the wide one (10).
constexpr uint32_t Variant(uint32_t level) { return level == 0 ? 1u : 0u; }

qor::gfx::SamplerHandle* PointClamp() { return qor::gfx::LookupRenderState(0, 1, 1, 1); }

// The target is bound before the draw's inputs: the level just written is the next
// draw's input and may not stay bound as the output while it is read.
void TargetWhole(CommandContext& c, ColorBuffer& target) {
  BindTarget(c, target);
  SetViewportAndScissor(c, target.width, target.height);
}

void Draw(CommandContext& c, const qor::gfx::GraphicsShader* program) {
  DrawFullScreenTriangle(c, program, OpaqueFullScreenStates());
}

}  // namespace

void ClearExposureHistory(CommandContext& c) {
  ToneMapping& t = GetToneMapping();
  if (!t.exposure_clear_pending) return;
  static constexpr float kClear[4] = {kExposureClearValue, kExposureClearValue, kExposureClearValue,
                                      kExposureClearValue};
  if (t.exposure[0].resource != nullptr) c.ClearRenderTarget(t.exposure[0], kClear);
  if (t.exposure[1].resource != nullptr) c.ClearRenderTarget(t.exposure[1], kClear);
  t.exposure_clear_pending = 0;
}

void MeasureLuminance(CommandContext& c, const ColorBuffer& colour) {
  ToneMapping& t = GetToneMapping();
  if (!t.settings.enabled) return;
  c.SetPSSamplers(0, PointClamp());
  c.SetPSSamplers(1, qor::gfx::SamplerBilinearClamp());
  c.SetPSConstantBuffers(0, t.constants.buffer());
  const ColorBuffer* source = &colour;
  for (uint32_t j = 0; j < kChainLevels; ++j) {
    TargetWhole(c, t.luminance[j]);
    c.SetPSShaderResources(0, *source);
    Draw(c, t.luminance_programs[j < 2 ? j : 2]);
    c.UnbindPSResources(0, 1);
    source = &t.luminance[j];
  }
  UnbindTargets(c);
  if (!t.previous_enabled && t.reset_adaptation != nullptr) {
    c.SetComputeShader(*t.reset_adaptation);
    c.SetCSUnorderedAccessViews(0, t.adapted_luminance, 0xFFFFFFFFu);
    c.Dispatch(1, 1, 1);
    c.UnbindCSUnorderedAccess(0, 1);
  }
  if (t.adapt != nullptr) {
    c.SetComputeShader(*t.adapt);
    c.SetCSConstantBuffers(0, t.constants.buffer());
    c.SetCSUnorderedAccessViews(0, t.adapted_luminance, 0xFFFFFFFFu);
    c.SetCSUnorderedAccessViews(1, t.exposure[t.exposure_index ^ 1], 0xFFFFFFFFu);
    c.SetCSShaderResources(0, t.luminance[kChainLevels - 1]);
    c.SetCSShaderResources(1, t.exposure[t.exposure_index]);
    c.Dispatch(1, 1, 1);
    c.UnbindCSUnorderedAccess(0, 2);
    c.UnbindCSResources(0, 2);
  }
  // E[index] now holds this frame's exposure.
  t.exposure_index ^= 1;
}

void DrawWeightedSum(CommandContext** context, ColorBuffer& target, const ColorBuffer& source,
                     const ColorBuffer* coarser, uint32_t kind, uint32_t variant, float radius,
                     const float (&weights)[3]) {
  ToneMapping& t = GetToneMapping();
  CommandContext& c = **context;
  WeightedSumParam& p = t.weighted_sum.data();
  p.weights[0] = weights[0];
  p.weights[1] = weights[1];
  p.weights[2] = weights[2];
  const uint32_t extent = kind == 0 ? source.width : source.height;
  p.step = radius / (variant == 1 ? 5.0f : 10.0f) / static_cast<float>(extent == 0 ? 1 : extent);
  t.weighted_sum.Upload(context);
  TargetWhole(c, target);
  c.SetPSConstantBuffers(0, t.weighted_sum.buffer());
  c.SetPSShaderResources(0, source);
  if (kind == 2 && coarser != nullptr) c.SetPSShaderResources(1, *coarser);
  c.SetPSSamplers(0, qor::gfx::SamplerBilinearClamp());
  Draw(c, t.weighted_sums[2 * (kind > 2 ? 2 : kind) + (variant != 0 ? 1 : 0)]);
  c.UnbindPSResources(0, 2);
}

void RenderBloom(CommandContext** context, const ColorBuffer& colour) {
  ToneMapping& t = GetToneMapping();
  CommandContext& c = **context;
  // 1. The bright pass at half the chain's size.
  TargetWhole(c, t.bloom[0][0]);
  c.SetPSConstantBuffers(0, t.constants.buffer());
  c.SetPSShaderResources(0, colour);
  c.SetPSShaderResources(1, t.exposure[t.exposure_index]);
  Draw(c, t.bloom_threshold);
  c.UnbindPSResources(0, 2);
  // 2. Downsamples.
  for (uint32_t i = 1; i < kChainLevels; ++i) {
    TargetWhole(c, t.bloom[i][0]);
    c.SetPSShaderResources(0, t.bloom[i - 1][0]);
    Draw(c, t.bloom_scale);
    c.UnbindPSResources(0, 1);
  }
  // 3. Upwards: each level blurred, the coarser level added on the vertical pass.
  static constexpr float kHorizontal[3] = {1.0f, 1.0f, 1.0f};
  static constexpr float kVertical[3] = {0.05f, 0.05f, 0.05f};
  for (uint32_t n = kChainLevels; n-- > 0;) {
    const float radius = kBloomRadius[n];
    DrawWeightedSum(context, t.bloom[n][1], t.bloom[n][0], nullptr, 0, Variant(n), radius, kHorizontal);
    const bool last = n == kChainLevels - 1;
    DrawWeightedSum(context, t.bloom[n][0], t.bloom[n][1], last ? nullptr : &t.bloom[n + 1][0], last ? 1 : 2,
                    Variant(n), radius, kVertical);
  }
}

}  // namespace mirra
