#include "renderer/post/tone_mapping.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/pixel_format.h"
#include "renderer/environment/environment_application.h"
#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/frame/full_screen_pass.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

using host::gpu::Format;

uint32_t Engine(Format f) { return qor::gfx::DxgiToEngineFormat(f); }

// An index of a u16 field of the environment: the table's default when outside it.
uint16_t TableIndex(uint16_t index, uint32_t entries, uint16_t fallback) { return index < entries ? index : fallback; }

template <size_t N>
float TableValue(const float (&table)[N], uint16_t index, uint16_t fallback) {
  return table[TableIndex(index, N, fallback)];
}

void FindToneMapShaders(ToneMapping& t) {
  t.luminance_programs[0] = FindGraphicsProgram(kDownsample4x4CalcLuminanceProgram);
  t.luminance_programs[1] = FindGraphicsProgram(kDownsample4x4LuminanceProgram);
  t.luminance_programs[2] = FindGraphicsProgram(kDownsample2x2LuminanceProgram);
  t.bloom_threshold = FindGraphicsProgram(kBloomThresholdProgram);
  t.bloom_scale = FindGraphicsProgram(kBloomScaleProgram);
  t.resolve_gamma = FindGraphicsProgram(kResolveGammaProgram);
  for (uint32_t i = 0; i < 6; ++i) t.operators[i] = FindGraphicsProgram(kToneMapOperatorPrograms[i]);
  t.adapt = qor::gfxt::FindComputeShader(kAdaptLuminanceCompute);
  t.reset_adaptation = qor::gfxt::FindComputeShader(kResetAdaptationCompute);
  t.grading_bake = qor::gfxt::FindComputeShader(kGradingBakeCompute);
  t.grading_bake_blend = qor::gfxt::FindComputeShader(kGradingBakeBlendCompute);
  t.shaders_found = true;
}

// Bit 1: the exposure section. The camera indices and the operator come from u16 fields
// and index fixed tables, so a value outside a table takes its default.
void ApplyExposure(const EnvironmentParameters& active) {
  ToneMapping& t = GetToneMapping();
  ToneMapSettings& s = t.settings;
  const ExposureSection& e = active.exposure;
  s.enabled = e.enabled;
  s.tone_map_operator = TableIndex(e.tone_map_operator, 6, 0);
  if (e.exposure_mode != 0) {
    s.exposure_mode = e.exposure_mode;
    s.aperture_index = TableIndex(e.aperture_index, 23, kDefaultApertureIndex);
    s.iso_index = TableIndex(e.iso_index, 4, kDefaultIsoIndex);
    s.shutter_index = TableIndex(e.shutter_index, 13, kDefaultShutterIndex);
    s.manual_exposure = e.exposure_value;
  } else {
    s.exposure_mode = 0;
    s.adaptation_speed = e.automatic[0];
    s.minimum_luminance = e.automatic[1];
    s.exposure_compensation = e.automatic[2];
    s.maximum_luminance = e.automatic[3];
  }
  s.bloom = e.bloom;
  if (e.bloom != 0) {
    s.bloom_threshold = e.bloom_values[0];
    s.bloom_intensity = e.bloom_values[1];
  }
  s.second_tone_map = e.second_tone_map;
  t.dirty = 1;
}

// Bit 2: the grading switch, both look-up textures and the weight.
void ApplyGrading(const EnvironmentParameters& active) {
  ToneMapping& t = GetToneMapping();
  const GradingSection& g = active.grading;
  t.settings.grading = g.enabled;
  t.settings.grading_a = static_cast<const PostProcessTexture*>(g.texture_a);
  t.settings.grading_b = static_cast<const PostProcessTexture*>(g.texture_b);
  t.settings.grading_weight = g.blend_weight;
  t.dirty = 1;
}

}  // namespace

ToneMapping& GetToneMapping() {
  static ToneMapping state;
  return state;
}

void ChainSize(uint32_t width, uint32_t height, uint32_t* chain_width, uint32_t* chain_height) {
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  const uint32_t cw = std::min(w, kChainMaxWidth);
  *chain_width = cw;
  *chain_height = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{h} * cw / w));
}

uint32_t BloomLevelWidth(uint32_t chain_size, uint32_t level) { return std::max(1u, chain_size >> (level + 1)); }

uint32_t LuminanceLevelSize(uint32_t chain_size, uint32_t level) {
  static constexpr uint32_t kDivisors[kChainLevels] = {4, 16, 32, 64, 128, 256};
  return std::max(1u, chain_size / kDivisors[level]);
}

void FindWeightedSumShaders() {
  ToneMapping& t = GetToneMapping();
  for (uint32_t i = 0; i < 6; ++i) t.weighted_sums[i] = FindGraphicsProgram(kWeightedSumPrograms[i]);
}

void CreateLuminanceChain(uint32_t chain_width, uint32_t chain_height) {
  ToneMapping& t = GetToneMapping();
  const uint32_t w = std::max(chain_width, 1u), h = std::max(chain_height, 1u);
  t.chain_width = w;
  t.chain_height = h;
  for (uint32_t i = 0; i < kChainLevels; ++i) {
    for (qor::gfx::ColorBuffer& b : t.bloom[i])
      b.Create(Engine(Format::kR11G11B10Float), BloomLevelWidth(w, i), BloomLevelWidth(h, i), 0, 1, 1, 1);
    t.luminance[i].Create(Engine(Format::kR16Float), LuminanceLevelSize(w, i), LuminanceLevelSize(h, i), 0, 1, 1, 1);
  }
}

void ReleaseLuminanceChain() {
  ToneMapping& t = GetToneMapping();
  for (uint32_t i = 0; i < kChainLevels; ++i) {
    t.bloom[i][0].Release();
    t.bloom[i][1].Release();
    t.luminance[i].Release();
  }
}

void ResizeLuminanceChain(uint32_t width, uint32_t height) {
  uint32_t w = 0, h = 0;
  ChainSize(width, height, &w, &h);
  ReleaseLuminanceChain();
  CreateLuminanceChain(w, h);
  GetToneMapping().dirty = 1;
}

void CreateToneMapping(uint32_t chain_width, uint32_t chain_height) {
  ToneMapping& t = GetToneMapping();
  ReleaseToneMapping();
  t.settings = ToneMapSettings();
  t.effect = SpecialScreenEffect();
  t.dirty = 1;
  t.previous_enabled = 1;
  t.exposure_index = 0;
  t.exposure_clear_pending = 1;
  t.exposure_value = 0.0f;
  t.constants_built = false;
  t.grading_baked = false;
  CreateLuminanceChain(chain_width, chain_height);
  const uint32_t r32 = Engine(Format::kR32Float);
  t.adapted_luminance.Create(r32, 1, 1, 1, 1, 1, 1);
  t.exposure[0].Create(r32, 1, 1, 1, 1, 1, 1);
  t.exposure[1].Create(r32, 1, 1, 1, 1, 1, 1);
  t.grading_volume.CreateVolume(Engine(Format::kR8G8B8A8Unorm), 16, 16, 16, 0, 1);
  if (!t.shaders_found) FindToneMapShaders(t);
}

void ReleaseToneMapping() {
  ToneMapping& t = GetToneMapping();
  ReleaseLuminanceChain();
  t.adapted_luminance.Release();
  t.exposure[0].Release();
  t.exposure[1].Release();
  t.grading_volume.Release();
  t.constants.Release();
  t.weighted_sum.Release();
  t.grading_constants.Release();
  t.effect_constants.Release();
  t.constants_built = false;
  t.grading_baked = false;
  // The look-up textures belong to the environment blocks, which are reset with the
  // renderer.
  t.settings.grading_a = t.settings.grading_b = nullptr;
  // The programs live in the shader tables, which may be rebuilt before the next
  // renderer: they are looked up again.
  t.shaders_found = false;
}

float ExposureValue(const ToneMapSettings& s, float previous) {
  const double n = TableValue(kFNumbers, s.aperture_index, kDefaultApertureIndex);
  const double iso = TableValue(kIsoValues, s.iso_index, kDefaultIsoIndex);
  const double time = TableValue(kShutterTimes, s.shutter_index, kDefaultShutterIndex);
  switch (s.exposure_mode) {
    case 0: return 0.0f;
    case 1: return s.manual_exposure;
    case 2: return static_cast<float>(std::log2(iso * time / (120.0 * n * n)));
    case 3: return static_cast<float>(std::log2(0.18 * iso * time / (15.384615 * n * n)));
    default: return previous;
  }
}

bool UpdateToneMapConstants(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& colour, float scale) {
  ToneMapping& t = GetToneMapping();
  const bool changed = t.dirty || !t.constants_built || t.built_gamma != t.display_gamma ||
                       t.built_scale != scale || t.built_size[0] != colour.width ||
                       t.built_size[1] != colour.height;
  if (!changed) return false;
  const ToneMapSettings& s = t.settings;
  ToneMapParam& p = t.constants.data();
  p = ToneMapParam{};
  p.adaptation_speed = s.adaptation_speed * 0.1f;
  p.bloom_threshold = s.bloom_threshold * 0.2f;
  p.bloom_intensity = s.bloom_intensity;
  const bool grading = s.grading != 0 && s.grading_a != nullptr;
  p.flags = (s.bloom ? 1u : 0u) | (s.second_tone_map ? 2u : 0u) | (grading ? 4u : 0u);
  t.exposure_value = ExposureValue(s, t.exposure_value);
  p.exposure_value = t.exposure_value;
  p.minimum_luminance = s.minimum_luminance;
  p.exposure_compensation = s.exposure_compensation;
  p.maximum_luminance = s.maximum_luminance;
  static constexpr float kCurve[4] = {0.8f, 0.19f, 0.1f, 1.3f};
  std::copy(kCurve, kCurve + 4, p.curve);
  p.white_points[0] = 300.0f;
  p.white_points[1] = 1000.0f;
  p.inverse_gamma = t.display_gamma != 0.0f ? 1.0f / t.display_gamma : 1.0f;
  ScaledUvWindow(p.colour_uv, colour.width, colour.height, scale);
  t.constants.Upload(context);
  t.built_gamma = t.display_gamma;
  t.built_scale = scale;
  t.built_size[0] = colour.width;
  t.built_size[1] = colour.height;
  t.constants_built = true;
  t.dirty = 0;
  return true;
}

void RegisterToneMappingGroups() {
  RegisterEnvironmentGroup(1, &ApplyExposure);
  RegisterEnvironmentGroup(2, &ApplyGrading);
}

}  // namespace mirra
