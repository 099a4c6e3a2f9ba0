#include "renderer/environment/render_clock.h"

#include <algorithm>
#include <cmath>

#include "graphics_device/frame_submission.h"
#include "host/os/clock.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/render_settings.h"

namespace mirra {

namespace {

constexpr uint64_t kWrapMicroseconds = 18000000000ull;  // five hours
constexpr uint64_t kMaxDeltaMicroseconds = 5000000;
constexpr float kFadeInSeconds = 0.75f;
constexpr float kFadeOutSeconds = 0.2f;

}  // namespace

RenderClockState& RenderClock() {
  static RenderClockState state;
  return state;
}

TimeHoldState& TimeHold() {
  static TimeHoldState state;
  return state;
}

DynamicResolutionState& DynamicResolution() {
  static DynamicResolutionState state;
  return state;
}

qor::gfxt::RendererConstantBuffer<CustomPostProcessParam>& StillImageConstants() {
  static qor::gfxt::RendererConstantBuffer<CustomPostProcessParam> buffer("CustomPostProcessParam");
  return buffer;
}

void ResetRenderClock() {
  RenderClock() = RenderClockState{};
  TimeHold() = TimeHoldState{};
  DynamicResolution() = DynamicResolutionState{};
  Renderer().render_time = 0.0f;
  Renderer().frame_seconds = 0.0f;
  Renderer().render_scale = 1.0f;
  Renderer().time_hold_active = 0;
  Renderer().render_scene_enabled = 1;
}

RenderClockStep AdvanceRenderClock() {
  RenderClockState& c = RenderClock();
  TimeHoldState& h = TimeHold();
  if (c.render_time_us > kWrapMicroseconds) {
    c.last_frame_stamp = 0;
    if (!h.active) {
      c.render_time_us = 0;
    } else {
      c.render_time_us -= std::min(h.start_us, c.render_time_us);
      h.start_us = 0;
    }
  }
  const int64_t now = host::os::PerfCounter();
  if (c.last_frame_stamp == 0) c.last_frame_stamp = now;
  const int64_t ticks = std::max<int64_t>(now - c.last_frame_stamp, 0);
  const long double us = static_cast<long double>(ticks) * 1e6L / host::os::PerfFrequency();
  const uint64_t delta = us >= kMaxDeltaMicroseconds ? kMaxDeltaMicroseconds : static_cast<uint64_t>(us);
  // A negative product has no unsigned count: it counts as no time.
  const float scaled_f = static_cast<float>(delta) * c.render_time_factor;
  const uint64_t scaled = scaled_f > 0.0f ? static_cast<uint64_t>(scaled_f) : 0;
  c.render_time_us += scaled;
  c.last_frame_stamp = now;
  const RenderClockStep step{static_cast<float>(static_cast<double>(c.render_time_us) / 1e6),
                             static_cast<float>(scaled / 1e6), static_cast<float>(delta / 1e6)};
  Renderer().render_time = step.render_seconds;
  Renderer().frame_seconds = step.frame_seconds;
  return step;
}

void SetRenderTimeFactorValue(float factor) {
  RenderClock().render_time_factor = factor > 0.0f ? factor : 0.0f;
}

void ResumeRenderClock() { RenderClock().last_frame_stamp = 0; }

void ExecuteSetTimeHold(uint8_t hold) {
  TimeHoldState& h = TimeHold();
  h.start_us = RenderClock().render_time_us;
  if (hold != 0) {
    h.active = 1;
    h.phase = 0;
  } else {
    h.phase = 2;
  }
  // The frame notes the hold at its start, before the hold steps: a hold that begins at
  // this hand-over makes that first frame capture the still depth as well.
  Renderer().time_hold_active = h.active;
}

void StepTimeHold() {
  TimeHoldState& h = TimeHold();
  RendererState& r = Renderer();
  if (!h.active) {
    r.render_scene_enabled = 1;
    r.time_hold_active = 0;
    return;
  }
  const uint64_t now = RenderClock().render_time_us;
  const float elapsed = static_cast<float>(static_cast<double>(now - std::min(h.start_us, now)) / 1e6);
  switch (h.phase) {
    case 0:
      h.factor = elapsed / kFadeInSeconds;
      if (h.factor >= 1.0f) {
        h.factor = 1.0f;
        h.phase = 1;
        h.start_us = now;
      }
      r.render_scene_enabled = 1;
      break;
    case 1:
      r.render_scene_enabled = 0;
      break;
    default:
      h.factor = (kFadeOutSeconds - elapsed) / kFadeOutSeconds;
      if (h.factor < 0.0f) h.active = 0;
      r.render_scene_enabled = 1;
      break;
  }
  r.time_hold_active = h.active;
  CustomPostProcessParam& k = StillImageConstants().data();
  k.phase = h.phase;
  k.factor = h.factor;
  k.one_a = 1.0f;
  k.one_b = 1.0f;
}

void UpdateDynamicResolution(float gpu_ms, float interval_ms) {
  DynamicResolutionState& d = DynamicResolution();
  float& scale = Renderer().render_scale;
  const RenderSettingsState& settings = RenderSettings();
  // A target rate of 0 has no budget: the controller is off.
  if (!settings.dynamic_resolution_enabled || settings.target_frame_rate == 0) {
    scale = 1.0f;
    return;
  }
  ++d.frames_since_scale_change;
  const float budget = 1000.0f / static_cast<float>(settings.target_frame_rate);
  const float load = gpu_ms / budget;
  if (interval_ms / (budget * 1.03f) > 1.0f) {
    d.fast_frame_count = 0;
    return;
  }
  if (load > 1.05f && d.frames_since_scale_change > 2) {
    scale = std::max(0.65f, scale - 0.1f);
    d.frames_since_scale_change = d.fast_frame_count = 0;
    return;
  }
  if (load > 0.98f && d.frames_since_scale_change > 2) {
    scale = std::max(0.65f, scale - 0.05f);
    d.frames_since_scale_change = d.fast_frame_count = 0;
    return;
  }
  if (load < 0.85f) {
    if (scale >= 1.0f) return;
    if (++d.fast_frame_count > 8) {
      scale = std::min(1.0f, scale + 0.05f);
      d.fast_frame_count = 0;
    }
    return;
  }
  d.fast_frame_count = 0;
}

void UpdateDynamicResolution() {
  const qor::gfx::FrameStatistics stats = qor::gfx::GetFrameStatistics();
  UpdateDynamicResolution(stats.gpu_frame_ms, stats.frame_ms);
}

void StillTargetSize(uint32_t display_width, uint32_t display_height, uint32_t* width, uint32_t* height) {
  *width = std::max(display_width / 4, 1u);
  *height = std::max(display_height / 4, 1u);
}

}  // namespace mirra
