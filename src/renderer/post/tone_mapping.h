#pragma once
// Tone mapping from lit HDR colour to the output target: the settings the environment
// feeds, the luminance chain with its GPU-adapted exposure, the bloom pyramid, the
// colour-grading volume, the timed special screen effect and the final composite. The
// chain is never wider than 1920 pixels.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

struct PostProcessTexture;

// Graphics programs, by the name hash of their names.
inline constexpr uint32_t kDownsample4x4CalcLuminanceProgram = 0x67EDC185;
inline constexpr uint32_t kDownsample4x4LuminanceProgram = 0x2B00B271;
inline constexpr uint32_t kDownsample2x2LuminanceProgram = 0xC92367D6;
inline constexpr uint32_t kBloomThresholdProgram = 0xD7548BE2;
inline constexpr uint32_t kBloomScaleProgram = 0xE868A259;
inline constexpr uint32_t kResolveGammaProgram = 0x87D78E0C;
inline constexpr uint32_t kACESToneMapProgram = 0x1603F272;
inline constexpr uint32_t kMirraToneMapProgram = 0x9E4B4D60;
inline constexpr uint32_t kLinearToneMapProgram = 0x5DDAC234;
// Compute programs.
inline constexpr uint32_t kAdaptLuminanceCompute = 0xE6FA62EE;
inline constexpr uint32_t kResetAdaptationCompute = 0xD93BD339;
inline constexpr uint32_t kGradingBakeCompute = 0x170B8907;         // A only
inline constexpr uint32_t kGradingBakeBlendCompute = 0x72E17E53;    // A blended with B
// Weighted-sum blurs, indexed by 2 x kind + variant (variant 0 wide, 1 narrow).
inline constexpr uint32_t kWeightedSumPrograms[6] = {0x71313C53, 0x48BC0096, 0x8B3E0130,
                                                     0xB2B33DF5, 0xE66AEC3E, 0xDF12417E};
// The operator's program (operators 0-5).
inline constexpr uint32_t kToneMapOperatorPrograms[6] = {kMirraToneMapProgram, kMirraToneMapProgram,
                                                         kMirraToneMapProgram, kACESToneMapProgram,
                                                         kMirraToneMapProgram, kLinearToneMapProgram};

inline constexpr uint32_t kChainMaxWidth = 1920;
inline constexpr uint32_t kChainLevels = 6;
inline constexpr float kExposureClearValue = 6.1035156e-5f;  // 2^-14

// Camera tables of the physical exposure modes and the defaults an index outside them takes.
inline constexpr float kFNumbers[23] = {1.8f, 2.0f, 2.2f, 2.5f, 2.8f, 3.2f,  3.5f,  4.0f,  4.5f,  5.0f,  5.6f, 6.3f,
                                        7.1f, 8.0f, 9.0f, 10.0f, 11.0f, 13.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f};
inline constexpr float kIsoValues[4] = {100.0f, 200.0f, 400.0f, 800.0f};
inline constexpr float kShutterTimes[13] = {1.0f,         1.0f / 2,    1.0f / 4,    1.0f / 8,   1.0f / 15,
                                            1.0f / 30,    1.0f / 60,   1.0f / 125,  1.0f / 250, 1.0f / 500,
                                            1.0f / 1000,  1.0f / 2000, 1.0f / 4000};
inline constexpr uint16_t kDefaultApertureIndex = 19;
inline constexpr uint16_t kDefaultIsoIndex = 0;
inline constexpr uint16_t kDefaultShutterIndex = 7;

struct ToneMapParam {
  float adaptation_speed;  // x 0.1
  float bloom_threshold;   // x 0.2
  float bloom_intensity;
  float unused0;
  uint32_t flags;  // 1 bloom, 2 second tone-map flag, 4 grading with texture A
  float exposure_value;
  float minimum_luminance;
  float exposure_compensation;
  float maximum_luminance;
  float curve[4];
  float white_points[2];
  float inverse_gamma;
  float colour_uv[4];
};
static_assert(sizeof(ToneMapParam) == 80);
static_assert(offsetof(ToneMapParam, flags) == 16 && offsetof(ToneMapParam, exposure_value) == 20);
static_assert(offsetof(ToneMapParam, curve) == 36 && offsetof(ToneMapParam, white_points) == 52);
static_assert(offsetof(ToneMapParam, inverse_gamma) == 60 && offsetof(ToneMapParam, colour_uv) == 64);

struct WeightedSumParam {
  float weights[3];
  float step;  // radius / divisor / source extent along the blur axis
};
static_assert(sizeof(WeightedSumParam) == 16);

struct GradingLUTParam {
  uint32_t width;
  uint32_t height;
  float weight;
  uint32_t unused;
};
static_assert(sizeof(GradingLUTParam) == 16);

struct SpecialScreenEffectParameters {
  float elapsed;
  float intensity;
  float inverse_size[2];
};
static_assert(sizeof(SpecialScreenEffectParameters) == 16);

struct ToneMapSettings {
  uint16_t tone_map_operator = 0;
  uint16_t exposure_mode = 0;  // 0 automatic, 1 manual, 2 and 3 physical camera
  uint8_t enabled = 1;
  uint8_t bloom = 1;
  uint8_t second_tone_map = 0;
  uint8_t grading = 0;
  float adaptation_speed = 0.2f;
  float minimum_luminance = 0.01f;
  float exposure_compensation = 0.0f;
  float maximum_luminance = 10.0f;
  float manual_exposure = -16.0f;
  uint16_t aperture_index = kDefaultApertureIndex;
  uint16_t iso_index = kDefaultIsoIndex;
  uint16_t shutter_index = kDefaultShutterIndex;
  float bloom_threshold = 3.0f;
  float bloom_intensity = 1.0f;
  // Grading inputs: the two look-up textures (not owned) and their blend weight.
  const PostProcessTexture* grading_a = nullptr;
  const PostProcessTexture* grading_b = nullptr;
  float grading_weight = 0.0f;
};

struct SpecialScreenEffect {
  uint8_t active = 0;
  float intensity = 0.0f;
  float elapsed = 0.0f;
  float stop_time = -1.0f;  // negative while running
  int64_t last_stamp = 0;   // performance counter
};

struct ToneMapping {
  ToneMapSettings settings;
  uint8_t dirty = 1;
  uint8_t previous_enabled = 1;  // tone mapping at the last composite
  uint8_t exposure_index = 0;
  uint8_t exposure_clear_pending = 0;
  float display_gamma = 1.0f;
  // Exposure value of the last rebuild (a mode outside 0-3 keeps it) and what the
  // constants were last built for.
  float exposure_value = 0.0f;
  bool constants_built = false;
  float built_gamma = 0.0f;
  float built_scale = 0.0f;
  uint32_t built_size[2] = {0, 0};

  uint32_t chain_width = 0, chain_height = 0;
  qor::gfx::ColorBuffer bloom[kChainLevels][2];  // A, B
  qor::gfx::ColorBuffer luminance[kChainLevels];
  qor::gfx::ColorBuffer adapted_luminance;
  qor::gfx::ColorBuffer exposure[2];
  qor::gfx::ColorBuffer grading_volume;

  // The last grading bake's inputs.
  bool grading_baked = false;
  uint32_t baked_a = 0, baked_b = 0;
  float baked_weight = 0.0f;

  SpecialScreenEffect effect;

  bool shaders_found = false;
  const qor::gfx::GraphicsShader* luminance_programs[3] = {};  // calc 4x4, 4x4, 2x2
  const qor::gfx::GraphicsShader* bloom_threshold = nullptr;
  const qor::gfx::GraphicsShader* bloom_scale = nullptr;
  const qor::gfx::GraphicsShader* resolve_gamma = nullptr;
  const qor::gfx::GraphicsShader* operators[6] = {};
  const qor::gfx::GraphicsShader* weighted_sums[6] = {};
  qor::gfx::ComputeShader* adapt = nullptr;
  qor::gfx::ComputeShader* reset_adaptation = nullptr;
  qor::gfx::ComputeShader* grading_bake = nullptr;
  qor::gfx::ComputeShader* grading_bake_blend = nullptr;

  qor::gfxt::RendererConstantBuffer<ToneMapParam> constants{"ToneMapParam"};
  qor::gfxt::RendererConstantBuffer<WeightedSumParam> weighted_sum{"WeightedSumParam"};
  qor::gfxt::RendererConstantBuffer<GradingLUTParam> grading_constants{"GradingLUTParam"};
  qor::gfxt::RendererConstantBuffer<SpecialScreenEffectParameters> effect_constants{"SpecialScreenEffectParameters"};
};

ToneMapping& GetToneMapping();

// The chain's size for a W x H target: at most 1920 wide, the height scaled alike
// (truncated, at least 1).
void ChainSize(uint32_t width, uint32_t height, uint32_t* chain_width, uint32_t* chain_height);
uint32_t BloomLevelWidth(uint32_t chain_width, uint32_t level);
uint32_t LuminanceLevelSize(uint32_t chain_size, uint32_t level);

// Renderer creation, before the clustered-shading state: the six blur programs.
void FindWeightedSumShaders();
// Renderer creation with the clamped size: defaults, chain, exposure targets, grading
// volume and programs; requests the exposure-history clear.
void CreateToneMapping(uint32_t chain_width, uint32_t chain_height);
void CreateLuminanceChain(uint32_t chain_width, uint32_t chain_height);
void ReleaseLuminanceChain();
// Resize: the chain again for the clamped new size; the constants are rebuilt.
void ResizeLuminanceChain(uint32_t width, uint32_t height);
void ReleaseToneMapping();

// The exposure value of the settings' mode (mode outside 0-3: `previous`).
float ExposureValue(const ToneMapSettings& s, float previous);
// Rebuilds "ToneMapParam" when it is dirty or the gamma, the render scale or the colour
// size changed since the last rebuild; answers whether it rebuilt.
bool UpdateToneMapConstants(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& colour, float scale);

// Frame start: the requested exposure-history clear of both exposure targets.
void ClearExposureHistory(qor::gfx::CommandContext& context);
void MeasureLuminance(qor::gfx::CommandContext& context, const qor::gfx::ColorBuffer& colour);
void RenderBloom(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& colour);
// kind 0 horizontal, 1 vertical, 2 vertical adding `coarser`; variant 0 wide, 1 narrow.
void DrawWeightedSum(qor::gfx::CommandContext** context, qor::gfx::ColorBuffer& target,
                     const qor::gfx::ColorBuffer& source, const qor::gfx::ColorBuffer* coarser, uint32_t kind,
                     uint32_t variant, float radius, const float (&weights)[3]);

void BakeGradingVolume(qor::gfx::CommandContext** context);
// Switches the special screen effect (main thread at the hand-over, no frame running).
void SetSpecialScreenEffect(bool on);
// Advances the effect's timing by the performance counter and uploads its constants.
void AdvanceSpecialScreenEffect(qor::gfx::CommandContext** context, uint32_t output_width, uint32_t output_height,
                                float scale);
void UploadSpecialScreenEffectParams(qor::gfx::CommandContext** context);
// The frame's last pass: `colour` tone-mapped into the renderer's output target.
void RenderFinalComposite(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& colour);

// The environment's exposure (bit 1) and grading (bit 2) groups.
void RegisterToneMappingGroups();

}  // namespace mirra
