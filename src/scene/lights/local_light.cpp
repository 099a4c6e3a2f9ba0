#include "scene/lights/local_light.h"

#include <algorithm>
#include <cmath>

#include "runtime/math/math_types.h"

namespace qor::gfxt {

namespace {
constexpr float kInvPi = 0.31830987f;
constexpr float kInvFourPi = 0.07957747f;
}  // namespace

void LocalLight::InitPoint(const float pos[3], const float colour[3], float intensity, float light_range) {
  enabled = 1;
  type = kPoint;
  range = light_range;
  for (int a = 0; a < 3; ++a) {
    position[a] = sphere_centre[a] = pos[a];
    radiant_colour[a] = colour[a] * intensity * kInvFourPi;
    direction[a] = 0.0f;
  }
  sphere_radius = light_range;
  cone_scale = cone_offset = 0.0f;
}

void LocalLight::InitSpot(const float pos[3], const float colour[3], float intensity, float light_range,
                          const float dir[3], float outer, float inner, bool spot_flag) {
  enabled = 1;
  type = kSpot;
  flag = spot_flag ? 1 : 0;
  outer = std::clamp(outer, 0.0f, math::kPi / 2);
  inner = std::clamp(inner, 0.0f, outer);
  outer_angle = outer;
  inner_angle = inner;
  range = light_range;
  const float cos_outer = std::cos(outer);
  cone_scale = 1.0f / std::max(0.001f, std::cos(inner) - cos_outer);
  cone_offset = -cos_outer * cone_scale;
  for (int a = 0; a < 3; ++a) {
    position[a] = pos[a];
    direction[a] = dir[a];
    radiant_colour[a] = colour[a] * intensity * kInvPi;
  }
  if (outer > math::kPi / 4) {
    for (int a = 0; a < 3; ++a) sphere_centre[a] = pos[a] + dir[a] * cos_outer * light_range;
    sphere_radius = std::sin(outer) * light_range;
  } else {
    const float half = light_range / (2.0f * cos_outer);
    for (int a = 0; a < 3; ++a) sphere_centre[a] = pos[a] + dir[a] * half;
    sphere_radius = half;
  }
}

}  // namespace qor::gfxt
