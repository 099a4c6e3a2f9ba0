#include "scene/nodes/draw_packet.h"

#include <cmath>

#include "scene/display/camera_view.h"

namespace qor::gfxt {

void DrawPacket::SetDistanceKey(CallableRenderingObject* draw_item, const float eye[3]) {
  item = draw_item;
  const float dx = draw_item->sphere_centre[0] - eye[0];
  const float dy = draw_item->sphere_centre[1] - eye[1];
  const float dz = draw_item->sphere_centre[2] - eye[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz) - draw_item->sphere_radius;
  distance = d > 0.0f ? d : 0.0f;
  instanced = 0;
}

SphereClass ClassifySphere(const math::Plane* planes, uint32_t plane_count, const float centre[3], float radius) {
  bool inside = true;
  for (uint32_t i = 0; i < plane_count; ++i) {
    const math::Plane& p = planes[i];
    const float s = p.nx * centre[0] + p.ny * centre[1] + p.nz * centre[2] + p.d;
    if (s > radius) return SphereClass::kOutside;
    if (-s < radius) inside = false;
  }
  return inside ? SphereClass::kInside : SphereClass::kPartly;
}

void CameraEye(const CameraView& camera, float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = camera.world.m[i][3];
}

}  // namespace qor::gfxt
