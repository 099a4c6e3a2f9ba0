#include "scene/display/screen_projection.h"

#include <cmath>

namespace qor::gfxt {

bool ProjectWorldToScreen(const float point[3], const ScreenViewport& viewport, const CameraView& camera,
                          float out[2]) {
  const float px = point[0], py = point[1], pz = point[2];
  const auto& m = camera.view_projection.m;
  const float cx = m[0][0] * px + m[0][1] * py + m[0][2] * pz + m[0][3];
  const float cy = m[1][0] * px + m[1][1] * py + m[1][2] * pz + m[1][3];
  const float cw = m[3][0] * px + m[3][1] * py + m[3][2] * pz + m[3][3];
  // Depth along the viewing direction (the view's -Z): the view matrix's third row.
  const auto& v = camera.view.m;
  const float depth = -(v[2][0] * px + v[2][1] * py + v[2][2] * pz + v[2][3]);
  if (!(std::fabs(cw) > 1.1920929e-7f)) return false;
  const float inv = 1.0f / cw;
  const float sx = viewport.x + (cx * inv + 1.0f) * 0.5f * viewport.width;
  const float sy = viewport.y + (1.0f - cy * inv) * 0.5f * viewport.height;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
  out[0] = sx;
  out[1] = sy;
  // NaN compares false: a non-finite depth is never in front.
  return depth > 0.0f;
}

void CopyCameraView(CameraView& out, const CameraView& from) {
  out = from;
  if (out.view_kind == CameraView::kExternalView) {
    out.view_kind = CameraView::kOwnerView;
    out.external_view = nullptr;
  }
}

}  // namespace qor::gfxt
