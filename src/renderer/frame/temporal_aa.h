#pragma once
// Render scale, sub-pixel jitter of the render camera, the anti-aliasing history targets
// and the three ways the renderer's output reaches the back buffer: a copy, a post-filter
// or an upscale from the scaled image.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/resources/constant_buffers.h"
#include "scene/display/camera_view.h"

namespace mirra {

inline constexpr uint32_t kTemporalAAProgram = 0xB2594CAE;
inline constexpr uint32_t kPostFilterAAProgram = 0x152DA8B7;
inline constexpr uint32_t kCopyProgram = 0xD2AEAFE9;  // "ScreenQuadTexture"
inline constexpr uint32_t kPresentFilterProgram = 0x0B800811;
inline constexpr uint32_t kUpscaleProgram = 0xD27E8BF5;

struct TemporalAAParams {
  float weights3x3[9];   // rows y = -1, 0, 1, each x = -1, 0, 1
  float weights_plus[5];  // (0,-1), (-1,0), (0,0), (1,0), (0,1)
  float history_weight;
  float unused;
  float scaled_size[2];
  float inverse_scaled_size[2];
  float full_uv[4];           // at the current render scale
  float full_uv_previous[4];  // at the previous render scale
  float source_scaled_size[2];
  float source_inverse_scaled_size[2];
  float source_uv[4];
  float source_uv_previous[4];
};
static_assert(sizeof(TemporalAAParams) == 160);
static_assert(offsetof(TemporalAAParams, weights_plus) == 36 && offsetof(TemporalAAParams, history_weight) == 56);
static_assert(offsetof(TemporalAAParams, scaled_size) == 64 && offsetof(TemporalAAParams, full_uv) == 80);
static_assert(offsetof(TemporalAAParams, full_uv_previous) == 96 && offsetof(TemporalAAParams, source_scaled_size) == 112);
static_assert(offsetof(TemporalAAParams, source_uv) == 128 && offsetof(TemporalAAParams, source_uv_previous) == 144);

struct TemporalAAState {
  uint32_t mode = 0;  // 0 none, 1 post-filter at present time, 2 temporal
  qor::gfx::ColorBuffer history[2];
  uint8_t history_index = 0;
  uint8_t clear_pending = 0;
  uint32_t frame_index = 0;
  float jitter[2] = {0.0f, 0.0f};
  float previous_jitter[2] = {0.0f, 0.0f};
  float sharpness = 1.0f;
  float history_weight = 0.85f;
  uint32_t full_size[2] = {0, 0};
  uint32_t scaled_size[2] = {0, 0};
  float render_scale = 1.0f;
  float previous_render_scale = 1.0f;
  uint8_t constants_dirty = 1;
  qor::gfxt::RendererConstantBuffer<TemporalAAParams> params{"TemporalAAParams"};
  const qor::gfx::GraphicsShader* temporal_program = nullptr;
  const qor::gfx::GraphicsShader* post_filter_program = nullptr;
  const qor::gfx::GraphicsShader* copy_program = nullptr;
  const qor::gfx::GraphicsShader* present_filter_program = nullptr;
  const qor::gfx::GraphicsShader* upscale_program = nullptr;
};

TemporalAAState& GetTemporalAA();

void CreateTemporalAA(uint32_t mode, uint32_t width, uint32_t height);
// The targets of the current mode (none in mode 0) at width x height (each at least 1).
void CreateAntiAliasTargets(uint32_t width, uint32_t height);
void ReleaseAntiAliasTargets();
void ResizeTemporalAA(uint32_t width, uint32_t height);
// A different mode re-creates the targets at the renderer's display size.
void SetAntiAliasMode(uint32_t mode);
void SetRenderScale(float scale);
// Applies the requested render scale and builds `jittered` from `camera` with this
// frame's sub-pixel offset.
void BeginFrameView(const qor::gfxt::CameraView& camera, float requested_scale, qor::gfxt::CameraView& jittered);
void ComputeTemporalAAFilterWeights();
void UpdateTemporalAAScaleConstants(const qor::gfx::ColorBuffer& source);
void UploadTemporalAAParams(qor::gfx::CommandContext** context);
// Blends the current image with the history; answers this frame's history target.
qor::gfx::ColorBuffer* RenderTemporalAA(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& current,
                                        const qor::gfx::ColorBuffer& linear_depth,
                                        const qor::gfx::ColorBuffer& velocity,
                                        const qor::gfx::ColorBuffer& previous_velocity);
// Draws `source` into the bound back buffer (`back_buffer` is it, of the swap chain's
// size) by the mode and the render scale.
void ResolveToBackBuffer(qor::gfx::CommandContext** context, const qor::gfx::ColorBuffer& source,
                         qor::gfx::ColorBuffer& back_buffer);

}  // namespace mirra
