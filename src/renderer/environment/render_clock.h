#pragma once
// The renderer's own clock (real time between rendered frames, scaled, clamped against
// stalls, frozen while suspended), the time hold that fades into and out of a still
// image, and the dynamic-resolution controller that follows the GPU frame time.
#include <cstdint>

#include "renderer/resources/constant_buffers.h"

namespace mirra {

struct RenderClockState {
  uint64_t render_time_us = 0;
  int64_t last_frame_stamp = 0;  // performance-counter ticks; 0 = none
  float render_time_factor = 1.0f;
};

struct RenderClockStep {
  float render_seconds;
  float frame_seconds;
  float unscaled_frame_seconds;
};

struct alignas(16) CustomPostProcessParam {
  uint32_t phase;
  float factor;
  float one_a;
  float one_b;
};
static_assert(sizeof(CustomPostProcessParam) == 16);

struct TimeHoldState {
  uint8_t active = 0;
  uint32_t phase = 0;  // 0 fading in, 1 held, 2 fading out
  float factor = 0.0f;
  uint64_t start_us = 0;
};

// The scale itself is the renderer's render scale.
struct DynamicResolutionState {
  uint32_t frames_since_scale_change = 0;
  uint32_t fast_frame_count = 0;
};

RenderClockState& RenderClock();
TimeHoldState& TimeHold();
DynamicResolutionState& DynamicResolution();
qor::gfxt::RendererConstantBuffer<CustomPostProcessParam>& StillImageConstants();
// Clock, hold and controller back to their start values (renderer creation).
void ResetRenderClock();

// One non-suspended frame's advance from the performance counter; the renderer's render
// time and frame seconds follow it.
RenderClockStep AdvanceRenderClock();
// Sets the factor the real frame delta is scaled by (a negative or NaN factor counts as 0).
void SetRenderTimeFactorValue(float factor);
// The body of the resume command: the first frame after it counts no time.
void ResumeRenderClock();
// The body of the time-hold command: 1 starts (or restarts) the fade in, 0 the fade out.
void ExecuteSetTimeHold(uint8_t hold);
// Advances the hold's phase and factor, switches the renderer's scene lighting and
// fills the still-image constants.
void StepTimeHold();

// The controller with this frame's GPU time and frame interval in milliseconds.
void UpdateDynamicResolution(float gpu_frame_ms, float frame_interval_ms);
// The same with the device's frame statistics.
void UpdateDynamicResolution();

// Size of the quarter-size still target for a display, at least 1 x 1.
void StillTargetSize(uint32_t display_width, uint32_t display_height, uint32_t* width, uint32_t* height);

}  // namespace mirra
