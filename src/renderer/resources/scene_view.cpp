#include "renderer/resources/scene_view.h"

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
  InvertInto(p.inverse_view, p.view);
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
