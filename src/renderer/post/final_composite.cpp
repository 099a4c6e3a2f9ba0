// The frame's last pass: grading bake, luminance and bloom, the special screen effect's
// timing and the tone-mapped draw into the output target.
#include <algorithm>
#include <cstring>

#include "graphics_device/render_state.h"
#include "host/os/clock.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/post/tone_mapping.h"

namespace mirra {
namespace {

using qor::gfx::ColorBuffer;
using qor::gfx::CommandContext;

constexpr float kEffectFadeSeconds = 0.3f;


// The unjittered view's render scale (1 before its first set-up).
float UnjitteredScale() {
  const float s = Renderer().unjittered_view.constants.data().render_scale[0];
  return s > 0.0f ? s : 1.0f;
}

}  // namespace

void BakeGradingVolume(CommandContext** context) {
  ToneMapping& t = GetToneMapping();
  const ToneMapSettings& s = t.settings;
  if (!s.grading || s.grading_a == nullptr || t.grading_volume.resource == nullptr) return;
  const uint32_t a = s.grading_a->texture_id;
  const uint32_t b = s.grading_b != nullptr ? s.grading_b->texture_id : 0;
  if (t.grading_baked && a == t.baked_a && b == t.baked_b && s.grading_weight == t.baked_weight) return;
  qor::gfx::ComputeShader* program = s.grading_b != nullptr ? t.grading_bake_blend : t.grading_bake;
  if (program == nullptr) return;
  GradingLUTParam& p = t.grading_constants.data();
  p.width = s.grading_a->texture.width;
  p.height = s.grading_a->texture.height;
  p.weight = s.grading_weight;
  p.unused = 0;
  t.grading_constants.Upload(context);
  CommandContext& c = **context;
  c.SetComputeShader(*program);
  c.SetCSShaderResources(0, s.grading_a->texture);
  if (s.grading_b != nullptr) c.SetCSShaderResources(1, s.grading_b->texture);
  c.SetCSUnorderedAccessViews(0, t.grading_volume, 0xFFFFFFFFu);
  c.SetCSConstantBuffers(0, t.grading_constants.buffer());
  c.Dispatch(4, 4, 4);
  c.UnbindCSUnorderedAccess(0, 1);
  c.UnbindCSResources(0, 2);
  t.grading_baked = true;
  t.baked_a = a;
  t.baked_b = b;
  t.baked_weight = s.grading_weight;
}

void SetSpecialScreenEffect(bool on) {
  SpecialScreenEffect& e = GetToneMapping().effect;
  if (!e.active && on) {
    e.last_stamp = host::os::PerfCounter();
    e.stop_time = -1.0f;
    e.elapsed = 0.0f;
    e.intensity = 0.0f;
    e.active = 1;
  } else if (e.active && !on) {
    e.stop_time = e.elapsed;
    e.active = 0;
  }
}

void UploadSpecialScreenEffectParams(CommandContext** context) { GetToneMapping().effect_constants.Upload(context); }

void AdvanceSpecialScreenEffect(CommandContext** context, uint32_t output_width, uint32_t output_height, float scale) {
  ToneMapping& t = GetToneMapping();
  SpecialScreenEffect& e = t.effect;
  SpecialScreenEffectParameters& p = t.effect_constants.data();
  if (!e.active && e.intensity <= 0.0f) {
    if (!t.effect_constants.created()) {
      p = SpecialScreenEffectParameters{};
      UploadSpecialScreenEffectParams(context);
    }
    return;
  }
  const int64_t now = host::os::PerfCounter();
  const double seconds = static_cast<double>(now - e.last_stamp) / static_cast<double>(host::os::PerfFrequency());
  // A long gap (a hitch, a pause) advances the effect by one second at most.
  e.elapsed += static_cast<float>(std::clamp(seconds, 0.0, 1.0));
  e.last_stamp = now;
  if (e.stop_time >= 0.0f) {
    e.intensity = std::max(0.0f, 1.0f - (e.elapsed - e.stop_time) / kEffectFadeSeconds);
  } else if (e.intensity < 1.0f) {
    e.intensity = std::min(1.0f, e.elapsed / kEffectFadeSeconds);
  }
  p.elapsed = e.elapsed;
  p.intensity = e.intensity;
  p.inverse_size[0] = 1.0f / static_cast<float>(std::max(1u, ScaledExtent(output_width, scale)));
  p.inverse_size[1] = 1.0f / static_cast<float>(std::max(1u, ScaledExtent(output_height, scale)));
  UploadSpecialScreenEffectParams(context);
}

void RenderFinalComposite(CommandContext** context, const ColorBuffer& colour) {
  ToneMapping& t = GetToneMapping();
  RendererState& r = Renderer();
  if (context == nullptr || *context == nullptr || r.output_target == nullptr) return;
  CommandContext& c = **context;
  const float scale = UnjitteredScale();
  // The pass before may still have the colour bound as its target.
  UnbindTargets(c);
  // 1-4. Constants, grading, luminance and bloom.
  UpdateToneMapConstants(context, colour, scale);
  BakeGradingVolume(context);
  MeasureLuminance(c, colour);
  const bool bloom = t.settings.bloom != 0;
  if (bloom) RenderBloom(context, colour);
  // 5. The special screen effect.
  ColorBuffer& output = *r.output_target;
  AdvanceSpecialScreenEffect(context, output.width, output.height, scale);
  // 6. The output target at the scaled size.
  BindTarget(c, output);
  SetViewportAndScissor(c, ScaledExtent(output.width, scale), ScaledExtent(output.height, scale));
  c.SetPSConstantBuffers(0, t.constants.buffer());
  c.SetPSConstantBuffers(1, t.effect_constants.buffer());
  c.SetPSSamplers(0, qor::gfx::LookupRenderState(0, 1, 1, 1));
  c.SetPSSamplers(1, qor::gfx::SamplerBilinearClamp());
  c.SetPSShaderResources(0, colour);
  c.SetPSShaderResources(1, t.exposure[t.exposure_index]);
  // 7. The operator's program, or the gamma-only resolve while tone mapping is off.
  const qor::gfx::GraphicsShader* program = t.resolve_gamma;
  if (t.settings.enabled) {
    program = t.operators[t.settings.tone_map_operator < 6 ? t.settings.tone_map_operator : 0];
    c.SetPSShaderResources(2, t.bloom[0][0]);
    c.SetPSShaderResources(3, t.grading_volume);
  }
  // 8.
  DrawFullScreenTriangle(c, program, OpaqueFullScreenStates());
  c.UnbindPSResources(0, 4);
  t.previous_enabled = t.settings.enabled;
}

}  // namespace mirra
