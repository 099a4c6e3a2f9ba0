#pragma once
// Point and spot lights in world space, with the bounding sphere and the cone terms a
// shader's falloff uses: saturate(cos(angle to axis) * scale + offset).
#include <cstdint>

namespace qor::gfxt {

struct LocalLight {
  static constexpr uint8_t kPoint = 0;
  static constexpr uint8_t kSpot = 1;

  // Spot fields: angles clamped (outer to [0, pi/2], inner to [0, outer]), cone terms,
  // radiant colour = colour x intensity / pi and the bounding sphere of the cone.
  void InitSpot(const float position[3], const float colour[3], float intensity, float range,
                const float direction[3], float outer, float inner, bool flag);
  // Point fields: sphere (position, range), radiant colour = colour x intensity / (4 pi).
  void InitPoint(const float position[3], const float colour[3], float intensity, float range);

  uint8_t enabled = 0;
  uint8_t type = kPoint;
  uint8_t flag = 0;
  uint8_t stationary = 0;  // 1 for lights of a stationary sector
  float sphere_centre[3] = {0, 0, 0};
  float sphere_radius = 0.0f;
  float position[3] = {0, 0, 0};
  float range = 0.0f;
  float radiant_colour[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float cone_scale = 0.0f;
  float cone_offset = 0.0f;
  float outer_angle = 0.0f;
  float inner_angle = 0.0f;
};

}  // namespace qor::gfxt
