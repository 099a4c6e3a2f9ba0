#pragma once
// Depth of field: a full-resolution pass writes the colour with its blur amount into a
// scratch HDR target, two half-resolution passes blur the near and far sides of the
// in-focus band, and a composite writes the result back into the colour target. The band
// is four distances from the active environment.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/environment/post_process_parameters.h"
#include "renderer/resources/constant_buffers.h"

namespace mirra {

inline constexpr uint32_t kDOFPrepareProgram = 0xC1C9A3C6;
inline constexpr uint32_t kDOFFirstBlurProgram = 0xB62F6FAE;
inline constexpr uint32_t kDOFSecondBlurProgram = 0x56BF3DD0;
inline constexpr uint32_t kDOFCompositeProgram = 0x4F6978FA;

struct DOFParam {
  float band[6];           // F - N, F, 1 / N, F + D, F + D + R, 1 / R
  float size_ratio[2];     // Wc / 1920, Hc / 1080
  float scaled_size[2];    // Wc, Hc: the render-scaled colour target size
  float inverse_scaled_size[2];
  float full_uv[4];        // sW / W, sH / H, (sW - 0.5) / W, (sH - 0.5) / H of the main target
  float half_uv[4];        // the same for the half-resolution targets
};
static_assert(sizeof(DOFParam) == 80);
static_assert(offsetof(DOFParam, size_ratio) == 24 && offsetof(DOFParam, scaled_size) == 32);
static_assert(offsetof(DOFParam, full_uv) == 48 && offsetof(DOFParam, half_uv) == 64);

// Focus distance F, in-focus depth D, near transition N, far transition R.
struct DOFSettings {
  float focus = 20.0f;
  float depth = 20.0f;
  float near_transition = 5.0f;
  float far_transition = 5.0f;
};

struct DepthOfFieldState {
  uint8_t enabled = 1;
  uint8_t constants_dirty = 1;
  DOFSettings settings;
  qor::gfx::ColorBuffer half[2];  // W / 2 x H / 2 (at least 1 x 1)
  uint32_t full_size[2] = {1, 1};
  qor::gfxt::RendererConstantBuffer<DOFParam> params{"DOFParam"};
  bool shaders_found = false;
  const qor::gfx::GraphicsShader* prepare = nullptr;
  const qor::gfx::GraphicsShader* first_blur = nullptr;
  const qor::gfx::GraphicsShader* second_blur = nullptr;
  const qor::gfx::GraphicsShader* composite = nullptr;
};

DepthOfFieldState& GetDepthOfField();

// floor(scale x size), at least 1.
uint32_t DOFScaledSize(float scale, uint32_t size);
// The constants for the settings, a colour target of W x H, the main target and the
// render scale.
DOFParam BuildDOFParam(const DOFSettings& settings, uint32_t colour_width, uint32_t colour_height,
                       uint32_t main_width, uint32_t main_height, float scale);

// Default settings, enabled, the half targets for W x H and (once) the programs; registers
// the environment group.
void CreateDepthOfField(uint32_t width, uint32_t height);
void CreateDOFTargets(uint32_t width, uint32_t height);
void ReleaseDOFTargets();
void ReleaseDepthOfField();
// The environment's depth-of-field section: the enabled byte and the four distances.
void ApplyDepthOfFieldGroup(const EnvironmentParameters& active);

// Fills and uploads the constants when they are dirty or the render scale changed since
// the previous frame.
void UpdateDOFParam(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& colour);
// Prepare, two half-resolution blurs and the composite back into `colour`; nothing while
// disabled.
void RenderDepthOfField(qor::gfx::CommandContext** context, qor::gfx::ColorBuffer& colour,
                        qor::gfx::ColorBuffer& scratch, const qor::gfx::ColorBuffer& linear_depth);

}  // namespace mirra
