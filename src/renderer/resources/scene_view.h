#pragma once
// The per-view constants every pass reads ("ViewParameters", 592 bytes, row-major 4 x 4
// matrices) and the scene view that owns them, filled from a camera each frame.
#include <cstddef>
#include <cstdint>

#include "renderer/resources/constant_buffers.h"
#include "scene/display/camera_view.h"
#include "scene/display/constant_buffer_names.h"

namespace qor::gfxt {

struct ViewParameters {
  float view[4][4];
  float projection[4][4];
  float view_projection[4][4];
  float inverse_view[4][4];
  float inverse_projection[4][4];
  float inverse_view_projection[4][4];
  float eye[3];
  float time;
  float previous_view_projection[4][4];
  float scaled_size[2];
  float inverse_scaled_size[2];
  float jitter[2];
  float previous_jitter[2];
  float previous_time;
  uint32_t reserved0;
  float inverse_engine_scale;
  uint32_t reserved1;
  float light_direction[4];
  float light_colour[4];
  uint32_t reserved2[8];
  float render_scale[2];
  float texcoord_limit[2];
};
static_assert(sizeof(ViewParameters) == 592);
static_assert(offsetof(ViewParameters, projection) == 64);
static_assert(offsetof(ViewParameters, view_projection) == 128);
static_assert(offsetof(ViewParameters, inverse_view) == 192);
static_assert(offsetof(ViewParameters, inverse_projection) == 256);
static_assert(offsetof(ViewParameters, inverse_view_projection) == 320);
static_assert(offsetof(ViewParameters, eye) == 384);
static_assert(offsetof(ViewParameters, time) == 396);
static_assert(offsetof(ViewParameters, previous_view_projection) == 400);
static_assert(offsetof(ViewParameters, scaled_size) == 464);
static_assert(offsetof(ViewParameters, inverse_scaled_size) == 472);
static_assert(offsetof(ViewParameters, jitter) == 480);
static_assert(offsetof(ViewParameters, previous_jitter) == 488);
static_assert(offsetof(ViewParameters, previous_time) == 496);
static_assert(offsetof(ViewParameters, inverse_engine_scale) == 504);
static_assert(offsetof(ViewParameters, light_direction) == 512);
static_assert(offsetof(ViewParameters, light_colour) == 528);
static_assert(offsetof(ViewParameters, render_scale) == 576);
static_assert(offsetof(ViewParameters, texcoord_limit) == 584);

class SceneView {
 public:
  // Sizes 128 x 128, scales 1, identity previous view-projection, zero jitter and time.
  SceneView();
  SceneView(const SceneView&) = delete;
  SceneView& operator=(const SceneView&) = delete;
  ~SceneView() { constants.Release(); }

  RendererConstantBuffer<ViewParameters> constants{"ViewParameters"};
  const CameraView* camera = nullptr;
  int32_t full_size[2] = {128, 128};
  int32_t scaled_size[2] = {128, 128};
  float scale = 1.0f;
  int32_t previous_scaled_size[2] = {128, 128};
  float previous_scale = 1.0f;
};

// Fills the view's block from the camera and uploads it. An inverse is written only
// when its matrix is invertible; a singular one keeps the inverse the block held.
// `engine_scale` is the engine's view render scale (0.1-2.0).
void SetupViewParameters(SceneView& view, gfx::CommandContext** context, const CameraView& camera,
                         float elapsed_seconds, float full_width, float full_height, float render_scale,
                         float engine_scale = 1.0f);
// The fill alone: what SetupViewParameters writes before it uploads.
void FillViewParameters(SceneView& view, const CameraView& camera, float elapsed_seconds, float full_width,
                        float full_height, float render_scale, float engine_scale);

}  // namespace qor::gfxt
