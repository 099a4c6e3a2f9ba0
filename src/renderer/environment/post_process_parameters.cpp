#include "renderer/environment/post_process_parameters.h"

#include <cmath>

#include "renderer/environment/post_process_texture_cache.h"

namespace mirra {

LightDirectionSection::LightDirectionSection() {
  const float x = -0.4f, y = -1.0f, z = 0.22f;
  const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
  direction[0] = x * inv;
  direction[1] = y * inv;
  direction[2] = z * inv;
}

void CopyPostProcessTextures(GradingSection& to, const GradingSection& from) {
  if (&to == &from) return;
  // Take the new references before dropping the old ones, so copying a block onto one
  // that shares its texture never lets the count touch 0.
  AddRefPostProcessTexture(from.reference_a);
  AddRefPostProcessTexture(from.reference_b);
  PostProcessTexture* old_a = to.reference_a;
  PostProcessTexture* old_b = to.reference_b;
  to = from;
  ReleasePostProcessTexture(old_a);
  ReleasePostProcessTexture(old_b);
}

void DropPostProcessTextures(GradingSection& section) {
  PostProcessTexture* a = section.reference_a;
  PostProcessTexture* b = section.reference_b;
  section.texture_a = section.texture_b = nullptr;
  section.reference_a = section.reference_b = nullptr;
  ReleasePostProcessTexture(a);
  ReleasePostProcessTexture(b);
}

PostProcessParameters::PostProcessParameters(const PostProcessParameters& other) { *this = other; }

PostProcessParameters& PostProcessParameters::operator=(const PostProcessParameters& other) {
  if (this == &other) return *this;
  exposure = other.exposure;
  CopyPostProcessTextures(grading, other.grading);
  fog_c = other.fog_c;
  fog_d = other.fog_d;
  fog_e = other.fog_e;
  depth_of_field = other.depth_of_field;
  light_direction = other.light_direction;
  flags = other.flags;
  return *this;
}

PostProcessParameters::~PostProcessParameters() { DropPostProcessTextures(grading); }

EnvironmentParameters::EnvironmentParameters(const EnvironmentParameters& other) { *this = other; }

EnvironmentParameters& EnvironmentParameters::operator=(const EnvironmentParameters& other) {
  if (this == &other) return *this;
  for (int i = 0; i < 4; ++i) header[i] = other.header[i];
  exposure = other.exposure;
  CopyPostProcessTextures(grading, other.grading);
  reflections = other.reflections;
  ambient_occlusion = other.ambient_occlusion;
  motion_blur = other.motion_blur;
  atmosphere = other.atmosphere;
  fog = other.fog;
  depth_of_field = other.depth_of_field;
  cel_line = other.cel_line;
  global_light = other.global_light;
  return *this;
}

EnvironmentParameters::~EnvironmentParameters() { DropPostProcessTextures(grading); }

void EnvironmentParameters::Reset() {
  DropPostProcessTextures(grading);
  const EnvironmentParameters defaults;
  *this = defaults;
}

}  // namespace mirra
