#include "renderer/resources/renderer_programs.h"

#include "renderer/culling/mesh_culling.h"
#include "renderer/fog/volumetric_fog.h"
#include "renderer/clouds/clouds.h"
#include "renderer/clouds/noise_volumes.h"
#include "renderer/atmosphere/atmosphere.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/lighting/clustered_shading.h"
#include "renderer/lighting/deferred_lighting.h"
#include "renderer/ocean/ocean.h"
#include "renderer/post/ambient_occlusion.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/post/motion_blur.h"
#include "renderer/post/outline.h"
#include "renderer/post/tone_mapping.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/reflection/irradiance_volume.h"
#include "renderer/reflection/screen_space_reflection.h"
#include "renderer/resources/screen_quad.h"
#include "renderer/resources/shader_lookup.h"

namespace qor::gfxt {
namespace {

constexpr uint32_t kScreenQuadPrograms[] = {kScreenQuadTextureSet};
constexpr uint32_t kDepthPrograms[] = {mirra::kLinearDepthProgram, mirra::kHalfDepthNormalsProgram,
                                       mirra::kVelocityProgram,    mirra::kHalfDepthProgram,
                                       mirra::kPyramidMip0Program, mirra::kPyramidMipProgram};
constexpr uint32_t kDepthCompute[] = {mirra::kPyramidBaseCompute};
constexpr uint32_t kAntiAliasPrograms[] = {mirra::kTemporalAAProgram, mirra::kPostFilterAAProgram, mirra::kCopyProgram,
                                           mirra::kPresentFilterProgram, mirra::kUpscaleProgram};
constexpr uint32_t kStillImageCompute[] = {mirra::kStillDownsampleCompute, mirra::kStillCompositeCompute};
constexpr uint32_t kCelLinePrograms[] = {mirra::kCelLineDrawProgram};
constexpr uint32_t kCelLineCompute[] = {mirra::kCelLineExtractProgram, mirra::kCelLineExtractHalfWidthProgram,
                                        mirra::kCelLineFixupProgram};
constexpr uint32_t kDepthOfFieldPrograms[] = {mirra::kDOFPrepareProgram, mirra::kDOFFirstBlurProgram,
                                              mirra::kDOFSecondBlurProgram, mirra::kDOFCompositeProgram};
constexpr uint32_t kMotionBlurPrograms[] = {mirra::kMotionBlurFirstReduction, mirra::kMotionBlurAxisReduction,
                                            mirra::kMotionBlurThirdReduction, mirra::kMotionBlurNeighbourhood,
                                            mirra::kMotionBlurFinal};
constexpr uint32_t kFogCompute[] = {mirra::kFogClearCompute, mirra::kFogInjectTextureCompute, mirra::kFogInjectCompute,
                                    mirra::kFogInjectQuarterDepthCompute, mirra::kFogIntegrateCompute};
constexpr uint32_t kCloudPrograms[] = {mirra::kFogAndCloudCompositeProgram};
constexpr uint32_t kCloudCompute[] = {mirra::kBaseCloudNoiseCompute,  mirra::kCloudDetailNoiseCompute,
                                      mirra::kCloudWeatherNoiseCompute, mirra::kFogNoiseCompute,
                                      mirra::kCloudMarchBelowCompute,  mirra::kCloudMarchAboveCompute,
                                      mirra::kCloudHistoryCompute};

constexpr uint32_t kOceanCompute[] = {mirra::kOceanArgumentResetProgram, mirra::kOceanCullingProgram,
                                      mirra::kOceanCullingOcclusionProgram, mirra::kOceanVertexProgram};

constexpr uint32_t kCullingCompute[] = {mirra::kNodeOcclusionProgram, mirra::kClearCountersProgram,
                                        mirra::kCountCascadeProgram, mirra::kFinishCountsProgram};
constexpr uint32_t kClusterCompute[] = {mirra::kClusterLightAssignId};
constexpr uint32_t kShadowMaskPrograms[] = {mirra::kShadowMaskProgram, mirra::kShadowMaskTexturedProgram};
constexpr uint32_t kLightingCompute[] = {mirra::kComputedLightingProgram, mirra::kEliminateSkyProjectionProgram};
constexpr uint32_t kAOPrograms[] = {mirra::kAOProgram,          mirra::kAOTemporalProgram,
                                    mirra::kAOTemporalLSAOProgram, mirra::kAOFirstBlurProgram,
                                    mirra::kAOSecondBlurProgram, mirra::kAOUpsampleProgram};
constexpr uint32_t kToneMappingPrograms[] = {
    mirra::kDownsample4x4CalcLuminanceProgram, mirra::kDownsample4x4LuminanceProgram,
    mirra::kDownsample2x2LuminanceProgram,     mirra::kBloomThresholdProgram,
    mirra::kBloomScaleProgram,                 mirra::kResolveGammaProgram,
    mirra::kACESToneMapProgram,                mirra::kMirraToneMapProgram,
    mirra::kLinearToneMapProgram};
constexpr uint32_t kToneMappingCompute[] = {mirra::kAdaptLuminanceCompute, mirra::kResetAdaptationCompute,
                                            mirra::kGradingBakeCompute, mirra::kGradingBakeBlendCompute};
constexpr uint32_t kIBLPrograms[] = {mirra::kIBLLookupProgram};
constexpr uint32_t kIBLCompute[] = {mirra::kCaptureClusterProgram};
constexpr uint32_t kIrradiancePrograms[] = {mirra::kIrradianceProgram, mirra::kIrradianceStencilProgram};
constexpr uint32_t kSSRPrograms[] = {mirra::kSSRTemporalProgram,   mirra::kSSRCompositeProgram,
                                     mirra::kSSRBlurFirstProgram,  mirra::kSSRBlurSecondProgram,
                                     mirra::kSSRDownsampleProgram, mirra::kSSRRayTraceProgram};
constexpr uint32_t kOceanPrograms[] = {mirra::kOceanSurfaceProgram};
constexpr uint32_t kAtmospherePrograms[] = {mirra::kAccumulateScatteringProgram, mirra::kProceduralSkyProgram,
                                            mirra::kFogCloudCompositeProgram};
constexpr uint32_t kAtmosphereCompute[] = {
    mirra::kTransmittanceProgram,      mirra::kDirectIrradianceProgram,   mirra::kSingleScatteringProgram,
    mirra::kCopyScatteringProgram,     mirra::kScatteringDensityProgram,  mirra::kIndirectIrradianceProgram,
    mirra::kMultipleScatteringProgram, mirra::kAtmosphereLookupProgram,   mirra::kCloudMarchBelowProgram,
    mirra::kCloudMarchAboveProgram,    mirra::kCloudHistoryProgram};

constexpr ProgramFamily kFamilies[] = {
    {"full-screen triangle", kScreenQuadPrograms, {}},
    {"depth derivatives", kDepthPrograms, kDepthCompute},
    {"anti-aliasing", kAntiAliasPrograms, {}},
    {"still image", {}, kStillImageCompute},
    {"cel-line outline", kCelLinePrograms, kCelLineCompute},
    {"depth of field", kDepthOfFieldPrograms, {}},
    {"motion blur", kMotionBlurPrograms, {}},
    {"GPU culling", {}, kCullingCompute},
    {"level of detail", {}, mirra::kCalcLodPrograms},
    {"frustum culling", {}, mirra::kFrustumCullPrograms},
    {"occlusion culling", {}, mirra::kOcclusionCullPrograms},
    {"level offsets", {}, mirra::kLevelOffsetPrograms},
    {"indirect arguments", {}, mirra::kIndirectArgPrograms},
    {"clustered lights", {}, kClusterCompute},
    {"deferred lighting", mirra::kLightingPrograms, kLightingCompute},
    {"shadow mask", kShadowMaskPrograms, {}},
    {"ambient occlusion", kAOPrograms, {}},
    {"tone mapping", kToneMappingPrograms, kToneMappingCompute},
    {"weighted sums", mirra::kWeightedSumPrograms, {}},
    {"image-based lighting", kIBLPrograms, kIBLCompute},
    {"irradiance volumes", kIrradiancePrograms, {}},
    {"screen-space reflections", kSSRPrograms, {}},
    {"reflection resolve", std::span<const uint32_t>(mirra::kSSRResolvePrograms).subspan(1), {}},
    {"ocean", kOceanPrograms, kOceanCompute},
    {"volumetric fog", {}, kFogCompute},
    {"clouds", kCloudPrograms, kCloudCompute},
    {"atmosphere", kAtmospherePrograms, kAtmosphereCompute},
};

}  // namespace

std::span<const ProgramFamily> RendererProgramFamilies() { return kFamilies; }

std::vector<uint32_t> MissingRendererPrograms() {
  std::vector<uint32_t> missing;
  for (const ProgramFamily& family : kFamilies) {
    for (uint32_t id : family.graphics) {
      if (ShaderSetInSlot(FindShaderSlot(&id)) == nullptr) missing.push_back(id);
    }
    for (uint32_t id : family.compute) {
      if (ComputeShaderInSlot(FindComputeShaderSlot(&id)) == nullptr) missing.push_back(id);
    }
  }
  return missing;
}

}  // namespace qor::gfxt
