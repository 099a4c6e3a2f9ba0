#include "renderer/environment/environment_application.h"

#include <cstring>

#include "renderer/environment/post_process_volume.h"
#include "renderer/math_operations.h"

namespace mirra {

namespace {

struct ApplicationState {
  EnvironmentParameters active;
  SkyLighting sky;
  EnvironmentGroupApplier appliers[16] = {};
  LightingConstantsWriter writers[kLightingConstantsWriterSlots] = {};
};

ApplicationState& State() {
  static ApplicationState state;
  return state;
}

}  // namespace

void RegisterEnvironmentGroup(uint32_t bit, EnvironmentGroupApplier applier) {
  if (bit >= 1 && bit < 16 && bit != 10) State().appliers[bit] = applier;
}

void RegisterLightingConstantsWriter(uint32_t slot, LightingConstantsWriter writer) {
  if (slot < kLightingConstantsWriterSlots) State().writers[slot] = writer;
}

const EnvironmentParameters& ActiveEnvironment() { return State().active; }
SunRecord& Sun() { return Renderer().sun; }
SkyLighting& SkyLightingState() { return State().sky; }

qor::gfxt::RendererConstantBuffer<DeferredLightingConstants>& DeferredLightingBuffer() {
  static qor::gfxt::RendererConstantBuffer<DeferredLightingConstants> buffer("DeferredLightingConstants");
  return buffer;
}

void SetBaseEnvironment(const EnvironmentParameters& block) {
  PostProcessVolumeState& s = PostProcessVolumes();
  s.stage_base = block;
  s.reset_request = 1;
}

EnvironmentParameters StartupBaseEnvironment() {
  EnvironmentParameters block = State().active;
  block.cel_line.enabled = 1;
  block.exposure.exposure_value = 1.0f;
  return block;
}

void ApplyGlobalLight(const float* direction, const float* colour, float intensity) {
  SunRecord& sun = Sun();
  std::memcpy(sun.direction, direction, sizeof sun.direction);
  std::memcpy(sun.colour, colour, sizeof sun.colour);
  sun.intensity = intensity;
  NormalizeVector3(sun.direction);
}

void ApplyEnvironmentChanges(uint32_t mask) {
  ApplicationState& a = State();
  a.active = PostProcessVolumes().current;
  for (uint32_t bit = 1; bit < 16; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    if (bit == 10) {
      const GlobalLightGroup& g = a.active.global_light;
      ApplyGlobalLight(g.direction.direction, g.colour, g.intensity);
    } else if (a.appliers[bit] != nullptr) {
      a.appliers[bit](a.active);
    }
  }
}

uint32_t ApplyFrameEnvironment(const float* eye, float frame_seconds) {
  const uint32_t mask = BlendPostProcessVolumes(eye, frame_seconds);
  if (mask != 0) ApplyEnvironmentChanges(mask);
  return mask;
}

void FillFrameLightingConstants() {
  ApplicationState& a = State();
  DeferredLightingConstants& c = DeferredLightingBuffer().data();
  c.min_value = 6.1035156e-5f;
  c.one = 1.0f;
  const SunRecord& sun = Sun();
  std::memcpy(c.sun_direction, sun.direction, sizeof c.sun_direction);
  for (int i = 0; i < 3; ++i) c.sun_radiance[i] = sun.colour[i] * sun.intensity;
  c.cel_line = a.active.cel_line.second != 0 ? 1.0f : 0.0f;
  c.sky_lighting_intensity = a.active.reflections.sky_lighting_intensity;
  for (int axis = 0; axis < 3; ++axis)
    for (int v = 0; v < 4; ++v) c.sky_vectors[axis][v] = a.sky.vectors[v][axis];
  // Clusters, cascades, the projected shadow texture, local shadows, fog and the
  // reflection target belong to their families; until one registers, its fields stay 0
  // (the projected-shadow fields keep what was written before, as the block requires).
  for (LightingConstantsWriter w : a.writers)
    if (w != nullptr) w(c);
}

void ResetEnvironmentApplication() {
  ApplicationState& a = State();
  a.active.Reset();
  // The blend starts over from the stage base, so the first frame applies every group.
  PostProcessVolumeState& s = PostProcessVolumes();
  s.current.Reset();
  s.current_volume = nullptr;
  s.current_chosen = false;
  s.transition_time = -1.0f;
  a.sky.texture.Release();
  a.sky.present = a.sky.prepared = 0;
  a.sky.intensity = 0.0f;
  std::memset(a.sky.vectors, 0, sizeof a.sky.vectors);
  DeferredLightingBuffer().Release();
}

}  // namespace mirra
