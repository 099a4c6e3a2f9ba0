#include "renderer/resources/renderer_programs.h"

#include "renderer/atmosphere/atmosphere.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/temporal_aa.h"
#include "renderer/post/depth_of_field.h"
#include "renderer/post/motion_blur.h"
#include "renderer/post/outline.h"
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
