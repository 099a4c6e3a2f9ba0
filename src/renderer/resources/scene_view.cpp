#include "renderer/resources/scene_view.h"

#include <cmath>
#include <cstring>

#include "renderer/math_operations.h"

namespace qor::gfxt {
namespace {

void Identity(float (&m)[4][4]) {
  std::memset(m, 0, sizeof m);
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
}

void InvertInto(float (&out)[4][4], const float (&in)[4][4]) {
  float inverse[16];
  if (mirra::InvertMatrix44(inverse, &in[0][0])) std::memcpy(out, inverse, sizeof inverse);
}

// The same for a matrix whose last row is 0 0 0 1: the 3 x 3 part's inverse and the
// moved translation, about half the work of the general inverse. A singular or
// non-finite matrix leaves out untouched, as there.
void InvertAffineInto(float (&out)[4][4], const float (&in)[4][4]) {
  const float a = in[0][0], b = in[0][1], c = in[0][2], d = in[1][0], e = in[1][1], f = in[1][2];
  const float g = in[2][0], h = in[2][1], i = in[2][2];
  const float c00 = e * i - f * h, c10 = f * g - d * i, c20 = d * h - e * g;
  const float det = a * c00 + b * c10 + c * c20;
  if (det == 0.0f || !std::isfinite(det)) return;
  const float s = 1.0f / det;
  const float r[3][3] = {{c00 * s, (c * h - b * i) * s, (b * f - c * e) * s},
                         {c10 * s, (a * i - c * g) * s, (c * d - a * f) * s},
                         {c20 * s, (b * g - a * h) * s, (a * e - b * d) * s}};
  const float tx = in[0][3], ty = in[1][3], tz = in[2][3];
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) out[row][col] = r[row][col];
    out[row][3] = -(r[row][0] * tx + r[row][1] * ty + r[row][2] * tz);
  }
  out[3][0] = out[3][1] = out[3][2] = 0.0f;
  out[3][3] = 1.0f;
}

}  // namespace

SceneView::SceneView() {
  ViewParameters& p = constants.data();
  std::memset(&p, 0, sizeof p);
  Identity(p.previous_view_projection);
  p.inverse_engine_scale = 1.0f;
  p.render_scale[0] = p.render_scale[1] = 1.0f;
  p.texcoord_limit[0] = p.texcoord_limit[1] = 1.0f;
}

void SetupViewParameters(SceneView& view, gfx::CommandContext** context, const CameraView& camera,
                         float elapsed_seconds, float full_width, float full_height, float render_scale,
                         float engine_scale) {
  FillViewParameters(view, camera, elapsed_seconds, full_width, full_height, render_scale, engine_scale);
  view.constants.Upload(context);
}

void FillViewParameters(SceneView& view, const CameraView& camera, float elapsed_seconds, float full_width,
                        float full_height, float render_scale, float engine_scale) {
  view.camera = &camera;
  ViewParameters& p = view.constants.data();
  std::memcpy(p.view, camera.view.m, sizeof camera.view.m);
  p.view[3][0] = p.view[3][1] = p.view[3][2] = 0.0f;
  p.view[3][3] = 1.0f;
  std::memcpy(p.projection, camera.projection.m, sizeof p.projection);
  std::memcpy(p.view_projection, camera.view_projection.m, sizeof p.view_projection);
  InvertAffineInto(p.inverse_view, p.view);
  InvertInto(p.inverse_projection, p.projection);
  InvertInto(p.inverse_view_projection, p.view_projection);
  std::memcpy(p.eye, camera.eye, sizeof p.eye);
  p.time = elapsed_seconds;
  p.inverse_engine_scale = 1.0f / engine_scale;

  view.full_size[0] = static_cast<int32_t>(full_width);
  view.full_size[1] = static_cast<int32_t>(full_height);
  view.previous_scale = view.scale;
  view.previous_scaled_size[0] = view.scaled_size[0];
  view.previous_scaled_size[1] = view.scaled_size[1];
  view.scale = render_scale;
  view.scaled_size[0] = static_cast<int32_t>(render_scale * static_cast<float>(view.full_size[0]));
  view.scaled_size[1] = static_cast<int32_t>(render_scale * static_cast<float>(view.full_size[1]));

  const float sw = static_cast<float>(view.scaled_size[0]), sh = static_cast<float>(view.scaled_size[1]);
  p.scaled_size[0] = sw;
  p.scaled_size[1] = sh;
  p.inverse_scaled_size[0] = 1.0f / sw;
  p.inverse_scaled_size[1] = 1.0f / sh;
  if (render_scale < 1.0f) {
    p.render_scale[0] = p.render_scale[1] = render_scale;
    p.texcoord_limit[0] = (sw - 0.5f) / static_cast<float>(view.full_size[0]);
    p.texcoord_limit[1] = (sh - 0.5f) / static_cast<float>(view.full_size[1]);
  } else {
    p.render_scale[0] = p.render_scale[1] = 1.0f;
    p.texcoord_limit[0] = p.texcoord_limit[1] = 1.0f;
  }
}

}  // namespace qor::gfxt
